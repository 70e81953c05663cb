-- Company database, 20200207_update.sql (sqlite)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVAgentiCausali (
  IdAgente TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  FlTipoDocumento SMALLINT NOT NULL DEFAULT 0,
  IdCausale TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  FlUtilizzo SMALLINT DEFAULT 0,
  UT_FlAlternativa SMALLINT DEFAULT 0,
  FlStatoTrf SMALLINT DEFAULT 0,
  kPostIN INTEGER DEFAULT 0,
  KTrasferimento INTEGER DEFAULT 0,
  BRVRowVersion INTEGER DEFAULT 0,
  CONSTRAINT PK_FVAgentiCausali PRIMARY KEY ( IdAgente, FlTipoDocumento, IdCausale )
)
GO
