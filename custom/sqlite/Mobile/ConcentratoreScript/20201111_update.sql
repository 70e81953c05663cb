-- Concentrator, 20201111_update.sql (sqlite)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVCTavoAgentiVendibilita (
  IdDispositivo TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  IdVendibilita SMALLINT NOT NULL DEFAULT 0,
  DsVendibilita TEXT COLLATE NOCASE DEFAULT '',
  Colore INTEGER DEFAULT 0,
  KTrasferimento INTEGER DEFAULT 0,
  FLRecEliminato SMALLINT DEFAULT 0,
  FlInvioTotale SMALLINT DEFAULT 0,
  BRVRowVersion INTEGER DEFAULT 0,
  CONSTRAINT PK_FVCTavoAgentiVendibilita PRIMARY KEY ( IdDispositivo, IdVendibilita )
)
GO
CREATE TABLE IF NOT EXISTS FVCTavoAgentiArtVen (
  IdDispositivo TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  IdProdotto TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  IdVendibilita SMALLINT NOT NULL DEFAULT 0,
  KTrasferimento INTEGER DEFAULT 0,
  FLRecEliminato SMALLINT DEFAULT 0,
  FlInvioTotale SMALLINT DEFAULT 0,
  BRVRowVersion INTEGER DEFAULT 0,
  CONSTRAINT PK_FVCTavoAgentiArtVen PRIMARY KEY ( IdDispositivo, IdProdotto, IdVendibilita )
)
GO
