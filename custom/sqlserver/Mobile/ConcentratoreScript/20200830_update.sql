-- Concentrator, 20200830_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCAliquoteIva' AND xtype = 'U' )
CREATE TABLE FVCAliquoteIva (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  IdIva nvarchar(3) NOT NULL DEFAULT N'',
  DsIva nvarchar(50) DEFAULT N'',
  Aliquota float DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCAliquoteIva PRIMARY KEY ( IdDispositivo, IdIva )
)
GO
