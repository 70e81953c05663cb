-- Concentrator, 20240202_update.sql (sqlite)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS TavoLogImportExport (
  IdDispositivo TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  FlTipoLavoro SMALLINT NOT NULL DEFAULT 0,
  DataOperazione TIMESTAMP,
  OraOperazione REAL DEFAULT 0,
  Note TEXT COLLATE NOCASE DEFAULT '',
  CONSTRAINT PK_TavoLogImportExport PRIMARY KEY ( IdDispositivo, FlTipoLavoro )
)
GO
CREATE TABLE IF NOT EXISTS LogExport (
  KTrasferimento INTEGER NOT NULL DEFAULT 0,
  Data TIMESTAMP,
  Ora REAL DEFAULT 0,
  IdAgente TEXT COLLATE NOCASE DEFAULT '',
  IdDispositivo TEXT COLLATE NOCASE DEFAULT '',
  Esito SMALLINT DEFAULT 0,
  Note TEXT COLLATE NOCASE DEFAULT '',
  CONSTRAINT PK_LogExport PRIMARY KEY ( KTrasferimento )
)
GO
