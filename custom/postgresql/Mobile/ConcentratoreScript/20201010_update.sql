-- Concentrator, 20201010_update.sql (postgresql)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVCTavoTipoStampanti (
  IdDispositivo citext NOT NULL DEFAULT '',
  FlTipoStampante smallint NOT NULL DEFAULT 0,
  DsTipoStampante citext DEFAULT '',
  CartellaDati citext DEFAULT '',
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCTavoTipoStampanti PRIMARY KEY ( IdDispositivo, FlTipoStampante )
)
GO
CREATE TABLE IF NOT EXISTS FVCTavoKitProdottiT (
  IdDispositivo citext NOT NULL DEFAULT '',
  IdKit citext NOT NULL DEFAULT '',
  DsKit citext DEFAULT '',
  DaData timestamp,
  AData timestamp,
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCTavoKitProdottiT PRIMARY KEY ( IdDispositivo, IdKit )
)
GO
CREATE TABLE IF NOT EXISTS FVCTavoKitProdottiR (
  IdDispositivo citext NOT NULL DEFAULT '',
  IdKit citext NOT NULL DEFAULT '',
  IdProdotto citext NOT NULL DEFAULT '',
  Quantita double precision DEFAULT 0,
  Prezzo double precision DEFAULT 0,
  TipoRigo smallint DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCTavoKitProdottiR PRIMARY KEY ( IdDispositivo, IdKit, IdProdotto )
)
GO
