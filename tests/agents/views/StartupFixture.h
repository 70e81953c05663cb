/*
 * Seeds a login database with one application, company, user and user-company link, points the
 * registry at it, and leaves the test to call Avvia on the ready-made avvio object. SetUp writes
 * the rows first, closes its own connection, then stores the registry values and installs a runner
 * that answers the login dialog. The runner and the test bodies share cancelLogin, logins and
 * versioneLogin. TearDown ends the program object first and then resets the process-wide state, so
 * that nothing carries over into the next test.
 */
#pragma once
// The program's start-up on a login database and a DEMO company, on SQLite
// and on PostgreSQL, with a scripted login: the fixture of the tests that run
// the whole program.
#include "agents/import/XzqvAgentiDMElaborazioni.h"
#include "agents/replication/ReplicaFixture.h"
#include "agents/replication/XzqvAgentiDMAgenti.h"
#include "agents/replication/XzqvDemoConcentratore.h"
#include "agents/views/AvvioProgramma.h"
#include "agents/views/Mdimain.h"
#include "agents/views/XzqvAgentiScelte.h"
#include "framework/shell/AccessLog.h"
#include "framework/shell/ConnectionsModule.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/KUTLogin.h"
#include "framework/shell/XCfgRegistry.h"
#include "framework/shell/XPasswordHash.h"
#include "framework/shell/XRegistryStore.h"
#include "framework/shell/ShellTestSupport.h"
#include "support/CompanyDatabase.h"
#include "support/NavigationHooks.h"
#include "support/QuitRequest.h"
#include "support/TestConnections.h"
#include "support/TestLoginDatabase.h"

#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using namespace tavotest;

const char kBase[] = "\\SOFTWARE\\Brevanta\\ZT4\\";

// An empty result gives an invalid QVariant, which toInt() turns into 0, so a count of zero and no
// row at all look the same to the caller.
QVariant Scalar(TXDatabase& db, const QString& sql, const QVariantMap& params = {}) {
  QSqlQuery q = db.ExecSQL(sql, params);
  return q.next() ? q.value(0) : QVariant();
}

class StartupTest : public DatabaseTest {
 protected:
  // The databases the program starts on.
  virtual const DatabaseTemplate& Modello() const { return CompanyAndLoginTemplate(); }
  void SetUp() override {
    SetUpFromTemplate(Modello());
    // With no database the rest is skipped, which is why each test body begins with the same
    // check.
    if (!db) return;
    navigation.emplace();
    // The cost has to be set before HashPassword runs for the user row below; TearDown resets it.
    SetPasswordHashCost(1, 8192);
    LiberaPasswordPolicy();
    LiberaXRegistry();
    AnnullaTerminazione();
    UtenteCorrente() = TUtenteCorrente();
    AutoLoginInfo() = TXAutoLoginInfo();
    SetPercorsoProgramma(db->filePath("prog/TavoAgentiServer"));

    login = ConnectLoginDatabase(*db, "login");
    // Never opened here: it only supplies the parameters and database type stored in the Ditte
    // row, from which the program connects to the company.
    TXDatabase probe;
    ConfigureConnection(probe, *db, "ditta");
    const bool pg = backend() == Backend::PostgreSQL;
    // Menu entries are separated by CR LF and their fields by semicolons. Code 0201 sits below 02,
    // so Log is a child of Servizi. XZQV2 is left out on purpose of the rights check, which needs
    // a choice the menu lacks.
    InsertRow(*login, "Applicazioni",
              {{"IdApplicazione", 1},
               {"DsApplicazione", "Agenti"},
               {"Menu", "01;Sincronizzazione dati;XZQV0;M;;1\r\n02;Servizi;[02];;;1\r\n0201;Log;XZQV1;M;;1"},
               {"AliasMenu", ""},
               {"TipoMaiuscole", 1}});
    InsertRow(*login, "Ditte",
              {{"IdDitta", "DEMO"},
               {"DsDitta", "Ferramenta Demo S.r.l."},
               {"DriverName", pg ? "PostgreSQL" : "SQLite"},
               {"Params", probe.Params().join("\r\n")},
               {"TipoDataBase", int(probe.TipoDataBase())},
               {"Varie", ""}});
    // The hashed text must stay equal to what the login runner types.
    InsertRow(*login, "Utenti",
              {{"IdUtente", 1},
               {"DsUtente", "ROSSI"},
               {"PWDUtente", HashPassword("segreta")},
               {"FlAdmin", 0},
               {"NTUserName", ""},
               {"FlNoPasswordPolicy", 1}});
    InsertRow(*login, "GruppiUtenti",
              {{"IdApplicazione", 1}, {"IdGruppoUtenti", 0}, {"DsGruppoUtenti", "Tutti"}, {"Menu", ""}});
    // The three keys must match the rows above: application 1, user 1 and company DEMO.
    InsertRow(*login, "UtentiDitte",
              {{"IdApplicazione", 1},
               {"IdUtente", 1},
               {"IdDitta", "DEMO"},
               {"IdGruppoUtenti", 0},
               {"Menu", ""},
               {"MenuP", ""},
               {"Opzioni", ""},
               {"OpzioniADM", "FlAbilitaLogAccessi=S"}});

    login.reset();  // the program opens its own "DBLogon"

    // The machine's configuration: the login database and the folders.
    const QString key = QString(kBase) + "Login";
    // ASSERT_TRUE expands to a plain return, so this helper has to return void.
    const auto set = [&](const char* name, const QString& value) {
      ASSERT_TRUE(WriteRegistryString(TRegistryRoot::LocalMachine, key, name, value));
    };
    // On PostgreSQL the server text joins host, port and database, as in "localhost:5432/test",
    // and Database holds "login"; on SQLite the file path alone is enough.
    if (pg) {
      set("TipoDB", QString::number(int(tdbPostgreSQL)));
      set("Server", QString("%1:%2/%3").arg(db->host).arg(db->port).arg(db->database));
      set("Database", "login");
      set("UserName", db->user);
    } else {
      set("TipoDB", QString::number(int(tdbSQLite)));
      set("Database", db->filePath("login.sqlite"));
    }
    set("PathLocale", db->filePath("locale"));
    set("Dizionario", DictionaryDir());
    // The value is the IdUtente of the seeded user; the login runner fills in nothing but the
    // password.
    WriteRegistryString(TRegistryRoot::CurrentUser, QString(kBase) + "Preferenze", "Utente", "1");

    // Counts the call before looking at cancelLogin, so a cancelled login counts too. isHidden()
    // is used because isVisible() would also be false for a label whose form was never shown.
    SetLoginDialogRunner([this](TFUTLogin& form) {
      ++logins;
      versioneLogin = form.lblVersione->isHidden() ? QString() : form.lblVersione->text();
      if (cancelLogin) return false;
      form.PassWord->setText("segreta");
      return form.IdOkClick();
    });
  }
  void TearDown() override {
    // Ending a started program still writes its logoff row, so this must come before the base
    // class takes the databases away.
    avvio.reset();
    // The start registered its company connection with the navigation registry.
    navigation.reset();
    // What the program's first choice made for the whole process (the import
    // and agents modules, owned by the application) goes with the start.
    AzzeraAvvioAgenti();
    // Both globals are set to null after the delete, so the next start cannot find a dangling
    // pointer; deleting a null one does nothing.
    delete FXzqvAgentiDMElaborazioni;
    FXzqvAgentiDMElaborazioni = nullptr;
    delete FXzqvAgentiDMAgenti;
    FXzqvAgentiDMAgenti = nullptr;
    // The runner captured this fixture and must not outlive it.
    SetLoginDialogRunner(nullptr);
    SetEseguiSceltaEntry(nullptr);
    login.reset();
    LiberaXRegistry();
    LiberaPasswordPolicy();
    ResetPasswordHashCost();
    SetPercorsoProgramma(QString());
    if (TerminazioneRichiesta()) ClearQuitRequest();
    AnnullaTerminazione();
    UtenteCorrente() = TUtenteCorrente();
    DatiConnessioni() = XConnectionInputs();
    TXAccessLogManager::Instance().Reset();
    DatabaseTest::TearDown();
  }
  // Each call opens a separate connection that the caller owns, since SetUp has closed the
  // fixture's own.
  std::unique_ptr<TXDatabase> LoginAgain() {
    auto c = std::make_unique<TXDatabase>();
    ConfigureConnection(*c, *db, "login");
    c->Open();
    return c;
  }
  // Runs a statement on the company database before the start.
  void OnCompany(const QString& sql) {
    auto company = OpenCompanyDatabase(*db);
    company->ExecSQL(sql);
  }
  QStringList Shown() const {
    QStringList texts;
    for (const auto& r : recorder->Shown()) texts << r.text;
    return texts;
  }

  shelltest::ScopedRegistry registry;
  // Must be declared before scoped, whose initialiser uses it.
  std::shared_ptr<TRecordingMessagePresenter> recorder = std::make_shared<TRecordingMessagePresenter>();
  ScopedMessagePresenter scoped{recorder};
  std::unique_ptr<TXDatabase> login;
  std::optional<ScopedNavigationHooks> navigation;
  // Built without arguments before SetUp runs; a test that needs a command line replaces it before
  // calling Avvia.
  std::unique_ptr<TAvvioTavoAgentiServer> avvio = std::make_unique<TAvvioTavoAgentiServer>(QStringList{});
  int logins = 0;
  QString versioneLogin;  // the version text the login dialog showed
  // Read at each login, so a test can change it between two logins.
  bool cancelLogin = false;
};

}  // namespace
