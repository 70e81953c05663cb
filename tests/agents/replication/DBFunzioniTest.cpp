/*
 * Runs the database helpers of the replication against a scratch company database: the version
 * store, SQL scripts, script files, added columns and existence tests. Each case creates its own
 * small tables, calls the helpers and then checks the result with plain queries. Most failures are
 * expected as a false result, with or without a message, so a recorder keeps the messages for the
 * cases to count. A table or column name that is not acceptable raises an exception instead.
 */
#include "agents/replication/TavoDBFunzioni.h"
#include "ReplicationTestSupport.h"
#include "support/TestConnections.h"

#include <gtest/gtest.h>

using namespace tavotest;
using F = TFTavoDMDBFunzioni;

class DBFunzioniTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // Without a database for this backend the pointer is empty, and opening the connection would
    // dereference it.
    if (!db) GTEST_SKIP();
    conn = OpenCompany(*db);
  }
  std::unique_ptr<TXDatabase> conn;
  RecordingMessages messages;
};

TEST_P(DBFunzioniTest, RecuperaVersioneCreatesTheStoreAndTheInitialRow) {
  // Looking for the table must not create it; the first RecuperaVersione below does.
  EXPECT_FALSE(F::TestEsistenzaOggettoDB(*conn, 0, "TavoVersione"));
  const TRTavoVersione v = F::RecuperaVersione(*conn, "TavoAgentiServer");
  EXPECT_EQ(v.IdVersione, 1);
  EXPECT_EQ(v.DsVersione, "Versione iniziale");
  EXPECT_TRUE(F::TestEsistenzaOggettoDB(*conn, 0, "tavoversione"));
  EXPECT_TRUE(F::TestVersione(*conn, "TavoAgentiServer", 1));
  EXPECT_FALSE(F::TestVersione(*conn, "TavoAgentiServer", 2));
  // This module has no row yet. The later RecuperaVersione call gives it its own version 1,
  // whatever the other module has reached.
  EXPECT_FALSE(F::TestVersione(*conn, "AltroModulo", 1));

  // The highest row wins; a description is cut to 50 characters; modules are apart.
  TRTavoVersione next{"TavoAgentiServer", 201010, QString(60, 'x'), QDateTime::currentDateTime()};
  EXPECT_TRUE(F::AggiornaVersione(*conn, next));
  // Version 5 is added after 201010, so a reading that took the latest row instead of the highest
  // would fail.
  EXPECT_TRUE(F::AggiornaVersione(*conn, {"TavoAgentiServer", 5, "cinque", QDateTime::currentDateTime()}));
  const TRTavoVersione again = F::RecuperaVersione(*conn, "TavoAgentiServer");
  EXPECT_EQ(again.IdVersione, 201010);
  EXPECT_EQ(again.DsVersione, QString(50, 'x'));
  EXPECT_EQ(F::RecuperaVersione(*conn, "AltroModulo").IdVersione, 1);

  // A duplicate row is refused with a message, not an exception.
  EXPECT_FALSE(F::AggiornaVersione(*conn, next));
  EXPECT_EQ(messages.Texts().size(), 1);
}

TEST_P(DBFunzioniTest, EseguiScriptRunsEveryBatchAndReportsTheFailingOnes) {
  conn->ExecSQL("CREATE TABLE T ( N integer )");
  // Three batches, separated by GO in either case; the last spans two lines. The second one fails,
  // and the third must still run.
  const QStringList script{"INSERT INTO T ( N ) VALUES ( 1 )",
                           "GO",
                           "INSERT INTO NonEsiste ( N ) VALUES ( 2 )",
                           "go",
                           "",
                           "INSERT INTO T ( N )",
                           "VALUES ( 3 )"};
  EXPECT_FALSE(F::EseguiScript(*conn, script));
  EXPECT_EQ(Count(*conn, "SELECT COUNT(*) FROM T"), 2);
  // The rows are 1 and 3, so the sum is 4; the failed batch added nothing.
  EXPECT_EQ(Count(*conn, "SELECT SUM(N) FROM T"), 4);
  ASSERT_EQ(messages.presenter->Shown().size(), 1u);
  EXPECT_EQ(messages.presenter->Shown()[0].layout, TButtonLayout::OK);

  // Blank and GO lines only: nothing runs, and that is a success.
  EXPECT_TRUE(F::EseguiScript(*conn, {"", "   ", "GO", "Go", ""}));
  // " GO" is no separator: it joins the batch, which then fails as SQL.
  EXPECT_FALSE(F::EseguiScript(*conn, {"INSERT INTO T ( N ) VALUES ( 5 )", " GO", "INSERT INTO T ( N ) VALUES ( 6 )"}));
  // Neither 5 nor 6 was added: the joined text failed as a whole.
  EXPECT_EQ(Count(*conn, "SELECT COUNT(*) FROM T"), 2);
}

TEST_P(DBFunzioniTest, EseguiScriptInsideATransactionKeepsTheGoodBatches) {
  conn->ExecSQL("CREATE TABLE T ( N integer )");
  // Some databases, PostgreSQL among them, refuse further statements in a transaction after an
  // error, so a failed batch must be undone on its own for the others to survive.
  conn->StartTransaction();
  EXPECT_FALSE(F::EseguiScript(*conn, {"INSERT INTO T ( N ) VALUES ( 1 )", "GO", "SELECT * FROM NonEsiste", "GO",
                                       "INSERT INTO T ( N ) VALUES ( 3 )"}));
  conn->Commit();
  // After the commit both good batches are there: 1 + 3 = 4.
  EXPECT_EQ(Count(*conn, "SELECT SUM(N) FROM T"), 4);
}

TEST_P(DBFunzioniTest, ABatchOfSeveralStatementsRunsThemAll) {
  conn->ExecSQL("CREATE TABLE T ( N integer, S varchar(20) )");
  EXPECT_TRUE(
      F::EseguiScript(*conn, {"INSERT INTO T ( N, S ) VALUES ( 1, 'a;b' );", "-- un commento; con punto e virgola",
                              "INSERT INTO T ( N ) VALUES ( 2 ); "
                              "INSERT INTO T ( N ) VALUES ( 3 );"}));
  // All three inserts ran, 1 + 2 + 3 = 6, so the semicolons inside the string and the comment did
  // not cut a statement.
  EXPECT_EQ(Count(*conn, "SELECT SUM(N) FROM T"), 6);
}

TEST_P(DBFunzioniTest, CreazioneOggettoDBFindsTheFileWithoutRegardToCase) {
  // The folder is created in mixed case and asked for below in lower case, which matters on
  // case-sensitive file systems.
  QDir().mkpath(db->folder + "/Mobile/DittaScript");
  QFile f(db->folder + "/Mobile/DittaScript/20200101_update.sql");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("CREATE TABLE Fatto ( N integer )\r\nGO\r\n");
  f.close();
  QFile empty(db->folder + "/Mobile/DittaScript/vuoto.sql");
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();

  // A missing file and an empty one both give false, and neither shows a message.
  EXPECT_FALSE(F::CreazioneOggettoDB(*conn, db->folder + "/mobile/dittascript", "manca.sql"));
  EXPECT_FALSE(F::CreazioneOggettoDB(*conn, db->folder + "/mobile/dittascript", "vuoto.sql"));
  // Backslashes are accepted as path separators, and the file name matches in upper case.
  EXPECT_TRUE(F::CreazioneOggettoDB(*conn, db->folder + "\\Mobile\\DittaScript", "20200101_UPDATE.SQL"));
  EXPECT_TRUE(F::TestEsistenzaOggettoDB(*conn, 0, "Fatto"));
  EXPECT_TRUE(messages.Texts().isEmpty());
}

TEST_P(DBFunzioniTest, AggiornoCampoAddsAMissingColumnOnce) {
  conn->ExecSQL("CREATE TABLE Agt ( IdAgente varchar(3) )");
  conn->ExecSQL("INSERT INTO Agt ( IdAgente ) VALUES ( 'A1' )");
  // The default contains an apostrophe, so it must be quoted correctly; its three characters just
  // fill the length of 3.
  const TRTavoDBCampo campo{"Agt", "UT_IdListino", 0, QString("L'1"), 3};
  EXPECT_FALSE(F::TestEsistenzaColonna(*conn, "Agt", "UT_IdListino"));
  EXPECT_TRUE(F::AggiornoCampo(*conn, campo));
  EXPECT_TRUE(F::TestEsistenzaColonna(*conn, "AGT", "ut_idlistino"));
  // The row that existed before the column has received the default.
  EXPECT_EQ(conn->ScalarValue("SELECT UT_IdListino FROM Agt").toString(), "L'1");
  // A value other than the default reveals whether the second call writes to the rows again.
  conn->ExecSQL("UPDATE Agt SET UT_IdListino = 'X'");
  EXPECT_TRUE(F::AggiornoCampo(*conn, campo));  // exists: nothing changes
  EXPECT_EQ(conn->ScalarValue("SELECT UT_IdListino FROM Agt").toString(), "X");
  // A table name carrying more SQL is rejected with an exception before it can be run.
  EXPECT_THROW(F::AggiornoCampo(*conn, {"Agt; DROP TABLE Agt", "C", 0, QString(), 3}), XException);
}

TEST_P(DBFunzioniTest, ExistenceTestsLookAtTheConnectionsOwnDatabase) {
  // Another logical database with a table of the same name does not count.
  TXDatabase other;
  PrepareCompanyDatabase(*db, "altro");
  ConfigureConnection(other, *db, "altro");
  other.Open();
  other.ExecSQL("CREATE TABLE SoloAltrove ( N integer )");
  other.ExecSQL("CREATE TABLE InEntrambi ( N integer )");
  conn->ExecSQL("CREATE TABLE InEntrambi ( N integer )");
  EXPECT_FALSE(F::TestEsistenzaOggettoDB(*conn, 0, "SoloAltrove"));
  EXPECT_TRUE(F::TestEsistenzaOggettoDB(*conn, 0, "inentrambi"));
  EXPECT_FALSE(F::TestEsistenzaColonna(*conn, "SoloAltrove", "N"));
  EXPECT_TRUE(F::TestEsistenzaDataBase(*conn, "altro"));
  EXPECT_TRUE(F::TestEsistenzaDataBase(*conn, "ALTRO"));
  EXPECT_FALSE(F::TestEsistenzaDataBase(*conn, "nessuno"));
  // A failing statement and a blank one both return false, without a message to the user.
  EXPECT_FALSE(F::UpdateColumn(*conn, "ALTER TABLE NonEsiste ADD X integer"));
  EXPECT_FALSE(F::UpdateColumn(*conn, "  "));
  EXPECT_TRUE(messages.Texts().isEmpty());
}

TAVO_INSTANTIATE_BACKENDS(DBFunzioniTest);
