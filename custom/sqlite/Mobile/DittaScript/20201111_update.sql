-- Company database, 20201111_update.sql (sqlite)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVTavoTracciatiStampa (
  FlTipoStampante SMALLINT NOT NULL DEFAULT 0,
  FlTipoDocumento SMALLINT NOT NULL DEFAULT 0,
  Sezione SMALLINT NOT NULL DEFAULT 0,
  Definizione TEXT COLLATE NOCASE DEFAULT '',
  FlStatoTrf SMALLINT DEFAULT 0,
  kPostIN INTEGER DEFAULT 0,
  KTrasferimento INTEGER DEFAULT 0,
  BRVRowVersion INTEGER DEFAULT 0,
  CONSTRAINT PK_FVTavoTracciatiStampa PRIMARY KEY ( FlTipoStampante, FlTipoDocumento, Sezione )
)
GO
