-- Concentrator, 20240326_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCAutomezzi' AND xtype = 'U' )
CREATE TABLE FVCAutomezzi (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  IdAutomezzo nvarchar(3) NOT NULL DEFAULT N'',
  DsAutomezzo nvarchar(50) DEFAULT N'',
  Targa nvarchar(10) DEFAULT N'',
  IdMagazzino int DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCAutomezzi PRIMARY KEY ( IdDispositivo, IdAutomezzo )
)
GO
