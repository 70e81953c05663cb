// The previewer over a report of three pages, for the test under a virtual
// display (the script sends Ctrl+PgDn). With --check <png> it builds the same
// window and judges the grabbed picture: the window has the screen's size, it
// shows page 2 (closer to this window on page 2 than on page 1), and the page
// is white paper with ink in its title band.
#include "framework/printing/XPrintPreview.h"
#include "framework/printing/XReport.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTimer>
#include <cstdio>

namespace {

// Three pages: the title in the page header, a rule, the page number large.
TXPageArchive TrePagine() {
  TXPageArchive a;
  a.documentName = QStringLiteral("Riepilogo vendite");
  for (int p = 1; p <= 3; ++p) {
    TXArchivePage page;
    TXDrawItem title;
    title.rect = QRectF(6.35, 6.35 + 2, 197, 7);
    title.text = QStringLiteral("Riepilogo vendite per agente");
    title.fontSize = 16;
    title.bold = true;
    title.alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    TXDrawItem rule;
    rule.kind = TXDrawKind::Line;
    rule.rect = QRectF(6.35, 6.35 + 10, 197, 0);
    TXDrawItem number;
    number.rect = QRectF(6.35, 40, 150, 25);
    number.text = QStringLiteral("Pagina %1").arg(p);
    number.fontSize = 40;
    number.bold = true;
    page.items = {title, rule, number};
    a.pages.push_back(page);
  }
  return a;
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

TppXPrintPreview* Apri(const TXPageArchive& archive) {
  auto* preview = new TppXPrintPreview;
  TXPreviewSource source;
  source.documentName = archive.documentName;
  preview->Init(archive, source);
  preview->show();
  return preview;
}

int Check(const QImage& picture, const TXPageArchive& archive) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  if (picture.size() != screen.size()) {
    std::fprintf(stderr, "finestra %dx%d, schermo %dx%d\n", picture.width(), picture.height(), screen.width(),
                 screen.height());
    return 1;
  }
  TppXPrintPreview* preview = Apri(archive);
  QApplication::processEvents();
  preview->Attiva();
  preview->resize(picture.size());
  QApplication::processEvents();
  const QImage page1 = preview->grab().toImage().convertToFormat(QImage::Format_RGB32);
  preview->mnuSuccessiva->trigger();
  QApplication::processEvents();
  const QImage page2 = preview->grab().toImage().convertToFormat(QImage::Format_RGB32);
  if (page2.size() != picture.size()) {
    std::fprintf(stderr, "anteprima %dx%d\n", page2.width(), page2.height());
    return 1;
  }
  const long d1 = Differenze(picture, page1), d2 = Differenze(picture, page2);
  const long total = long(picture.width()) * picture.height();
  std::fprintf(stderr, "pixel diversi: dalla pagina 1 %ld, dalla pagina 2 %ld su %ld\n", d1, d2, total);
  int failures = 0;
  if (!(d2 < total / 50 && d2 * 4 < d1)) ++failures;
  // The paper in the picture: white across its middle, ink in the title band.
  TXPageViewer* viewer = preview->Viewer;
  const QRect paper(viewer->mapTo(preview, viewer->PageToWidget(QRectF(0, 0, 210, 297)).topLeft()),
                    viewer->PageToWidget(QRectF(0, 0, 210, 297)).size());
  const QRect band(viewer->mapTo(preview, viewer->PageToWidget(QRectF(6.35, 6.35 + 2, 197, 7)).topLeft()),
                   viewer->PageToWidget(QRectF(6.35, 6.35 + 2, 197, 7)).size());
  const QRect shown = paper.intersected(picture.rect());
  int white = 0;
  const int mid = std::min(shown.bottom(), band.bottom() + 200);
  for (int x = shown.left(); x <= shown.right(); ++x) white += qGray(picture.pixel(x, mid)) > 250;
  int ink = 0;
  for (int y = band.top(); y <= band.bottom() && y < picture.height(); ++y)
    for (int x = band.left(); x <= band.right() && x < picture.width(); ++x) ink += qGray(picture.pixel(x, y)) < 100;
  std::fprintf(stderr, "carta bianca %d su %d, inchiostro nel titolo %d\n", white, shown.width(), ink);
  if (white < shown.width() * 8 / 10 || ink < 100) ++failures;
  delete preview;
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const TXPageArchive archive = TrePagine();
  if (argc == 3 && QString::fromLocal8Bit(argv[1]) == QLatin1String("--check")) {
    const QImage picture = QImage(QString::fromLocal8Bit(argv[2])).convertToFormat(QImage::Format_RGB32);
    if (picture.isNull()) {
      std::fprintf(stderr, "immagine non leggibile\n");
      return 1;
    }
    return Check(picture, archive);
  }
  Apri(archive);
  return app.exec();
}
