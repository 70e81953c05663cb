/*
 * Loads one device's staged customers, documents and collections from the FVTMP tables, drives the
 * four imports and holds operations they share, such as deleting a staged document or listing
 * refused collections. The Apri methods fill queries owned by the module; RigheDocumento and
 * DettagliRiga then narrow them to one head or row, so ApriDocumentiDispositivo must come first.
 * The connection is the one given to the constructor or, failing that, the session's
 * GlobalDatabase. The program version, the default pause hook and the module pointer set by
 * CreaDMElaborazioni are shared by the whole process.
 */
#include "agents/import/XzqvAgentiDMElaborazioni.h"

#include "erp/base/DMI_Base.h"
#include "erp/base/DMI_Base.Routines.h"
#include "agents/replication/XzqvAgentiDMAgenti.h"
#include "erp/base/ModuleConnection.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XFieldReads.h"
#include "framework/data/XQuery.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

#include <cmath>

namespace {

// A function-local static is initialised on first use, so the value is ready even for code that
// runs during the start-up of other translation units.
int& programVersion() {
  static int version = 0;
  return version;
}

// Each module copies this hook in its constructor; a later change reaches only modules created
// afterwards.
TFXzqvAgentiDMElaborazioni::PuntoDiPausa& defaultPause() {
  static TFXzqvAgentiDMElaborazioni::PuntoDiPausa hook;
  return hook;
}

// Heads of the device, under the names the document import copies by.
const char* const kSqlTeste =
    "SELECT T.IdDispositivo, T.KDocumentoT AS KTesta, T.FlTipoDocumento AS TipoDocumento, "
    "T.Numero AS NumeroDocumento, T.Anno, T.Serie, T.DataDocumento, T.IdCausale, T.IdCliente, T.IdClienteTp, "
    "T.IdClienteFatt, T.IdDestinazione, T.FlTipoDest, T.ConsegnaMerce, T.IdDivisa, T.IdPagamento, "
    "T.ScontoPagamento, T.IdEsenzione, T.Sconto1, T.Sconto2, T.Sconto3, T.Sconto4, T.Sconto5, T.DataConsegna, "
    "T.Note, T.SpeseTrasporto, T.SpeseImballo, T.SpeseVarie, T.SpeseIncasso, T.Acconto, T.NumDocAcconto, "
    "T.TotImponibile, T.TotIva, T.TotDocumento, T.IdUGCN, T.Targa, T.IdMagazzino, T.TargaOrigine, "
    "T.IdMagazzinoOrigine, T.DataTrasporto, T.OraTrasporto, T.FlDurata, T.IdStagione, T.IdListino, "
    "T.NumeroColli, T.PesoLordo, T.PesoNetto, T.Note02, T.IdAgente1, T.IdAgente2, T.NAMTarga, "
    "T.NAMIdRiferimento, T.PercRitenuta, T.RifOrdine, T.NAMDsRiferimento, T.CodiceCUP, T.CodiceCIG, "
    "T.FlTipoRda, T.IdContoBonifici, T.FlTipoIncasso, T.IdPorto, T.IdAutomezzo "
    "FROM FVTMPDocumentiT T WHERE T.IdDispositivo = :IdDispositivo ORDER BY T.KDocumentoT";

// The aliases are the field names readers see: Note01 arrives as Note and Note02 as NoteVarie.
// KTesta is also the index field set when the query is opened, so renaming it breaks
// RigheDocumento.
const char* const kSqlRighe =
    "SELECT R.KDocumentoT AS KTesta, R.KDocumentoR AS KRiga, R.NumRiga, R.TipoRigo, R.IdProdotto, R.IdVariante, "
    "R.Descrizione AS DsProdotto, R.IdUm, R.Quantita, R.Prezzo, R.Sconto1, R.Sconto2, R.Sconto3, R.Sconto4, "
    "R.Sconto5, R.ImportoNN, R.ImportoNetto, R.IdIva, R.DataConsegna, R.Note01 AS Note, R.QuantitaDoc, "
    "R.FattConvProd, R.IdAgente1, R.Provvigione1, R.IdAgente2, R.Provvigione2, R.NumeroImballi, R.Lunghezza, "
    "R.Larghezza, R.Altezza, R.Quantita2, R.Note02 AS NoteVarie, R.Flvalore AS FlLibero03, R.FlValore2, "
    "R.IdMatricola "
    "FROM FVTMPDocumentiR R WHERE R.IdDispositivo = :IdDispositivo ORDER BY R.KDocumentoT, R.KDocumentoR";

// Details joined to their row and head of the same device: the device in
// all three conditions, so another device's row of the same key never joins.
const char* const kSqlDettagli =
    "SELECT R.KDocumentoT AS KTesta, D.KDocumentoR AS KRiga, D.IdVariante, D.IdLotto, D.Quantita, D.Gruppo, "
    "D.IdDimensioneD, T.FlTipoDocumento AS TipoDocumento, D.QuantitaDoc "
    "FROM FVTMPDocumentiD D "
    "INNER JOIN FVTMPDocumentiR R ON R.KDocumentoR = D.KDocumentoR AND R.IdDispositivo = :IdDispositivo "
    "INNER JOIN FVTMPDocumentiT T ON T.KDocumentoT = R.KDocumentoT AND T.IdDispositivo = :IdDispositivo "
    "WHERE D.IdDispositivo = :IdDispositivo ORDER BY R.KDocumentoT, D.KDocumentoR, D.KDocumentoD";

// The inner joins drop a collection whose device is not in FVDispositivi or whose FVTMPIncassiDoc
// record is missing. A document with two collections gives two adjacent rows that repeat its
// number, date and cheque amount, so those must not be summed per row. DataIncasso is returned
// twice, once as DataValuta.
const char* const kSqlIncassi =
    "SELECT I.KIncasso, I.FlTipoOrigine, I.KRigo, ID.IdConto AS IdCliente, I.DataDocumento, I.DataScadenza, "
    "I.ImportoIncasso AS ImportoIncassato, I.IdTipoMovimento, ID.KIncassoDoc, ID.NumDocIncasso AS NumeroDocumento, "
    "ID.DataIncasso AS DataValuta, ID.DataIncasso, ID.ImportoAssegno, ID.Note, I.FlTipoIncasso, I.DsIncasso "
    "FROM FVTMPIncassi I "
    "INNER JOIN FVDispositivi D ON I.IdDispositivo = D.IdDispositivo AND I.IdDispositivo = :IdDispositivo "
    "INNER JOIN FVTMPIncassiDoc ID ON ID.IdDispositivo = I.IdDispositivo AND ID.KIncassoDoc = I.KIncassoDoc "
    "ORDER BY ID.KIncassoDoc, I.KIncasso";

// The standard module's narrower staging: heads up to OraTrasporto, the
// rows' basic columns, details with the row's variant, collections without
// payment kind and description.
const char* const kSqlTesteStandard =
    "SELECT T.KDocumentoT AS KTesta, T.FlTipoDocumento AS TipoDocumento, "
    "T.Numero AS NumeroDocumento, T.Anno, T.Serie, T.DataDocumento, T.IdCausale, T.IdCliente, T.IdClienteTp, "
    "T.IdClienteFatt, T.IdDestinazione, T.FlTipoDest, T.ConsegnaMerce, T.IdDivisa, T.IdPagamento, "
    "T.ScontoPagamento, T.IdEsenzione, T.Sconto1, T.Sconto2, T.Sconto3, T.Sconto4, T.Sconto5, T.DataConsegna, "
    "T.Note, T.SpeseTrasporto, T.SpeseImballo, T.SpeseVarie, T.SpeseIncasso, T.Acconto, T.NumDocAcconto, "
    "T.TotImponibile, T.TotIva, T.TotDocumento, T.IdUGCN, T.Targa, T.IdMagazzino, T.TargaOrigine, "
    "T.IdMagazzinoOrigine, T.DataTrasporto, T.OraTrasporto "
    "FROM FVTMPDocumentiT T WHERE T.IdDispositivo = :IdDispositivo ORDER BY T.KDocumentoT";

// Same filter, keys and order as the full row query, but without columns such as IdMatricola, the
// agents and the measures. Code that serves both stagings has to allow for fields that are absent.
const char* const kSqlRigheStandard =
    "SELECT R.KDocumentoT AS KTesta, R.KDocumentoR AS KRiga, R.NumRiga, R.TipoRigo, R.IdProdotto, "
    "R.Descrizione AS DsProdotto, R.IdUm, R.Quantita, R.Prezzo, R.Sconto1, R.Sconto2, R.Sconto3, R.Sconto4, "
    "R.Sconto5, R.ImportoNN, R.ImportoNetto, R.IdIva, R.DataConsegna, R.Note01 AS Note, R.IdVariante, R.QuantitaDoc "
    "FROM FVTMPDocumentiR R WHERE R.IdDispositivo = :IdDispositivo ORDER BY R.KDocumentoT, R.KDocumentoR";

// The variant comes from the row, so all details of a row share it, while the full query reads
// each detail's own. Gruppo and IdDimensioneD are absent here.
const char* const kSqlDettagliStandard =
    "SELECT R.KDocumentoT AS KTesta, D.KDocumentoR AS KRiga, R.IdVariante, D.IdLotto, D.Quantita, "
    "T.FlTipoDocumento AS TipoDocumento, D.QuantitaDoc "
    "FROM FVTMPDocumentiD D "
    "INNER JOIN FVTMPDocumentiR R ON R.KDocumentoR = D.KDocumentoR AND R.IdDispositivo = :IdDispositivo "
    "INNER JOIN FVTMPDocumentiT T ON T.KDocumentoT = R.KDocumentoT AND T.IdDispositivo = :IdDispositivo "
    "WHERE D.IdDispositivo = :IdDispositivo ORDER BY R.KDocumentoT, D.KDocumentoR, D.KDocumentoD";

// The joins and the order match the full query, so the same collections are left out in both.
const char* const kSqlIncassiStandard =
    "SELECT I.KIncasso, I.FlTipoOrigine, I.KRigo, ID.IdConto AS IdCliente, I.DataDocumento, I.DataScadenza, "
    "I.ImportoIncasso AS ImportoIncassato, I.IdTipoMovimento, ID.KIncassoDoc, ID.NumDocIncasso AS NumeroDocumento, "
    "ID.DataIncasso AS DataValuta, ID.DataIncasso, ID.ImportoAssegno, ID.Note "
    "FROM FVTMPIncassi I "
    "INNER JOIN FVDispositivi D ON I.IdDispositivo = D.IdDispositivo AND I.IdDispositivo = :IdDispositivo "
    "INNER JOIN FVTMPIncassiDoc ID ON ID.IdDispositivo = I.IdDispositivo AND ID.KIncassoDoc = I.KIncassoDoc "
    "ORDER BY ID.KIncassoDoc, I.KIncasso";

// The fixed account of each kind of payment of a down payment.
QString contoFissoAcconto(int flTipoAcconto) {
  // Kinds 1 and 2 share one account. Any value not listed, 5 and 6 among them, gives an empty
  // name, on which AssegnaContoIncasso leaves the head's account as it is.
  switch (flTipoAcconto) {
    case 0: return QStringLiteral("IdCassa");
    case 1:
    case 2: return QStringLiteral("IdCassaAssegni");
    case 3: return QStringLiteral("IdContoBancomat");
    case 4: return QStringLiteral("IdContoCartaCredito");
    case 7: return QStringLiteral("IdContoTicket");
    default: return {};
  }
}

}  // namespace

int ProgramVersion() { return programVersion(); }
void SetProgramVersion(int version) { programVersion() = version; }

// Set by CreaDMElaborazioni and cleared by the destructor of the module it points to.
TFXzqvAgentiDMElaborazioni* FXzqvAgentiDMElaborazioni = nullptr;

const QList<TXColonnaClienteStaging>& ColonneClientiStaging() {
  // Built once by a lambda called on the spot. The list serves two purposes in
  // ApriClientiDispositivo: its names form the SELECT, in this order, and its numbers become the
  // tags of the opened fields. A column added here must therefore exist in FVTMPClienti, or the
  // query fails.
  static const QList<TXColonnaClienteStaging> columns = [] {
    QList<TXColonnaClienteStaging> out;
    for (const char* n : {"IdContoTp", "IdConto", "IdDestinazione"}) out.append({n, -1});
    for (const char* n :
         {"FlTipoDocumento", "IdCausale", "FlTipoStampaDoc", "FlContoCessioni", "FlVariaPrezzi", "FlVariaSconti",
          "OraVisita01Da", "OraVisita01A", "OraVisita02Da", "OraVisita02A", "FlChiusura", "FlStLotti", "IdUG"})
      out.append({n, 1});
    for (const char* n : {"RagioneSociale",
                          "DatiAggiuntivi",
                          "Indirizzo",
                          "Indirizzo2",
                          "IdCap",
                          "Localita",
                          "IdProvincia",
                          "IdNazione",
                          "IdIso",
                          "PartitaIVA",
                          "CodiceFiscale",
                          "IdStato",
                          "Telefono1",
                          "Telefono2",
                          "TelCellulare",
                          "TelFax",
                          "EMail",
                          "Referente",
                          "IdLingua",
                          "IdPagamento",
                          "IdDivisa",
                          "IdZona",
                          "IdListino",
                          "FlStPrezzoBolla",
                          "FlStProdotto",
                          "IdEsenzione",
                          "Sconto1",
                          "Sconto2",
                          "Sconto3",
                          "Sconto4",
                          "Sconto5",
                          "ScontoRigo1",
                          "ScontoRigo2",
                          "ScontoRigo3",
                          "ScontoRigo4",
                          "ScontoRigo5",
                          "Note01",
                          "IdDispositivo",
                          "IndirizzoWEB",
                          "IdBanca",
                          "IdAgenzia",
                          "IdEsclusione",
                          "CCFornitore",
                          "IdAttivita",
                          "IdAgente1",
                          "IdAgente2",
                          "IdGruppo",
                          "DataLettIntento",
                          "NumLettIntento",
                          "DataScadIntento",
                          "DataInizioIntento",
                          "KTrasferimento",
                          "FlRecEliminato",
                          "FlInviato",
                          "IdClienteFatt",
                          "IBAN",
                          "DsBanca",
                          "TotNumInsoluti",
                          "Password",
                          "DsGiorniChiusura",
                          "DsGiorniOraVisita",
                          "DsGiorniOraConsegna",
                          "FlEntePubblico",
                          "FlSpeseIncasso",
                          "FlSpeseBolli",
                          "FlSpeseBolliEse",
                          "FlPercepente",
                          "FlPrivato",
                          "LuogoNascita",
                          "DataNascita",
                          "Sesso",
                          "IdProvNascita",
                          "FlSoggettoRdA",
                          "FlNoAddCassaPrev",
                          "FlTipoPersona",
                          "GiornoEsclAgosto",
                          "GiornoEsclDicembre",
                          "GiornoFissoPag",
                          "IdStatoIBAN",
                          "CkDgtIBAN",
                          "CCFornitoreCIN",
                          "Recapito"})
      out.append({n, 0});
    return out;
  }();
  return columns;
}

void TroncaOrarioCampiData(TDataSet* ADataSet, bool ASaltaRowVersion) {
  if (!ADataSet) return;
  // The values are written into the current record, so the caller must have the dataset in edit or
  // insert state.
  for (TXField* f : ADataSet->Fields()) {
    if (f->DataType() != ftDateTime && f->DataType() != ftTimeStamp) continue;
    // Tested before the null check, so a row version that is to be skipped also stays null when it
    // is null.
    if (ASaltaRowVersion && f->FieldName().compare(QLatin1String("BRVRowVersion"), Qt::CaseInsensitive) == 0) continue;
    // A null date does not stay null: it is replaced by the zero date.
    if (f->IsNull()) {
      f->SetAsDateTime(XZeroDateTime());
      continue;
    }
    const QDateTime value = f->AsDateTime();
    // Only the day is kept: 5 March at 14:30 becomes 5 March without its time.
    f->SetAsDateTime(XDateTime(value.date()));
  }
}

// ---------------------------------------------------------------------------

TFXzqvAgentiDMElaborazioni::TFXzqvAgentiDMElaborazioni(QObject* owner, TXDatabase* database)
    : TXDataModule(owner), database_(database) {
  setObjectName(QStringLiteral("FXzqvAgentiDMElaborazioni"));
  if (defaultPause()) puntoDiPausa_ = defaultPause();
  // Looked up directly because Database() raises when there is none; here the lookups are then
  // simply created without a connection.
  TXDatabase* db = database_ ? database_ : BRVSession().GetDatabaseByName(QStringLiteral("GlobalDatabase"));
  // Each lookup has the module as parent, so Qt deletes it together with the module.
  auto lookup = [&](const char* name, const char* table) {
    auto* t = new TXlkTable(this);
    t->SetName(QString::fromLatin1(name));
    t->SetTableName(QString::fromLatin1(table));
    if (db) t->SetSQLConnection(db);
    return t;
  };
  lkFVAgenti = lookup("lkFVAgenti", "FVAgenti");
  lkFVCategorie = lookup("lkFVCategorie", "FVCategorie");
  lkFVAutomezzi = lookup("lkFVAutomezzi", "FVAutomezzi");
  lkFVListeArticoli = lookup("lkFVListeArticoli", "FVListeArticoli");
  lkFvClienti = lookup("lkFvClienti", "FVClienti");
  lkFVGiriVisite = lookup("lkFVGiriVisite", "FVGiriVisite");
  lkFvDispositivi = lookup("lkFvDispositivi", "FVDispositivi");
  lkFVListeArticoliD = lookup("lkFVListeArticoliD", "FVListeArticoliD");
  lkFVGiriVisiteT = lookup("lkFVGiriVisiteT", "FVGiriVisiteT");
  lkFVGiriVisiteD = lookup("lkFVGiriVisiteD", "FVGiriVisiteD");
  lkAgentiCausali = lookup("lkAgentiCausali", "FVAgentiCausali");
  LkFVGruppiClienti = lookup("LkFVGruppiClienti", "FVGruppiClienti");
  // A second lookup on FVDispositivi beside lkFvDispositivi; the two are separate objects.
  lkDispositivi = lookup("lkDispositivi", "FVDispositivi");
  lkTipiStampanti = lookup("lkTipiStampanti", "FVTavoTipoStampanti");
  // The staging queries start without connection or SQL: openStaging gives them both each time
  // they are opened.
  cdsDocumentiT = staging("cdsDocumentiT");
  cdsDocumentiR = staging("cdsDocumentiR");
  cdsDocumentiRDett = staging("cdsDocumentiRDett");
  cdsClienti = staging("cdsClienti");
  cdsIncassi = staging("cdsIncassi");

  // The error list of refused collections, filled in memory.
  cdsIncassiStampa = new TXCustomClientDataSet(this);
  cdsIncassiStampa->SetName(QStringLiteral("cdsIncassiStampa"));
  // The definitions have to be complete before CreateDataSet builds the table from them.
  auto& defs = cdsIncassiStampa->FieldDefs();
  defs.Add(QStringLiteral("NumDocZT4"), ftWideString, 20);
  defs.Add(QStringLiteral("DataDocZT4"), ftDateTime);
  defs.Add(QStringLiteral("NumeroDocumento"), ftWideString, 20);
  defs.Add(QStringLiteral("DataDocumento"), ftDateTime);
  defs.Add(QStringLiteral("DataIncasso"), ftDateTime);
  defs.Add(QStringLiteral("IdCliente"), ftWideString, 8);
  defs.Add(QStringLiteral("ImportoIncassato"), ftFloat);
  defs.Add(QStringLiteral("DataValuta"), ftDateTime);
  defs.Add(QStringLiteral("EstremiPag"), ftWideString, 20);
  // AggiungiErroreIncasso cuts its text to the same 255 characters; change the two together.
  defs.Add(QStringLiteral("Errore"), ftWideString, 255);
  cdsIncassiStampa->CreateDataSet();

  TRSClienti = moduleconnection::Client(this, "TRSClienti", "Clienti", "IdContoTp = ''");
  TRSDestinazioni = moduleconnection::Client(this, "TRSDestinazioni", "Destinazioni", "IdContoTp = ''");
  TRSFVClienti = moduleconnection::Client(this, "TRSFVClienti", "FVClienti", "IdConto = ''");
  TRSRicReintegri = moduleconnection::Client(this, "TRSRicReintegri", "FVTMPTavoAgentiRicReintegro", "IDGUI = ''");
  TRSInventarioGiacT = moduleconnection::Client(this, "TRSInventarioGiacT", "InventarioGiacT", "IdCodInventario = ''");
  TRSInventarioGiac = moduleconnection::Client(this, "TRSInventarioGiac", "InventarioGiac", "IdProdotto = ''");
  TRSClienti->OnNewRecord = [this](TDataSet* ds) { TRSClientiNewRecord(ds); };
  TRSClienti->BeforePost = [this](TDataSet* ds) { TRSClientiBeforePost(ds); };
  TRSDestinazioni->OnNewRecord = [this](TDataSet* ds) { TRSDestinazioniNewRecord(ds); };
  TRSFVClienti->OnNewRecord = [this](TDataSet* ds) { TRSFVClientiNewRecord(ds); };

  // Runs last, when the datasets above exist. Called from a constructor, it resolves to this
  // class's version and not to an override in a subclass.
  XDataModuleCreate();
}

TFXzqvAgentiDMElaborazioni::~TFXzqvAgentiDMElaborazioni() {
  // The test matters when more than one module exists: destroying another one must not clear the
  // pointer to the shared one.
  if (FXzqvAgentiDMElaborazioni == this) FXzqvAgentiDMElaborazioni = nullptr;
}

TXZT4Config& TFXzqvAgentiDMElaborazioni::Config() {
  // The program's store wins whenever it exists, even if the module has already made its own. The
  // private one is built on first need and then kept, so its contents last until
  // rinnovaConfigurazione clears them.
  if (XZT4Config) return *XZT4Config;
  if (!config_) config_ = std::make_unique<TXZT4Config>(Database());
  return *config_;
}

void TFXzqvAgentiDMElaborazioni::rinnovaConfigurazione() {
  // The module's own store reads the table again at each import; the
  // program's store is the company initialisation's.
  if (config_) config_->Clear();
}

TFXzqvAgentiDMAgenti& TFXzqvAgentiDMElaborazioni::Agenti() {
  // Same preference as in Config(): the shared module first, otherwise a private one made on first
  // use. It is a child of this module and works on the same database_, which may be null.
  if (FXzqvAgentiDMAgenti) return *FXzqvAgentiDMAgenti;
  if (!agenti_) agenti_ = new TFXzqvAgentiDMAgenti(this, database_);
  return *agenti_;
}

TXlkTable* TFXzqvAgentiDMElaborazioni::Lookup(const QString& ATabella) {
  // These four names are compared with exact case and are served by the base module when it is
  // loaded; that lookup belongs to DMIBase and not to this module.
  if (DMIBase) {
    if (ATabella == QLatin1String("Mastri")) return DMIBase->lkMastri;
    if (ATabella == QLatin1String("Nazioni")) return DMIBase->lkNazioni;
    if (ATabella == QLatin1String("Articoli")) return DMIBase->lkArticoli;
    if (ATabella == QLatin1String("Clienti")) return DMIBase->lkClienti;
  }
  // The reference points into the cache itself, so assigning t below stores the new lookup. Keys
  // are lower case: "FVAgenti" and "fvagenti" share one lookup, which keeps the name as first
  // written.
  TXlkTable*& t = lookups_[ATabella.toLower()];
  if (!t) {
    t = new TXlkTable(this);
    t->SetName(QStringLiteral("lk") + ATabella);
    t->SetTableName(ATabella);
    t->SetSQLConnection(&Database());
  }
  return t;
}

void TFXzqvAgentiDMElaborazioni::riapriClientTable(TXClientTable* t) {
  // Closed first: each import reads the table's structure on its own connection.
  ChiudiClientTable(t);
  // The connection is set while the table is closed, before Open uses it.
  t->SetDBConnection(&Database());
  t->Open();
}

TXDatabase& TFXzqvAgentiDMElaborazioni::Database() const {
  if (database_) return *database_;
  // Searched anew on each call and not cached, so the session's current database is used. Raising
  // instead of returning null lets callers take a reference without a test.
  TXDatabase* db = BRVSession().GetDatabaseByName(QStringLiteral("GlobalDatabase"));
  if (!db) throw XException(QStringLiteral("Database della ditta non disponibile!"));
  return *db;
}

void TFXzqvAgentiDMElaborazioni::SetPuntoDiPausaPredefinito(PuntoDiPausa hook) { defaultPause() = std::move(hook); }

TXQuery* TFXzqvAgentiDMElaborazioni::staging(const char* name) {
  auto* q = new TXQuery(this);
  q->SetName(QString::fromLatin1(name));
  return q;
}

void TFXzqvAgentiDMElaborazioni::XDataModuleCreate() {
  // The version is shared by the process, so creating another module resets it to this value
  // before the table is read again.
  SetProgramVersion(999999);
  FFlAutomatico = true;
  TXDatabase* db = database_ ? database_ : BRVSession().GetDatabaseByName(QStringLiteral("GlobalDatabase"));
  // Without a connected database the method ends here, with 999999 in place and automatic mode on.
  if (!db || !db->Connected()) return;
  // A missing or unreadable version table leaves 999999; under a savepoint,
  // so an open PostgreSQL transaction survives the failure.
  db->RunIgnoringErrors([&] {
    QSqlQuery q = db->ExecSQL(QStringLiteral("SELECT * FROM Versione"));
    // An empty table leaves 999999 as well, but a VersionePGM that is not a number is read as 0.
    if (q.next()) SetProgramVersion(q.value(QStringLiteral("VersionePGM")).toInt());
  });
}

// ---- the imports' driver (each import lives in its own file).

bool TFXzqvAgentiDMElaborazioni::EseguiImportazione(const QString& IdDispositivo, const QString& IdAgente,
                                                    const QDateTime& ADataElaborazione, bool AFlautomatico) {
  // Replaces the true set at creation and is not restored at the end of the run.
  FFlAutomatico = AFlautomatico;
  // Each import catches its own failures; one that still raises counts as
  // failed and never stops the later ones.
  auto run = [&](const QString& punto, const std::function<bool()>& step) {
    // The pause stands outside the try block: an exception raised there would leave the driver and
    // skip the remaining imports.
    Pausa(punto);
    try {
      // The import's own false is passed on without a message here; the driver shows one only for
      // exceptions.
      return step();
    } catch (const EAbort&) {
      return false;
    } catch (const std::exception& e) {
      MostraMessaggio(MessaggioDi(e), mtWarning, {mbOK});
      return false;
    }
  };
  // The customers run before the documents and collections, whose staged rows refer to customers
  // through IdCliente.
  bool ok = run(QStringLiteral("Clienti"), [&] { return EseguiImportazioneClienti(IdDispositivo, IdAgente); });
  // run() stands to the left of && on purpose: with "ok && run(...)" a failed first import would
  // short-circuit and the later ones would not start. If Clienti fails and the other three
  // succeed, all four have run and the result is false.
  ok = run(QStringLiteral("RichiesteReintegro"),
           [&] { return EseguiImportazioneRichiesteReintegro(IdDispositivo, IdAgente); }) &&
       ok;
  ok = run(QStringLiteral("Documenti"), [&] { return EseguiImportazioneDocumenti(IdDispositivo, IdAgente); }) && ok;
  ok = run(QStringLiteral("Incassi"),
           [&] { return EseguiImportazioneIncassi(IdDispositivo, IdAgente, ADataElaborazione); }) &&
       ok;
  return ok;
}

// ---- shared operations

int TFXzqvAgentiDMElaborazioni::EliminaDocumentoTMP(const QString& IdDispositivo, int AKTesta) {
  TXDatabase& db = Database();
  const QVariantMap p{{QStringLiteral("IdDispositivo"), IdDispositivo}, {QStringLiteral("KTesta"), AKTesta}};
  // The details of this device's rows of this head only: the row table is
  // filtered by the device too (another device's rows share the keys).
  // Prepared once per connection: the import runs these for every document.
  const auto nessunRisultato = [](QSqlQuery&) {};
  // The order of the three deletes matters. This one finds its details through FVTMPDocumentiR, so
  // with the rows deleted first the subquery would be empty and the details would stay behind.
  db.WithStatement(QStringLiteral("DELETE FROM FVTMPDocumentiD WHERE IdDispositivo = :IdDispositivo AND KDocumentoR IN "
                                  "( SELECT DR.KDocumentoR FROM FVTMPDocumentiR DR WHERE DR.KDocumentoT = :KTesta "
                                  "AND DR.IdDispositivo = :IdDispositivo )"),
                   p, nessunRisultato);
  db.WithStatement(
      QStringLiteral("DELETE FROM FVTMPDocumentiR WHERE KDocumentoT = :KTesta AND IdDispositivo = :IdDispositivo"), p,
      nessunRisultato);
  int eliminate = 0;
  // Only the heads are counted: the result tells whether the document was there, not how many rows
  // and details went with it.
  db.WithStatement(
      QStringLiteral("DELETE FROM FVTMPDocumentiT WHERE KDocumentoT = :KTesta AND IdDispositivo = :IdDispositivo"), p,
      [&](QSqlQuery& q) { eliminate = q.numRowsAffected(); });
  Pausa(QStringLiteral("EliminaDocumentoTMP"));
  // Qt reports -1 when the number of affected rows is unknown; callers get 0 for that.
  return eliminate > 0 ? eliminate : 0;
}

int TFXzqvAgentiDMElaborazioni::CercaDocumentoEsterno(int ATipo, TDataSet* ADati) {
  // The record's own KRigo is the answer unless a matching document is found below.
  int result = ADati->FieldByName(QStringLiteral("KRigo"))->AsInteger();
  QString sql;
  if (ATipo == 0) {
    sql = QStringLiteral("SELECT KBolleCliT FROM BolleCliTeste");
  } else if (ATipo == 1) {
    sql = QStringLiteral("SELECT KFattCliT FROM FattureCliTeste");
  } else {
    // Only types 0 (delivery notes) and 1 (invoices) are searched; for others KRigo comes back
    // without a query.
    return result;
  }
  // The external number is composed as type, slash, number: type 1 and number 25 are searched as
  // "1/25". Customer and date must match too, and the date is compared for equality, so a
  // differing time of day is a different document.
  sql += QStringLiteral(" WHERE IdCliente = :IdConto AND NumDocEsterno = :NumDocEsterno AND DataDocEsterno = :Data");
  const QDateTime data = ADati->FieldByName(QStringLiteral("DataDocumento"))->AsDateTime();
  QSqlQuery q =
      Database().ExecSQL(sql, {{QStringLiteral("IdConto"), ADati->FieldByName(QStringLiteral("IdConto"))->AsString()},
                               {QStringLiteral("NumDocEsterno"),
                                ADati->FieldByName(QStringLiteral("TipoDocumento"))->AsString() + QLatin1Char('/') +
                                    ADati->FieldByName(QStringLiteral("NumeroDocumento"))->AsString()},
                               {QStringLiteral("Data"), data}});
  // A missing match or a key that is not positive leaves KRigo as the result.
  if (q.next() && q.value(0).toInt() > 0) result = q.value(0).toInt();
  return result;
}

QString TFXzqvAgentiDMElaborazioni::DsTipoOrigineIncasso(int flTipoOrigine) {
  // Used for the error list when the collection has no _dsTipoDocumento field; unknown origins
  // give an empty text.
  switch (flTipoOrigine) {
    case 0: return QStringLiteral("Scadenza su doc. ");
    case 1: return QStringLiteral("Fattura ");
    case 2: return QStringLiteral("Ddt ");
    default: return {};
  }
}

// Removes the rows only; the structure made in the constructor remains for the next errors.
void TFXzqvAgentiDMElaborazioni::SvuotaErroriIncassi() { cdsIncassiStampa->EmptyDataSet(); }

void TFXzqvAgentiDMElaborazioni::AggiungiErroreIncasso(TDataSet* ATesta, TDataSet* AIncasso, const QString& AErrore) {
  cdsIncassiStampa->Append();
  try {
    // The general copy comes first, because NumeroDocumento and IdCliente are then overwritten
    // with the texts prepared below; the other way round the copy would undo them.
    CopiaCampiRecord(cdsIncassiStampa, AIncasso, 0, 0, false);
    // A description already present on the collection is preferred to the one derived from
    // FlTipoOrigine.
    const TXField* tipo = AIncasso->FindField(QStringLiteral("_dsTipoDocumento"));
    const QString dsTipo =
        tipo ? tipo->AsString()
             : DsTipoOrigineIncasso(AIncasso->FieldByName(QStringLiteral("FlTipoOrigine"))->AsInteger());
    cdsIncassiStampa->FieldByName(QStringLiteral("NumeroDocumento"))
        ->SetAsString(dsTipo + QLatin1Char(' ') + TestoCampo(AIncasso, QStringLiteral("NumeroDocumento")));
    cdsIncassiStampa->FieldByName(QStringLiteral("IdCliente"))
        ->SetAsString(TestoCampo(AIncasso, QStringLiteral("IdCliente")));
    // The head is optional. With one, causal and number are joined by a slash, so causal "FT" and
    // number 123 give "FT/123"; without one, these two fields are not filled here.
    if (ATesta) {
      cdsIncassiStampa->FieldByName(QStringLiteral("NumDocZT4"))
          ->SetAsString(TestoCampo(ATesta, QStringLiteral("IdCausale")) + QLatin1Char('/') +
                        TestoCampo(ATesta, QStringLiteral("Numero")));
      cdsIncassiStampa->FieldByName(QStringLiteral("DataDocZT4"))
          ->SetAsDateTime(ATesta->FieldByName(QStringLiteral("DataDocumento"))->AsDateTime());
    }
    cdsIncassiStampa->FieldByName(QStringLiteral("Errore"))->SetAsString(AErrore.left(255));
    cdsIncassiStampa->Post();
  } catch (...) {
    // The half-filled record is cancelled before the exception goes on, so the list is not left in
    // insert state.
    cdsIncassiStampa->Cancel();
    throw;
  }
}

void TFXzqvAgentiDMElaborazioni::AssegnaContoIncasso(const QString& IdDispositivo, int ATipoDoc, TDataSet* ATesta) {
  // Other document types and a null head are left alone without an error. ATesta must otherwise be
  // in edit or insert state, as the account is written into its current record.
  if (ATipoDoc < 0 || ATipoDoc > 2 || !ATesta) return;
  TXDatabase& db = Database();
  // The account is reached in two steps, from the device to its agent and from the agent to
  // IdContoIncassi. If either record is missing, the method returns and the head keeps its
  // account.
  QSqlQuery dispositivo = db.ExecSQL(QStringLiteral("SELECT IdAgente FROM FVDispositivi WHERE IdDispositivo = :Id"),
                                     {{QStringLiteral("Id"), IdDispositivo}});
  if (!dispositivo.next()) return;
  QSqlQuery agente = db.ExecSQL(QStringLiteral("SELECT IdContoIncassi FROM FVAgenti WHERE IdAgente = :Id"),
                                {{QStringLiteral("Id"), dispositivo.value(0).toString()}});
  if (!agente.next()) return;
  const QString contoAgente = agente.value(0).toString().trimmed();
  TXField* conto = ATesta->FieldByName(QStringLiteral("IdContoIncasso"));
  // The agent's own account takes precedence; the fixed accounts are consulted only when it is
  // blank.
  if (!contoAgente.isEmpty()) {
    conto->SetAsString(contoAgente);
    return;
  }
  QString causale;
  // Only type 1 looks up an accounting causal. For types 0 and 2, or when the causal is not found,
  // LeggiContoFisso receives an empty one.
  if (ATipoDoc == 1) {
    QSqlQuery c = db.ExecSQL(QStringLiteral("SELECT IdCausaleCont FROM CausaliFattCli WHERE IdCausale = :Id"),
                             {{QStringLiteral("Id"), TestoCampo(ATesta, QStringLiteral("IdCausale"))}});
    if (c.next()) causale = c.value(0).toString().trimmed();
  }
  // For example, FlTipoAcconto 2 asks for IdCassaAssegni, while 5 has no fixed account and ends
  // the method with the head unchanged.
  const QString nome = contoFissoAcconto(ATesta->FieldByName(QStringLiteral("FlTipoAcconto"))->AsInteger());
  if (nome.isEmpty()) return;
  QString valore;
  LeggiContoFisso(nome, causale, valore);
  // Whatever LeggiContoFisso left in valore is written, an empty text included, which then
  // replaces the previous account.
  conto->SetAsString(valore);
}

// ---- staged rows

void TFXzqvAgentiDMElaborazioni::openStaging(TXQuery* q, const QString& sql, const QString& device,
                                             const QString& index) {
  // Closed first, so the same query object can be used for one device after another with a new
  // connection and text.
  q->Close();
  q->SetSQLConnection(&Database());
  q->SetSQLText(sql);
  // Every SQL text passed in must therefore contain the :IdDispositivo parameter.
  q->ParamByName(QStringLiteral("IdDispositivo"))->SetAsString(device);
  q->Open();
  // The index is applied to the opened rows, and the ranges of RigheDocumento and DettagliRiga
  // depend on it. Callers that read straight through pass an empty one.
  if (!index.isEmpty()) q->SetIndexFieldNames(index);
}

void TFXzqvAgentiDMElaborazioni::ApriDocumentiDispositivo(const QString& IdDispositivo) {
  // Asked once, so heads, rows and details come from the same set of queries.
  const bool standard = ModuloStandard();
  openStaging(cdsDocumentiT, QString::fromLatin1(standard ? kSqlTesteStandard : kSqlTeste), IdDispositivo,
              QStringLiteral("KTesta"));
  openStaging(cdsDocumentiR, QString::fromLatin1(standard ? kSqlRigheStandard : kSqlRighe), IdDispositivo,
              QStringLiteral("KTesta"));
  // The field order has to match the values DettagliRiga passes: head first, then row.
  openStaging(cdsDocumentiRDett, QString::fromLatin1(standard ? kSqlDettagliStandard : kSqlDettagli), IdDispositivo,
              QStringLiteral("KTesta;KRiga"));
}

void TFXzqvAgentiDMElaborazioni::RigheDocumento(int AKTesta) {
  // Both limits are equal, so with 12 only the rows of head 12 remain visible. The range stays in
  // force until it is set again or the query is reopened, and a head without rows leaves the
  // dataset empty.
  cdsDocumentiR->SetRange({AKTesta}, {AKTesta});
  cdsDocumentiR->First();
}

void TFXzqvAgentiDMElaborazioni::DettagliRiga(int AKTesta, int AKRiga) {
  // The row key is given together with its head, in the order of the KTesta;KRiga index. This call
  // does not depend on the range set by RigheDocumento, since the details are a separate query.
  cdsDocumentiRDett->SetRange({AKTesta, AKRiga}, {AKTesta, AKRiga});
  cdsDocumentiRDett->First();
}

void TFXzqvAgentiDMElaborazioni::ApriClientiDispositivo(const QString& IdDispositivo) {
  QStringList names;
  // The SELECT is built from the shared column list, so the query and the tags set below cannot
  // drift apart.
  for (const auto& c : ColonneClientiStaging()) names << QString::fromLatin1(c.nome);
  openStaging(cdsClienti,
              QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) +
                  QStringLiteral(" FROM FVTMPClienti WHERE IdDispositivo = :IdDispositivo"),
              IdDispositivo, QString());
  // The tags can be set only after opening, when the fields exist, and are set again at each
  // opening.
  for (const auto& c : ColonneClientiStaging()) {
    if (TXField* f = cdsClienti->FindField(QLatin1StringView(c.nome))) f->SetTag(c.tag);
  }
}

void TFXzqvAgentiDMElaborazioni::ApriIncassiDispositivo(const QString& IdDispositivo) {
  // No index is set, so the rows keep the order of the SQL: by document, then by collection.
  openStaging(cdsIncassi, QString::fromLatin1(ModuloStandard() ? kSqlIncassiStandard : kSqlIncassi), IdDispositivo,
              QString());
}

// ---------------------------------------------------------------------------

TFXzqvAgentiDMElaborazioni* CreaDMElaborazioni(QObject* owner) {
  // An existing module is returned as it is, and owner is then ignored: its lifetime stays with
  // the owner of the first call.
  if (FXzqvAgentiDMElaborazioni) return FXzqvAgentiDMElaborazioni;
  auto* m = XCreaDataModule<TFXzqvAgentiDMElaborazioni>(TFXzqvAgentiDMElaborazioni::kNomeClasse, owner);
  if (!m) throw XException(QStringLiteral("Impossibile creare il modulo di importazione dei dati dei dispositivi!"));
  // Stored only after a successful creation, so a failed attempt leaves the pointer null and the
  // next call tries again.
  FXzqvAgentiDMElaborazioni = m;
  return m;
}

TXzqvImportaDati ImportCallback(TFXzqvAgentiDMElaborazioni& module) {
  // The module is captured by reference: the returned function must not be called after the module
  // has been destroyed.
  return [&module](const QString& dispositivo, const QString& agente, const QDateTime& data, bool automatico) {
    return module.EseguiImportazione(dispositivo, agente, data, automatico);
  };
}
