// The framework's data paths against raw Qt SQL doing the same work, side by
// side in one process: each baseline and its framework path run in turn (nine
// alternating runs, median of each side printed), fixtures are built outside
// the timed part, and the ratio, the median of the runs' own ratios (the two
// sides of a run ran one beside the other, so a spell in which the machine
// served other work slows both), is printed against its goal. PostgreSQL runs when the
// server of scripts/with-postgres.sh is there (`make bench` starts one).
//
//   bench_SideBySideBench [--rows N] [--changes N] [--runs N] [--only TEXT]
//
// --only runs the works whose line holds TEXT (e.g. "updates", "PostgreSQL").
// Exits 1 when a ratio misses its goal.
#include "framework/data/XClientDataSet.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XQuery.h"
#include "support/TestBackends.h"
#include "support/TestConnections.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlQuery>
#include <algorithm>
#include <chrono>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using tavotest::Backend;

namespace {

struct Options {
  int rows = 100000;
  int changes = 10000;
  int runs = 9;
  QString only;
  bool selected(const QString& work) const { return only.isEmpty() || work.contains(only, Qt::CaseInsensitive); }
};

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

void check(bool ok, const QSqlQuery& q, const char* what) {
  if (!ok) throw XException(QString::fromUtf8(what) + QStringLiteral(": ") + q.lastError().text());
}

// The values every fill and every framework path writes, made once.
struct Values {
  QStringList codes, texts, textsBis;
  std::vector<double> prices;
  void ensure(int rows) {
    for (int i = int(codes.size()); i < rows; ++i) {
      codes << QStringLiteral("C%1").arg(i, 6, 10, QLatin1Char('0'));
      texts << QStringLiteral("Articolo numero %1").arg(i);
      textsBis << QStringLiteral("Articolo numero %1 bis").arg(i);
      prices.push_back(double(i % 1000) / 4);
    }
  }
};

const QString kDate = QStringLiteral("2024-01-01 00:00:00.000");
const QString kColumns = QStringLiteral("Id, Codice, Descrizione, Prezzo, Data, Quantita");

// One scratch database of a backend with its connection and tables.
class Bench {
 public:
  Bench(Backend backend, Values& values) : values_(values) {
    scratch_ = tavotest::CreateScratch(backend);
    if (!scratch_) return;
    db_ = tavotest::OpenCompany(*scratch_);
    for (const char* table : {"Sorgente", "Grande", "Destinazione"}) {
      db_->ExecSQL(QStringLiteral("CREATE TABLE %1 (Id INTEGER NOT NULL PRIMARY KEY, Codice VARCHAR(20), "
                                  "Descrizione VARCHAR(60), Prezzo NUMERIC(15,5), Data TIMESTAMP, Quantita INTEGER)")
                       .arg(QLatin1String(table)));
    }
  }
  bool available() const { return db_ != nullptr; }
  TXDatabase& db() { return *db_; }

  // Raw Qt: a prepared INSERT loop in one transaction.
  void fill(const QString& table, int rows) {
    values_.ensure(rows);
    db_->StartTransaction();
    QSqlQuery q(db_->Connection());
    check(q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (?, ?, ?, ?, ?, ?)").arg(table, kColumns)), q,
          "prepare");
    for (int i = 0; i < rows; ++i) {
      q.bindValue(0, i);
      q.bindValue(1, values_.codes.at(i));
      q.bindValue(2, values_.texts.at(i));
      q.bindValue(3, values_.prices[size_t(i)]);
      q.bindValue(4, kDate);
      q.bindValue(5, i % 50);
      check(q.exec(), q, "insert");
    }
    db_->Commit();
  }
  void reset(int rows) {
    db_->ExecSQL(QStringLiteral("DELETE FROM Destinazione"));
    if (rows > 0) fill(QStringLiteral("Destinazione"), rows);
  }

  // Raw Qt: a forward-only loop reading every column.
  void rawOpen(const QString& table) {
    QSqlQuery q(db_->Connection());
    q.setForwardOnly(true);
    check(q.exec(QStringLiteral("SELECT * FROM ") + table), q, "select");
    const int n = q.record().count();
    qint64 seen = 0;
    std::vector<QVariant> row(static_cast<size_t>(n));
    while (q.next()) {
      for (int i = 0; i < n; ++i) row[size_t(i)] = q.value(i);
      seen += row[0].isValid();
    }
    if (seen == 0) throw XException(QStringLiteral("no rows"));
  }

  // Framework: a TXQuery opened and walked, every field of every row read.
  void frameworkOpen(const QString& table) {
    TXQuery q;
    q.SetDatabase(db_.get());
    q.SetSQLText(QStringLiteral("SELECT * FROM ") + table);
    q.Open();
    const int n = q.FieldCount();
    qint64 seen = 0;
    std::vector<QVariant> row(static_cast<size_t>(n));
    for (q.First(); !q.Eof(); q.Next()) {
      for (int i = 0; i < n; ++i) row[size_t(i)] = q.Field(i)->Value();
      seen += row[0].isValid();
    }
    if (seen == 0) throw XException(QStringLiteral("no rows"));
  }

  // The heap the open dataset holds per row (its records, values and
  // indexes), every field of every row read.
  double memoryPerRow(const QString& table, int rows) {
#if defined(__GLIBC__)
    auto inUse = [] {
      const struct mallinfo2 m = mallinfo2();
      return double(m.uordblks + m.hblkhd) - double(XRecordPoolFreeBytes());
    };
    malloc_trim(0);
    const double before = inUse();
    TXQuery q;
    q.SetDatabase(db_.get());
    q.SetSQLText(QStringLiteral("SELECT * FROM ") + table);
    q.Open();
    const int n = q.FieldCount();
    for (q.First(); !q.Eof(); q.Next())
      for (int i = 0; i < n; ++i) (void)q.Field(i)->Value();
    return (inUse() - before) / rows;
#else
    (void)table;
    (void)rows;
    return 0;
#endif
  }

  std::unique_ptr<TXClientDataSet> openDestination() {
    auto cds = std::make_unique<TXClientDataSet>();
    cds->SetDBConnection(db_.get());
    cds->SetCommandText(QStringLiteral("SELECT %1 FROM Destinazione").arg(kColumns));
    cds->Open();
    return cds;
  }

  void appendRows(TXClientDataSet& cds, int rows) {
    TXField* id = cds.FieldByName("Id");
    TXField* code = cds.FieldByName("Codice");
    TXField* text = cds.FieldByName("Descrizione");
    TXField* price = cds.FieldByName("Prezzo");
    TXField* date = cds.FieldByName("Data");
    TXField* quantity = cds.FieldByName("Quantita");
    const QDateTime when(QDate(2024, 1, 1), QTime(0, 0));
    cds.DisableControls();
    for (int i = 0; i < rows; ++i) {
      cds.Append();
      id->SetAsInteger(i);
      code->SetAsString(values_.codes.at(i));
      text->SetAsString(values_.texts.at(i));
      price->SetAsFloat(static_cast<long double>(i % 1000) / 4);
      date->SetAsDateTime(when);
      quantity->SetAsInteger(i % 50);
      cds.Post();
    }
    cds.EnableControls();
  }

  void editRows(TXClientDataSet& cds) {
    TXField* text = cds.FieldByName("Descrizione");
    TXField* price = cds.FieldByName("Prezzo");
    cds.DisableControls();
    for (cds.First(); !cds.Eof(); cds.Next()) {
      cds.Edit();
      text->SetAsString(text->AsString() + QStringLiteral(" bis"));
      price->SetAsFloat(price->AsFloat() + 1);
      cds.Post();
    }
    cds.EnableControls();
  }

  void rawUpdates(int rows) {
    db_->StartTransaction();
    QSqlQuery q(db_->Connection());
    check(q.prepare(QStringLiteral("UPDATE Destinazione SET Descrizione = ?, Prezzo = ? WHERE Id = ?")), q, "prepare");
    for (int i = 0; i < rows; ++i) {
      q.bindValue(0, values_.textsBis.at(i));
      q.bindValue(1, values_.prices[size_t(i)] + 1);
      q.bindValue(2, i);
      check(q.exec(), q, "update");
    }
    db_->Commit();
  }

  // Raw Qt running the statement the framework runs in update mode all:
  // every column of the row compared with its value before the change.
  void rawUpdatesWhereAll(int rows) {
    db_->StartTransaction();
    QSqlQuery q(db_->Connection());
    check(q.prepare(QStringLiteral("UPDATE Destinazione SET Descrizione = ?, Prezzo = ? WHERE Id = ? AND Codice = ? "
                                   "AND Descrizione = ? AND Prezzo = ? AND Data = ? AND Quantita = ?")),
          q, "prepare");
    for (int i = 0; i < rows; ++i) {
      q.bindValue(0, values_.textsBis.at(i));
      q.bindValue(1, values_.prices[size_t(i)] + 1);
      q.bindValue(2, i);
      q.bindValue(3, values_.codes.at(i));
      q.bindValue(4, values_.texts.at(i));
      q.bindValue(5, values_.prices[size_t(i)]);
      q.bindValue(6, kDate);
      q.bindValue(7, i % 50);
      check(q.exec(), q, "update");
      if (q.numRowsAffected() != 1) throw XException(QStringLiteral("update: row not found"));
    }
    db_->Commit();
  }

  static void apply(TXClientDataSet& cds) {
    if (cds.ApplyUpdates(0) != 0) throw XException(QStringLiteral("apply failed"));
  }

 private:
  Values& values_;
  std::unique_ptr<tavotest::ScratchDatabase> scratch_;
  std::unique_ptr<TXDatabase> db_;
};

// One work measured both ways: each run prepares (untimed) and times the
// baseline, then the framework path.
struct Pair {
  double base = 0, framework = 0, ratio = 0;
};

// Medians of each side and of the runs' ratios.
Pair summary(const std::vector<double>& b, const std::vector<double>& f) {
  std::vector<double> ratios;
  for (size_t i = 0; i < b.size() && i < f.size(); ++i) ratios.push_back(f[i] / b[i]);
  return {median(b), median(f), median(ratios)};
}

Pair measure(int runs, const std::function<void()>& prepareBase, const std::function<void()>& base,
             const std::function<void()>& prepareFramework, const std::function<void()>& framework) {
  std::vector<double> b, f;
  for (int r = 0; r < runs; ++r) {
    prepareBase();
    b.push_back(elapsedMs(base));
    prepareFramework();
    f.push_back(elapsedMs(framework));
  }
  return summary(b, f);
}

bool g_allMet = true;

void report(const char* work, const Pair& p, double goal, const char* baseLabel = nullptr) {
  const double base = p.base, framework = p.framework, ratio = p.ratio;
  const bool met = ratio <= goal;
  g_allMet = g_allMet && met;
  char baseText[32];
  if (baseLabel)
    std::snprintf(baseText, sizeof baseText, "%s", baseLabel);
  else
    std::snprintf(baseText, sizeof baseText, "%.1f", base);
  std::printf("%-58s %12s %12.1f %8.2fx  <= %.2fx  %s\n", work, baseText, framework, ratio, goal,
              met ? "ok" : "MISSED");
  std::fflush(stdout);
}

void run(const Options& o) {
  Values values;
  values.ensure(std::max(o.rows * 4, o.changes));
  std::printf("side by side: %d runs alternating, medians in ms; %u cores\n", o.runs,
              std::thread::hardware_concurrency());
  std::printf("%-58s %12s %12s %9s  %s\n", "work", "raw Qt", "framework", "ratio", "goal");
  const auto noop = [] {};
  for (Backend backend : {Backend::SQLite, Backend::PostgreSQL}) {
    const QString name = QString::fromStdString(tavotest::BackendName(backend));
    const bool sqlite = backend == Backend::SQLite;
    const QString open = QStringLiteral("open %1 rows into a TXQuery, every field read, %2").arg(o.rows).arg(name);
    const QString inserts = QStringLiteral("ApplyUpdates of %1 inserts, %2").arg(o.changes).arg(name);
    const QString updates = QStringLiteral("ApplyUpdates of %1 updates (update mode all), %2").arg(o.changes).arg(name);
    const QString appendPost =
        QStringLiteral("Append/Post of %1 rows against their apply, %2").arg(o.changes).arg(name);
    const QString linear =
        QStringLiteral("open %1 rows against %2 rows (linear cost), %3").arg(o.rows * 4).arg(o.rows).arg(name);
    const QStringList works =
        sqlite ? QStringList{open, inserts, updates, appendPost, linear} : QStringList{open, inserts, updates};
    if (std::none_of(works.begin(), works.end(), [&](const QString& w) { return o.selected(w); })) continue;
    Bench b(backend, values);
    if (!b.available()) {
      std::printf("%s: no server, skipped (run `make bench`)\n", name.toUtf8().constData());
      continue;
    }
    b.fill(QStringLiteral("Sorgente"), o.rows);
    std::unique_ptr<TXClientDataSet> cds;

    if (o.selected(open)) {
      const Pair p = measure(
          o.runs, noop, [&] { b.rawOpen(QStringLiteral("Sorgente")); }, noop,
          [&] { b.frameworkOpen(QStringLiteral("Sorgente")); });
      report(open.toUtf8().constData(), p, sqlite ? 1.5 : 1.3);
      // The heap the rows take in the dataset, at most what they took
      // before records came from blocks (495 B/row on SQLite, 654 B/row on
      // PostgreSQL, measured then).
      const double held = b.memoryPerRow(QStringLiteral("Sorgente"), o.rows);
      const double goal = sqlite ? 495 : 654;
      const bool met = held <= goal;
      g_allMet = g_allMet && met;
      std::printf("%-58s %12s %9.0f B/row  <= %.0f B  %s\n",
                  QStringLiteral("heap of the open dataset per row, %1").arg(name).toUtf8().constData(), "", held, goal,
                  met ? "ok" : "MISSED");
      std::fflush(stdout);
    }
    if (o.selected(inserts)) {
      const Pair p = measure(
          o.runs, [&] { b.reset(0); }, [&] { b.fill(QStringLiteral("Destinazione"), o.changes); },
          [&] {
            b.reset(0);
            cds = b.openDestination();
            b.appendRows(*cds, o.changes);
          },
          [&] { Bench::apply(*cds); });
      report(inserts.toUtf8().constData(), p, sqlite ? 1.5 : 1.3);
    }
    if (o.selected(updates)) {
      // Against the plain update by key (the goal) and, for the record,
      // against raw Qt running the framework's own statement: what is left
      // between the two is the database comparing every column.
      std::vector<double> byKey, sameStatement, framework;
      for (int r = 0; r < o.runs; ++r) {
        b.reset(o.changes);
        byKey.push_back(elapsedMs([&] { b.rawUpdates(o.changes); }));
        b.reset(o.changes);
        sameStatement.push_back(elapsedMs([&] { b.rawUpdatesWhereAll(o.changes); }));
        b.reset(o.changes);
        cds = b.openDestination();
        b.editRows(*cds);
        framework.push_back(elapsedMs([&] { Bench::apply(*cds); }));
      }
      report(updates.toUtf8().constData(), summary(byKey, framework), 1.35);
      const Pair same = summary(sameStatement, framework);
      std::printf("%-58s %12.1f %12.1f %8.2fx  (raw Qt with the framework's WHERE, no goal)\n",
                  QStringLiteral("  the same, raw Qt comparing every column, %1").arg(name).toUtf8().constData(),
                  same.base, same.framework, same.ratio);
      std::fflush(stdout);
    }
    if (sqlite && o.selected(appendPost)) {
      // Filling a client dataset must not cost more than saving it.
      std::vector<double> filling, saving;
      for (int r = 0; r < o.runs; ++r) {
        b.reset(0);
        cds = b.openDestination();
        filling.push_back(elapsedMs([&] { b.appendRows(*cds, o.changes); }));
        saving.push_back(elapsedMs([&] { Bench::apply(*cds); }));
      }
      char label[32];
      std::snprintf(label, sizeof label, "(apply %.1f)", median(saving));
      report(appendPost.toUtf8().constData(), summary(saving, filling), 0.95, label);
    }
    if (sqlite && o.selected(linear)) {
      // The open grows linearly with the rows.
      b.fill(QStringLiteral("Grande"), o.rows * 4);
      std::vector<double> small, large;
      // Each run in the other order: neither size always opens right after
      // the other closed.
      for (int r = 0; r < o.runs; ++r) {
        if (r % 2 == 0) small.push_back(elapsedMs([&] { b.frameworkOpen(QStringLiteral("Sorgente")); }));
        large.push_back(elapsedMs([&] { b.frameworkOpen(QStringLiteral("Grande")); }));
        if (r % 2 == 1) small.push_back(elapsedMs([&] { b.frameworkOpen(QStringLiteral("Sorgente")); }));
      }
      char label[32];
      std::snprintf(label, sizeof label, "(1x %.1f)", median(small));
      report(linear.toUtf8().constData(), summary(small, large), 4.2, label);
    }
    cds.reset();
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const QByteArray key = argv[i];
    if (key == "--only") {
      o.only = QString::fromLocal8Bit(argv[i + 1]);
      continue;
    }
    const int value = QByteArray(argv[i + 1]).toInt();
    if (value <= 0) continue;
    if (key == "--rows")
      o.rows = value;
    else if (key == "--changes")
      o.changes = value;
    else if (key == "--runs")
      o.runs = value;
  }
  try {
    run(o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_SideBySideBench: %s\n", e.what());
    return 2;
  }
  return g_allMet ? 0 : 1;
}
