// The data grid over 100,000 rows of six columns against a plain QTableView
// over a QStandardItemModel filled from the same SELECT, side by side in one
// process (five alternating runs, median of each), offscreen, on SQLite and on
// PostgreSQL when the server of scripts/with-postgres.sh is there. Prints the
// ratios against their goals; exits 1 when one misses.
//
//   bench_GridBench [--rows N] [--runs N]
#include "framework/controls/KDBGriglia.h"
#include "framework/data/XErrors.h"
#include "framework/data/XQuery.h"
#include "support/TestBackends.h"
#include "support/TestConnections.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardItemModel>
#include <QTableView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

using tavotest::Backend;

namespace {

// Cleared by the first missed goal and not set again; main turns it into the exit code. A backend
// that is skipped leaves it as it was.
bool g_allMet = true;

double elapsedMs(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Sorts its own copy, so the samples keep their run order. It needs at least one value, which main
// ensures by ignoring counts below 1. With an even count it takes the upper of the two middle
// values: 1, 2, 3, 4 gives 3.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Renders straight into an image, so the painting happens within the call and falls inside the
// timed section instead of waiting for the event loop.
void paint(QWidget* w) {
  QImage img(w->size(), QImage::Format_ARGB32);
  w->render(&img);
}

void report(const char* backend, const char* work, double base, double ours, double goal) {
  // Above 1 the grid is slower: 150 ms against 120 ms is 1.25x, which misses a goal of 1.2. The
  // floor of 0.001 ms keeps a baseline of zero from dividing by zero.
  const double ratio = ours / std::max(base, 0.001);
  const bool met = ratio <= goal;
  g_allMet = g_allMet && met;
  std::printf("%-10s %-34s baseline %8.1f ms  grid %8.1f ms  ratio %5.2fx (goal <= %.1fx) %s\n", backend, work, base,
              ours, ratio, goal, met ? "ok" : "MISSED");
}

void runBackend(Backend backend, int rows, int runs) {
  auto scratch = tavotest::CreateScratch(backend);
  // No scratch database means this backend is not there; it is skipped without a result and
  // without failing the run.
  if (!scratch) return;
  auto db = tavotest::OpenCompany(*scratch);
  const char* name = backend == Backend::SQLite ? "SQLite" : "PostgreSQL";
  db->ExecSQL(
      "CREATE TABLE Griglia (Id INTEGER NOT NULL PRIMARY KEY, Codice VARCHAR(20), Descrizione VARCHAR(60), "
      "Importo NUMERIC(15,5), Data TIMESTAMP, Nota VARCHAR(60))");
  // One transaction around all the inserts, so that filling the table does not pay for a commit
  // per row. The inner block destroys the prepared query before the commit.
  db->StartTransaction();
  {
    QSqlQuery q(db->Connection());
    q.prepare("INSERT INTO Griglia (Id, Codice, Descrizione, Importo, Data, Nota) VALUES (?, ?, ?, ?, ?, ?)");
    for (int i = 0; i < rows; ++i) {
      q.bindValue(0, i);
      q.bindValue(1, QStringLiteral("C%1").arg(i, 6, 10, QLatin1Char('0')));
      // Scatters the descriptions against the key order, so the sort on this column has real work:
      // with 100,000 rows, row 13 gets "Articolo 2947".
      q.bindValue(2, QStringLiteral("Articolo %1").arg((i * 7919) % rows));
      q.bindValue(3, double(i % 1000) / 4);
      q.bindValue(4, QStringLiteral("2024-01-01 00:00:00"));
      q.bindValue(5, QStringLiteral("nota %1").arg(i % 97));
      if (!q.exec()) throw XException(q.lastError().text());
    }
  }
  db->Commit();
  const QString sql = QStringLiteral("SELECT Id, Codice, Descrizione, Importo, Data, Nota FROM Griglia");

  // The plain view paints the cells the grid paints: its row height and
  // column widths (the grid's rows are lower, so it shows more of them).
  int rowHeight = 0;
  std::vector<int> widths;
  {
    TXQuery q;
    TDataSource source(&q);
    TKDBGriglia grid;
    q.SetDatabase(db.get());
    q.SetSQLText(sql);
    q.Open();
    grid.SetDataSource(&source);
    rowHeight = grid.AltezzaRiga();
    for (int c = 0; c < grid.ColumnCount(); ++c) widths.push_back(grid.columnWidth(c));
  }

  // One sample per run for each kind of work, b for the plain view and g for the grid. Both sides
  // are measured within the same run, so a slow spell of the machine tends to touch both.
  std::vector<double> bOpen, gOpen, bScroll, gScroll, bEnd, gEnd, bSort, gSort;
  for (int run = 0; run < runs; ++run) {
    // Baseline.
    {
      QStandardItemModel model;
      QTableView view;
      view.resize(900, 600);
      view.verticalHeader()->setDefaultSectionSize(rowHeight);
      // Timed from the SELECT to the first painted view, including one item per cell, to match the
      // grid's section, which also opens its query inside the timing.
      bOpen.push_back(elapsedMs([&] {
        QSqlQuery q(db->Connection());
        q.setForwardOnly(true);
        q.exec(sql);
        const int n = q.record().count();
        model.setColumnCount(n);
        std::vector<QList<QStandardItem*>> all;
        while (q.next()) {
          QList<QStandardItem*> items;
          for (int c = 0; c < n; ++c) items << new QStandardItem(q.value(c).toString());
          model.appendRow(items);
        }
        view.setModel(&model);
        for (size_t c = 0; c < widths.size(); ++c) view.setColumnWidth(int(c), widths[c]);
        view.show();
        paint(&view);
      }));
      // Remembers each row's loaded position, untimed, under a role of its own; the sort after the
      // measurements uses it to restore that order.
      for (int r = 0; r < model.rowCount(); ++r) model.item(r, 0)->setData(r, Qt::UserRole + 1);
      bScroll.push_back(elapsedMs([&] {
        // Scroll values from 0 to 3980; the scroll bar clamps them when the table is shorter.
        for (int s = 0; s < 200; ++s) {
          view.verticalScrollBar()->setValue(s * 20);
          paint(view.viewport());
        }
      }));
      bEnd.push_back(elapsedMs([&] {
        view.setCurrentIndex(model.index(model.rowCount() - 1, 0));
        view.scrollToBottom();
        paint(view.viewport());
      }));
      bSort.push_back(elapsedMs([&] {
        // Column 2 is Descrizione, the same column whose title is clicked on the grid below.
        model.sort(2);
        paint(view.viewport());
      }));
      // Back in the loaded order: a sorted item model deletes its items in
      // quadratic time (each item looks for its row from its old place).
      model.setSortRole(Qt::UserRole + 1);
      model.sort(0);
    }
    // The grid.
    {
      // Declared in this order so that destruction runs backwards: the grid goes first, then the
      // source, then the query they depend on.
      TXQuery q;
      TDataSource source(&q);
      TKDBGriglia grid;
      grid.Opzioni |= ogOrdinamento;
      grid.resize(900, 600);
      gOpen.push_back(elapsedMs([&] {
        q.SetDatabase(db.get());
        q.SetSQLText(sql);
        q.Open();
        grid.SetDataSource(&source);
        grid.show();
        paint(&grid);
      }));
      gScroll.push_back(elapsedMs([&] {
        for (int s = 0; s < 200; ++s) {
          grid.verticalScrollBar()->setValue(s * 20);
          paint(grid.viewport());
        }
      }));
      gEnd.push_back(elapsedMs([&] {
        // Moves the dataset rather than the widget; the grid has to follow through its data source
        // before it is painted.
        q.Last();
        paint(grid.viewport());
      }));
      gSort.push_back(elapsedMs([&] {
        grid.TitleClick(grid.IndiceColonna("Descrizione"));
        paint(grid.viewport());
      }));
    }
  }
  // Opening has the tightest goal: no slower than the plain view on SQLite, up to 1.2 times on
  // PostgreSQL.
  report(name, "open and paint", median(bOpen), median(gOpen), backend == Backend::SQLite ? 1.0 : 1.2);
  report(name, "200 scroll steps with repaint", median(bScroll), median(gScroll), 1.5);
  report(name, "End and repaint", median(bEnd), median(gEnd), 2.0);
  report(name, "title-click sort", median(bSort), median(gSort), 1.5);
}

}  // namespace

int main(int argc, char** argv) {
  // Must be set before the QApplication is built, since the platform plugin is chosen there.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  int rows = 100000, runs = 5;
  // Line buffering shows each result as soon as it is printed, even when the output goes to a file
  // or a pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // Arguments are read in pairs of name and value. A value that is not a positive number is
  // ignored, so "--rows abc" keeps 100,000, and a last name without a value is not read.
  for (int i = 1; i + 1 < argc; i += 2) {
    const int value = QByteArray(argv[i + 1]).toInt();
    if (value <= 0) continue;
    if (QByteArray(argv[i]) == "--rows")
      rows = value;
    else if (QByteArray(argv[i]) == "--runs")
      runs = value;
  }
  try {
    for (Backend b : {Backend::SQLite, Backend::PostgreSQL}) runBackend(b, rows, runs);
  } catch (const std::exception& e) {
    // An error ends the whole run with 2, which tells it apart from the 1 of a missed goal.
    std::fprintf(stderr, "bench_GridBench: %s\n", e.what());
    return 2;
  }
  return g_allMet ? 0 : 1;
}
