-- Company database, 20210831_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVTavoListiniUM' AND xtype = 'U' )
CREATE TABLE FVTavoListiniUM (
  IdListino nvarchar(3) NOT NULL DEFAULT N'',
  IdProdotto nvarchar(22) NOT NULL DEFAULT N'',
  IdUm nvarchar(3) NOT NULL DEFAULT N'',
  Prezzo decimal(19,6) DEFAULT 0,
  DataInizio datetime,
  FlStatoTrf smallint DEFAULT 0,
  kPostIN int DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVTavoListiniUM PRIMARY KEY ( IdListino, IdProdotto, IdUm )
)
GO
