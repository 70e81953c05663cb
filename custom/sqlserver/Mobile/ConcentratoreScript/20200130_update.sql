-- Concentrator, 20200130_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCConfigurazioneDispositivo' AND xtype = 'U' )
CREATE TABLE FVCConfigurazioneDispositivo (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  IdConfigurazione nvarchar(30) NOT NULL DEFAULT N'',
  Valore nvarchar(255) DEFAULT N'',
  KTrasferimento int DEFAULT 0,
  FlRecEliminato smallint DEFAULT 0,
  CONSTRAINT PK_FVCConfigurazioneDispositivo PRIMARY KEY ( IdDispositivo, IdConfigurazione )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCConfigurazioneWS' AND xtype = 'U' )
CREATE TABLE FVCConfigurazioneWS (
  IdConfigurazione nvarchar(30) NOT NULL DEFAULT N'',
  Valore nvarchar(255) DEFAULT N'',
  KTrasferimento int DEFAULT 0,
  FlRecEliminato smallint DEFAULT 0,
  CONSTRAINT PK_FVCConfigurazioneWS PRIMARY KEY ( IdConfigurazione )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCAgentiCausali' AND xtype = 'U' )
CREATE TABLE FVCAgentiCausali (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  IdAgente nvarchar(3) NOT NULL DEFAULT N'',
  FlTipoDocumento smallint NOT NULL DEFAULT 0,
  IdCausale nvarchar(3) NOT NULL DEFAULT N'',
  FlUtilizzo smallint DEFAULT 0,
  UT_FlAlternativa smallint DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCAgentiCausali PRIMARY KEY ( IdDispositivo, IdAgente, FlTipoDocumento, IdCausale )
)
GO
