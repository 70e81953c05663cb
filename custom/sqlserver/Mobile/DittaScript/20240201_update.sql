-- Company database, 20240201_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVTavoDocumentiD_Log' AND xtype = 'U' )
CREATE TABLE FVTavoDocumentiD_Log (
  ID nvarchar(60) DEFAULT N'',
  IdDispositivo nvarchar(3) DEFAULT N'',
  KDocumentoR int DEFAULT 0,
  KDocumentoD int DEFAULT 0,
  IdVariante nvarchar(22) DEFAULT N'',
  IdLotto nvarchar(22) DEFAULT N'',
  Quantita float DEFAULT 0,
  Gruppo nvarchar(3) DEFAULT N'',
  IdDimensioneD nvarchar(3) DEFAULT N'',
  QuantitaDoc float DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp
)
GO
IF NOT EXISTS ( SELECT * FROM sysindexes WHERE name = N'IX_FVTavoDocumentiD_Log_1' )
CREATE INDEX IX_FVTavoDocumentiD_Log_1 ON FVTavoDocumentiD_Log ( ID )
GO
