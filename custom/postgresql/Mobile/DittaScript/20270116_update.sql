-- Company database, 20270116_update.sql (postgresql)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVTavoImportatiRighe (
  IdDispositivo citext DEFAULT '',
  FlTipoDocumento smallint DEFAULT 0,
  Chiave citext DEFAULT '',
  IdProdotto citext DEFAULT '',
  Quantita double precision DEFAULT 0,
  Prezzo numeric(19,6) DEFAULT 0
)
GO
CREATE INDEX IF NOT EXISTS IX_FVTavoImportatiRighe_1 ON FVTavoImportatiRighe ( IdDispositivo, FlTipoDocumento, Chiave )
GO
