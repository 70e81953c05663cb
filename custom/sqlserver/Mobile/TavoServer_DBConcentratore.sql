-- Concentrator database creation (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCDispositivi' AND xtype = 'U' )
CREATE TABLE FVCDispositivi (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  DsDispositivo nvarchar(50) DEFAULT N'',
  IdAgente nvarchar(3) DEFAULT N'',
  vUserName nvarchar(50) DEFAULT N'',
  vPassword nvarchar(128) DEFAULT N'',
  PrefissoNuoviClienti nvarchar(3) DEFAULT N'',
  FlTipoStampante smallint DEFAULT 0,
  CartellaDati nvarchar(255) DEFAULT N'',
  FlZoomGiacenza smallint DEFAULT 0,
  FlStorico smallint DEFAULT 0,
  FlFrequenti smallint DEFAULT 0,
  FlAssegnaLotto smallint DEFAULT 0,
  FlUtilizzo smallint DEFAULT 0,
  IdAutomezzo nvarchar(3) DEFAULT N'',
  FlDatiDispositivoModificati smallint DEFAULT 0,
  FlDatiZT4Modificati smallint DEFAULT 0,
  FlTrasferimentoInCorso smallint DEFAULT 0,
  DataUltimoImport datetime,
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCDispositivi PRIMARY KEY ( IdDispositivo )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCDocumentiT' AND xtype = 'U' )
CREATE TABLE FVCDocumentiT (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  KDocumentoT int NOT NULL DEFAULT 0,
  FlTipoDocumento smallint NOT NULL DEFAULT 0,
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
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCDocumentiT PRIMARY KEY ( IdDispositivo, FlTipoDocumento, KDocumentoT )
)
GO
IF NOT EXISTS ( SELECT * FROM sysindexes WHERE name = N'IX_FVCDocumentiT_1' )
CREATE INDEX IX_FVCDocumentiT_1 ON FVCDocumentiT ( IdDispositivo, KDocumentoT )
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCDocumentiR' AND xtype = 'U' )
CREATE TABLE FVCDocumentiR (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  KDocumentoT int DEFAULT 0,
  KDocumentoR int NOT NULL DEFAULT 0,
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
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCDocumentiR PRIMARY KEY ( IdDispositivo, KDocumentoR )
)
GO
IF NOT EXISTS ( SELECT * FROM sysindexes WHERE name = N'IX_FVCDocumentiR_1' )
CREATE INDEX IX_FVCDocumentiR_1 ON FVCDocumentiR ( IdDispositivo, KDocumentoT )
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCDocumentiD' AND xtype = 'U' )
CREATE TABLE FVCDocumentiD (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  KDocumentoR int DEFAULT 0,
  KDocumentoD int NOT NULL DEFAULT 0,
  IdVariante nvarchar(22) DEFAULT N'',
  IdLotto nvarchar(22) DEFAULT N'',
  Quantita float DEFAULT 0,
  Gruppo nvarchar(3) DEFAULT N'',
  IdDimensioneD nvarchar(3) DEFAULT N'',
  QuantitaDoc float DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCDocumentiD PRIMARY KEY ( IdDispositivo, KDocumentoD )
)
GO
IF NOT EXISTS ( SELECT * FROM sysindexes WHERE name = N'IX_FVCDocumentiD_1' )
CREATE INDEX IX_FVCDocumentiD_1 ON FVCDocumentiD ( IdDispositivo, KDocumentoR )
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCClienti' AND xtype = 'U' )
CREATE TABLE FVCClienti (
  IdContoTp nvarchar(2) NOT NULL DEFAULT N'',
  IdConto nvarchar(8) NOT NULL DEFAULT N'',
  IdDestinazione smallint NOT NULL DEFAULT 0,
  FlTipoDocumento smallint DEFAULT 0,
  IdCausale nvarchar(3) DEFAULT N'',
  FlTipoStampaDoc nvarchar(1) DEFAULT N'',
  FlContoCessioni smallint DEFAULT 0,
  FlVariaPrezzi smallint DEFAULT 0,
  FlVariaSconti smallint DEFAULT 0,
  OraVisita01Da float DEFAULT 0,
  OraVisita01A float DEFAULT 0,
  OraVisita02Da float DEFAULT 0,
  OraVisita02A float DEFAULT 0,
  FlChiusura nvarchar(7) DEFAULT N'',
  FlStLotti smallint DEFAULT 0,
  IdUG nvarchar(38) DEFAULT N'',
  RagioneSociale nvarchar(50) DEFAULT N'',
  DatiAggiuntivi nvarchar(50) DEFAULT N'',
  Indirizzo nvarchar(50) DEFAULT N'',
  Indirizzo2 nvarchar(50) DEFAULT N'',
  IdCap nvarchar(5) DEFAULT N'',
  Localita nvarchar(50) DEFAULT N'',
  IdProvincia nvarchar(2) DEFAULT N'',
  IdNazione nvarchar(3) DEFAULT N'',
  IdIso nvarchar(2) DEFAULT N'',
  PartitaIVA nvarchar(20) DEFAULT N'',
  CodiceFiscale nvarchar(16) DEFAULT N'',
  IdStato smallint DEFAULT 0,
  Telefono1 nvarchar(25) DEFAULT N'',
  Telefono2 nvarchar(25) DEFAULT N'',
  TelCellulare nvarchar(25) DEFAULT N'',
  TelFax nvarchar(25) DEFAULT N'',
  EMail nvarchar(50) DEFAULT N'',
  Referente nvarchar(50) DEFAULT N'',
  IdLingua smallint DEFAULT 0,
  IdPagamento nvarchar(3) DEFAULT N'',
  IdDivisa nvarchar(3) DEFAULT N'',
  IdZona nvarchar(3) DEFAULT N'',
  IdListino nvarchar(3) DEFAULT N'',
  FlStPrezzoBolla smallint DEFAULT 0,
  FlStProdotto smallint DEFAULT 0,
  IdEsenzione nvarchar(3) DEFAULT N'',
  Sconto1 float DEFAULT 0,
  Sconto2 float DEFAULT 0,
  Sconto3 float DEFAULT 0,
  Sconto4 float DEFAULT 0,
  Sconto5 float DEFAULT 0,
  ScontoRigo1 float DEFAULT 0,
  ScontoRigo2 float DEFAULT 0,
  ScontoRigo3 float DEFAULT 0,
  ScontoRigo4 float DEFAULT 0,
  ScontoRigo5 float DEFAULT 0,
  Note01 nvarchar(max) DEFAULT N'',
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  IndirizzoWEB nvarchar(50) DEFAULT N'',
  IdBanca int DEFAULT 0,
  IdAgenzia int DEFAULT 0,
  IdEsclusione nvarchar(3) DEFAULT N'',
  CCFornitore nvarchar(15) DEFAULT N'',
  IdAttivita nvarchar(3) DEFAULT N'',
  IdAgente1 nvarchar(3) DEFAULT N'',
  IdAgente2 nvarchar(3) DEFAULT N'',
  IdGruppo nvarchar(3) DEFAULT N'',
  DataLettIntento datetime,
  NumLettIntento nvarchar(20) DEFAULT N'',
  DataScadIntento datetime,
  DataInizioIntento datetime,
  FlInviato smallint DEFAULT 0,
  IdClienteFatt nvarchar(8) DEFAULT N'',
  IBAN nvarchar(34) DEFAULT N'',
  DsBanca nvarchar(50) DEFAULT N'',
  TotNumInsoluti smallint DEFAULT 0,
  Password nvarchar(50) DEFAULT N'',
  DsGiorniChiusura nvarchar(50) DEFAULT N'',
  DsGiorniOraVisita nvarchar(50) DEFAULT N'',
  DsGiorniOraConsegna nvarchar(50) DEFAULT N'',
  FlEntePubblico smallint DEFAULT 0,
  FlSpeseIncasso smallint DEFAULT 0,
  FlSpeseBolli smallint DEFAULT 0,
  FlSpeseBolliEse smallint DEFAULT 0,
  FlPercepente smallint DEFAULT 0,
  FlPrivato smallint DEFAULT 0,
  LuogoNascita nvarchar(50) DEFAULT N'',
  DataNascita datetime,
  Sesso nvarchar(1) DEFAULT N'',
  IdProvNascita nvarchar(2) DEFAULT N'',
  FlSoggettoRdA smallint DEFAULT 0,
  FlNoAddCassaPrev smallint DEFAULT 0,
  FlTipoPersona nvarchar(2) DEFAULT N'',
  GiornoEsclAgosto smallint DEFAULT 0,
  GiornoEsclDicembre smallint DEFAULT 0,
  GiornoFissoPag smallint DEFAULT 0,
  IdStatoIBAN nvarchar(2) DEFAULT N'',
  CkDgtIBAN nvarchar(2) DEFAULT N'',
  CCFornitoreCIN nvarchar(1) DEFAULT N'',
  Recapito nvarchar(30) DEFAULT N'',
  FlModificato smallint DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCClienti PRIMARY KEY ( IdDispositivo, IdContoTp, IdConto, IdDestinazione )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'LogExport' AND xtype = 'U' )
CREATE TABLE LogExport (
  KTrasferimento int NOT NULL DEFAULT 0,
  Data datetime,
  Ora float DEFAULT 0,
  IdAgente nvarchar(3) DEFAULT N'',
  IdDispositivo nvarchar(3) DEFAULT N'',
  Esito smallint DEFAULT 0,
  Note nvarchar(max) DEFAULT N'',
  CONSTRAINT PK_LogExport PRIMARY KEY ( KTrasferimento )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'TavoLogImportExport' AND xtype = 'U' )
CREATE TABLE TavoLogImportExport (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  FlTipoLavoro smallint NOT NULL DEFAULT 0,
  DataOperazione datetime,
  OraOperazione float DEFAULT 0,
  Note nvarchar(max) DEFAULT N'',
  CONSTRAINT PK_TavoLogImportExport PRIMARY KEY ( IdDispositivo, FlTipoLavoro )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCConfigurazioneWS' AND xtype = 'U' )
CREATE TABLE FVCConfigurazioneWS (
  IdConfigurazione nvarchar(30) NOT NULL DEFAULT N'',
  Valore nvarchar(255) DEFAULT N'',
  KTrasferimento int DEFAULT 0,
  FlRecEliminato smallint DEFAULT 0,
  CONSTRAINT PK_FVCConfigurazioneWS PRIMARY KEY ( IdConfigurazione )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCConfigurazioneDispositivo' AND xtype = 'U' )
CREATE TABLE FVCConfigurazioneDispositivo (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  IdConfigurazione nvarchar(30) NOT NULL DEFAULT N'',
  Valore nvarchar(255) DEFAULT N'',
  KTrasferimento int DEFAULT 0,
  FlRecEliminato smallint DEFAULT 0,
  CONSTRAINT PK_FVCConfigurazioneDispositivo PRIMARY KEY ( IdDispositivo, IdConfigurazione )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCAgenti' AND xtype = 'U' )
CREATE TABLE FVCAgenti (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  IdAgente nvarchar(3) NOT NULL DEFAULT N'',
  DsAgente nvarchar(50) DEFAULT N'',
  Indirizzo nvarchar(50) DEFAULT N'',
  IdCap nvarchar(5) DEFAULT N'',
  Localita nvarchar(50) DEFAULT N'',
  IdProvincia nvarchar(2) DEFAULT N'',
  Telefono nvarchar(25) DEFAULT N'',
  EMail nvarchar(80) DEFAULT N'',
  IdAutomezzo nvarchar(3) DEFAULT N'',
  IdListaArticoli nvarchar(3) DEFAULT N'',
  FlVariaPrezzi smallint DEFAULT 0,
  FlVariaSconti smallint DEFAULT 0,
  FlVariaPagamento smallint DEFAULT 0,
  FlVariaTipoDocumento smallint DEFAULT 0,
  FlTuttiIClienti smallint DEFAULT 0,
  FlNuoviClienti smallint DEFAULT 0,
  FlDocAbituale smallint DEFAULT 0,
  IdCausale nvarchar(3) DEFAULT N'',
  FlControlloGiacenza smallint DEFAULT 0,
  FlTipoGestione smallint DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCAgenti PRIMARY KEY ( IdDispositivo, IdAgente )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCAgentiCausali' AND xtype = 'U' )
CREATE TABLE FVCAgentiCausali (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  IdAgente nvarchar(3) NOT NULL DEFAULT N'',
  FlTipoDocumento smallint NOT NULL DEFAULT 0,
  IdCausale nvarchar(3) NOT NULL DEFAULT N'',
  FlUtilizzo smallint DEFAULT 0,
  UT_FlAlternativa smallint DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCAgentiCausali PRIMARY KEY ( IdDispositivo, IdAgente, FlTipoDocumento, IdCausale )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCContatti' AND xtype = 'U' )
CREATE TABLE FVCContatti (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  IdContoTp nvarchar(2) NOT NULL DEFAULT N'',
  IdConto nvarchar(8) NOT NULL DEFAULT N'',
  IdDestinazione smallint NOT NULL DEFAULT 0,
  KContatto int NOT NULL DEFAULT 0,
  Nominativo nvarchar(50) DEFAULT N'',
  Indirizzo nvarchar(50) DEFAULT N'',
  IdCap nvarchar(5) DEFAULT N'',
  Localita nvarchar(50) DEFAULT N'',
  Telefono nvarchar(25) DEFAULT N'',
  EMail nvarchar(80) DEFAULT N'',
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCContatti PRIMARY KEY ( IdDispositivo, IdContoTp, IdConto, IdDestinazione, KContatto )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCScadenze' AND xtype = 'U' )
CREATE TABLE FVCScadenze (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  IdConto nvarchar(8) DEFAULT N'',
  KScadenza int NOT NULL DEFAULT 0,
  NumDocumento nvarchar(10) DEFAULT N'',
  DataDocumento datetime,
  DataScadenza datetime,
  Importo decimal(19,6) DEFAULT 0,
  ImportoPagato decimal(19,6) DEFAULT 0,
  IdTipoMovimento nvarchar(3) DEFAULT N'',
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCScadenze PRIMARY KEY ( IdDispositivo, KScadenza )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCIncassi' AND xtype = 'U' )
CREATE TABLE FVCIncassi (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  KIncasso int NOT NULL DEFAULT 0,
  KIncassoDoc int DEFAULT 0,
  FlTipoOrigine smallint DEFAULT 0,
  KRigo int DEFAULT 0,
  DataDocumento datetime,
  DataScadenza datetime,
  ImportoIncasso decimal(19,6) DEFAULT 0,
  IdTipoMovimento nvarchar(3) DEFAULT N'',
  FlTipoIncasso smallint DEFAULT 0,
  DsIncasso nvarchar(80) DEFAULT N'',
  NumDocumento nvarchar(10) DEFAULT N'',
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCIncassi PRIMARY KEY ( IdDispositivo, KIncasso )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCIncassiDoc' AND xtype = 'U' )
CREATE TABLE FVCIncassiDoc (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  KIncassoDoc int NOT NULL DEFAULT 0,
  IdConto nvarchar(8) DEFAULT N'',
  NumDocIncasso nvarchar(20) DEFAULT N'',
  DataIncasso datetime,
  ImportoAssegno decimal(19,6) DEFAULT 0,
  Note nvarchar(max) DEFAULT N'',
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCIncassiDoc PRIMARY KEY ( IdDispositivo, KIncassoDoc )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCArticoli' AND xtype = 'U' )
CREATE TABLE FVCArticoli (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  IdProdotto nvarchar(22) NOT NULL DEFAULT N'',
  DsProdotto nvarchar(80) DEFAULT N'',
  IdUm nvarchar(3) DEFAULT N'',
  IdUm2 nvarchar(3) DEFAULT N'',
  IdIva nvarchar(3) DEFAULT N'',
  IdCategoria nvarchar(8) DEFAULT N'',
  IdCategoriaFV nvarchar(8) DEFAULT N'',
  Prezzo decimal(19,6) DEFAULT 0,
  FlGesLotti smallint DEFAULT 0,
  FlGesVarianti smallint DEFAULT 0,
  FlGesMatricole smallint DEFAULT 0,
  CodiceBarre nvarchar(30) DEFAULT N'',
  FlUtilizzo smallint DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCArticoli PRIMARY KEY ( IdDispositivo, IdProdotto )
)
GO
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
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCTipiListino' AND xtype = 'U' )
CREATE TABLE FVCTipiListino (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  IdListino nvarchar(3) NOT NULL DEFAULT N'',
  DsListino nvarchar(50) DEFAULT N'',
  FlIvaInclusa smallint DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCTipiListino PRIMARY KEY ( IdDispositivo, IdListino )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCCategorie' AND xtype = 'U' )
CREATE TABLE FVCCategorie (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  IdCategoriaFV nvarchar(8) NOT NULL DEFAULT N'',
  DsCategoriaFV nvarchar(50) DEFAULT N'',
  NumOrdine int DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCCategorie PRIMARY KEY ( IdDispositivo, IdCategoriaFV )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCCategorieMerc' AND xtype = 'U' )
CREATE TABLE FVCCategorieMerc (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  IdCategoria nvarchar(8) NOT NULL DEFAULT N'',
  DsCategoria nvarchar(50) DEFAULT N'',
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCCategorieMerc PRIMARY KEY ( IdDispositivo, IdCategoria )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCPagamenti' AND xtype = 'U' )
CREATE TABLE FVCPagamenti (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  IdPagamento nvarchar(3) NOT NULL DEFAULT N'',
  DsPagamento nvarchar(50) DEFAULT N'',
  ScontoPagamento float DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCPagamenti PRIMARY KEY ( IdDispositivo, IdPagamento )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCAliquoteIva' AND xtype = 'U' )
CREATE TABLE FVCAliquoteIva (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  IdIva nvarchar(3) NOT NULL DEFAULT N'',
  DsIva nvarchar(50) DEFAULT N'',
  Aliquota float DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCAliquoteIva PRIMARY KEY ( IdDispositivo, IdIva )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCCausali' AND xtype = 'U' )
CREATE TABLE FVCCausali (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  FlTipoDocumento smallint NOT NULL DEFAULT 0,
  IdCausale nvarchar(3) NOT NULL DEFAULT N'',
  DsCausale nvarchar(50) DEFAULT N'',
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCCausali PRIMARY KEY ( IdDispositivo, FlTipoDocumento, IdCausale )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCUnitaMisura' AND xtype = 'U' )
CREATE TABLE FVCUnitaMisura (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  IdUm nvarchar(3) NOT NULL DEFAULT N'',
  DsUm nvarchar(50) DEFAULT N'',
  Decimali smallint DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCUnitaMisura PRIMARY KEY ( IdDispositivo, IdUm )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCDivise' AND xtype = 'U' )
CREATE TABLE FVCDivise (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  IdDivisa nvarchar(3) NOT NULL DEFAULT N'',
  DsDivisa nvarchar(50) DEFAULT N'',
  DecValore smallint DEFAULT 0,
  DecPrezzo smallint DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCDivise PRIMARY KEY ( IdDispositivo, IdDivisa )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCAutomezzi' AND xtype = 'U' )
CREATE TABLE FVCAutomezzi (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  IdAutomezzo nvarchar(3) NOT NULL DEFAULT N'',
  DsAutomezzo nvarchar(50) DEFAULT N'',
  Targa nvarchar(10) DEFAULT N'',
  IdMagazzino int DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCAutomezzi PRIMARY KEY ( IdDispositivo, IdAutomezzo )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCGiriVisite' AND xtype = 'U' )
CREATE TABLE FVCGiriVisite (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  IdGiroVisita smallint NOT NULL DEFAULT 0,
  DsGiroVisita nvarchar(50) DEFAULT N'',
  Ordinamento smallint DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCGiriVisite PRIMARY KEY ( IdDispositivo, IdGiroVisita )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCGiriVisiteD' AND xtype = 'U' )
CREATE TABLE FVCGiriVisiteD (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  KGiroVisita int NOT NULL DEFAULT 0,
  IdGiroVisita smallint DEFAULT 0,
  NumSequenza int NOT NULL DEFAULT 0,
  IdConto nvarchar(8) DEFAULT N'',
  IdDestinazione smallint DEFAULT 0,
  FlTipoVisita smallint DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCGiriVisiteD PRIMARY KEY ( IdDispositivo, KGiroVisita, NumSequenza )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCSchemaDocT' AND xtype = 'U' )
CREATE TABLE FVCSchemaDocT (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  KSchemaT int NOT NULL DEFAULT 0,
  IdConto nvarchar(8) DEFAULT N'',
  IdDestinazione smallint DEFAULT 0,
  IdGiroVisita smallint DEFAULT 0,
  DataInizio datetime,
  DataFine datetime,
  FlTipoDocAss smallint DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCSchemaDocT PRIMARY KEY ( IdDispositivo, KSchemaT )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCSchemaDocR' AND xtype = 'U' )
CREATE TABLE FVCSchemaDocR (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  KSchemaR int NOT NULL DEFAULT 0,
  KSchemaT int DEFAULT 0,
  NumOrdine int DEFAULT 0,
  TipoRigo smallint DEFAULT 0,
  IdProdotto nvarchar(22) DEFAULT N'',
  IdVariante nvarchar(22) DEFAULT N'',
  IdUm nvarchar(3) DEFAULT N'',
  Quantita float DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCSchemaDocR PRIMARY KEY ( IdDispositivo, KSchemaR )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCMessaggi' AND xtype = 'U' )
CREATE TABLE FVCMessaggi (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  KFVMessaggio int NOT NULL DEFAULT 0,
  Data datetime,
  FlTipoDestinatario smallint DEFAULT 0,
  IdAgente nvarchar(3) DEFAULT N'',
  IdConto nvarchar(8) DEFAULT N'',
  IdDestinazione smallint DEFAULT 0,
  Messaggio nvarchar(max) DEFAULT N'',
  FlTipoMessaggio smallint DEFAULT 0,
  DataScadenza datetime,
  Mittente nvarchar(30) DEFAULT N'',
  Oggetto nvarchar(30) DEFAULT N'',
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCMessaggi PRIMARY KEY ( IdDispositivo, KFVMessaggio )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCListeArticoli' AND xtype = 'U' )
CREATE TABLE FVCListeArticoli (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  IdListaArticoli nvarchar(3) NOT NULL DEFAULT N'',
  IdCategoria nvarchar(8) NOT NULL DEFAULT N'',
  IdProdotto nvarchar(22) NOT NULL DEFAULT N'',
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCListeArticoli PRIMARY KEY ( IdDispositivo, IdListaArticoli, IdCategoria, IdProdotto )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCDocumentiProt' AND xtype = 'U' )
CREATE TABLE FVCDocumentiProt (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  FlTipoDocumento smallint NOT NULL DEFAULT 0,
  Anno smallint NOT NULL DEFAULT 0,
  Serie smallint NOT NULL DEFAULT 0,
  Numero int DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCDocumentiProt PRIMARY KEY ( IdDispositivo, FlTipoDocumento, Anno, Serie )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCConfigurazioni' AND xtype = 'U' )
CREATE TABLE FVCConfigurazioni (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  IdConfigurazione nvarchar(30) NOT NULL DEFAULT N'',
  Valore nvarchar(255) DEFAULT N'',
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCConfigurazioni PRIMARY KEY ( IdDispositivo, IdConfigurazione )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCArticoliGiacTV' AND xtype = 'U' )
CREATE TABLE FVCArticoliGiacTV (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  IdProdotto nvarchar(22) NOT NULL DEFAULT N'',
  IdVariante nvarchar(22) NOT NULL DEFAULT N'',
  IdLotto nvarchar(22) NOT NULL DEFAULT N'',
  IdMagazzino int NOT NULL DEFAULT 0,
  Giacenza float DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCArticoliGiacTV PRIMARY KEY ( IdDispositivo, IdProdotto, IdVariante, IdLotto, IdMagazzino )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCArticoliGiacOR' AND xtype = 'U' )
CREATE TABLE FVCArticoliGiacOR (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  IdProdotto nvarchar(22) NOT NULL DEFAULT N'',
  IdVariante nvarchar(22) NOT NULL DEFAULT N'',
  IdLotto nvarchar(22) NOT NULL DEFAULT N'',
  IdMagazzino int NOT NULL DEFAULT 0,
  Giacenza float DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCArticoliGiacOR PRIMARY KEY ( IdDispositivo, IdProdotto, IdVariante, IdLotto, IdMagazzino )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCTavoEsistenzeArticoli' AND xtype = 'U' )
CREATE TABLE FVCTavoEsistenzeArticoli (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  IdProdotto nvarchar(22) NOT NULL DEFAULT N'',
  IdVariante nvarchar(22) NOT NULL DEFAULT N'',
  IdLotto nvarchar(22) NOT NULL DEFAULT N'',
  IdMagazzino int NOT NULL DEFAULT 0,
  Esistenza float DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCTavoEsistenzeArticoli PRIMARY KEY ( IdDispositivo, IdProdotto, IdVariante, IdLotto, IdMagazzino )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCTavoTipoStampanti' AND xtype = 'U' )
CREATE TABLE FVCTavoTipoStampanti (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  FlTipoStampante smallint NOT NULL DEFAULT 0,
  DsTipoStampante nvarchar(60) DEFAULT N'',
  CartellaDati nvarchar(255) DEFAULT N'',
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCTavoTipoStampanti PRIMARY KEY ( IdDispositivo, FlTipoStampante )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCTavoTracciatiStampa' AND xtype = 'U' )
CREATE TABLE FVCTavoTracciatiStampa (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  FlTipoStampante smallint NOT NULL DEFAULT 0,
  FlTipoDocumento smallint NOT NULL DEFAULT 0,
  Sezione smallint NOT NULL DEFAULT 0,
  Definizione nvarchar(max) DEFAULT N'',
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCTavoTracciatiStampa PRIMARY KEY ( IdDispositivo, FlTipoStampante, FlTipoDocumento, Sezione )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCTavoKitProdottiT' AND xtype = 'U' )
CREATE TABLE FVCTavoKitProdottiT (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  IdKit nvarchar(22) NOT NULL DEFAULT N'',
  DsKit nvarchar(60) DEFAULT N'',
  DaData datetime,
  AData datetime,
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCTavoKitProdottiT PRIMARY KEY ( IdDispositivo, IdKit )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCTavoKitProdottiR' AND xtype = 'U' )
CREATE TABLE FVCTavoKitProdottiR (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  IdKit nvarchar(22) NOT NULL DEFAULT N'',
  IdProdotto nvarchar(22) NOT NULL DEFAULT N'',
  Quantita float DEFAULT 0,
  Prezzo float DEFAULT 0,
  TipoRigo smallint DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCTavoKitProdottiR PRIMARY KEY ( IdDispositivo, IdKit, IdProdotto )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCTavoAgentiVendibilita' AND xtype = 'U' )
CREATE TABLE FVCTavoAgentiVendibilita (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  IdVendibilita smallint NOT NULL DEFAULT 0,
  DsVendibilita nvarchar(50) DEFAULT N'',
  Colore int DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCTavoAgentiVendibilita PRIMARY KEY ( IdDispositivo, IdVendibilita )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCTavoAgentiArtVen' AND xtype = 'U' )
CREATE TABLE FVCTavoAgentiArtVen (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  IdProdotto nvarchar(22) NOT NULL DEFAULT N'',
  IdVendibilita smallint NOT NULL DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCTavoAgentiArtVen PRIMARY KEY ( IdDispositivo, IdProdotto, IdVendibilita )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCTavoAgentiTestiEmail' AND xtype = 'U' )
CREATE TABLE FVCTavoAgentiTestiEmail (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  IdTesto nvarchar(3) NOT NULL DEFAULT N'',
  DsTesto nvarchar(50) DEFAULT N'',
  Oggetto nvarchar(100) DEFAULT N'',
  Testo nvarchar(max) DEFAULT N'',
  KTrasferimento int DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCTavoAgentiTestiEmail PRIMARY KEY ( IdDispositivo, IdTesto )
)
GO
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
CREATE TABLE Prenotazioni (
  IdDispositivo nvarchar(3) NOT NULL,
  Host nvarchar(128) NOT NULL DEFAULT N'',
  Processo int NOT NULL,
  InizioSessione datetime NOT NULL,
  Sessione nvarchar(128) NOT NULL DEFAULT N'',
  DataOra datetime NOT NULL DEFAULT GETDATE(),
  CONSTRAINT PK_Prenotazioni PRIMARY KEY ( IdDispositivo )
)
GO
-- Device reservations of the concentrator: a row of Prenotazioni belongs to
-- one server session (spid and login time); a row whose session has gone is
-- taken over. @Stato 0: the device is now reserved for the caller; 1: another
-- live session holds it.
IF EXISTS ( SELECT * FROM sysobjects WHERE name = N'spPrenotaDispositivo' AND xtype = 'P' )
DROP PROCEDURE spPrenotaDispositivo
GO
CREATE PROCEDURE spPrenotaDispositivo @IdDispositivo nvarchar(3), @Stato int = 0 OUTPUT
AS
BEGIN
  SET NOCOUNT ON
  DECLARE @Inizio datetime
  SELECT @Inizio = login_time FROM master..sysprocesses WHERE spid = @@SPID
  BEGIN TRANSACTION
  IF EXISTS ( SELECT * FROM Prenotazioni WITH ( UPDLOCK, HOLDLOCK )
               WHERE IdDispositivo = @IdDispositivo AND Processo = @@SPID AND InizioSessione = @Inizio )
    SET @Stato = 0
  ELSE IF NOT EXISTS ( SELECT * FROM Prenotazioni WITH ( UPDLOCK, HOLDLOCK ) WHERE IdDispositivo = @IdDispositivo )
       AND EXISTS ( SELECT * FROM FVCDispositivi WHERE IdDispositivo = @IdDispositivo AND FlTrasferimentoInCorso = 1 )
    -- Flagged by a transfer that holds no reservation of ours: busy until it
    -- ends or the reservations are reset.
    SET @Stato = 1
  ELSE
  BEGIN
    DELETE P FROM Prenotazioni P WITH ( UPDLOCK, HOLDLOCK )
     WHERE P.IdDispositivo = @IdDispositivo
       AND NOT EXISTS ( SELECT * FROM master..sysprocesses S WHERE S.spid = P.Processo AND S.login_time = P.InizioSessione )
    IF EXISTS ( SELECT * FROM Prenotazioni WHERE IdDispositivo = @IdDispositivo )
      SET @Stato = 1
    ELSE
    BEGIN
      INSERT INTO Prenotazioni ( IdDispositivo, Host, Processo, InizioSessione, Sessione )
      VALUES ( @IdDispositivo, HOST_NAME(), @@SPID, @Inizio, APP_NAME() )
      UPDATE FVCDispositivi SET FlTrasferimentoInCorso = 1 WHERE IdDispositivo = @IdDispositivo
      SET @Stato = 0
    END
  END
  COMMIT TRANSACTION
  SELECT @Stato AS Stato
  RETURN 0
END
GO
IF EXISTS ( SELECT * FROM sysobjects WHERE name = N'spRilasciaDispositivo' AND xtype = 'P' )
DROP PROCEDURE spRilasciaDispositivo
GO
CREATE PROCEDURE spRilasciaDispositivo @IdDispositivo nvarchar(3)
AS
BEGIN
  SET NOCOUNT ON
  DECLARE @Inizio datetime
  SELECT @Inizio = login_time FROM master..sysprocesses WHERE spid = @@SPID
  DELETE FROM Prenotazioni WHERE IdDispositivo = @IdDispositivo AND Processo = @@SPID AND InizioSessione = @Inizio
  IF NOT EXISTS ( SELECT * FROM Prenotazioni WHERE IdDispositivo = @IdDispositivo )
    UPDATE FVCDispositivi SET FlTrasferimentoInCorso = 0 WHERE IdDispositivo = @IdDispositivo
  RETURN 0
END
GO
