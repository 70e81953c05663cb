-- Company database, 20240326_update.sql (sqlite)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVAutomezzi (
  IdAutomezzo TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  DsAutomezzo TEXT COLLATE NOCASE DEFAULT '',
  Targa TEXT COLLATE NOCASE DEFAULT '',
  IdMagazzino INTEGER DEFAULT 0,
  FlUtilizzo SMALLINT DEFAULT 0,
  FlStatoTrf SMALLINT DEFAULT 0,
  kPostIN INTEGER DEFAULT 0,
  KTrasferimento INTEGER DEFAULT 0,
  BRVRowVersion INTEGER DEFAULT 0,
  CONSTRAINT PK_FVAutomezzi PRIMARY KEY ( IdAutomezzo )
)
GO
