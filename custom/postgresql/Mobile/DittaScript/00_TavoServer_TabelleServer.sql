-- Company database, 00_TavoServer_TabelleServer.sql (postgresql)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVTavoAgentiDispositivi (
  IdDispositivo citext NOT NULL DEFAULT '',
  Imei citext DEFAULT '',
  FlSistemaOperativo smallint DEFAULT 0,
  FlTipoDispositivo smallint DEFAULT 0,
  FlTipoCorpoDoc smallint DEFAULT 0,
  FlStatoTrf smallint DEFAULT 0,
  kPostIN integer DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVTavoAgentiDispositivi PRIMARY KEY ( IdDispositivo )
)
GO
CREATE TABLE IF NOT EXISTS FVDispositivi (
  IdDispositivo citext NOT NULL DEFAULT '',
  DsDispositivo citext DEFAULT '',
  IdAgente citext DEFAULT '',
  vUserName citext DEFAULT '',
  vPassword citext DEFAULT '',
  PrefissoNuoviClienti citext DEFAULT '',
  FlTipoStampante smallint DEFAULT 0,
  CartellaDati citext DEFAULT '',
  FlZoomGiacenza smallint DEFAULT 0,
  FlStorico smallint DEFAULT 0,
  FlFrequenti smallint DEFAULT 0,
  FlAssegnaLotto smallint DEFAULT 0,
  FlUtilizzo smallint DEFAULT 0,
  Matricola citext DEFAULT '',
  NumeroCopie smallint DEFAULT 0,
  IdTipoImmagine smallint DEFAULT 0,
  DimensioneFile integer DEFAULT 0,
  IdAutomezzo citext DEFAULT '',
  vPasswordHash citext DEFAULT '',
  vPasswordImpronta citext DEFAULT '',
  FlStatoTrf smallint DEFAULT 0,
  kPostIN integer DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVDispositivi PRIMARY KEY ( IdDispositivo )
)
GO
CREATE TABLE IF NOT EXISTS FVAgenti (
  IdAgente citext NOT NULL DEFAULT '',
  IdAutomezzo citext DEFAULT '',
  IdListaArticoli citext DEFAULT '',
  FlVariaPrezzi smallint DEFAULT 0,
  FlVariaSconti smallint DEFAULT 0,
  FlVariaPagamento smallint DEFAULT 0,
  FlVariaTipoDocumento smallint DEFAULT 0,
  FlTuttiIClienti smallint DEFAULT 0,
  IdCausaleRegInc citext DEFAULT '',
  IdContoIncassi citext DEFAULT '',
  FlNuoviClienti smallint DEFAULT 0,
  FlDocAbituale smallint DEFAULT 0,
  IdCausale citext DEFAULT '',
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
  kPostIN integer DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVAgenti PRIMARY KEY ( IdAgente )
)
GO
CREATE TABLE IF NOT EXISTS FVAgentiCausali (
  IdAgente citext NOT NULL DEFAULT '',
  FlTipoDocumento smallint NOT NULL DEFAULT 0,
  IdCausale citext NOT NULL DEFAULT '',
  FlUtilizzo smallint DEFAULT 0,
  UT_FlAlternativa smallint DEFAULT 0,
  FlStatoTrf smallint DEFAULT 0,
  kPostIN integer DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVAgentiCausali PRIMARY KEY ( IdAgente, FlTipoDocumento, IdCausale )
)
GO
CREATE TABLE IF NOT EXISTS FVTavoGruppoAgenti (
  IdGruppo citext NOT NULL DEFAULT '',
  IdAgente citext NOT NULL DEFAULT '',
  FlStatoTrf smallint DEFAULT 0,
  kPostIN integer DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVTavoGruppoAgenti PRIMARY KEY ( IdGruppo, IdAgente )
)
GO
CREATE TABLE IF NOT EXISTS FVClienti (
  IdConto citext NOT NULL DEFAULT '',
  IdDestinazione smallint NOT NULL DEFAULT 0,
  FlDocAbituale smallint DEFAULT 0,
  IdCausale citext DEFAULT '',
  FlTipoStampaDoc citext DEFAULT '',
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
  OraVisita01Da double precision DEFAULT 0,
  OraVisita01A double precision DEFAULT 0,
  OraVisita02Da double precision DEFAULT 0,
  OraVisita02A double precision DEFAULT 0,
  FlUtilizzo smallint DEFAULT 0,
  IdGruppoCliente citext DEFAULT '',
  IdUG citext DEFAULT '',
  FlChiusura citext DEFAULT '',
  FlStLotti smallint DEFAULT 0,
  FlStatoTrf smallint DEFAULT 0,
  kPostIN integer DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVClienti PRIMARY KEY ( IdConto, IdDestinazione )
)
GO
CREATE TABLE IF NOT EXISTS FVGruppiClienti (
  IdGruppoCliente citext NOT NULL DEFAULT '',
  DsGruppoCliente citext DEFAULT '',
  FlUtilizzo smallint DEFAULT 0,
  FlStatoTrf smallint DEFAULT 0,
  kPostIN integer DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVGruppiClienti PRIMARY KEY ( IdGruppoCliente )
)
GO
CREATE TABLE IF NOT EXISTS FVAutomezzi (
  IdAutomezzo citext NOT NULL DEFAULT '',
  DsAutomezzo citext DEFAULT '',
  Targa citext DEFAULT '',
  IdMagazzino integer DEFAULT 0,
  FlUtilizzo smallint DEFAULT 0,
  FlStatoTrf smallint DEFAULT 0,
  kPostIN integer DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVAutomezzi PRIMARY KEY ( IdAutomezzo )
)
GO
CREATE TABLE IF NOT EXISTS FVCategorie (
  IdCategoriaFV citext NOT NULL DEFAULT '',
  DsCategoriaFV citext DEFAULT '',
  NumOrdine integer DEFAULT 0,
  FlUtilizzo smallint DEFAULT 0,
  IdCategoriaFVRif citext DEFAULT '',
  FlStatoTrf smallint DEFAULT 0,
  kPostIN integer DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCategorie PRIMARY KEY ( IdCategoriaFV )
)
GO
CREATE TABLE IF NOT EXISTS FVGiriVisite (
  IdGiroVisita smallint NOT NULL DEFAULT 0,
  DsGiroVisita citext DEFAULT '',
  Ordinamento smallint DEFAULT 0,
  FlUtilizzo smallint DEFAULT 0,
  FlStatoTrf smallint DEFAULT 0,
  kPostIN integer DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVGiriVisite PRIMARY KEY ( IdGiroVisita )
)
GO
CREATE TABLE IF NOT EXISTS FVGiriVisiteT (
  KGiroVisita integer NOT NULL DEFAULT 0,
  IdAgente citext DEFAULT '',
  IdGiroVisita smallint DEFAULT 0,
  FlUtilizzo smallint DEFAULT 0,
  DataCreazione timestamp,
  FlStatoTrf smallint DEFAULT 0,
  kPostIN integer DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVGiriVisiteT PRIMARY KEY ( KGiroVisita )
)
GO
CREATE INDEX IF NOT EXISTS IX_FVGiriVisiteT_1 ON FVGiriVisiteT ( IdAgente, IdGiroVisita )
GO
CREATE TABLE IF NOT EXISTS FVGiriVisiteD (
  KGiroVisita integer NOT NULL DEFAULT 0,
  NumSequenza integer NOT NULL DEFAULT 0,
  IdConto citext DEFAULT '',
  IdDestinazione smallint DEFAULT 0,
  FlTipoVisita smallint DEFAULT 0,
  FlUtilizzo smallint DEFAULT 0,
  FlStatoTrf smallint DEFAULT 0,
  kPostIN integer DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVGiriVisiteD PRIMARY KEY ( KGiroVisita, NumSequenza )
)
GO
CREATE TABLE IF NOT EXISTS FVSchemaDocT (
  KSchemaT integer NOT NULL DEFAULT 0,
  IdConto citext DEFAULT '',
  IdDestinazione smallint DEFAULT 0,
  IdGiroVisita smallint DEFAULT 0,
  DataCreazione timestamp,
  DataInizio timestamp,
  DataFine timestamp,
  FlTipoDocAss smallint DEFAULT 0,
  FlUtilizzo smallint DEFAULT 0,
  FlStatoTrf smallint DEFAULT 0,
  kPostIN integer DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVSchemaDocT PRIMARY KEY ( KSchemaT )
)
GO
CREATE TABLE IF NOT EXISTS FVSchemaDocR (
  KSchemaR integer NOT NULL DEFAULT 0,
  KSchemaT integer DEFAULT 0,
  NumOrdine integer DEFAULT 0,
  TipoRigo smallint DEFAULT 0,
  IdProdotto citext DEFAULT '',
  IdVariante citext DEFAULT '',
  IdUm citext DEFAULT '',
  Quantita double precision DEFAULT 0,
  FlStatoTrf smallint DEFAULT 0,
  kPostIN integer DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVSchemaDocR PRIMARY KEY ( KSchemaR )
)
GO
CREATE INDEX IF NOT EXISTS IX_FVSchemaDocR_1 ON FVSchemaDocR ( KSchemaT, NumOrdine )
GO
CREATE TABLE IF NOT EXISTS FVMessaggi (
  KFVMessaggio integer NOT NULL DEFAULT 0,
  Data timestamp,
  FlTipoDestinatario smallint DEFAULT 0,
  IdAgente citext DEFAULT '',
  IdConto citext DEFAULT '',
  IdDestinazione smallint DEFAULT 0,
  Messaggio citext DEFAULT '',
  FlTipoMessaggio smallint DEFAULT 0,
  DataScadenza timestamp,
  Mittente citext DEFAULT '',
  Oggetto citext DEFAULT '',
  FlStatoTrf smallint DEFAULT 0,
  kPostIN integer DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVMessaggi PRIMARY KEY ( KFVMessaggio )
)
GO
CREATE TABLE IF NOT EXISTS FVAgentiSost (
  KSostituzione integer NOT NULL DEFAULT 0,
  IdAgenteDa citext DEFAULT '',
  IdAgenteA citext DEFAULT '',
  DataInizio timestamp,
  DataFine timestamp,
  FlTuttiClienti smallint DEFAULT 0,
  FlStatoTrf smallint DEFAULT 0,
  kPostIN integer DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVAgentiSost PRIMARY KEY ( KSostituzione )
)
GO
CREATE TABLE IF NOT EXISTS FVAgentiSostD (
  KSostituzione integer NOT NULL DEFAULT 0,
  IdConto citext NOT NULL DEFAULT '',
  IdDestinazione smallint NOT NULL DEFAULT 0,
  FlStatoTrf smallint DEFAULT 0,
  kPostIN integer DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVAgentiSostD PRIMARY KEY ( KSostituzione, IdConto, IdDestinazione )
)
GO
CREATE TABLE IF NOT EXISTS FVTipiImmagine (
  IdTipoImmagine smallint NOT NULL DEFAULT 0,
  DsTipoImmagine citext DEFAULT '',
  FlStatoTrf smallint DEFAULT 0,
  kPostIN integer DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVTipiImmagine PRIMARY KEY ( IdTipoImmagine )
)
GO
CREATE TABLE IF NOT EXISTS FVTMPDocumentiT (
  IdDispositivo citext DEFAULT '',
  KDocumentoT integer DEFAULT 0,
  FlTipoDocumento smallint DEFAULT 0,
  Numero integer DEFAULT 0,
  Anno smallint DEFAULT 0,
  Serie smallint DEFAULT 0,
  DataDocumento timestamp,
  IdCausale citext DEFAULT '',
  IdCliente citext DEFAULT '',
  IdClienteTp citext DEFAULT '',
  IdClienteFatt citext DEFAULT '',
  IdDestinazione smallint DEFAULT 0,
  FlTipoDest smallint DEFAULT 0,
  ConsegnaMerce citext DEFAULT '',
  IdDivisa citext DEFAULT '',
  IdPagamento citext DEFAULT '',
  ScontoPagamento double precision DEFAULT 0,
  IdEsenzione citext DEFAULT '',
  Sconto1 double precision DEFAULT 0,
  Sconto2 double precision DEFAULT 0,
  Sconto3 double precision DEFAULT 0,
  Sconto4 double precision DEFAULT 0,
  Sconto5 double precision DEFAULT 0,
  DataConsegna timestamp,
  Note citext DEFAULT '',
  SpeseTrasporto numeric(19,6) DEFAULT 0,
  SpeseImballo numeric(19,6) DEFAULT 0,
  SpeseVarie numeric(19,6) DEFAULT 0,
  SpeseIncasso numeric(19,6) DEFAULT 0,
  Acconto numeric(19,6) DEFAULT 0,
  NumDocAcconto citext DEFAULT '',
  TotImponibile numeric(19,6) DEFAULT 0,
  TotIva numeric(19,6) DEFAULT 0,
  TotDocumento numeric(19,6) DEFAULT 0,
  IdUGCN citext DEFAULT '',
  Targa citext DEFAULT '',
  IdMagazzino integer DEFAULT 0,
  TargaOrigine citext DEFAULT '',
  IdMagazzinoOrigine integer DEFAULT 0,
  DataTrasporto timestamp,
  OraTrasporto double precision DEFAULT 0,
  FlDurata smallint DEFAULT 0,
  IdStagione citext DEFAULT '',
  IdListino citext DEFAULT '',
  NumeroColli integer DEFAULT 0,
  PesoLordo double precision DEFAULT 0,
  PesoNetto double precision DEFAULT 0,
  Note02 citext DEFAULT '',
  IdAgente1 citext DEFAULT '',
  IdAgente2 citext DEFAULT '',
  NAMTarga citext DEFAULT '',
  NAMIdRiferimento citext DEFAULT '',
  PercRitenuta double precision DEFAULT 0,
  RifOrdine citext DEFAULT '',
  NAMDsRiferimento citext DEFAULT '',
  CodiceCUP citext DEFAULT '',
  CodiceCIG citext DEFAULT '',
  FlTipoRda smallint DEFAULT 0,
  IdContoBonifici citext DEFAULT '',
  FlTipoIncasso smallint DEFAULT 0,
  IdAutomezzo citext DEFAULT '',
  BRVRowVersion bigint DEFAULT 0
)
GO
CREATE INDEX IF NOT EXISTS IX_FVTMPDocumentiT_1 ON FVTMPDocumentiT ( IdDispositivo, KDocumentoT )
GO
CREATE TABLE IF NOT EXISTS FVTMPDocumentiR (
  IdDispositivo citext DEFAULT '',
  KDocumentoT integer DEFAULT 0,
  KDocumentoR integer DEFAULT 0,
  NumRiga smallint DEFAULT 0,
  TipoRigo smallint DEFAULT 0,
  IdProdotto citext DEFAULT '',
  IdVariante citext DEFAULT '',
  Descrizione citext DEFAULT '',
  IdUm citext DEFAULT '',
  Quantita double precision DEFAULT 0,
  Prezzo numeric(19,6) DEFAULT 0,
  Sconto1 double precision DEFAULT 0,
  Sconto2 double precision DEFAULT 0,
  Sconto3 double precision DEFAULT 0,
  Sconto4 double precision DEFAULT 0,
  Sconto5 double precision DEFAULT 0,
  ImportoNN numeric(19,6) DEFAULT 0,
  ImportoNetto numeric(19,6) DEFAULT 0,
  IdIva citext DEFAULT '',
  DataConsegna timestamp,
  Note01 citext DEFAULT '',
  QuantitaDoc double precision DEFAULT 0,
  FattConvProd double precision DEFAULT 0,
  IdAgente1 citext DEFAULT '',
  Provvigione1 double precision DEFAULT 0,
  IdAgente2 citext DEFAULT '',
  Provvigione2 double precision DEFAULT 0,
  NumeroImballi double precision DEFAULT 0,
  Lunghezza double precision DEFAULT 0,
  Larghezza double precision DEFAULT 0,
  Altezza double precision DEFAULT 0,
  Quantita2 double precision DEFAULT 0,
  Note02 citext DEFAULT '',
  Flvalore smallint DEFAULT 0,
  FlValore2 smallint DEFAULT 0,
  IdMatricola citext DEFAULT '',
  BRVRowVersion bigint DEFAULT 0
)
GO
CREATE INDEX IF NOT EXISTS IX_FVTMPDocumentiR_1 ON FVTMPDocumentiR ( IdDispositivo, KDocumentoT )
GO
CREATE TABLE IF NOT EXISTS FVTMPDocumentiD (
  IdDispositivo citext DEFAULT '',
  KDocumentoR integer DEFAULT 0,
  KDocumentoD integer DEFAULT 0,
  IdVariante citext DEFAULT '',
  IdLotto citext DEFAULT '',
  Quantita double precision DEFAULT 0,
  Gruppo citext DEFAULT '',
  IdDimensioneD citext DEFAULT '',
  QuantitaDoc double precision DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0
)
GO
CREATE INDEX IF NOT EXISTS IX_FVTMPDocumentiD_1 ON FVTMPDocumentiD ( IdDispositivo, KDocumentoR )
GO
CREATE TABLE IF NOT EXISTS FVTMPClienti (
  IdContoTp citext DEFAULT '',
  IdConto citext DEFAULT '',
  IdDestinazione smallint DEFAULT 0,
  FlTipoDocumento smallint DEFAULT 0,
  IdCausale citext DEFAULT '',
  FlTipoStampaDoc citext DEFAULT '',
  FlContoCessioni smallint DEFAULT 0,
  FlVariaPrezzi smallint DEFAULT 0,
  FlVariaSconti smallint DEFAULT 0,
  OraVisita01Da double precision DEFAULT 0,
  OraVisita01A double precision DEFAULT 0,
  OraVisita02Da double precision DEFAULT 0,
  OraVisita02A double precision DEFAULT 0,
  FlChiusura citext DEFAULT '',
  FlStLotti smallint DEFAULT 0,
  IdUG citext DEFAULT '',
  RagioneSociale citext DEFAULT '',
  DatiAggiuntivi citext DEFAULT '',
  Indirizzo citext DEFAULT '',
  Indirizzo2 citext DEFAULT '',
  IdCap citext DEFAULT '',
  Localita citext DEFAULT '',
  IdProvincia citext DEFAULT '',
  IdNazione citext DEFAULT '',
  IdIso citext DEFAULT '',
  PartitaIVA citext DEFAULT '',
  CodiceFiscale citext DEFAULT '',
  IdStato smallint DEFAULT 0,
  Telefono1 citext DEFAULT '',
  Telefono2 citext DEFAULT '',
  TelCellulare citext DEFAULT '',
  TelFax citext DEFAULT '',
  EMail citext DEFAULT '',
  Referente citext DEFAULT '',
  IdLingua smallint DEFAULT 0,
  IdPagamento citext DEFAULT '',
  IdDivisa citext DEFAULT '',
  IdZona citext DEFAULT '',
  IdListino citext DEFAULT '',
  FlStPrezzoBolla smallint DEFAULT 0,
  FlStProdotto smallint DEFAULT 0,
  IdEsenzione citext DEFAULT '',
  Sconto1 double precision DEFAULT 0,
  Sconto2 double precision DEFAULT 0,
  Sconto3 double precision DEFAULT 0,
  Sconto4 double precision DEFAULT 0,
  Sconto5 double precision DEFAULT 0,
  ScontoRigo1 double precision DEFAULT 0,
  ScontoRigo2 double precision DEFAULT 0,
  ScontoRigo3 double precision DEFAULT 0,
  ScontoRigo4 double precision DEFAULT 0,
  ScontoRigo5 double precision DEFAULT 0,
  Note01 citext DEFAULT '',
  IdDispositivo citext DEFAULT '',
  IndirizzoWEB citext DEFAULT '',
  IdBanca integer DEFAULT 0,
  IdAgenzia integer DEFAULT 0,
  IdEsclusione citext DEFAULT '',
  CCFornitore citext DEFAULT '',
  IdAttivita citext DEFAULT '',
  IdAgente1 citext DEFAULT '',
  IdAgente2 citext DEFAULT '',
  IdGruppo citext DEFAULT '',
  DataLettIntento timestamp,
  NumLettIntento citext DEFAULT '',
  DataScadIntento timestamp,
  DataInizioIntento timestamp,
  KTrasferimento integer DEFAULT 0,
  FlRecEliminato smallint DEFAULT 0,
  FlInviato smallint DEFAULT 0,
  IdClienteFatt citext DEFAULT '',
  IBAN citext DEFAULT '',
  DsBanca citext DEFAULT '',
  TotNumInsoluti smallint DEFAULT 0,
  Password citext DEFAULT '',
  DsGiorniChiusura citext DEFAULT '',
  DsGiorniOraVisita citext DEFAULT '',
  DsGiorniOraConsegna citext DEFAULT '',
  FlEntePubblico smallint DEFAULT 0,
  FlSpeseIncasso smallint DEFAULT 0,
  FlSpeseBolli smallint DEFAULT 0,
  FlSpeseBolliEse smallint DEFAULT 0,
  FlPercepente smallint DEFAULT 0,
  FlPrivato smallint DEFAULT 0,
  LuogoNascita citext DEFAULT '',
  DataNascita timestamp,
  Sesso citext DEFAULT '',
  IdProvNascita citext DEFAULT '',
  FlSoggettoRdA smallint DEFAULT 0,
  FlNoAddCassaPrev smallint DEFAULT 0,
  FlTipoPersona citext DEFAULT '',
  GiornoEsclAgosto smallint DEFAULT 0,
  GiornoEsclDicembre smallint DEFAULT 0,
  GiornoFissoPag smallint DEFAULT 0,
  IdStatoIBAN citext DEFAULT '',
  CkDgtIBAN citext DEFAULT '',
  CCFornitoreCIN citext DEFAULT '',
  Recapito citext DEFAULT '',
  BRVRowVersion bigint DEFAULT 0
)
GO
CREATE INDEX IF NOT EXISTS IX_FVTMPClienti_1 ON FVTMPClienti ( IdDispositivo, IdConto )
GO
CREATE TABLE IF NOT EXISTS FVTMPIncassi (
  IdDispositivo citext DEFAULT '',
  KIncasso integer DEFAULT 0,
  KIncassoDoc integer DEFAULT 0,
  FlTipoOrigine smallint DEFAULT 0,
  KRigo integer DEFAULT 0,
  DataDocumento timestamp,
  DataScadenza timestamp,
  ImportoIncasso numeric(19,6) DEFAULT 0,
  IdTipoMovimento citext DEFAULT '',
  FlTipoIncasso smallint DEFAULT 0,
  DsIncasso citext DEFAULT '',
  NumDocumento citext DEFAULT '',
  BRVRowVersion bigint DEFAULT 0
)
GO
CREATE INDEX IF NOT EXISTS IX_FVTMPIncassi_1 ON FVTMPIncassi ( IdDispositivo, KIncasso )
GO
CREATE TABLE IF NOT EXISTS FVTMPIncassiDoc (
  IdDispositivo citext DEFAULT '',
  KIncassoDoc integer DEFAULT 0,
  IdConto citext DEFAULT '',
  NumDocIncasso citext DEFAULT '',
  DataIncasso timestamp,
  ImportoAssegno numeric(19,6) DEFAULT 0,
  Note citext DEFAULT '',
  BRVRowVersion bigint DEFAULT 0
)
GO
CREATE UNIQUE INDEX IF NOT EXISTS UX_FVTMPIncassiDoc ON FVTMPIncassiDoc ( IdDispositivo, KIncassoDoc )
GO
CREATE TABLE IF NOT EXISTS FVTMPTavoAgentiRicReintegro (
  IDGUI citext NOT NULL DEFAULT '',
  IdDispositivo citext DEFAULT '',
  FlTipoDocumento smallint DEFAULT 0,
  Anno smallint DEFAULT 0,
  Serie smallint DEFAULT 0,
  Numero integer DEFAULT 0,
  DataDocumento timestamp,
  IdCausale citext DEFAULT '',
  IdClienteTp citext DEFAULT '',
  IdCliente citext DEFAULT '',
  IdAgente1 citext DEFAULT '',
  DataRichiesta timestamp,
  IdProdotto citext DEFAULT '',
  Quantita double precision DEFAULT 0,
  IdLotto citext DEFAULT '',
  IdVariante citext DEFAULT '',
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVTMPTavoAgentiRicReintegro PRIMARY KEY ( IDGUI )
)
GO
CREATE TABLE IF NOT EXISTS FVDocumentiElab (
  IdDispositivo citext NOT NULL DEFAULT '',
  FlTipoDocumento smallint NOT NULL DEFAULT 0,
  Anno smallint NOT NULL DEFAULT 0,
  Serie smallint NOT NULL DEFAULT 0,
  Numero integer NOT NULL DEFAULT 0,
  DataElaborazione timestamp,
  CONSTRAINT PK_FVDocumentiElab PRIMARY KEY ( IdDispositivo, FlTipoDocumento, Anno, Serie, Numero )
)
GO
CREATE TABLE IF NOT EXISTS FVIncassiRifiutati (
  IdDispositivo citext NOT NULL DEFAULT '',
  KIncasso integer NOT NULL DEFAULT 0,
  KIncassoDoc integer DEFAULT 0,
  FlTipoOrigine smallint DEFAULT 0,
  KRigo integer DEFAULT 0,
  DataDocumento timestamp,
  DataScadenza timestamp,
  ImportoIncasso numeric(19,6) DEFAULT 0,
  IdTipoMovimento citext DEFAULT '',
  FlTipoIncasso smallint DEFAULT 0,
  DsIncasso citext DEFAULT '',
  NumDocumento citext DEFAULT '',
  Motivo citext DEFAULT '',
  DataRifiuto timestamp,
  FlGestito smallint DEFAULT 0,
  IdUtenteGestione citext DEFAULT '',
  DataGestione timestamp,
  IdConto citext DEFAULT '',
  NumDocIncasso citext DEFAULT '',
  DataIncasso timestamp,
  ImportoAssegno numeric(19,6) DEFAULT 0,
  Note citext DEFAULT '',
  CONSTRAINT PK_FVIncassiRifiutati PRIMARY KEY ( IdDispositivo, KIncasso )
)
GO
CREATE TABLE IF NOT EXISTS FVIncassiRifiutatiDoc (
  IdDispositivo citext NOT NULL DEFAULT '',
  KIncassoDoc integer NOT NULL DEFAULT 0,
  IdConto citext DEFAULT '',
  NumDocIncasso citext DEFAULT '',
  DataIncasso timestamp,
  ImportoAssegno numeric(19,6) DEFAULT 0,
  Note citext DEFAULT '',
  DataRifiuto timestamp,
  CONSTRAINT PK_FVIncassiRifiutatiDoc PRIMARY KEY ( IdDispositivo, KIncassoDoc )
)
GO
