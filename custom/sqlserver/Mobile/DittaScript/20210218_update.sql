-- Company database, 20210218_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVTavoAgentiVendibilita' AND xtype = 'U' )
CREATE TABLE FVTavoAgentiVendibilita (
  IdVendibilita smallint NOT NULL DEFAULT 0,
  DsVendibilita nvarchar(50) DEFAULT N'',
  Colore int DEFAULT 0,
  FlUtilizzo smallint DEFAULT 0,
  FlRecEliminato smallint DEFAULT 0,
  FlStatoTrf smallint DEFAULT 0,
  kPostIN int DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVTavoAgentiVendibilita PRIMARY KEY ( IdVendibilita )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVTavoAgentiArtVen' AND xtype = 'U' )
CREATE TABLE FVTavoAgentiArtVen (
  IdProdotto nvarchar(22) NOT NULL DEFAULT N'',
  IdVendibilita smallint NOT NULL DEFAULT 0,
  FlRecEliminato smallint DEFAULT 0,
  FlStatoTrf smallint DEFAULT 0,
  kPostIN int DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVTavoAgentiArtVen PRIMARY KEY ( IdProdotto, IdVendibilita )
)
GO
