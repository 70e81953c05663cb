/*
 * Checks what the access log writes to a real login database that stands beside a company
 * database, on each backend of the test suite. The log manager is one shared instance, so it is
 * reset around each test, and it writes nothing until Initialize has been called. Results are read
 * back from LogAccessi over the fixture's own login connection, and failed writes are recognised
 * by the warnings they leave. The last tests go through the unattended module, which logs the
 * logon when its company connection opens and the logoff when it is destroyed.
 */
#include "ConnectionsTestSupport.h"

#include "framework/data/XErrors.h"
#include "framework/data/XSchema.h"
#include "framework/shell/XFolders.h"
#include "support/TestLoginDatabase.h"

#include <QDateTime>
#include <QSqlQuery>
#include <cstdlib>
#include <QStringList>
#include <memory>

using namespace conntest;
using tavotest::Backend;
using tavotest::DatabaseTest;

namespace {

// Collects the warnings of the access log's category while it lives.
class ScopedLogCapture {
 public:
  // The list is static and outlives the object, so lines from an earlier capture are cleared
  // first.
  ScopedLogCapture() {
    lines().clear();
    previous_ = qInstallMessageHandler(&ScopedLogCapture::handler);
  }
  ~ScopedLogCapture() { qInstallMessageHandler(previous_); }
  // Static because Qt takes a plain function as message handler, which has no object to store
  // into.
  static QStringList& lines() {
    static QStringList list;
    return list;
  }

 private:
  // The category can be null and is tested before it is compared. Messages that do not match are
  // dropped, not passed on to the previous handler.
  static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg && context.category && QString(context.category) == "tavo.shell.accesslog")
      lines() << text;
  }
  QtMessageHandler previous_;
};

// Rows() fills this by position, so the order of the fields must stay that of the columns in its
// SELECT.
struct LogRow {
  QString operazione, form, titolo, dettagli, computer, ntUser;
  int idUtente;
  QDateTime dataLog;
};

// The login database "login" beside the company database "ditta".
class AccessLog : public DatabaseTest {
 protected:
  ProgramFolders folders;
  std::unique_ptr<TXDatabase> login;
  std::unique_ptr<TXDatabase> company;
  QString loginDataBase;  // the "DataBase" parameter reaching the login database

  void SetUp() override {
    SetUpFromTemplate(tavotest::LoginTemplate());
    // TearDown runs after a skip too, and then finds both connections still null, which reset
    // accepts.
    if (!db) GTEST_SKIP();
    TXAccessLogManager::Instance().Reset();
    login = std::make_unique<TXDatabase>();
    tavotest::ConfigureConnection(*login, *db, "login");
    login->SetPathDizionario(RepoDictionary());
    login->Open();
    company = tavotest::OpenCompany(*db, "ditta");
    // A table to write to inside a transaction. The company database has no LogAccessi, which the
    // test of failing writes relies on.
    company->ExecSQL("CREATE TABLE Movimenti ( Id INTEGER )");
    loginDataBase = login->ParamValue("DataBase");
  }
  // The manager was handed a plain pointer to one of these connections, so it is reset before they
  // are destroyed.
  void TearDown() override {
    TXAccessLogManager::Instance().Reset();
    company.reset();
    login.reset();
    DatabaseTest::TearDown();
  }

  // SQLite keeps dates in its one text form; PostgreSQL gives a timestamp.
  QDateTime DataLogOf(const QVariant& v) const {
    if (backend() == Backend::SQLite) return QDateTime::fromString(v.toString(), "yyyy-MM-dd HH:mm:ss.zzz");
    return v.toDateTime();
  }

  // Rows with the same DataLog come in order of operation name, not in the order of the events.
  // Tests with several rows therefore sort the operations before comparing them.
  std::vector<LogRow> Rows() {
    std::vector<LogRow> rows;
    QSqlQuery q = login->ExecSQL(
        "SELECT Operazione, Form, Titolo, DettagliForm, Computer, NTUser, IdUtente, DataLog FROM LogAccessi "
        "ORDER BY DataLog, Operazione");
    while (q.next()) {
      rows.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                      q.value(4).toString(), q.value(5).toString(), q.value(6).toInt(), DataLogOf(q.value(7))});
    }
    return rows;
  }
};

TEST_P(AccessLog, NothingIsWrittenBeforeInitialize) {
  TXAccessLogManager& log = TXAccessLogManager::Instance();
  EXPECT_FALSE(log.Active());
  EXPECT_FALSE(log.LogAccess(altLogon));
  EXPECT_FALSE(log.LogAccess(static_cast<TXAccessLogType>(9))) << "ignored while inactive";
  EXPECT_TRUE(Rows().empty());

  // After this call the log counts as active although it has no connection, so LogAccess throws
  // where it returned false before.
  log.Initialize(nullptr, 7);
  try {
    log.LogAccess(altLogon);
    ADD_FAILURE() << "active without a connection";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), "LogAccess: SQLConnection non definita");
  }
  log.Initialize(login.get(), 7);
  try {
    log.LogAccess(static_cast<TXAccessLogType>(9));
    ADD_FAILURE() << "an unknown type";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), "Tipo log non riconosciuto!");
  }
  EXPECT_TRUE(Rows().empty());
}

TEST_P(AccessLog, OneRowPerEventWithWhoAndWhere) {
  TXAccessLogManager& log = TXAccessLogManager::Instance();
  log.Initialize(login.get(), 7);
  log.Initialize(login.get(), 8);  // the first user of the run is kept
  ASSERT_TRUE(log.LogAccess(altLogon));
  ASSERT_TRUE(log.LogAccess(altFormOpen, "TFClienti", "Anagrafica clienti", "Clienti - Gestione"));
  ASSERT_TRUE(log.LogAccess(altFormClose, "TFClienti", "Anagrafica clienti", "Clienti - Gestione"));
  ASSERT_TRUE(log.LogAccess(altLogOff));

  const std::vector<LogRow> rows = Rows();
  ASSERT_EQ(rows.size(), 4u);
  QStringList operations;
  for (const LogRow& r : rows) {
    operations << r.operazione;
    EXPECT_EQ(r.idUtente, 7);
    EXPECT_EQ(r.computer, CartelleSpeciali().NomeComputer());
    EXPECT_EQ(r.ntUser, CartelleSpeciali().NomeUtente());
    // The server's clock, in the stored form.
    ASSERT_TRUE(r.dataLog.isValid());
    // Five minutes either way leave room for a server clock that differs from the one of the test
    // machine.
    EXPECT_LE(std::abs(r.dataLog.secsTo(QDateTime::currentDateTime())), 300);
    // Only "Form access" and "Form close" start with "Form". For the logon and the logout the
    // three text columns must read as empty, which a NULL would do as well.
    const bool form = r.operazione.startsWith("Form");
    EXPECT_EQ(r.form, form ? "TFClienti" : "");
    EXPECT_EQ(r.titolo, form ? "Anagrafica clienti" : "");
    EXPECT_EQ(r.dettagli, form ? "Clienti - Gestione" : "");
  }
  operations.sort();
  EXPECT_EQ(operations, (QStringList{"Form access", "Form close", "Logon", "Logout"}));
}

TEST_P(AccessLog, ARowSurvivesTheRollbackOfTheMainTransaction) {
  // Bound to the company connection, as the unattended program does: the
  // rows still go to the login database.
  TXAccessLogManager::Instance().Initialize(company.get(), 3, loginDataBase);
  company->StartTransaction();
  company->ExecSQL("INSERT INTO Movimenti ( Id ) VALUES ( 1 )");
  EXPECT_TRUE(TXAccessLogManager::Instance().LogAccess(altFormOpen, "TFMovimenti", "Movimenti", "Movimenti"));
  company->Rollback();
  // Shows that the rollback really took effect; without this the surviving log row would prove
  // nothing.
  EXPECT_EQ(company->ScalarValue("SELECT COUNT(*) FROM Movimenti").toInt(), 0);
  ASSERT_EQ(Rows().size(), 1u);
  EXPECT_EQ(Rows()[0].operazione, "Form access");
}

TEST_P(AccessLog, AnUnreachableDatabaseIsLoggedAndNeverStopsTheProgram) {
  TXAccessLogManager& log = TXAccessLogManager::Instance();
  // For SQLite this is the path of a file that does not exist, for PostgreSQL just an unknown
  // name.
  const QString missing = backend() == Backend::SQLite ? db->filePath("assente.sqlite") : QString("assente");
  ScopedLogCapture capture;
  log.Initialize(company.get(), 3, missing);
  // Starts as true, so the check below passes only if LogAccess really returned false.
  bool written = true;
  EXPECT_NO_THROW(written = log.LogAccess(altLogOff));
  EXPECT_FALSE(written);
  ASSERT_EQ(ScopedLogCapture::lines().size(), 1);
  EXPECT_TRUE(ScopedLogCapture::lines()[0].contains("Logout")) << ScopedLogCapture::lines()[0].toStdString();
  // SQLite by default creates a missing file when it opens it, so a failed write could otherwise
  // leave an empty database behind.
  EXPECT_FALSE(QFileInfo::exists(db->filePath("assente.sqlite"))) << "no stray database file";

  // A login database without the table fails the same way.
  log.Initialize(company.get(), 3);
  EXPECT_FALSE(log.LogAccess(altLogon));
  EXPECT_EQ(ScopedLogCapture::lines().size(), 2);
}

TEST_P(AccessLog, TheUnattendedModuleLogsLogonAndLogoff) {
  // The disabled pass has to come first. The table is not emptied between passes, and the two rows
  // of the enabled pass would break the zero counts of the other.
  for (const bool enabled : {false, true}) {
    SCOPED_TRACE(enabled);
    ScopedInputs scope(folders);
    XConnectionInputs& in = DatiConnessioni();
    SetCompany(in, *db);
    in.idUtente = 5;
    in.abilitaLogAccessi = enabled;
    in.loginDataBase = loginDataBase;
    {
      // The inner block sets the module's lifetime: one row once the connection is open, and the
      // second when the module is destroyed at the closing brace.
      TDMIDataBasesUnattended module;
      EXPECT_TRUE(Rows().empty()) << "nothing before the company connection connects";
      module.KDBBase.Open();
      EXPECT_EQ(Rows().size(), enabled ? 1u : 0u);
    }
    const std::vector<LogRow> rows = Rows();
    ASSERT_EQ(rows.size(), enabled ? 2u : 0u);
    if (enabled) {
      EXPECT_EQ(rows[0].idUtente, 5);
      QStringList operations{rows[0].operazione, rows[1].operazione};
      operations.sort();
      EXPECT_EQ(operations, (QStringList{"Logon", "Logout"}));
    }
    EXPECT_FALSE(TXAccessLogManager::Instance().Active()) << "the module's connection is gone";
  }
}

TEST_P(AccessLog, AnUnreachableDatabaseAtLogoffDoesNotBlockClosing) {
  ScopedInputs scope(folders);
  XConnectionInputs& in = DatiConnessioni();
  SetCompany(in, *db);
  in.abilitaLogAccessi = true;
  in.loginDataBase = loginDataBase;
  ScopedLogCapture capture;
  // Held by pointer so that the test can destroy it at a chosen moment, after the login database
  // has gone.
  auto module = std::make_unique<TDMIDataBasesUnattended>();
  module->KDBBase.Open();
  ASSERT_EQ(Rows().size(), 1u);
  // The login database goes away before the program ends.
  if (backend() == Backend::SQLite) {
    // The fixture's own connection is closed first, because some platforms refuse to remove a file
    // that is open.
    login->Close();
    ASSERT_TRUE(QFile::remove(loginDataBase));
  } else {
    // On PostgreSQL the login database is a schema, and renaming it makes the configured name lead
    // nowhere.
    login->ExecSQL("ALTER SCHEMA login RENAME TO login_via");
  }
  EXPECT_NO_THROW(module.reset());
  // The single warning is that of the logoff; the logon row was written while the database was
  // still there.
  EXPECT_EQ(ScopedLogCapture::lines().size(), 1);
}

TAVO_INSTANTIATE_BACKENDS(AccessLog);

}  // namespace
