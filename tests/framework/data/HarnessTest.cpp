// The test harness itself: each backend hands out a working, empty database.
#include "support/TestBackends.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

using namespace tavotest;

// Opens the fixture's database on each backend through Qt directly, then checks that a fresh table
// can be created and that its primary key refuses a duplicate row.
class HarnessTest : public DatabaseTest {};

TEST_P(HarnessTest, ScratchDatabaseOpensEmpty) {
  const QString name = QUuid::createUuid().toString();
  {
    QSqlDatabase c = QSqlDatabase::addDatabase(backend() == Backend::SQLite ? "QSQLITE" : "QPSQL", name);
    c.setDatabaseName(db->database);
    if (backend() == Backend::PostgreSQL) {
      c.setHostName(db->host);
      c.setPort(db->port);
      c.setUserName(db->user);
    }
    ASSERT_TRUE(c.open());
    QSqlQuery q(c);
    ASSERT_TRUE(q.exec("CREATE TABLE t (a INTEGER PRIMARY KEY)"));
    ASSERT_TRUE(q.exec("INSERT INTO t VALUES (1)"));
    EXPECT_FALSE(q.exec("INSERT INTO t VALUES (1)"));
    ASSERT_TRUE(q.exec("SELECT COUNT(*) FROM t"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    c.close();
  }
  // Qt wants every QSqlDatabase and QSqlQuery of a connection destroyed before its name is
  // removed, which is why the block above closes first.
  QSqlDatabase::removeDatabase(name);
}

TAVO_INSTANTIATE_BACKENDS(HarnessTest);
