// A form with three edits and the frame highlight, for the test under a
// virtual display: shown, it waits for keys; with --check <png> it judges a
// picture of itself (the focus colour just above the second edit only).
#include "framework/controls/KDBCtrls.h"
#include "framework/controls/KDBEdit.h"

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <cstdio>

namespace {
constexpr int kLeft = 20, kTop[] = {20, 60, 100}, kWidth = 150, kHeight = 22;
const QColor kFocus(255, 0, 0);
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc == 3 && QString::fromLocal8Bit(argv[1]) == QLatin1String("--check")) {
    const QImage picture(QString::fromLocal8Bit(argv[2]));
    if (picture.isNull()) {
      std::fprintf(stderr, "immagine non leggibile\n");
      return 1;
    }
    int failures = 0;
    for (int i = 0; i < 3; ++i) {
      const QColor above = picture.pixelColor(kLeft + kWidth / 2, kTop[i] - 1);
      const bool framed = above == kFocus;
      if (framed != (i == 1)) {
        std::fprintf(stderr, "campo %d: colore sopra %s\n", i + 1, qPrintable(above.name()));
        ++failures;
      }
    }
    return failures ? 1 : 0;
  }
  TipoFocusControlli = 2;
  ColoreFocusControlli = kFocus;
  QWidget form;
  form.setWindowTitle(QStringLiteral("Prova focus"));
  form.setFixedSize(200, 140);
  TKDBEdit* first = nullptr;
  for (int i = 0; i < 3; ++i) {
    auto* edit = new TKDBEdit(&form);
    edit->setGeometry(kLeft, kTop[i], kWidth, kHeight);
    if (!first) first = edit;
  }
  form.show();
  first->setFocus();
  return app.exec();
}
