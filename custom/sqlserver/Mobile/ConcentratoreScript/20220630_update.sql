-- Concentrator, 20220630_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCListini' AND xtype = 'U' )
CREATE TABLE FVCListini (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  IdListino nvarchar(3) NOT NULL DEFAULT N'',
  IdProdotto nvarchar(22) NOT NULL DEFAULT N'',
  IdUm nvarchar(3) NOT NULL DEFAULT N'',
  DataInizio datetime,
  DataFine datetime,
  Prezzo decimal(19,6) DEFAULT 0,
  Sconto1 float DEFAULT 0,
  Sconto2 float DEFAULT 0,
  Sconto3 float DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCListini PRIMARY KEY ( IdDispositivo, IdListino, IdProdotto, IdUm )
)
GO
