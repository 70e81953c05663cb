-- Company database, 20240613_update.sql (sqlite)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVTavoListiniUM (
  IdListino TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  IdProdotto TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  IdUm TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  Prezzo DECIMAL(19,6) DEFAULT 0,
  DataInizio TIMESTAMP,
  FlStatoTrf SMALLINT DEFAULT 0,
  kPostIN INTEGER DEFAULT 0,
  KTrasferimento INTEGER DEFAULT 0,
  BRVRowVersion INTEGER DEFAULT 0,
  CONSTRAINT PK_FVTavoListiniUM PRIMARY KEY ( IdListino, IdProdotto, IdUm )
)
GO
