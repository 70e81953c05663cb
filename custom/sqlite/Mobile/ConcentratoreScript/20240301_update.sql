-- Concentrator, 20240301_update.sql (sqlite)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVCTavoTracciatiStampa (
  IdDispositivo TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  FlTipoStampante SMALLINT NOT NULL DEFAULT 0,
  FlTipoDocumento SMALLINT NOT NULL DEFAULT 0,
  Sezione SMALLINT NOT NULL DEFAULT 0,
  Definizione TEXT COLLATE NOCASE DEFAULT '',
  KTrasferimento INTEGER DEFAULT 0,
  FLRecEliminato SMALLINT DEFAULT 0,
  FlInvioTotale SMALLINT DEFAULT 0,
  BRVRowVersion INTEGER DEFAULT 0,
  CONSTRAINT PK_FVCTavoTracciatiStampa PRIMARY KEY ( IdDispositivo, FlTipoStampante, FlTipoDocumento, Sezione )
)
GO
