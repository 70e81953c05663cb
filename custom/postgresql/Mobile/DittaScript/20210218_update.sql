-- Company database, 20210218_update.sql (postgresql)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVTavoAgentiVendibilita (
  IdVendibilita smallint NOT NULL DEFAULT 0,
  DsVendibilita citext DEFAULT '',
  Colore integer DEFAULT 0,
  FlUtilizzo smallint DEFAULT 0,
  FlRecEliminato smallint DEFAULT 0,
  FlStatoTrf smallint DEFAULT 0,
  kPostIN integer DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVTavoAgentiVendibilita PRIMARY KEY ( IdVendibilita )
)
GO
CREATE TABLE IF NOT EXISTS FVTavoAgentiArtVen (
  IdProdotto citext NOT NULL DEFAULT '',
  IdVendibilita smallint NOT NULL DEFAULT 0,
  FlRecEliminato smallint DEFAULT 0,
  FlStatoTrf smallint DEFAULT 0,
  kPostIN integer DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVTavoAgentiArtVen PRIMARY KEY ( IdProdotto, IdVendibilita )
)
GO
