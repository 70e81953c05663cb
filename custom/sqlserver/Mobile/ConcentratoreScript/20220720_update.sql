-- Concentrator, 20220720_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCTipiListino' AND xtype = 'U' )
CREATE TABLE FVCTipiListino (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  IdListino nvarchar(3) NOT NULL DEFAULT N'',
  DsListino nvarchar(50) DEFAULT N'',
  FlIvaInclusa smallint DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCTipiListino PRIMARY KEY ( IdDispositivo, IdListino )
)
GO
