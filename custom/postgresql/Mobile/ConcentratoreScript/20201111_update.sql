-- Concentrator, 20201111_update.sql (postgresql)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVCTavoAgentiVendibilita (
  IdDispositivo citext NOT NULL DEFAULT '',
  IdVendibilita smallint NOT NULL DEFAULT 0,
  DsVendibilita citext DEFAULT '',
  Colore integer DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCTavoAgentiVendibilita PRIMARY KEY ( IdDispositivo, IdVendibilita )
)
GO
CREATE TABLE IF NOT EXISTS FVCTavoAgentiArtVen (
  IdDispositivo citext NOT NULL DEFAULT '',
  IdProdotto citext NOT NULL DEFAULT '',
  IdVendibilita smallint NOT NULL DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCTavoAgentiArtVen PRIMARY KEY ( IdDispositivo, IdProdotto, IdVendibilita )
)
GO
