-- Concentrator, 20231108_update.sql (sqlite)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVCDispositivi (
  IdDispositivo TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  DsDispositivo TEXT COLLATE NOCASE DEFAULT '',
  IdAgente TEXT COLLATE NOCASE DEFAULT '',
  vUserName TEXT COLLATE NOCASE DEFAULT '',
  vPassword TEXT COLLATE NOCASE DEFAULT '',
  PrefissoNuoviClienti TEXT COLLATE NOCASE DEFAULT '',
  FlTipoStampante SMALLINT DEFAULT 0,
  CartellaDati TEXT COLLATE NOCASE DEFAULT '',
  FlZoomGiacenza SMALLINT DEFAULT 0,
  FlStorico SMALLINT DEFAULT 0,
  FlFrequenti SMALLINT DEFAULT 0,
  FlAssegnaLotto SMALLINT DEFAULT 0,
  FlUtilizzo SMALLINT DEFAULT 0,
  IdAutomezzo TEXT COLLATE NOCASE DEFAULT '',
  FlDatiDispositivoModificati SMALLINT DEFAULT 0,
  FlDatiZT4Modificati SMALLINT DEFAULT 0,
  FlTrasferimentoInCorso SMALLINT DEFAULT 0,
  DataUltimoImport TIMESTAMP,
  KTrasferimento INTEGER DEFAULT 0,
  FLRecEliminato SMALLINT DEFAULT 0,
  FlInvioTotale SMALLINT DEFAULT 0,
  BRVRowVersion INTEGER DEFAULT 0,
  CONSTRAINT PK_FVCDispositivi PRIMARY KEY ( IdDispositivo )
)
GO
