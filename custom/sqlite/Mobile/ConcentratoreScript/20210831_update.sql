-- Concentrator, 20210831_update.sql (sqlite)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVCTavoListiniUM (
  IdDispositivo TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  IdListino TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  IdProdotto TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  IdUm TEXT COLLATE NOCASE NOT NULL DEFAULT '',
  Prezzo DECIMAL(19,6) DEFAULT 0,
  DataInizio TIMESTAMP,
  KTrasferimento INTEGER DEFAULT 0,
  FLRecEliminato SMALLINT DEFAULT 0,
  FlInvioTotale SMALLINT DEFAULT 0,
  BRVRowVersion INTEGER DEFAULT 0,
  CONSTRAINT PK_FVCTavoListiniUM PRIMARY KEY ( IdDispositivo, IdListino, IdProdotto, IdUm )
)
GO
