// The price look-up of one document row on SQLite, as the device import runs
// it for every generated row: the procedure call through its dataset, the
// currency and unit handling. 2,000 products, each with a list price, an
// account price for one product in ten and a contract row for one in fifty.
#include "erp/base/BusinessRecords.h"
#include "erp/base/Prices.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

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

void BM_LeggiPrezzoSconti(benchmark::State& state) {
  Fixture& f = F();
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
  const QStringList accounts = {QStringLiteral("C1"), QStringLiteral("C2"), QStringLiteral("C3")};
  int i = 0;
  for (auto _ : state) {
    p.IdConto = accounts.at(i % 3);
    p.IdProdotto = QStringLiteral("P%1").arg(i % kProducts, 5, 10, QLatin1Char('0'));
    TDatiListino dati;
    LeggiPrezzoSconti(f.ctx, p, dati);
    benchmark::DoNotOptimize(dati.Prezzo);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LeggiPrezzoSconti)->Unit(benchmark::kMicrosecond);

// The procedure alone, called with its text arguments.
void BM_ProceduraSQLite(benchmark::State& state) {
  Fixture& f = F();
  QStringList args = {"V01", "CL", "C3", "0", "P00001", "NR", "1", "EUR", "EUR", "2026-07-01 00:00:00.000", "10", "",
                      "1", "1", "", "0", "0", "0", "0", "0", "0", "", "-1", "-1", "0", "0", "0", "0", "0", "0",
                      "0", "", ""};
  int i = 0;
  for (auto _ : state) {
    args[4] = QStringLiteral("P%1").arg(i % kProducts, 5, 10, QLatin1Char('0'));
    benchmark::DoNotOptimize(f.db.CallProcedure(QStringLiteral("spLeggiPrezzoSconti"), args));
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProceduraSQLite)->Unit(benchmark::kMicrosecond);

// One small statement through the connection, for comparison.
void BM_UnaQuery(benchmark::State& state) {
  Fixture& f = F();
  for (auto _ : state) {
    QSqlQuery q = f.db.ExecSQL(QStringLiteral("SELECT IdUm FROM Articoli WHERE IdProdotto = :p"),
                               {{"p", QStringLiteral("P00001")}});
    benchmark::DoNotOptimize(q.next());
  }
}
BENCHMARK(BM_UnaQuery)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
