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

namespace {

constexpr int kProducts = 2000;

struct Fixture {
  QTemporaryDir dir;
  TXDatabase db;
  TXStoredProc sp;
  TXQuery divise;
  XContestoPrezzi ctx;
  Fixture() {
    db.SetTipoDataBase(tdbSQLite);
    db.SetParams({QStringLiteral("DataBase=") + dir.filePath(QStringLiteral("prezzi.sqlite"))});
    db.Open();
    for (const char* sql : {
             "CREATE TABLE Articoli ( IdProdotto TEXT COLLATE NOCASE PRIMARY KEY, IdUm TEXT COLLATE NOCASE, Prezzo "
             "DECIMAL(24,6), Sconto1 DECIMAL(15,2), Sconto2 DECIMAL(15,2), Sconto3 DECIMAL(15,2), Sconto4 DECIMAL(15,2),"
             " Sconto5 DECIMAL(15,2), IdCategoriaP TEXT COLLATE NOCASE )",
             "CREATE TABLE Listini ( KListino INTEGER PRIMARY KEY, IdListino TEXT COLLATE NOCASE, IdDivisa TEXT "
             "COLLATE NOCASE )",
             "CREATE UNIQUE INDEX Listini_Codice ON Listini ( IdListino, IdDivisa )",
             "CREATE TABLE ListiniD ( KListino INTEGER, IdProdotto TEXT COLLATE NOCASE, IdUm TEXT COLLATE NOCASE, "
             "DataInizio TIMESTAMP, DataFine TIMESTAMP, Prezzo DECIMAL(24,6), Sconto1 DECIMAL(15,2), Sconto2 "
             "DECIMAL(15,2), Sconto3 DECIMAL(15,2), Sconto4 DECIMAL(15,2), Sconto5 DECIMAL(15,2), PRIMARY KEY ( "
             "KListino, IdProdotto, IdUm, DataInizio ) )",
             "CREATE TABLE ListiniCF ( IdContoTp TEXT COLLATE NOCASE, IdConto TEXT COLLATE NOCASE, IdProdotto TEXT "
             "COLLATE NOCASE, IdUm TEXT COLLATE NOCASE, IdDivisa TEXT COLLATE NOCASE, DataValidita TIMESTAMP, DataFine "
             "TIMESTAMP, Prezzo DECIMAL(24,6), Sconto1 DECIMAL(15,2), Sconto2 DECIMAL(15,2), Sconto3 DECIMAL(15,2), "
             "Sconto4 DECIMAL(15,2), Sconto5 DECIMAL(15,2), PRIMARY KEY ( IdContoTp, IdConto, IdProdotto, IdUm, "
             "IdDivisa, DataValidita ) )",
             "CREATE TABLE ContrattiT ( KContrattoT INTEGER PRIMARY KEY, IdContratto TEXT COLLATE NOCASE, IdDivisa "
             "TEXT COLLATE NOCASE, DataInizio TIMESTAMP, DataFine TIMESTAMP, FlQuantita SMALLINT, FlUtilizzo SMALLINT )",
             "CREATE TABLE ContrattiR ( KContrattoR INTEGER PRIMARY KEY, KContrattoT INTEGER, IdAttivita TEXT, IdZona "
             "TEXT, IdAgente TEXT COLLATE NOCASE, IdContoTp TEXT COLLATE NOCASE, IdConto TEXT COLLATE NOCASE, "
             "IdDestinazione INTEGER )",
             "CREATE INDEX ContrattiR_Conto ON ContrattiR ( IdContoTp, IdConto )",
             "CREATE TABLE ContrattiD ( KContrattoD INTEGER PRIMARY KEY, KContrattoT INTEGER, IdProdotto TEXT COLLATE "
             "NOCASE, IdCategoriaP TEXT COLLATE NOCASE, QuantitaMin DECIMAL(24,6), IdUm TEXT COLLATE NOCASE, "
             "DataInizio TIMESTAMP, DataFine TIMESTAMP, Prezzo DECIMAL(24,6), Sconto1 DECIMAL(15,2), Sconto2 "
             "DECIMAL(15,2), Sconto3 DECIMAL(15,2), Sconto4 DECIMAL(15,2), Sconto5 DECIMAL(15,2) )",
             "CREATE INDEX ContrattiD_Prodotto ON ContrattiD ( KContrattoT, IdProdotto )",
             "CREATE TABLE OfferteSpeciali ( IdProdotto TEXT COLLATE NOCASE, DataInizio TIMESTAMP, DataFine TIMESTAMP, "
             "IdDivisa TEXT COLLATE NOCASE, IdUm TEXT COLLATE NOCASE, Prezzo DECIMAL(24,6), Sconto1 DECIMAL(15,2), "
             "Sconto2 DECIMAL(15,2), Sconto3 DECIMAL(15,2), Sconto4 DECIMAL(15,2), Sconto5 DECIMAL(15,2), PRIMARY KEY ( "
             "IdProdotto, DataInizio ) )",
             "CREATE TABLE Divise ( IdDivisa TEXT COLLATE NOCASE PRIMARY KEY, DecPrezzo INTEGER )",
             "INSERT INTO Divise VALUES ( 'EUR', 4 )",
             "INSERT INTO Listini VALUES ( 1, 'V01', 'EUR' )",
             "INSERT INTO ContrattiT VALUES ( 1, 'K1', 'EUR', '2026-01-01 00:00:00.000', NULL, 1, 0 )",
             "INSERT INTO ContrattiR VALUES ( 1, 1, '', '', '', 'CL', 'C1', 0 )",
         }) {
      db.ExecSQL(QString::fromLatin1(sql));
    }
    db.StartTransaction();
    for (int i = 0; i < kProducts; ++i) {
      const QString p = QStringLiteral("P%1").arg(i, 5, 10, QLatin1Char('0'));
      db.ExecSQL(QStringLiteral("INSERT INTO Articoli VALUES ( :p, 'NR', 1.5, 0, 0, 0, 0, 0, '' )"), {{"p", p}});
      db.ExecSQL(QStringLiteral("INSERT INTO ListiniD VALUES ( 1, :p, 'NR', '2026-01-01 00:00:00.000', "
                                "'2100-12-31 00:00:00.000', 2.25, 5, 0, 0, 0, 0 )"),
                 {{"p", p}});
      if (i % 10 == 0) {
        db.ExecSQL(QStringLiteral("INSERT INTO ListiniCF VALUES ( 'CL', 'C2', :p, 'NR', 'EUR', '2026-01-01 00:00:00.000', "
                                  "'2100-12-31 00:00:00.000', 2.1, 0, 0, 0, 0, 0 )"),
                   {{"p", p}});
      }
      if (i % 50 == 0) {
        db.ExecSQL(QStringLiteral("INSERT INTO ContrattiD VALUES ( :k, 1, :p, '', 0, 'NR', NULL, NULL, 2.0, 3, 0, 0, "
                                  "0, 0 )"),
                   {{"k", i + 1}, {"p", p}});
      }
    }
    db.Commit();
    clearCompanySettings();
    ApplConfig.DivisaEuro = QStringLiteral("EUR");
    ApplConfig.FlMonetaConto = true;
    PreparaSpLeggiPrezzoSconti(sp, &db);
    divise.SetDatabase(&db);
    divise.SetSQLText(QStringLiteral("SELECT IdDivisa, DecPrezzo FROM Divise"));
    ctx.spLeggiPrezzoSconti = &sp;
    ctx.lkDivise = &divise;
    ctx.IdDivisaGes = QStringLiteral("EUR");
    ctx.DataLavoro = dayNumberFromDate(QDate(2026, 7, 1));
  }
};

Fixture& F() {
  static Fixture f;
  return f;
}

double elapsedMs(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

QString product(int i) { return QStringLiteral("P%1").arg(i % kProducts, 5, 10, QLatin1Char('0')); }
const QStringList kAccounts = {QStringLiteral("C1"), QStringLiteral("C2"), QStringLiteral("C3")};

// The framework: the look-up through its procedure dataset.
void lookups(Fixture& f, int calls) {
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
    TDatiListino dati;
    LeggiPrezzoSconti(f.ctx, p, dati);
    if (dati.TipoListino < 0) throw XException(QStringLiteral("prezzo non trovato"));
  }
}

// The baseline: the six statements of the procedure prepared once on the
// same connection, bound and read in a plain loop.
struct Raw {
  std::vector<QSqlQuery> q;
  explicit Raw(TXDatabase& db) {
    const char* texts[] = {
        "SELECT T.KContrattoT, T.FlQuantita FROM ContrattiT T JOIN ContrattiR R ON R.KContrattoT = T.KContrattoT "
        "WHERE T.FlUtilizzo = 0 AND ( T.DataInizio IS NULL OR T.DataInizio <= ? ) AND ( T.DataFine IS NULL OR "
        "T.DataFine >= ? ) AND R.IdContoTp = ? AND R.IdConto = ? LIMIT 1",
        "SELECT R.Prezzo, R.Sconto1 FROM ContrattiD R WHERE R.KContrattoT = ? AND R.IdProdotto = ? LIMIT 1",
        "SELECT R.Prezzo, R.Sconto1 FROM OfferteSpeciali R WHERE R.IdProdotto = ? AND R.DataInizio <= ? AND ( "
        "R.DataFine IS NULL OR R.DataFine >= ? ) LIMIT 1",
        "SELECT R.Prezzo, R.Sconto1 FROM ListiniCF R WHERE R.IdContoTp = ? AND R.IdConto = ? AND R.IdProdotto = ? "
        "AND R.DataValidita <= ? AND ( R.DataFine IS NULL OR R.DataFine >= ? ) LIMIT 1",
        "SELECT R.Prezzo, R.Sconto1 FROM ListiniD R JOIN Listini L ON L.KListino = R.KListino WHERE L.IdListino = ? "
        "AND R.IdProdotto = ? AND R.DataInizio <= ? AND ( R.DataFine IS NULL OR R.DataFine >= ? ) LIMIT 1",
        "SELECT R.Prezzo, R.IdUm FROM Articoli R WHERE R.IdProdotto = ?",
    };
    for (const char* t : texts) {
      QSqlQuery x(db.Connection());
      x.setForwardOnly(true);
      if (!x.prepare(QString::fromLatin1(t))) throw XException(x.lastError().text());
      q.push_back(x);
    }
  }
  void run(int calls) {
    const QString data = QStringLiteral("2026-07-01 00:00:00.000");
    auto exec = [](QSqlQuery& x, std::initializer_list<QVariant> values) {
      int k = 0;
      for (const QVariant& v : values) x.bindValue(k++, v);
      if (!x.exec()) throw XException(x.lastError().text());
      const bool found = x.next();
      if (found) (void)x.value(0);
      x.finish();
      return found;
    };
    for (int i = 0; i < calls; ++i) {
      const QString conto = kAccounts.at(i % 3), prodotto = product(i);
      if (exec(q[0], {data, data, QStringLiteral("CL"), conto})) exec(q[1], {1, prodotto});
      exec(q[2], {prodotto, data, data});
      exec(q[3], {QStringLiteral("CL"), conto, prodotto, data, data});
      exec(q[4], {QStringLiteral("V01"), prodotto, data, data});
      exec(q[5], {prodotto});
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int runs = 5, calls = 2000;
  for (int i = 1; i + 1 < argc; i += 2) {
    const QByteArray key = argv[i];
    const int value = QByteArray(argv[i + 1]).toInt();
    if (value <= 0) continue;
    if (key == "--runs") runs = value;
    if (key == "--calls") calls = value;
  }
  try {
    Fixture& f = F();
    Raw raw(f.db);
    lookups(f, 200);  // warm: first preparations, caches
    raw.run(200);
    std::vector<double> base, framework;
    for (int r = 0; r < runs; ++r) {
      base.push_back(elapsedMs([&] { raw.run(calls); }));
      framework.push_back(elapsedMs([&] { lookups(f, calls); }));
    }
    const double b = median(base) * 1000 / calls, fw = median(framework) * 1000 / calls;
    const double ratio = fw / b, goal = 2.0;
    std::printf("price look-up: %d runs alternating, medians per call in us; %u cores\n", runs,
                std::thread::hardware_concurrency());
    std::printf("%-58s %12s %12s %9s  %s\n", "work", "prepared", "framework", "ratio", "goal");
    std::printf("%-58s %12.1f %12.1f %8.2fx  <= %.2fx  %s\n", "SQLite: price look-up vs its six statements", b, fw,
                ratio, goal, ratio <= goal ? "ok" : "MISSED");
    return ratio <= goal ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_PriceLookupBench: %s\n", e.what());
    return 2;
  }
}
