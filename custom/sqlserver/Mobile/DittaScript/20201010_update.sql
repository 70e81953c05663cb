-- Company database, 20201010_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVTavoTipoStampanti' AND xtype = 'U' )
CREATE TABLE FVTavoTipoStampanti (
  FlTipoStampante smallint NOT NULL DEFAULT 0,
  DsTipoStampante nvarchar(60) DEFAULT N'',
  CartellaDati nvarchar(255) DEFAULT N'',
  FlStatoTrf smallint DEFAULT 0,
  kPostIN int DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVTavoTipoStampanti PRIMARY KEY ( FlTipoStampante )
)
GO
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
