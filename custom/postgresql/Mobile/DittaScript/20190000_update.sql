-- Company database, 20190000_update.sql (postgresql)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVListeArticoli (
  IdListaArticoli citext NOT NULL DEFAULT '',
  DsListaArticoli citext DEFAULT '',
  FlUtilizzo smallint DEFAULT 0,
  FlStatoTrf smallint DEFAULT 0,
  kPostIN integer DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVListeArticoli PRIMARY KEY ( IdListaArticoli )
)
GO
CREATE TABLE IF NOT EXISTS FVListeArticoliD (
  IdListaArticoli citext NOT NULL DEFAULT '',
  IdCategoria citext NOT NULL DEFAULT '',
  IdProdotto citext NOT NULL DEFAULT '',
  FlUtilizzo smallint DEFAULT 0,
  FlStatoTrf smallint DEFAULT 0,
  kPostIN integer DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVListeArticoliD PRIMARY KEY ( IdListaArticoli, IdCategoria, IdProdotto )
)
GO
