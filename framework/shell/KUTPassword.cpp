/*
 * Changes a user's password under the policy and the history of earlier ones, and shows the dialog
 * for it. CambiaPassword makes the checks and stops at the first refusal, naming the field to
 * correct; the database is written only after they all pass. MostraCambioPassword creates the
 * dialog and calls FormInit before running it, since FormInit chooses the user and decides whether
 * the old password is asked. The new password stays in its field after acceptance until
 * MostraCambioPassword has copied it for the login in progress.
 */
#include "framework/shell/KUTPassword.h"

#include "framework/data/XDatabase.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/XPassword.h"
#include "framework/shell/XPasswordHash.h"
#include "framework/shell/XScaleForm.h"
#include "framework/shell/XSqlRows.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Answers an empty string both for an empty password and for a user without a row; in the latter
// case history is left as it was.
QString StoredPassword(TXDatabase& login, int utente, QString* history = nullptr) {
  const auto rows =
      SelectRows(login, QStringLiteral("SELECT PWDUtente, PasswordList FROM Utenti WHERE IdUtente = :Utente"),
                 {{QStringLiteral("Utente"), utente}});
  if (rows.empty()) return QString();
  if (history) *history = RowValue(rows.front(), "PasswordList").toString();
  return RowValue(rows.front(), "PWDUtente").toString();
}

// An earlier password: a hash, or a scrambled line of the old history.
bool UsedBefore(const QString& line, const QString& password) { return VerifyPassword(password, line, true); }

}  // namespace

bool PasswordVuota(TXDatabase& login, int utente) { return StoredPassword(login, utente).isEmpty(); }

TEsitoCambioPassword CambiaPassword(TXDatabase& login, int utente, bool controllaVecchia, const QString& vecchia,
                                    const QString& nuova, const QString& verifica, const QDate& oggi) {
  const TPasswordPolicy& policy = PasswordPolicy(login);
  QString history;
  const QString stored = StoredPassword(login, utente, &history);
  if (controllaVecchia && !VerifyPassword(vecchia, stored, policy.CriptaPassword()))
    return {false, QStringLiteral("Password non corretta !"), TEsitoCambioPassword::Vecchia};
  // The two entries may differ in case: "Abc1" and "ABC1" match.
  if (nuova.compare(verifica, Qt::CaseInsensitive) != 0)
    return {false, QStringLiteral("Verifica password non corretta !"), TEsitoCambioPassword::Verifica};
  QString message;
  if (!policy.CheckPassword(nuova, message)) return {false, message, TEsitoCambioPassword::Nuova};

  // The history is stored as CRLF lines. Dropping the CRs and skipping empty parts also removes
  // the blank piece after the last line end.
  QStringList lines = history.remove(u'\r').split(u'\n', Qt::SkipEmptyParts);
  const int keep = policy.NumeroPasswordDiverse();
  if (keep >= 1) {
    // The newest password comes first, so the first `keep` lines are the most recent ones. The
    // smaller of the two counts keeps a short history from being read past its end.
    for (int i = 0; i < std::min<int>(int(lines.size()), keep); ++i) {
      if (UsedBefore(lines[i], nuova)) {
        return {false, QStringLiteral("La password inserita è stata utilizzata di recente e non è valida."),
                TEsitoCambioPassword::Nuova};
      }
    }
  }
  const QString hash = HashPassword(nuova);
  if (keep >= 1) {
    // The new hash also enters the history, so this same password is refused at the next change.
    // With keep 3 and lines C, B, A, adding D leaves D, C, B; the loop also shortens a list left
    // by a higher limit.
    lines.prepend(hash);
    while (lines.size() > keep) lines.removeLast();
  } else {
    // With no limit set, the stored history is emptied at the next change.
    lines.clear();
  }
  QString list;
  for (const QString& l : lines) list += l + QStringLiteral("\r\n");
  // One UPDATE keeps the password, its date and the history in step.
  ExecuteCommand(login,
                 QStringLiteral("UPDATE Utenti SET PWDUtente = :Hash, UltimoCambioPassword = :Oggi, "
                                "PasswordList = :Lista WHERE IdUtente = :Utente"),
                 {{QStringLiteral("Hash"), hash},
                  {QStringLiteral("Oggi"), oggi},
                  {QStringLiteral("Lista"), list},
                  {QStringLiteral("Utente"), utente}});
  return {true, QString(), TEsitoCambioPassword::Nessuno};
}

TFUTPassword::TFUTPassword(TXDatabase& login, QWidget* parent) : QDialog(parent), login_(login) {
  setWindowTitle(QStringLiteral("Cambia password"));
  auto edit = [this](const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    e->setEchoMode(QLineEdit::Password);
    e->setMaxLength(50);
    return e;
  };
  OldPWD = edit("OldPWD");
  NewPWD = edit("NewPWD");
  VerificaPWD = edit("VerificaPWD");
  lblOld = new QLabel(QStringLiteral("&Vecchia Password:"), this);
  lblOld->setBuddy(OldPWD);
  auto* form = new QFormLayout;
  form->addRow(lblOld, OldPWD);
  auto* lblNew = new QLabel(QStringLiteral("&Nuova Password:"), this);
  lblNew->setBuddy(NewPWD);
  form->addRow(lblNew, NewPWD);
  auto* lblVer = new QLabel(QStringLiteral("Verifica &Password:"), this);
  lblVer->setBuddy(VerificaPWD);
  form->addRow(lblVer, VerificaPWD);
  IdOk = new QPushButton(QStringLiteral("&Ok"), this);
  IdOk->setDefault(true);
  IDCancel = new QPushButton(QStringLiteral("&Annulla"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(IdOk);
  buttons->addWidget(IDCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  connect(IdOk, &QPushButton::clicked, this, [this] { IdOkClick(); });
  connect(IDCancel, &QPushButton::clicked, this, &QDialog::reject);
  ScalaForm(this);
}

// Must run before IdOkClick, which uses the utente_ and the state of OldPWD set here.
void TFUTPassword::FormInit(const TUtenteCorrente& gUC) {
  utente_ = gUC.Codice;
  const bool empty = PasswordVuota(login_, utente_);
  OldPWD->setEnabled(!empty);
  lblOld->setEnabled(!empty);
  setWindowTitle(QStringLiteral("Cambia password") + QStringLiteral(" [") + gUC.Nome + u']');
}

bool TFUTPassword::IdOkClick() {
  // A disabled OldPWD means the stored password was empty, so the check of the old one is skipped.
  const TEsitoCambioPassword result = CambiaPassword(login_, utente_, OldPWD->isEnabled(), OldPWD->text(),
                                                     NewPWD->text(), VerificaPWD->text(), QDate::currentDate());
  if (result.ok) {
    // NewPWD is left filled because NuovaPassword() is read after the dialog closes.
    OldPWD->clear();
    accept();
    return true;
  }
  MostraMessaggio(result.messaggio, mtWarning, {mbOK});
  // A wrong old password or verification stays selected for retyping. A new password refused by
  // the policy or the history is cleared together with its verification, since both must change.
  switch (result.campo) {
    case TEsitoCambioPassword::Vecchia:
      OldPWD->setFocus();
      OldPWD->selectAll();
      break;
    case TEsitoCambioPassword::Verifica:
      VerificaPWD->setFocus();
      VerificaPWD->selectAll();
      break;
    default:
      NewPWD->clear();
      VerificaPWD->clear();
      NewPWD->setFocus();
      break;
  }
  return false;
}

QString TFUTPassword::NuovaPassword() const { return NewPWD->text(); }

bool MostraCambioPassword(QWidget* owner, TXDatabase& login, QString* nuova) {
  TFUTPassword dialog(login, owner);
  dialog.FormInit(UtenteCorrente());
  const bool changed = dialog.exec() == QDialog::Accepted;
  // Copied before the fields are cleared; after a cancel `nuova` is left untouched.
  if (changed && nuova) *nuova = dialog.NuovaPassword();
  dialog.NewPWD->clear();
  dialog.VerificaPWD->clear();
  return changed;
}
