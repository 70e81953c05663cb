#pragma once
// The company selection: points a connection at one company of the login
// database's Ditte table. With a code it works without showing itself (the
// replication program); without one it lists the companies for a choice.
#include "framework/data/XDatabase.h"
#include "framework/shell/XSqlRows.h"
#include <QDialog>
#include <QString>
#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;

class TfxdlgDitta : public QDialog {
  Q_OBJECT
 public:
  explicit TfxdlgDitta(QWidget* owner = nullptr);
  ~TfxdlgDitta() override;

  TXDatabase* XDB = nullptr;  // the target connection, not owned
  QString XRegPathBase;       // ends with a backslash
  bool flDatiDitta = false;   // also fill UtenteCorrente().DatiDitta

  QLabel* Icona = nullptr;
  QTreeWidget* ListaDitte = nullptr;
  QPushButton* btOk = nullptr;
  QPushButton* btAnnulla = nullptr;
  TXDatabase DBLogon;

  // Configures DBLogon from the machine's "Login" key and opens it; on a
  // failure shows "Errore in fase di inizializzazione database: " with the
  // reason and answers false.
  bool ConnettiDBLogon();
  // Fills ListaDitte (by name); Ok only with at least one company.
  void CaricaDitte();
  // Configures and opens XDB for the company whose code is exactly `codice`,
  // from the row's own connection keys only; false, silently, with the reason
  // in `motivo`, when there is none, the row names no server or the login
  // database, or its database does not open.
  bool ImpostaDitta(const QString& codice, QString* motivo = nullptr);
  void btOkClick();

 private:
  const std::vector<XSqlRow>& Ditte();
  bool ditteAperte_ = false;
  std::vector<XSqlRow> ditte_;
};

// Creates the dialog, connects the login database and either sets the given
// company (never shown) or lets the user choose one (modal). True when the
// target connection is open on the chosen company.
bool SelezionaDitta(QWidget* owner, TXDatabase& target, const QString& codiceDitta, const QString& regPathBase,
                    bool fillDatiDitta, QString* motivo = nullptr);
