#pragma once
// The two dialogs of the saved selections: saving the current values as a
// new selection or over an existing one, and renaming or deleting them.
// They only present: the rules are TSaveSelectionLogic and
// TSavedSelectionStore (SavedSelections.h).

#include <QDialog>
#include <exception>

#include "erp/base/SavedSelections.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTableWidget;

class TFDlgFormParamsSave : public QDialog {
  Q_OBJECT
 public:
  // Created through the dialog class substitution with the view as owner,
  // then prepared by InitDlg.
  explicit TFDlgFormParamsSave(QWidget* owner = nullptr);
  void InitDlg(TSaveSelectionLogic& logic);

  QRadioButton* rbNuovo = nullptr;
  QRadioButton* rbSostituisci = nullptr;
  QLineEdit* edNome = nullptr;
  QListWidget* DBGNomi = nullptr;
  QPushButton* btOk = nullptr;

  // OK: closes with OK when the logic stored the selection.
  void btOkClick();
  // The error of the last OK, handed on by RunSaveSelectionDialog.
  std::exception_ptr Errore() const { return errore_; }

 private:
  void AggiornaAbilitazioni();
  TSaveSelectionLogic* logic_ = nullptr;
  std::exception_ptr errore_;
};

class TFDlgFormParamsgGestione : public QDialog {
  Q_OBJECT
 public:
  explicit TFDlgFormParamsgGestione(QWidget* owner = nullptr);
  void InitDlg(TSavedSelectionStore& store, const QString& nomeForm, int idUtente);

  QTableWidget* DBGrid1 = nullptr;
  QPushButton* btElimina = nullptr;

  // Deletes the current selection.
  void EliminaCorrente();
  // Reads the selections again.
  void Aggiorna();

 private:
  TSavedSelectionStore* store_ = nullptr;
  QString nomeForm_;
  int idUtente_ = 0;
  bool filling_ = false;
};

// Modal runs; the save dialog answers whether it closed with OK and hands on
// an error of the save.
bool RunSaveSelectionDialog(TSaveSelectionLogic& logic, QWidget* owner);
void RunManageSelectionsDialog(TSavedSelectionStore& store, const QString& nomeForm, int idUtente, QWidget* owner);
