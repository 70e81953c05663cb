// The built program on the demo: what it writes anywhere (standard output
// and error, the events log, the concentrator's export log, the
// application log) never holds a device password or its hash; a second
// program refused while the first holds the company file says so at once.
#include "ReplicaFixture.h"

#include "agents/replication/XzqvDemoConcentratore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>

namespace tavotest {
namespace {

const QString kRefusal = "Esiste già attivo un processo di riallineamento Tavo Agenti. Riprovare più tardi";
// How soon the refusal must come: well before the 10-second lock wait. A
// program built with the sanitizers starts several times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kRefusalWithinMs = 8000;
#else
constexpr int kRefusalWithinMs = 3000;
#endif

class ReplicaSecretsTest : public ReplicaFixture {
 protected:
  const DatabaseTemplate& Template() const override { return ReplicaDemoTemplate(); }
  void SetUp() override {
    ReplicaFixture::SetUp();
    if (!db) return;
    TXDemoConcentratore::RegistraProcedureSQLite();
    WriteLogin("PathCustom", db->filePath("custom") + "/");
  }
  void Start(QProcess& process, const QStringList& arguments) const {
    process.setProcessEnvironment(ChildEnvironment());
    process.start(QStringLiteral(TAVO_REPLICA_PROGRAM), arguments);
    ASSERT_TRUE(process.waitForStarted());
  }
};

TEST_P(ReplicaSecretsTest, NoPasswordOrHashLeavesThroughAnyLog) {
  company->ExecSQL("UPDATE FVDispositivi SET vPassword = 'Abc-12' WHERE IdDispositivo = '001'");
  company->ExecSQL("UPDATE FVDispositivi SET vPassword = '' WHERE IdDispositivo = '002'");
  QString written;
  for (const char* kind : {"1", "0"}) {
    QProcess process;
    Start(process, {"DEMO", kind});
    ASSERT_TRUE(process.waitForFinished(120000));
    written += QString::fromUtf8(process.readAllStandardOutput()) + QString::fromUtf8(process.readAllStandardError());
  }
  TXDatabase conc;
  TXDemoConcentratore::ConfiguraConcentratore(*company, conc, TXDemoConcentratore::kNomeConcentratore);
  conc.Open();
  const QString hash = conc.ScalarValue("SELECT vPassword FROM FVCDispositivi WHERE IdDispositivo = '001'").toString();
  EXPECT_TRUE(hash.startsWith("$argon2id$")) << qPrintable(hash);
  EXPECT_EQ(conc.ScalarValue("SELECT vPassword FROM FVCDispositivi WHERE IdDispositivo = '002'").toString(), "");

  ASSERT_EQ(Events().size(), 2u);
  for (const ReplicaEvent& e : Events()) written += e.log;
  QSqlQuery q = conc.ExecSQL("SELECT Note FROM LogExport");
  while (q.next()) written += q.value(0).toString();
  q = conc.ExecSQL("SELECT Note FROM TavoLogImportExport");
  while (q.next()) written += q.value(0).toString();
  written += ReadLog();
  EXPECT_TRUE(written.contains("Dispositivo 001")) << qPrintable(written);
  for (const char* secret : {"Abc-12", "$argon2id$"}) EXPECT_FALSE(written.contains(secret)) << secret;
}

TEST_P(ReplicaSecretsTest, ARefusalIsReportedBeforeAnyWait) {
  // A company the program has run on before: its start-up finds everything
  // it writes the first time in place.
  {
    QProcess earlier;
    Start(earlier, {"DEMO", "2"});
    ASSERT_TRUE(earlier.waitForFinished(120000));
  }
  QFile::remove(logFile);
  auto holder = OtherCompanySession();
  ASSERT_TRUE(holder->Prenota("TavoAgenti", "TavoAgenti", "TavoAgenti"));
  const bool sqlite = backend() == Backend::SQLite;
  // The first program in its receive: on SQLite it holds the file's write
  // lock too (PostgreSQL has no file lock).
  if (sqlite) holder->StartWriteTransaction();
  QProcess process;
  Start(process, {"DEMO"});
  QElapsedTimer clock;
  clock.start();
  QString err;
  while (!err.contains(kRefusal) && clock.elapsed() < kRefusalWithinMs) {
    process.waitForReadyRead(100);
    err += QString::fromUtf8(process.readAllStandardError());
  }
  EXPECT_TRUE(err.contains(kRefusal)) << qPrintable(err);
  EXPECT_TRUE(ReadLog().contains(kRefusal)) << qPrintable(ReadLog());
  // Reported: the file lock goes, so that the program's own record of the
  // run need not wait out the lock's time-out before it ends.
  if (sqlite) holder->Rollback();
  EXPECT_TRUE(process.waitForFinished(120000));
  err += QString::fromUtf8(process.readAllStandardError());
  EXPECT_EQ(process.exitCode(), 1) << qPrintable(err);
  const qsizetype notLogged = err.indexOf("non registrato");
  if (notLogged >= 0) {
    EXPECT_LT(err.indexOf(kRefusal), notLogged) << qPrintable(err);
  }
  const QString log = ReadLog();
  if (log.contains("non registrato")) {
    EXPECT_LT(log.indexOf(kRefusal), log.indexOf("non registrato")) << qPrintable(log);
  }
  if (!sqlite) {
    // The earlier run's row, then the refused one's.
    const auto events = Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].stato, 2);
    EXPECT_TRUE(events[1].log.startsWith("Riallineamento automatico.\r\n" + kRefusal)) << qPrintable(events[1].log);
  }
  holder->Rilascia("TavoAgenti", "TavoAgenti", "TavoAgenti");
}

TAVO_INSTANTIATE_BACKENDS(ReplicaSecretsTest);

}  // namespace
}  // namespace tavotest
