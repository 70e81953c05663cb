-- Company database, 00_TavoServer_TabelleServer.sql (sqlserver)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVTavoAgentiDispositivi' AND xtype = 'U' )
CREATE TABLE FVTavoAgentiDispositivi (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  Imei nvarchar(50) DEFAULT N'',
  FlSistemaOperativo smallint DEFAULT 0,
  FlTipoDispositivo smallint DEFAULT 0,
  FlTipoCorpoDoc smallint DEFAULT 0,
  FlStatoTrf smallint DEFAULT 0,
  kPostIN int DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVTavoAgentiDispositivi PRIMARY KEY ( IdDispositivo )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVDispositivi' AND xtype = 'U' )
CREATE TABLE FVDispositivi (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  DsDispositivo nvarchar(50) DEFAULT N'',
  IdAgente nvarchar(3) DEFAULT N'',
  vUserName nvarchar(50) DEFAULT N'',
  vPassword nvarchar(50) DEFAULT N'',
  PrefissoNuoviClienti nvarchar(3) DEFAULT N'',
  FlTipoStampante smallint DEFAULT 0,
  CartellaDati nvarchar(255) DEFAULT N'',
  FlZoomGiacenza smallint DEFAULT 0,
  FlStorico smallint DEFAULT 0,
  FlFrequenti smallint DEFAULT 0,
  FlAssegnaLotto smallint DEFAULT 0,
  FlUtilizzo smallint DEFAULT 0,
  Matricola nvarchar(50) DEFAULT N'',
  NumeroCopie smallint DEFAULT 0,
  IdTipoImmagine smallint DEFAULT 0,
  DimensioneFile int DEFAULT 0,
  IdAutomezzo nvarchar(3) DEFAULT N'',
  vPasswordHash nvarchar(128) DEFAULT N'',
  vPasswordImpronta nvarchar(64) DEFAULT N'',
  FlStatoTrf smallint DEFAULT 0,
  kPostIN int DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVDispositivi PRIMARY KEY ( IdDispositivo )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVAgenti' AND xtype = 'U' )
CREATE TABLE FVAgenti (
  IdAgente nvarchar(3) NOT NULL DEFAULT N'',
  IdAutomezzo nvarchar(3) DEFAULT N'',
  IdListaArticoli nvarchar(3) DEFAULT N'',
  FlVariaPrezzi smallint DEFAULT 0,
  FlVariaSconti smallint DEFAULT 0,
  FlVariaPagamento smallint DEFAULT 0,
  FlVariaTipoDocumento smallint DEFAULT 0,
  FlTuttiIClienti smallint DEFAULT 0,
  IdCausaleRegInc nvarchar(3) DEFAULT N'',
  IdContoIncassi nvarchar(8) DEFAULT N'',
  FlNuoviClienti smallint DEFAULT 0,
  FlDocAbituale smallint DEFAULT 0,
  IdCausale nvarchar(3) DEFAULT N'',
  FlGestioneMagazzino smallint DEFAULT 0,
  FlControlloGiacenza smallint DEFAULT 0,
  FlTipoGestione smallint DEFAULT 0,
  FlUtilizzo smallint DEFAULT 0,
  UT_FlBloccoScaduto smallint DEFAULT 0,
  UT_FlInvioEmailOFF smallint DEFAULT 0,
  UT_FlInvioEmailORC smallint DEFAULT 0,
  UT_FlInvioEmailDDT smallint DEFAULT 0,
  UT_FlInvioEmailFT smallint DEFAULT 0,
  UT_FlInvioEmailEC smallint DEFAULT 0,
  UT_FlScadenzeIncassi smallint DEFAULT 0,
  UT_FlSelezioneMultipla smallint DEFAULT 0,
  UT_FlSalvaFile smallint DEFAULT 0,
  FlStatoTrf smallint DEFAULT 0,
  kPostIN int DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVAgenti PRIMARY KEY ( IdAgente )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVAgentiCausali' AND xtype = 'U' )
CREATE TABLE FVAgentiCausali (
  IdAgente nvarchar(3) NOT NULL DEFAULT N'',
  FlTipoDocumento smallint NOT NULL DEFAULT 0,
  IdCausale nvarchar(3) NOT NULL DEFAULT N'',
  FlUtilizzo smallint DEFAULT 0,
  UT_FlAlternativa smallint DEFAULT 0,
  FlStatoTrf smallint DEFAULT 0,
  kPostIN int DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVAgentiCausali PRIMARY KEY ( IdAgente, FlTipoDocumento, IdCausale )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVTavoGruppoAgenti' AND xtype = 'U' )
CREATE TABLE FVTavoGruppoAgenti (
  IdGruppo nvarchar(3) NOT NULL DEFAULT N'',
  IdAgente nvarchar(3) NOT NULL DEFAULT N'',
  FlStatoTrf smallint DEFAULT 0,
  kPostIN int DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVTavoGruppoAgenti PRIMARY KEY ( IdGruppo, IdAgente )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVClienti' AND xtype = 'U' )
CREATE TABLE FVClienti (
  IdConto nvarchar(8) NOT NULL DEFAULT N'',
  IdDestinazione smallint NOT NULL DEFAULT 0,
  FlDocAbituale smallint DEFAULT 0,
  IdCausale nvarchar(3) DEFAULT N'',
  FlTipoStampaDoc nvarchar(1) DEFAULT N'',
  FlContoCessioni smallint DEFAULT 0,
  FlVariaPrezzi smallint DEFAULT 0,
  FlVariaSconti smallint DEFAULT 0,
  FlLunedi smallint DEFAULT 0,
  FlMartedi smallint DEFAULT 0,
  FlMercoledi smallint DEFAULT 0,
  FlGiovedi smallint DEFAULT 0,
  FlVenerdi smallint DEFAULT 0,
  FlSabato smallint DEFAULT 0,
  FlDomenica smallint DEFAULT 0,
  OraVisita01Da float DEFAULT 0,
  OraVisita01A float DEFAULT 0,
  OraVisita02Da float DEFAULT 0,
  OraVisita02A float DEFAULT 0,
  FlUtilizzo smallint DEFAULT 0,
  IdGruppoCliente nvarchar(3) DEFAULT N'',
  IdUG nvarchar(38) DEFAULT N'',
  FlChiusura nvarchar(7) DEFAULT N'',
  FlStLotti smallint DEFAULT 0,
  FlStatoTrf smallint DEFAULT 0,
  kPostIN int DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVClienti PRIMARY KEY ( IdConto, IdDestinazione )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVGruppiClienti' AND xtype = 'U' )
CREATE TABLE FVGruppiClienti (
  IdGruppoCliente nvarchar(3) NOT NULL DEFAULT N'',
  DsGruppoCliente nvarchar(50) DEFAULT N'',
  FlUtilizzo smallint DEFAULT 0,
  FlStatoTrf smallint DEFAULT 0,
  kPostIN int DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVGruppiClienti PRIMARY KEY ( IdGruppoCliente )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVAutomezzi' AND xtype = 'U' )
CREATE TABLE FVAutomezzi (
  IdAutomezzo nvarchar(3) NOT NULL DEFAULT N'',
  DsAutomezzo nvarchar(50) DEFAULT N'',
  Targa nvarchar(10) DEFAULT N'',
  IdMagazzino int DEFAULT 0,
  FlUtilizzo smallint DEFAULT 0,
  FlStatoTrf smallint DEFAULT 0,
  kPostIN int DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVAutomezzi PRIMARY KEY ( IdAutomezzo )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVCategorie' AND xtype = 'U' )
CREATE TABLE FVCategorie (
  IdCategoriaFV nvarchar(8) NOT NULL DEFAULT N'',
  DsCategoriaFV nvarchar(50) DEFAULT N'',
  NumOrdine int DEFAULT 0,
  FlUtilizzo smallint DEFAULT 0,
  IdCategoriaFVRif nvarchar(8) DEFAULT N'',
  FlStatoTrf smallint DEFAULT 0,
  kPostIN int DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVCategorie PRIMARY KEY ( IdCategoriaFV )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVGiriVisite' AND xtype = 'U' )
CREATE TABLE FVGiriVisite (
  IdGiroVisita smallint NOT NULL DEFAULT 0,
  DsGiroVisita nvarchar(50) DEFAULT N'',
  Ordinamento smallint DEFAULT 0,
  FlUtilizzo smallint DEFAULT 0,
  FlStatoTrf smallint DEFAULT 0,
  kPostIN int DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVGiriVisite PRIMARY KEY ( IdGiroVisita )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVGiriVisiteT' AND xtype = 'U' )
CREATE TABLE FVGiriVisiteT (
  KGiroVisita int NOT NULL DEFAULT 0,
  IdAgente nvarchar(3) DEFAULT N'',
  IdGiroVisita smallint DEFAULT 0,
  FlUtilizzo smallint DEFAULT 0,
  DataCreazione datetime,
  FlStatoTrf smallint DEFAULT 0,
  kPostIN int DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVGiriVisiteT PRIMARY KEY ( KGiroVisita )
)
GO
IF NOT EXISTS ( SELECT * FROM sysindexes WHERE name = N'IX_FVGiriVisiteT_1' )
CREATE INDEX IX_FVGiriVisiteT_1 ON FVGiriVisiteT ( IdAgente, IdGiroVisita )
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVGiriVisiteD' AND xtype = 'U' )
CREATE TABLE FVGiriVisiteD (
  KGiroVisita int NOT NULL DEFAULT 0,
  NumSequenza int NOT NULL DEFAULT 0,
  IdConto nvarchar(8) DEFAULT N'',
  IdDestinazione smallint DEFAULT 0,
  FlTipoVisita smallint DEFAULT 0,
  FlUtilizzo smallint DEFAULT 0,
  FlStatoTrf smallint DEFAULT 0,
  kPostIN int DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVGiriVisiteD PRIMARY KEY ( KGiroVisita, NumSequenza )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVSchemaDocT' AND xtype = 'U' )
CREATE TABLE FVSchemaDocT (
  KSchemaT int NOT NULL DEFAULT 0,
  IdConto nvarchar(8) DEFAULT N'',
  IdDestinazione smallint DEFAULT 0,
  IdGiroVisita smallint DEFAULT 0,
  DataCreazione datetime,
  DataInizio datetime,
  DataFine datetime,
  FlTipoDocAss smallint DEFAULT 0,
  FlUtilizzo smallint DEFAULT 0,
  FlStatoTrf smallint DEFAULT 0,
  kPostIN int DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVSchemaDocT PRIMARY KEY ( KSchemaT )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVSchemaDocR' AND xtype = 'U' )
CREATE TABLE FVSchemaDocR (
  KSchemaR int NOT NULL DEFAULT 0,
  KSchemaT int DEFAULT 0,
  NumOrdine int DEFAULT 0,
  TipoRigo smallint DEFAULT 0,
  IdProdotto nvarchar(22) DEFAULT N'',
  IdVariante nvarchar(22) DEFAULT N'',
  IdUm nvarchar(3) DEFAULT N'',
  Quantita float DEFAULT 0,
  FlStatoTrf smallint DEFAULT 0,
  kPostIN int DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVSchemaDocR PRIMARY KEY ( KSchemaR )
)
GO
IF NOT EXISTS ( SELECT * FROM sysindexes WHERE name = N'IX_FVSchemaDocR_1' )
CREATE INDEX IX_FVSchemaDocR_1 ON FVSchemaDocR ( KSchemaT, NumOrdine )
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVMessaggi' AND xtype = 'U' )
CREATE TABLE FVMessaggi (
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
  FlStatoTrf smallint DEFAULT 0,
  kPostIN int DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVMessaggi PRIMARY KEY ( KFVMessaggio )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVAgentiSost' AND xtype = 'U' )
CREATE TABLE FVAgentiSost (
  KSostituzione int NOT NULL DEFAULT 0,
  IdAgenteDa nvarchar(3) DEFAULT N'',
  IdAgenteA nvarchar(3) DEFAULT N'',
  DataInizio datetime,
  DataFine datetime,
  FlTuttiClienti smallint DEFAULT 0,
  FlStatoTrf smallint DEFAULT 0,
  kPostIN int DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVAgentiSost PRIMARY KEY ( KSostituzione )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVAgentiSostD' AND xtype = 'U' )
CREATE TABLE FVAgentiSostD (
  KSostituzione int NOT NULL DEFAULT 0,
  IdConto nvarchar(8) NOT NULL DEFAULT N'',
  IdDestinazione smallint NOT NULL DEFAULT 0,
  FlStatoTrf smallint DEFAULT 0,
  kPostIN int DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVAgentiSostD PRIMARY KEY ( KSostituzione, IdConto, IdDestinazione )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVTipiImmagine' AND xtype = 'U' )
CREATE TABLE FVTipiImmagine (
  IdTipoImmagine smallint NOT NULL DEFAULT 0,
  DsTipoImmagine nvarchar(50) DEFAULT N'',
  FlStatoTrf smallint DEFAULT 0,
  kPostIN int DEFAULT 0,
  KTrasferimento int DEFAULT 0,
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVTipiImmagine PRIMARY KEY ( IdTipoImmagine )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVTMPDocumentiT' AND xtype = 'U' )
CREATE TABLE FVTMPDocumentiT (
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
  BRVRowVersion timestamp
)
GO
IF NOT EXISTS ( SELECT * FROM sysindexes WHERE name = N'IX_FVTMPDocumentiT_1' )
CREATE INDEX IX_FVTMPDocumentiT_1 ON FVTMPDocumentiT ( IdDispositivo, KDocumentoT )
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVTMPDocumentiR' AND xtype = 'U' )
CREATE TABLE FVTMPDocumentiR (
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
  BRVRowVersion timestamp
)
GO
IF NOT EXISTS ( SELECT * FROM sysindexes WHERE name = N'IX_FVTMPDocumentiR_1' )
CREATE INDEX IX_FVTMPDocumentiR_1 ON FVTMPDocumentiR ( IdDispositivo, KDocumentoT )
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVTMPDocumentiD' AND xtype = 'U' )
CREATE TABLE FVTMPDocumentiD (
  IdDispositivo nvarchar(3) DEFAULT N'',
  KDocumentoR int DEFAULT 0,
  KDocumentoD int DEFAULT 0,
  IdVariante nvarchar(22) DEFAULT N'',
  IdLotto nvarchar(22) DEFAULT N'',
  Quantita float DEFAULT 0,
  Gruppo nvarchar(3) DEFAULT N'',
  IdDimensioneD nvarchar(3) DEFAULT N'',
  QuantitaDoc float DEFAULT 0,
  BRVRowVersion timestamp
)
GO
IF NOT EXISTS ( SELECT * FROM sysindexes WHERE name = N'IX_FVTMPDocumentiD_1' )
CREATE INDEX IX_FVTMPDocumentiD_1 ON FVTMPDocumentiD ( IdDispositivo, KDocumentoR )
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVTMPClienti' AND xtype = 'U' )
CREATE TABLE FVTMPClienti (
  IdContoTp nvarchar(2) DEFAULT N'',
  IdConto nvarchar(8) DEFAULT N'',
  IdDestinazione smallint DEFAULT 0,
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
  IdDispositivo nvarchar(3) DEFAULT N'',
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
  KTrasferimento int DEFAULT 0,
  FlRecEliminato smallint DEFAULT 0,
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
  BRVRowVersion timestamp
)
GO
IF NOT EXISTS ( SELECT * FROM sysindexes WHERE name = N'IX_FVTMPClienti_1' )
CREATE INDEX IX_FVTMPClienti_1 ON FVTMPClienti ( IdDispositivo, IdConto )
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVTMPIncassi' AND xtype = 'U' )
CREATE TABLE FVTMPIncassi (
  IdDispositivo nvarchar(3) DEFAULT N'',
  KIncasso int DEFAULT 0,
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
  BRVRowVersion timestamp
)
GO
IF NOT EXISTS ( SELECT * FROM sysindexes WHERE name = N'IX_FVTMPIncassi_1' )
CREATE INDEX IX_FVTMPIncassi_1 ON FVTMPIncassi ( IdDispositivo, KIncasso )
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVTMPIncassiDoc' AND xtype = 'U' )
CREATE TABLE FVTMPIncassiDoc (
  IdDispositivo nvarchar(3) DEFAULT N'',
  KIncassoDoc int DEFAULT 0,
  IdConto nvarchar(8) DEFAULT N'',
  NumDocIncasso nvarchar(20) DEFAULT N'',
  DataIncasso datetime,
  ImportoAssegno decimal(19,6) DEFAULT 0,
  Note nvarchar(max) DEFAULT N'',
  BRVRowVersion timestamp
)
GO
IF NOT EXISTS ( SELECT * FROM sysindexes WHERE name = N'UX_FVTMPIncassiDoc' )
CREATE UNIQUE INDEX UX_FVTMPIncassiDoc ON FVTMPIncassiDoc ( IdDispositivo, KIncassoDoc )
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVTMPTavoAgentiRicReintegro' AND xtype = 'U' )
CREATE TABLE FVTMPTavoAgentiRicReintegro (
  IDGUI nvarchar(38) NOT NULL DEFAULT N'',
  IdDispositivo nvarchar(3) DEFAULT N'',
  FlTipoDocumento smallint DEFAULT 0,
  Anno smallint DEFAULT 0,
  Serie smallint DEFAULT 0,
  Numero int DEFAULT 0,
  DataDocumento datetime,
  IdCausale nvarchar(3) DEFAULT N'',
  IdClienteTp nvarchar(2) DEFAULT N'',
  IdCliente nvarchar(8) DEFAULT N'',
  IdAgente1 nvarchar(3) DEFAULT N'',
  DataRichiesta datetime,
  IdProdotto nvarchar(22) DEFAULT N'',
  Quantita float DEFAULT 0,
  IdLotto nvarchar(22) DEFAULT N'',
  IdVariante nvarchar(22) DEFAULT N'',
  BRVRowVersion timestamp,
  CONSTRAINT PK_FVTMPTavoAgentiRicReintegro PRIMARY KEY ( IDGUI )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVDocumentiElab' AND xtype = 'U' )
CREATE TABLE FVDocumentiElab (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  FlTipoDocumento smallint NOT NULL DEFAULT 0,
  Anno smallint NOT NULL DEFAULT 0,
  Serie smallint NOT NULL DEFAULT 0,
  Numero int NOT NULL DEFAULT 0,
  DataElaborazione datetime,
  CONSTRAINT PK_FVDocumentiElab PRIMARY KEY ( IdDispositivo, FlTipoDocumento, Anno, Serie, Numero )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVIncassiRifiutati' AND xtype = 'U' )
CREATE TABLE FVIncassiRifiutati (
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
  NumDocumento nvarchar(20) DEFAULT N'',
  Motivo nvarchar(255) DEFAULT N'',
  DataRifiuto datetime,
  FlGestito smallint DEFAULT 0,
  IdUtenteGestione nvarchar(50) DEFAULT N'',
  DataGestione datetime,
  IdConto nvarchar(8) DEFAULT N'',
  NumDocIncasso nvarchar(20) DEFAULT N'',
  DataIncasso datetime,
  ImportoAssegno decimal(19,6) DEFAULT 0,
  Note nvarchar(max) DEFAULT N'',
  CONSTRAINT PK_FVIncassiRifiutati PRIMARY KEY ( IdDispositivo, KIncasso )
)
GO
IF NOT EXISTS ( SELECT * FROM sysobjects WHERE name = N'FVIncassiRifiutatiDoc' AND xtype = 'U' )
CREATE TABLE FVIncassiRifiutatiDoc (
  IdDispositivo nvarchar(3) NOT NULL DEFAULT N'',
  KIncassoDoc int NOT NULL DEFAULT 0,
  IdConto nvarchar(8) DEFAULT N'',
  NumDocIncasso nvarchar(20) DEFAULT N'',
  DataIncasso datetime,
  ImportoAssegno decimal(19,6) DEFAULT 0,
  Note nvarchar(max) DEFAULT N'',
  DataRifiuto datetime,
  CONSTRAINT PK_FVIncassiRifiutatiDoc PRIMARY KEY ( IdDispositivo, KIncassoDoc )
)
GO
