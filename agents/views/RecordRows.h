#pragma once
// The pieces the agents' record views build their forms from: a navigator
// bound to a data source, rows of caption and control on a grid, and whether
// a data set is being edited.

#include "agents/views/FieldReads.h"

#include <QString>

class QGridLayout;
class QLabel;
class QWidget;
class TDataSet;
class TDataSource;
class TDBNavigatore;
class TKComboBox;
class TKDBCheckBox;
class TKDBEdit;
class TXTable;

using campi::InModifica;

// Controls of forms laid out by hand, named after their field. An edit with its
// caption on the grid's row, from column `col`.
TKDBEdit* RigaEdit(QWidget* parent, QGridLayout* g, int row, int col, const QString& caption, const QString& campo,
                   TDataSource* ds, int larghezza);
// A "1"/"0" check box, not yet placed.
TKDBCheckBox* SpuntaCampo(QWidget* parent, const QString& caption, const QString& campo, TDataSource* ds);
// A list of the field's values from the table's data dictionary, not yet placed.
TKComboBox* ListaDizionario(QWidget* parent, TXTable* t, const QString& campo, TDataSource* ds);

// A navigator of the usual height on the data source.
TDBNavigatore* CreaNavigatore(QWidget* parent, TDataSource* sorgente, const QString& nome);

// Rows of caption and control in a container, bound to one data source. The
// controls are named after their field, behind the given prefixes (the
// archives' views use none; the others "ed" for edits and "cb" for boxes).
class TSchedaCampi {
 public:
  TSchedaCampi(QWidget* contenitore, TDataSource* sorgente, QString prefissoEdit = {}, QString prefissoScelta = {});
  TKDBEdit* Edit(const QString& caption, const QString& campo, int larghezza = 120);
  TKDBCheckBox* Spunta(const QString& caption, const QString& campo);
  // A list of the field's values from the table's data dictionary.
  TKComboBox* Lista(const QString& caption, const QString& campo, const QString& listaValori);
  // A description label beside the last control.
  QLabel* Descrizione(const QString& nome, int larghezzaMinima = 200);
  // The caption of the last edit or list.
  QLabel* UltimaEtichetta() const { return ultima_; }
  QGridLayout* Griglia() const { return griglia_; }
  int riga = 0;

 private:
  QWidget* contenitore_;
  TDataSource* sorgente_;
  QGridLayout* griglia_;
  QString prefissoEdit_, prefissoScelta_;
  QLabel* ultima_ = nullptr;
};
