-- Concentrator, 20240301_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCTavoTracciatiStampa' AND xtype = 'U' )
CREATE TABLE FVCTavoTracciatiStampa (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  FlTipoStampante smallint NOT NULL DEFAULT 0,
  FlTipoDocumento smallint NOT NULL DEFAULT 0,
  Sezione smallint NOT NULL DEFAULT 0,
  Definizione nvarchar(max) DEFAULT N'',
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCTavoTracciatiStampa PRIMARY KEY ( IdDispositivo, FlTipoStampante, FlTipoDocumento, Sezione )
)
GO
