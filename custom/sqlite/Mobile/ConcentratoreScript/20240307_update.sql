-- Concentrator, 20240307_update.sql (sqlite)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVCTavoAgentiTestiEmail (
  IdDispositivo TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  IdTesto TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  DsTesto TEXT COLLATE NOCASE DEFAULT '',
  Oggetto TEXT COLLATE NOCASE DEFAULT '',
  Testo TEXT COLLATE NOCASE DEFAULT '',
  KTrasferimento INTEGER DEFAULT 0,
  FLRecEliminato SMALLINT DEFAULT 0,
  FlInvioTotale SMALLINT DEFAULT 0,
  BRVRowVersion INTEGER DEFAULT 0,
  CONSTRAINT PK_FVCTavoAgentiTestiEmail PRIMARY KEY ( IdDispositivo, IdTesto )
)
GO
