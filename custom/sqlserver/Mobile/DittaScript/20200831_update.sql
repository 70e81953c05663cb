-- Company database, 20200831_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVTavoAgentiFirmeDoc' AND xtype = 'U' )
CREATE TABLE FVTavoAgentiFirmeDoc (
  GUID nvarchar(38) NOT NULL DEFAULT N'',
  FlTipoDocumento smallint DEFAULT 0,
  KTestaDoc int DEFAULT 0,
  Firma image,
  CONSTRAINT PK_FVTavoAgentiFirmeDoc PRIMARY KEY ( GUID )
)
GO
IF NOT EXISTS ( SELECT * FROM sysindexes WHERE name = N'IX_FVTavoAgentiFirmeDoc_1' )
CREATE INDEX IX_FVTavoAgentiFirmeDoc_1 ON FVTavoAgentiFirmeDoc ( FlTipoDocumento, KTestaDoc )
GO
