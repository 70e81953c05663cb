-- Company database, 20261228_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVIncassiRifiutati' AND xtype = 'U' )
CREATE TABLE FVIncassiRifiutati (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  KIncasso int NOT NULL DEFAULT 0,
  KIncassoDoc int DEFAULT 0,
  FlTipoOrigine smallint DEFAULT 0,
  KRigo int DEFAULT 0,
  DataDocumento datetime,
  DataScadenza datetime,
  ImportoIncasso decimal(19,6) DEFAULT 0,
  IdTipoMovimento nvarchar(3) DEFAULT N'',
  FlTipoIncasso smallint DEFAULT 0,
  DsIncasso nvarchar(80) DEFAULT N'',
  NumDocumento nvarchar(20) DEFAULT N'',
  Motivo nvarchar(255) DEFAULT N'',
  DataRifiuto datetime,
  FlGestito smallint DEFAULT 0,
  IdUtenteGestione nvarchar(50) DEFAULT N'',
  DataGestione datetime,
  IdConto nvarchar(8) DEFAULT N'',
  NumDocIncasso nvarchar(20) DEFAULT N'',
  DataIncasso datetime,
  ImportoAssegno decimal(19,6) DEFAULT 0,
  Note nvarchar(max) DEFAULT N'',
  CONSTRAINT PK_FVIncassiRifiutati PRIMARY KEY ( IdDispositivo, KIncasso )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVIncassiRifiutatiDoc' AND xtype = 'U' )
CREATE TABLE FVIncassiRifiutatiDoc (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  KIncassoDoc int NOT NULL DEFAULT 0,
  IdConto nvarchar(8) DEFAULT N'',
  NumDocIncasso nvarchar(20) DEFAULT N'',
  DataIncasso datetime,
  ImportoAssegno decimal(19,6) DEFAULT 0,
  Note nvarchar(max) DEFAULT N'',
  DataRifiuto datetime,
  CONSTRAINT PK_FVIncassiRifiutatiDoc PRIMARY KEY ( IdDispositivo, KIncassoDoc )
)
GO
