// The engine object: components, the one instance, the option copies and
// the kind table. The steps live in the .Testa, .Righe, .Orc, .Ddt, .Fat,
// .Mag and .Driver files.

#include "agents/import/XzqvAgentiDMGeneraDocumenti.h"

#include "agents/import/XzqvAgentiDMElaborazioni.h"
#include "agents/import/XzqvAgentiDMGeneraDocumenti.Support.h"
#include "erp/base/ModuleConnection.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XQuery.h"
#include "framework/shell/KMessages.h"

#include <QCoreApplication>
#include <QPointer>
#include <atomic>

namespace {

// Sets up the datasets the document steps share and picks the right ones for a document kind. The
// constructor first creates the components and then links them to a connection; SetDatabase and
// InitVariabiliCFG repeat that link later. A kind number leads to table names through a constant
// table and to live datasets through switches, and an unknown kind gives null in both. One shared
// instance is built on demand and remembered through a guarded pointer, so its destruction
// elsewhere is noticed. The option copies change only when InitVariabiliCFG runs, so it must come
// before the steps that read them.
QPointer<TFXzqvAgentiDMGeneraDocumenti>& istanza() {
  static QPointer<TFXzqvAgentiDMGeneraDocumenti> engine;
  return engine;
}

// Atomic, so the flag can be set in one thread and read in another without a lock. It stays false
// until SetMainFormPresente is called.
std::atomic<bool>& mainFormPresente() {
  static std::atomic<bool> presente{false};
  return presente;
}

// The values follow the member order of TDatiTipoDocumento. DatiTipoDocumento hands out pointers
// into this array, so it must stay static and constant. The quantity column has to agree with
// CampoQuantitaRigo, which repeats the rule in code: kinds 2 and 4 use QuantitaOrd, the others
// listed here Quantita.
const TFXzqvAgentiDMGeneraDocumenti::TDatiTipoDocumento kTipi[] = {
    {0, "DDT", "BolleCliTeste", "BolleCliRighe", "BolleCliTot", "KBolleCliT", "KBolleCliR", "Quantita"},
    {1, "FAT", "FattureCliTeste", "FattureCliRighe", "FattureCliTot", "KFattCliT", "KFattCliR", "Quantita"},
    {2, "ORC", "OrdiniCliTeste", "OrdiniCliRighe", "OrdiniCliTot", "KOrdiniCliT", "KOrdiniCliR", "QuantitaOrd"},
    {4, "OFC", "OfferteCliTeste", "OfferteCliRighe", "OfferteCliTot", "KOfferteCliT", "KOfferteCliR", "QuantitaOrd"},
    {99, "MAG", "MovMagazzinoT", "MovMagazzino", "", "", "KMovMag", "Quantita"},
};

}  // namespace

TFXzqvAgentiDMGeneraDocumenti::TFXzqvAgentiDMGeneraDocumenti(QObject* owner, TXDatabase* database)
    : TXZT4DataModule(owner), database_(database) {
  setObjectName(QStringLiteral("FXzqvAgentiDMGeneraDocumenti"));
  // Must come before CollegaDataset, which needs the datasets to exist on the module.
  CreaComponenti();
  generadoc::CollegaDataset(this, database_);
}

TFXzqvAgentiDMGeneraDocumenti::~TFXzqvAgentiDMGeneraDocumenti() = default;

// The third argument of each call is the table's empty-set condition, so a dataset opens without
// rows and is ready for appending. The totals tables are filtered on the key of the head, not on
// one of their own.
void TFXzqvAgentiDMGeneraDocumenti::CreaComponenti() {
  auto client = [this](const char* name, const char* table, const char* empty) {
    return moduleconnection::Client(this, name, table, empty);
  };
  TRSOfferteTC = client("TRSOfferteTC", "OfferteCliTeste", "KOfferteCliT = -1");
  TRSOfferteRC = client("TRSOfferteRC", "OfferteCliRighe", "KOfferteCliR = -1");
  TRSOfferteTotC = client("TRSOfferteTotC", "OfferteCliTot", "KOfferteCliT = -1");
  TRSOrdiniTC = client("TRSOrdiniTC", "OrdiniCliTeste", "KOrdiniCliT = -1");
  TRSOrdiniRC = client("TRSOrdiniRC", "OrdiniCliRighe", "KOrdiniCliR = -1");
  TRSOrdiniTotC = client("TRSOrdiniTotC", "OrdiniCliTot", "KOrdiniCliT = -1");
  TRSBolleTC = client("TRSBolleTC", "BolleCliTeste", "KBolleCliT = -1");
  TRSBolleRC = client("TRSBolleRC", "BolleCliRighe", "KBolleCliR = -1");
  TRSBolleTotC = client("TRSBolleTotC", "BolleCliTot", "KBolleCliT = -1");
  TRSFattureTC = client("TRSFattureTC", "FattureCliTeste", "KFattCliT = -1");
  TRSFattureRC = client("TRSFattureRC", "FattureCliRighe", "KFattCliR = -1");
  TRSFattureTotC = client("TRSFattureTotC", "FattureCliTot", "KFattCliT = -1");
  TRSMovMagT = client("TRSMovMagT", "MovMagazzinoT", "Esercizio = -1");
  TRSMovMag = client("TRSMovMag", "MovMagazzino", "KMovMag = -1");
  TRSMovMagD = client("TRSMovMagD", "MovMagazzinoD", "KMovMag = -1");
  TRSDettQtaDoc = client("TRSDettQtaDoc", "DettQtaDoc", "KDettQta = -1");
  TRSProtDoc = client("TRSProtDoc", "ProtDocumenti", "Anno = -1");
  TRSProtIVA = client("TRSProtIVA", "ProtIVA", "Anno = -1");
  TRSProtMagazzino = client("TRSProtMagazzino", "ProtMagazzino", "Esercizio = -1");
  TRSEsistenzeArt = client("TRSEsistenzeArt", "EsistenzeArt", "IdProdotto = ''");
  TRSLottiSaldi = client("TRSLottiSaldi", "LottiSaldi", "IdProdotto = ''");
  TRSPartiteMaga = client("TRSPartiteMaga", "PartiteMaga", "IdProdotto=''");
  TRSLotti = client("TRSLotti", "Lotti", "IdLotto = ''");

  TRSQAppo = new TXQuery(this);
  TRSQAppo->SetName(QStringLiteral("TRSQAppo"));
  qRigheDoc = new TXQuery(this);
  qRigheDoc->SetName(QStringLiteral("qRigheDoc"));
  TavoMatricoleCDS = new TXQuery(this);
  TavoMatricoleCDS->SetName(QStringLiteral("TavoMatricoleCDS"));
  TavoMatricoleCDS->SetXSQL(
      {QStringLiteral("SELECT *"), QStringLiteral("FROM MatDettMatricole"), QStringLiteral("{WHERE XWHERE}")});
}

// Resolved again at each call instead of being cached, so a null database_ follows the company
// connection of the moment.
TXDatabase& TFXzqvAgentiDMGeneraDocumenti::Database() const { return moduleconnection::Resolve(database_); }

void TFXzqvAgentiDMGeneraDocumenti::SetDatabase(TXDatabase* database) {
  // Only direct children are visited, and those that are not datasets are skipped. Closing comes
  // before the switch so that no open dataset keeps rows of the old connection; nothing is
  // reopened here.
  for (QObject* child : children()) {
    if (auto* ds = dynamic_cast<TDataSet*>(child)) {
      if (ds->Active()) ds->Close();
    }
  }
  database_ = database;
  generadoc::CollegaDataset(this, database_);
}

TFXzqvAgentiDMGeneraDocumenti* TFXzqvAgentiDMGeneraDocumenti::Instance() {
  // Taken by reference, so the assignment below updates the shared pointer itself. Being a
  // QPointer, it turns null when the application object destroys the engine, and the next call
  // then builds a new one.
  auto& engine = istanza();
  if (!engine) {
    const TXDataModuleClass cls = GetClasseDataModule(DataModuleClassOf<TFXzqvAgentiDMGeneraDocumenti>(kNomeClasse));
    TXDataModule* m = XCreaDataModule(cls, QCoreApplication::instance());
    auto* typed = dynamic_cast<TFXzqvAgentiDMGeneraDocumenti*>(m);
    // Reached when the class registered under the name does not derive from this one, or when no
    // module came back. Nothing has been stored yet, so a later call tries again.
    if (!typed) {
      delete m;
      throw XException(QStringLiteral("Impossibile creare il modulo di generazione documenti!"));
    }
    engine = typed;
  }
  return engine.data();
}

// The second argument counts only for invoices: (1, false) gives 9 and (1, true) gives 8, while a
// delivery note gives 8 either way.
int TFXzqvAgentiDMGeneraDocumenti::FlagTestConto(int Tipo, bool emissioneDifferita) const {
  if (Tipo == tdFAT) return emissioneDifferita ? 8 : 9;
  return 8;
}

// The limit is inclusive: 50300 answers true, 50299 false.
bool TFXzqvAgentiDMGeneraDocumenti::UsaQtaImballo() const { return ProgramVersion() >= 50300; }

// Instance is static and cannot be overridden, so a derived engine with its own Instance overrides
// this method to be the one driven.
TFXzqvAgentiDMGeneraDocumenti* TFXzqvAgentiDMGeneraDocumenti::IstanzaDriver() const { return Instance(); }

// With no instance the delete acts on null and does nothing. Pointers obtained earlier from
// Instance are dangling afterwards; the next Instance call makes a new engine.
void TFXzqvAgentiDMGeneraDocumenti::LiberaIstanza() {
  auto& engine = istanza();
  delete engine.data();
  engine.clear();
}

void TFXzqvAgentiDMGeneraDocumenti::InitVariabiliCFG() {
  // A connection given at creation stays; otherwise the company connection
  // of the moment (the object outlives a change of company).
  generadoc::CollegaDataset(this, database_);
  TXZT4Config& cfg = generadoc::Configurazione(Database());
  // Resets the whole record, so commission data left by the previous document cannot reach the
  // next one. It must precede the two flags set below.
  ProvvInfo = TProvvInfo{};
  ProvvInfo.FlProvvRigo = cfg.BPRA01()->FlProvvRigo();
  ProvvInfo.FlAgentiRigo = cfg.BPRA01()->FlAgentiRigo();
  FlGesContropart = cfg.SVEN01()->FlGesContropart();
  NumDayVal = cfg.SOFC01()->NumDayVal();
  SOFC_FlImportaDSEstesa = cfg.SOFC01()->FlImportaDsEstesa();
  GesFornitore = cfg.SBAS01()->FlFornitoreOffOrd();
  SORC_FlImportaDSEstesa = cfg.SORC01()->FlImportaDsEstesa();
  SVEN_FlImportaDSEstesa = cfg.SVEN01()->FlImportaDsEstesa();
  TipoRigoPS = cfg.SBAS01()->TipoRigoPS();
  FlDettCosti = cfg.SVEN01()->FlGesDettCosti();
  GesDateComp = cfg.SVEN01()->FlDateComp();
}

// Kinds used only as variants inside the steps have no entry: 12 and 991 both give null, so
// callers must test the result.
const TFXzqvAgentiDMGeneraDocumenti::TDatiTipoDocumento* TFXzqvAgentiDMGeneraDocumenti::DatiTipoDocumento(int Tipo) {
  for (const auto& t : kTipi)
    if (t.Tipo == Tipo) return &t;
  return nullptr;
}

TXClientTable* TFXzqvAgentiDMGeneraDocumenti::TabellaTeste(int Tipo) const {
  switch (Tipo) {
    case tdDDT: return TRSBolleTC;
    case tdFAT: return TRSFattureTC;
    case tdORC: return TRSOrdiniTC;
    case tdOFC: return TRSOfferteTC;
    case tdMAG: return TRSMovMagT;
    default: return nullptr;
  }
}

TXClientTable* TFXzqvAgentiDMGeneraDocumenti::TabellaRighe(int Tipo) const {
  switch (Tipo) {
    case tdDDT: return TRSBolleRC;
    case tdFAT: return TRSFattureRC;
    case tdORC: return TRSOrdiniRC;
    case tdOFC: return TRSOfferteRC;
    case tdMAG: return TRSMovMag;
    default: return nullptr;
  }
}

// Offers, orders and delivery notes share one numbering dataset, so reopening or moving it for one
// of these kinds affects the others.
TXClientTable* TFXzqvAgentiDMGeneraDocumenti::TabellaProtocolli(int Tipo) const {
  switch (Tipo) {
    case tdDDT:
    case tdORC:
    case tdOFC: return TRSProtDoc;
    case tdFAT: return TRSProtIVA;
    case tdMAG: return TRSProtMagazzino;
    default: return nullptr;
  }
}

// Stock movements fall to the default and give null, in line with their empty TabellaTot in the
// kind table.
TXClientTable* TFXzqvAgentiDMGeneraDocumenti::TabellaTotali(int Tipo) const {
  switch (Tipo) {
    case tdDDT: return TRSBolleTotC;
    case tdFAT: return TRSFattureTotC;
    case tdORC: return TRSOrdiniTotC;
    case tdOFC: return TRSOfferteTotC;
    default: return nullptr;
  }
}

// Also accepts kinds outside the table: 12 gives QuantitaOrd, while 991 falls through to Quantita
// like an invoice.
QString TFXzqvAgentiDMGeneraDocumenti::CampoQuantitaRigo(int Tipo) {
  return (Tipo == 2 || Tipo == 4 || Tipo == 12) ? QStringLiteral("QuantitaOrd") : QStringLiteral("Quantita");
}

// Accepts null, so the result of the Tabella methods can be passed directly even for a kind
// without that dataset. A closed table is simply opened.
void TFXzqvAgentiDMGeneraDocumenti::RiapriVuota(TXClientTable* tabella) {
  if (!tabella) return;
  // Open already, with nobody watching its opens: emptied in memory, as a
  // new open would leave it, without a statement (every row of a document
  // asks).
  if (tabella->Active() && !tabella->BeforeOpen && !tabella->AfterOpen && !tabella->BeforeClose &&
      !tabella->AfterClose) {
    // Emptying in memory fires no open or close events, which is why a single handler among the
    // four is enough to force the real close and open below.
    tabella->Svuota();
    return;
  }
  if (tabella->Active()) {
    // A row still being entered or edited is dropped before the close, not posted.
    if (tabella->State() == dsInsert || tabella->State() == dsEdit) tabella->Cancel();
    tabella->Close();
  }
  tabella->Open();
}

bool TFXzqvAgentiDMGeneraDocumenti::MainFormPresente() { return mainFormPresente().load(); }
void TFXzqvAgentiDMGeneraDocumenti::SetMainFormPresente(bool presente) { mainFormPresente().store(presente); }

// Only shows the text; it does not end the step, so the caller still has to return false itself.
void TFXzqvAgentiDMGeneraDocumenti::Avviso(const QString& testo) const { MostraMessaggio(testo, mtWarning, {mbOK}); }

void TFXzqvAgentiDMGeneraDocumenti::Informazione(const QString& testo) const {
  MostraMessaggio(testo, mtInformation, {mbOK});
}
