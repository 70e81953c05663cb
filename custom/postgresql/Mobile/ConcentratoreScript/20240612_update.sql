-- Concentrator, 20240612_update.sql (postgresql)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVCUnitaMisura (
  IdDispositivo citext NOT NULL DEFAULT '',
  IdUm citext NOT NULL DEFAULT '',
  DsUm citext DEFAULT '',
  Decimali smallint DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCUnitaMisura PRIMARY KEY ( IdDispositivo, IdUm )
)
GO
CREATE TABLE IF NOT EXISTS FVCArticoli (
  IdDispositivo citext NOT NULL DEFAULT '',
  IdProdotto citext NOT NULL DEFAULT '',
  DsProdotto citext DEFAULT '',
  IdUm citext DEFAULT '',
  IdUm2 citext DEFAULT '',
  IdIva citext DEFAULT '',
  IdCategoria citext DEFAULT '',
  IdCategoriaFV citext DEFAULT '',
  Prezzo numeric(19,6) DEFAULT 0,
  FlGesLotti smallint DEFAULT 0,
  FlGesVarianti smallint DEFAULT 0,
  FlGesMatricole smallint DEFAULT 0,
  CodiceBarre citext DEFAULT '',
  FlUtilizzo smallint DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCArticoli PRIMARY KEY ( IdDispositivo, IdProdotto )
)
GO
