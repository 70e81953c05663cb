-- Concentrator, 20231001_update.sql (sqlite)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVCTavoKitProdottiT (
  IdDispositivo TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  IdKit TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  DsKit TEXT COLLATE NOCASE DEFAULT '',
  DaData TIMESTAMP,
  AData TIMESTAMP,
  KTrasferimento INTEGER DEFAULT 0,
  FLRecEliminato SMALLINT DEFAULT 0,
  FlInvioTotale SMALLINT DEFAULT 0,
  BRVRowVersion INTEGER DEFAULT 0,
  CONSTRAINT PK_FVCTavoKitProdottiT PRIMARY KEY ( IdDispositivo, IdKit )
)
GO
CREATE TABLE IF NOT EXISTS FVCTavoKitProdottiR (
  IdDispositivo TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  IdKit TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  IdProdotto TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  Quantita REAL DEFAULT 0,
  Prezzo REAL DEFAULT 0,
  TipoRigo SMALLINT DEFAULT 0,
  KTrasferimento INTEGER DEFAULT 0,
  FLRecEliminato SMALLINT DEFAULT 0,
  FlInvioTotale SMALLINT DEFAULT 0,
  BRVRowVersion INTEGER DEFAULT 0,
  CONSTRAINT PK_FVCTavoKitProdottiR PRIMARY KEY ( IdDispositivo, IdKit, IdProdotto )
)
GO
