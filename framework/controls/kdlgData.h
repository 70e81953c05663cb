#pragma once
// The calendar dialog "Calendario": picks a date for an edit. Page Up moves
// one month later and Page Down one month earlier (the reverse of Qt's
// calendar), Up and Down a week, Left and Right a day; a double click or
// Enter confirms like "&Ok".

#include <QDate>
#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>

class QCalendarWidget;
class QPushButton;

class TfkdlgData : public QDialog {
  Q_OBJECT
 public:
  explicit TfkdlgData(QWidget* owner = nullptr);

  QCalendarWidget* Calendario;
  QPushButton* btnOk;
  QPushButton* btnAnnulla;

  QDate Data() const;
  void SetData(const QDate& date);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// Where the dialog goes: 2 pixels left of the edit's bottom-left corner, kept
// inside the screen (`screen` in the same coordinates as `edit`).
QPoint PosizioneCalendario(const QRect& edit, const QSize& dialog, const QRect& screen);

// Shows the calendar under `edit` on `data`; true with the chosen date (no
// time part) in `data` when the user confirmed.
bool SelezionaData(QWidget* edit, QDate& data);

// The modal run of the dialog (tests replace it to drive the dialog).
std::function<int(TfkdlgData& dialog)>& EseguiDialogoCalendario();
