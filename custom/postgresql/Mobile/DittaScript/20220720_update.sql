-- Company database, 20220720_update.sql (postgresql)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVTavoListiniUM (
  IdListino citext NOT NULL DEFAULT '',
  IdProdotto citext NOT NULL DEFAULT '',
  IdUm citext NOT NULL DEFAULT '',
  Prezzo numeric(19,6) DEFAULT 0,
  DataInizio timestamp,
  FlStatoTrf smallint DEFAULT 0,
  kPostIN integer DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVTavoListiniUM PRIMARY KEY ( IdListino, IdProdotto, IdUm )
)
GO
