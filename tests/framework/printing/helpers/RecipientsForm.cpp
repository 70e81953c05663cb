// "Indirizzi E-Mail" over the DEMO company (the SQLite file $TAVO_RECIPIENTS_DB names), with
// "Clienti - PEC" chosen and the customer's certified address typed, for the
// test under a virtual display. With --check <png> it judges the grabbed
// picture against the dialog rendered here in that state and with every
// entry listed, and checks the list's rows and tick.
#include "framework/data/XDatabase.h"
#include "framework/printing/recipients/dlgEMail.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QTreeWidget>
#include <cstdio>

namespace {

// Typed into both dialogs by Prepara, and the one address whose row the check expects to find
// ticked.
const QString kTyped = QStringLiteral("rinaldi@pec.rinaldi-demo.it");

// Counts the pixels where red, green or blue differs by more than 48: 100 against 148 still
// matches, 100 against 149 counts. The loops follow the size of a, so b must be at least as large.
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

// The index is set first and cbAnagraficaClick() is then called directly, so that it works on the
// chosen entry. The events are processed after show() so that pending layout and paint work is
// done before a grab.
void Prepara(TfdlgEMail& dlg, int entry) {
  dlg.vIndirizzo = kTyped;
  dlg.cbAnagrafica->setCurrentIndex(entry);
  dlg.cbAnagraficaClick();
  dlg.show();
  QApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const bool check = argc == 3 && QString::fromLocal8Bit(argv[1]) == QLatin1String("--check");
  const QString file = qEnvironmentVariable("TAVO_RECIPIENTS_DB");
  if (file.isEmpty()) {
    std::fprintf(stderr, "TAVO_RECIPIENTS_DB non indicato\n");
    return 2;
  }
  TXDatabase company;
  company.SetTipoDataBase(tdbSQLite);
  company.SetParams({QStringLiteral("DataBase=") + file});
  company.Open();

  if (check) {
    const QImage picture = QImage(QString::fromLocal8Bit(argv[2])).convertToFormat(QImage::Format_RGB32);
    // An unreadable file gives a null image, and converting a null image leaves it null, so one
    // test after the conversion is enough.
    if (picture.isNull()) {
      std::fprintf(stderr, "immagine non leggibile\n");
      return 1;
    }
    TfdlgEMail pec(nullptr, &company), tutte(nullptr, &company);
    // Entry 8 is also the one the interactive run shows, so both must change together. Entry 0 is
    // the contrast picture.
    Prepara(pec, 8);
    Prepara(tutte, 0);
    const QTreeWidget* l = pec.Lista;
    bool ok = l->topLevelItemCount() == 2;
    for (int i = 0; ok && i < l->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* it = l->topLevelItem(i);
      ok = it->text(2).startsWith(QStringLiteral("PEC ")) && it->text(3).contains(QStringLiteral("@pec.")) &&
           (it->checkState(0) == Qt::Checked) == (it->text(3) == kTyped);
    }
    if (!ok) {
      std::fprintf(stderr, "righe della lista non attese\n");
      return 1;
    }
    const QImage a = pec.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage b = tutte.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (picture.size() != a.size()) {
      std::fprintf(stderr, "dimensioni %dx%d invece di %dx%d\n", picture.width(), picture.height(), a.width(),
                   a.height());
      return 1;
    }
    const long da = Differenze(picture, a), db = Differenze(picture, b);
    const long total = long(a.width()) * a.height();
    std::fprintf(stderr, "pixel diversi: dalle PEC %ld, da tutte le anagrafiche %ld su %ld\n", da, db, total);
    // Passes when under 2% of the pixels differ from the PEC state and the other state is more
    // than four times as far. At 600x400 the first limit is 4800, and with da = 1000 db must
    // exceed 4000. Two equally distant states fail.
    return da < total / 50 && da * 4 < db ? 0 : 1;
  }

  TfdlgEMail dlg(nullptr, &company);
  Prepara(dlg, 8);
  return dlg.exec();
}
