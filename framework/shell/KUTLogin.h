#pragma once
// "Accesso azienda": the login dialog and EseguiLogin, the login of the
// program's start, of the user change and of an automatic login after a
// restart or from an external logon library. The rules are the login
// service's (KUTFunctions.h); the dialog only presents them.

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "framework/shell/KUTFunctions.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class TXDatabase;
class TAboutDlg;

class TFUTLogin : public QDialog {
  Q_OBJECT

 public:
  TFUTLogin(TLoginService& service, TXDatabase& login, QWidget* parent = nullptr);

  // Fills the users (pre-selecting `Utente`) and their companies; false
  // when the users cannot be read.
  bool InitDati(int Utente, const QString& Ditta);
  // The program's version text (the about box's), shown under the fields;
  // an empty text hides the label.
  void MostraVersione(const QString& versione);
  void dUtentiClick();
  void AggiornaDitte(const QString& Ditta);
  // The OK button: true when the user is logged in (the dialog closes).
  bool IdOkClick();

  // The password change of an expired or weak password (the change dialog
  // unless a test puts another); answers the new password through `nuova`.
  std::function<bool(QString* nuova)> CambioPassword;

  QComboBox* dUtenti = nullptr;
  QList<int> cUtenti;
  QLabel* lblPassword = nullptr;
  QLineEdit* PassWord = nullptr;
  QComboBox* dDitte = nullptr;
  QStringList cDitte;
  QDateEdit* DataSistema = nullptr;
  QPushButton* IdOk = nullptr;
  QPushButton* IDCancel = nullptr;
  QLabel* lblVersione = nullptr;

  int currUtente = -1;
  QString currDitta;

 private:
  int SelectedUser() const;
  TLoginService& service_;
  TXDatabase& login_;
  std::vector<TUtenteLogin> users_;
};

// The login. `cartelle` are the folders of the registry configuration;
// `aboutDlg` (may be null) gives the version text the dialog shows.
// True when a user is logged in. When it answers false, `errore` (if given)
// tells a failure (the users cannot be read, a refused automatic login) from
// a login the user cancelled. Errors of the login database (a missing
// password policy table, ...) are raised.
bool EseguiLogin(QWidget* mainWindow, int Utente, const QString& Ditta, TXDatabase& login, int Applicazione,
                 const TCartelle& cartelle, bool* errore = nullptr, const TAboutDlg* aboutDlg = nullptr);

// Runs the dialog modally; tests put a runner that fills and confirms it.
void SetLoginDialogRunner(std::function<bool(TFUTLogin&)> runner);
