-- Company database, 20261228_update.sql (postgresql)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVIncassiRifiutati (
  IdDispositivo citext NOT NULL DEFAULT '',
  KIncasso integer NOT NULL DEFAULT 0,
  KIncassoDoc integer DEFAULT 0,
  FlTipoOrigine smallint DEFAULT 0,
  KRigo integer DEFAULT 0,
  DataDocumento timestamp,
  DataScadenza timestamp,
  ImportoIncasso numeric(19,6) DEFAULT 0,
  IdTipoMovimento citext DEFAULT '',
  FlTipoIncasso smallint DEFAULT 0,
  DsIncasso citext DEFAULT '',
  NumDocumento citext DEFAULT '',
  Motivo citext DEFAULT '',
  DataRifiuto timestamp,
  FlGestito smallint DEFAULT 0,
  IdUtenteGestione citext DEFAULT '',
  DataGestione timestamp,
  IdConto citext DEFAULT '',
  NumDocIncasso citext DEFAULT '',
  DataIncasso timestamp,
  ImportoAssegno numeric(19,6) DEFAULT 0,
  Note citext DEFAULT '',
  CONSTRAINT PK_FVIncassiRifiutati PRIMARY KEY ( IdDispositivo, KIncasso )
)
GO
CREATE TABLE IF NOT EXISTS FVIncassiRifiutatiDoc (
  IdDispositivo citext NOT NULL DEFAULT '',
  KIncassoDoc integer NOT NULL DEFAULT 0,
  IdConto citext DEFAULT '',
  NumDocIncasso citext DEFAULT '',
  DataIncasso timestamp,
  ImportoAssegno numeric(19,6) DEFAULT 0,
  Note citext DEFAULT '',
  DataRifiuto timestamp,
  CONSTRAINT PK_FVIncassiRifiutatiDoc PRIMARY KEY ( IdDispositivo, KIncassoDoc )
)
GO
