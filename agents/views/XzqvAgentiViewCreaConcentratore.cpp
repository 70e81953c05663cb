/*
 * Collects a database name and, if needed, a password, then hands them to
 * CreaDatabaseConcentratore. The name lives in the in-memory table tPars, which the name edit
 * reaches through DSMain; the password stays outside any table. FormCreate must run before the
 * button is used, since it opens tPars, proposes a name and decides whether the password applies.
 * btEseguiClick reads that state back, checks the name, creates the database and schedules the
 * closing.
 */
#include "agents/views/XzqvAgentiViewCreaConcentratore.h"

#include "agents/replication/XzqvAgentiDMConcentratore.h"
#include "agents/views/ViewsHelpers.h"
#include "framework/controls/KDBEdit.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"

#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

TFormScelta* FXzqvAgentiViewCreaConcentratore = nullptr;

namespace {
// The connection's own company code wins; the logged-in user's company is used when it has none.
QString CodiceDitta(const TXDatabase& db) {
  return db.CodiceDitta().isEmpty() ? UtenteCorrente().DatiDitta.Id : db.CodiceDitta();
}
}  // namespace

TFXzqvAgentiViewCreaConcentratore::TFXzqvAgentiViewCreaConcentratore(TXDatabase* ditta) : ditta_(DittaDi(ditta)) {
  setWindowTitle(QStringLiteral("Creazione database Concentratore"));
  tPars.SetName(QStringLiteral("tPars"));
  tPars.SetDatabase(&ditta_);
  tPars.SetTableName(QStringLiteral("SFvb0901d"));
  DSMain()->SetDataSet(&tPars);
  btEsegui->setText(QStringLiteral("C&rea"));
  auto* form = new QFormLayout(PannelloParametri);
  edNomeDB = new TKDBEdit(PannelloParametri);
  edNomeDB->setObjectName(QStringLiteral("edNomeDB"));
  edNomeDB->SetDataSource(DSMain());
  edNomeDB->SetDataField(QStringLiteral("NomeDB"));
  form->addRow(QStringLiteral("Nome database:"), edNomeDB);
  lblPassword = new QLabel(QStringLiteral("Password 'sa':"), PannelloParametri);
  edPassword = new QLineEdit(PannelloParametri);
  edPassword->setObjectName(QStringLiteral("edPassword"));
  edPassword->setEchoMode(QLineEdit::Password);
  form->addRow(lblPassword, edPassword);
  spDimW->setGeometry(0, 0, 420, 140);
}

TFXzqvAgentiViewCreaConcentratore::~TFXzqvAgentiViewCreaConcentratore() {
  // tPars is a member and is destroyed before the base class part, so DSMain has to let go of it
  // here.
  DSMain()->SetDataSet(nullptr);
  if (FXzqvAgentiViewCreaConcentratore == static_cast<TFormScelta*>(this)) FXzqvAgentiViewCreaConcentratore = nullptr;
}

void TFXzqvAgentiViewCreaConcentratore::FormCreate() {
  TFDBChildPars::FormCreate();
  // Only SQL Server reaches master as 'sa'; the other servers create with the company's own login.
  const bool sa = ditta_.TipoDataBase() == tdbSQLServer &&
                  ditta_.GetParametro(tpUserName).compare(QStringLiteral("sa"), Qt::CaseInsensitive) != 0;
  // Case is ignored, so a login of "SA" disables both controls. The enabled state is also what
  // btEseguiClick looks at when it decides whether to pass the password.
  lblPassword->setEnabled(sa);
  edPassword->setEnabled(sa);
  if (!tPars.Active()) tPars.Open();
  tPars.FieldByName(QStringLiteral("NomeDB"))->SetAsString(NomeConcentratorePredefinito(CodiceDitta(ditta_)));
}

void TFXzqvAgentiViewCreaConcentratore::btEseguiClick() {
  TFDBChildPars::btEseguiClick();
  edNomeDB->clearFocus();
  if (!tPars.Active()) tPars.Open();
  // The name is read from the table field, not from the edit, which is why the edit gives up focus
  // first. A name of blanks trims to empty and is refused.
  const QString nome = tPars.FieldByName(QStringLiteral("NomeDB"))->AsString().trimmed();
  if (nome.isEmpty())
    throw XException(QStringLiteral("E' necessario indicare il nome del database del concentratore."));
  if (!NomeConcentratoreValido(nome))
    throw XException(
        QStringLiteral("Il nome del database del concentratore può contenere solo lettere, cifre e \"_\" "
                       "(al massimo 50 caratteri)."));
  const QString script = ScriptCreazioneConcentratore(UtenteCorrente().Cartelle.Custom, CodiceDitta(ditta_));
  {
    // The wait cursor comes back however the creation ends.
    struct Attesa {
      // The scope ends before the success message, so the normal cursor is back by then; an
      // exception from the creation also restores it.
      Attesa() { QApplication::setOverrideCursor(Qt::WaitCursor); }
      ~Attesa() { QApplication::restoreOverrideCursor(); }
    } attesa;
    CreaDatabaseConcentratore(ditta_, nome, script, edPassword->isEnabled() ? edPassword->text() : QString());
  }
  MostraMessaggio(QStringLiteral("Creazione database concentratore terminata con successo."), mtInformation, {mbOK});
  // Closing waits for the event loop, so the click handler returns first. With this as context,
  // the call is dropped if the view is destroyed in the meantime.
  QTimer::singleShot(0, this, [this] { Chiudi(); });
}

void TFXzqvAgentiViewCreaConcentratore::FormClose() {
  edPassword->clear();
  TFDBChildPars::FormClose();
  if (FXzqvAgentiViewCreaConcentratore == static_cast<TFormScelta*>(this)) FXzqvAgentiViewCreaConcentratore = nullptr;
}
