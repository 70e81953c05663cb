-- Company database, 20200831_update.sql (sqlite)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVTavoAgentiFirmeDoc (
  GUID TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  FlTipoDocumento SMALLINT DEFAULT 0,
  KTestaDoc INTEGER DEFAULT 0,
  Firma BLOB,
  CONSTRAINT PK_FVTavoAgentiFirmeDoc PRIMARY KEY ( GUID )
)
GO
CREATE INDEX IF NOT EXISTS IX_FVTavoAgentiFirmeDoc_1 ON FVTavoAgentiFirmeDoc ( FlTipoDocumento, KTestaDoc )
GO
