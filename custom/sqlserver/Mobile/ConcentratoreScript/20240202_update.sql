-- Concentrator, 20240202_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'TavoLogImportExport' AND xtype = 'U' )
CREATE TABLE TavoLogImportExport (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  FlTipoLavoro smallint NOT NULL DEFAULT 0,
  DataOperazione datetime,
  OraOperazione float DEFAULT 0,
  Note nvarchar(max) DEFAULT N'',
  CONSTRAINT PK_TavoLogImportExport PRIMARY KEY ( IdDispositivo, FlTipoLavoro )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'LogExport' AND xtype = 'U' )
CREATE TABLE LogExport (
  KTrasferimento int NOT NULL DEFAULT 0,
  Data datetime,
  Ora float DEFAULT 0,
  IdAgente nvarchar(3) DEFAULT N'',
  IdDispositivo nvarchar(3) DEFAULT N'',
  Esito smallint DEFAULT 0,
  Note nvarchar(max) DEFAULT N'',
  CONSTRAINT PK_LogExport PRIMARY KEY ( KTrasferimento )
)
GO
