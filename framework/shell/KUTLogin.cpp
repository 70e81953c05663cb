/*
 * Logs a user in on a company through the dialog, an external logon library or a stored automatic
 * login. EseguiLogin turns the library's answer into an automatic login, and such a login is
 * checked against the service's lists and carried out without showing the dialog. Otherwise
 * InitDati fills the dialog, which has to happen before it is used, and OK goes through the
 * service's Conferma. The combo boxes share their row numbers with cUtenti, users_ and cDitte, so
 * these must be refilled together.
 */
#include "framework/shell/KUTLogin.h"

#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTPassword.h"
#include "framework/shell/Pelmora.Caller.h"
#include "framework/shell/XCfgRegistry.h"
#include "framework/shell/XScaleForm.h"
#include "framework/shell/kAbout.h"

#include <QComboBox>
#include <QCursor>
#include <QDateEdit>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Empty until SetLoginDialogRunner puts a runner; while it is empty EseguiLogin runs the dialog
// with exec().
std::function<bool(TFUTLogin&)>& DialogRunner() {
  static std::function<bool(TFUTLogin&)> runner;
  return runner;
}

// Shows the wait cursor for the life of the object, so early returns and exceptions restore it
// too. Qt stacks override cursors, so the one of InitDati can nest in the one of EseguiLogin.
// Without a QGuiApplication gui_ is false and both ends do nothing.
class WaitCursor {
 public:
  WaitCursor() : gui_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    if (gui_) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  }
  ~WaitCursor() {
    if (gui_) QGuiApplication::restoreOverrideCursor();
  }

 private:
  bool gui_;
};

void Errore(const QString& text) { MostraMessaggio(text, mtError, {mbOK}); }

}  // namespace

void SetLoginDialogRunner(std::function<bool(TFUTLogin&)> runner) { DialogRunner() = std::move(runner); }

TFUTLogin::TFUTLogin(TLoginService& service, TXDatabase& login, QWidget* parent)
    : QDialog(parent), service_(service), login_(login) {
  setWindowTitle(QStringLiteral("Accesso azienda"));
  dUtenti = new QComboBox(this);
  dUtenti->setObjectName(QStringLiteral("dUtenti"));
  PassWord = new QLineEdit(this);
  PassWord->setObjectName(QStringLiteral("PassWord"));
  PassWord->setEchoMode(QLineEdit::Password);
  PassWord->setMaxLength(50);
  dDitte = new QComboBox(this);
  dDitte->setObjectName(QStringLiteral("dDitte"));
  DataSistema = new QDateEdit(this);
  DataSistema->setObjectName(QStringLiteral("DataSistema"));
  DataSistema->setDisplayFormat(QStringLiteral("dddd d MMMM yyyy"));
  DataSistema->setLocale(QLocale(QLocale::Italian, QLocale::Italy));
  DataSistema->setCalendarPopup(true);
  IdOk = new QPushButton(QStringLiteral("&Ok"), this);
  IdOk->setDefault(true);
  IDCancel = new QPushButton(QStringLiteral("&Annulla"), this);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Utente:"), dUtenti);
  lblPassword = new QLabel(QStringLiteral("Password:"), this);
  form->addRow(lblPassword, PassWord);
  form->addRow(QStringLiteral("Azienda:"), dDitte);
  form->addRow(QStringLiteral("Data sistema:"), DataSistema);
  lblVersione = new QLabel(this);
  lblVersione->setObjectName(QStringLiteral("lblVersione"));
  lblVersione->setAlignment(Qt::AlignCenter);
  lblVersione->hide();
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(IdOk);
  buttons->addWidget(IDCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(lblVersione);
  layout->addLayout(buttons);

  // The password is typed in upper case (the comparison ignores case).
  connect(PassWord, &QLineEdit::textEdited, this, [this](const QString& text) {
    // setText moves the cursor to the end, so its position is put back for typing in the middle.
    // It does not emit textEdited, so this handler does not call itself.
    const int cursor = PassWord->cursorPosition();
    PassWord->setText(text.toUpper());
    PassWord->setCursorPosition(cursor);
  });
  // activated fires for a choice made by the user, not for setCurrentIndex, which is why InitDati
  // calls dUtentiClick itself.
  connect(dUtenti, qOverload<int>(&QComboBox::activated), this, [this] { dUtentiClick(); });
  connect(IdOk, &QPushButton::clicked, this, [this] { IdOkClick(); });
  connect(IDCancel, &QPushButton::clicked, this, &QDialog::reject);
  CambioPassword = [this](QString* nuova) { return MostraCambioPassword(this, login_, nuova); };
  ScalaForm(this);
}

void TFUTLogin::MostraVersione(const QString& versione) {
  lblVersione->setText(versione);
  lblVersione->setVisible(!versione.isEmpty());
}

int TFUTLogin::SelectedUser() const {
  const int i = dUtenti->currentIndex();
  return i >= 0 && i < cUtenti.size() ? cUtenti[i] : -1;
}

bool TFUTLogin::InitDati(int Utente, const QString& Ditta) {
  WaitCursor wait;
  DataSistema->setDate(service_.Oggi());
  currUtente = Utente;
  currDitta = Ditta;
  try {
    // Only a failure of this read answers false; an error reading the companies, later in
    // dUtentiClick, goes on to the caller.
    users_ = service_.Utenti();
  } catch (const std::exception&) {
    return false;
  }
  dUtenti->clear();
  cUtenti.clear();
  for (const TUtenteLogin& u : users_) {
    dUtenti->addItem(u.DsUtente);
    cUtenti << u.IdUtente;
  }
  // With cUtenti 3, 7, 9, user 7 gives row 1; user 5 is not found and falls back to row 0. With no
  // users the row is -1.
  const int preselected = Utente >= 0 ? int(cUtenti.indexOf(Utente)) : -1;
  dUtenti->setCurrentIndex(preselected >= 0 ? preselected : (cUtenti.isEmpty() ? -1 : 0));
  dUtentiClick();
  return true;
}

void TFUTLogin::dUtentiClick() {
  PassWord->clear();
  const int i = dUtenti->currentIndex();
  // A user with an NTUserName types no password: the field is disabled, and IdOkClick then passes
  // an empty one.
  const bool bound = i >= 0 && i < int(users_.size()) && !users_[size_t(i)].NTUserName.trimmed().isEmpty();
  PassWord->setEnabled(!bound);
  lblPassword->setEnabled(!bound);
  // The remembered company belongs to the user given to InitDati; for another user the empty text
  // normally matches nothing and the first company is selected.
  AggiornaDitte(SelectedUser() == currUtente ? currDitta : QString());
}

void TFUTLogin::AggiornaDitte(const QString& Ditta) {
  dDitte->clear();
  cDitte.clear();
  const int user = SelectedUser();
  if (user < 0) return;
  for (const TDittaLogin& d : service_.Ditte(user)) {
    dDitte->addItem(d.DsDitta);
    cDitte << d.IdDitta;
  }
  // The comparison ignores case: with companies A, B, C, "b" selects row 1 and an unknown code row
  // 0.
  int index = -1;
  for (int k = 0; k < cDitte.size(); ++k)
    if (cDitte[k].compare(Ditta, Qt::CaseInsensitive) == 0) index = k;
  dDitte->setCurrentIndex(index >= 0 ? index : (cDitte.isEmpty() ? -1 : 0));
}

bool TFUTLogin::IdOkClick() {
  const int user = SelectedUser();
  const int c = dDitte->currentIndex();
  const QString company = c >= 0 && c < cDitte.size() ? cDitte[c] : QString();
  TEsitoLogin result;
  try {
    // Without a selection the user is -1 and the company empty; judging them is left to Conferma.
    result =
        service_.Conferma(user, company, PassWord->isEnabled() ? PassWord->text() : QString(), DataSistema->date());
  } catch (const XException& e) {
    Errore(e.Message());
    return false;
  }
  if (result.kind == TEsitoLogin::Accesso) {
    PassWord->clear();
    accept();
    return true;
  }
  MostraMessaggio(result.messaggio, mtWarning, {mbOK});
  // After a refusal the text stays selected for retyping; the remaining outcome, CambioPassword,
  // goes on below.
  if (result.kind == TEsitoLogin::Rifiutato) {
    PassWord->setFocus();
    PassWord->selectAll();
    return false;
  }
  // Expired or weak: the change, then a second OK logs in with the new one.
  UtenteCorrente().Codice = user;
  // The change dialog takes its user from UtenteCorrente(), so code and name are set before
  // CambioPassword is called, although nobody is logged in yet.
  UtenteCorrente().Nome = dUtenti->currentText();
  QString nuova;
  if (CambioPassword && CambioPassword(&nuova)) {
    // setText does not trigger the upper-casing of typed text, so it is done here.
    PassWord->setText(nuova.toUpper());
    PassWord->setFocus();
  }
  nuova.fill(u' ');
  return false;
}

bool EseguiLogin(QWidget* mainWindow, int Utente, const QString& Ditta, TXDatabase& login, int Applicazione,
                 const TCartelle& cartelle, bool* errore, const TAboutDlg* aboutDlg) {
  WaitCursor wait;
  bool ignored = false;
  bool& failed = errore ? *errore : ignored;
  failed = false;
  // Reads the policy now, so an error in it is raised before the external logon or the dialog
  // starts.
  PasswordPolicy(login);
  TLoginService service(login, Applicazione);
  service.SetCartelleConfigurazione(cartelle);
  TXAutoLoginInfo& autoLogin = AutoLoginInfo();

  // An automatic login already waiting takes precedence, and the external library is not asked.
  if (!autoLogin.AutoLogin) {
    TPelmoraCaller bridge(LibreriaLogonEsterna(), login.GetParametro(tpServer), login.GetParametro(tpUserName),
                          login.GetParametro(tpDatabase));
    if (bridge.IsValid()) {
      bridge.SetDataCorrente(service.Oggi());
      bridge.SetApplicazioneID(Applicazione);
      bridge.SetUtenteID(Utente);
      bridge.SetDittaID(Ditta);
      // errore stays false here, so the caller sees a cancelled login, not a failure.
      if (!bridge.DoLogon()) return false;
      Utente = bridge.UtenteID();
      const QString company = bridge.DittaID();
      const QDate day = bridge.DataCorrente();
      // Starts from a fresh record, so no field of an earlier automatic login survives.
      autoLogin = TXAutoLoginInfo();
      autoLogin.AutoLogin = true;
      autoLogin.IdUtente = Utente;
      autoLogin.IdDitta = company;
      autoLogin.DataCorrente = QDateTime(day.isValid() ? day : service.Oggi(), QTime(0, 0));
    }
  }

  TFUTLogin form(service, login, mainWindow);
  if (aboutDlg) form.MostraVersione(aboutDlg->Versione);
  if (autoLogin.AutoLogin) {
    // The pre-selection of an automatic login, whoever made it.
    Utente = autoLogin.IdUtente;
  }
  // Needed for an automatic login too, though the form stays hidden: the check below reads the
  // cUtenti filled here.
  if (!form.InitDati(Utente, autoLogin.AutoLogin ? autoLogin.IdDitta : Ditta)) {
    Errore(QStringLiteral("Impossibile trovare la tabella degli utenti: l'applicazione verrà terminata !"));
    failed = true;
    return false;
  }
  if (autoLogin.AutoLogin) {
    // A copy is needed because autoLogin refers to the shared record. The flag is cleared before
    // the checks, so a refused or failing login is not tried again on the next call.
    const TXAutoLoginInfo pending = autoLogin;
    autoLogin.AutoLogin = false;  // used once
    // The user and the company must be the login database's own pair.
    if (!form.cUtenti.contains(pending.IdUtente)) {
      Errore(QStringLiteral("Utente non valido."));
      failed = true;
      return false;
    }
    if (!service.UtenteDittaValidi(pending.IdUtente, pending.IdDitta)) {
      Errore(QStringLiteral("Ditta non valida per l'utente."));
      failed = true;
      return false;
    }
    // Calls DoLogin directly, not Conferma, so no password is asked on this path.
    service.DoLogin(pending.IdUtente, pending.IdDitta, pending.DataCorrente.date());
    return true;
  }
  if (DialogRunner()) return DialogRunner()(form);
  return form.exec() == QDialog::Accepted;
}
