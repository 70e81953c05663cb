// The data grid over a query of 100,000 rows, for the test under a virtual
// display. Shown, it writes where the title "Descrizione" is (window
// coordinates, in $TAVO_XVFB_POINTS) for the clicks the script sends, then
// "ordinato" once the rows are sorted descending and "fine" once the dataset
// is on its last record. With --check <png> it builds the same window, takes
// the same steps and judges the grabbed picture: the bottom visible row's
// current cell in the selection colour, the row above it not; the descending
// mark at the centre of the sorted title and in no other title.
#include "framework/controls/KDBGriglia.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XErrors.h"
#include "framework/data/XQuery.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {

constexpr int kRighe = 100000;

// Appends "name x y" as one line for the script. Without the variable it does nothing, so the form
// can also be started by hand. Events without a position pass an empty point, giving for example
// "fine 0 0".
void WritePoint(const QString& name, const QPoint& p) {
  const QString file = qEnvironmentVariable("TAVO_XVFB_POINTS");
  if (file.isEmpty()) return;
  QFile f(file);
  if (!f.open(QIODevice::Append)) return;
  f.write(QStringLiteral("%1 %2 %3\n").arg(name).arg(p.x()).arg(p.y()).toUtf8());
}

void FillTable(TXDatabase& db) {
  db.ExecSQL(
      QStringLiteral("CREATE TABLE Griglia (Id INTEGER NOT NULL PRIMARY KEY, Codice VARCHAR(20), "
                     "Descrizione VARCHAR(60), Importo NUMERIC(15,5), Nota VARCHAR(60))"));
  // One transaction for the whole fill: outside one, SQLite would commit each of the 100,000
  // inserts by itself, which takes far longer.
  db.StartTransaction();
  QSqlQuery q(db.Connection());
  q.prepare(QStringLiteral("INSERT INTO Griglia (Id, Codice, Descrizione, Importo, Nota) VALUES (?, ?, ?, ?, ?)"));
  for (int i = 0; i < kRighe; ++i) {
    q.bindValue(0, i);
    q.bindValue(1, QStringLiteral("C%1").arg(i, 6, 10, QLatin1Char('0')));
    // 7919 has no factor in common with 100,000, so the descriptions are a shuffle without
    // repeats: row 1 gets 007919, row 13 gets 102947 modulo 100,000, that is 002947. The padding
    // to six digits makes text order and number order agree.
    q.bindValue(2, QStringLiteral("Articolo %1").arg((i * 7919) % kRighe, 6, 10, QLatin1Char('0')));
    q.bindValue(3, double(i % 1000) / 4);
    q.bindValue(4, QStringLiteral("nota %1").arg(i % 97));
    if (!q.exec()) throw XException(q.lastError().text());
  }
  db.Commit();
}

// Built alike for the grab and for the check, with a fixed size, so positions worked out in the
// second window are valid in the picture of the first. The window is the grid's parent and owns
// it.
struct Form {
  QWidget window;
  TXQuery query;
  TDataSource source{&query};
  TKDBGriglia* grid = nullptr;
  explicit Form(TXDatabase& db) {
    window.setWindowTitle(QStringLiteral("Prova griglia"));
    window.setFixedSize(800, 500);
    query.SetDatabase(&db);
    query.SetSQLText(QStringLiteral("SELECT Id, Codice, Descrizione, Importo, Nota FROM Griglia"));
    query.Open();
    grid = new TKDBGriglia(&window);
    grid->Opzioni |= ogOrdinamento;
    grid->setGeometry(10, 10, 780, 480);
    grid->SetDataSource(&source);
    grid->setColumnWidth(grid->IndiceColonna(QStringLiteral("Descrizione")), 200);
  }
  int Descrizione() const { return grid->IndiceColonna(QStringLiteral("Descrizione")); }
  // SortMarkRect is in the coordinates of the header's viewport, while the picture covers the
  // window: the corner is mapped, the size stays.
  QRect SortMark(int col) const {
    auto* header = static_cast<TKDBGridHeader*>(grid->horizontalHeader());
    const QRect r = header->SortMarkRect(col);
    return QRect(header->viewport()->mapTo(&window, r.topLeft()), r.size());
  }
};

bool Dark(const QImage& img, int x, int y) { return qGray(img.pixel(x, y)) < 100; }

// Compares red, green and blue with a tolerance: a difference of 39 in a channel still matches, 40
// does not.
bool Near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

// Positions come from a window rebuilt here, colours from the picture, so the steps made here must
// match those the script sent to the grabbed window.
int Check(const QImage& picture, TXDatabase& db) {
  Form form(db);
  form.window.show();
  QApplication::processEvents();
  form.grid->TitleClick(form.Descrizione());
  // The second click on the same title turns the sort to descending, the state whose mark is
  // looked for below.
  form.grid->TitleClick(form.Descrizione());
  form.grid->setFocus();
  QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
  QApplication::sendEvent(form.grid, &end);
  QApplication::processEvents();
  // Compared first: with another size the positions below would miss their targets or fall outside
  // the picture.
  if (picture.size() != form.window.size()) {
    std::fprintf(stderr, "dimensioni %dx%d invece di %dx%d\n", picture.width(), picture.height(), form.window.width(),
                 form.window.height());
    return 1;
  }
  int failures = 0;
  // The bottom visible row is the last one and holds the current cell.
  const QModelIndex current = form.grid->currentIndex();
  QWidget* vp = form.grid->viewport();
  // The bottom pixel may belong to the last row or to the one before, 99999 or 99998. rowAt gives
  // -1 where there is no row, and that fails here too.
  if (current.row() != kRighe - 1 || form.grid->rowAt(vp->height() - 1) > kRighe - 1 ||
      form.grid->rowAt(vp->height() - 1) < kRighe - 2) {
    std::fprintf(stderr, "riga corrente %d, ultima visibile %d\n", current.row(), form.grid->rowAt(vp->height() - 1));
    ++failures;
  }
  const QRect cell = form.grid->visualRect(current);
  const QPoint at = vp->mapTo(&form.window, QPoint(cell.left() + 1, cell.center().y()));
  const QColor highlight = form.grid->palette().color(QPalette::Active, QPalette::Highlight);
  // The grabbed window may have been drawn active or inactive, so either selection colour is
  // accepted.
  const QColor inactive = form.grid->palette().color(QPalette::Inactive, QPalette::Highlight);
  const QColor got = picture.pixelColor(at);
  if (!Near(got, highlight) && !Near(got, inactive)) {
    std::fprintf(stderr, "cella corrente %s invece di %s\n", qPrintable(got.name()), qPrintable(highlight.name()));
    ++failures;
  }
  const QColor above = picture.pixelColor(at - QPoint(0, form.grid->rowHeight(current.row())));
  if (Near(above, highlight) || Near(above, inactive)) {
    std::fprintf(stderr, "anche la riga sopra nel colore della selezione\n");
    ++failures;
  }
  // The descending mark: its top edge runs the whole width at the sorted title only.
  auto* header = form.grid->horizontalHeader();
  for (int c = 0; c < form.grid->ColumnCount(); ++c) {
    // Titles cut by the edge of the viewport are skipped, as their mark may not be in the picture.
    if (header->sectionViewportPosition(c) < 0 ||
        header->sectionViewportPosition(c) + header->sectionSize(c) > header->viewport()->width())
      continue;
    const QRect r = form.SortMark(c);
    // Three points along the top of the mark: near the left corner, the middle one pixel lower,
    // near the right corner. A shape that is narrow at the top leaves the corners light and does
    // not count.
    const bool mark = Dark(picture, r.left() + 1, r.top()) && Dark(picture, r.center().x(), r.top() + 1) &&
                      Dark(picture, r.right() - 1, r.top());
    const bool expected = c == form.Descrizione();
    if (mark != expected) {
      std::fprintf(stderr, "titolo %d: segno %s\n", c, mark ? "presente" : "assente");
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Declared before the database so that it is destroyed after it: the folder is removed once the
  // database object is gone.
  QTemporaryDir dir;
  TXDatabase db;
  db.SetTipoDataBase(tdbSQLite);
  db.SetParams({QStringLiteral("DataBase=") + dir.filePath(QStringLiteral("griglia.sqlite"))});
  try {
    db.Open();
    FillTable(db);
    if (argc == 3 && QString::fromLocal8Bit(argv[1]) == QLatin1String("--check")) {
      const QImage picture = QImage(QString::fromLocal8Bit(argv[2])).convertToFormat(QImage::Format_RGB32);
      if (picture.isNull()) {
        std::fprintf(stderr, "immagine non leggibile\n");
        return 1;
      }
      return Check(picture, db);
    }
    Form form(db);
    form.window.show();
    QTimer::singleShot(200, &form.window, [&form] {
      auto* header = form.grid->horizontalHeader();
      const int c = form.Descrizione();
      const QPoint centre(header->sectionViewportPosition(c) + header->sectionSize(c) / 2, header->height() / 2);
      WritePoint(QStringLiteral("Descrizione"), header->viewport()->mapTo(&form.window, centre));
    });
    // What the script waits for, once it shows.
    QTimer poll;
    // Each flag lets its word be written once although the timer goes on. "fine" also waits for
    // "ordinato", so being on the last record counts after the sort and not before.
    bool sorted = false, last = false;
    QObject::connect(&poll, &QTimer::timeout, &form.window, [&] {
      if (!sorted && form.query.SortType() == dstDescending) {
        sorted = true;
        WritePoint(QStringLiteral("ordinato"), {});
      }
      if (sorted && !last && form.query.RecNo() == form.query.RecordCount()) {
        last = true;
        WritePoint(QStringLiteral("fine"), {});
      }
    });
    poll.start(300);
    return app.exec();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
