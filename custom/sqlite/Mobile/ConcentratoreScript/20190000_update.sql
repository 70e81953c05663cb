-- Concentrator, 20190000_update.sql (sqlite)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVCListini (
  IdDispositivo TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  IdListino TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  IdProdotto TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  IdUm TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  DataInizio TIMESTAMP,
  DataFine TIMESTAMP,
  Prezzo DECIMAL(19,6) DEFAULT 0,
  Sconto1 REAL DEFAULT 0,
  Sconto2 REAL DEFAULT 0,
  Sconto3 REAL DEFAULT 0,
  KTrasferimento INTEGER DEFAULT 0,
  FLRecEliminato SMALLINT DEFAULT 0,
  FlInvioTotale SMALLINT DEFAULT 0,
  BRVRowVersion INTEGER DEFAULT 0,
  CONSTRAINT PK_FVCListini PRIMARY KEY ( IdDispositivo, IdListino, IdProdotto, IdUm )
)
GO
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
