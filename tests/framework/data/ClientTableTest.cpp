// Client tables: one located row written back with the table's own statements.
#include "framework/data/XClientTable.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "support/TestBackends.h"
#include "support/TestConnections.h"

#include <gtest/gtest.h>

namespace {

using namespace tavotest;

class ClientTableTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    if (!db) GTEST_SKIP();
    conn = OpenCompany(*db);
    conn->ExecSQL(
        "CREATE TABLE ProtIVA ( Esercizio integer NOT NULL, Registro varchar(5) NOT NULL, Numero integer, "
        "Importo numeric(15,2), Data timestamp, Note varchar(20), PRIMARY KEY ( Esercizio, Registro ) )");
    conn->ExecSQL("INSERT INTO ProtIVA VALUES ( 2024, 'A', 10, 1.5, NULL, 'x' )");
    conn->ExecSQL("INSERT INTO ProtIVA VALUES ( 2024, 'B', 20, 2.5, NULL, 'y' )");
    t.SetName("TProtIVA");
    t.SetDBConnection(conn.get());
    t.SetXTableName("dbo.ProtIVA");
    t.SetXWhereVuoto("Esercizio = -1");
  }

  int Count(const QString& where) { return conn->ScalarValue("SELECT COUNT(*) FROM ProtIVA WHERE " + where).toInt(); }

  template <class F>
  QString MessageOf(F step) {
    try {
      step();
    } catch (const XException& e) {
      return e.Message();
    }
    return "no exception";
  }

  std::unique_ptr<TXDatabase> conn;
  TXClientTable t;
};

TEST_P(ClientTableTest, LocateReadsOneRowAndWritesItBack) {
  t.Open();
  EXPECT_EQ(t.RecordCount(), 0);  // structure only
  ASSERT_TRUE(t.Locate("Esercizio;Registro", QVariantList{2024, "A"}));
  EXPECT_EQ(t.RecordCount(), 1);
  EXPECT_EQ(t.FieldByName("Numero")->AsInteger(), 10);
  t.Edit();
  t.FieldByName("Numero")->SetAsInteger(11);
  t.FieldByName("Importo")->SetAsFloat(12.75L);
  t.Post();
  // PostgreSQL gives the field names in lower case.
  EXPECT_EQ(t.UltimaIstruzione().toLower(),
            "update protiva set\rnumero = :v0,\rimporto = :v1\rwhere esercizio = :k0 and registro = :k1");
  EXPECT_EQ(Count("Registro = 'A' AND Numero = 11 AND Importo = 12.75"), 1);
  EXPECT_EQ(Count("Registro = 'B' AND Numero = 20"), 1);

  EXPECT_FALSE(t.Locate("Esercizio;Registro", QVariantList{2024, "Z"}));
  EXPECT_TRUE(t.UltimoLocateWHERE().isEmpty());
}

// Row after row the same key fields: each locate finds its own row, whether
// its values are bound or written in (an empty text), and on another table.
TEST_P(ClientTableTest, RepeatedLocatesOnTheSameKeysFindTheirOwnRows) {
  conn->ExecSQL("INSERT INTO ProtIVA VALUES ( 2024, '', 30, 0, NULL, 'z' )");
  t.Open();
  const struct {
    const char* keys;
    QVariantList values;
    int numero;  // 0: not found
  } cases[] = {
      {"Esercizio;Registro", {2024, "A"}, 10}, {"Esercizio;Registro", {2024, "B"}, 20},
      {"Esercizio;Registro", {2024, ""}, 30},  {"Esercizio;Registro", {2024, "A"}, 10},
      {"Esercizio;Registro", {2025, "A"}, 0},  {"Registro;Esercizio", {"B", 2024}, 20},
      {"Esercizio;Registro", {2024, "B"}, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.keys) + " " + c.values.value(0).toString().toStdString() + "/" +
                 c.values.value(1).toString().toStdString());
    EXPECT_EQ(t.Locate(c.keys, c.values), c.numero != 0);
    if (c.numero) {
      EXPECT_EQ(t.FieldByName("Numero")->AsInteger(), c.numero);
    }
  }
  conn->ExecSQL(
      "CREATE TABLE ProtIVA2 ( Esercizio integer NOT NULL, Registro varchar(5) NOT NULL, Numero integer, "
      "Importo numeric(15,2), Data timestamp, Note varchar(20), PRIMARY KEY ( Esercizio, Registro ) )");
  conn->ExecSQL("INSERT INTO ProtIVA2 VALUES ( 2024, 'B', 99, 0, NULL, 'w' )");
  t.Close();
  t.SetXTableName("dbo.ProtIVA2");
  ASSERT_TRUE(t.Locate("Esercizio;Registro", QVariantList{2024, "B"}));
  EXPECT_EQ(t.FieldByName("Numero")->AsInteger(), 99);
}

TEST_P(ClientTableTest, UpdateWithoutChangesRunsNothing) {
  ASSERT_TRUE(t.Locate("Esercizio;Registro", QVariantList{2024, "A"}));
  conn->ExecSQL("DELETE FROM ProtIVA WHERE Registro = 'A'");  // a statement would now touch no row
  t.Edit();
  t.Post();
  EXPECT_TRUE(t.UltimaIstruzione().isEmpty());
  t.Edit();
  t.FieldByName("Numero")->SetAsInteger(99);
  EXPECT_EQ(MessageOf([&] { t.Post(); }), "Errore in aggiornamento dati: 0 Record(s) aggiornati!");
}

TEST_P(ClientTableTest, InsertThenUpdateWithoutLocate) {
  t.Open();
  t.Append();
  t.FieldByName("Esercizio")->SetAsInteger(2025);
  t.FieldByName("Registro")->SetAsString("A");
  t.FieldByName("Numero")->SetAsInteger(1);
  t.Post();
  EXPECT_EQ(Count("Esercizio = 2025 AND Numero = 1 AND Importo = 0"), 1);  // a null number goes in as 0
  // The key comes from the table's primary key.
  t.Edit();
  t.FieldByName("Numero")->SetAsInteger(2);
  t.Post();
  EXPECT_EQ(Count("Esercizio = 2025 AND Numero = 2"), 1);
  t.Delete();
  EXPECT_EQ(Count("Esercizio = 2025"), 0);

  // Opened on every row, no row is located.
  TXClientTable all;
  all.SetName("TTutti");
  all.SetDBConnection(conn.get());
  all.SetXTableName("ProtIVA");
  all.Open();
  EXPECT_EQ(MessageOf([&] { all.Delete(); }),
            "Errore durante la cancellazione del record (Tabella: TTutti): non è stata eseguita nessuna istruzione "
            "\"Locate\"!");
}

// Row after row the same insert, while the statements kept on the
// connection are dropped (a change of the schema) and while the table moves
// to another connection and the first one goes.
TEST_P(ClientTableTest, RepeatedInsertsOutliveTheKeptStatementsAndTheirConnection) {
  auto insert = [&](TXClientTable& table, int numero) {
    table.Append();
    table.FieldByName("Esercizio")->SetAsInteger(2030);
    table.FieldByName("Registro")->SetAsString(QString::number(numero));
    table.FieldByName("Numero")->SetAsInteger(numero);
    table.Post();
  };
  t.Open();
  insert(t, 1);
  insert(t, 2);
  conn->ExecSQL("CREATE TABLE Altra ( Codice integer )");  // the kept statements go
  insert(t, 3);
  auto other = OpenCompany(*db);
  t.Close();
  t.SetDBConnection(other.get());
  conn.reset();
  t.Open();
  insert(t, 4);
  insert(t, 5);
  EXPECT_EQ(other
                ->ScalarValue("SELECT COUNT(*) FROM ProtIVA WHERE Esercizio = 2030 AND Numero = "
                              "CAST( Registro AS integer )")
                .toInt(),
            5);
  t.Close();
  t.SetDBConnection(nullptr);
}

TEST_P(ClientTableTest, RefusedOperations) {
  EXPECT_EQ(MessageOf([&] { t.Locate("Esercizio", 2024); }).left(70),
            QString("E' stato trovato più di un record in un istruzione TXClientTable.Locate!\r\rSELECT *\rFROM ProtIVA"
                    "\rWHERE Esercizio = 2024")
                .left(70));
  EXPECT_TRUE(MessageOf([&] { t.Locate("Esercizio", 2024); }).endsWith("WHERE Esercizio = 2024"));
  ASSERT_TRUE(t.Locate("Esercizio;Registro", QVariantList{2024, "B"}));
  EXPECT_EQ(MessageOf([&] { t.Next(); }), "Impossibile utilizzare il metodo Next su un oggetto XClientTable!");
  EXPECT_EQ(MessageOf([&] { t.First(); }), "Impossibile utilizzare il metodo First su un oggetto XClientTable!");
  EXPECT_EQ(MessageOf([&] { t.SetXTableName("Altro"); }),
            "E' necessario chiudere la tabella per impostare la proprietà TableName!");

  TXClientTable none;
  none.SetDBConnection(conn.get());
  EXPECT_EQ(MessageOf([&] { none.Open(); }),
            "Impossibile utilizzare un oggetto TXClientTable senza impostare la proprietà XTableName!");

  t.Close();
  t.Open();
  t.Edit();  // on an empty table: an insert
  t.Cancel();
  ASSERT_EQ(t.State(), dsBrowse);
  EXPECT_EQ(t.Lookup("Esercizio;Registro", QVariantList{2024, "B"}, "Numero").toInt(), 20);
  EXPECT_FALSE(t.Lookup("Esercizio;Registro", QVariantList{2024, "Q"}, "Numero").isValid());
}

TEST_P(ClientTableTest, EmptiedTableWritesLikeAFreshOne) {
  // Closed, emptying opens it.
  t.Svuota();
  ASSERT_TRUE(t.Active());
  ASSERT_TRUE(t.Locate("Esercizio;Registro", QVariantList{2024, "A"}));
  t.Edit();
  t.FieldByName("Note")->SetAsString("modificata");
  t.Svuota();  // the pending edit goes, nothing is written
  EXPECT_EQ(t.RecordCount(), 0);
  EXPECT_TRUE(t.UltimoLocateWHERE().isEmpty());
  EXPECT_EQ(Count("Registro = 'A' AND Note = 'x'"), 1);
  // No row is held any more: the old key cannot be deleted.
  EXPECT_NE(MessageOf([&] { t.Delete(); }), "no exception");
  EXPECT_EQ(Count("Registro = 'A'"), 1);
  // The same INSERT, kept prepared, runs row after row; a refused one is
  // not kept and the next row goes in.
  const auto insert = [&](int esercizio, const char* registro) {
    t.Svuota();
    t.Append();
    t.FieldByName("Esercizio")->SetAsInteger(esercizio);
    t.FieldByName("Registro")->SetAsString(registro);
    t.FieldByName("Numero")->SetAsInteger(esercizio);
    t.Post();
  };
  insert(2030, "A");
  insert(2031, "A");
  EXPECT_NE(MessageOf([&] { insert(2031, "A"); }), "no exception");
  if (conn->InTransaction()) conn->Rollback();
  insert(2032, "A");
  EXPECT_EQ(Count("Esercizio >= 2030 AND Numero = Esercizio"), 3);
  EXPECT_EQ(Count("Registro = 'A'"), 4);
}

TEST_P(ClientTableTest, LocateOnTheSameTextKeepsItsFieldsUntilTheStructureChanges) {
  ASSERT_TRUE(t.Locate("Esercizio;Registro", QVariantList{2024, "A"}));
  TXField* numero = t.FieldByName("Numero");
  numero->SetDisplayLabel("Numero tenuto");  // a new field would not have it
  int scrolls = 0;
  t.AfterScroll = [&](TDataSet*) { ++scrolls; };
  ASSERT_TRUE(t.Locate("Esercizio;Registro", QVariantList{2024, "B"}));
  EXPECT_EQ(t.FieldByName("Numero"), numero);  // the same field, the new row's value
  EXPECT_EQ(numero->DisplayLabel(), "Numero tenuto");
  EXPECT_EQ(numero->AsInteger(), 20);
  EXPECT_EQ(scrolls, 2);  // as an open with a row, then the Locate
  t.Edit();
  numero->SetAsInteger(21);
  t.Post();
  EXPECT_EQ(Count("Registro = 'B' AND Numero = 21"), 1);
  EXPECT_FALSE(t.Locate("Esercizio;Registro", QVariantList{2024, "Z"}));
  EXPECT_EQ(t.RecordCount(), 0);
  EXPECT_TRUE(t.UltimoLocateWHERE().isEmpty());
  t.AfterScroll = nullptr;

  // Watched, the table opens again at every Locate.
  int opens = 0;
  t.AfterOpen = [&](TDataSet*) { ++opens; };
  ASSERT_TRUE(t.Locate("Esercizio;Registro", QVariantList{2024, "A"}));
  ASSERT_TRUE(t.Locate("Esercizio;Registro", QVariantList{2024, "B"}));
  EXPECT_EQ(opens, 2);
  EXPECT_EQ(t.FieldByName("Numero")->AsInteger(), 21);
  t.AfterOpen = nullptr;

  // A new column: the fields are made again and the new one is there.
  ASSERT_TRUE(t.Locate("Esercizio;Registro", QVariantList{2024, "A"}));
  conn->ExecSQL("ALTER TABLE ProtIVA ADD Extra integer");
  conn->ExecSQL("UPDATE ProtIVA SET Extra = 7");
  ASSERT_TRUE(t.Locate("Esercizio;Registro", QVariantList{2024, "A"}));
  ASSERT_NE(t.FindField("Extra"), nullptr);
  EXPECT_EQ(t.FieldByName("Extra")->AsInteger(), 7);
  EXPECT_EQ(t.FieldByName("Numero")->AsInteger(), 10);
}

TAVO_INSTANTIATE_BACKENDS(ClientTableTest);

}  // namespace
