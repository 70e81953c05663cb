// The connections module's company connection, closed when the company is
// set up again, connects again on the next statement of any kind.
#include "ConnectionsTestSupport.h"

#include "framework/data/XErrors.h"
#include "framework/data/XQuery.h"
#include "framework/data/XSQLStatement.h"

#include <functional>

using namespace conntest;
using tavotest::DatabaseTest;

namespace {

class ConnectionsReconnect : public DatabaseTest {
 protected:
  ProgramFolders folders;
  void SetUp() override {
    DatabaseTest::SetUp();
    if (!db) GTEST_SKIP();
    auto company = tavotest::OpenCompany(*db);
    company->ExecSQL("CREATE TABLE Prova ( Id INTEGER )");
    company->ExecSQL("INSERT INTO Prova ( Id ) VALUES ( 1 )");
  }
};

TEST_P(ConnectionsReconnect, EachKindOfUseConnectsAgainAfterTheSetUp) {
  ScopedInputs scope(folders);
  SetCompany(DatiConnessioni(), *db);
  TDMIDataBases module;
  TXDatabase& base = module.KDBBase;
  // One entry for each way of reaching the database. Each returns the number of rows in Prova, so
  // 1 shows that the statement really ran on the new connection.
  const struct Use {
    const char* what;
    std::function<int()> run;
  } uses[] = {
      {"scalar", [&] { return base.ScalarValue("SELECT COUNT(*) FROM Prova").toInt(); }},
      {"statement",
       [&] {
         XSqlStatement s(base);
         s.Prepare("SELECT COUNT(*) FROM Prova");
         s.Execute();
         // -1 stands for no row at all, which cannot be mistaken for a count.
         const int n = s.Next() ? s.Value(0).toInt() : -1;
         s.Finish();
         return n;
       }},
      {"query",
       [&] {
         TXQuery q;
         q.SetDatabase(&base);
         q.SetSQL({"SELECT Id FROM Prova"});
         q.Open();
         return q.RecordCount();
       }},
      {"transaction",
       [&] {
         // Starting the transaction is the first call on the closed connection, so this call has
         // to connect, before any statement is run.
         base.StartTransaction();
         const int n = base.ScalarValue("SELECT COUNT(*) FROM Prova").toInt();
         base.Rollback();
         return n;
       }},
  };
  for (const Use& u : uses) {
    SCOPED_TRACE(u.what);
    // Each round opens the connection first and lets the set-up close it. Otherwise the connection
    // left open by the previous round would hide a use that cannot connect by itself.
    base.Open();
    module.InizializzaConnessioniDB();
    EXPECT_FALSE(base.Connected());
    EXPECT_EQ(u.run(), 1);
    EXPECT_TRUE(base.Connected());
  }

  // A connection of its own (not the module's) still says it is closed.
  TXDatabase other;
  // Configured for the same database but never opened. Connecting on demand belongs to the
  // module's connections, so a plain one has to throw and not open quietly.
  tavotest::ConfigureConnection(other, *db, "ditta");
  try {
    other.ExecSQL("SELECT 1");
    ADD_FAILURE() << "a closed connection answered";
  } catch (const EXDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Il database non è connesso!");
  }
}

TAVO_INSTANTIATE_BACKENDS(ConnectionsReconnect);

}  // namespace
