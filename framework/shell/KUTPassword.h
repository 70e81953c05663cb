#pragma once
// "Cambia password": the change of the current user's password under the
// policy, with the history of earlier passwords. CambiaPassword holds the
// rules (tests call it without the dialog); TFUTPassword presents them.
// Passwords and history lines are stored as hashes (XPasswordHash.h).

#include <QDialog>
#include <QString>

class TXDatabase;
class QLabel;
class QLineEdit;
class QPushButton;
struct TUtenteCorrente;

struct TEsitoCambioPassword {
  enum Campo { Nessuno, Vecchia, Verifica, Nuova };
  bool ok = false;
  QString messaggio;      // the warning of a refusal
  Campo campo = Nessuno;  // the edit to type again
};

// True when the user's stored password is empty (no old password to type).
bool PasswordVuota(TXDatabase& login, int utente);

// Checks and stores a new password for the user: the old one (when
// `controllaVecchia`), the verification, the policy, the history; then the
// hash, the day of the change and the history in one statement.
TEsitoCambioPassword CambiaPassword(TXDatabase& login, int utente, bool controllaVecchia, const QString& vecchia,
                                    const QString& nuova, const QString& verifica, const QDate& oggi);

class TFUTPassword : public QDialog {
  Q_OBJECT

 public:
  TFUTPassword(TXDatabase& login, QWidget* parent = nullptr);

  void FormInit(const TUtenteCorrente& gUC);
  // The OK button: true when the password was changed (the dialog closes).
  bool IdOkClick();
  // The new password, for a login that goes on at once; cleared by the caller.
  QString NuovaPassword() const;

  QLabel* lblOld = nullptr;
  QLineEdit* OldPWD = nullptr;
  QLineEdit* NewPWD = nullptr;
  QLineEdit* VerificaPWD = nullptr;
  QPushButton* IdOk = nullptr;
  QPushButton* IDCancel = nullptr;

 private:
  TXDatabase& login_;
  int utente_ = 0;
};

// Shows the dialog for the current user; true when the password changed.
// `nuova` (optional) receives the new password for the login in progress.
bool MostraCambioPassword(QWidget* owner, TXDatabase& login, QString* nuova = nullptr);
