-- Concentrator, 20201010_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCTavoTipoStampanti' AND xtype = 'U' )
CREATE TABLE FVCTavoTipoStampanti (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  FlTipoStampante smallint NOT NULL DEFAULT 0,
  DsTipoStampante nvarchar(60) DEFAULT N'',
  CartellaDati nvarchar(255) DEFAULT N'',
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCTavoTipoStampanti PRIMARY KEY ( IdDispositivo, FlTipoStampante )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCTavoKitProdottiT' AND xtype = 'U' )
CREATE TABLE FVCTavoKitProdottiT (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  IdKit nvarchar(22) NOT NULL DEFAULT N'',
  DsKit nvarchar(60) DEFAULT N'',
  DaData datetime,
  AData datetime,
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCTavoKitProdottiT PRIMARY KEY ( IdDispositivo, IdKit )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCTavoKitProdottiR' AND xtype = 'U' )
CREATE TABLE FVCTavoKitProdottiR (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  IdKit nvarchar(22) NOT NULL DEFAULT N'',
  IdProdotto nvarchar(22) NOT NULL DEFAULT N'',
  Quantita float DEFAULT 0,
  Prezzo float DEFAULT 0,
  TipoRigo smallint DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCTavoKitProdottiR PRIMARY KEY ( IdDispositivo, IdKit, IdProdotto )
)
GO
