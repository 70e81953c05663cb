-- Company database, 20231001_update.sql (postgresql)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVTavoKitProdottiT (
  IdKit citext NOT NULL DEFAULT '',
  DsKit citext DEFAULT '',
  DaData timestamp,
  AData timestamp,
  FlStatoTrf smallint DEFAULT 0,
  kPostIN integer DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVTavoKitProdottiT PRIMARY KEY ( IdKit )
)
GO
CREATE TABLE IF NOT EXISTS FVTavoKitProdottiR (
  IdKit citext NOT NULL DEFAULT '',
  IdProdotto citext NOT NULL DEFAULT '',
  Quantita double precision DEFAULT 0,
  Prezzo double precision DEFAULT 0,
  TipoRigo smallint DEFAULT 0,
  FlStatoTrf smallint DEFAULT 0,
  kPostIN integer DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVTavoKitProdottiR PRIMARY KEY ( IdKit, IdProdotto )
)
GO
