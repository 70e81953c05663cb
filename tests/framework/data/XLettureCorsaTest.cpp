// A batch run's kept reads, on SQLite and PostgreSQL: a second connection
// changes the rows underneath, so what is answered from memory shows.
#include "framework/data/XLettureCorsa.h"

#include "framework/data/XDatabase.h"
#include "support/TestBackends.h"
#include "support/TestConnections.h"

#include <gtest/gtest.h>

using namespace tavotest;

namespace {

class XLettureCorsaTest : public DatabaseTest {};

TEST_P(XLettureCorsaTest, KeepsReadsOfTheNamedTablesUntilAWriteOrTheEnd) {
  auto db = OpenCompany(*this->db);
  db->ExecSQL("CREATE TABLE Causali ( Codice varchar(4) NOT NULL PRIMARY KEY, Descrizione varchar(30) )");
  db->ExecSQL("CREATE TABLE Movimenti ( Codice varchar(4) NOT NULL PRIMARY KEY, Causale varchar(4) )");
  db->ExecSQL("INSERT INTO Causali ( Codice, Descrizione ) VALUES ( 'V', 'Vendita' )");
  db->ExecSQL("INSERT INTO Movimenti ( Codice, Causale ) VALUES ( 'M1', 'V' )");
  auto other = OpenCompany(*this->db);
  const QString causale = "SELECT Descrizione FROM Causali WHERE Codice = :c";
  const QString movimento = "SELECT Causale FROM Movimenti WHERE Codice = :c";
  {
    const XLettureCorsaAttive letture(*db, {"Causali"});
    EXPECT_EQ(db->ScalarValue(causale, {{"c", "V"}}).toString(), "Vendita");
    EXPECT_EQ(db->ScalarValue(movimento, {{"c", "M1"}}).toString(), "V");
    other->ExecSQL("UPDATE Causali SET Descrizione = 'Altra' WHERE Codice = 'V'");
    other->ExecSQL("UPDATE Movimenti SET Causale = 'A' WHERE Codice = 'M1'");
    // The named table's read from memory, the other one's from the database,
    // another value read afresh.
    EXPECT_EQ(db->ScalarValue(causale, {{"c", "V"}}).toString(), "Vendita");
    EXPECT_EQ(db->ScalarValue(movimento, {{"c", "M1"}}).toString(), "A");
    EXPECT_TRUE(db->ScalarValue(causale, {{"c", "X"}}).isNull());
    // A write of a named table on the run's connection forgets what was kept.
    db->ExecSQL("UPDATE Causali SET Codice = Codice WHERE Codice = 'none'");
    EXPECT_EQ(db->ScalarValue(causale, {{"c", "V"}}).toString(), "Altra");
    other->ExecSQL("UPDATE Causali SET Descrizione = 'Terza' WHERE Codice = 'V'");
    EXPECT_EQ(db->ScalarValue(causale, {{"c", "V"}}).toString(), "Altra");
    // A read that joins a table not named, or locks, is never kept.
    XLettureCorsa* kept = db->LettureCorsa();
    ASSERT_NE(kept, nullptr);
    EXPECT_FALSE(kept->DaRicordare("SELECT C.Descrizione FROM Causali C JOIN Movimenti M ON M.Causale = C.Codice"));
    EXPECT_FALSE(kept->DaRicordare("SELECT Descrizione FROM Causali, Movimenti"));
    EXPECT_FALSE(kept->DaRicordare("SELECT Descrizione FROM Causali WHERE Codice = 'V' FOR UPDATE"));
    EXPECT_FALSE(kept->DaRicordare("UPDATE Causali SET Descrizione = 'x'"));
    EXPECT_TRUE(
        kept->DaRicordare("SELECT C.Descrizione FROM Causali C WHERE C.Codice IN ( SELECT Codice FROM Causali )"));
  }
  // The run is over: the database answers.
  EXPECT_EQ(db->LettureCorsa(), nullptr);
  EXPECT_EQ(db->ScalarValue(causale, {{"c", "V"}}).toString(), "Terza");
}

TAVO_INSTANTIATE_BACKENDS(XLettureCorsaTest);

}  // namespace
