-- Concentrator, 20200830_update.sql (sqlite)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVCAliquoteIva (
  IdDispositivo TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  IdIva TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  DsIva TEXT COLLATE NOCASE DEFAULT '',
  Aliquota REAL DEFAULT 0,
  KTrasferimento INTEGER DEFAULT 0,
  FLRecEliminato SMALLINT DEFAULT 0,
  FlInvioTotale SMALLINT DEFAULT 0,
  BRVRowVersion INTEGER DEFAULT 0,
  CONSTRAINT PK_FVCAliquoteIva PRIMARY KEY ( IdDispositivo, IdIva )
)
GO
