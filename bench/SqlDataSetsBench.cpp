// The SQL datasets on SQLite against plain prepared-statement loops doing the
// same work: opening a 100,000-row query, and applying 10,000 inserts and
// 10,000 updates (one transaction each).
#include "framework/data/XClientDataSet.h"
#include "framework/data/XQuery.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

// Times each dataset operation and its hand-written Qt SQL counterpart on one SQLite file shared
// by all the benchmarks. Sorgente is filled once and then only read; Destinazione is emptied, and
// refilled for the updates, at the start of each write iteration while the clock is paused. Both
// sides of a pair store the same values, so a gap between them comes from the path to the database
// and not from the data.
constexpr int kRows = 100000;
constexpr int kChanges = 10000;

struct Fixture {
  QTemporaryDir dir;
  TXDatabase db;
  Fixture() {
    db.SetTipoDataBase(tdbSQLite);
    db.SetParams({QStringLiteral("DataBase=") + dir.filePath(QStringLiteral("bench.sqlite"))});
    db.Open();
    for (const char* table : {"Sorgente", "Destinazione"}) {
      db.ExecSQL(QStringLiteral("CREATE TABLE %1 (Id INTEGER NOT NULL PRIMARY KEY, Codice VARCHAR(20), "
                                "Descrizione VARCHAR(60), Prezzo NUMERIC(15,5), Data TIMESTAMP)")
                     .arg(QLatin1String(table)));
    }
    fill(QStringLiteral("Sorgente"), kRows);
  }
  // Texts made before the timed loops.
  QStringList codes, texts, textsBis;
  // Makes only the missing tail, so the three lists grow together and codes.size() stands for them
  // all. The constructor's fill asks for 100,000, so a later fill of 10,000 makes no text within
  // its timed part. Row 42 gets the code C000042.
  void texts_(int rows) {
    for (int i = int(codes.size()); i < rows; ++i) {
      codes << QStringLiteral("C%1").arg(i, 6, 10, QLatin1Char('0'));
      texts << QStringLiteral("Articolo numero %1").arg(i);
      textsBis << QStringLiteral("Articolo numero %1 bis").arg(i);
    }
  }
  void fill(const QString& table, int rows) {
    texts_(rows);
    db.StartTransaction();
    QSqlQuery q(db.Connection());
    q.prepare(
        QStringLiteral("INSERT INTO %1 (Id, Codice, Descrizione, Prezzo, Data) VALUES (?, ?, ?, ?, ?)").arg(table));
    for (int i = 0; i < rows; ++i) {
      q.bindValue(0, i);
      q.bindValue(1, codes.at(i));
      q.bindValue(2, texts.at(i));
      // Quarters are exact in binary: row 1003 gives 3 / 4 = 0.75. The insert benchmark of the
      // dataset repeats this formula, so change both together.
      q.bindValue(3, double(i % 1000) / 4);
      q.bindValue(4, QStringLiteral("2024-01-01 00:00:00.000"));
      if (!q.exec()) throw XException(q.lastError().text());
    }
    db.Commit();
  }
  // Ids restart at 0 on each refill, which the keyed updates of the plain loop count on. With 0
  // rows the table just stays empty.
  void reset(int rows) {
    db.ExecSQL(QStringLiteral("DELETE FROM Destinazione"));
    if (rows > 0) fill(QStringLiteral("Destinazione"), rows);
  }
};

Fixture& F() {
  static Fixture* f = new Fixture;
  return *f;
}

void BM_OpenQuery_TXQuery(benchmark::State& state) {
  for (auto _ : state) {
    // The query object lives inside the iteration, so its construction and destruction are timed
    // too, as are those of the row vectors in the plain loop.
    TXQuery q;
    q.SetDatabase(&F().db);
    q.SetSQLText(QStringLiteral("SELECT * FROM Sorgente"));
    q.Open();
    benchmark::DoNotOptimize(q.RecordCount());
  }
}
BENCHMARK(BM_OpenQuery_TXQuery)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenQuery_PlainLoop(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::vector<QVariant>> rows;
    QSqlQuery q(F().db.Connection());
    // Has to be set before exec to take effect; it spares Qt a cache of rows already passed, since
    // the loop keeps its own copy.
    q.setForwardOnly(true);
    q.exec(QStringLiteral("SELECT * FROM Sorgente"));
    // The column count of Sorgente; it has to follow the CREATE TABLE in Fixture.
    const int n = 5;
    while (q.next()) {
      std::vector<QVariant> row(n);
      for (int i = 0; i < n; ++i) row[size_t(i)] = q.value(i);
      rows.push_back(std::move(row));
    }
    benchmark::DoNotOptimize(rows.size());
  }
}
BENCHMARK(BM_OpenQuery_PlainLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

void openDestination(TXClientDataSet& cds) {
  cds.SetDBConnection(&F().db);
  cds.SetCommandText(QStringLiteral("SELECT Id, Codice, Descrizione, Prezzo, Data FROM Destinazione"));
  cds.Open();
}

void BM_Inserts_TXClientDataSet(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    F().reset(0);
    TXClientDataSet cds;
    openDestination(cds);
    // The fields are looked up once and serve all the appended records.
    TXField* id = cds.FieldByName("Id");
    TXField* code = cds.FieldByName("Codice");
    TXField* text = cds.FieldByName("Descrizione");
    TXField* price = cds.FieldByName("Prezzo");
    TXField* date = cds.FieldByName("Data");
    const QDateTime when(QDate(2024, 1, 1), QTime(0, 0));
    cds.DisableControls();
    for (int i = 0; i < kChanges; ++i) {
      cds.Append();
      id->SetAsInteger(i);
      code->SetAsString(QStringLiteral("C%1").arg(i, 6, 10, QLatin1Char('0')));
      text->SetAsString(QStringLiteral("Articolo numero %1").arg(i));
      price->SetAsFloat(static_cast<long double>(i % 1000) / 4);
      date->SetAsDateTime(when);
      cds.Post();
    }
    cds.EnableControls();
    // Appending and posting stay outside the clock; from here ApplyUpdates is timed, and then the
    // destruction of cds at the end of the iteration.
    state.ResumeTiming();
    if (cds.ApplyUpdates(0) != 0) state.SkipWithError("apply failed");
  }
}
BENCHMARK(BM_Inserts_TXClientDataSet)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Inserts_PlainLoop(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    F().reset(0);
    state.ResumeTiming();
    // The whole of fill is timed: transaction start, prepare, binding, inserts and commit.
    F().fill(QStringLiteral("Destinazione"), kChanges);
  }
}
BENCHMARK(BM_Inserts_PlainLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Updates_TXClientDataSet(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    F().reset(kChanges);
    TXClientDataSet cds;
    openDestination(cds);
    TXField* text = cds.FieldByName("Descrizione");
    TXField* price = cds.FieldByName("Prezzo");
    cds.DisableControls();
    // Each new value comes from the record itself, so the query needs no ORDER BY. Row 5 goes from
    // 1.25 to 2.25 and its text gains " bis", the values the plain loop binds for Id 5.
    for (cds.First(); !cds.Eof(); cds.Next()) {
      cds.Edit();
      text->SetAsString(text->AsString() + QStringLiteral(" bis"));
      price->SetAsFloat(price->AsFloat() + 1);
      cds.Post();
    }
    cds.EnableControls();
    state.ResumeTiming();
    if (cds.ApplyUpdates(0) != 0) state.SkipWithError("apply failed");
  }
}
BENCHMARK(BM_Updates_TXClientDataSet)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Updates_PlainLoop(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    F().reset(kChanges);
    state.ResumeTiming();
    TXDatabase& db = F().db;
    db.StartTransaction();
    QSqlQuery q(db.Connection());
    q.prepare(QStringLiteral("UPDATE Destinazione SET Descrizione = ?, Prezzo = ? WHERE Id = ?"));
    for (int i = 0; i < kChanges; ++i) {
      q.bindValue(0, F().textsBis.at(i));
      q.bindValue(1, double(i % 1000) / 4 + 1);
      q.bindValue(2, i);
      if (!q.exec()) state.SkipWithError("update failed");
    }
    db.Commit();
  }
}
BENCHMARK(BM_Updates_PlainLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // The tables are built before any timed iteration.
  F();
  benchmark::Initialize(&argc, argv);
  // Initialize has taken out the flags it knows; whatever is left ends the program with 1 before a
  // benchmark runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
