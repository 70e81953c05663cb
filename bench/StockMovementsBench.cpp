// The stock movements of a 1,000-row delivery note on the DEMO company (the
// head, then GeneraMovimentoMagazzino for every row, in one transaction),
// against a baseline in the same run: a raw Qt SQL loop with prepared
// statements that reads the rows and, per row, inserts the movement row and
// reads and updates (or inserts) its stock level, in one transaction. Both
// roll back, so every run starts from the same data. Five alternating runs;
// the ratio is the median of the runs' own ratios. Goal: within 2.7x on
// SQLite and PostgreSQL. PostgreSQL runs beside the server of
// scripts/with-postgres.sh (`make bench`). Exits 1 when a goal is missed.
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/ModuleConnection.h"
#include "erp/base/ProgramStop.h"
#include "erp/stock/DMI_BMag.h"
#include "erp/stock/StockDocumentMovements.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/shell/KMessages.h"
#include "support/CompanyDatabase.h"
#include "support/TestBackends.h"

#include <QCoreApplication>
#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using tavotest::Backend;

namespace {

// BENCH_RUNS=1 for a profile of one run (and the warm-up); BENCH_RIGHE for
// another number of rows (how the engine grows with the document).
const int kRuns = qEnvironmentVariableIntValue("BENCH_RUNS") > 0 ? qEnvironmentVariableIntValue("BENCH_RUNS") : 5;
// An unset, non-numeric, zero or negative value gives 1000, because Qt reads text that is no
// number as 0.
const int kRighe = qEnvironmentVariableIntValue("BENCH_RIGHE") > 0 ? qEnvironmentVariableIntValue("BENCH_RIGHE") : 1000;
// The key of the single note: Store writes it, Engine and Baseline select by it.
constexpr int kTesta = 1;
// Once false it stays false, so one missed goal on either backend decides the exit code. A skipped
// backend leaves it as it was.
bool g_allMet = true;

// The steady clock is immune to changes of the system time. If work throws, the exception passes
// through and no time is recorded.
double elapsedMs(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Takes a copy, since sorting the caller's vector would break the pairing by run that report
// relies on. An even count averages the middle two: 1, 2, 4, 9 gives 3. The vector must hold at
// least one value, which kRuns ensures.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The ratio is the median of the runs' own ratios: each run's two sides ran
// one beside the other, so a spell in which the machine served other work
// slows both; the times printed are the medians of each side.
void report(const QString& work, const std::vector<double>& bases, const std::vector<double>& measures, double goal) {
  // Entry i of both vectors belongs to the same run. With bases 10, 20, 12 and measures 20, 50, 36
  // the ratios are 2, 2.5 and 3, so 2.50x is printed although the median times, 12 and 36, would
  // give 3. The printed ratio therefore need not equal measured / base.
  std::vector<double> ratios;
  for (size_t i = 0; i < bases.size() && i < measures.size(); ++i) ratios.push_back(measures[i] / bases[i]);
  const double base = median(bases), measured = median(measures), ratio = median(ratios);
  const bool met = ratio <= goal;
  g_allMet = g_allMet && met;
  std::printf("%-62s %10.1f %10.1f %7.2fx  <= %.2fx  %s\n", work.toUtf8().constData(), base, measured, ratio, goal,
              met ? "ok" : "MISSED");
  // Shows the line at once even when the output is piped, as the next backend can take a while.
  std::fflush(stdout);
}

const char* kProdotti[] = {"DAD-M6", "VIT-M6X20", "CAV-3G15"};

// Holds one backend's scratch database, its connection and the modules the engine works with. Call
// Open, then Store once; after that Engine and Baseline can run in any order and number, because
// each rolls back what it wrote. Open also sets process-wide state, DMIBase and the current-user
// provider, so two instances must not be open together.
class Bench {
 public:
  explicit Bench(Backend backend) : backend_(backend) {}

  // Returns false only when PostgreSQL is not available, which run treats as a skip; a scratch
  // database that could not be created throws instead.
  bool Open() {
    if (backend_ == Backend::PostgreSQL && !tavotest::PostgresAvailable()) return false;
    scratch_ = tavotest::CreateScratch(backend_);
    if (!scratch_) throw XException(QStringLiteral("database di prova non creato"));
    tavotest::BuildCompanyDatabase(*scratch_, true);
    company_ = tavotest::OpenCompanyDatabase(*scratch_, QStringLiteral("GlobalDatabase"));
    // A fixed company and day keep the run independent of the calendar.
    SetUtenteCorrenteProvider([] {
      TDatiUtenteCorrente u;
      u.CodiceDitta = QStringLiteral("DEMO");
      u.Data = QDate(2026, 6, 15);
      return u;
    });
    module_ = std::make_unique<TDMIBase>(nullptr, company_.get());
    // The global pointer only borrows the module; module_ stays the owner, and the destructor
    // clears the pointer before it frees the module.
    DMIBase = module_.get();
    module_->InitDatiDitta(true);
    rules_.reset(CreaDMIBbas(nullptr));
    rules_->SetDatabase(company_.get());
    mag_.reset(CreaDMIBMag(nullptr));
    mag_->SetDatabase(company_.get());
    return true;
  }

  // Undoes Open in reverse while company_ is still open. The members then go in reverse order of
  // declaration, so the connection closes before scratch_ is released. It also runs after an Open
  // that returned false, when the pointers are all null.
  ~Bench() {
    mag_.reset();
    rules_.reset();
    DMIBase = nullptr;
    module_.reset();
    SetUtenteCorrenteProvider({});
  }

  // Committed, so that the rollbacks of Engine and Baseline leave the note in place.
  void Store() {
    company_->StartTransaction();
    company_->ExecSQL(QStringLiteral("INSERT INTO BolleCliTeste (KBolleCliT, IdClienteTp, IdCliente, Anno, Serie, "
                                     "Numero, IdCausale, DataDocumento, IdDivisa, Cambio, ProtMagazzino, IdMagArrivo) "
                                     "VALUES (:k, 'C', 'C0001', 2026, 1, 123, 'DV', :d, 'EUR', 1, 7, 0)"),
                      {{QStringLiteral("k"), kTesta}, {QStringLiteral("d"), QDate(2026, 6, 15)}});
    // :r serves as both key and NumOrdine, so ordering by NumOrdine gives back the insertion
    // order: 1000, 1001 and so on. Each row has quantity 2 at 1.5, hence the amount 3, and the
    // products take turns.
    for (int i = 0; i < kRighe; ++i) {
      company_->ExecSQL(QStringLiteral("INSERT INTO BolleCliRighe (KBolleCliR, KBolleCliT, NumOrdine, TipoRigo, "
                                       "IdProdotto, IdUm, FattConvProd, Quantita, Prezzo, ImportoNN, ControvaloreNN, "
                                       "IdIva, IdMagazzino) VALUES (:r, :k, :r, 10, :p, '', 1, 2, 1.5, 3, 3, '22', 1)"),
                        {{QStringLiteral("r"), 1000 + i},
                         {QStringLiteral("k"), kTesta},
                         {QStringLiteral("p"), QString::fromLatin1(kProdotti[i % 3])}});
    }
    company_->Commit();
  }

  // The movements as the engine makes them, then rolled back.
  void Engine() {
    // Opening the datasets is part of the measured time, as is reading the rows in Baseline.
    TXSQLDataSet testa;
    testa.SetSQLConnection(company_.get());
    testa.SetCommandText(QStringLiteral("SELECT * FROM BolleCliTeste WHERE KBolleCliT = %1").arg(kTesta));
    testa.Open();
    TXSQLDataSet righe;
    righe.SetSQLConnection(company_.get());
    righe.SetCommandText(
        QStringLiteral("SELECT * FROM BolleCliRighe WHERE KBolleCliT = %1 ORDER BY NumOrdine").arg(kTesta));
    righe.Open();
    // Each table is owned here by a unique_ptr and lent to the engine as a raw pointer, so it has
    // to outlive the loop over the rows.
    auto client = [&](const char* table, const char* empty) {
      std::unique_ptr<TXClientTable> t(moduleconnection::Client(nullptr, table, table, empty));
      t->SetDBConnection(company_.get());
      t->Open();
      return t;
    };
    auto testaMov = client("MovMagazzinoT", "Esercizio = -1");
    auto mov = client("MovMagazzino", "KMovMag = -1");
    auto esist = client("EsistenzeArt", "IdProdotto = ''");
    auto partite = client("PartiteMaga", "IdProdotto = ''");
    auto movD = client("MovMagazzinoD", "KMovMag = -1");
    company_->StartTransaction();
    bool ok = GeneraTestaMovMagazzino(2, 0, QStringLiteral("SV"), &testa, testaMov.get(), 1, 1);
    // The engine is handed the whole dataset and takes the row it stands on, so Next is what moves
    // the work forward. The first failure ends the loop.
    for (righe.First(); ok && !righe.Eof(); righe.Next())
      ok = GeneraMovimentoMagazzino(2, 0, QStringLiteral("SV"), QString(), false, &testa, &righe, mov.get(),
                                    esist.get(), partite.get(), movD.get(), nullptr, nullptr);
    // Rolls back before looking at ok, so a failure leaves no open transaction behind when it
    // throws.
    company_->Rollback();
    if (!ok) throw XException(QStringLiteral("generazione dei movimenti non riuscita"));
  }

  void Baseline() {
    QSqlDatabase& c = company_->Connection();
    c.transaction();
    QSqlQuery q(c);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT KBolleCliR, NumOrdine, IdProdotto, Quantita, ControvaloreNN, IdMagazzino "
                               "FROM BolleCliRighe WHERE KBolleCliT = %1 ORDER BY NumOrdine")
                    .arg(kTesta)))
      throw XException(q.lastError().text());
    struct Riga {
      int k, n;
      QString p;
      double q, v;
      int m;
    };
    // The rows are all read into memory before the first write, so the read and the writes do not
    // interleave.
    std::vector<Riga> righe;
    while (q.next())
      righe.push_back({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString(), q.value(3).toDouble(),
                       q.value(4).toDouble(), q.value(5).toInt()});
    QSqlQuery testa(c);
    testa.prepare(
        QStringLiteral("INSERT INTO MovMagazzinoT (Esercizio, Protocollo, IdCausale, InternalTS) "
                       "VALUES (2026, 7, 'SV', 1)"));
    if (!testa.exec()) throw XException(testa.lastError().text());
    // Prepared once and executed again for each row; moving the prepares into the loop would slow
    // the baseline and flatter the ratio.
    QSqlQuery ins(c), leggi(c), agg(c), nuovo(c);
    ins.prepare(
        QStringLiteral("INSERT INTO MovMagazzino (KMovMag, Esercizio, Protocollo, SubNumOrdine, NumOrdine, "
                       "IdCausale, IdMagazzino1, IdMagazzino2, IdProdotto, Quantita, QuantitaDoc, Valore, "
                       "PrezzoMov, FlTipoDocum, KRigoDoc) VALUES (?, 2026, 7, 0, ?, 'SV', ?, ?, ?, ?, ?, ?, ?, "
                       "0, ?)"));
    leggi.prepare(
        QStringLiteral("SELECT Esistenza, VenditeQta, VenditeVal FROM EsistenzeArt WHERE IdProdotto = ? AND "
                       "IdMagazzino = ? AND KLotto = 0 AND Esercizio = 2026"));
    agg.prepare(
        QStringLiteral("UPDATE EsistenzeArt SET Esistenza = ?, VenditeQta = ?, VenditeVal = ? WHERE IdProdotto "
                       "= ? AND IdMagazzino = ? AND KLotto = 0 AND Esercizio = 2026"));
    nuovo.prepare(
        QStringLiteral("INSERT INTO EsistenzeArt (IdProdotto, IdMagazzino, KLotto, Esercizio, Esistenza, "
                       "VenditeQta, VenditeVal) VALUES (?, ?, 0, 2026, ?, ?, ?)"));
    // The first key used is 900001, as it is incremented before use. The rollback frees the keys,
    // so each run can start from the same number.
    int chiave = 900000;
    for (const Riga& r : righe) {
      // Values are bound by position and must follow the order of the question marks. The two
      // warehouses are both r.m, the two quantities both r.q, and the price is value / quantity: 3
      // / 2 = 1.5. After exec the next addBindValue starts again at the first mark.
      for (const QVariant& v : {QVariant(++chiave), QVariant(r.n), QVariant(r.m), QVariant(r.m), QVariant(r.p),
                                QVariant(r.q), QVariant(r.q), QVariant(r.v), QVariant(r.v / r.q), QVariant(r.k)})
        ins.addBindValue(v);
      if (!ins.exec()) throw XException(ins.lastError().text());
      leggi.addBindValue(r.p);
      leggi.addBindValue(r.m);
      if (!leggi.exec()) throw XException(leggi.lastError().text());
      if (leggi.next()) {
        // A sale lowers the stock and raises the sold quantity and value: a level of 10, 4, 6
        // becomes 8, 6, 9 for a row of quantity 2 and value 3. The values are copied out before
        // finish, which closes the read before the same table is written.
        const double e = leggi.value(0).toDouble() - r.q, vq = leggi.value(1).toDouble() + r.q,
                     vv = leggi.value(2).toDouble() + r.v;
        leggi.finish();
        for (const QVariant& v : {QVariant(e), QVariant(vq), QVariant(vv), QVariant(r.p), QVariant(r.m)})
          agg.addBindValue(v);
        if (!agg.exec()) throw XException(agg.lastError().text());
      } else {
        leggi.finish();
        // With no level yet, the stock starts from zero and goes negative: -2, 2, 3. The next row
        // of that product, three rows on, finds this record and updates it to -4, 4, 6.
        for (const QVariant& v : {QVariant(r.p), QVariant(r.m), QVariant(-r.q), QVariant(r.q), QVariant(r.v)})
          nuovo.addBindValue(v);
        if (!nuovo.exec()) throw XException(nuovo.lastError().text());
      }
    }
    // Puts the stock levels back, so the next run on either side meets the same mix of inserts and
    // updates.
    c.rollback();
  }

  Backend backend_;

 private:
  std::unique_ptr<tavotest::ScratchDatabase> scratch_;
  std::unique_ptr<TXDatabase> company_;
  std::unique_ptr<TDMIBase> module_;
  std::unique_ptr<TDMIBbas> rules_;
  std::unique_ptr<TDMIBMag> mag_;
};

void run() {
  std::printf("stock movements of a delivery note: %d runs alternating, medians in ms\n", kRuns);
  std::printf("%-62s %10s %10s %8s  %s\n", "work", "base", "measured", "ratio", "goal");
  for (Backend backend : {Backend::SQLite, Backend::PostgreSQL}) {
    const QString name = QString::fromStdString(tavotest::BackendName(backend));
    // Scoped to one pass of the loop: the destructor clears the globals before the next backend's
    // Open sets them again.
    Bench b(backend);
    if (!b.Open()) {
      std::printf("%s: no server, skipped (run `make bench`)\n", name.toUtf8().constData());
      continue;
    }
    b.Store();
    b.Engine();  // warm-up: look-ups, statement caches
    std::vector<double> base, engine;
    // The two sides run back to back, and both push at index r, which is the pairing report needs.
    for (int r = 0; r < kRuns; ++r) {
      base.push_back(elapsedMs([&] { b.Baseline(); }));
      engine.push_back(elapsedMs([&] { b.Engine(); }));
    }
    report(QStringLiteral("movements of %1 rows against the raw loop, %2").arg(kRighe).arg(name), base, engine, 2.7);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Created first and destroyed last, so it outlives the database connections opened in run.
  QCoreApplication app(argc, argv);
  SetMessagePresenter(std::make_shared<TRecordingMessagePresenter>());
  SetProgramStopPolicy(std::make_shared<RecordingProgramStop>());
  // An exception unwinds run, and so tears down its Bench, before the message is printed. Exit
  // code 2 marks a run that broke off, apart from 1 for a missed goal.
  try {
    run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_StockMovementsBench: %s\n", e.what());
    return 2;
  }
  return g_allMet ? 0 : 1;
}
