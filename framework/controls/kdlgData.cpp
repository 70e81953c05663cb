/*
 * Asks for a date in a modal calendar placed next to an edit. SelezionaData builds the dialog,
 * places it with PosizioneCalendario, loads the starting date and runs it through the function
 * held by EseguiDialogoCalendario; the caller's date changes only when that run returns Accepted.
 * While the dialog is open, its event filter takes the arrow and page keys before the calendar
 * sees them.
 */
#include "framework/controls/kdlgData.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TfkdlgData::TfkdlgData(QWidget* owner) : QDialog(owner, Qt::Tool) {
  setObjectName(QStringLiteral("fkdlgData"));
  setWindowTitle(QStringLiteral("Calendario"));
  Calendario = new QCalendarWidget(this);
  Calendario->setObjectName(QStringLiteral("Calendario"));
  Calendario->setFirstDayOfWeek(Qt::Monday);
  Calendario->setGridVisible(true);
  btnOk = new QPushButton(QStringLiteral("&Ok"), this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setDefault(true);
  btnAnnulla = new QPushButton(QStringLiteral("&Annulla"), this);
  btnAnnulla->setObjectName(QStringLiteral("btnAnnulla"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOk);
  buttons->addWidget(btnAnnulla);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(Calendario);
  layout->addLayout(buttons);
  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnAnnulla, &QPushButton::clicked, this, &QDialog::reject);
  connect(Calendario, &QCalendarWidget::activated, this, &QDialog::accept);
  // The calendar's own keys live on its inner view.
  Calendario->installEventFilter(this);
  for (auto* view : Calendario->findChildren<QAbstractItemView*>()) view->installEventFilter(this);
  resize(237, 202);
  adjustSize();
  // The layout may ask for less than 237 by 202, so that stays the least size. It must be settled
  // here, because SelezionaData places the dialog by its size before showing it.
  resize(std::max(width(), 237), std::max(height(), 202));
}

QDate TfkdlgData::Data() const { return Calendario->selectedDate(); }
void TfkdlgData::SetData(const QDate& date) { Calendario->setSelectedDate(date); }

bool TfkdlgData::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Keys with Ctrl, Alt or Shift keep their usual handling. The keypad flag is not tested, so
    // keypad arrows move the date too.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier))
      return QDialog::eventFilter(watched, event);
    const QDate d = Data();
    QDate moved;
    switch (key->key()) {
      // addMonths stays within the target month: 31 January moves to 28 or 29 February.
      case Qt::Key_PageUp: moved = d.addMonths(1); break;
      case Qt::Key_PageDown: moved = d.addMonths(-1); break;
      case Qt::Key_Up: moved = d.addDays(-7); break;
      case Qt::Key_Down: moved = d.addDays(7); break;
      case Qt::Key_Left: moved = d.addDays(-1); break;
      case Qt::Key_Right: moved = d.addDays(1); break;
      default: return QDialog::eventFilter(watched, event);
    }
    SetData(moved);
    // Consumed here, or the calendar would move the date again by its own rule.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// An edit at left 900 on a 1024 pixel wide screen gives 898; a 237 wide dialog would end at 1135,
// so left becomes 1024 - 237 - 2 = 785. The + 1 terms are there because QRect's right() and
// bottom() name the last pixel inside.
QPoint PosizioneCalendario(const QRect& edit, const QSize& dialog, const QRect& screen) {
  int left = edit.left() - 2;
  int top = edit.bottom() + 1;
  if (left + dialog.width() > screen.right() + 1) left = screen.left() + screen.width() - dialog.width() - 2;
  if (top + dialog.height() > screen.bottom() + 1) top = screen.top() + screen.height() - dialog.height() - 2;
  return {left, top};
}

// Returned by reference to a static, so assigning to the result changes the run for later
// SelezionaData calls as well.
std::function<int(TfkdlgData&)>& EseguiDialogoCalendario() {
  static std::function<int(TfkdlgData&)> run = [](TfkdlgData& dialog) { return dialog.exec(); };
  return run;
}

bool SelezionaData(QWidget* edit, QDate& data) {
  TfkdlgData dialog(edit);
  if (edit) {
    const QRect global(edit->mapToGlobal(QPoint(0, 0)), edit->size());
    QScreen* screen = edit->screen() ? edit->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    dialog.move(PosizioneCalendario(global, dialog.size(), area));
  }
  dialog.SetData(data.isValid() ? data : QDate::currentDate());
  if (EseguiDialogoCalendario()(dialog) != QDialog::Accepted) return false;
  data = dialog.Data();
  return true;
}
