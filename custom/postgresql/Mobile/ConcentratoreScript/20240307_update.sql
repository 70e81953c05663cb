-- Concentrator, 20240307_update.sql (postgresql)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVCTavoAgentiTestiEmail (
  IdDispositivo citext NOT NULL DEFAULT '',
  IdTesto citext NOT NULL DEFAULT '',
  DsTesto citext DEFAULT '',
  Oggetto citext DEFAULT '',
  Testo citext DEFAULT '',
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCTavoAgentiTestiEmail PRIMARY KEY ( IdDispositivo, IdTesto )
)
GO
