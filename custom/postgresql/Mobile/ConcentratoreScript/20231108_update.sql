-- Concentrator, 20231108_update.sql (postgresql)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVCDispositivi (
  IdDispositivo citext NOT NULL DEFAULT '',
  DsDispositivo citext DEFAULT '',
  IdAgente citext DEFAULT '',
  vUserName citext DEFAULT '',
  vPassword citext DEFAULT '',
  PrefissoNuoviClienti citext DEFAULT '',
  FlTipoStampante smallint DEFAULT 0,
  CartellaDati citext DEFAULT '',
  FlZoomGiacenza smallint DEFAULT 0,
  FlStorico smallint DEFAULT 0,
  FlFrequenti smallint DEFAULT 0,
  FlAssegnaLotto smallint DEFAULT 0,
  FlUtilizzo smallint DEFAULT 0,
  IdAutomezzo citext DEFAULT '',
  FlDatiDispositivoModificati smallint DEFAULT 0,
  FlDatiZT4Modificati smallint DEFAULT 0,
  FlTrasferimentoInCorso smallint DEFAULT 0,
  DataUltimoImport timestamp,
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCDispositivi PRIMARY KEY ( IdDispositivo )
)
GO
