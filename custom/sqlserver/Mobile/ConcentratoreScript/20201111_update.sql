-- Concentrator, 20201111_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCTavoAgentiVendibilita' AND xtype = 'U' )
CREATE TABLE FVCTavoAgentiVendibilita (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  IdVendibilita smallint NOT NULL DEFAULT 0,
  DsVendibilita nvarchar(50) DEFAULT N'',
  Colore int DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCTavoAgentiVendibilita PRIMARY KEY ( IdDispositivo, IdVendibilita )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCTavoAgentiArtVen' AND xtype = 'U' )
CREATE TABLE FVCTavoAgentiArtVen (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  IdProdotto nvarchar(22) NOT NULL DEFAULT N'',
  IdVendibilita smallint NOT NULL DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCTavoAgentiArtVen PRIMARY KEY ( IdDispositivo, IdProdotto, IdVendibilita )
)
GO
