-- Company database, 20201111_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVTavoTracciatiStampa' AND xtype = 'U' )
CREATE TABLE FVTavoTracciatiStampa (
  FlTipoStampante smallint NOT NULL DEFAULT 0,
  FlTipoDocumento smallint NOT NULL DEFAULT 0,
  Sezione smallint NOT NULL DEFAULT 0,
  Definizione nvarchar(max) DEFAULT N'',
  FlStatoTrf smallint DEFAULT 0,
  kPostIN int DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVTavoTracciatiStampa PRIMARY KEY ( FlTipoStampante, FlTipoDocumento, Sezione )
)
GO
