-- Concentrator, 20210831_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCTavoListiniUM' AND xtype = 'U' )
CREATE TABLE FVCTavoListiniUM (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  IdListino nvarchar(3) NOT NULL DEFAULT N'',
  IdProdotto nvarchar(22) NOT NULL DEFAULT N'',
  IdUm nvarchar(3) NOT NULL DEFAULT N'',
  Prezzo decimal(19,6) DEFAULT 0,
  DataInizio datetime,
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCTavoListiniUM PRIMARY KEY ( IdDispositivo, IdListino, IdProdotto, IdUm )
)
GO
