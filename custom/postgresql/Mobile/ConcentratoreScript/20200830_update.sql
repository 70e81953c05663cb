-- Concentrator, 20200830_update.sql (postgresql)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVCAliquoteIva (
  IdDispositivo citext NOT NULL DEFAULT '',
  IdIva citext NOT NULL DEFAULT '',
  DsIva citext DEFAULT '',
  Aliquota double precision DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCAliquoteIva PRIMARY KEY ( IdDispositivo, IdIva )
)
GO
