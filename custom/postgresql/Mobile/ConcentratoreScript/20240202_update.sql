-- Concentrator, 20240202_update.sql (postgresql)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS TavoLogImportExport (
  IdDispositivo citext NOT NULL DEFAULT '',
  FlTipoLavoro smallint NOT NULL DEFAULT 0,
  DataOperazione timestamp,
  OraOperazione double precision DEFAULT 0,
  Note citext DEFAULT '',
  CONSTRAINT PK_TavoLogImportExport PRIMARY KEY ( IdDispositivo, FlTipoLavoro )
)
GO
CREATE TABLE IF NOT EXISTS LogExport (
  KTrasferimento integer NOT NULL DEFAULT 0,
  Data timestamp,
  Ora double precision DEFAULT 0,
  IdAgente citext DEFAULT '',
  IdDispositivo citext DEFAULT '',
  Esito smallint DEFAULT 0,
  Note citext DEFAULT '',
  CONSTRAINT PK_LogExport PRIMARY KEY ( KTrasferimento )
)
GO
