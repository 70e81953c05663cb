-- Company database, 20210218_update.sql (sqlite)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVTavoAgentiVendibilita (
  IdVendibilita SMALLINT NOT NULL DEFAULT 0,
  DsVendibilita TEXT COLLATE NOCASE DEFAULT '',
  Colore INTEGER DEFAULT 0,
  FlUtilizzo SMALLINT DEFAULT 0,
  FlRecEliminato SMALLINT DEFAULT 0,
  FlStatoTrf SMALLINT DEFAULT 0,
  kPostIN INTEGER DEFAULT 0,
  KTrasferimento INTEGER DEFAULT 0,
  BRVRowVersion INTEGER DEFAULT 0,
  CONSTRAINT PK_FVTavoAgentiVendibilita PRIMARY KEY ( IdVendibilita )
)
GO
CREATE TABLE IF NOT EXISTS FVTavoAgentiArtVen (
  IdProdotto TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  IdVendibilita SMALLINT NOT NULL DEFAULT 0,
  FlRecEliminato SMALLINT DEFAULT 0,
  FlStatoTrf SMALLINT DEFAULT 0,
  kPostIN INTEGER DEFAULT 0,
  KTrasferimento INTEGER DEFAULT 0,
  BRVRowVersion INTEGER DEFAULT 0,
  CONSTRAINT PK_FVTavoAgentiArtVen PRIMARY KEY ( IdProdotto, IdVendibilita )
)
GO
