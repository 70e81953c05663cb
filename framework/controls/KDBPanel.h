#pragma once
// TKDBPanel: a panel around the edits of one record that lets the user work
// on the records with the keyboard alone, as in a grid. It watches the keys
// of every control inside it before they reach the control (an event filter
// on its descendants) and turns them into panel keys (TastoPannello in
// KCtrlsRules.h): Tab on the last control posts and moves to the next record
// (appending at the end), Shift+Tab on the first one to the previous record,
// the record commands insert, delete, edit, save and cancel, Ctrl+F8 and
// Ctrl+F7 leave the panel. A key the panel does not use goes on to the
// control and the form.

#include "framework/controls/KCtrlsRules.h"
#include "framework/controls/KDBGriglia.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <functional>

class TDataSource;

class TKDBPanel : public QFrame {
 public:
  explicit TKDBPanel(QWidget* parent = nullptr);

  // A plain reference (no notification link).
  TDataSource* DataSource = nullptr;
  // Raised with the focused control before a tab move.
  std::function<void(QObject* sender)> OnPrimaDiUscire;
  // Replaces the default way of leaving the panel.
  std::function<void(QObject* sender, bool avanti)> OnSelezionaSuccessivo;
  TXNewRecordActionType NewRecordActionType = atInsert;

  // Runs a panel key; true when it was used.
  bool DoKey(TKDBPanelKey key);
  void SelectNextCTRL(bool vaiAvanti);
  // The position of a control in the panel's tab-order list, -1 when absent.
  int GetAbsoluteTabOrder(QWidget* control) const;
  // The tab-stop descendants in tab order.
  QList<QWidget*> TabOrderList() const;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Watch(QObject* object);
  bool ChildKey(QWidget* sender, QKeyEvent* event);
  QWidget* PrimoControllo() const;
  QWidget* UltimoControllo() const;
  void MuoviRecord(int n);
  void SelezionaSuccessivo(bool avanti);
  void RipristinaFocus(QWidget* remembered);
  TDataSet* DataSet() const;
};

// A control can take the focus: shown and enabled.
bool PuoRicevereFocus(const QWidget* control);
// A control is a tab stop.
bool FermataTab(const QWidget* control);
