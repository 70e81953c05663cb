-- Concentrator, 20220720_update.sql (postgresql)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVCTipiListino (
  IdDispositivo citext NOT NULL DEFAULT '',
  IdListino citext NOT NULL DEFAULT '',
  DsListino citext DEFAULT '',
  FlIvaInclusa smallint DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCTipiListino PRIMARY KEY ( IdDispositivo, IdListino )
)
GO
