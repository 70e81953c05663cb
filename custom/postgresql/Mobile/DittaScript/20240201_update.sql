-- Company database, 20240201_update.sql (postgresql)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVTavoDocumentiD_Log (
  ID varchar(60) DEFAULT '',
  IdDispositivo citext DEFAULT '',
  KDocumentoR integer DEFAULT 0,
  KDocumentoD integer DEFAULT 0,
  IdVariante citext DEFAULT '',
  IdLotto citext DEFAULT '',
  Quantita double precision DEFAULT 0,
  Gruppo citext DEFAULT '',
  IdDimensioneD citext DEFAULT '',
  QuantitaDoc double precision DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0
)
GO
CREATE INDEX IF NOT EXISTS IX_FVTavoDocumentiD_Log_1 ON FVTavoDocumentiD_Log ( ID )
GO
