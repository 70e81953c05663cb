// "Configurazione applicazione" over the DEMO company (the SQLite file
// $TAVO_CONFIG_DB names), opened by the agents menu's launcher, for the test
// under a virtual display. Once shown it writes into $TAVO_XVFB_POINTS the
// centre of the payment option's edit ("edIdPagamento x y") and the rectangle
// of its description box ("dscIdPagamento left top width height"), both in
// the dialog's coordinates. With --check <before.png> <after.png> <points>
// it judges the two grabbed pictures: the dialog's size, the box plain
// before and holding text after the code was typed.
#include "agents/views/XzqvAgentiViewConfigurazioni.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "framework/controls/kCtrls.h"
#include "framework/data/XDatabase.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QScrollArea>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

const QSize kSize(1240, 760);

bool Simile(QRgb a, QRgb b, int tolleranza) {
  return std::abs(qRed(a) - qRed(b)) <= tolleranza && std::abs(qGreen(a) - qGreen(b)) <= tolleranza &&
         std::abs(qBlue(a) - qBlue(b)) <= tolleranza;
}

// The pixels of the box's inside (its frame left out) far from its background,
// the colour of its right end, which text written from the left never reaches.
int PuntiTesto(const QImage& picture, const QRect& box, bool* uniforme) {
  const QRect dentro = box.adjusted(4, 4, -4, -4);
  const QRgb fondo = picture.pixel(dentro.right(), dentro.center().y());
  int testo = 0;
  bool piatto = true;
  for (int y = dentro.top(); y <= dentro.bottom(); ++y)
    for (int x = dentro.left(); x <= dentro.right(); ++x) {
      const QRgb p = picture.pixel(x, y);
      if (!Simile(p, fondo, 8)) piatto = false;
      if (std::abs(qGray(p) - qGray(fondo)) > 96) ++testo;
    }
  if (uniforme) *uniforme = piatto;
  return testo;
}

int Check(const QString& prima, const QString& dopo, const QString& punti) {
  const QImage a = QImage(prima).convertToFormat(QImage::Format_RGB32);
  const QImage b = QImage(dopo).convertToFormat(QImage::Format_RGB32);
  if (a.isNull() || b.isNull()) {
    std::fprintf(stderr, "immagine non leggibile\n");
    return 1;
  }
  QRect box;
  QFile f(punti);
  if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
    QTextStream in(&f);
    while (!in.atEnd()) {
      const QStringList p = in.readLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
      if (p.size() == 5 && p[0] == QLatin1String("dscIdPagamento"))
        box = QRect(p[1].toInt(), p[2].toInt(), p[3].toInt(), p[4].toInt());
    }
  }
  if (!box.isValid()) {
    std::fprintf(stderr, "rettangolo della descrizione non indicato\n");
    return 1;
  }
  int failures = 0;
  for (const QImage* im : {&a, &b}) {
    if (im->size() != kSize) {
      std::fprintf(stderr, "dimensioni %dx%d invece di %dx%d\n", im->width(), im->height(), kSize.width(),
                   kSize.height());
      return 1;
    }
  }
  if (!QRect(QPoint(0, 0), kSize).contains(box) || box.width() < 40 || box.height() < 12) {
    std::fprintf(stderr, "rettangolo della descrizione %d,%d %dx%d non valido\n", box.x(), box.y(), box.width(),
                 box.height());
    return 1;
  }
  bool piatto = false;
  const int primaTesto = PuntiTesto(a, box, &piatto);
  if (!piatto) {
    std::fprintf(stderr, "descrizione non vuota prima del codice (%d punti di testo)\n", primaTesto);
    ++failures;
  }
  const int dopoTesto = PuntiTesto(b, box, nullptr);
  if (dopoTesto < 30) {
    std::fprintf(stderr, "descrizione senza testo dopo il codice (%d punti)\n", dopoTesto);
    ++failures;
  }
  std::fprintf(stderr, "punti di testo nella descrizione: prima %d, dopo %d\n", primaTesto, dopoTesto);
  return failures ? 1 : 0;
}

// The points of the payment option, once the dialog shows it.
void ScriviPunti(TfXzqvAgentiViewConfigurazioni* dlg) {
  QWidget* contenuto = dlg->ScrollBox->widget();
  auto* edit = contenuto ? contenuto->findChild<QWidget*>(QStringLiteral("edIdPagamento")) : nullptr;
  auto* box = contenuto ? contenuto->findChild<TKEdit*>(QStringLiteral("dscIdPagamento")) : nullptr;
  if (!edit || !box) {
    std::fprintf(stderr, "opzione del pagamento non trovata\n");
    QApplication::exit(1);
    return;
  }
  dlg->ScrollBox->ensureWidgetVisible(box);
  QApplication::processEvents();
  const QPoint centro = edit->mapTo(dlg, edit->rect().center());
  const QRect r(box->mapTo(dlg, QPoint(0, 0)), box->size());
  QFile f(qEnvironmentVariable("TAVO_XVFB_POINTS"));
  if (!f.open(QIODevice::WriteOnly | QIODevice::Text)) return;
  QTextStream out(&f);
  out << "edIdPagamento " << centro.x() << ' ' << centro.y() << '\n'
      << "dscIdPagamento " << r.x() << ' ' << r.y() << ' ' << r.width() << ' ' << r.height() << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc == 5 && QString::fromLocal8Bit(argv[1]) == QLatin1String("--check"))
    return Check(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
  const QString file = qEnvironmentVariable("TAVO_CONFIG_DB");
  if (file.isEmpty()) {
    std::fprintf(stderr, "TAVO_CONFIG_DB non indicato\n");
    return 2;
  }
  TXDatabase company;
  company.SetTipoDataBase(tdbSQLite);
  company.SetParams({QStringLiteral("DataBase=") + file});
  company.SetPathDizionario(QString::fromUtf8(TAVO_DICTIONARY_DIR));
  company.SetCodiceDitta(QStringLiteral("DEMO"));
  company.Open();
  auto base = std::make_unique<TDMIBase>(nullptr, &company);
  DMIBase = base.get();
  std::unique_ptr<TDMIBbas> bbas(CreaDMIBbas(nullptr));
  bbas->SetDatabase(&company);
  DMIBbas = bbas.get();

  EseguiDialogoConfigurazione() = [](QDialog* d) {
    auto* dlg = qobject_cast<TfXzqvAgentiViewConfigurazioni*>(d);
    if (dlg) QTimer::singleShot(300, dlg, [dlg] { ScriviPunti(dlg); });
    return d->exec();
  };
  ApriConfigurazioneApplicazione(nullptr, std::vector<bool>(5, true));
  DMIBbas = nullptr;
  bbas.reset();
  base.reset();
  return 0;
}
