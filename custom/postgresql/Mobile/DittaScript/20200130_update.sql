-- Company database, 20200130_update.sql (postgresql)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVTavoGruppoAgenti (
  IdGruppo citext NOT NULL DEFAULT '',
  IdAgente citext NOT NULL DEFAULT '',
  FlStatoTrf smallint DEFAULT 0,
  kPostIN integer DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVTavoGruppoAgenti PRIMARY KEY ( IdGruppo, IdAgente )
)
GO
CREATE TABLE IF NOT EXISTS FVAgentiCausali (
  IdAgente citext NOT NULL DEFAULT '',
  FlTipoDocumento smallint NOT NULL DEFAULT 0,
  IdCausale citext NOT NULL DEFAULT '',
  FlUtilizzo smallint DEFAULT 0,
  UT_FlAlternativa smallint DEFAULT 0,
  FlStatoTrf smallint DEFAULT 0,
  kPostIN integer DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVAgentiCausali PRIMARY KEY ( IdAgente, FlTipoDocumento, IdCausale )
)
GO
