-- Concentrator, 20220630_update.sql (postgresql)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVCListini (
  IdDispositivo citext NOT NULL DEFAULT '',
  IdListino citext NOT NULL DEFAULT '',
  IdProdotto citext NOT NULL DEFAULT '',
  IdUm citext NOT NULL DEFAULT '',
  DataInizio timestamp,
  DataFine timestamp,
  Prezzo numeric(19,6) DEFAULT 0,
  Sconto1 double precision DEFAULT 0,
  Sconto2 double precision DEFAULT 0,
  Sconto3 double precision DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCListini PRIMARY KEY ( IdDispositivo, IdListino, IdProdotto, IdUm )
)
GO
