#pragma once
// The generated option controls of the configuration editor: one labelled
// data-aware control per option of the section's memory table that the
// class switches allow, stacked in the scroll box, and the description box
// of every code option (the description of the code, read from the company
// database). The layout comes from ConfigEditorLayout.

#include "framework/config/ConfigEditorLayout.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class QScrollArea;
class QWidget;
class TDataSource;
class TKEdit;
class TXDatabase;
class TXField;
class TXMemTable;

class TConfigOptionControls {
 public:
  struct Descrizione {
    QPointer<TKEdit> Etichetta;
    QString Campo;
    QString SQL;  // "SELECT ... WHERE key = :Valore", empty when the ".ric" has none
  };

  TConfigOptionControls(QScrollArea* scrollBox, TXMemTable* tabella, TDataSource* dsTabella,
                        const bool (&campiVisibili)[10], TXDatabase* database, std::function<void()> onCampiChange);

  // Builds the controls of the open table; true when a field passed the
  // visibility test.
  bool CreaCampi();
  // Removes every generated control and description entry.
  void PulisciCampi();
  // The change handler of a field with a description box.
  void AggiornaDescrizioni(TXField* field);

  const std::vector<Descrizione>& Descrizioni() const { return descrizioni_; }
  // The widget holding the controls (the scroll box's content).
  QWidget* Contenuto() const;
  // The control to focus when the scroll box is emptied (the section tree).
  QPointer<QWidget> FocusOnClear;

 private:
  ConfigFieldFacts Facts(TXField* field) const;
  QString StatementOf(const QString& field) const;

  QScrollArea* scrollBox_;
  TXMemTable* tabella_;
  TDataSource* dsTabella_;
  const bool (&campiVisibili_)[10];
  TXDatabase* database_;
  std::function<void()> onCampiChange_;
  std::vector<Descrizione> descrizioni_;
};
