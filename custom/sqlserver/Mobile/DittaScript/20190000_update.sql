-- Company database, 20190000_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVListeArticoli' AND xtype = 'U' )
CREATE TABLE FVListeArticoli (
  IdListaArticoli nvarchar(3) NOT NULL DEFAULT N'',
  DsListaArticoli nvarchar(50) DEFAULT N'',
  FlUtilizzo smallint DEFAULT 0,
  FlStatoTrf smallint DEFAULT 0,
  kPostIN int DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVListeArticoli PRIMARY KEY ( IdListaArticoli )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVListeArticoliD' AND xtype = 'U' )
CREATE TABLE FVListeArticoliD (
  IdListaArticoli nvarchar(3) NOT NULL DEFAULT N'',
  IdCategoria nvarchar(8) NOT NULL DEFAULT N'',
  IdProdotto nvarchar(22) NOT NULL DEFAULT N'',
  FlUtilizzo smallint DEFAULT 0,
  FlStatoTrf smallint DEFAULT 0,
  kPostIN int DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVListeArticoliD PRIMARY KEY ( IdListaArticoli, IdCategoria, IdProdotto )
)
GO
