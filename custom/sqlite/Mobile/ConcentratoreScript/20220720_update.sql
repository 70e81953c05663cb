-- Concentrator, 20220720_update.sql (sqlite)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVCTipiListino (
  IdDispositivo TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  IdListino TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  DsListino TEXT COLLATE NOCASE DEFAULT '',
  FlIvaInclusa SMALLINT DEFAULT 0,
  KTrasferimento INTEGER DEFAULT 0,
  FLRecEliminato SMALLINT DEFAULT 0,
  FlInvioTotale SMALLINT DEFAULT 0,
  BRVRowVersion INTEGER DEFAULT 0,
  CONSTRAINT PK_FVCTipiListino PRIMARY KEY ( IdDispositivo, IdListino )
)
GO
