-- Concentrator, 20240301_update.sql (postgresql)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVCTavoTracciatiStampa (
  IdDispositivo citext NOT NULL DEFAULT '',
  FlTipoStampante smallint NOT NULL DEFAULT 0,
  FlTipoDocumento smallint NOT NULL DEFAULT 0,
  Sezione smallint NOT NULL DEFAULT 0,
  Definizione citext DEFAULT '',
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCTavoTracciatiStampa PRIMARY KEY ( IdDispositivo, FlTipoStampante, FlTipoDocumento, Sezione )
)
GO
