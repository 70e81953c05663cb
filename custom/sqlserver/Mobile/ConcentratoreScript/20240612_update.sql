-- Concentrator, 20240612_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCUnitaMisura' AND xtype = 'U' )
CREATE TABLE FVCUnitaMisura (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  IdUm nvarchar(3) NOT NULL DEFAULT N'',
  DsUm nvarchar(50) DEFAULT N'',
  Decimali smallint DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCUnitaMisura PRIMARY KEY ( IdDispositivo, IdUm )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCArticoli' AND xtype = 'U' )
CREATE TABLE FVCArticoli (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  IdProdotto nvarchar(22) NOT NULL DEFAULT N'',
  DsProdotto nvarchar(80) DEFAULT N'',
  IdUm nvarchar(3) DEFAULT N'',
  IdUm2 nvarchar(3) DEFAULT N'',
  IdIva nvarchar(3) DEFAULT N'',
  IdCategoria nvarchar(8) DEFAULT N'',
  IdCategoriaFV nvarchar(8) DEFAULT N'',
  Prezzo decimal(19,6) DEFAULT 0,
  FlGesLotti smallint DEFAULT 0,
  FlGesVarianti smallint DEFAULT 0,
  FlGesMatricole smallint DEFAULT 0,
  CodiceBarre nvarchar(30) DEFAULT N'',
  FlUtilizzo smallint DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCArticoli PRIMARY KEY ( IdDispositivo, IdProdotto )
)
GO
