-- Company database, 20240326_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVAutomezzi' AND xtype = 'U' )
CREATE TABLE FVAutomezzi (
  IdAutomezzo nvarchar(3) NOT NULL DEFAULT N'',
  DsAutomezzo nvarchar(50) DEFAULT N'',
  Targa nvarchar(10) DEFAULT N'',
  IdMagazzino int DEFAULT 0,
  FlUtilizzo smallint DEFAULT 0,
  FlStatoTrf smallint DEFAULT 0,
  kPostIN int DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVAutomezzi PRIMARY KEY ( IdAutomezzo )
)
GO
