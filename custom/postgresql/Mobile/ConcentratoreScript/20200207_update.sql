-- Concentrator, 20200207_update.sql (postgresql)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVCScadenze (
  IdDispositivo citext NOT NULL DEFAULT '',
  IdConto citext DEFAULT '',
  KScadenza integer NOT NULL DEFAULT 0,
  NumDocumento citext DEFAULT '',
  DataDocumento timestamp,
  DataScadenza timestamp,
  Importo numeric(19,6) DEFAULT 0,
  ImportoPagato numeric(19,6) DEFAULT 0,
  IdTipoMovimento citext DEFAULT '',
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCScadenze PRIMARY KEY ( IdDispositivo, KScadenza )
)
GO
CREATE TABLE IF NOT EXISTS FVCCausali (
  IdDispositivo citext NOT NULL DEFAULT '',
  FlTipoDocumento smallint NOT NULL DEFAULT 0,
  IdCausale citext NOT NULL DEFAULT '',
  DsCausale citext DEFAULT '',
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCCausali PRIMARY KEY ( IdDispositivo, FlTipoDocumento, IdCausale )
)
GO
