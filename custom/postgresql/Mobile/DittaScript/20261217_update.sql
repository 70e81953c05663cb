-- Company database, 20261217_update.sql (postgresql)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVTavoImportati (
  IdDispositivo citext NOT NULL DEFAULT '',
  TipoElemento smallint NOT NULL DEFAULT 0,
  FlTipoDocumento smallint NOT NULL DEFAULT 0,
  Chiave citext NOT NULL DEFAULT '',
  Anno smallint DEFAULT 0,
  Serie smallint DEFAULT 0,
  Numero integer DEFAULT 0,
  DataDocumento timestamp,
  Riferimento citext DEFAULT '',
  DataImportazione timestamp,
  Contenuto citext DEFAULT '',
  CONSTRAINT PK_FVTavoImportati PRIMARY KEY ( IdDispositivo, TipoElemento, FlTipoDocumento, Chiave )
)
GO
