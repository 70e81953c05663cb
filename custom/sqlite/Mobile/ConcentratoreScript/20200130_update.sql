-- Concentrator, 20200130_update.sql (sqlite)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVCConfigurazioneDispositivo (
  IdDispositivo TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  IdConfigurazione TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  Valore TEXT COLLATE NOCASE DEFAULT '',
  KTrasferimento INTEGER DEFAULT 0,
  FlRecEliminato SMALLINT DEFAULT 0,
  CONSTRAINT PK_FVCConfigurazioneDispositivo PRIMARY KEY ( IdDispositivo, IdConfigurazione )
)
GO
CREATE TABLE IF NOT EXISTS FVCConfigurazioneWS (
  IdConfigurazione TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  Valore TEXT COLLATE NOCASE DEFAULT '',
  KTrasferimento INTEGER DEFAULT 0,
  FlRecEliminato SMALLINT DEFAULT 0,
  CONSTRAINT PK_FVCConfigurazioneWS PRIMARY KEY ( IdConfigurazione )
)
GO
CREATE TABLE IF NOT EXISTS FVCAgentiCausali (
  IdDispositivo TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  IdAgente TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  FlTipoDocumento SMALLINT NOT NULL DEFAULT 0,
  IdCausale TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  FlUtilizzo SMALLINT DEFAULT 0,
  UT_FlAlternativa SMALLINT DEFAULT 0,
  KTrasferimento INTEGER DEFAULT 0,
  FLRecEliminato SMALLINT DEFAULT 0,
  FlInvioTotale SMALLINT DEFAULT 0,
  BRVRowVersion INTEGER DEFAULT 0,
  CONSTRAINT PK_FVCAgentiCausali PRIMARY KEY ( IdDispositivo, IdAgente, FlTipoDocumento, IdCausale )
)
GO
