-- Company database, 20261217_update.sql (sqlite)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVTavoImportati (
  IdDispositivo TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  TipoElemento SMALLINT NOT NULL DEFAULT 0,
  FlTipoDocumento SMALLINT NOT NULL DEFAULT 0,
  Chiave TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  Anno SMALLINT DEFAULT 0,
  Serie SMALLINT DEFAULT 0,
  Numero INTEGER DEFAULT 0,
  DataDocumento TIMESTAMP,
  Riferimento TEXT COLLATE NOCASE DEFAULT '',
  DataImportazione TIMESTAMP,
  Contenuto TEXT COLLATE NOCASE DEFAULT '',
  CONSTRAINT PK_FVTavoImportati PRIMARY KEY ( IdDispositivo, TipoElemento, FlTipoDocumento, Chiave )
)
GO
