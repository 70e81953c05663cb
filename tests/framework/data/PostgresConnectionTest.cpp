// The connection to a PostgreSQL server as a user meets its faults: libpq's
// common refusals in an Italian sentence with the server's text beside it, a
// port that is no number, a schema the role may not use.
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "support/TestBackends.h"
#include "support/TestConnections.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Drives connection faults in two ways: literal libpq texts go straight to
// SpiegaErroreConnessionePostgreSQL, and real faults are read from the XException that
// TXDatabase::Open throws. The first way needs no server. The fixture tests are skipped when no
// PostgreSQL server is available; otherwise each gets a scratch database in SetUp, configures a
// TXDatabase from it and then spoils one parameter before opening.
TEST(PostgresConnectionText, LibpqRefusalsSayWhatToCheck) {
  const struct {
    const char* libpq;
    const char* sentence;
  } cases[] = {
      {"connection to server at \"db\" (10.0.0.1), port 5432 failed: fe_sendauth: no password supplied",
       "file delle password"},
      {"connection to server at \"db\" failed: FATAL:  password authentication failed for user \"tavo\"",
       "rifiuta la password dell'utente tavo"},
      {"could not translate host name \"db.ufficio\" to address: Name or service not known", "sconosciuto: db.ufficio"},
      {"connection to server at \"db\" (10.0.0.1), port 5432 failed: Connection refused\n\tIs the server running",
       "non risponde"},
      {"connection to server on socket \"/run/postgresql/.s.PGSQL.5432\" failed: No such file or directory",
       "non risponde"},
      {"connection to server at \"db\" failed: FATAL:  database \"tavo\" does not exist", "non esiste"},
  };
  for (const auto& c : cases) {
    // The "Connection refused" text holds a line break and a tab. The second check looks for the
    // simplified() form, so the explanation must carry the server's text with each run of white
    // space folded to one blank.
    const QString text = SpiegaErroreConnessionePostgreSQL(QString::fromUtf8(c.libpq), "db.ufficio", 5432, "tavo");
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.sentence))) << text.toStdString();
    // The server's own words stay beside the sentence.
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.libpq).simplified())) << text.toStdString();
  }
  // An unknown failure is the server's text alone.
  EXPECT_EQ(SpiegaErroreConnessionePostgreSQL("SSL SYSCALL error", "db", 5432, "tavo"), "SSL SYSCALL error");
}

class PostgresConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip or a failed ASSERT in SetUp keeps googletest from running the test body, so the
    // bodies may use scratch without checking it.
    if (!tavotest::PostgresAvailable()) GTEST_SKIP() << "nessun server PostgreSQL";
    scratch = tavotest::CreateScratch(tavotest::Backend::PostgreSQL);
    ASSERT_TRUE(scratch);
  }
  std::unique_ptr<tavotest::ScratchDatabase> scratch;
};

TEST_F(PostgresConnectionTest, AClosedPortAndABadPortAreNamed) {
  TXDatabase db;
  tavotest::ConfigureConnection(db, *scratch);
  // A port nothing listens on: taken and let go at once.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  // The braces leave sin_port at zero, which asks the kernel for a free port; getsockname then
  // writes the chosen one back into this structure.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size), 0);
  // sin_port is in network byte order: without ntohs, port 5432 (0x1538) would read as 14357
  // (0x3815) on a little-endian machine.
  const int closed = ntohs(a.sin_port);
  ::close(fd);
  db.SetParamValue("HostName", "127.0.0.1");
  db.SetParamValue("Port", QString::number(closed));
  try {
    db.Open();
    FAIL() << "connesso a una porta chiusa";
  } catch (const XException& e) {
    EXPECT_TRUE(e.Message().contains("non risponde")) << e.Message().toStdString();
  }
  // The same object is opened again after its first failure, now with a port that cannot be
  // converted.
  db.SetParamValue("Port", "abc");
  try {
    db.Open();
    FAIL() << "porta non valida accettata";
  } catch (const XException& e) {
    EXPECT_TRUE(e.Message().contains("Porta del server PostgreSQL non valida: 'abc'")) << e.Message().toStdString();
  }
}

TEST_F(PostgresConnectionTest, ASchemaTheRoleMayNotUseIsRefusedByName) {
  // Roles belong to the whole PostgreSQL server, not to one database, so the process id keeps
  // parallel runs apart.
  const QString role = QStringLiteral("tavo_senza_diritti_%1").arg(QCoreApplication::applicationPid());
  const QString name = QStringLiteral("tavo_admin_%1").arg(QCoreApplication::applicationPid());
  {
    // Leaving the block drops only the handle and the query; Qt keeps the connection open under
    // this name for the clean-up below.
    QSqlDatabase admin = QSqlDatabase::addDatabase("QPSQL", name);
    admin.setHostName(scratch->host);
    admin.setPort(scratch->port);
    admin.setUserName(scratch->user);
    admin.setDatabaseName(scratch->database);
    ASSERT_TRUE(admin.open()) << admin.lastError().text().toStdString();
    QSqlQuery q(admin);
    // The role may log in but gets no grant on the schema, which PostgreSQL leaves to its owner.
    ASSERT_TRUE(q.exec("CREATE ROLE " + role + " LOGIN")) << q.lastError().text().toStdString();
    ASSERT_TRUE(q.exec("CREATE SCHEMA chiusa"));
    ASSERT_TRUE(q.exec("CREATE TABLE chiusa.ditte (id int)"));
  }
  TXDatabase db;
  tavotest::ConfigureConnection(db, *scratch, "chiusa");
  db.SetParamValue("User_Name", role);
  // Checked only after the clean-up; it stays empty, and fails the comparison, if Open succeeds.
  QString message;
  try {
    db.Open();
  } catch (const XException& e) {
    message = e.Message();
  }
  db.Close();
  {
    QSqlDatabase admin = QSqlDatabase::database(name);
    QSqlQuery q(admin);
    q.exec("DROP SCHEMA chiusa CASCADE");
    // PostgreSQL refuses to drop a role that still holds privileges, so those on the database go
    // first.
    q.exec("REVOKE ALL ON DATABASE " + scratch->database + " FROM " + role);
    q.exec("DROP ROLE " + role);
    admin.close();
  }
  // Qt wants no live handle on a connection being removed, hence the closed block above.
  QSqlDatabase::removeDatabase(name);
  EXPECT_EQ(message, "L'utente " + role + " non ha i diritti sullo schema chiusa.");
}

}  // namespace
