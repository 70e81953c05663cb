/*
 * Exercises the login from the stored password up to the dialogs, on a seeded login database with
 * one user and the company DEMO. The fixture tests run once for each database backend; the plain
 * tests at the end check password rules, hashing, menu rights and connection parameters without a
 * database. A login goes through TLoginService::Conferma, which returns an outcome with its
 * message and fills the global UtenteCorrente() on access. That global, AutoLoginInfo(), the
 * password policy, the hash cost and the dialog runner are shared by the whole process, so set-up
 * and tear-down put them back.
 */
#include <QDateTime>
#include <QLibrary>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sodium.h>
#include <unistd.h>

#include "ShellTestSupport.h"
#include "framework/data/XDatabase.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/KUTLogin.h"
#include "framework/shell/KUTPassword.h"
#include "framework/shell/XCfgRegistry.h"
#include "framework/shell/XPassword.h"
#include "framework/shell/XPasswordHash.h"
#include "framework/shell/XSqlRows.h"
#include "framework/shell/kIMainFN.h"
#include "support/TestLoginDatabase.h"

using namespace tavotest;

// The current user keeps no password field at all.
template <class T>
concept HasPasswordField = requires(T u) {
  // Only asks whether the expression compiles, so a member of that name is caught whatever its
  // type.
  u.Password;
};
// Adding such a field stops the build; no test has to run to notice it.
static_assert(!HasPasswordField<TUtenteCorrente>);

namespace {

// A fixed "today" for the service, so that ages such as 30 and 31 days fall exactly on either side
// of a limit.
const QDate kToday(2026, 6, 15);

class LoginTest : public DatabaseTest {
 protected:
  void SetUp() override {
    SetUpFromTemplate(LoginTemplate());
    // Without a database the rest of the set-up would dereference null.
    if (!db) return;
    // The tests hash many passwords; the lowest cost libsodium allows keeps them quick. TearDown
    // restores the normal cost.
    SetPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    LiberaPasswordPolicy();
    UtenteCorrente() = TUtenteCorrente();
    AutoLoginInfo() = TXAutoLoginInfo();
    login = ConnectLoginDatabase(*db);
    // The stored password is the hash of "Segreta1", which the tests below type in various cases.
    // The company's parameters point at a file in the test's own directory.
    SeedLoginDatabase(*login, {"01;Anagrafiche;\r\n0101;Clienti;clienti\r\n0102;Articoli;ARTICOLI",
                               HashPassword("Segreta1"), "DataBase=" + db->filePath("demo.sqlite")});
    service = std::make_unique<TLoginService>(*login, 1);
    // Replaces the account name found by the service, so the cases bound to a system user do not
    // depend on who runs the tests.
    service->SetUtenteSistema("mario");
    service->SetOggi(kToday);
  }
  void TearDown() override {
    LiberaPasswordPolicy();
    ResetPasswordHashCost();
    // The runner lambdas capture locals of their test by reference, so none may stay installed
    // after it.
    SetLoginDialogRunner(nullptr);
    DatabaseTest::TearDown();
  }
  // Leaves exactly one policy row, the given one. The policy in memory is released last, after the
  // table has changed, so that the next check works with the new row.
  void Policy(int length, int complexity, int validity, int scrambled, int history, int idle) {
    login->ExecSQL("DELETE FROM PasswordPolicy");
    InsertRow(*login, "PasswordPolicy",
              {{"IdPasswordPolicy", 0},
               {"LunghezzaMinima", length},
               {"FlComplessita", complexity},
               {"GiorniValidita", validity},
               {"FlCriptate", scrambled},
               {"NumeroDiverse", history},
               {"GiorniLogon", idle}});
    LiberaPasswordPolicy();
  }
  // Column names cannot be bound as parameters and are joined into the statement; the values are
  // bound, which also lets a null QVariant become NULL. One statement per column.
  void SetUser(const QVariantMap& values) {
    for (auto it = values.cbegin(); it != values.cend(); ++it)
      login->ExecSQL("UPDATE Utenti SET " + it.key() + " = :V WHERE IdUtente = 1", {{"V", it.value()}});
  }
  QString Stored() { return login->ScalarValue("SELECT PWDUtente FROM Utenti WHERE IdUtente = 1").toString(); }
  QDate LastAccess() {
    const auto rows = SelectRows(*login, "SELECT UltimoAccesso FROM Utenti WHERE IdUtente = 1");
    // The row is looked up by upper-case column name, however the query spells it.
    return rows.front().value("ULTIMOACCESSO").toDateTime().date();
  }

  // Declared before the service that is built on it, so it is destroyed after it.
  std::unique_ptr<TXDatabase> login;
  std::unique_ptr<TLoginService> service;
  ScopedMessagePresenter messages{std::make_shared<TRecordingMessagePresenter>()};
  // The cast holds only while the recording presenter installed by the member above is the current
  // one.
  TRecordingMessagePresenter& shown() { return static_cast<TRecordingMessagePresenter&>(*MessagePresenter()); }
};

TEST_P(LoginTest, OutcomesOfAConfirmation) {
  // A null value: a user whose last access was never recorded.
  const QVariant never;
  struct Case {
    const char* what;
    QVariantMap user;
    // Passed to Policy() in this order. A 0 switches the rule off, as the cases with six zeros
    // show.
    int policy[6];  // length, complexity, validity, scrambled, history, idle
    QString typed;
    TEsitoLogin::Kind kind;
    QString message;
  } cases[] = {
      {"right password, other case", {}, {0, 0, 0, 0, 0, 0}, "SEGRETA1", TEsitoLogin::Accesso, ""},
      {"wrong password",
       {},
       {0, 0, 0, 0, 0, 0},
       "altra",
       TEsitoLogin::Rifiutato,
       "PassWord non valida per l'utente ROSSI"},
      {"bound to this system user", {{"NTUserName", "mario"}}, {8, 2, 1, 0, 0, 1}, "", TEsitoLogin::Accesso, ""},
      {"bound to another system user",
       {{"NTUserName", "luigi"}},
       {0, 0, 0, 0, 0, 0},
       "Segreta1",
       TEsitoLogin::Rifiutato,
       "Utente non valido."},
      {"no policy for the user, expired",
       {{"FlNoPasswordPolicy", 1}, {"UltimoCambioPassword", kToday.addDays(-100)}},
       {0, 0, 30, 0, 0, 0},
       "segreta1",
       TEsitoLogin::Accesso,
       ""},
      {"expired",
       {{"UltimoCambioPassword", kToday.addDays(-31)}},
       {0, 0, 30, 0, 0, 0},
       "segreta1",
       TEsitoLogin::CambioPassword,
       "La password dell'utente ROSSI è scaduta.\n\nE' necessario cambiare la password."},
      {"changed 30 days ago",
       {{"UltimoCambioPassword", kToday.addDays(-30)}},
       {0, 0, 30, 0, 0, 0},
       "segreta1",
       TEsitoLogin::Accesso,
       ""},
      {"last access 31 days ago",
       {{"UltimoAccesso", kToday.addDays(-31)}},
       {0, 0, 0, 0, 0, 30},
       "segreta1",
       TEsitoLogin::Rifiutato,
       "L'utente ROSSI non ha eseguito un accesso da almeno 30 giorni ed è stato disabilitato.\n\n"
       "Contattare l'amministratore del sistema."},
      {"last access 30 days ago",
       {{"UltimoAccesso", kToday.addDays(-30)}},
       {0, 0, 0, 0, 0, 30},
       "segreta1",
       TEsitoLogin::Accesso,
       ""},
      {"never logged in", {{"UltimoAccesso", never}}, {0, 0, 0, 0, 0, 30}, "segreta1", TEsitoLogin::Accesso, ""},
      {"fails the policy",
       {},
       {10, 0, 0, 0, 0, 0},
       "segreta1",
       TEsitoLogin::CambioPassword,
       "La password deve ssere lunga almeno 10 caratteri.\n\nE' necessario cambiare la password."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every column a case may touch is reset first, because the previous round left its overrides
    // and possibly a new last access. The case's own values go on top.
    SetUser({{"NTUserName", ""},
             {"FlNoPasswordPolicy", 0},
             {"UltimoAccesso", never},
             {"UltimoCambioPassword", kToday},
             {"PWDUtente", HashPassword("Segreta1")}});
    SetUser(c.user);
    Policy(c.policy[0], c.policy[1], c.policy[2], c.policy[3], c.policy[4], c.policy[5]);
    UtenteCorrente() = TUtenteCorrente();
    // The date typed at login is one day after the service's today. This tells the two apart
    // below: the last access must be kToday, while the user's working date must be kToday plus
    // one.
    const TEsitoLogin result = service->Conferma(1, "DEMO", c.typed, kToday.addDays(1));
    // Limits are inclusive: with 30 days allowed, a password changed 30 days ago still logs in and
    // one of 31 days must be changed; the same holds for the last access. A user bound to this
    // system account gets in with an empty password, even under a policy that password would fail.
    EXPECT_EQ(result.kind, c.kind);
    EXPECT_EQ(result.messaggio, c.message);
    if (c.kind == TEsitoLogin::Accesso) {
      EXPECT_EQ(LastAccess(), kToday);
      EXPECT_EQ(UtenteCorrente().Codice, 1);
      EXPECT_EQ(UtenteCorrente().Nome, "ROSSI");
      EXPECT_EQ(UtenteCorrente().Data.date(), kToday.addDays(1));
      EXPECT_EQ(UtenteCorrente().DatiDitta.Id, "DEMO");
    } else {
      // A required password change is not a login yet, so it leaves the current user as empty as a
      // refusal does.
      EXPECT_EQ(UtenteCorrente().Codice, 0);
    }
  }
  // Nothing chosen.
  EXPECT_EQ(service->Conferma(-1, "", "x", kToday).messaggio, "E' necessario selezionare un utente ed un'azienda!");
  EXPECT_EQ(service->Conferma(1, "ALTRA", "Segreta1", kToday).messaggio, "Ditta non valida per l'utente.");
}

TEST_P(LoginTest, TheSystemUserComesFromTheKernelNotFromTheEnvironment) {
  const passwd* entry = getpwuid(geteuid());
  ASSERT_NE(entry, nullptr);
  const QString kernel = QString::fromLocal8Bit(entry->pw_name);
  // Set before the service is built, since that is when a name from the environment could be
  // picked up.
  shelltest::ScopedEnv user("USER", "intruso"), logname("LOGNAME", "intruso"), username("USERNAME", "intruso");
  TLoginService fresh(*login, 1);
  EXPECT_EQ(fresh.UtenteSistema(), kernel);
  struct Case {
    QString bound;
    TEsitoLogin::Kind kind;
  } cases[] = {{kernel, TEsitoLogin::Accesso}, {"intruso", TEsitoLogin::Rifiutato}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bound.toStdString());
    SetUser({{"NTUserName", c.bound}});
    UtenteCorrente() = TUtenteCorrente();
    // The typed password is empty, so only the binding to the system account can decide the
    // outcome.
    EXPECT_EQ(fresh.Conferma(1, "DEMO", "", kToday).kind, c.kind);
  }
}

TEST_P(LoginTest, ALegacyPasswordLogsInOnceTheOldWayAndIsStoredAsAHash) {
  struct Case {
    const char* what;
    // The two old forms: readable text, and the scrambled upper-case password. The policy's
    // scrambled flag tells them apart, so each case sets its own.
    QString stored;
    int scrambled;
  } cases[] = {{"plain", "Segreta1", 0}, {"scrambled", XCriptaPassword("SEGRETA1"), 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUser({{"PWDUtente", c.stored}});
    Policy(0, 0, 0, c.scrambled, 0, 0);
    EXPECT_EQ(service->Conferma(1, "DEMO", "wrong", kToday).kind, TEsitoLogin::Rifiutato);
    EXPECT_EQ(Stored(), c.stored);  // a failed login changes nothing
    EXPECT_EQ(service->Conferma(1, "DEMO", "segreta1", kToday).kind, TEsitoLogin::Accesso);
    const QString hash = Stored();
    EXPECT_TRUE(hash.startsWith("$argon2id$")) << hash.toStdString();
    // The hash is made from the upper-case form, so the user can go on typing the password in any
    // case.
    EXPECT_TRUE(VerifyPassword("SEGRETA1", hash, false));
    EXPECT_EQ(service->Conferma(1, "DEMO", "Segreta1", kToday).kind, TEsitoLogin::Accesso);
    // Salting makes every new hash differ, so an equal string proves that the second login did not
    // write one.
    EXPECT_EQ(Stored(), hash);  // a hash stays as it is
  }
}

TEST_P(LoginTest, CompanyDataFoldersRightsAndOptions) {
  QTemporaryDir programDir;
  // Gives the program a known folder, from which the default configuration folders are derived.
  // The setting is global and is cleared at the end of the test.
  SetPercorsoProgramma(programDir.filePath("tavo-agenti"));
  // The number before "#" is the application. The service was built for application 1, so
  // /srv/spool/demo is taken although the line for 2 stands first.
  login->ExecSQL("UPDATE Ditte SET Varie = :V WHERE IdDitta = 'DEMO'",
                 {{"V", "2#Spool=/altra\r\n1#Spool=/srv/spool/demo"}});
  // The "#SHRINK->1" line is a switch and not a menu entry. 0102 is placed after 02 on purpose,
  // away from its parent 01.
  login->ExecSQL("UPDATE Applicazioni SET Menu = :M, AliasMenu = :A WHERE IdApplicazione = 1",
                 {{"M",
                   "#SHRINK->1\r\n01;Anagrafiche;\r\n0101;Clienti;clienti\r\n02;Vendite;\r\n0201;Ordini;ordini\r\n"
                   "0102;Articoli;ARTICOLI\r\n03;Magazzino;magazzino"},
                  {"A", "CLI=0101"}});
  InsertRow(*login, "GruppiUtenti", {{"IdApplicazione", 1}, {"IdGruppoUtenti", 5}, {"Menu", "01"}});
  // This row is the user's own for the company; its options are the last to be applied.
  login->ExecSQL(
      "UPDATE UtentiDitte SET IdGruppoUtenti = 5, Menu = :U, MenuP = :P, OpzioniADM = :O "
      "WHERE IdUtente = 1 AND IdDitta = 'DEMO'",
      {{"U", "02"}, {"P", "MAGAZZINO"}, {"O", "A= \r\nF=proprio"}});
  // Pairs of company and user. User 0 stands for everybody, and a negative user for a group: -5 is
  // group 5. Each row takes the text at the same index below, from the most general to the most
  // specific.
  const QString tables[][2] = {{"", "0"}, {"DEMO", "0"}, {"", "-5"}, {"", "1"}, {"DEMO", "-5"}};
  const QString texts[] = {"A=gen\r\nB=gen\r\nC=gen\r\nD=gen\r\nE=gen", "B=ditta", "C=gruppo\r\nB=", "D=utente",
                           "E=dittagruppo"};
  for (int i = 0; i < 5; ++i)
    InsertRow(*login, "UtentiDitte",
              {{"IdApplicazione", 1},
               {"IdUtente", tables[i][1].toInt()},
               {"IdDitta", tables[i][0]},
               {"IdGruppoUtenti", 0},
               {"OpzioniADM", texts[i]}});
  // Empty or blank entries fall back to a folder beside the program; a given one is kept and gains
  // its final slash.
  service->SetCartelleConfigurazione({"", "  ", "/srv/custom", ""});

  const TDatiDitta d = service->LetturaDatiDitta(1, "DEMO");
  const TUtenteCorrente& uc = UtenteCorrente();
  EXPECT_EQ(d.Descrizione, "Azienda dimostrativa");
  EXPECT_EQ(d.dbTipoDataBase, tdbSQLite);
  EXPECT_EQ(d.PublicSpool, "/srv/spool/demo");
  EXPECT_EQ(uc.DatiDitta.Id, "DEMO");
  EXPECT_EQ(uc.Cartelle.Dizionario, programDir.path() + "/Dizionario/");
  EXPECT_EQ(uc.Cartelle.Modelli, programDir.path() + "/Modelli/");
  EXPECT_EQ(uc.Cartelle.Custom, "/srv/custom/");
  // The group excludes 01 and with it 0101 and 0102, even listed after 02; the user excludes 02 and 0201.
  EXPECT_EQ(uc.Menu, QStringList({"03;Magazzino;magazzino"}));
  EXPECT_EQ(uc.ScelteABL, QStringList({"MAGAZZINO"}));
  // Comes from the "#SHRINK->1" line of the application's menu.
  EXPECT_TRUE(uc.ShrinkMenu);
  EXPECT_TRUE(SceltaAbilitata("magazzino"));
  EXPECT_FALSE(SceltaAbilitata("CLIENTI"));
  EXPECT_EQ(uc.MenuP, QStringList({"MAGAZZINO"}));
  EXPECT_EQ(uc.AliasMenu, QStringList({"CLI=0101"}));
  // Later rows override earlier ones, but an empty value overrides nothing. B goes from "gen" to
  // "ditta" and survives the group's "B="; A stays "gen" despite the user's blank "A= "; F exists
  // only in the user's own row.
  EXPECT_EQ(uc.Opzioni, QStringList({"A=gen", "B=ditta", "C=gruppo", "D=utente", "E=dittagruppo", "F=proprio"}));
  SetPercorsoProgramma(QString());
}

TEST_P(LoginTest, NoFieldOfTheCurrentUserHoldsThePassword) {
  const QString secret = "SEGRETA1";
  ASSERT_EQ(service->Conferma(1, "DEMO", secret, kToday).kind, TEsitoLogin::Accesso);
  const TUtenteCorrente& uc = UtenteCorrente();
  const QStringList texts = {uc.Nome,
                             uc.DatiDitta.Id,
                             uc.DatiDitta.Descrizione,
                             uc.DatiDitta.dbDriverName,
                             uc.DatiDitta.PublicSpool,
                             uc.Cartelle.Dizionario,
                             uc.Cartelle.Modelli,
                             uc.Cartelle.Custom,
                             uc.Cartelle.TempDB};
  // Case is ignored because the password may be held as typed or in upper case.
  for (const QString& t : texts) EXPECT_FALSE(t.contains(secret, Qt::CaseInsensitive)) << t.toStdString();
  for (const QStringList* list : {&uc.Menu, &uc.AliasMenu, &uc.AliasMenu_Manutenzioni, &uc.MenuP, &uc.ScelteABL,
                                  &uc.Opzioni, &uc.DatiDitta.dbParams})
    for (const QString& t : *list) EXPECT_FALSE(t.contains(secret, Qt::CaseInsensitive)) << t.toStdString();
}

TEST_P(LoginTest, PasswordChangeWithHistory) {
  // A history of three: only the first three lines of the list can refuse a new password.
  Policy(0, 0, 0, 0, 3, 0);
  // Newest first; the third line is a scrambled line of the old history.
  SetUser({{"PasswordList", HashPassword("Prima1") + "\r\n" + HashPassword("Seconda2") + "\r\n" +
                                XCriptaPassword("Terza3") + "\r\n" + HashPassword("Quarta4") + "\r\n"}});
  struct Case {
    const char* what;
    bool checkOld;
    QString old, fresh, verify;
    QString message;
  } refusals[] = {
      {"old password wrong", true, "nonlei", "Nuova9", "Nuova9", "Password non corretta !"},
      {"verification differs", true, "segreta1", "Nuova9", "Nuova8", "Verifica password non corretta !"},
      {"used recently, other case", true, "segreta1", "TERZA3", "terza3",
       "La password inserita è stata utilizzata di recente e non è valida."},
      {"newest", true, "segreta1", "prima1", "PRIMA1",
       "La password inserita è stata utilizzata di recente e non è valida."},
  };
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.what);
    // The checks are case-blind throughout. "TERZA3" is found in the scrambled line even though
    // this policy has the scrambled flag at 0, so old history lines keep counting.
    const TEsitoCambioPassword r = CambiaPassword(*login, 1, c.checkOld, c.old, c.fresh, c.verify, kToday);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.messaggio, c.message);
  }
  // The fourth line is past the history: that password may come back.
  const TEsitoCambioPassword r = CambiaPassword(*login, 1, true, "SEGRETA1", "Quarta4", "quarta4", kToday);
  ASSERT_TRUE(r.ok) << r.messaggio.toStdString();
  const auto rows =
      SelectRows(*login, "SELECT PWDUtente, PasswordList, UltimoCambioPassword FROM Utenti WHERE IdUtente = 1");
  const QStringList lines = rows.front().value("PASSWORDLIST").toString().split("\r\n", Qt::SkipEmptyParts);
  // The new hash goes in front of the four old lines and the list is cut back to three, so Prima1
  // moves from first to second place.
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(VerifyPassword("QUARTA4", lines[0], false));
  EXPECT_TRUE(VerifyPassword("Prima1", lines[1], false));
  EXPECT_TRUE(VerifyPassword("Quarta4", rows.front().value("PWDUTENTE").toString(), false));
  EXPECT_EQ(rows.front().value("ULTIMOCAMBIOPASSWORD").toDateTime().date(), kToday);

  // Without history the list is written empty; an empty stored password needs no old one.
  Policy(8, 1, 0, 0, 0, 0);
  // An empty stored password makes PasswordVuota true, and the change below is made without
  // checking an old one.
  SetUser({{"PWDUtente", ""}});
  EXPECT_TRUE(PasswordVuota(*login, 1));
  EXPECT_EQ(CambiaPassword(*login, 1, false, "", "12345678", "12345678", kToday).messaggio,
            "La password deve essere composta da lettere e numeri.");
  EXPECT_TRUE(CambiaPassword(*login, 1, false, "", "abcd1234", "ABCD1234", kToday).ok);
  // A policy with history 0 clears what the earlier changes had collected.
  EXPECT_EQ(login->ScalarValue("SELECT PasswordList FROM Utenti WHERE IdUtente = 1").toString(), "");
  EXPECT_EQ(service->Conferma(1, "DEMO", "ABCD1234", kToday).kind, TEsitoLogin::Accesso);
}

TEST_P(LoginTest, DialogAutomaticLoginAndExternalLogonLibrary) {
  shelltest::ScopedRegistry registry;
  const TCartelle folders{"/srv/diz/", "/srv/mod/", "/srv/cus/", ""};
  // The dialog: a wrong password keeps it open, the right one logs in.
  int runs = 0;
  // Plays the user in place of the real dialog loop. What it returns decides whether the login
  // succeeded.
  SetLoginDialogRunner([&](TFUTLogin& form) {
    ++runs;
    EXPECT_EQ(form.cUtenti, QList<int>({1}));
    EXPECT_EQ(form.cDitte, QStringList({"DEMO"}));
    EXPECT_TRUE(form.lblVersione->isHidden()) << "no about component: no version text";
    form.PassWord->setText("altra");
    EXPECT_FALSE(form.IdOkClick());
    form.PassWord->setText("SEGRETA1");
    return form.IdOkClick();
  });
  EXPECT_TRUE(EseguiLogin(nullptr, 1, "DEMO", *login, 1, folders));
  EXPECT_EQ(runs, 1);
  // One message for the wrong password and none for the right one.
  ASSERT_EQ(shown().Shown().size(), 1u);
  EXPECT_EQ(shown().Shown()[0].text, "PassWord non valida per l'utente ROSSI");
  EXPECT_EQ(UtenteCorrente().Cartelle.Modelli, "/srv/mod/");

  // A pending automatic login needs no dialog, once; a company not of the user is refused.
  struct Case {
    QString company;
    bool result;
    QString message;
  } autos[] = {{"DEMO", true, ""}, {"ALTRA", false, "Ditta non valida per l'utente."}};
  for (const Case& c : autos) {
    runs = 0;
    shown().Clear();
    // The date here is neither today nor kToday, so finding it in the current user proves that it
    // came from the pending login.
    AutoLoginInfo() = TXAutoLoginInfo{true, "", 1, c.company, QDateTime(QDate(2026, 2, 3), QTime(0, 0))};
    EXPECT_EQ(EseguiLogin(nullptr, 0, "", *login, 1, folders), c.result);
    EXPECT_EQ(runs, 0);
    // The request is used up even when it is refused; otherwise the next login would try it again.
    EXPECT_FALSE(AutoLoginInfo().AutoLogin);
    if (c.result) {
      EXPECT_EQ(UtenteCorrente().Data.date(), QDate(2026, 2, 3));
    }
    if (!c.message.isEmpty()) {
      ASSERT_EQ(shown().Shown().size(), 1u);
      EXPECT_EQ(shown().Shown()[0].text, c.message);
    }
  }

  // The external library: only from an absolute path an administrator configured.
  const QString base = "\\SOFTWARE\\Brevanta\\ZT4\\";
  // A recognisable password on the connection, so that passing it on to the library would show up
  // in the check at the end.
  login->SetParamValue("Password", "PasswordDelDatabase");
  // answer, user and company are what the fake library is told to reply; dialogRuns tells whether
  // the normal dialog had to take over.
  struct Bridge {
    const char* what;
    QString path;
    QByteArray answer, user, company;
    bool result;
    int dialogRuns;
    QString message;
  } bridges[] = {
      {"relative path", "fake_logon.so", "1", "1", "DEMO", true, 1, ""},
      {"logs in", TAVO_FAKE_LOGON, "1", "1", "DEMO", true, 0, ""},
      {"refuses", TAVO_FAKE_LOGON, "0", "1", "DEMO", false, 0, ""},
      {"unknown user", TAVO_FAKE_LOGON, "1", "99", "DEMO", false, 0, "Utente non valido."},
      {"company not of the user", TAVO_FAKE_LOGON, "1", "1", "ALTRA", false, 0, "Ditta non valida per l'utente."},
  };
  for (const Bridge& b : bridges) {
    SCOPED_TRACE(b.what);
    // Written to the machine's store. With the relative path the library is not used and the
    // dialog runs once; with the absolute path its answer is final, and a refusal does not fall
    // back to the dialog.
    ASSERT_TRUE(WriteRegistryString(TRegistryRoot::LocalMachine, base + "LogonEsterno", "Libreria", b.path));
    shelltest::ScopedEnv answer("TAVO_FAKE_LOGON_ANSWER", b.answer), user("TAVO_FAKE_LOGON_USER", b.user),
        company("TAVO_FAKE_LOGON_DITTA", b.company);
    runs = 0;
    shown().Clear();
    UtenteCorrente() = TUtenteCorrente();
    EXPECT_EQ(EseguiLogin(nullptr, 1, "DEMO", *login, 1, folders), b.result);
    EXPECT_EQ(runs, b.dialogRuns);
    EXPECT_FALSE(AutoLoginInfo().AutoLogin);
    if (!b.message.isEmpty()) {
      ASSERT_EQ(shown().Shown().size(), 1u);
      EXPECT_EQ(shown().Shown()[0].text, b.message);
    }
    if (b.result && b.dialogRuns == 0) {
      // This date is supplied by the library, since neither the dialog nor the test sets it.
      EXPECT_EQ(UtenteCorrente().Data.date(), QDate(2025, 12, 9));
    }
  }
  QLibrary library(TAVO_FAKE_LOGON);
  ASSERT_TRUE(library.load());
  // Gives back the arguments of the last call as eight fields joined by "|".
  auto received = reinterpret_cast<const char* (*)()>(library.resolve("FakeLogonReceived"));
  ASSERT_NE(received, nullptr);
  const QStringList given = QString::fromLatin1(received()).split('|');
  ASSERT_EQ(given.size(), 8);
  EXPECT_EQ(given[2], "");  // never the database password
  EXPECT_EQ(given[4], "1");
  EXPECT_EQ(given[5], "1");
  // The library was handed DEMO in the last round, although it answered ALTRA: these are the
  // values sent to it, not its reply.
  EXPECT_EQ(given[6], "DEMO");
}

TEST_P(LoginTest, AnExpiredPasswordIsChangedFromTheLoginAndASecondOkLogsIn) {
  Policy(0, 0, 30, 0, 2, 0);
  // Forty days old against a validity of thirty, so the first OK must demand a change.
  SetUser({{"UltimoCambioPassword", kToday.addDays(-40)}});
  int changes = 0;
  SetLoginDialogRunner([&](TFUTLogin& form) {
    // Takes the place of the password dialog: it performs the change itself and hands the new
    // password back through the pointer.
    form.CambioPassword = [&](QString* nuova) {
      ++changes;
      // The user is already identified at this point, because the change needs to know whose
      // password it is, although the login has not succeeded.
      EXPECT_EQ(UtenteCorrente().Codice, 1);
      const TEsitoCambioPassword r =
          CambiaPassword(*login, 1, true, "SEGRETA1", "Rinnovata7", "Rinnovata7", QDate::currentDate());
      EXPECT_TRUE(r.ok) << r.messaggio.toStdString();
      *nuova = "Rinnovata7";
      return r.ok;
    };
    form.PassWord->setText("SEGRETA1");
    // The first OK only carries out the change and leaves the dialog open. The new password is put
    // in the field, in upper case, so a second OK is enough.
    EXPECT_FALSE(form.IdOkClick());
    EXPECT_EQ(form.PassWord->text(), "RINNOVATA7");
    return form.IdOkClick();
  });
  EXPECT_TRUE(EseguiLogin(nullptr, 1, "DEMO", *login, 1, {}));
  EXPECT_EQ(changes, 1);
  ASSERT_EQ(shown().Shown().size(), 1u);
  EXPECT_EQ(shown().Shown()[0].text, "La password dell'utente ROSSI è scaduta.\n\nE' necessario cambiare la password.");
  EXPECT_EQ(UtenteCorrente().Nome, "ROSSI");
}

TEST_P(LoginTest, PasswordDialogAsksTheOldPasswordOnlyWhenThereIsOne) {
  TUtenteCorrente user;
  user.Codice = 1;
  user.Nome = "ROSSI";
  struct Case {
    QString stored;
    bool oldEnabled;
  } cases[] = {{HashPassword("Segreta1"), true}, {"", false}};
  // A dialog is built for each case because FormInit reads the stored password to decide whether
  // the old one must be typed.
  for (const Case& c : cases) {
    SetUser({{"PWDUtente", c.stored}});
    TFUTPassword dialog(*login);
    dialog.FormInit(user);
    EXPECT_EQ(dialog.windowTitle(), "Cambia password [ROSSI]");
    EXPECT_EQ(dialog.OldPWD->isEnabled(), c.oldEnabled);
    EXPECT_EQ(dialog.OldPWD->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.NewPWD->maxLength(), 50);
  }
  // A refusal is shown and keeps the dialog open; the right one stores the hash.
  SetUser({{"PWDUtente", HashPassword("Segreta1")}});
  TFUTPassword dialog(*login);
  dialog.FormInit(user);
  dialog.OldPWD->setText("sbagliata");
  dialog.NewPWD->setText("Nuova1");
  dialog.VerificaPWD->setText("Nuova1");
  EXPECT_FALSE(dialog.IdOkClick());
  ASSERT_EQ(shown().Shown().size(), 1u);
  EXPECT_EQ(shown().Shown()[0].text, "Password non corretta !");
  dialog.OldPWD->setText("segreta1");
  // The same dialog is used again after the refusal; only the old password is corrected.
  EXPECT_TRUE(dialog.IdOkClick());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(VerifyPassword("NUOVA1", Stored(), false));
}

TAVO_INSTANTIATE_BACKENDS(LoginTest);

TEST(PasswordPolicy, LengthAndComplexity) {
  struct Case {
    int length;
    TComplessitaPassword complexity;
    QString password;
    QString message;  // empty: accepted
  } cases[] = {
      {8, cpNormale, "1234567", "La password deve ssere lunga almeno 8 caratteri."},
      {8, cpNormale, "12345678", ""},
      {0, cpAlfanumerica, "12345678", "La password deve essere composta da lettere e numeri."},
      {0, cpAlfanumerica, "abcdefgh", "La password deve essere composta da lettere e numeri."},
      {0, cpAlfanumerica, "abcd1234", ""},
      {0, cpCaratteriSpeciali, "abcd1234", "La password deve essere composta da lettere, numeri e caratteri speciali."},
      {0, cpCaratteriSpeciali, "àbcd1234", ""},  // an accented letter counts as special
      {0, cpCaratteriSpeciali, "ab!cd", "La password deve essere composta da lettere, numeri e caratteri speciali."},
      {0, cpCaratteriSpeciali, "a1!", ""},
  };
  for (const Case& c : cases) {
    const TPasswordPolicy policy(c.length, c.complexity, 0, false, 0, 0);
    // Starts with a leftover text, so that an accepted password must also clear the message.
    QString message = "stale";
    EXPECT_EQ(policy.CheckPassword(c.password, message), c.message.isEmpty()) << c.password.toStdString();
    EXPECT_EQ(message, c.message) << c.password.toStdString();
  }
}

TEST(PasswordHash, UpperCaseRuleSaltAndLegacyValues) {
  SetPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
  const QString a = HashPassword("Segreta"), b = HashPassword("SEGRETA");
  EXPECT_TRUE(a.startsWith("$argon2id$"));
  EXPECT_NE(a, b);  // salted
  EXPECT_FALSE(a.contains("SEGRETA", Qt::CaseInsensitive));
  struct Case {
    QString typed, stored;
    bool scrambled, match;
  } cases[] = {
      {"segreta", a, false, true},
      {"SEGRETA", b, true, true},
      {"segreto", a, false, false},
      {"", a, false, false},
      {"Vecchia", "VECCHIA", false, true},
      {"vecchia", "vecchio", false, false},
      {"vecchia", XCriptaPassword("VECCHIA"), true, true},
      {"vecchia", XCriptaPassword("VECCHIA"), false, false},  // not unscrambled when the policy stores plain
      {"", "", false, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VerifyPassword(c.typed, c.stored, c.scrambled), c.match)
        << c.typed.toStdString() << " " << c.stored.toStdString();
  // A legacy value asks to be replaced by a hash; a hash made at the current cost does not.
  EXPECT_TRUE(PasswordNeedsRehash("VECCHIA"));
  EXPECT_FALSE(PasswordNeedsRehash(a));
  ResetPasswordHashCost();
}

TEST(MenuRights, ExclusionsByPrefixWhereverTheChildStands) {
  QStringList menu, choices;
  // Starts true, so that the false expected below can come only from the "#shrink->0" line.
  bool shrink = true;
  // Excluding 01 removes 0101 and 0102 by prefix. "03;E;" stays in the menu but adds no choice, as
  // it names no program, and "nessuno" is dropped for want of fields.
  CalcolaDirittiMenu({"01;A;a", "0101;B;b", "02;C;c", "0102;D;d", "03;E;", "nessuno", "#shrink->0", "0301;F;f"}, {"01"},
                     {}, menu, choices, shrink);
  EXPECT_EQ(menu, QStringList({"02;C;c", "03;E;", "0301;F;f"}));
  EXPECT_EQ(choices, QStringList({"C", "F"}));
  EXPECT_FALSE(shrink);
  // Exclusion works downwards only: 0101 does not remove its parent 01, and the blank entry
  // excludes nothing. The lists still hold the first result and must be replaced, not extended.
  CalcolaDirittiMenu({"#SHRINK->x", "01;A;a"}, {}, {"0101", " "}, menu, choices, shrink);
  EXPECT_FALSE(shrink);  // not a number: 0
  EXPECT_EQ(menu, QStringList({"01;A;a"}));
}

TEST(CompanyParameters, TranslationsAndTheLoginConnectionsFallback) {
  const QStringList loginParams{"HostName=srv-login", "DataBase=Login", "User_Name=sa", "Password=pw"};
  auto value = [](const QStringList& params, const QString& name) {
    for (const QString& p : params)
      if (p.section('=', 0, 0).compare(name, Qt::CaseInsensitive) == 0) return p.section('=', 1);
    return QString("<none>");
  };
  // The older parameter names are translated, and with host and user both given nothing is
  // borrowed from the login connection.
  const QStringList old = ParametriConnessioneDitta(
      {"SERVER NAME=srv-ditta", "DATABASE NAME=DEMO", "USER NAME=u", "PASSWORD=p"}, tdbSQLServer, loginParams);
  EXPECT_EQ(value(old, "HostName"), "srv-ditta");
  EXPECT_EQ(value(old, "DataBase"), "DEMO");
  EXPECT_EQ(value(old, "User_Name"), "u");
  EXPECT_EQ(value(old, "Password"), "p");
  // Without a host the login connection's parameters are used whole, so even the company's
  // DataBase=DEMO gives way to Login.
  EXPECT_EQ(ParametriConnessioneDitta({"DataBase=DEMO"}, tdbSQLServer, loginParams), loginParams);
  // A host or user written but left empty counts as missing.
  const QStringList emptyHosts[] = {{"HostName=", "DataBase=DEMO", "User_Name=u"},
                                    {"HostName=  ", "DataBase=DEMO"},
                                    {"SERVER NAME=", "DATABASE NAME=DEMO", "USER NAME=u"}};
  for (const QStringList& params : emptyHosts)
    EXPECT_EQ(ParametriConnessioneDitta(params, tdbSQLServer, loginParams), loginParams)
        << params.join(' ').toStdString();
  // User and password are borrowed as a pair: the company's own "propria" is dropped, since it
  // would not belong to the user "sa". Host and database remain the company's.
  const QStringList emptyUser = ParametriConnessioneDitta(
      {"HostName=srv-ditta", "DataBase=DEMO", "User_Name=", "Password=propria"}, tdbSQLServer, loginParams);
  EXPECT_EQ(value(emptyUser, "HostName"), "srv-ditta");
  EXPECT_EQ(value(emptyUser, "DataBase"), "DEMO");
  EXPECT_EQ(value(emptyUser, "User_Name"), "sa");
  EXPECT_EQ(value(emptyUser, "Password"), "pw");
  const QStringList noUser =
      ParametriConnessioneDitta({"HostName=srv-ditta", "DataBase=DEMO"}, tdbSQLServer, loginParams);
  EXPECT_EQ(value(noUser, "HostName"), "srv-ditta");
  EXPECT_EQ(value(noUser, "User_Name"), "sa");
  EXPECT_EQ(value(noUser, "Password"), "pw");
  // For SQLite the missing host is no gap, as the database is a file, so no fallback takes place.
  const QStringList file = ParametriConnessioneDitta({"DataBase=/srv/demo.sqlite"}, tdbSQLite, loginParams);
  EXPECT_EQ(value(file, "DataBase"), "/srv/demo.sqlite");
  // Port and catalogue have no counterpart in the login parameters and must pass through
  // unchanged.
  const QStringList pg = ParametriConnessioneDitta(
      {"HostName=pg", "Port=5433", "Catalog=zt4", "DataBase=demo", "User_Name=agenti"}, tdbPostgreSQL, loginParams);
  EXPECT_EQ(value(pg, "Port"), "5433");
  EXPECT_EQ(value(pg, "Catalog"), "zt4");
  EXPECT_EQ(value(pg, "User_Name"), "agenti");
}

}  // namespace
