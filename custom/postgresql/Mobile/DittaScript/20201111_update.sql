-- Company database, 20201111_update.sql (postgresql)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVTavoTracciatiStampa (
  FlTipoStampante smallint NOT NULL DEFAULT 0,
  FlTipoDocumento smallint NOT NULL DEFAULT 0,
  Sezione smallint NOT NULL DEFAULT 0,
  Definizione citext DEFAULT '',
  FlStatoTrf smallint DEFAULT 0,
  kPostIN integer DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVTavoTracciatiStampa PRIMARY KEY ( FlTipoStampante, FlTipoDocumento, Sezione )
)
GO
