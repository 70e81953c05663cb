/*
 * Checks where the program gets its login settings from, and how a restart hands a login over
 * through a token that works once. A file beside the program comes before the registry; within the
 * registry a terminal user's customer key comes before the machine's login key, and several user
 * configurations lead to a choice. The fixture replaces the registry, the choice dialog and the
 * message display with controllable ones, and tests that change the stored values call
 * LiberaXRegistry before building the next TXCfgRegistry. Further tests cover starting programs,
 * the choice dialog, the spool folder, PostgreSQL server values and an unreadable settings file.
 */
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QListWidget>
#include <QPushButton>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ShellTestSupport.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFormatSettings.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/XCfgRegistry.h"
#include "framework/shell/XFolders.h"
#include "framework/shell/XIniText.h"
#include "framework/shell/XPassword.h"
#include "framework/shell/XRegistryStore.h"
#include "framework/data/XDatabase.h"
#include "framework/shell/XSpoolFolders.h"
#include "framework/shell/XdlgSelectConfig.h"
#include "framework/shell/kIMainFN.h"

namespace {

// Ends with a backslash, so key names are appended to it directly.
const QString kBase = "\\SOFTWARE\\Brevanta\\ZT4\\";
constexpr auto HKLM = TRegistryRoot::LocalMachine;
constexpr auto HKCU = TRegistryRoot::CurrentUser;

// Answers the choice with a queued answer and records what it was shown.
class ScriptedChoice : public IConfigChoicePresenter {
 public:
  // What was offered is recorded before the answer is looked at, so a cancelled choice can be
  // checked as well. On cancel the index is left untouched.
  bool Choose(const QStringList& names, int& index) override {
    shownNames = names;
    shownIndex = index;
    if (answer < 0) return false;
    index = answer;
    return true;
  }
  int answer = 0;  // -1: cancel
  QStringList shownNames;
  // Neither a list position nor the usual -1 for no selection, so a presenter that was never
  // called is recognisable.
  int shownIndex = -99;
};

class CfgRegistryTest : public ::testing::Test {
 protected:
  // Settings, terminal state, login data and presenters are global, so they are brought to a known
  // state before each test. TIDatiINI has to be installed before a TXCfgRegistry is built, because
  // its constructor throws without one.
  void SetUp() override {
    program = dir.filePath("tavo-agenti");
    SetPercorsoProgramma(program);
    auto dati = std::make_unique<TIDatiINI>(QStringList(), program);
    dati->REG_PATH_BASE = kBase;
    SetIDatiINI(std::move(dati));
    choice = std::make_shared<ScriptedChoice>();
    // The earlier presenter is kept so that TearDown can put it back.
    previousChoice = SetConfigChoicePresenter(choice);
    LiberaXRegistry();
    AnnullaTerminazione();
    AutoLoginInfo() = TXAutoLoginInfo();
    RegistryTSConfig().SetIsTerminalServer(false);
  }
  void TearDown() override {
    LiberaXRegistry();
    AnnullaTerminazione();
    SetConfigChoicePresenter(previousChoice);
    SetIDatiINI(nullptr);
    SetPercorsoProgramma(QString());
    // The terminal customer test sets this folder; left in place, it would redirect later tests.
    CartelleSpeciali().SetCartellaDocumentiUtente(QString());
  }
  // Keys are given relative to kBase. Like its twin for the user's store, this stops only itself
  // when the write fails, not the calling test.
  void Machine(const QString& key, const QString& name, const QString& value) {
    ASSERT_TRUE(WriteRegistryString(HKLM, kBase + key, name, value));
  }
  void User(const QString& key, const QString& name, const QString& value) {
    ASSERT_TRUE(WriteRegistryString(HKCU, kBase + key, name, value));
  }

  shelltest::ScopedRegistry registry;
  QTemporaryDir dir;
  QString program;
  std::shared_ptr<ScriptedChoice> choice;
  std::shared_ptr<IConfigChoicePresenter> previousChoice;
  ScopedMessagePresenter messages{std::make_shared<TRecordingMessagePresenter>()};
  // The cast holds as long as the recorder installed by "messages" is the current presenter; a
  // test that installs another kind must not call this.
  TRecordingMessagePresenter& shown() { return static_cast<TRecordingMessagePresenter&>(*MessagePresenter()); }
};

TEST_F(CfgRegistryTest, SingleConfigurationFromTheMachineLoginKeyWithNamesInAnyCase) {
  // Written with other spellings: the registry matches without regard to case.
  ASSERT_TRUE(WriteRegistryString(HKLM, "\\software\\brevanta\\zt4\\LOGIN", "server", "srv01"));
  Machine("Login", "DATABASE", "ZT4Login");
  Machine("Login", "Password", XCriptaPassword("segreta"));
  Machine("Login", "Dizionario", "/opt/zt4/Dizionario/");
  // The switch alone is not enough: with no configuration below the key, the machine's login key
  // is used and nobody is asked.
  User("Configurazioni", "UtilizzaMultiConfig", "1");  // but no configuration under it

  TXCfgRegistry cfg;
  EXPECT_FALSE(cfg.MultiConfig());
  EXPECT_EQ(cfg.CurrentConfigName(), "");
  EXPECT_EQ(cfg.Server(), "srv01");
  EXPECT_EQ(cfg.Database(), "ZT4Login");
  EXPECT_EQ(cfg.TipoDatabase(), tdbSQLServer);            // "TipoDB" missing: 2
  // From the registry the password is handed on still scrambled, unlike the one from the file
  // beside the program, which arrives in clear.
  EXPECT_EQ(cfg.Password(), XCriptaPassword("segreta"));  // kept as stored
  EXPECT_EQ(cfg.PathDizionario(), "/opt/zt4/Dizionario/");
  ASSERT_NE(XRegistry(), nullptr);
  EXPECT_EQ(XRegistry()->PathLogon(), kBase + "Login");
  // With a single configuration the preferences share the login key; with several, each has its
  // own Preferenze key.
  EXPECT_EQ(XRegistry()->PathPreferenze(), kBase + "Login");
  EXPECT_TRUE(choice->shownNames.isEmpty());

  // An unreadable kind is the unknown kind.
  LiberaXRegistry();
  Machine("Login", "TipoDB", "x");
  EXPECT_EQ(TXCfgRegistry().TipoDatabase(), tdbSconosciuto);
}

// Each row gives the remembered name, the user's answer, the row expected to be preselected and
// the server expected in the end. In the first row "Prova" preselects 1, the user answers 0, and
// the result is srv-produzione with "Produzione" remembered. A remembered name that no longer
// exists falls back to row 0.
TEST_F(CfgRegistryTest, SeveralConfigurationsAskWithTheLastOnePreselectedAndRememberTheChoice) {
  struct Case {
    const char* last;
    int answer;
    int expectedShown;
    const char* expectedServer;
  } cases[] = {
      {"Prova", 0, 1, "srv-produzione"},  // "Prova" is second in the list; the user takes the first
      {"PROVA", 1, 1, "srv-prova"},       // case ignored
      {"Sparita", 1, 0, "srv-prova"},     // a name that no longer exists: the first
  };
  User("Configurazioni", "UtilizzaMultiConfig", "1");
  User("Configurazioni\\Produzione\\Login", "Server", "srv-produzione");
  User("Configurazioni\\Produzione\\Preferenze", "PathModelli", "/srv/modelli/");
  User("Configurazioni\\Prova\\Login", "Server", "srv-prova");
  User("Configurazioni\\Prova\\Login", "TipoDB", "5");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    // Drops the registry object of the previous round, so that the configuration is chosen anew
    // with the UltimoConfig written next.
    LiberaXRegistry();
    User("Configurazioni", "UltimoConfig", c.last);
    choice->answer = c.answer;
    TXCfgRegistry cfg;
    EXPECT_EQ(choice->shownNames, QStringList({"Produzione", "Prova"}));
    EXPECT_EQ(choice->shownIndex, c.expectedShown);
    EXPECT_TRUE(cfg.MultiConfig());
    EXPECT_EQ(cfg.Server(), c.expectedServer);
    EXPECT_EQ(cfg.CurrentConfigName(), QStringList({"Produzione", "Prova"})[c.answer]);
    // The choice is written back, so the next start would preselect it.
    EXPECT_EQ(ReadRegistryString(HKCU, kBase + "Configurazioni", "UltimoConfig"), cfg.CurrentConfigName());
    EXPECT_FALSE(TerminazioneRichiesta());
  }
  LiberaXRegistry();
  // The scripted answer is still 1 from the last row, so this picks "Prova" again; its TipoDB of 5
  // is PostgreSQL.
  EXPECT_EQ(TXCfgRegistry().TipoDatabase(), tdbPostgreSQL);
  EXPECT_EQ(XRegistry()->PathPreferenze(), kBase + "Configurazioni\\Prova\\Preferenze");

  // A restart names its configuration: nobody is asked.
  LiberaXRegistry();
  choice->shownNames.clear();
  // The name in the login data takes the place of the choice; the cleared shownNames would be
  // filled again if the presenter were called.
  AutoLoginInfo() = TXAutoLoginInfo{true, "Prova", 1, "DEMO", QDateTime::currentDateTime()};
  EXPECT_EQ(TXCfgRegistry().Server(), "srv-prova");
  EXPECT_TRUE(choice->shownNames.isEmpty());
  AutoLoginInfo() = TXAutoLoginInfo();

  // Cancelled: the program ends, nothing is read.
  LiberaXRegistry();
  choice->answer = -1;
  TXCfgRegistry cancelled;
  EXPECT_TRUE(TerminazioneRichiesta());
  EXPECT_EQ(cancelled.Server(), "");
  // After a cancelled choice the registry object still exists but has no login key to read from,
  // so a read throws instead of returning the default.
  EXPECT_THROW(XRegistry()->ReadLogon("Server", ""), XException);
}

TEST_F(CfgRegistryTest, ConfigFileBesideTheProgramWinsAndItsPasswordIsUnscrambled) {
  Machine("Login", "Server", "srv-registro");
  // Together with the server above, this gives the registry something to compete with the file:
  // neither the server nor a message about terminal users may come through.
  Machine("TSConfig\\Utenti", "qualcuno", "X;/tmp");
  XIniText ini;
  ini.WriteString("Connessione", "Server", "srv-file");
  ini.WriteString("Connessione", "Database", "Login");
  ini.WriteString("Connessione", "UserName", "sa");
  ini.WriteString("Connessione", "Password", XCriptaPassword("p@ss;1"));
  ini.WriteString("Cartelle", "PathCustom", "/srv/custom/");
  ASSERT_TRUE(ini.SaveToFile(NomeFileConfig()));
  EXPECT_EQ(NomeFileConfig(), program + ".config");

  TXCfgRegistry cfg;
  EXPECT_EQ(cfg.Server(), "srv-file");
  EXPECT_EQ(cfg.UserName(), "sa");
  // The stored text was scrambled and comes back in clear, with its ";" intact.
  EXPECT_EQ(cfg.Password(), "p@ss;1");
  EXPECT_EQ(cfg.PathCustom(), "/srv/custom/");
  // The file names no database kind, and the default is the same as for the registry.
  EXPECT_EQ(cfg.TipoDatabase(), tdbSQLServer);
  EXPECT_FALSE(cfg.MultiConfig());
  EXPECT_EQ(XRegistry(), nullptr);  // the registry is never read
  EXPECT_TRUE(shown().Shown().empty());

  // A plain password is taken as it is; the extension of a program is replaced.
  SetPercorsoProgramma(dir.filePath("Agenti.exe"));
  ini.WriteString("Connessione", "Password", "chiaro");
  ASSERT_TRUE(ini.SaveToFile(dir.filePath("Agenti.config")));
  EXPECT_EQ(TXCfgRegistry().Password(), "chiaro");
}

// A terminal user's entry reads "customer;documents folder" and is looked up by login name. Both
// parts are needed: "ACME" without a folder and a blank customer count as an unknown user, while a
// complete entry without a customer key reports the customer. Blanks around the parts are trimmed
// and further parts are ignored.
TEST_F(CfgRegistryTest, TerminalCloudUsersAndCustomers) {
  const QString me = CartelleSpeciali().NomeUtente();
  ASSERT_FALSE(me.isEmpty());
  struct Case {
    const char* value;
    bool customerKey;
    const char* message;  // empty: found
  } cases[] = {
      {"ACME", true, "Utente \"%1\" non trovato per la configurazione ZT4 Terminal Cloud."},
      {" ;/home/docs", true, "Utente \"%1\" non trovato per la configurazione ZT4 Terminal Cloud."},
      {"ACME;/srv/acme/docs;altro", false, "Cliente \"ACME\" non trovato per la configurazione ZT4 Terminal Cloud."},
      {" ACME ; /srv/acme/docs ;altro", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // A new store for each row: the first two rows write the ACME key, and the third needs it to
    // be absent.
    shelltest::ScopedRegistry fresh;
    LiberaXRegistry();
    AnnullaTerminazione();
    shown().Clear();
    Machine("TSConfig\\Utenti", me, c.value);
    if (c.customerKey) Machine("TSConfig\\Clienti\\ACME", "Server", "srv-acme");
    // Always present, so an empty server in the failing rows proves that there is no fallback to
    // the machine's login key.
    Machine("Login", "Server", "srv-macchina");
    TXCfgRegistry cfg;
    if (*c.message) {
      ASSERT_EQ(shown().Shown().size(), 1u);
      // The customer message has no %1; QString::arg then leaves the text as it is.
      EXPECT_EQ(shown().Shown()[0].text, QString(c.message).arg(me));
      EXPECT_TRUE(TerminazioneRichiesta());
      EXPECT_FALSE(RegistryTSConfig().IsTerminalServer());
      EXPECT_EQ(cfg.Server(), "");
    } else {
      EXPECT_TRUE(shown().Shown().empty());
      EXPECT_TRUE(RegistryTSConfig().IsTerminalServer());
      EXPECT_EQ(cfg.Server(), "srv-acme");
      EXPECT_EQ(CartelleSpeciali().CartellaDocumentiUtente(), "/srv/acme/docs");
    }
  }
}

TEST_F(CfgRegistryTest, MissingSettingsObjectAndFailedMachineWrite) {
  SetIDatiINI(nullptr);
  try {
    TXCfgRegistry cfg;
    FAIL();
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), "TXCfgRegistry.Create: IDatiINI non ancora inizializzato.");
  }
  // A machine store that cannot be written: the message says whose job it is.
  QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, "/dev/null/machine");
  try {
    ScriviValoreRegistro(HKLM, kBase + "Login", "Server", "x");
    FAIL();
  } catch (const XException& e) {
    EXPECT_TRUE(e.Message().contains("amministratore")) << e.what();
  }
}

class AutoLoginTest : public CfgRegistryTest {};

// A login is accepted only if the argument and a token file agree. The file holds an expiry time
// in milliseconds on its first line and the same "configuration;user;company;date" text after it.
// Reading it uses it up, so a second attempt with the same pair fails.
TEST_F(AutoLoginTest, OnlyAFreshTokenWrittenForTheSameDataLogsInAndOnlyOnce) {
  const QString value = "Produzione;7;DEMO;15/03/2026";
  TXAutoLoginInfo info;

  const QString token = ScriviTokenAutoLogin(value);
  // The switch is accepted in lower case here and in upper case below.
  LeggiAutoLogin(info, "/r:" + value, token);
  ASSERT_TRUE(info.AutoLogin);
  EXPECT_EQ(info.CurrentConfigName, "Produzione");
  EXPECT_EQ(info.IdUtente, 7);
  EXPECT_EQ(info.IdDitta, "DEMO");
  EXPECT_EQ(info.DataCorrente.date(), QDate(2026, 3, 15));
  // Replayed: consumed already.
  LeggiAutoLogin(info, "/R:" + value, token);
  EXPECT_FALSE(info.AutoLogin);

  // Writes a token file by hand, so that its expiry, content and permissions can each be set
  // wrong; ScriviTokenAutoLogin is bypassed.
  auto writeToken = [&](const QString& name, const QByteArray& text, mode_t mode) {
    const QString path = CartellaTokenAutoLogin() + "autologin-" + name + ".token";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
  };
  // 30 seconds ahead, enough for the rows to run; the stale time is already 1 ms in the past.
  const QByteArray fresh = QByteArray::number(QDateTime::currentMSecsSinceEpoch() + 30000) + "\n";
  const QByteArray stale = QByteArray::number(QDateTime::currentMSecsSinceEpoch() - 1) + "\n";
  // The rows from "expired" on have a token file that exists and is wrong in one respect. In "for
  // another user" the file names user 7 and the argument user 1; in "three parts", "five parts"
  // and "malformed date" both sides agree, so it is the format that is refused. 31/02/2026 is no
  // calendar date.
  struct Case {
    const char* what;
    QString argument;
    QString token;
    std::function<void()> prepare;
  } cases[] = {
      {"no token", "/R:" + value, "", [] {}},
      {"forged name", "/R:" + value, "../../etc/passwd", [] {}},
      {"unknown token", "/R:" + value, QString(32, 'a'), [] {}},
      {"expired", "/R:" + value, QString(32, 'b'), [&] { writeToken(QString(32, 'b'), stale + value.toUtf8(), 0600); }},
      {"readable by others", "/R:" + value, QString(32, 'c'),
       [&] { writeToken(QString(32, 'c'), fresh + value.toUtf8(), 0644); }},
      {"for another user", "/R:Produzione;1;DEMO;15/03/2026", QString(32, 'd'),
       [&] { writeToken(QString(32, 'd'), fresh + value.toUtf8(), 0600); }},
      {"three parts", "/R:Produzione;7;DEMO", QString(32, 'e'),
       [&] { writeToken(QString(32, 'e'), fresh + "Produzione;7;DEMO", 0600); }},
      {"five parts", "/R:" + value + ";/RO", QString(32, 'f'),
       [&] { writeToken(QString(32, 'f'), fresh + value.toUtf8() + ";/RO", 0600); }},
      {"malformed date", "/R:Produzione;7;DEMO;31/02/2026", QString(31, '0') + "1",
       [&] { writeToken(QString(31, '0') + "1", fresh + "Produzione;7;DEMO;31/02/2026", 0600); }},
      {"not /R:", "/X:" + value, QString(31, '0') + "2",
       [&] { writeToken(QString(31, '0') + "2", fresh + value.toUtf8(), 0600); }},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    // Set beforehand, so that false afterwards must come from the call.
    info.AutoLogin = true;
    EXPECT_NO_THROW(LeggiAutoLogin(info, c.argument, c.token));
    EXPECT_FALSE(info.AutoLogin);
    // A refused token file may remain and is removed here. The length test keeps the row whose
    // token is a path away from the removal.
    if (!c.token.isEmpty() && c.token.size() == 32)
      QFile::remove(CartellaTokenAutoLogin() + "autologin-" + c.token + ".token");
  }
}

TEST_F(AutoLoginTest, RestartKeepsTheProgramsArgumentsAndHandsOverAToken) {
  TXAutoLoginInfo info;
  info.IdUtente = 3;
  info.IdDitta = "DEMO";
  info.DataCorrente = QDateTime(QDate(2026, 1, 2), QTime(0, 0));
  // An earlier /r: or /T: is dropped whatever its case, so a second restart does not carry two
  // logins. The new /R:, /T: and /H: come first, then the remaining arguments in their order, with
  // "a b" still one argument.
  const QStringList args =
      ArgomentiRiavvio(info, "Prova", "tok", {"/RO", "/r:vecchio;1;X;01/01/2020", "/TS=4", "/T:vecchio", "a b"}, 99);
  EXPECT_EQ(args, QStringList({"/R:Prova;3;DEMO;02/01/2026", "/T:tok", "/H:99", "/RO", "/TS=4", "a b"}));

  // Without the restart program nothing starts.
  EXPECT_FALSE(RiavviaApplicazione(info, "Prova"));

  // A restart program that records its arguments: they log in once.
  const QString out = dir.filePath("args.txt");
  QFile script(NomeProgrammaRiavvio());
  ASSERT_EQ(NomeProgrammaRiavvio(), program + "Restart");
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  // The arguments go to a .part file that is then renamed, so the wait loop below cannot find the
  // output half written.
  script.write(
      QString("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + out + ".part'\nmv '" + out + ".part' '" + out + "'\n").toUtf8());
  script.close();
  // The file must be closed and executable before it is started; Linux refuses to run a program
  // that is still open for writing.
  script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  ASSERT_TRUE(RiavviaApplicazione(info, "Prova"));
  // The restart program runs on its own, so its output is waited for, at most 20 seconds; if it
  // never comes, opening the file fails the test.
  QElapsedTimer waited;
  waited.start();
  while (!QFile::exists(out) && waited.elapsed() < 20000) QThread::msleep(20);
  QFile result(out);
  ASSERT_TRUE(result.open(QIODevice::ReadOnly));
  QStringList received = QString::fromUtf8(result.readAll()).split('\n', Qt::SkipEmptyParts);
  // /R:, /T: and /H: come first; arguments kept from the running program may follow, so the number
  // is only a minimum.
  ASSERT_GE(received.size(), 3);
  EXPECT_EQ(received[0], "/R:Prova;3;DEMO;02/01/2026");
  // Only the prefix is compared, because the value differs from run to run.
  EXPECT_TRUE(received[2].startsWith("/H:"));
  TXAutoLoginInfo back;
  LeggiAutoLoginDaArgomenti(back, received);
  EXPECT_TRUE(back.AutoLogin);
  EXPECT_EQ(back.IdUtente, 3);
  // The same arguments a second time: the token was used up by the first read.
  LeggiAutoLoginDaArgomenti(back, received);
  EXPECT_FALSE(back.AutoLogin);
}

// "expected" matters only with "check" set: /bin/false passes unchecked but fails against 0, and
// an exit code of 3 passes when 3 is expected. A program that cannot be started fails even
// unchecked. In the sh rows the "sh" after the script becomes $0, so the argument under test is
// $1.
TEST(EseguiProgramma, ArgumentsTravelWholeAndTheExitCodeIsChecked) {
  QTemporaryDir dir;
  struct Case {
    const char* what;
    QString program;
    QStringList args;
    bool wait, check;
    int expected;
    bool result;
  } cases[] = {
      {"exit 0 checked", "/bin/true", {}, true, true, 0, true},
      {"exit 1 against 0", "/bin/false", {}, true, true, 0, false},
      {"exit 1 unchecked", "/bin/false", {}, true, false, 0, true},
      {"exit 3 expected", "/bin/sh", {"-c", "exit 3"}, true, true, 3, true},
      // One argument with blanks, quotes and ";" arrives as one argument.
      {"argument intact",
       "/bin/sh",
       {"-c", "test \"$1\" = 'a b;\"c\" $(x)' && test \"$#\" = 1", "sh", "a b;\"c\" $(x)"},
       true,
       true,
       0,
       true},
      {"working folder",
       "/bin/sh",
       {"-c", "test \"$(pwd)\" = \"$1\"", "sh", QDir(dir.path()).canonicalPath()},
       true,
       true,
       0,
       true},
      {"missing program", dir.filePath("manca"), {}, true, false, 0, false},
      {"not waited", "/bin/true", {}, false, false, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only one row sets a folder. It compares against the canonical path, since the temporary
    // directory may be reached through a symbolic link.
    const QString folder = QString(c.what) == "working folder" ? dir.path() : QString();
    EXPECT_EQ(EseguiProgramma(c.program, c.args, folder, c.wait, c.expected, c.check, 0), c.result);
  }
}

TEST(SelectConfigDialog, CaptionsAndDoubleClickConfirmsOnlyASelection) {
  TFXdlgSelectConfig dialog;
  EXPECT_EQ(dialog.windowTitle(), "Selezione configurazione");
  EXPECT_EQ(dialog.btOk->text(), "&Seleziona");
  EXPECT_EQ(dialog.btAnnulla->text(), "&Termina");
  dialog.lbConfigurazioni->addItems({"Produzione", "Prova"});
  // Without a current row a double click must not close the dialog with OK, as there would be no
  // configuration to return.
  dialog.lbConfigurazioni->setCurrentRow(-1);
  dialog.lbConfigurazioniDblClick();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  dialog.lbConfigurazioni->setCurrentRow(1);
  dialog.lbConfigurazioniDblClick();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);

  // No names: nothing to choose, nobody asked.
  int index = 3;
  // With an empty list the caller's index stays as it was, here 3.
  EXPECT_FALSE(SelezionaConfigurazione({}, index));
  EXPECT_EQ(index, 3);
}

// A local folder, when given, gets "Spool/" directly. Without one the documents folder gets
// "Spool/" and a subfolder named after the program without its extension, so "/opt/zt4/Agenti.exe"
// gives "docs/Spool/Agenti/". A trailing slash on the input is not doubled.
TEST(SpoolFolders, PrivateFolderBesideTheLocalFolderOrInTheDocuments) {
  QTemporaryDir dir;
  EXPECT_EQ(ImpostaSpoolPrivata(dir.filePath("locale"), dir.filePath("docs"), "/opt/zt4/Agenti.exe"),
            dir.filePath("locale/Spool/"));
  EXPECT_EQ(ImpostaSpoolPrivata("", dir.filePath("docs/"), "/opt/zt4/Agenti.exe"), dir.filePath("docs/Spool/Agenti/"));
  EXPECT_TRUE(QDir(dir.filePath("docs/Spool/Agenti")).exists());
  // The result is also kept in the global spool settings; this is the value of the second call.
  EXPECT_EQ(XSpool().PathPrivata, dir.filePath("docs/Spool/Agenti/"));
}

}  // namespace

namespace {

// The login key's "Server" of a PostgreSQL server: a host name or a socket
// folder, with its port and server database, reach the same connection.
TEST(LoginConnection, ServerValueOfHostOrSocketFolder) {
  // The server value reads "host:port/catalog", with port and catalog optional.
  // "db.ufficio:5433/tavo" with database "login" gives catalog "tavo" and schema "login"; without
  // a catalog in the server, the database "tavo.login" supplies both. A value starting with "/" is
  // a socket folder: its own slashes belong to the host, and the catalog is what follows the port.
  const struct {
    const char* server;
    const char* database;
    const char* host;
    const char* port;
    const char* catalog;
    const char* schema;
  } cases[] = {
      {"db.ufficio:5433/tavo", "login", "db.ufficio", "5433", "tavo", "login"},
      {"db.ufficio/tavo", "login", "db.ufficio", "", "tavo", "login"},
      {"db.ufficio", "tavo.login", "db.ufficio", "", "tavo", "login"},
      {"/run/postgresql:5432/tavo", "login", "/run/postgresql", "5432", "tavo", "login"},
      {"/tmp/a b/sock:6000/ufficio", "login", "/tmp/a b/sock", "6000", "ufficio", "login"},
      {"/run/postgresql", "tavo.login", "/run/postgresql", "", "tavo", "login"},
  };
  for (const auto& c : cases) {
    TXDatabase db;
    ImpostaConnessioneLogin(db, tdbPostgreSQL, QString::fromUtf8(c.server), QString::fromUtf8(c.database), "tavo", "");
    SCOPED_TRACE(c.server);
    EXPECT_EQ(db.ParamValue("HostName"), QString::fromUtf8(c.host));
    // Rows without a port are not compared, so whatever the connection holds for it then is left
    // open.
    if (*c.port) {
      EXPECT_EQ(db.ParamValue("Port"), QString::fromUtf8(c.port));
    }
    EXPECT_EQ(db.ParamValue("Catalog"), QString::fromUtf8(c.catalog));
    EXPECT_EQ(db.ParamValue("DataBase"), QString::fromUtf8(c.schema));
  }
}

// A machine settings file the user may not read is named with its path,
// never read as no configuration.
TEST(RegistryStore, AnUnreadableMachineFileIsReportedWithItsPath) {
  // File permissions do not stop root from reading, so the situation cannot be produced under that
  // account.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  shelltest::ScopedRegistry registry;
  ASSERT_TRUE(WriteRegistryString(TRegistryRoot::LocalMachine, "\\SOFTWARE\\Brevanta\\ZT4\\Login", "TipoDB", "5"));
  // An empty text means readable; checking it first shows that the later message comes from the
  // changed permissions.
  EXPECT_TRUE(RegistryStoreUnreadable(TRegistryRoot::LocalMachine).isEmpty());
  // QSettings itself is asked for the path, because the file's place depends on where the system
  // scope currently points.
  const QString file = QSettings(QSettings::IniFormat, QSettings::SystemScope, "Brevanta", "Registry").fileName();
  ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0), 0);
  // The text is fetched into a variable and the permissions restored before anything is compared,
  // so the file is readable again however the checks turn out.
  const QString text = RegistryStoreUnreadable(TRegistryRoot::LocalMachine);
  ::chmod(QFile::encodeName(file).constData(), 0600);
  EXPECT_TRUE(text.contains(file)) << text.toStdString();
  EXPECT_TRUE(text.contains("non è leggibile")) << text.toStdString();
}

}  // namespace
