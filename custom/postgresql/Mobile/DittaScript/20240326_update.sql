-- Company database, 20240326_update.sql (postgresql)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVAutomezzi (
  IdAutomezzo citext NOT NULL DEFAULT '',
  DsAutomezzo citext DEFAULT '',
  Targa citext DEFAULT '',
  IdMagazzino integer DEFAULT 0,
  FlUtilizzo smallint DEFAULT 0,
  FlStatoTrf smallint DEFAULT 0,
  kPostIN integer DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVAutomezzi PRIMARY KEY ( IdAutomezzo )
)
GO
