-- Concentrator, 20200130_update.sql (postgresql)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVCConfigurazioneDispositivo (
  IdDispositivo citext NOT NULL DEFAULT '',
  IdConfigurazione citext NOT NULL DEFAULT '',
  Valore citext DEFAULT '',
  KTrasferimento integer DEFAULT 0,
  FlRecEliminato smallint DEFAULT 0,
  CONSTRAINT PK_FVCConfigurazioneDispositivo PRIMARY KEY ( IdDispositivo, IdConfigurazione )
)
GO
CREATE TABLE IF NOT EXISTS FVCConfigurazioneWS (
  IdConfigurazione citext NOT NULL DEFAULT '',
  Valore citext DEFAULT '',
  KTrasferimento integer DEFAULT 0,
  FlRecEliminato smallint DEFAULT 0,
  CONSTRAINT PK_FVCConfigurazioneWS PRIMARY KEY ( IdConfigurazione )
)
GO
CREATE TABLE IF NOT EXISTS FVCAgentiCausali (
  IdDispositivo citext NOT NULL DEFAULT '',
  IdAgente citext NOT NULL DEFAULT '',
  FlTipoDocumento smallint NOT NULL DEFAULT 0,
  IdCausale citext NOT NULL DEFAULT '',
  FlUtilizzo smallint DEFAULT 0,
  UT_FlAlternativa smallint DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCAgentiCausali PRIMARY KEY ( IdDispositivo, IdAgente, FlTipoDocumento, IdCausale )
)
GO
