-- Concentrator, 20240326_update.sql (postgresql)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVCAutomezzi (
  IdDispositivo citext NOT NULL DEFAULT '',
  IdAutomezzo citext NOT NULL DEFAULT '',
  DsAutomezzo citext DEFAULT '',
  Targa citext DEFAULT '',
  IdMagazzino integer DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCAutomezzi PRIMARY KEY ( IdDispositivo, IdAutomezzo )
)
GO
