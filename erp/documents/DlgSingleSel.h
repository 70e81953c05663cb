#pragma once
// "Finestra scelta singola": a read-only list without column headers from
// which the user picks one item. Items come as texts whose fields are
// separated by character 1; the choice is the item's fields joined by ",".
// The rules of the list are plain functions; the modal run goes through a
// replaceable runner, so that tests and runs without a user never block.

#include <QString>
#include <QStringList>
#include <functional>

#include "framework/views/dlgBase.h"

class QTreeWidget;

// The fields of one item: split at character 1 into NCampi trimmed parts
// (missing ones empty, extra ones dropped).
QStringList DividiVoceSceltaSingola(const QString& voce, int NCampi);
// The fields of the chosen item joined by ",".
QString UnisciSceltaSingola(const QStringList& campi);
// The first "," of a choice separates the code from the description (the
// whole text is the code when there is none).
void DividiSceltaCodiceDescrizione(const QString& scelta, QString& codice, QString& descrizione);

class TFDlgSingleSel : public TfdlgBaseICO {
  Q_OBJECT
 public:
  explicit TFDlgSingleSel(QWidget* owner = nullptr);

  // Caption, NCampi columns, one row per item; the item whose first field
  // equals Default (any case) is selected. True when there is more than one item.
  virtual bool InitForm(const QString& Titolo, const QStringList& Lista, int NCampi, const QString& Default);

  // OK (and a double click): the selected item's fields joined by "," (empty
  // without a selection), then the dialog closes with OK.
  void Conferma();
  QString ElencoCampiSel() const { return _ElencoCampiSel; }

  QTreeWidget* lvSelezione = nullptr;

 private:
  QString _ElencoCampiSel;
};

// Runs the dialog modally and answers its result. The default runner
// answers Rejected without a widget application or while messages are
// being collected (a run without a user); tests install their own.
std::function<int(TFDlgSingleSel&)>& EseguiDialogoSceltaSingola();
