/*
 * Gives the document steps their common ground: reaching the shared business modules, binding
 * datasets to a connection, and reading or writing a field by name. The plain setters go through
 * Campo, so a missing field raises, while the SeEsiste variants skip it. Passo then turns an
 * ordinary exception from a step's body into a warning. The engine's own configuration store lives
 * in function-level statics, so it outlasts a call and is shared by its callers.
 */
#include "agents/import/XzqvAgentiDMGeneraDocumenti.Support.h"

#include "erp/accounting/DMI_BPra.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/DMI_Base.h"
#include "erp/documents/DMI_SBas.h"
#include "erp/documents/DMI_SOfc.h"
#include "erp/documents/DMI_SOrc.h"
#include "erp/documents/DMI_SVen.h"
#include "erp/stock/DMI_BMag.h"
#include "erp/base/Currencies.h"
#include "erp/base/SqlRowReader.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

#include <QObject>
#include <memory>

namespace generadoc {

namespace {
std::unique_ptr<TXZT4Config>& configPropria() {
  static std::unique_ptr<TXZT4Config> cfg;
  return cfg;
}
// Holds only the address the own store was built on, to compare later; it does not own the
// database.
TXDatabase*& configDatabase() {
  static TXDatabase* db = nullptr;
  return db;
}
}  // namespace

namespace {
template <class T>
T& Modulo(T* m, const char* nome) {
  // Raising here turns an absent module into a readable message, such as "Modulo DMISBas non
  // disponibile", before the pointer is dereferenced.
  if (!m) throw XException(QStringLiteral("Modulo %1 non disponibile").arg(QString::fromLatin1(nome)));
  return *m;
}
}  // namespace

TDMIBase& Base() { return Modulo(DMIBase, "DMIBase"); }
TDMIBbas& Bbas() { return Modulo(DMIBbas, "DMIBbas"); }
TDMISBas& SBas() { return Modulo(DMISBas, "DMISBas"); }
TDMISVen& SVen() { return Modulo(DMISVen, "DMISVen"); }
TDMISOrc& SOrc() { return Modulo(DMISOrc, "DMISOrc"); }
TDMISOfc& SOfc() { return Modulo(DMISOfc, "DMISOfc"); }
TDMIBMag& BMag() { return Modulo(DMIBMag, "DMIBMag"); }
TDMIBPra& BPra() { return Modulo(DMIBPra, "DMIBPra"); }

void CollegaDataset(QObject* module, TXDatabase* given) {
  TXDatabase* target = given ? given : BRVSession().GetDatabaseByName(QStringLiteral("GlobalDatabase"));
  for (QObject* child : module->children()) {
    if (auto* lk = dynamic_cast<TXlkTable*>(child)) {
      // An open dataset keeps the connection it was opened on; only closed ones are moved.
      if (!lk->Active()) lk->SetSQLConnection(target);
    } else if (auto* ds = dynamic_cast<TXDataSet*>(child)) {
      if (!ds->Active()) ds->SetDatabase(target);
    }
  }
}

TXZT4Config& Configurazione(TXDatabase& db) {
  // When the program has its own store it wins and `db` is ignored.
  if (XZT4Config) return *XZT4Config;
  auto& own = configPropria();
  // Another database address rebuilds the store and destroys the previous one, so a returned
  // reference must not be kept across a call with a different database.
  if (!own || configDatabase() != &db) {
    own = std::make_unique<TXZT4Config>(db);
    configDatabase() = &db;
  }
  return *own;
}

void RinnovaConfigurazione() {
  // Empties the own store without destroying it, so references to it stay valid; the program's
  // store is not touched.
  if (configPropria()) configPropria()->Clear();
}

TXField* Campo(TDataSet* ds, const QString& nome) {
  // A null dataset is reported just like a missing field.
  TXField* f = ds ? ds->FindField(nome) : nullptr;
  if (!f) throw XException(QStringLiteral("Campo <%1> non trovato").arg(nome));
  return f;
}

bool HaCampo(TDataSet* ds, const QString& nome) { return ds && ds->FindField(nome); }

DayNumber Giorno(TDataSet* ds, const QString& nome) { return sqlrows::FieldDay(ds, nome); }

void SetTesto(TDataSet* ds, const QString& nome, const QString& valore) { Campo(ds, nome)->SetAsString(valore); }
void SetIntero(TDataSet* ds, const QString& nome, int valore) { Campo(ds, nome)->SetAsInteger(valore); }
void SetValore(TDataSet* ds, const QString& nome, long double valore) { Campo(ds, nome)->SetAsFloat(valore); }

void SetGiorno(TDataSet* ds, const QString& nome, DayNumber giorno) {
  TXField* f = Campo(ds, nome);
  if (giorno == 0)
    f->Clear();
  else
    f->SetAsDateTime(dateTimeFromDayNumber(giorno));
}

void SetTestoSeEsiste(TDataSet* ds, const QString& nome, const QString& valore) {
  if (TXField* f = ds ? ds->FindField(nome) : nullptr) f->SetAsString(valore);
}

void SetInteroSeEsiste(TDataSet* ds, const QString& nome, int valore) {
  if (TXField* f = ds ? ds->FindField(nome) : nullptr) f->SetAsInteger(valore);
}

void CopiaValore(TDataSet* da, const QString& campoDa, TDataSet* a, const QString& campoA) {
  TXField* s = Campo(da, campoDa);
  TXField* t = Campo(a, campoA);
  // A null source stays null in the target instead of passing through a value conversion.
  if (s->IsNull())
    t->Clear();
  else
    t->SetValue(s->Value());
}

void InModifica(TDataSet* ds) {
  if (ds->State() != dsEdit && ds->State() != dsInsert) ds->Edit();
}

bool InInserimentoOModifica(TDataSet* ds) { return ds->State() == dsEdit || ds->State() == dsInsert; }

bool Passo(const std::function<bool()>& corpo) {
  return EsitoRegola([](const QString& testo) { MostraMessaggio(testo, mtWarning, {mbOK}); }, corpo);
}

void CambioTesta(TDataSet* dsTesta, DayNumber data) {
  // A rate already on the head is kept together with its date; one that is zero at the
  // application's rate decimals counts as missing.
  if (ConfrontaValori(Decimali(fnCambio), NumeroCampo(dsTesta, QStringLiteral("Cambio")), 0) != 0) return;
  const QString divisa = TestoCampo(dsTesta, QStringLiteral("IdDivisa"));
  if (IsDivisaEstera(divisa, data)) {
    // Starting from 0 means that a rate date left unset empties DataCambio, which
    // ControllaTestaBase then reports.
    DayNumber dataCambio = 0;
    long double cambio = 0;
    Bbas().LeggiCambio(divisa, data, 1, dataCambio, cambio);
    SetGiorno(dsTesta, QStringLiteral("DataCambio"), dataCambio);
    SetValore(dsTesta, QStringLiteral("Cambio"), cambio);
  } else {
    // The company's own currency still gets a date, because ControllaTestaBase requires DataCambio
    // whatever the currency.
    SetGiorno(dsTesta, QStringLiteral("DataCambio"), data);
    SetValore(dsTesta, QStringLiteral("Cambio"), 1);
  }
}

void ControllaCausale(TDataSet* dsTesta, TXlkTable* causali, const std::function<void(const QString&)>& errore) {
  const QString causale = TestoCampo(dsTesta, QStringLiteral("IdCausale"));
  // An empty code is refused without a lookup; on success `causali` is left on the row found.
  if (causale.isEmpty() || !causali->Locate(QStringLiteral("IdCausale"), causale))
    errore(QStringLiteral("Causale documento non valida <") + causale + QStringLiteral(">"));
}

QString TestoGiorno(DayNumber giorno) {
  QString testo;
  FormattaDataTipo(8, testo, giorno);
  return testo;
}

QString Letterale(TXDatabase& db, const QString& testo) { return db.LetteraleSQLUnicode(testo); }

}  // namespace generadoc
