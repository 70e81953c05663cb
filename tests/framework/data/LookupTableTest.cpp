// Lookup tables: one-row searches by key, reusing the row in hand.
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XLettureCorsa.h"
#include "framework/data/XlkTable.h"
#include "support/TestBackends.h"
#include "support/TestConnections.h"

#include <gtest/gtest.h>

namespace {

using namespace tavotest;

class LookupTableTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    if (!db) GTEST_SKIP();
    conn = OpenCompany(*db);
    conn->ExecSQL(
        "CREATE TABLE MastriCCR ( Codice varchar(10) NOT NULL PRIMARY KEY, Descrizione varchar(40), "
        "Livello integer, DataIns timestamp )");
    conn->ExecSQL("INSERT INTO MastriCCR VALUES ( :c, :d, :l, :t )",
                  {{"c", "M01"}, {"d", "Cassa"}, {"l", 1}, {"t", QDateTime(QDate(2024, 3, 15), QTime(0, 0))}});
    conn->ExecSQL("INSERT INTO MastriCCR VALUES ( :c, :d, :l, :t )",
                  {{"c", "M02"}, {"d", QVariant()}, {"l", 2}, {"t", QDateTime(QDate(2024, 3, 16), QTime(0, 0))}});
    conn->ExecSQL("INSERT INTO MastriCCR VALUES ( :c, :d, :l, :t )",
                  {{"c", "M'03"}, {"d", "Banca"}, {"l", 3}, {"t", QVariant()}});
    lk.SetSQLConnection(conn.get());
    lk.SetTableName("dbo.MastriCCR.db");
    lk.AfterOpen = [this](TDataSet*) { ++selects; };
  }

  std::unique_ptr<TXDatabase> conn;
  TXlkTable lk;
  int selects = 0;
};

TEST_P(LookupTableTest, OttimizzaReadsOneKeyOnce) {
  EXPECT_EQ(lk.TableName(), "MastriCCR");
  ASSERT_TRUE(lk.Locate("Codice", "M02"));
  const int afterFirst = selects;
  EXPECT_TRUE(lk.Locate("Codice", "M02"));
  EXPECT_EQ(selects, afterFirst);
  EXPECT_EQ(lk.FieldByName("Livello")->AsInteger(), 2);

  EXPECT_TRUE(lk.Locate("Codice", "M'03"));  // the quote is doubled, not taken as SQL
  EXPECT_EQ(lk.FieldByName("Descrizione")->AsString(), "Banca");
  EXPECT_EQ(selects, afterFirst + 1);
  EXPECT_FALSE(lk.Locate("Codice", "ZZ"));
}

TEST_P(LookupTableTest, EmptyKeysRunNoQuery) {
  ASSERT_TRUE(lk.Locate("Codice", "M01"));
  const int before = selects;
  EXPECT_FALSE(lk.Locate("Codice", QVariant()));
  EXPECT_FALSE(lk.Locate("Codice", QString()));
  EXPECT_FALSE(lk.Lookup("Codice;Livello", QVariantList{QVariant(), QVariant()}, "Descrizione").isValid());
  EXPECT_EQ(selects, before);
  EXPECT_EQ(lk.FieldByName("Codice")->AsString(), "M01");  // the row in hand stays
}

TEST_P(LookupTableTest, WithoutOttimizzaTheRowIsReusedForThreeSeconds) {
  qint64 now = 100000;
  lk.TickCount = [&] { return now; };
  lk.SetOttimizza(false);
  ASSERT_TRUE(lk.Locate("Codice", "M01"));
  const int first = selects;
  now += 2999;
  EXPECT_TRUE(lk.Locate("Codice", "M01"));
  EXPECT_EQ(selects, first);
  now += 3000;
  EXPECT_TRUE(lk.Locate("Codice", "M01"));
  EXPECT_EQ(selects, first + 1);
}

TEST_P(LookupTableTest, KeyComparisonRules) {
  ASSERT_TRUE(lk.Locate("Codice", "M01"));
  const int before = selects;
  // Letter case: the row in hand matches only when asked to ignore case.
  EXPECT_TRUE(lk.Locate("Codice", "m01", loCaseInsensitive));
  EXPECT_EQ(selects, before);
  EXPECT_FALSE(lk.Lookup("Codice", "m01", "Descrizione").isValid());
  EXPECT_EQ(selects, before + 1);

  // Dates compare by day; a null key matches an empty text.
  ASSERT_TRUE(lk.Locate("Codice;DataIns", QVariantList{"M02", QDate(2024, 3, 16)}));
  EXPECT_TRUE(lk.Locate("Codice;Descrizione", QVariantList{"M02", QVariant()}));
  EXPECT_EQ(lk.LastWhere(), "Codice = 'M02' AND ( Descrizione IS NULL OR Descrizione = '' )");

  const QVariant values = lk.Lookup("Codice;Livello", QVariantList{"M01", 1}, "Descrizione;Livello");
  EXPECT_EQ(values.toList(), (QVariantList{"Cassa", 1}));
  EXPECT_EQ(lk.LastWhere(), "Codice = 'M01' AND Livello = 1");
  EXPECT_EQ(lk.Lookup("Codice", "M01", "Descrizione").toString(), "Cassa");
  EXPECT_FALSE(lk.Lookup("Codice", "ZZ", "Descrizione").isValid());

  // A number key that is not a number is refused, never put into the text.
  EXPECT_THROW(lk.Locate("Livello", "1 OR 1=1"), XException);
}

// Searches that reach the server, each after one that found nothing (so the
// row in hand never answers), with and without someone watching the open:
// the bound values find what the written ones found.
TEST_P(LookupTableTest, KeysOfEveryKindFindTheirRow) {
  struct Case {
    const char* fields;
    QVariant values;
    const char* found;  // the Codice of the row, empty when none
  };
  const QDateTime morning(QDate(2024, 3, 16), QTime(10, 30));
  const Case cases[] = {
      {"Codice", "M'03", "M'03"},
      {"Codice", "m01", ""},  // the server compares the letter case
      {"Codice;DataIns", QVariantList{"M02", QDate(2024, 3, 16)}, "M02"},
      {"Codice;DataIns", QVariantList{"M02", morning}, "M02"},  // by day
      {"Codice;DataIns", QVariantList{"M02", QDate(2024, 3, 17)}, ""},
      {"DataIns", QDate(2024, 3, 15), "M01"},
      {"Livello", 2, "M02"},
      {"Livello", "3", "M'03"},
      {"Livello", 2.0, "M02"},
      {"Livello", qlonglong(1), "M01"},
      {"Livello", 2.5, ""},
      {"Codice;Descrizione", QVariantList{"M02", QVariant()}, "M02"},
      {"Codice;Descrizione", QVariantList{"M01", QString()}, ""},
      {"Codice;Livello", QVariantList{"M'03", 3}, "M'03"},
      {"Codice;Livello", QVariantList{"M'03", 2}, ""},
      {"Descrizione;DataIns", QVariantList{"Banca", QVariant()}, "M'03"},
  };
  for (const bool watched : {true, false}) {
    if (!watched) lk.AfterOpen = nullptr;
    for (size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      SCOPED_TRACE(testing::Message() << (watched ? "watched, case " : "case ") << i << " " << c.fields);
      ASSERT_FALSE(lk.Locate("Codice", "ZZ"));
      const bool expected = *c.found != 0;
      EXPECT_EQ(lk.Locate(c.fields, c.values), expected);
      if (expected) {
        EXPECT_EQ(lk.FieldByName("Codice")->AsString(), c.found);
      }
      ASSERT_FALSE(lk.Locate("Codice", "ZZ"));
      EXPECT_EQ(lk.Lookup(c.fields, c.values, "Codice").toString(), c.found);
    }
  }
}

// Nobody watching its open: a search that returns the columns of the last
// open keeps the fields (whoever holds one reads the new row through it) and,
// the values being bound, one statement serves every key of the same search.
TEST_P(LookupTableTest, SearchesKeepTheFieldsAndTheirStatement) {
  lk.AfterOpen = nullptr;
  ASSERT_FALSE(lk.Locate("Codice", "ZZ"));
  ASSERT_TRUE(lk.Locate("Codice", "M01"));
  TXField* descrizione = lk.FieldByName("Descrizione");
  TXField* livello = lk.FieldByName("Livello");
  const int kept = conn->KeptStatementCount();
  const std::pair<const char*, const char*> steps[] = {
      {"M'03", "Banca"}, {"ZZ", nullptr}, {"M02", ""}, {"M01", "Cassa"}};
  for (const auto& [key, text] : steps) {
    SCOPED_TRACE(key);
    EXPECT_EQ(lk.Locate("Codice", key), text != nullptr);
    EXPECT_EQ(lk.FieldByName("Descrizione"), descrizione);
    EXPECT_EQ(descrizione->AsString(), text ? text : "");
    EXPECT_EQ(conn->KeptStatementCount(), kept);
  }
  // Another search of the same table: its own statement, the same fields.
  EXPECT_EQ(lk.Lookup("Livello;Codice", QVariantList{2, "M02"}, "Livello").toInt(), 2);
  EXPECT_EQ(lk.FieldByName("Livello"), livello);
  EXPECT_EQ(livello->AsInteger(), 2);

  // A changed row is read again, not kept from before.
  conn->ExecSQL("UPDATE MastriCCR SET Descrizione = 'Cassa contanti' WHERE Codice = 'M01'");
  ASSERT_TRUE(lk.Locate("Codice", "M01"));
  EXPECT_EQ(descrizione->AsString(), "Cassa contanti");
}

// Columns that changed since the last open give the table new fields, as a
// close and an open do; a search that fails leaves it closed.
TEST_P(LookupTableTest, ChangedColumnsAndFailedSearches) {
  lk.AfterOpen = nullptr;
  ASSERT_TRUE(lk.Locate("Codice", "M01"));
  EXPECT_EQ(lk.FindField("Note"), nullptr);
  conn->ExecSQL("ALTER TABLE MastriCCR ADD Note varchar(20)");
  conn->ExecSQL("UPDATE MastriCCR SET Note = 'seconda' WHERE Codice = 'M02'");
  ASSERT_TRUE(lk.Locate("Codice", "M02"));
  ASSERT_NE(lk.FindField("Note"), nullptr);
  EXPECT_EQ(lk.FieldByName("Note")->AsString(), "seconda");
  EXPECT_EQ(lk.FieldByName("Livello")->AsInteger(), 2);

  conn->ExecSQL("DROP TABLE MastriCCR");
  EXPECT_THROW(lk.Locate("Codice", "M01"), std::exception);
  EXPECT_FALSE(lk.Active());
}

// An open lookup keeps its row, not its statement: another connection's
// write commits meanwhile (on SQLite an unfinished read would hold the
// file's shared lock and refuse that commit).
TEST_P(LookupTableTest, AnOpenLookupLetsAnotherConnectionCommit) {
  auto other = OpenCompany(*db);
  for (const char* key : {"", "M01", "M'03"}) {
    SCOPED_TRACE(key);
    // The last search runs without anyone watching the open: the fields stay.
    if (QByteArray(key) == "M'03")
      lk.AfterOpen = nullptr;
    else
      lk.Close();
    if (*key) {
      ASSERT_TRUE(lk.Locate("Codice", key));
    } else {
      lk.Open();
    }
    ASSERT_TRUE(lk.Active());
    const QString inHand = lk.FieldByName("Codice")->AsString();
    EXPECT_FALSE(inHand.isEmpty());
    other->StartWriteTransaction();
    other->ExecSQL("UPDATE MastriCCR SET Livello = Livello + 1 WHERE Codice = 'M02'");
    EXPECT_NO_THROW(other->Commit());
    if (other->InTransaction()) other->Rollback();
    EXPECT_EQ(lk.FieldByName("Codice")->AsString(), inHand);
  }
  EXPECT_EQ(conn->ScalarValue("SELECT Livello FROM MastriCCR WHERE Codice = 'M02'").toInt(), 5);
}

// In a run that keeps the reads of the table, a key found missing is not
// asked again (a row another connection adds meanwhile stays unseen) until
// the run's connection writes the table; outside the run every miss asks.
TEST_P(LookupTableTest, ARunAsksForAMissingKeyOnceUntilItWritesTheTable) {
  auto other = OpenCompany(*db);
  const auto add = [&](const char* code) {
    other->ExecSQL("INSERT INTO MastriCCR ( Codice, Livello ) VALUES ( :c, 9 )", {{"c", code}});
  };
  {
    const XLettureCorsaAttive run(*conn, {"MastriCCR"});
    EXPECT_FALSE(lk.Locate("Codice", "N01"));
    const int afterMiss = selects;
    add("N01");
    EXPECT_FALSE(lk.Locate("Codice", "N01"));
    EXPECT_EQ(selects, afterMiss);
    EXPECT_FALSE(lk.Locate("Codice", "N02")) << "another key is asked";
    EXPECT_EQ(selects, afterMiss + 1);
    // A row in hand is never answered by a miss kept for another key.
    ASSERT_TRUE(lk.Locate("Codice", "M01"));
    EXPECT_EQ(lk.FieldByName("Livello")->AsInteger(), 1);
    conn->ExecSQL("UPDATE MastriCCR SET Descrizione = 'Cassa' WHERE Codice = 'M01'");
    EXPECT_FALSE(lk.Locate("Codice", "N02"));
    ASSERT_TRUE(lk.Locate("Codice", "N01"));
    EXPECT_EQ(lk.FieldByName("Livello")->AsInteger(), 9);
  }
  EXPECT_FALSE(lk.Locate("Codice", "N03"));
  add("N03");
  EXPECT_TRUE(lk.Locate("Codice", "N03"));
}

TEST_P(LookupTableTest, RenamingAnOpenTableIsRefused) {
  lk.Open();
  try {
    lk.SetTableName("Altro");
    FAIL();
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), "E' necessario chiudere la tabella per impostare la proprietà TableName!");
  }
}

TAVO_INSTANTIATE_BACKENDS(LookupTableTest);

TEST(LookupTableText, SqlServerBatchAroundTheSelect) {
  TXDatabase server;
  server.SetTipoDataBase(tdbSQLServer);
  TXlkTable lk;
  lk.SetSQLConnection(&server);
  lk.SetTableName("dbo.MastriCCR.db");
  EXPECT_EQ(lk.CommandText(), "SET ROWCOUNT 1\rSELECT *\rFROM MastriCCR\rSET ROWCOUNT 0");
  lk.SetNoLock(true);
  lk.SetTableName("Clienti");
  EXPECT_EQ(lk.CommandText(), "SET ROWCOUNT 1\rSELECT *\rFROM Clienti WITH(NOLOCK)\rSET ROWCOUNT 0");
}

}  // namespace

// Decimal and float keys: the server's condition and the row in hand's check
// agree, so the row found is the row asked for (a decimal key once had no
// condition at all, and a float key never matched the double it found).
TEST_P(LookupTableTest, DecimalAndFloatKeysFindTheirRow) {
  conn->ExecSQL("CREATE TABLE PrezziLk ( Codice varchar(10), Prezzo decimal(19,6), Peso float )");
  conn->ExecSQL("INSERT INTO PrezziLk VALUES ( 'A', 1.5, 0.3 )");
  conn->ExecSQL("INSERT INTO PrezziLk VALUES ( 'B', 2.25, 0.7 )");
  TXlkTable prezzi;
  prezzi.SetSQLConnection(conn.get());
  prezzi.SetTableName("PrezziLk");
  const struct {
    const char* fields;
    QVariant values;
    const char* found;
  } cases[] = {
      {"Prezzo", 2.25, "B"},
      {"Prezzo", "1.5", "A"},
      {"Prezzo", 1.75, ""},
      {"Peso", 0.3, "A"},
      {"Peso", 0.7, "B"},
      {"Peso", 0.5, ""},
      {"Prezzo;Peso", QVariantList{1.5, 0.3}, "A"},
      {"Prezzo;Peso", QVariantList{1.5, 0.7}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields + std::string(" ") + c.values.toString().toStdString());
    ASSERT_FALSE(prezzi.Locate("Codice", "ZZ"));
    EXPECT_EQ(prezzi.Locate(c.fields, c.values), *c.found != 0);
    EXPECT_EQ(prezzi.Lookup(c.fields, c.values, "Codice").toString(), c.found);
  }
}
