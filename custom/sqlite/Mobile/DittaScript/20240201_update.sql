-- Company database, 20240201_update.sql (sqlite)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVTavoDocumentiD_Log (
  ID TEXT COLLATE NOCASE DEFAULT '',
  IdDispositivo TEXT COLLATE NOCASE DEFAULT '',
  KDocumentoR INTEGER DEFAULT 0,
  KDocumentoD INTEGER DEFAULT 0,
  IdVariante TEXT COLLATE NOCASE DEFAULT '',
  IdLotto TEXT COLLATE NOCASE DEFAULT '',
  Quantita REAL DEFAULT 0,
  Gruppo TEXT COLLATE NOCASE DEFAULT '',
  IdDimensioneD TEXT COLLATE NOCASE DEFAULT '',
  QuantitaDoc REAL DEFAULT 0,
  KTrasferimento INTEGER DEFAULT 0,
  FLRecEliminato SMALLINT DEFAULT 0,
  FlInvioTotale SMALLINT DEFAULT 0,
  BRVRowVersion INTEGER DEFAULT 0
)
GO
CREATE INDEX IF NOT EXISTS IX_FVTavoDocumentiD_Log_1 ON FVTavoDocumentiD_Log ( ID )
GO
