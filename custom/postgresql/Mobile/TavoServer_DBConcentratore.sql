-- Concentrator database creation (postgresql)
-- Written by custom/generate_scripts.py: edit the generator, not this file.
CREATE TABLE IF NOT EXISTS FVCDispositivi (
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
  IdAutomezzo citext DEFAULT '',
  FlDatiDispositivoModificati smallint DEFAULT 0,
  FlDatiZT4Modificati smallint DEFAULT 0,
  FlTrasferimentoInCorso smallint DEFAULT 0,
  DataUltimoImport timestamp,
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCDispositivi PRIMARY KEY ( IdDispositivo )
)
GO
CREATE TABLE IF NOT EXISTS FVCDocumentiT (
  IdDispositivo citext NOT NULL DEFAULT '',
  KDocumentoT integer NOT NULL DEFAULT 0,
  FlTipoDocumento smallint NOT NULL DEFAULT 0,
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
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCDocumentiT PRIMARY KEY ( IdDispositivo, FlTipoDocumento, KDocumentoT )
)
GO
CREATE INDEX IF NOT EXISTS IX_FVCDocumentiT_1 ON FVCDocumentiT ( IdDispositivo, KDocumentoT )
GO
CREATE TABLE IF NOT EXISTS FVCDocumentiR (
  IdDispositivo citext NOT NULL DEFAULT '',
  KDocumentoT integer DEFAULT 0,
  KDocumentoR integer NOT NULL DEFAULT 0,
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
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCDocumentiR PRIMARY KEY ( IdDispositivo, KDocumentoR )
)
GO
CREATE INDEX IF NOT EXISTS IX_FVCDocumentiR_1 ON FVCDocumentiR ( IdDispositivo, KDocumentoT )
GO
CREATE TABLE IF NOT EXISTS FVCDocumentiD (
  IdDispositivo citext NOT NULL DEFAULT '',
  KDocumentoR integer DEFAULT 0,
  KDocumentoD integer NOT NULL DEFAULT 0,
  IdVariante citext DEFAULT '',
  IdLotto citext DEFAULT '',
  Quantita double precision DEFAULT 0,
  Gruppo citext DEFAULT '',
  IdDimensioneD citext DEFAULT '',
  QuantitaDoc double precision DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCDocumentiD PRIMARY KEY ( IdDispositivo, KDocumentoD )
)
GO
CREATE INDEX IF NOT EXISTS IX_FVCDocumentiD_1 ON FVCDocumentiD ( IdDispositivo, KDocumentoR )
GO
CREATE TABLE IF NOT EXISTS FVCClienti (
  IdContoTp citext NOT NULL DEFAULT '',
  IdConto citext NOT NULL DEFAULT '',
  IdDestinazione smallint NOT NULL DEFAULT 0,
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
  IdDispositivo citext NOT NULL DEFAULT '',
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
  FlModificato smallint DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCClienti PRIMARY KEY ( IdDispositivo, IdContoTp, IdConto, IdDestinazione )
)
GO
CREATE TABLE IF NOT EXISTS LogExport (
  KTrasferimento integer NOT NULL DEFAULT 0,
  Data timestamp,
  Ora double precision DEFAULT 0,
  IdAgente citext DEFAULT '',
  IdDispositivo citext DEFAULT '',
  Esito smallint DEFAULT 0,
  Note citext DEFAULT '',
  CONSTRAINT PK_LogExport PRIMARY KEY ( KTrasferimento )
)
GO
CREATE TABLE IF NOT EXISTS TavoLogImportExport (
  IdDispositivo citext NOT NULL DEFAULT '',
  FlTipoLavoro smallint NOT NULL DEFAULT 0,
  DataOperazione timestamp,
  OraOperazione double precision DEFAULT 0,
  Note citext DEFAULT '',
  CONSTRAINT PK_TavoLogImportExport PRIMARY KEY ( IdDispositivo, FlTipoLavoro )
)
GO
CREATE TABLE IF NOT EXISTS FVCConfigurazioneWS (
  IdConfigurazione citext NOT NULL DEFAULT '',
  Valore citext DEFAULT '',
  KTrasferimento integer DEFAULT 0,
  FlRecEliminato smallint DEFAULT 0,
  CONSTRAINT PK_FVCConfigurazioneWS PRIMARY KEY ( IdConfigurazione )
)
GO
CREATE TABLE IF NOT EXISTS FVCConfigurazioneDispositivo (
  IdDispositivo citext NOT NULL DEFAULT '',
  IdConfigurazione citext NOT NULL DEFAULT '',
  Valore citext DEFAULT '',
  KTrasferimento integer DEFAULT 0,
  FlRecEliminato smallint DEFAULT 0,
  CONSTRAINT PK_FVCConfigurazioneDispositivo PRIMARY KEY ( IdDispositivo, IdConfigurazione )
)
GO
CREATE TABLE IF NOT EXISTS FVCAgenti (
  IdDispositivo citext NOT NULL DEFAULT '',
  IdAgente citext NOT NULL DEFAULT '',
  DsAgente citext DEFAULT '',
  Indirizzo citext DEFAULT '',
  IdCap citext DEFAULT '',
  Localita citext DEFAULT '',
  IdProvincia citext DEFAULT '',
  Telefono citext DEFAULT '',
  EMail citext DEFAULT '',
  IdAutomezzo citext DEFAULT '',
  IdListaArticoli citext DEFAULT '',
  FlVariaPrezzi smallint DEFAULT 0,
  FlVariaSconti smallint DEFAULT 0,
  FlVariaPagamento smallint DEFAULT 0,
  FlVariaTipoDocumento smallint DEFAULT 0,
  FlTuttiIClienti smallint DEFAULT 0,
  FlNuoviClienti smallint DEFAULT 0,
  FlDocAbituale smallint DEFAULT 0,
  IdCausale citext DEFAULT '',
  FlControlloGiacenza smallint DEFAULT 0,
  FlTipoGestione smallint DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCAgenti PRIMARY KEY ( IdDispositivo, IdAgente )
)
GO
CREATE TABLE IF NOT EXISTS FVCAgentiCausali (
  IdDispositivo citext NOT NULL DEFAULT '',
  IdAgente citext NOT NULL DEFAULT '',
  FlTipoDocumento smallint NOT NULL DEFAULT 0,
  IdCausale citext NOT NULL DEFAULT '',
  FlUtilizzo smallint DEFAULT 0,
  UT_FlAlternativa smallint DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCAgentiCausali PRIMARY KEY ( IdDispositivo, IdAgente, FlTipoDocumento, IdCausale )
)
GO
CREATE TABLE IF NOT EXISTS FVCContatti (
  IdDispositivo citext NOT NULL DEFAULT '',
  IdContoTp citext NOT NULL DEFAULT '',
  IdConto citext NOT NULL DEFAULT '',
  IdDestinazione smallint NOT NULL DEFAULT 0,
  KContatto integer NOT NULL DEFAULT 0,
  Nominativo citext DEFAULT '',
  Indirizzo citext DEFAULT '',
  IdCap citext DEFAULT '',
  Localita citext DEFAULT '',
  Telefono citext DEFAULT '',
  EMail citext DEFAULT '',
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCContatti PRIMARY KEY ( IdDispositivo, IdContoTp, IdConto, IdDestinazione, KContatto )
)
GO
CREATE TABLE IF NOT EXISTS FVCScadenze (
  IdDispositivo citext NOT NULL DEFAULT '',
  IdConto citext DEFAULT '',
  KScadenza integer NOT NULL DEFAULT 0,
  NumDocumento citext DEFAULT '',
  DataDocumento timestamp,
  DataScadenza timestamp,
  Importo numeric(19,6) DEFAULT 0,
  ImportoPagato numeric(19,6) DEFAULT 0,
  IdTipoMovimento citext DEFAULT '',
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCScadenze PRIMARY KEY ( IdDispositivo, KScadenza )
)
GO
CREATE TABLE IF NOT EXISTS FVCIncassi (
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
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCIncassi PRIMARY KEY ( IdDispositivo, KIncasso )
)
GO
CREATE TABLE IF NOT EXISTS FVCIncassiDoc (
  IdDispositivo citext NOT NULL DEFAULT '',
  KIncassoDoc integer NOT NULL DEFAULT 0,
  IdConto citext DEFAULT '',
  NumDocIncasso citext DEFAULT '',
  DataIncasso timestamp,
  ImportoAssegno numeric(19,6) DEFAULT 0,
  Note citext DEFAULT '',
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCIncassiDoc PRIMARY KEY ( IdDispositivo, KIncassoDoc )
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
CREATE TABLE IF NOT EXISTS FVCTipiListino (
  IdDispositivo citext NOT NULL DEFAULT '',
  IdListino citext NOT NULL DEFAULT '',
  DsListino citext DEFAULT '',
  FlIvaInclusa smallint DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCTipiListino PRIMARY KEY ( IdDispositivo, IdListino )
)
GO
CREATE TABLE IF NOT EXISTS FVCCategorie (
  IdDispositivo citext NOT NULL DEFAULT '',
  IdCategoriaFV citext NOT NULL DEFAULT '',
  DsCategoriaFV citext DEFAULT '',
  NumOrdine integer DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCCategorie PRIMARY KEY ( IdDispositivo, IdCategoriaFV )
)
GO
CREATE TABLE IF NOT EXISTS FVCCategorieMerc (
  IdDispositivo citext NOT NULL DEFAULT '',
  IdCategoria citext NOT NULL DEFAULT '',
  DsCategoria citext DEFAULT '',
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCCategorieMerc PRIMARY KEY ( IdDispositivo, IdCategoria )
)
GO
CREATE TABLE IF NOT EXISTS FVCPagamenti (
  IdDispositivo citext NOT NULL DEFAULT '',
  IdPagamento citext NOT NULL DEFAULT '',
  DsPagamento citext DEFAULT '',
  ScontoPagamento double precision DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCPagamenti PRIMARY KEY ( IdDispositivo, IdPagamento )
)
GO
CREATE TABLE IF NOT EXISTS FVCAliquoteIva (
  IdDispositivo citext NOT NULL DEFAULT '',
  IdIva citext NOT NULL DEFAULT '',
  DsIva citext DEFAULT '',
  Aliquota double precision DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCAliquoteIva PRIMARY KEY ( IdDispositivo, IdIva )
)
GO
CREATE TABLE IF NOT EXISTS FVCCausali (
  IdDispositivo citext NOT NULL DEFAULT '',
  FlTipoDocumento smallint NOT NULL DEFAULT 0,
  IdCausale citext NOT NULL DEFAULT '',
  DsCausale citext DEFAULT '',
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCCausali PRIMARY KEY ( IdDispositivo, FlTipoDocumento, IdCausale )
)
GO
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
CREATE TABLE IF NOT EXISTS FVCDivise (
  IdDispositivo citext NOT NULL DEFAULT '',
  IdDivisa citext NOT NULL DEFAULT '',
  DsDivisa citext DEFAULT '',
  DecValore smallint DEFAULT 0,
  DecPrezzo smallint DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCDivise PRIMARY KEY ( IdDispositivo, IdDivisa )
)
GO
CREATE TABLE IF NOT EXISTS FVCAutomezzi (
  IdDispositivo citext NOT NULL DEFAULT '',
  IdAutomezzo citext NOT NULL DEFAULT '',
  DsAutomezzo citext DEFAULT '',
  Targa citext DEFAULT '',
  IdMagazzino integer DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCAutomezzi PRIMARY KEY ( IdDispositivo, IdAutomezzo )
)
GO
CREATE TABLE IF NOT EXISTS FVCGiriVisite (
  IdDispositivo citext NOT NULL DEFAULT '',
  IdGiroVisita smallint NOT NULL DEFAULT 0,
  DsGiroVisita citext DEFAULT '',
  Ordinamento smallint DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCGiriVisite PRIMARY KEY ( IdDispositivo, IdGiroVisita )
)
GO
CREATE TABLE IF NOT EXISTS FVCGiriVisiteD (
  IdDispositivo citext NOT NULL DEFAULT '',
  KGiroVisita integer NOT NULL DEFAULT 0,
  IdGiroVisita smallint DEFAULT 0,
  NumSequenza integer NOT NULL DEFAULT 0,
  IdConto citext DEFAULT '',
  IdDestinazione smallint DEFAULT 0,
  FlTipoVisita smallint DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCGiriVisiteD PRIMARY KEY ( IdDispositivo, KGiroVisita, NumSequenza )
)
GO
CREATE TABLE IF NOT EXISTS FVCSchemaDocT (
  IdDispositivo citext NOT NULL DEFAULT '',
  KSchemaT integer NOT NULL DEFAULT 0,
  IdConto citext DEFAULT '',
  IdDestinazione smallint DEFAULT 0,
  IdGiroVisita smallint DEFAULT 0,
  DataInizio timestamp,
  DataFine timestamp,
  FlTipoDocAss smallint DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCSchemaDocT PRIMARY KEY ( IdDispositivo, KSchemaT )
)
GO
CREATE TABLE IF NOT EXISTS FVCSchemaDocR (
  IdDispositivo citext NOT NULL DEFAULT '',
  KSchemaR integer NOT NULL DEFAULT 0,
  KSchemaT integer DEFAULT 0,
  NumOrdine integer DEFAULT 0,
  TipoRigo smallint DEFAULT 0,
  IdProdotto citext DEFAULT '',
  IdVariante citext DEFAULT '',
  IdUm citext DEFAULT '',
  Quantita double precision DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCSchemaDocR PRIMARY KEY ( IdDispositivo, KSchemaR )
)
GO
CREATE TABLE IF NOT EXISTS FVCMessaggi (
  IdDispositivo citext NOT NULL DEFAULT '',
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
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCMessaggi PRIMARY KEY ( IdDispositivo, KFVMessaggio )
)
GO
CREATE TABLE IF NOT EXISTS FVCListeArticoli (
  IdDispositivo citext NOT NULL DEFAULT '',
  IdListaArticoli citext NOT NULL DEFAULT '',
  IdCategoria citext NOT NULL DEFAULT '',
  IdProdotto citext NOT NULL DEFAULT '',
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCListeArticoli PRIMARY KEY ( IdDispositivo, IdListaArticoli, IdCategoria, IdProdotto )
)
GO
CREATE TABLE IF NOT EXISTS FVCDocumentiProt (
  IdDispositivo citext NOT NULL DEFAULT '',
  FlTipoDocumento smallint NOT NULL DEFAULT 0,
  Anno smallint NOT NULL DEFAULT 0,
  Serie smallint NOT NULL DEFAULT 0,
  Numero integer DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCDocumentiProt PRIMARY KEY ( IdDispositivo, FlTipoDocumento, Anno, Serie )
)
GO
CREATE TABLE IF NOT EXISTS FVCConfigurazioni (
  IdDispositivo citext NOT NULL DEFAULT '',
  IdConfigurazione citext NOT NULL DEFAULT '',
  Valore citext DEFAULT '',
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCConfigurazioni PRIMARY KEY ( IdDispositivo, IdConfigurazione )
)
GO
CREATE TABLE IF NOT EXISTS FVCArticoliGiacTV (
  IdDispositivo citext NOT NULL DEFAULT '',
  IdProdotto citext NOT NULL DEFAULT '',
  IdVariante citext NOT NULL DEFAULT '',
  IdLotto citext NOT NULL DEFAULT '',
  IdMagazzino integer NOT NULL DEFAULT 0,
  Giacenza double precision DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCArticoliGiacTV PRIMARY KEY ( IdDispositivo, IdProdotto, IdVariante, IdLotto, IdMagazzino )
)
GO
CREATE TABLE IF NOT EXISTS FVCArticoliGiacOR (
  IdDispositivo citext NOT NULL DEFAULT '',
  IdProdotto citext NOT NULL DEFAULT '',
  IdVariante citext NOT NULL DEFAULT '',
  IdLotto citext NOT NULL DEFAULT '',
  IdMagazzino integer NOT NULL DEFAULT 0,
  Giacenza double precision DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCArticoliGiacOR PRIMARY KEY ( IdDispositivo, IdProdotto, IdVariante, IdLotto, IdMagazzino )
)
GO
CREATE TABLE IF NOT EXISTS FVCTavoEsistenzeArticoli (
  IdDispositivo citext NOT NULL DEFAULT '',
  IdProdotto citext NOT NULL DEFAULT '',
  IdVariante citext NOT NULL DEFAULT '',
  IdLotto citext NOT NULL DEFAULT '',
  IdMagazzino integer NOT NULL DEFAULT 0,
  Esistenza double precision DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCTavoEsistenzeArticoli PRIMARY KEY ( IdDispositivo, IdProdotto, IdVariante, IdLotto, IdMagazzino )
)
GO
CREATE TABLE IF NOT EXISTS FVCTavoTipoStampanti (
  IdDispositivo citext NOT NULL DEFAULT '',
  FlTipoStampante smallint NOT NULL DEFAULT 0,
  DsTipoStampante citext DEFAULT '',
  CartellaDati citext DEFAULT '',
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCTavoTipoStampanti PRIMARY KEY ( IdDispositivo, FlTipoStampante )
)
GO
CREATE TABLE IF NOT EXISTS FVCTavoTracciatiStampa (
  IdDispositivo citext NOT NULL DEFAULT '',
  FlTipoStampante smallint NOT NULL DEFAULT 0,
  FlTipoDocumento smallint NOT NULL DEFAULT 0,
  Sezione smallint NOT NULL DEFAULT 0,
  Definizione citext DEFAULT '',
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCTavoTracciatiStampa PRIMARY KEY ( IdDispositivo, FlTipoStampante, FlTipoDocumento, Sezione )
)
GO
CREATE TABLE IF NOT EXISTS FVCTavoKitProdottiT (
  IdDispositivo citext NOT NULL DEFAULT '',
  IdKit citext NOT NULL DEFAULT '',
  DsKit citext DEFAULT '',
  DaData timestamp,
  AData timestamp,
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCTavoKitProdottiT PRIMARY KEY ( IdDispositivo, IdKit )
)
GO
CREATE TABLE IF NOT EXISTS FVCTavoKitProdottiR (
  IdDispositivo citext NOT NULL DEFAULT '',
  IdKit citext NOT NULL DEFAULT '',
  IdProdotto citext NOT NULL DEFAULT '',
  Quantita double precision DEFAULT 0,
  Prezzo double precision DEFAULT 0,
  TipoRigo smallint DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCTavoKitProdottiR PRIMARY KEY ( IdDispositivo, IdKit, IdProdotto )
)
GO
CREATE TABLE IF NOT EXISTS FVCTavoAgentiVendibilita (
  IdDispositivo citext NOT NULL DEFAULT '',
  IdVendibilita smallint NOT NULL DEFAULT 0,
  DsVendibilita citext DEFAULT '',
  Colore integer DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCTavoAgentiVendibilita PRIMARY KEY ( IdDispositivo, IdVendibilita )
)
GO
CREATE TABLE IF NOT EXISTS FVCTavoAgentiArtVen (
  IdDispositivo citext NOT NULL DEFAULT '',
  IdProdotto citext NOT NULL DEFAULT '',
  IdVendibilita smallint NOT NULL DEFAULT 0,
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCTavoAgentiArtVen PRIMARY KEY ( IdDispositivo, IdProdotto, IdVendibilita )
)
GO
CREATE TABLE IF NOT EXISTS FVCTavoAgentiTestiEmail (
  IdDispositivo citext NOT NULL DEFAULT '',
  IdTesto citext NOT NULL DEFAULT '',
  DsTesto citext DEFAULT '',
  Oggetto citext DEFAULT '',
  Testo citext DEFAULT '',
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCTavoAgentiTestiEmail PRIMARY KEY ( IdDispositivo, IdTesto )
)
GO
CREATE TABLE IF NOT EXISTS FVCTavoListiniUM (
  IdDispositivo citext NOT NULL DEFAULT '',
  IdListino citext NOT NULL DEFAULT '',
  IdProdotto citext NOT NULL DEFAULT '',
  IdUm citext NOT NULL DEFAULT '',
  Prezzo numeric(19,6) DEFAULT 0,
  DataInizio timestamp,
  KTrasferimento integer DEFAULT 0,
  FLRecEliminato smallint DEFAULT 0,
  FlInvioTotale smallint DEFAULT 0,
  BRVRowVersion bigint DEFAULT 0,
  CONSTRAINT PK_FVCTavoListiniUM PRIMARY KEY ( IdDispositivo, IdListino, IdProdotto, IdUm )
)
GO
CREATE TABLE IF NOT EXISTS Prenotazioni (
  IdDispositivo citext NOT NULL,
  Host text NOT NULL DEFAULT '',
  Processo integer NOT NULL,
  InizioSessione timestamptz,
  Sessione text NOT NULL DEFAULT '',
  DataOra timestamp NOT NULL DEFAULT localtimestamp,
  CONSTRAINT PK_Prenotazioni PRIMARY KEY ( IdDispositivo )
)
GO
-- Device reservations of the concentrator: a row of Prenotazioni belongs to
-- one server backend (pid and start time, so that a reused pid is not taken
-- for the holder); a row whose backend has gone is taken over, so a
-- reservation left by a session that died never blocks for ever. Stato 0:
-- the device is now reserved for the caller; 1: another live session holds it.
-- Never waits: a device being reserved in another open transaction is refused.
CREATE OR REPLACE FUNCTION spPrenotaDispositivo( p_iddispositivo citext )
RETURNS integer LANGUAGE plpgsql AS $$
DECLARE
  v_inizio timestamptz;
  v_processo integer;
  v_titolare_inizio timestamptz;
BEGIN
  SELECT a.backend_start INTO v_inizio FROM pg_stat_activity a WHERE a.pid = pg_backend_pid();
  IF EXISTS ( SELECT 1 FROM Prenotazioni p
               WHERE p.IdDispositivo = p_iddispositivo AND p.Processo = pg_backend_pid()
                 AND p.InizioSessione IS NOT DISTINCT FROM v_inizio ) THEN
    RETURN 0;
  END IF;
  IF NOT pg_try_advisory_xact_lock( hashtextextended( 'FVCDispositivi' || chr( 1 ) || lower( p_iddispositivo::text ), 0 ) ) THEN
    RETURN 1;
  END IF;
  SELECT p.Processo, p.InizioSessione INTO v_processo, v_titolare_inizio
    FROM Prenotazioni p WHERE p.IdDispositivo = p_iddispositivo;
  IF FOUND THEN
    IF EXISTS ( SELECT 1 FROM pg_stat_activity a
                 WHERE a.pid = v_processo
                   AND ( a.backend_start = v_titolare_inizio OR a.backend_start IS NULL ) ) THEN
      RETURN 1;
    END IF;
    DELETE FROM Prenotazioni p WHERE p.IdDispositivo = p_iddispositivo;
  ELSIF EXISTS ( SELECT 1 FROM FVCDispositivi d
                  WHERE d.IdDispositivo = p_iddispositivo AND d.FlTrasferimentoInCorso = 1 ) THEN
    -- Flagged by a transfer that holds no reservation of ours: busy until it
    -- ends or the reservations are reset.
    RETURN 1;
  END IF;
  INSERT INTO Prenotazioni ( IdDispositivo, Host, Processo, InizioSessione, Sessione )
  VALUES ( p_iddispositivo, COALESCE( inet_client_addr()::text, '' ), pg_backend_pid(), v_inizio,
           current_setting( 'application_name' ) )
  ON CONFLICT DO NOTHING;
  IF NOT FOUND THEN
    RETURN 1;
  END IF;
  UPDATE FVCDispositivi SET FlTrasferimentoInCorso = 1 WHERE IdDispositivo = p_iddispositivo;
  RETURN 0;
END
$$
GO
-- Releases the caller's reservation of a device; never fails for a device it
-- reserved, and leaves another session's reservation alone.
CREATE OR REPLACE FUNCTION spRilasciaDispositivo( p_iddispositivo citext )
RETURNS integer LANGUAGE plpgsql AS $$
DECLARE
  v_inizio timestamptz;
BEGIN
  SELECT a.backend_start INTO v_inizio FROM pg_stat_activity a WHERE a.pid = pg_backend_pid();
  DELETE FROM Prenotazioni p
   WHERE p.IdDispositivo = p_iddispositivo AND p.Processo = pg_backend_pid()
     AND p.InizioSessione IS NOT DISTINCT FROM v_inizio;
  IF NOT EXISTS ( SELECT 1 FROM Prenotazioni p WHERE p.IdDispositivo = p_iddispositivo ) THEN
    UPDATE FVCDispositivi SET FlTrasferimentoInCorso = 0 WHERE IdDispositivo = p_iddispositivo;
  END IF;
  RETURN 0;
END
$$
GO
