#pragma once
// "Indirizzi E-Mail": the e-mail addresses of the company's master data and
// of the recipients registered per document type, the typed ones ticked; the
// ticked ones go back as one ";"-separated text. The rules are those of
// framework/printing/EMailRecipients.h; this window only presents them.
// InstallaDialogoIndirizziEMail makes it the report forms' address choice.

#include "framework/printing/EMailRecipients.h"
#include "framework/views/dlgBase.h"

#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QTreeWidget;
class TXDatabase;

class TfdlgEMail : public TfdlgBase {
  Q_OBJECT
 public:
  // The company connection: the given one, else the session's "GlobalDatabase".
  explicit TfdlgEMail(QWidget* owner = nullptr, TXDatabase* database = nullptr);

  QLabel* lblAnagrafica = nullptr;
  QComboBox* cbAnagrafica = nullptr;
  QTreeWidget* Lista = nullptr;

  int ColumnOrder = 0;
  bool ColumnOrderDesc = false;
  QString vIndirizzo;
  std::vector<TRecapiti> Recapiti;

  // Loads the list of the chosen entry, the addresses of the text ticked.
  virtual void CaricaIndirizzi(const QString& Indirizzi);
  // The ticked addresses, each once.
  virtual void LeggiIndirizzi(QString& Indirizzi);

  void cbAnagraficaClick();
  void ListaColumnClick(int column);
  // Sorts the list by ColumnOrder and ColumnOrderDesc.
  void Ordina();
  // The rows as shown, ticks included.
  std::vector<TXVoceEMail> Voci() const;

 private:
  void FormCreate();
  void Mostra(const std::vector<TXVoceEMail>& voci);
  TXDatabase& Database() const;
  TXDatabase* database_ = nullptr;
};

// How the choice runs the dialog (tests drive it instead of a modal run).
struct TXDialogoEMailHooks {
  std::function<int(TfdlgEMail&)> Run;
};
TXDialogoEMailHooks& DialogoEMailHooks();

// The choice of ScegliIndirizziEMail: the dialog registered for TfdlgEMail,
// loaded with the text and sorted, shown modally; OK replaces the text.
bool EseguiSceltaIndirizziEMail(QWidget* owner, QString& Indirizzi);
void InstallaDialogoIndirizziEMail();
void RimuoviDialogoIndirizziEMail();
