#pragma once
// TfXZoomApriRicDlg: the list of a search's saved definitions (standard,
// public, private) to open one or delete one. SelezionaRicercaSalvata
// (KRicercaDLG.h) shows it.

#include "framework/data/XErrors.h"

#include <QDialog>
#include <QString>

class QPushButton;
class QToolButton;
class QTreeWidget;

class TfXZoomApriRicDlg : public QDialog {
 public:
  explicit TfXZoomApriRicDlg(QWidget* owner = nullptr);

  // Fills the list from the store for FCodice.
  void Riempi();
  // OK or a double click: the selected item's file.
  void Conferma();
  // The delete button: never the standard definition; asks first.
  void Elimina();

  QString FCodice;
  QString _NomeDescrittore;
  QTreeWidget* lvElenco;
  QToolButton* spDelete;
  QPushButton* btOk;
  QPushButton* btAnnulla;

 private:
  void SelezionaPrimo();
};
