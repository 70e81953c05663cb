-- Company database, 20200207_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVAgentiCausali' AND xtype = 'U' )
CREATE TABLE FVAgentiCausali (
  IdAgente nvarchar(3) NOT NULL DEFAULT N'',
  FlTipoDocumento smallint NOT NULL DEFAULT 0,
  IdCausale nvarchar(3) NOT NULL DEFAULT N'',
  FlUtilizzo smallint DEFAULT 0,
  UT_FlAlternativa smallint DEFAULT 0,
  FlStatoTrf smallint DEFAULT 0,
  kPostIN int DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVAgentiCausali PRIMARY KEY ( IdAgente, FlTipoDocumento, IdCausale )
)
GO
