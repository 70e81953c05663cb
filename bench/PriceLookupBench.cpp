// The price look-up of one document row on SQLite, as the device import runs
// it for every generated row: the procedure call through its dataset, the
// currency and unit handling. 2,000 products, each with a list price, an
// account price for one product in ten and a contract row for one in fifty.
// Side by side with its baseline, the same six statements prepared once and
// run in a plain loop: five alternating runs, medians, the ratio against its
// goal. Exits 1 when the ratio misses it.
#include "erp/base/BusinessRecords.h"
#include "erp/base/Prices.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QCoreApplication>
#include <QSqlError>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

// The price look-up of one document row, as the device import runs it for
// every generated row: the procedure call, the currency and unit handling,
// on SQLite and (when the server of scripts/with-postgres.sh is there, as
// under `make bench`) PostgreSQL. A company database with 2,000 products,
// each with a list price, an account price for one product in ten and a
// contract row for one in fifty. Side by side with its baseline, the same
// six statements the procedure runs, prepared once and run in a plain loop:
// five alternating runs, medians, the ratio against its goal. Exits 1 when a
// ratio misses it.
#include "erp/base/BusinessRecords.h"
#include "erp/base/Prices.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "support/CompanyDatabase.h"
#include "support/TestBackends.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using tavotest::Backend;

namespace {

// Shared by the Fixture, which inserts P00000 to P01999, and by product(), which wraps its index
// at the same number, so a look-up cannot ask for a product that was not inserted.
constexpr int kProducts = 2000;

// One company per backend, with everything a look-up needs. ctx holds the addresses of sp and
// divise, so a Fixture has to stay where it was built: a copied or moved context would still point
// into the old object. Member order matters too: sp and divise come after company and are
// destroyed before it, and scratch, declared first, goes last.
struct Fixture {
  std::unique_ptr<tavotest::ScratchDatabase> scratch;
  std::unique_ptr<TXDatabase> company;
  TXStoredProc sp;
  TXQuery divise;
  XContestoPrezzi ctx;
  // When no scratch database can be made, the constructor returns early and leaves company null.
  // The caller must test company before using anything else here.
  explicit Fixture(Backend backend) {
    scratch = tavotest::CreateScratchFromTemplate(backend, tavotest::CompanyTemplate(false));
    if (!scratch) return;
    company = tavotest::OpenCompanyDatabase(*scratch);
    TXDatabase& db = *company;
    // The currency is deleted before it is inserted, so the set-up works whether or not the
    // template already has EUR, and the price decimals are 4 either way. The contract header has
    // no end date and its only recipient row names account C1, so of the three accounts in
    // kAccounts it applies to C1 alone.
    for (const char* sql : {
             "DELETE FROM Divise WHERE IdDivisa = 'EUR'",
             "INSERT INTO Divise ( IdDivisa, DsDivisa, DecPrezzo ) VALUES ( 'EUR', 'Euro', 4 )",
             "INSERT INTO Listini ( KListino, IdListino, IdDivisa ) VALUES ( 1, 'V01', 'EUR' )",
             "INSERT INTO ContrattiT ( KContrattoT, IdContratto, IdDivisa, DataInizio, FlQuantita, FlUtilizzo ) "
             "VALUES ( 1, 'K1', 'EUR', '2026-01-01', 1, 0 )",
             "INSERT INTO ContrattiR ( KContrattoR, KContrattoT, IdAttivita, IdZona, IdAgente, IdContoTp, IdConto, "
             "IdDestinazione ) VALUES ( 1, 1, '', '', '', 'CL', 'C1', 0 )",
         }) {
      db.ExecSQL(QString::fromLatin1(sql));
    }
    // Every dated price below is valid from the start of 2026 to the end of 2100, which includes 1
    // July 2026, the day both sides of the comparison ask for.
    const QDateTime inizio(QDate(2026, 1, 1), QTime(0, 0)), fine(QDate(2100, 12, 31), QTime(0, 0));
    // One transaction around the whole load: 2,000 products, 2,000 list prices, 200 account prices
    // and 40 contract rows would otherwise each be committed singly, which is slow on a database
    // kept on disk.
    db.StartTransaction();
    for (int i = 0; i < kProducts; ++i) {
      const QString p = QStringLiteral("P%1").arg(i, 5, 10, QLatin1Char('0'));
      db.ExecSQL(QStringLiteral("INSERT INTO Articoli ( IdProdotto, DsProdotto, IdUm1, Prezzo, Sconto1, Sconto2, "
                                "Sconto3, Sconto4, Sconto5, IdCategoriaP ) VALUES ( :p, :p, 'NR', 1.5, 0, 0, 0, 0, "
                                "0, '' )"),
                 {{"p", p}});
      // Every product gets a list price, so the last source of the search has an answer when the
      // contract and account prices have none. lookups() relies on this, as it treats a missing
      // price as an error.
      db.ExecSQL(QStringLiteral("INSERT INTO ListiniD ( KListino, IdProdotto, IdUm, DataInizio, DataFine, Prezzo, "
                                "Sconto1, Sconto2, Sconto3, Sconto4, Sconto5 ) VALUES ( 1, :p, 'NR', :i, :f, 2.25, 5, "
                                "0, 0, 0, 0 )"),
                 {{"p", p}, {"i", inizio}, {"f", fine}});
      // Account prices belong to C2 only. Calls take account i % 3 and product i, so this source
      // answers when i % 3 is 1 and i % 10 is 0: calls 10, 40, 70 and so on, 67 of the default
      // 2,000.
      if (i % 10 == 0) {
        db.ExecSQL(QStringLiteral("INSERT INTO ListiniCF ( IdContoTp, IdConto, IdProdotto, IdUm, IdDivisa, "
                                  "DataValidita, DataFine, Prezzo, Sconto1, Sconto2, Sconto3, Sconto4, Sconto5 ) "
                                  "VALUES ( 'CL', 'C2', :p, 'NR', 'EUR', :i, :f, 2.1, 0, 0, 0, 0, 0 )"),
                   {{"p", p}, {"i", inizio}, {"f", fine}});
      }
      // Contract rows count only for C1, so they answer when i is a multiple of both 3 and 50:
      // calls 0, 150, 300 and so on, 14 of the default 2,000. The key is i + 1 to start from 1 and
      // stay unique.
      if (i % 50 == 0) {
        db.ExecSQL(QStringLiteral("INSERT INTO ContrattiD ( KContrattoD, KContrattoT, IdProdotto, IdCategoriaP, "
                                  "QuantitaMin, IdUm, Prezzo, Sconto1, Sconto2, Sconto3, Sconto4, Sconto5 ) VALUES "
                                  "( :k, 1, :p, '', 0, 'NR', 2.0, 3, 0, 0, 0, 0 )"),
                   {{"k", i + 1}, {"p", p}});
      }
    }
    db.Commit();
    // The settings live outside the Fixture and are shared by both backends, so they are cleared
    // before the two values needed here are set. Setting them first would risk losing them to the
    // clearing.
    clearCompanySettings();
    ApplConfig.DivisaEuro = QStringLiteral("EUR");
    ApplConfig.FlMonetaConto = true;
    // The procedure dataset is set up once and reused by every look-up through ctx, so its
    // preparation is not part of each measured call.
    PreparaSpLeggiPrezzoSconti(sp, &db);
    divise.SetDatabase(&db);
    divise.SetSQLText(QStringLiteral("SELECT IdDivisa, DecPrezzo FROM Divise"));
    ctx.spLeggiPrezzoSconti = &sp;
    ctx.lkDivise = &divise;
    ctx.IdDivisaGes = QStringLiteral("EUR");
    ctx.DataLavoro = dayNumberFromDate(QDate(2026, 7, 1));
  }
};

// Wall time of one call of work, in milliseconds. The steady clock never runs backwards, so a
// change of the system time during a run cannot distort the result. An exception from work passes
// through to the caller.
double elapsedMs(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Takes its own copy because it sorts. An even count gives the mean of the two middle values: 1,
// 2, 3 and 10 give 2.5. The list must not be empty, which main ensures by accepting only a
// positive number of runs.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Wraps after the last product: 3 and 2003 both give P00003. The five-digit padding must match the
// keys written by the Fixture.
QString product(int i) { return QStringLiteral("P%1").arg(i % kProducts, 5, 10, QLatin1Char('0')); }
// Cycled by call number so that the calls take different paths: C1 has the contract, C2 the
// account prices, and C3 neither, so it goes on to the list price.
const QStringList kAccounts = {QStringLiteral("C1"), QStringLiteral("C2"), QStringLiteral("C3")};

// The framework: the look-up through its procedure dataset.
void lookups(Fixture& f, int calls) {
  // These values stay the same for the whole run; only account and product change per call. Day,
  // quantity, unit, currency and list must match those bound in Raw::run, or the two sides would
  // no longer search for the same price.
  TXParamLeggiPrezzoListino p;
  p.IdListino = QStringLiteral("V01");
  p.IdContoTp = QStringLiteral("CL");
  p.IdDivisa = QStringLiteral("EUR");
  p.DataTest = dayNumberFromDate(QDate(2026, 7, 1));
  p.Cambio = 1;
  p.FlClasse = 1;
  p.FlTipoRicerca = 1;
  p.Quantita = 10;
  p.IdUm = QStringLiteral("NR");
  p.FattConv = 1;
  for (int i = 0; i < calls; ++i) {
    p.IdConto = kAccounts.at(i % 3);
    p.IdProdotto = product(i);
    // A fresh result for each call, so the check below cannot pass on a price left from the call
    // before.
    TDatiListino dati;
    LeggiPrezzoSconti(f.ctx, p, dati);
    // A negative type is taken as no price found. It stops the benchmark, because timing failed
    // searches would make the comparison meaningless.
    if (dati.TipoListino < 0) throw XException(QStringLiteral("prezzo non trovato"));
  }
}

// The baseline: the six statements of the procedure prepared once on the
// same connection, bound and read in a plain loop, each run when the
// procedure runs it (the first source found ends the search).
struct Raw {
  std::vector<QSqlQuery> q;
  explicit Raw(TXDatabase& db) {
    // Sort key shared by four of the statements: a row in the requested unit comes before rows in
    // other units, which remain eligible as a fallback.
    const char* unit = "CASE WHEN COALESCE( R.IdUm, '' ) = :IdUm THEN 0 ELSE 1 END";
    // The position in this array is the index used in run(): 0 finds the contract, 1 its row for
    // the product, 2 special offers, 3 account prices, 4 the price list, 5 the product's own
    // record. Reordering the texts means changing run() as well.
    const QString texts[] = {
        QStringLiteral(
            "SELECT T.KContrattoT, R.IdContoTp, R.IdConto, R.IdZona, R.IdAttivita, R.IdAgente, T.FlQuantita "
            "FROM ContrattiT T JOIN ContrattiR R ON R.KContrattoT = T.KContrattoT WHERE T.FlUtilizzo = 0 AND ( "
            "T.IdDivisa IS NULL OR T.IdDivisa = '' OR T.IdDivisa = :IdDivisa ) AND ( T.DataInizio IS NULL OR "
            "T.DataInizio <= :Data ) AND ( T.DataFine IS NULL OR T.DataFine >= :Data ) AND ( ( R.IdContoTp = "
            ":IdContoTp AND R.IdConto = :IdConto AND R.IdConto <> '' AND ( COALESCE( R.IdDestinazione, 0 ) = 0 OR "
            "R.IdDestinazione = :IdDestinazione ) ) OR ( COALESCE( R.IdConto, '' ) = '' AND :IdAgente <> '' AND "
            "R.IdAgente = :IdAgente AND ( COALESCE( R.IdContoTp, '' ) = '' OR R.IdContoTp = :IdContoTp ) ) OR ( "
            "COALESCE( R.IdConto, '' ) = '' AND COALESCE( R.IdAgente, '' ) = '' AND COALESCE( R.IdZona, '' ) = '' "
            "AND COALESCE( R.IdAttivita, '' ) = '' AND ( COALESCE( R.IdContoTp, '' ) = '' OR R.IdContoTp = "
            ":IdContoTp ) ) ) ORDER BY CASE WHEN COALESCE( R.IdConto, '' ) <> '' AND COALESCE( R.IdDestinazione, 0 "
            ") <> 0 THEN 1 WHEN COALESCE( R.IdConto, '' ) <> '' THEN 2 WHEN COALESCE( R.IdAgente, '' ) <> '' THEN "
            "3 ELSE 4 END, T.DataInizio DESC, T.KContrattoT DESC LIMIT 1"),
        QStringLiteral(
            "SELECT R.Prezzo, R.Sconto1, R.Sconto2, R.Sconto3, R.Sconto4, R.Sconto5, T.IdDivisa, R.IdUm, COALESCE( "
            "R.DataInizio, T.DataInizio ), T.FlQuantita FROM ContrattiD R JOIN ContrattiT T ON T.KContrattoT = "
            "R.KContrattoT WHERE R.KContrattoT = :KContratto AND ( R.IdProdotto = :IdProdotto OR ( COALESCE( "
            "R.IdProdotto, '' ) = '' AND COALESCE( R.IdCategoriaP, '' ) <> '' AND R.IdCategoriaP = ( SELECT "
            "A.IdCategoriaP FROM Articoli A WHERE A.IdProdotto = :IdProdotto ) ) ) AND ( R.QuantitaMin IS NULL OR "
            "R.QuantitaMin <= :Quantita ) AND ( R.DataInizio IS NULL OR R.DataInizio <= :Data ) AND ( R.DataFine "
            "IS NULL OR R.DataFine >= :Data ) ORDER BY CASE WHEN R.IdProdotto = :IdProdotto THEN 0 ELSE 1 END, "
            "COALESCE( R.QuantitaMin, 0 ) DESC, ") +
            QLatin1String(unit) + QStringLiteral(" LIMIT 1"),
        QStringLiteral(
            "SELECT R.Prezzo, R.Sconto1, R.Sconto2, R.Sconto3, R.Sconto4, R.Sconto5, R.IdDivisa, R.IdUm, "
            "R.DataInizio FROM OfferteSpeciali R WHERE R.IdProdotto = :IdProdotto AND R.DataInizio <= :Data AND ( "
            "R.DataFine IS NULL OR R.DataFine >= :Data ) AND ( COALESCE( R.IdDivisa, '' ) = '' OR R.IdDivisa = "
            ":IdDivisa ) ORDER BY ") +
            QLatin1String(unit) + QStringLiteral(", R.DataInizio DESC LIMIT 1"),
        QStringLiteral(
            "SELECT R.Prezzo, R.Sconto1, R.Sconto2, R.Sconto3, R.Sconto4, R.Sconto5, R.IdDivisa, R.IdUm, "
            "R.DataValidita FROM ListiniCF R WHERE R.IdContoTp = :IdContoTp AND R.IdConto = :IdConto AND "
            "R.IdProdotto = :IdProdotto AND R.DataValidita <= :Data AND ( R.DataFine IS NULL OR R.DataFine >= :Data "
            ") ORDER BY ") +
            QLatin1String(unit) +
            QStringLiteral(", CASE WHEN R.IdDivisa = :IdDivisa THEN 0 ELSE 1 END, R.DataValidita DESC LIMIT 1"),
        QStringLiteral(
            "SELECT R.Prezzo, R.Sconto1, R.Sconto2, R.Sconto3, R.Sconto4, R.Sconto5, L.IdDivisa, R.IdUm, "
            "R.DataInizio FROM ListiniD R JOIN Listini L ON L.KListino = R.KListino WHERE L.IdListino = :IdListino "
            "AND R.IdProdotto = :IdProdotto AND R.DataInizio <= :Data AND ( R.DataFine IS NULL OR R.DataFine >= "
            ":Data ) ORDER BY ") +
            QLatin1String(unit) +
            QStringLiteral(", CASE WHEN L.IdDivisa = :IdDivisa THEN 0 ELSE 1 END, R.DataInizio DESC LIMIT 1"),
        QStringLiteral("SELECT R.Prezzo, R.Sconto1, R.Sconto2, R.Sconto3, R.Sconto4, R.Sconto5, '', R.IdUm1 FROM "
                       "Articoli R WHERE R.IdProdotto = :IdProdotto"),
    };
    for (const QString& t : texts) {
      QSqlQuery x(db.Connection());
      // Has to be set before the statement is prepared and executed. Rows are read once and in
      // order, so the driver need not keep them for going back.
      x.setForwardOnly(true);
      if (!x.prepare(t)) throw XException(x.lastError().text());
      q.push_back(x);
    }
  }
  void run(int calls) {
    const QString data = QStringLiteral("2026-07-01 00:00:00.000"), cl = QStringLiteral("CL"),
                  eur = QStringLiteral("EUR"), nr = QStringLiteral("NR"), empty = QStringLiteral("");
    // Binds, executes and steps to the first row, returning whether there was one. One column is
    // read so that the baseline also pays for fetching a value. finish() comes after that read,
    // since it releases the result; the statement stays prepared for the next call. A failed
    // execution throws instead of counting as not found.
    auto exec = [](QSqlQuery& x, std::initializer_list<std::pair<const char*, QVariant>> values) {
      for (const auto& [name, v] : values) x.bindValue(QLatin1String(name), v);
      if (!x.exec()) throw XException(x.lastError().text());
      const bool found = x.next();
      if (found) (void)x.value(0);
      x.finish();
      return found;
    };
    for (int i = 0; i < calls; ++i) {
      const QString conto = kAccounts.at(i % 3), prodotto = product(i);
      bool found = false;
      // The number of statements depends on the call. Call 0 (C1, P00000) finds a contract row and
      // runs three; call 10 (C2, P00010) stops at the account price after four; call 1 (C2,
      // P00001) reaches the list with five; call 3 (C1, P00003) has a contract but no row for the
      // product and runs all six.
      if (exec(q[0], {{":IdDivisa", eur},
                      {":Data", data},
                      {":IdContoTp", cl},
                      {":IdConto", conto},
                      {":IdDestinazione", 0},
                      {":IdAgente", empty}})) {
        // The contract key is bound as 1, the one the Fixture inserts, not taken from the
        // statement before. A second contract in the Fixture would require passing the key on.
        found = exec(
            q[1], {{":KContratto", 1}, {":IdProdotto", prodotto}, {":Quantita", 10.0}, {":Data", data}, {":IdUm", nr}});
      }
      // The Fixture adds no special offers, so this step costs a search for every call that the
      // contract did not answer.
      if (!found) {
        found = exec(q[2], {{":IdProdotto", prodotto}, {":IdUm", nr}, {":Data", data}, {":IdDivisa", eur}});
      }
      if (!found) {
        found = exec(q[3], {{":IdProdotto", prodotto},
                            {":IdUm", nr},
                            {":Data", data},
                            {":IdDivisa", eur},
                            {":IdContoTp", cl},
                            {":IdConto", conto}});
      }
      if (!found) {
        // The outcome is not kept because no further price source depends on it.
        exec(q[4], {{":IdProdotto", prodotto},
                    {":IdUm", nr},
                    {":Data", data},
                    {":IdDivisa", eur},
                    {":IdListino", QStringLiteral("V01")}});
      }
      // Runs for every call, even when a price was already found.
      exec(q[5], {{":IdProdotto", prodotto}});
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Qt needs the application object before it loads the SQL driver plugins, so it is created ahead
  // of any database.
  QCoreApplication app(argc, argv);
  int runs = 5, calls = 2000;
  // Options are read as pairs of key and value, for example --runs 3 --calls 500. A last key
  // without a value is not looked at, and unknown keys are ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    const QByteArray key = argv[i];
    const int value = QByteArray(argv[i + 1]).toInt();
    // toInt gives 0 for text that is not a number, so this one test keeps the defaults for bad,
    // zero and negative values. It also protects the division by calls and the median further
    // down.
    if (value <= 0) continue;
    if (key == "--runs") runs = value;
    if (key == "--calls") calls = value;
  }
  bool allMet = true;
  try {
    std::printf("price look-up: %d runs alternating, medians per call in us; %u cores\n", runs,
                std::thread::hardware_concurrency());
    std::printf("%-58s %12s %12s %9s  %s\n", "work", "prepared", "framework", "ratio", "goal");
    for (Backend backend : {Backend::SQLite, Backend::PostgreSQL}) {
      const QString name = QString::fromStdString(tavotest::BackendName(backend));
      Fixture f(backend);
      // A skipped backend leaves allMet as it was, so a machine without the server can still end
      // with exit code 0.
      if (!f.company) {
        std::printf("%s: no server, skipped (run `make bench`)\n", name.toUtf8().constData());
        continue;
      }
      // Declared after the Fixture, so its prepared queries are destroyed before the connection
      // they use.
      Raw raw(*f.company);
      // Both sides get 200 unmeasured calls, so that one-time costs do not fall on the first round
      // of either.
      lookups(f, 200);  // warm: first preparations, caches
      raw.run(200);
      std::vector<double> base, framework;
      // The two sides take turns within each round, so a slow phase of the machine tends to touch
      // both and not just one.
      for (int r = 0; r < runs; ++r) {
        base.push_back(elapsedMs([&] { raw.run(calls); }));
        framework.push_back(elapsedMs([&] { lookups(f, calls); }));
      }
      // From milliseconds per run to microseconds per call: a median of 100 ms over 2,000 calls is
      // 50 us.
      const double b = median(base) * 1000 / calls, fw = median(framework) * 1000 / calls;
      // Above 1 the framework is the slower side; the goal allows it up to twice the time of the
      // prepared statements.
      const double ratio = fw / b, goal = 2.0;
      allMet = allMet && ratio <= goal;
      const QString work = name + QStringLiteral(": price look-up vs its six statements");
      std::printf("%-58s %12.1f %12.1f %8.2fx  <= %.2fx  %s\n", work.toUtf8().constData(), b, fw, ratio, goal,
                  ratio <= goal ? "ok" : "MISSED");
      // Shows each result before the next backend's long set-up, and keeps it visible when output
      // goes to a pipe.
      std::fflush(stdout);
    }
    return allMet ? 0 : 1;
  } catch (const std::exception& e) {
    // Errors end with 2, to tell a benchmark that could not run from one that ran and missed its
    // goal, which ends with 1.
    std::fprintf(stderr, "bench_PriceLookupBench: %s\n", e.what());
    return 2;
  }
}
