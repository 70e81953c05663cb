-- Concentrator, 20210831_update.sql (postgresql)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVCTavoListiniUM (
  IdDispositivo citext NOT NULL DEFAULT '',
  IdListino citext NOT NULL DEFAULT '',
  IdProdotto citext NOT NULL DEFAULT '',
  IdUm citext NOT NULL DEFAULT '',
  Prezzo numeric(19,6) DEFAULT 0,
  DataInizio timestamp,
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCTavoListiniUM PRIMARY KEY ( IdDispositivo, IdListino, IdProdotto, IdUm )
)
GO
