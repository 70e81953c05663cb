-- Concentrator, 20200207_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCScadenze' AND xtype = 'U' )
CREATE TABLE FVCScadenze (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  IdConto nvarchar(8) DEFAULT N'',
  KScadenza int NOT NULL DEFAULT 0,
  NumDocumento nvarchar(10) DEFAULT N'',
  DataDocumento datetime,
  DataScadenza datetime,
  Importo decimal(19,6) DEFAULT 0,
  ImportoPagato decimal(19,6) DEFAULT 0,
  IdTipoMovimento nvarchar(3) DEFAULT N'',
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCScadenze PRIMARY KEY ( IdDispositivo, KScadenza )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCCausali' AND xtype = 'U' )
CREATE TABLE FVCCausali (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  FlTipoDocumento smallint NOT NULL DEFAULT 0,
  IdCausale nvarchar(3) NOT NULL DEFAULT N'',
  DsCausale nvarchar(50) DEFAULT N'',
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCCausali PRIMARY KEY ( IdDispositivo, FlTipoDocumento, IdCausale )
)
GO
