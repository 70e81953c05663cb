-- Company database, 20261217_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVTavoImportati' AND xtype = 'U' )
CREATE TABLE FVTavoImportati (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  TipoElemento smallint NOT NULL DEFAULT 0,
  FlTipoDocumento smallint NOT NULL DEFAULT 0,
  Chiave nvarchar(40) NOT NULL DEFAULT N'',
  Anno smallint DEFAULT 0,
  Serie smallint DEFAULT 0,
  Numero int DEFAULT 0,
  DataDocumento datetime,
  Riferimento nvarchar(60) DEFAULT N'',
  DataImportazione datetime,
  Contenuto nvarchar(255) DEFAULT N'',
  CONSTRAINT PK_FVTavoImportati PRIMARY KEY ( IdDispositivo, TipoElemento, FlTipoDocumento, Chiave )
)
GO
