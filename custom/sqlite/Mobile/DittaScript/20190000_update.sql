-- Company database, 20190000_update.sql (sqlite)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVListeArticoli (
  IdListaArticoli TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  DsListaArticoli TEXT COLLATE NOCASE DEFAULT '',
  FlUtilizzo SMALLINT DEFAULT 0,
  FlStatoTrf SMALLINT DEFAULT 0,
  kPostIN INTEGER DEFAULT 0,
  KTrasferimento INTEGER DEFAULT 0,
  BRVRowVersion INTEGER DEFAULT 0,
  CONSTRAINT PK_FVListeArticoli PRIMARY KEY ( IdListaArticoli )
)
GO
CREATE TABLE IF NOT EXISTS FVListeArticoliD (
  IdListaArticoli TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  IdCategoria TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  IdProdotto TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  FlUtilizzo SMALLINT DEFAULT 0,
  FlStatoTrf SMALLINT DEFAULT 0,
  kPostIN INTEGER DEFAULT 0,
  KTrasferimento INTEGER DEFAULT 0,
  BRVRowVersion INTEGER DEFAULT 0,
  CONSTRAINT PK_FVListeArticoliD PRIMARY KEY ( IdListaArticoli, IdCategoria, IdProdotto )
)
GO
