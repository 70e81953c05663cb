-- Concentrator, 20200207_update.sql (sqlite)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVCScadenze (
  IdDispositivo TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  IdConto TEXT COLLATE NOCASE DEFAULT '',
  KScadenza INTEGER NOT NULL DEFAULT 0,
  NumDocumento TEXT COLLATE NOCASE DEFAULT '',
  DataDocumento TIMESTAMP,
  DataScadenza TIMESTAMP,
  Importo DECIMAL(19,6) DEFAULT 0,
  ImportoPagato DECIMAL(19,6) DEFAULT 0,
  IdTipoMovimento TEXT COLLATE NOCASE DEFAULT '',
  KTrasferimento INTEGER DEFAULT 0,
  FLRecEliminato SMALLINT DEFAULT 0,
  FlInvioTotale SMALLINT DEFAULT 0,
  BRVRowVersion INTEGER DEFAULT 0,
  CONSTRAINT PK_FVCScadenze PRIMARY KEY ( IdDispositivo, KScadenza )
)
GO
CREATE TABLE IF NOT EXISTS FVCCausali (
  IdDispositivo TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  FlTipoDocumento SMALLINT NOT NULL DEFAULT 0,
  IdCausale TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  DsCausale TEXT COLLATE NOCASE DEFAULT '',
  KTrasferimento INTEGER DEFAULT 0,
  FLRecEliminato SMALLINT DEFAULT 0,
  FlInvioTotale SMALLINT DEFAULT 0,
  BRVRowVersion INTEGER DEFAULT 0,
  CONSTRAINT PK_FVCCausali PRIMARY KEY ( IdDispositivo, FlTipoDocumento, IdCausale )
)
GO
