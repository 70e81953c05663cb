-- Company database, 20231001_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVTavoKitProdottiT' AND xtype = 'U' )
CREATE TABLE FVTavoKitProdottiT (
  IdKit nvarchar(22) NOT NULL DEFAULT N'',
  DsKit nvarchar(60) DEFAULT N'',
  DaData datetime,
  AData datetime,
  FlStatoTrf smallint DEFAULT 0,
  kPostIN int DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVTavoKitProdottiT PRIMARY KEY ( IdKit )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVTavoKitProdottiR' AND xtype = 'U' )
CREATE TABLE FVTavoKitProdottiR (
  IdKit nvarchar(22) NOT NULL DEFAULT N'',
  IdProdotto nvarchar(22) NOT NULL DEFAULT N'',
  Quantita float DEFAULT 0,
  Prezzo float DEFAULT 0,
  TipoRigo smallint DEFAULT 0,
  FlStatoTrf smallint DEFAULT 0,
  kPostIN int DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVTavoKitProdottiR PRIMARY KEY ( IdKit, IdProdotto )
)
GO
