-- Concentrator, 20231108_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCDispositivi' AND xtype = 'U' )
CREATE TABLE FVCDispositivi (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  DsDispositivo nvarchar(50) DEFAULT N'',
  IdAgente nvarchar(3) DEFAULT N'',
  vUserName nvarchar(50) DEFAULT N'',
  vPassword nvarchar(128) DEFAULT N'',
  PrefissoNuoviClienti nvarchar(3) DEFAULT N'',
  FlTipoStampante smallint DEFAULT 0,
  CartellaDati nvarchar(255) DEFAULT N'',
  FlZoomGiacenza smallint DEFAULT 0,
  FlStorico smallint DEFAULT 0,
  FlFrequenti smallint DEFAULT 0,
  FlAssegnaLotto smallint DEFAULT 0,
  FlUtilizzo smallint DEFAULT 0,
  IdAutomezzo nvarchar(3) DEFAULT N'',
  FlDatiDispositivoModificati smallint DEFAULT 0,
  FlDatiZT4Modificati smallint DEFAULT 0,
  FlTrasferimentoInCorso smallint DEFAULT 0,
  DataUltimoImport datetime,
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCDispositivi PRIMARY KEY ( IdDispositivo )
)
GO
