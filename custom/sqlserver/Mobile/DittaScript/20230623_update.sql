-- Company database, 20230623_update.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVTavoDocumentiT_Log' AND xtype = 'U' )
CREATE TABLE FVTavoDocumentiT_Log (
  ID nvarchar(60) DEFAULT N'',
  IdDispositivo nvarchar(3) DEFAULT N'',
  KDocumentoT int DEFAULT 0,
  FlTipoDocumento smallint DEFAULT 0,
  Numero int DEFAULT 0,
  Anno smallint DEFAULT 0,
  Serie smallint DEFAULT 0,
  DataDocumento datetime,
  IdCausale nvarchar(3) DEFAULT N'',
  IdCliente nvarchar(8) DEFAULT N'',
  IdClienteTp nvarchar(2) DEFAULT N'',
  IdClienteFatt nvarchar(8) DEFAULT N'',
  IdDestinazione smallint DEFAULT 0,
  FlTipoDest smallint DEFAULT 0,
  ConsegnaMerce nvarchar(50) DEFAULT N'',
  IdDivisa nvarchar(3) DEFAULT N'',
  IdPagamento nvarchar(3) DEFAULT N'',
  ScontoPagamento float DEFAULT 0,
  IdEsenzione nvarchar(3) DEFAULT N'',
  Sconto1 float DEFAULT 0,
  Sconto2 float DEFAULT 0,
  Sconto3 float DEFAULT 0,
  Sconto4 float DEFAULT 0,
  Sconto5 float DEFAULT 0,
  DataConsegna datetime,
  Note nvarchar(max) DEFAULT N'',
  SpeseTrasporto decimal(19,6) DEFAULT 0,
  SpeseImballo decimal(19,6) DEFAULT 0,
  SpeseVarie decimal(19,6) DEFAULT 0,
  SpeseIncasso decimal(19,6) DEFAULT 0,
  Acconto decimal(19,6) DEFAULT 0,
  NumDocAcconto nvarchar(20) DEFAULT N'',
  TotImponibile decimal(19,6) DEFAULT 0,
  TotIva decimal(19,6) DEFAULT 0,
  TotDocumento decimal(19,6) DEFAULT 0,
  IdUGCN nvarchar(38) DEFAULT N'',
  Targa nvarchar(10) DEFAULT N'',
  IdMagazzino int DEFAULT 0,
  TargaOrigine nvarchar(10) DEFAULT N'',
  IdMagazzinoOrigine int DEFAULT 0,
  DataTrasporto datetime,
  OraTrasporto float DEFAULT 0,
  FlDurata smallint DEFAULT 0,
  IdStagione nvarchar(3) DEFAULT N'',
  IdListino nvarchar(3) DEFAULT N'',
  NumeroColli int DEFAULT 0,
  PesoLordo float DEFAULT 0,
  PesoNetto float DEFAULT 0,
  Note02 nvarchar(max) DEFAULT N'',
  IdAgente1 nvarchar(3) DEFAULT N'',
  IdAgente2 nvarchar(3) DEFAULT N'',
  NAMTarga nvarchar(10) DEFAULT N'',
  NAMIdRiferimento nvarchar(20) DEFAULT N'',
  PercRitenuta float DEFAULT 0,
  RifOrdine nvarchar(50) DEFAULT N'',
  NAMDsRiferimento nvarchar(50) DEFAULT N'',
  CodiceCUP nvarchar(15) DEFAULT N'',
  CodiceCIG nvarchar(10) DEFAULT N'',
  FlTipoRda smallint DEFAULT 0,
  IdContoBonifici nvarchar(8) DEFAULT N'',
  FlTipoIncasso smallint DEFAULT 0,
  IdAutomezzo nvarchar(3) DEFAULT N'',
  IdPorto nvarchar(3) DEFAULT N'',
  Firma image,
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp
)
GO
IF NOT EXISTS ( SELECT * FROM sysindexes WHERE name = N'IX_FVTavoDocumentiT_Log_1' )
CREATE INDEX IX_FVTavoDocumentiT_Log_1 ON FVTavoDocumentiT_Log ( ID )
GO
IF NOT EXISTS ( SELECT * FROM sysindexes WHERE name = N'IX_FVTavoDocumentiT_Log_2' )
CREATE INDEX IX_FVTavoDocumentiT_Log_2 ON FVTavoDocumentiT_Log ( IdDispositivo, KDocumentoT )
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVTavoDocumentiR_Log' AND xtype = 'U' )
CREATE TABLE FVTavoDocumentiR_Log (
  ID nvarchar(60) DEFAULT N'',
  IdDispositivo nvarchar(3) DEFAULT N'',
  KDocumentoT int DEFAULT 0,
  KDocumentoR int DEFAULT 0,
  NumRiga smallint DEFAULT 0,
  TipoRigo smallint DEFAULT 0,
  IdProdotto nvarchar(22) DEFAULT N'',
  IdVariante nvarchar(22) DEFAULT N'',
  Descrizione nvarchar(80) DEFAULT N'',
  IdUm nvarchar(3) DEFAULT N'',
  Quantita float DEFAULT 0,
  Prezzo decimal(19,6) DEFAULT 0,
  Sconto1 float DEFAULT 0,
  Sconto2 float DEFAULT 0,
  Sconto3 float DEFAULT 0,
  Sconto4 float DEFAULT 0,
  Sconto5 float DEFAULT 0,
  ImportoNN decimal(19,6) DEFAULT 0,
  ImportoNetto decimal(19,6) DEFAULT 0,
  IdIva nvarchar(3) DEFAULT N'',
  DataConsegna datetime,
  Note01 nvarchar(max) DEFAULT N'',
  QuantitaDoc float DEFAULT 0,
  FattConvProd float DEFAULT 0,
  IdAgente1 nvarchar(3) DEFAULT N'',
  Provvigione1 float DEFAULT 0,
  IdAgente2 nvarchar(3) DEFAULT N'',
  Provvigione2 float DEFAULT 0,
  NumeroImballi float DEFAULT 0,
  Lunghezza float DEFAULT 0,
  Larghezza float DEFAULT 0,
  Altezza float DEFAULT 0,
  Quantita2 float DEFAULT 0,
  Note02 nvarchar(max) DEFAULT N'',
  Flvalore smallint DEFAULT 0,
  FlValore2 smallint DEFAULT 0,
  IdMatricola nvarchar(30) DEFAULT N'',
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp
)
GO
IF NOT EXISTS ( SELECT * FROM sysindexes WHERE name = N'IX_FVTavoDocumentiR_Log_1' )
CREATE INDEX IX_FVTavoDocumentiR_Log_1 ON FVTavoDocumentiR_Log ( ID )
GO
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
