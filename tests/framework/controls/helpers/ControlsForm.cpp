// A form with every plain and field control, for the test under a virtual
// display: shown, it waits for keys (the focus starts on the control before
// the drawn button); with --check <png> it builds the same form, shows it and
// judges the picture: the button's focus rectangle (every other pixel dark on
// its top line, inside the border) and the check box's width (its caption's
// width + 22).
#include "framework/controls/KDBCtrls.h"
#include "framework/controls/KDBFieldControls.h"
#include "framework/controls/kCtrls.h"

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <cstdio>

namespace {

struct Form {
  QWidget window;
  TKDBCheckBox* box = nullptr;
  TKPulsante* button = nullptr;
  QWidget* beforeButton = nullptr;

  Form() {
    window.setWindowTitle(QStringLiteral("Prova controlli"));
    window.setFixedSize(360, 300);
    auto* label = new TKLabel(QStringLiteral("Codice"), &window);
    label->move(10, 12);
    auto* edit = new TKEdit(&window);
    edit->setGeometry(80, 10, 120, 22);
    label->SetFocusControl(edit);
    auto* number = new TNumEdit(&window);
    number->setGeometry(80, 40, 120, 22);
    number->SetFormato(neDecimale);
    number->SetDecimali(2);
    auto* date = new TDataEdit(&window);
    date->setGeometry(80, 70, 120, 22);
    auto* combo = new TKComboBox(&window);
    combo->setGeometry(80, 100, 120, 22);
    combo->SetStyle(csDropDownList);
    combo->SetItems({QStringLiteral("Sì"), QStringLiteral("No")});
    auto* list = new TKListBox(&window);
    list->setGeometry(220, 10, 120, 60);
    list->SetItems({QStringLiteral("Uno"), QStringLiteral("Due")});
    auto* memo = new TKDBMemo(&window);
    memo->setGeometry(220, 80, 120, 60);
    auto* panel = new TXBRVPanel(&window);
    panel->setGeometry(10, 150, 340, 50);
    box = new TKDBCheckBox(QStringLiteral("Solo ricezione"), &window);
    box->move(80, 130);
    beforeButton = box;
    button = new TKPulsante(QStringLiteral("Conferma"), &window);
    button->move(80, 220);
    window.show();
    beforeButton->setFocus();
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Form form;
  if (argc == 3 && QString::fromLocal8Bit(argv[1]) == QLatin1String("--check")) {
    const QImage picture(QString::fromLocal8Bit(argv[2]));
    if (picture.isNull()) {
      std::fprintf(stderr, "immagine non leggibile\n");
      return 1;
    }
    int failures = 0;
    QApplication::processEvents();
    const int expected = form.box->fontMetrics().horizontalAdvance(form.box->text()) + 22;
    if (form.box->width() != expected) {
      std::fprintf(stderr, "casella: larghezza %d invece di %d\n", form.box->width(), expected);
      ++failures;
    }
    // The rectangle of a focused button, in the window's coordinates.
    const QRect focus = form.button->RettangoloFocus().translated(form.button->pos());
    int dark = 0, light = 0;
    for (int x = focus.left(); x <= focus.right(); ++x) {
      if (qGray(picture.pixel(x, focus.top())) < 128)
        ++dark;
      else
        ++light;
    }
    const int half = focus.width() / 2;
    if (dark < half - 1 || dark > half + 1 || light < half - 1) {
      std::fprintf(stderr, "pulsante: %d punti scuri e %d chiari sul bordo del fuoco\n", dark, light);
      ++failures;
    }
    const QRect border = form.button->geometry();
    if (!border.adjusted(2, 2, -2, -2).contains(focus)) {
      std::fprintf(stderr, "pulsante: rettangolo del fuoco fuori dal bordo\n");
      ++failures;
    }
    return failures ? 1 : 0;
  }
  return app.exec();
}
