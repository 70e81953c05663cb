// The built program as a child process on the offscreen platform: command
// lines, exit codes, texts, the events-log row and the application log.
#include "ReplicaFixture.h"

#include "support/CompanyDatabase.h"

#include "agents/replication/ReplicationTestSupport.h"
#include "agents/replication/XzqvDemoConcentratore.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <sys/stat.h>

namespace tavotest {
namespace {

struct ProgramResult {
  int exitCode = -1;
  QString out;
  QString err;
};

class ReplicaProgramTest : public ReplicaFixture {
 protected:
  ProgramResult Start(const QStringList& arguments) const {
    QProcess process;
    process.setProcessEnvironment(ChildEnvironment());
    process.start(QStringLiteral(TAVO_REPLICA_PROGRAM), arguments);
    EXPECT_TRUE(process.waitForFinished(120000)) << "the program did not end";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
  }
};

TEST_P(ReplicaProgramTest, CommandLines) {
  const QString missing = db->filePath("manca");
  const struct {
    QStringList arguments;
    int exitCode;
    QString text;  // on standard error for a failure, on standard output for a run
    bool run;      // an events-log row is written
  } cases[] = {
      {{}, 2, "E' necessario specificare il codice della ditta ZT4 sulla linea di comando.", false},
      {{"DEMO", "0", missing}, 1, "Il valore della PathCustom specificato [" + missing + "] non è valido.", false},
      {{"DEMO", "0", ""}, 1, "Il valore della PathCustom specificato [] non è valido.", false},
      {{"ZT4X"}, 1, "Codice ditta ZT4 <ZT4X> non valido.", false},
      {{"demo"}, 1, "Codice ditta ZT4 <demo> non valido.", false},
      {{""}, 1, "Codice ditta ZT4 <> non valido.", false},
      // Without a concentrator configured every run's realignment answers
      // false: exit code 1 after a complete run.
      {{"DEMO", "7"}, 1, "Ditta DEMO: invio totale sì, invio protocolli sì, solo ricezione no", true},
      {{"DEMO", "x"}, 1, "Ditta DEMO: invio totale sì, invio protocolli sì, solo ricezione no", true},
      {{"DEMO", "1"}, 1, "Ditta DEMO: invio totale no, invio protocolli no, solo ricezione no", true},
      {{"DEMO", "2", customFolder}, 1, "Ditta DEMO: invio totale no, invio protocolli no, solo ricezione sì", true},
  };
  size_t rows = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const ProgramResult r = Start(c.arguments);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_TRUE((c.run ? r.out : r.err).contains(c.text)) << qPrintable(r.out) << qPrintable(r.err);
    if (c.run) {
      ++rows;
      EXPECT_TRUE(r.out.contains("Riallineamento automatico.")) << qPrintable(r.out);
    }
    EXPECT_EQ(Events().size(), rows);
    if (!c.run && c.exitCode == 1) {
      EXPECT_TRUE(ReadLog().contains(c.text)) << qPrintable(ReadLog());
    }
  }
  // Nothing of the syntax case reaches the log.
  EXPECT_FALSE(ReadLog().contains("E' necessario specificare"));
}

TEST_P(ReplicaProgramTest, SecondInstanceIsRefused) {
  auto holder = OtherCompanySession();
  ASSERT_TRUE(holder->Prenota("TavoAgenti", "TavoAgenti", "TavoAgenti"));
  const ProgramResult r = Start({"DEMO"});
  EXPECT_EQ(r.exitCode, 1);
  const auto events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].stato, 2);
  EXPECT_TRUE(events[0].log.startsWith("Riallineamento automatico.\r\nEsiste già attivo un processo di riallineamento "
                                       "Tavo Agenti. Riprovare più tardi"))
      << qPrintable(events[0].log);
  auto third = OtherCompanySession();
  EXPECT_FALSE(third->Prenota("TavoAgenti", "TavoAgenti", "TavoAgenti"));
  holder->Rilascia("TavoAgenti", "TavoAgenti", "TavoAgenti");
}

TEST_P(ReplicaProgramTest, ARefusalWhileTheFirstHoldsTheWriteLockIsRecorded) {
  // The first program in its receive: its reservation and the company
  // file's write lock. PostgreSQL has no file lock.
  if (backend() != Backend::SQLite) return;
  const QString refusal = "Esiste già attivo un processo di riallineamento Tavo Agenti. Riprovare più tardi";
  auto holder = OtherCompanySession();
  ASSERT_TRUE(holder->Prenota("TavoAgenti", "TavoAgenti", "TavoAgenti"));

  // The lock held through the whole run: no row, the refusal on standard
  // error and in the application log, exit code 1.
  holder->StartWriteTransaction();
  const ProgramResult r = Start({"DEMO"});
  holder->Rollback();
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Events().empty());
  EXPECT_TRUE(r.err.contains("Errore in registrazione log evento MOBIL")) << qPrintable(r.err);
  EXPECT_TRUE(r.err.contains("database is locked")) << qPrintable(r.err);
  EXPECT_TRUE(ReadLog().contains("Errore in registrazione log evento MOBIL")) << qPrintable(ReadLog());

  holder->Rilascia("TavoAgenti", "TavoAgenti", "TavoAgenti");
}

TEST_P(ReplicaProgramTest, ACompanyRowWithoutItsOwnDatabaseIsRefused) {
  const bool pg = backend() == Backend::PostgreSQL;
  // No host: the login connection would have been taken for the company.
  AddCompany("NOHOST", pg ? "DataBase=ditta\r\nUser_Name=" + db->user : QString("DataBase="));
  const auto tables = [&] {
    return pg ? login->ScalarValue("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = 'login'").toInt()
              : login->ScalarValue("SELECT COUNT(*) FROM sqlite_master").toInt();
  };
  const int before = tables();
  const ProgramResult r = Start({"NOHOST"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains("Codice ditta ZT4 <NOHOST> non valido.")) << qPrintable(r.err);
  EXPECT_TRUE(ReadLog().contains(pg ? "HostName" : "DataBase")) << qPrintable(ReadLog());
  EXPECT_EQ(tables(), before) << "nothing is written to the login database";
  EXPECT_TRUE(Events().empty());
}

TEST_P(ReplicaProgramTest, WorkFilesStayInTheUsersOwnFolder) {
  // A runtime folder that others may write into is not the user's: the
  // program takes its private folder under the cache instead.
  const QString shared = db->filePath("condivisa");
  const QString cache = db->filePath("cache");
  QDir().mkpath(shared);
  ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
  QProcess process;
  QProcessEnvironment env = ChildEnvironment();
  env.insert("XDG_RUNTIME_DIR", shared);
  env.insert("XDG_CACHE_HOME", cache);
  process.setProcessEnvironment(env);
  process.start(QStringLiteral(TAVO_REPLICA_PROGRAM), {"DEMO", "1"});
  ASSERT_TRUE(process.waitForFinished(120000));
  EXPECT_TRUE(QDir(shared).isEmpty());
  const QFileInfo work(cache + "/tavo-runtime/TavoAgentiServerReplica.TempDB");
  EXPECT_TRUE(work.isFile()) << qPrintable(QString::fromUtf8(process.readAllStandardError()));
  EXPECT_EQ(work.permissions() & 0x0077, 0) << "the work database is its owner's alone";
  EXPECT_EQ(QFileInfo(cache + "/tavo-runtime").permissions() & 0x0077, 0);
  EXPECT_EQ(QFileInfo(logFile).permissions() & 0x0077, 0) << "the log is its owner's alone";
}

TAVO_INSTANTIATE_BACKENDS(ReplicaProgramTest);

// The demo concentrator beside the company: three devices, 001 with data
// sent and not yet received.
class ReplicaDemoTest : public ReplicaProgramTest {
 protected:
  // The fixture's databases with the demo concentrator, dated today, and the
  // custom folder it wrote its configuration into.
  const DatabaseTemplate& Template() const override {
    static const DatabaseTemplate recipe{
        QStringLiteral("replica-demo"), CompanySources(), QDate::currentDate().toString(Qt::ISODate),
        [](const ScratchDatabase& s) {
          CompanyAndLoginTemplate().build(s);
          auto ditta = OpenCompanyDatabase(s);
          TXDemoConcentratore::Crea(*ditta, CopyCustomFolder(s.backend, s.filePath("custom")));
        }};
    return recipe;
  }
  void SetUp() override {
    ReplicaProgramTest::SetUp();
    if (!db) return;
    TXDemoConcentratore::RegistraProcedureSQLite();
    WriteLogin("PathCustom", db->filePath("custom") + "/");
  }
  long long Staged() { return company->ScalarValue("SELECT COUNT(*) FROM FVTMPDocumentiT").toLongLong(); }
};

TEST_P(ReplicaDemoTest, RunsOnTheDemoConcentrator) {
  const struct {
    const char* kind;
    int exitCode;
    int stato;
    const char* holds;
  } runs[] = {
      // A complete run refuses a device whose data are not received yet: the
      // realignment answers false.
      {"0", 1, 2, "Effettuare la sola ricezione dati"},
      {"1", 0, 0, "Dispositivo 001: aggiornato con successo"},
      {"0", 0, 0, "Dispositivo 002: aggiornato con successo"},
  };
  long long staged = 0;
  size_t n = 0;
  for (const auto& run : runs) {
    SCOPED_TRACE(run.kind);
    const ProgramResult r = Start({"DEMO", run.kind});
    EXPECT_EQ(r.exitCode, run.exitCode) << qPrintable(r.out) << qPrintable(r.err);
    const auto events = Events();
    ASSERT_EQ(events.size(), ++n);
    EXPECT_EQ(events.back().stato, run.stato);
    EXPECT_TRUE(events.back().log.startsWith("Riallineamento automatico.\r\n")) << qPrintable(events.back().log);
    EXPECT_TRUE(events.back().log.endsWith("Riallineamento completato\r\n")) << qPrintable(events.back().log);
    EXPECT_TRUE(events.back().log.contains(run.holds)) << qPrintable(events.back().log);
    if (n == 2) {
      // Received into the staging tables, where the import will find it.
      staged = Staged();
      EXPECT_GT(staged, 0);
    }
  }
  // The last run had nothing new to receive.
  EXPECT_EQ(Staged(), staged);
}

TAVO_INSTANTIATE_BACKENDS(ReplicaDemoTest);


}  // namespace
}  // namespace tavotest
