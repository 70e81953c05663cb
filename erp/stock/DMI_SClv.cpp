/*
 * Keeps the price list of subcontractors in CLVListini, where each price holds for a period of
 * days, and passes price lookups on to DMIBClv. RegistraVariazioniPrezzi is the transactional way
 * in: it reopens the shared table TRSCLVListini and hands the rows to RegistraListinoCLV. That
 * method checks each row against the latest stored period, ends a period that is still open and
 * appends the new one. It reports an error as false, and the outer method then closes the table
 * and rolls back if the transaction is its own.
 */
#include "erp/stock/DMI_SClv.h"
#include "erp/stock/StockHelpers.h"

#include <QDate>
#include <cmath>

#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/ModuleConnection.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/VatTables.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XOwnTransaction.h"
#include "framework/shell/KMessages.h"

using namespace sqlrows;

// Set by CreaDMISClv and reset by the destructor, so it is null until a module is created that
// way.
TDMISClv* DMISClv = nullptr;

namespace {

using stockhelpers::DataTesto;

// This day stands for a period without an end. It is compared for equality, so stored open periods
// must carry exactly this date.
const QDate kFineAperta(2100, 12, 31);

// The price-list row to register, as DsDatiPre gives it.
struct RigoListino {
  QString fornitore, divisa, prodotto, variante, fase, um, um2, um3;
  int quantita = 0;
  DayNumber inizio = 0, fine = 0;
  long double costo = 0, costoUM2 = 0, costoUM3 = 0, forfait = 0;
  long double sconti[5] = {0, 0, 0, 0, 0};
};

RigoListino Leggi(TDataSet* ds) {
  RigoListino r;
  r.fornitore = TestoCampo(ds, "IdFornitore");
  r.divisa = TestoCampo(ds, "IdDivisa");
  r.prodotto = TestoCampo(ds, "IdProdotto");
  r.variante = TestoCampo(ds, "IdVariante");
  r.fase = TestoCampo(ds, "IdFase");
  r.um = TestoCampo(ds, "IdUm");
  r.um2 = TestoCampo(ds, "IdUm2");
  r.um3 = TestoCampo(ds, "IdUm3");
  r.quantita = InteroCampo(ds, "Quantita");
  // Dropping the time of day makes the period comparisons work on whole days: a start at 15:30
  // counts as that day.
  r.inizio = std::floor(FieldDay(ds, QStringLiteral("DataInizio")));
  r.fine = std::floor(FieldDay(ds, QStringLiteral("DataFine")));
  // A missing or zero end date makes the new period open-ended.
  if (r.fine <= 0) r.fine = dayNumberFromDate(kFineAperta);
  r.costo = NumeroCampo(ds, "Costo");
  r.costoUM2 = NumeroCampo(ds, "CostoUM2");
  r.costoUM3 = NumeroCampo(ds, "CostoUM3");
  r.forfait = NumeroCampo(ds, "CostoForfait");
  for (int i = 0; i < 5; ++i) r.sconti[i] = NumeroCampo(ds, QStringLiteral("Sconto%1").arg(i + 1));
  return r;
}

}  // namespace

TDMISClv::TDMISClv(QObject* owner) : TXDataModule(owner) {
  setObjectName(QStringLiteral("DMISClv"));
  SetNameRuntime(QStringLiteral("DMISClv"));
  TRSCLVListini = moduleconnection::Client(this, "TRSCLVListini", "CLVListini", "IdFornitore = ''");
  CreaComponentiOrdini();
  // Comes after the components are created, so that binding the module's datasets can reach them.
  SetDatabase(nullptr);
}

TDMISClv::~TDMISClv() {
  // Only the registered module clears the global, so destroying another instance leaves it in
  // place.
  if (DMISClv == this) DMISClv = nullptr;
}

void TDMISClv::SetDatabase(TXDatabase* db) {
  database_ = db;
  moduleconnection::BindDatasets(this, db);
}

TXDatabase& TDMISClv::Database() const { return moduleconnection::Resolve(database_); }

TDMISClv* CreaDMISClv(QObject* owner) {
  DMISClv = XCreaDataModule<TDMISClv>(QString::fromLatin1(kDMISClvClassName), owner);
  return DMISClv;
}

TDatiCLVListino TDMISClv::LeggiPrezzoTerzista(const TParamCLVListino& AParamCLVListino) {
  if (!DMIBClv) throw XException(QStringLiteral("Modulo dati DMIBClv non disponibile"));
  return DMIBClv->CLV_LeggiPrezzoTerzista(AParamCLVListino);
}

// Handles the rows in order and stops at the first error, which is shown to the user and returned
// as false. Rows posted before it are not undone here, so a caller that needs all or nothing must
// hold a transaction, as RegistraVariazioniPrezzi does. An empty dataset returns true.
bool TDMISClv::RegistraListinoCLV(TDataSet* DsDatiPre) {
  try {
    TXDatabase& db = Database();
    const bool perQuantita = ConfigStore().GetSCLV01()->FlListiniQta();
    const DayNumber fineAperta = dayNumberFromDate(kFineAperta);
    if (!TRSCLVListini->Active()) {
      moduleconnection::BindDatasets(this, database_);
      TRSCLVListini->Open();
    }
    for (DsDatiPre->First(); !DsDatiPre->Eof(); DsDatiPre->Next()) {
      const RigoListino r = Leggi(DsDatiPre);
      // These keys serve both queries below. Each works on its own copy, because each adds a
      // parameter that the other does not have.
      QVariantMap chiave{{QStringLiteral("IdFornitore"), TextParam(r.fornitore)},
                         {QStringLiteral("IdDivisa"), TextParam(r.divisa)},
                         {QStringLiteral("IdProdotto"), TextParam(r.prodotto)},
                         {QStringLiteral("IdVariante"), TextParam(r.variante)},
                         {QStringLiteral("IdFase"), TextParam(r.fase)},
                         {QStringLiteral("Quantita"), r.quantita}};
      // qCheckListiniCLV: the latest period of the same keys.
      QVariantMap check = chiave;
      // With 0 the SQL condition on Quantita is true for every row, so a period of any quantity
      // can block the new one. With 1 only periods of the same quantity count.
      check.insert(QStringLiteral("FlQuantita"), perQuantita ? 1 : 0);
      const auto ultimo = FirstRow(
          db,
          QStringLiteral("SELECT IdProdotto, IdUm, DataInizio, DataFine FROM CLVListini WHERE IdFornitore = "
                         ":IdFornitore AND IdDivisa = :IdDivisa AND IdProdotto = :IdProdotto AND IdVariante = "
                         ":IdVariante AND IdFase = :IdFase AND ( :FlQuantita = 0 OR Quantita = :Quantita ) ORDER BY "
                         "DataInizio DESC, DataFine DESC"),
          check);
      if (ultimo) {
        const DayNumber inizio = std::floor(ultimo->Day(QStringLiteral("DataInizio")));
        const DayNumber fine = std::floor(ultimo->Day(QStringLiteral("DataFine")));
        // The new period must start after the latest one starts, and that one must be open or
        // already ended. If the latest runs from 1 January to 30 June, a start on 1 July passes
        // and one on 30 June is refused. If it is open, 1 July passes too, and the step below can
        // end it.
        if (!(inizio < r.inizio && (fine == fineAperta || fine < r.inizio))) {
          MostraMessaggio(QStringLiteral("Data inizio validità <%1> non valida: è già stato trovato l'articolo <%2> "
                                         "valido dal %3 al %4")
                              .arg(DataTesto(r.inizio), ultimo->Text(QStringLiteral("IdProdotto")), DataTesto(inizio),
                                   DataTesto(fine)),
                          mtWarning, {mbOK});
          throw XException(QStringLiteral("Errore in scrittura dati listino"));
        }
      }
      // qTmpLis: the latest end among the periods started by then.
      QVariantMap tmp = chiave;
      tmp.insert(QStringLiteral("DataInizio"), MidnightOf(r.inizio));
      const QVariant fineMax = db.ScalarValue(
          QStringLiteral("SELECT MAX( DataFine ) FROM CLVListini WHERE IdFornitore = :IdFornitore AND IdDivisa = "
                         ":IdDivisa AND IdProdotto = :IdProdotto AND IdVariante = :IdVariante AND IdFase = :IdFase AND "
                         "Quantita = :Quantita AND DataInizio <= :DataInizio"),
          tmp);
      // MAX gives null when no period matches, so that is tested before the date is read. A period
      // that already has a real end date is left as it is.
      if (!fineMax.isNull() && std::floor(DayOf(fineMax)) == fineAperta) {
        const QVariantList valori{TextParam(r.fornitore),
                                  TextParam(r.divisa),
                                  TextParam(r.prodotto),
                                  TextParam(r.variante),
                                  TextParam(r.fase),
                                  TextParam(r.um),
                                  r.quantita,
                                  MidnightOf(fineAperta)};
        if (TRSCLVListini->Locate(QStringLiteral("IdFornitore;IdDivisa;IdProdotto;IdVariante;IdFase;IdUm;Quantita;"
                                                 "DataFine"),
                                  QVariant(valori))) {
          TRSCLVListini->Edit();
          // The old period ends the day before the new one starts, so the two never share a day: a
          // start on 1 July gives an end on 30 June.
          TRSCLVListini->FieldByName(QStringLiteral("DataFine"))->SetAsDateTime(MidnightOf(r.inizio - 1));
          TRSCLVListini->Post();
        }
      }
      // Appended only after the open period is ended, because the Locate above looks for an open
      // end date and could otherwise find the new row.
      TRSCLVListini->Append();
      auto testo = [&](const char* campo, const QString& v) {
        TRSCLVListini->FieldByName(QString::fromLatin1(campo))->SetValue(TextParam(v));
      };
      auto importo = [&](const QString& campo, long double v) { TRSCLVListini->FieldByName(campo)->SetAsFloat(v); };
      testo("IdFornitore", r.fornitore);
      testo("IdVariante", r.variante);
      testo("IdFase", r.fase);
      testo("IdProdotto", r.prodotto);
      TRSCLVListini->FieldByName(QStringLiteral("Quantita"))->SetAsInteger(r.quantita);
      testo("IdDivisa", r.divisa);
      testo("IdUm", r.um);
      testo("IdUm2", r.um2);
      testo("IdUm3", r.um3);
      TRSCLVListini->FieldByName(QStringLiteral("DataInizio"))->SetAsDateTime(MidnightOf(r.inizio));
      TRSCLVListini->FieldByName(QStringLiteral("DataFine"))->SetAsDateTime(MidnightOf(r.fine));
      importo(QStringLiteral("Costo"), r.costo);
      importo(QStringLiteral("CostoUM2"), r.costoUM2);
      importo(QStringLiteral("CostoUM3"), r.costoUM3);
      importo(QStringLiteral("CostoForfait"), r.forfait);
      for (int i = 0; i < 5; ++i) importo(QStringLiteral("Sconto%1").arg(i + 1), r.sconti[i]);
      TRSCLVListini->Post();
    }
    return true;
  } catch (const std::exception& e) {
    MostraMessaggio(MessaggioDi(e), mtWarning, {mbOK});
    return false;
  }
}

// Saves all rows of dsDatiPre or, when the transaction is its own, none of them. Inside a caller's
// transaction a failure is only reported, by false or by the exception, and the rollback is left
// to that caller.
bool TDMISClv::RegistraVariazioniPrezzi(TDataSet* dsDatiPre) {
  TXDatabase& db = Database();
  moduleconnection::BindDatasets(this, database_);
  RiapriDataSet(TRSCLVListini);
  // Must be read before OwnTransaction is constructed, since afterwards an open transaction would
  // no longer show who started it.
  const bool propria = !db.InTransaction();
  OwnTransaction transazione(db);
  bool fatto = false;
  try {
    fatto = RegistraListinoCLV(dsDatiPre);
  } catch (...) {
    // Closing the table drops rows it still holds from the failed run. The exception is then
    // passed on, unlike the errors that RegistraListinoCLV turns into false.
    ChiudiClientTable(TRSCLVListini);
    if (propria) transazione.Rollback();
    throw;
  }
  if (fatto) {
    transazione.Commit();
    return true;
  }
  // The same clean-up is needed here, because a refused row arrives as false and does not pass
  // through the catch block.
  ChiudiClientTable(TRSCLVListini);
  if (propria) transazione.Rollback();
  return false;
}
