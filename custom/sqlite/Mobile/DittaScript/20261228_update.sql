-- Company database, 20261228_update.sql (sqlite)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVIncassiRifiutati (
  IdDispositivo TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  KIncasso INTEGER NOT NULL DEFAULT 0,
  KIncassoDoc INTEGER DEFAULT 0,
  FlTipoOrigine SMALLINT DEFAULT 0,
  KRigo INTEGER DEFAULT 0,
  DataDocumento TIMESTAMP,
  DataScadenza TIMESTAMP,
  ImportoIncasso DECIMAL(19,6) DEFAULT 0,
  IdTipoMovimento TEXT COLLATE NOCASE DEFAULT '',
  FlTipoIncasso SMALLINT DEFAULT 0,
  DsIncasso TEXT COLLATE NOCASE DEFAULT '',
  NumDocumento TEXT COLLATE NOCASE DEFAULT '',
  Motivo TEXT COLLATE NOCASE DEFAULT '',
  DataRifiuto TIMESTAMP,
  FlGestito SMALLINT DEFAULT 0,
  IdUtenteGestione TEXT COLLATE NOCASE DEFAULT '',
  DataGestione TIMESTAMP,
  IdConto TEXT COLLATE NOCASE DEFAULT '',
  NumDocIncasso TEXT COLLATE NOCASE DEFAULT '',
  DataIncasso TIMESTAMP,
  ImportoAssegno DECIMAL(19,6) DEFAULT 0,
  Note TEXT COLLATE NOCASE DEFAULT '',
  CONSTRAINT PK_FVIncassiRifiutati PRIMARY KEY ( IdDispositivo, KIncasso )
)
GO
CREATE TABLE IF NOT EXISTS FVIncassiRifiutatiDoc (
  IdDispositivo TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  KIncassoDoc INTEGER NOT NULL DEFAULT 0,
  IdConto TEXT COLLATE NOCASE DEFAULT '',
  NumDocIncasso TEXT COLLATE NOCASE DEFAULT '',
  DataIncasso TIMESTAMP,
  ImportoAssegno DECIMAL(19,6) DEFAULT 0,
  Note TEXT COLLATE NOCASE DEFAULT '',
  DataRifiuto TIMESTAMP,
  CONSTRAINT PK_FVIncassiRifiutatiDoc PRIMARY KEY ( IdDispositivo, KIncassoDoc )
)
GO
