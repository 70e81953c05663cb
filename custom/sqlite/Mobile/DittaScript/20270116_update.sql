-- Company database, 20270116_update.sql (sqlite)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVTavoImportatiRighe (
  IdDispositivo TEXT COLLATE NOCASE DEFAULT '',
  FlTipoDocumento SMALLINT DEFAULT 0,
  Chiave TEXT COLLATE NOCASE DEFAULT '',
  IdProdotto TEXT COLLATE NOCASE DEFAULT '',
  Quantita REAL DEFAULT 0,
  Prezzo DECIMAL(19,6) DEFAULT 0
)
GO
CREATE INDEX IF NOT EXISTS IX_FVTavoImportatiRighe_1 ON FVTavoImportatiRighe ( IdDispositivo, FlTipoDocumento, Chiave )
GO
