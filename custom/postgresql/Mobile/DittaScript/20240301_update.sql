-- Company database, 20240301_update.sql (postgresql)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVTavoAgentiFirmeDoc (
  GUID citext NOT NULL DEFAULT '',
  FlTipoDocumento smallint DEFAULT 0,
  KTestaDoc integer DEFAULT 0,
  Firma bytea,
  CONSTRAINT PK_FVTavoAgentiFirmeDoc PRIMARY KEY ( GUID )
)
GO
CREATE INDEX IF NOT EXISTS IX_FVTavoAgentiFirmeDoc_1 ON FVTavoAgentiFirmeDoc ( FlTipoDocumento, KTestaDoc )
GO
