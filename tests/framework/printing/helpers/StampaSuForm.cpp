// The print-to dialog opened by a report's print, for the test under a
// virtual display. Shown, it writes where its export header and its "Excel"
// button are (window coordinates, in $TAVO_XVFB_POINTS) for the clicks the
// script sends; with --check <png> it judges the grabbed picture against the
// dialog rendered here in its two states: the print group open (as it opens)
// and the export group open with "Excel" pressed.
#include "framework/data/XDatabase.h"
#include "framework/printing/XPrintDevices.h"
#include "framework/printing/XReport.h"
#include "framework/printing/XStampaSu.h"
#include "framework/printing/XStampaSuDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {

void WritePoint(const QString& name, QWidget* w, QWidget* window) {
  const QString file = qEnvironmentVariable("TAVO_XVFB_POINTS");
  if (file.isEmpty()) return;
  const QPoint p = w->mapTo(window, w->rect().center());
  QFile f(file);
  if (!f.open(QIODevice::Append)) return;
  f.write(QStringLiteral("%1 %2 %3\n").arg(name).arg(p.x()).arg(p.y()).toUtf8());
}

// Differing pixels of two pictures of one size (a channel off by more than 48).
long Differenze(const QImage& a, const QImage& b) {
  long n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
      if (std::abs(p.red() - q.red()) > 48 || std::abs(p.green() - q.green()) > 48 ||
          std::abs(p.blue() - q.blue()) > 48)
        ++n;
    }
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QTemporaryDir dir;
  TXDatabase login;
  login.SetTipoDataBase(tdbSQLite);
  login.SetParams({QStringLiteral("DataBase=") + dir.filePath(QStringLiteral("login.sqlite"))});
  login.Open();
  login.ExecSQL(
      QStringLiteral("CREATE TABLE ExportDevices (IdExportDevices INTEGER PRIMARY KEY, AcrobatLibrary TEXT, "
                     "ExcelLibrary TEXT, WordLibrary TEXT, HTMLLibrary TEXT, TextLibrary TEXT)"));
  login.ExecSQL(QStringLiteral("INSERT INTO ExportDevices VALUES (0, 'E', 'E', '', 'E', 'E')"));
  CreaPrintDevices(&login);
  TXReport report;
  report.PrinterSetup.DocumentName = QStringLiteral("Elenco agenti");
  TXStampaSu stampaSu;
  stampaSu.Report = &report;

  if (argc == 3 && QString::fromLocal8Bit(argv[1]) == QLatin1String("--check")) {
    const QImage picture = QImage(QString::fromLocal8Bit(argv[2])).convertToFormat(QImage::Format_RGB32);
    if (picture.isNull()) {
      std::fprintf(stderr, "immagine non leggibile\n");
      return 1;
    }
    TfXStampaSu aperta(stampaSu);
    aperta.PreparaDialogo(false);
    aperta.show();
    TfXStampaSu esporta(stampaSu);
    esporta.PreparaDialogo(false);
    esporta.show();
    esporta.DimensionaPulsantiera(2);
    esporta.Pulsante(7)->click();
    QApplication::processEvents();
    if (!esporta.edFile->text().endsWith(QStringLiteral(".xlsx"))) {
      std::fprintf(stderr, "nome file: %s\n", qPrintable(esporta.edFile->text()));
      return 1;
    }
    const QImage a = aperta.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage b = esporta.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (picture.size() != b.size()) {
      std::fprintf(stderr, "dimensioni %dx%d invece di %dx%d\n", picture.width(), picture.height(), b.width(),
                   b.height());
      return 1;
    }
    const long da = Differenze(picture, a), db = Differenze(picture, b);
    const long total = long(b.width()) * b.height();
    std::fprintf(stderr, "pixel diversi: dal gruppo Stampa %ld, dal gruppo Esporta %ld su %ld\n", da, db, total);
    // The picture is the export state (a hover or a cursor may differ), not the opening one.
    return db < total / 50 && db * 4 < da ? 0 : 1;
  }

  InstallaDialogoStampaSu();
  StampaSuHooks().Run = [](QDialog& d) {
    auto* dlg = qobject_cast<TfXStampaSu*>(&d);
    if (dlg) {
      QObject::connect(dlg->btnEsporta, &QPushButton::clicked, dlg, [dlg] {
        // Where "Excel" is once the export group has opened.
        QTimer::singleShot(100, dlg, [dlg] { WritePoint(QStringLiteral("sbExcel"), dlg->Pulsante(7), dlg); });
      });
      QTimer::singleShot(200, dlg, [dlg] { WritePoint(QStringLiteral("btnEsporta"), dlg->btnEsporta, dlg); });
    }
    return d.exec();
  };
  stampaSu.Esegui(false, false);
  return 0;
}
