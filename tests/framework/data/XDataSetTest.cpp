/*
 * Runs the datasets against a database and checks both sides: the rows a dataset holds and what
 * SQL on the connection finds afterwards. The fixture writes a small dictionary, creates two
 * tables from it and opens the connection the datasets borrow. Query tests cover statement reuse,
 * templates, sorting, procedures and the form of stored values. Editing tests follow a change from
 * Post, which puts it in the local change log, through ApplyUpdates, which sends the log under an
 * error limit. Notifier and data events are shared state, so tests that replace a notifier or add
 * an event handler undo it.
 */
#include "framework/data/XClientDataSet.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XNotifier.h"
#include "framework/data/XQuery.h"
#include "framework/data/XReservations.h"
#include "framework/data/XSQLStatement.h"
#include "framework/data/XSchema.h"
#include "framework/data/XTable.Events.h"
#include "support/TestConnections.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// A small dictionary: articles with a six-digit numeric code that cannot be
// edited, a required description, a counter, a price, a group code, the row
// version and a replication column; and the groups.
const char* kArticoli =
    "_VERSIONE_=1\n"
    "Codice=0|6|0|1|0|1|||1|0|0|1|1|||||Codice articolo\n"
    "Descrizione=0|40|0|1|1|1|||0|0|0|0|0|||||Descrizione articolo\n"
    "Tipo=1|0|0|1|1|0|||0|0|0|0|0||0|||Tipo articolo\n"
    "Numero=2|0|0|1|1|0|||0|0|0|0|0||+++|||Numero progressivo\n"
    "Prezzo=5|15|5|1|1|0|||0|0|0|0|0||0|||Prezzo\n"
    "Gruppo=0|4|0|1|1|0|||0|0|0|1|1|||||Gruppo merceologico\n"
    "BRVRowVersion=2|0|0|0|1|0|||0|0|0|0|0||0|||Versione\n"
    "SysRowId=0|40|0|0|1|0|||0|0|0|0|0|||||Replica\n"
    "DataUltima=6|0|0|1|1|0|||0|0|0|0|0|||||Ultima modifica\n"
    "KEY.1=U;Codice\n";
// Gruppi and Articoli both have columns called Gruppo and Descrizione. The join used by the
// editing tests depends on that: its DescGruppo must not be mistaken for a column of Articoli.
const char* kGruppi =
    "_VERSIONE_=1\n"
    "Gruppo=0|4|0|1|1|1|||0|0|0|1|1|||||Gruppo\n"
    "Descrizione=0|30|0|1|1|0|||0|0|0|0|0|||||Descrizione gruppo\n"
    "KEY.1=U;Gruppo\n";

// conn belongs to the fixture; the datasets made by the tests hold plain pointers to it or find it
// by its name, GlobalDatabase, in either letter case.
class XDataSetTest : public tavotest::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    if (!db) GTEST_SKIP();
    const QString diz = db->folder + QStringLiteral("/diz/");
    QDir().mkpath(diz);
    writeFile(diz + "Articoli.deft", kArticoli);
    writeFile(diz + "Gruppi.deft", kGruppi);
    conn = tavotest::OpenCompany(*db);
    conn->SetDatabaseName(QStringLiteral("GlobalDatabase"));
    conn->SetPathDizionario(diz);
    // The tables are created from the same descriptor files that the datasets later read, in the
    // SQL of the backend under test, so columns and dictionary cannot drift apart.
    for (const char* table : {"Articoli", "Gruppi"}) {
      TXTabellaDef def;
      ASSERT_TRUE(def.Apri(diz + table + ".deft", QString()));
      for (const QString& sql : SchemaTableDDL(def, table, conn->TipoDataBase())) conn->ExecSQL(sql);
    }
    exec("INSERT INTO Gruppi (Gruppo, Descrizione) VALUES ('G1', 'Primo'), ('G2', 'Secondo')");
    // The expected results rest on these rows: 000001 and 000002 have Tipo 1, 000001 and 000003
    // belong to G1, and the prices add up to 1.75 for Tipo 1.
    exec(
        "INSERT INTO Articoli (Codice, Descrizione, Tipo, Numero, Prezzo, Gruppo, BRVRowVersion, SysRowId) VALUES "
        "('000001', 'Vite', 1, 1, 1.5, 'G1', 1, 'r1'), ('000002', 'Dado', 1, 2, 0.25, 'G2', 1, 'r2'), "
        "('000003', 'Rondella', 2, 3, 0.1, 'G1', 1, 'r3')");
  }
  // The connection has to go before the base class tears down the database behind it. After a
  // skipped SetUp conn is null and the reset does nothing.
  void TearDown() override {
    conn.reset();
    DatabaseTest::TearDown();
  }
  static void writeFile(const QString& path, const char* text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  void exec(const QString& sql) { conn->ExecSQL(sql); }
  QVariant scalar(const QString& sql) { return conn->ScalarValue(sql); }
  // A second connection on the same company database.
  std::unique_ptr<TXDatabase> other() {
    // This connection gets no dictionary path and no name here, so it acts on the data just as
    // another user's plain SQL would.
    auto c = std::make_unique<TXDatabase>();
    tavotest::ConfigureConnection(*c, *db);
    c->Open();
    return c;
  }
  std::unique_ptr<TXDatabase> conn;
};

TEST_P(XDataSetTest, SqlDataSetReadsForwardAndCountsRows) {
  TXSQLDataSet q;
  q.SetSQLConnection(conn.get());
  // Both uses of :t share one parameter, looked up without regard to case. With 1 the condition
  // finds 000001 and 000002 by Tipo, and 000001 again by Numero.
  q.SetCommandText("SELECT Codice, Prezzo FROM Articoli\nWHERE Tipo = :t OR Numero = :t\nORDER BY Codice");
  ASSERT_EQ(q.Params().Count(), 1);
  q.ParamByName("T")->SetAsInteger(1);
  q.Open();
  QStringList codes;
  for (; !q.Eof(); q.Next()) codes << q.FieldByName("codice")->AsString();
  EXPECT_EQ(codes, QStringList({"000001", "000002"}));
  EXPECT_EQ(q.XRecordCount(), 2);
  q.Close();

  q.SetCommandText("UPDATE Articoli SET Prezzo = Prezzo * 2 WHERE Tipo = :t");
  q.ParamByName("t")->SetAsInteger(1);
  EXPECT_EQ(q.ExecSQL(), 2);
  EXPECT_EQ(XVariantToFloat(scalar("SELECT Prezzo FROM Articoli WHERE Codice = '000002'")), 0.5L);

  TXSQLDataSet proc;
  proc.SetSQLConnection(conn.get());
  proc.SetCommandType(ctStoredProc);
  proc.SetCommandText("spGetContatore");
  // -1 stands for a count that is not available, here for a stored procedure that has not been
  // opened; 0 would mean no rows.
  EXPECT_EQ(proc.XRecordCount(), -1);
}

TEST_P(XDataSetTest, SqlDataSetStatementsStayPreparedOnTheirConnection) {
  const QString sql = "SELECT Codice FROM Articoli WHERE Tipo = :t ORDER BY Codice";
  // The Close at the end matters: it gives the statement back to the connection, where the next
  // dataset with the same text can take it.
  auto codes = [&](TXSQLDataSet& q, int tipo) {
    q.ParamByName("t")->SetAsInteger(tipo);
    q.Open();
    QStringList out;
    for (; !q.Eof(); q.Next()) out << q.FieldByName("Codice")->AsString();
    q.Close();
    return out;
  };
  TXSQLDataSet a, b;
  for (TXSQLDataSet* q : {&a, &b}) {
    q->SetSQLConnection(conn.get());
    q->SetCommandText(sql);
  }
  const QStringList tipo1 = codes(a, 1);
  EXPECT_EQ(tipo1, QStringList({"000001", "000002"}));
  EXPECT_EQ(conn->KeptStatementCount(), 1);
  // Another dataset of the same text takes the kept statement, new values bound.
  EXPECT_EQ(codes(b, 2).size() + tipo1.size(), size_t(3));
  EXPECT_EQ(conn->KeptStatementCount(), 1);
  // Two open at once each have their own.
  a.ParamByName("t")->SetAsInteger(1);
  b.ParamByName("t")->SetAsInteger(1);
  a.Open();
  b.Open();
  EXPECT_EQ(a.FieldByName("Codice")->AsString(), "000001");
  // b reads its own first row although a is open on the same text; sharing one statement would let
  // one cursor disturb the other. After both close, one statement is kept, not two.
  EXPECT_EQ(b.FieldByName("Codice")->AsString(), "000001");
  a.Close();
  b.Close();
  EXPECT_EQ(conn->KeptStatementCount(), 1);
  // A failing statement is not kept.
  a.SetCommandText("SELECT Inesistente FROM Articoli WHERE Tipo = :t");
  a.ParamByName("t")->SetAsInteger(1);
  EXPECT_ANY_THROW(a.Open());
  EXPECT_EQ(conn->KeptStatementCount(), 1);
  // A schema change and a new connection forget them.
  conn->ExecSQL("CREATE TABLE Prova ( Id INTEGER )");
  EXPECT_EQ(conn->KeptStatementCount(), 0);
  EXPECT_EQ(codes(b, 1), tipo1);
  conn->Close();
  EXPECT_EQ(conn->KeptStatementCount(), 0);
  conn->Open();
  // The dataset keeps its text and parameters, so it prepares the statement again by itself after
  // the connection was closed and reopened.
  EXPECT_EQ(codes(b, 1), tipo1);
}

TEST_P(XDataSetTest, QueryTemplateParametersCaptionsAndHiddenColumns) {
  TXQuery q;
  q.SetDatabaseName("globaldatabase");
  // A braced line is optional. With an empty order its whole line is dropped, which leaves two
  // lines; with Codice DESC the third appears.
  q.SetXSQL({"SELECT * FROM Articoli", "{WHERE XWHERE}", "{ORDER BY XORDERBY}"});
  q.ImpostaSQL("WHERE Tipo = :Tipo", "");
  EXPECT_EQ(q.SQL(), QStringList({"SELECT * FROM Articoli", "WHERE Tipo = :Tipo"}));
  q.ParamByName("tipo")->SetAsInteger(1);
  q.ImpostaSQL("WHERE Tipo = :Tipo", "Codice DESC");
  EXPECT_EQ(q.SQL().size(), 3);
  EXPECT_EQ(q.ParamByName("TIPO")->AsInteger(), 1);  // kept across the change of SQL
  EXPECT_EQ(q.ParamByName("Inesistente"), nullptr);
  q.Open();
  EXPECT_EQ(q.RecordCount(), 2);
  EXPECT_EQ(q.FieldByName("Codice")->AsString(), "000002");
  EXPECT_EQ(q.FieldByName("Codice")->FieldName(), "Codice");  // re-cased on PostgreSQL
  EXPECT_EQ(q.FieldByName("Descrizione")->DisplayLabel(), "Descrizione articolo");
  EXPECT_EQ(q.GetCaptionCampo("Prezzo"), "Prezzo");
  EXPECT_EQ(q.FindField("SysRowId"), nullptr);
  EXPECT_EQ(q.XGetRecordCount(), 2);
  exec("UPDATE Articoli SET Tipo = 1 WHERE Codice = '000003'");
  // Refresh runs the statement again with Tipo still 1. The row just moved to Tipo 1 joins the
  // other two, and the later update therefore touches 3 rows.
  q.Refresh();
  EXPECT_EQ(q.RecordCount(), 3);
  try {
    q.ImpostaSQL("", "");
    FAIL() << "SQL set on an open query";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), "Impossibile impostare l'SQL per una query aperta!");
  }
  q.Close();

  TXQuery cmd;
  cmd.SetDatabaseName("GlobalDatabase");
  cmd.SetSQLText("UPDATE Articoli SET Tipo = :nuovo WHERE Tipo = :vecchio");
  cmd.ParamByName("nuovo")->SetAsInteger(3);
  cmd.ParamByName("vecchio")->SetAsInteger(1);
  EXPECT_EQ(cmd.ExecSQL(), 3);
  EXPECT_EQ(cmd.RowsAffected(), 3);
}

TEST_P(XDataSetTest, DataEventsHearEveryFrameworkDatasetBeforeItsOwnHandler) {
  QStringList heard;
  int key = 0;
  // The address of key serves as the handle under which the handler is added and removed. The
  // handler refers to heard, a local, so it must be removed before the test ends.
  DataEvents().AfterOpen().Add(&key, [&](TDataSet* ds) { heard << "data:" + ds->Name(); });
  TXQuery q;
  q.SetName("qArticoli");
  q.SetDatabaseName("GlobalDatabase");
  q.SetSQLText("SELECT Codice FROM Articoli");
  q.AfterOpen = [&](TDataSet* ds) { heard << "own:" + ds->Name(); };
  q.Open();
  DataEvents().AfterOpen().Remove(&key);
  // The internal SQL dataset is a framework dataset too.
  EXPECT_EQ(heard, QStringList({"data:DataSet", "data:qArticoli", "own:qArticoli"}));
}

TEST_P(XDataSetTest, GridSortCreatesTwoIndexesAndReusesTheFirst) {
  TXQuery q;
  q.SetDatabaseName("GlobalDatabase");
  q.SetSQLText("SELECT Codice, Descrizione FROM Articoli");
  q.Open();
  TXField* d = q.FieldByName("Descrizione");
  EXPECT_EQ(q.SortBy(d), dstAscending);
  EXPECT_EQ(q.IndexName(), "GridSortIndex_1");
  q.First();
  EXPECT_EQ(q.FieldByName("Descrizione")->AsString(), "Dado");
  // Sorting by the same field again turns the direction and builds a second index; the third sort
  // goes back to the first one. The descriptions run Dado, Rondella, Vite, so the first row tells
  // the direction.
  EXPECT_EQ(q.SortBy(d), dstDescending);
  EXPECT_EQ(q.IndexName(), "GridSortIndex_2");
  q.First();
  EXPECT_EQ(q.FieldByName("Descrizione")->AsString(), "Vite");
  EXPECT_EQ(q.SortBy(d), dstAscending);
  EXPECT_EQ(q.IndexName(), "GridSortIndex_1");
  q.Close();
  q.Open();
  EXPECT_EQ(q.IndexName(), "");
  EXPECT_EQ(q.SortBy(q.FieldByName("Codice")), dstAscending);
  EXPECT_EQ(q.IndexName(), "GridSortIndex_1");
}

// Derives from XDataSetTest for its data, not its tests: in GoogleTest a test belongs to the suite
// it names, so this class is instantiated separately at the end.
class ClientDataSetTest : public XDataSetTest {
 protected:
  // Sorting by Codice makes 000001 the current record after Open, which tests that call Edit
  // straight away depend on. DescGruppo is an alias of a column of Gruppi, so it must not be
  // written back with the article.
  void openJoin(TXClientDataSet& cds) {
    cds.SetName("cdsArticoli");
    cds.SetDBConnection(conn.get());
    cds.SetCommandText(
        "SELECT A.Codice, A.Descrizione, A.Tipo, A.Numero, A.Prezzo, A.Gruppo, A.BRVRowVersion, A.DataUltima, "
        "G.Descrizione AS DescGruppo\nFROM Articoli A LEFT JOIN Gruppi G ON G.Gruppo = A.Gruppo\nORDER BY A.Codice");
    cds.Open();
  }
  // Gives the text of an XException, or an empty string when the step passes; other exceptions
  // escape and fail the test. Comparing with a text therefore also proves that the step threw.
  static QString messageOf(const std::function<void()>& step) {
    try {
      step();
    } catch (const XException& e) {
      return e.Message();
    }
    return {};
  }
};

TEST_P(ClientDataSetTest, DictionaryRulesWhileEditing) {
  TXClientDataSet cds;
  openJoin(cds);
  TXField* codice = cds.FieldByName("Codice");
  EXPECT_EQ(codice->DisplayLabel(), "Codice articolo");
  EXPECT_TRUE(codice->ReadOnly());  // not editable: locked in browse and edit
  cds.Edit();
  EXPECT_TRUE(codice->ReadOnly());
  cds.Cancel();

  cds.Append();
  EXPECT_FALSE(codice->ReadOnly());  // free while inserting
  const int first = cds.FieldByName("Numero")->AsInteger();
  EXPECT_GT(first, 0);
  // The code is numeric and six wide in the dictionary, so digits are padded: 42 becomes 000042.
  // With a letter, as in 4A, the text is left as typed.
  codice->SetAsString("42");
  EXPECT_EQ(codice->AsString(), "000042");
  codice->SetAsString("4A");
  EXPECT_EQ(codice->AsString(), "4A");
  // Refused already at the assignment, so a bad code does not wait for Post; the message uses the
  // caption Gruppo merceologico, not the field name.
  EXPECT_EQ(messageOf([&] { cds.FieldByName("Gruppo")->SetAsString("G'1"); }),
            "Il campo \"Gruppo merceologico\" non può contenere caratteri speciali come ad esempio l'apostrofo ed i "
            "doppi apici!");
  cds.FieldByName("Gruppo")->SetAsString("g1  ");
  EXPECT_EQ(cds.FieldByName("Gruppo")->AsString(), "g1");  // trailing blanks trimmed
  // Clearing Prezzo or Descrizione leaves an empty value, not a null. For DataUltima it is the
  // other way round: the zero date is stored as null.
  cds.FieldByName("Prezzo")->Clear();
  EXPECT_FALSE(cds.FieldByName("Prezzo")->IsNull());
  cds.FieldByName("Prezzo")->SetAsFloat(2.1234567891L);
  EXPECT_NEAR(double(cds.FieldByName("Prezzo")->AsFloat()), 2.123457, 1e-12);
  cds.FieldByName("Descrizione")->Clear();
  EXPECT_FALSE(cds.FieldByName("Descrizione")->IsNull());
  cds.FieldByName("DataUltima")->SetAsDateTime(QDateTime(QDate(2024, 5, 6), QTime(0, 0)));
  EXPECT_FALSE(cds.FieldByName("DataUltima")->IsNull());
  cds.FieldByName("DataUltima")->SetAsDateTime(XZeroDateTime());
  EXPECT_TRUE(cds.FieldByName("DataUltima")->IsNull());
  codice->SetAsString("42");
  // Descrizione was cleared to an empty text above, and for a required field that counts as null.
  // The refusal leaves the new record open, so it can be completed and posted.
  EXPECT_EQ(messageOf([&] { cds.Post(); }), "Il campo \"Descrizione articolo\" non può contenere un valore nullo!");
  EXPECT_EQ(cds.State(), dsInsert);
  cds.FieldByName("Descrizione")->SetAsString("Bullone");
  cds.Post();
  EXPECT_TRUE(codice->ReadOnly());
  cds.Append();
  EXPECT_GT(cds.FieldByName("Numero")->AsInteger(), first);  // the next counter
  cds.Cancel();

  TXClientDataSet closed;
  EXPECT_EQ(messageOf([&] { closed.GetContatore(); }), "Impossibile ricavare il contatore: l'oggetto non è attivo.");
}

TEST_P(ClientDataSetTest, ApplyUpdatesWritesKeyedChangesAndRefusesStaleOnes) {
  TXClientDataSet cds;
  openJoin(cds);
  // Insert, update (also the joined column, which belongs to another table), delete.
  cds.Append();
  cds.FieldByName("Codice")->SetAsString("7");
  cds.FieldByName("Descrizione")->SetAsString("Chiodo");
  cds.FieldByName("Gruppo")->SetAsString("G2");
  cds.Post();
  ASSERT_TRUE(cds.Locate("Codice", "000001"));
  cds.Edit();
  cds.FieldByName("Prezzo")->SetAsFloat(1.75L);
  // Neither this assignment nor the next may reach the database: DescGruppo comes from Gruppi, and
  // the row version is the server's to keep. The 99 would overwrite the server's 2 if the version
  // were saved.
  cds.FieldByName("DescGruppo")->SetAsString("Cambiata solo qui");
  cds.FieldByName("BRVRowVersion")->SetAsInteger(99);
  cds.Post();
  ASSERT_TRUE(cds.Locate("Codice", "000003"));
  cds.Delete();
  // The server moves the row version meanwhile: it is neither compared nor written.
  exec("UPDATE Articoli SET BRVRowVersion = 2 WHERE Codice = '000001'");
  // The argument is the number of errors allowed and the result the number that occurred. The one
  // call sends the insert, the update and the delete.
  EXPECT_EQ(cds.ApplyUpdates(0), 0);
  EXPECT_EQ(cds.ChangeCount(), 0);
  EXPECT_EQ(scalar("SELECT Descrizione FROM Articoli WHERE Codice = '000007'").toString(), "Chiodo");
  EXPECT_EQ(XVariantToFloat(scalar("SELECT Prezzo FROM Articoli WHERE Codice = '000001'")), 1.75L);
  EXPECT_EQ(scalar("SELECT BRVRowVersion FROM Articoli WHERE Codice = '000001'").toInt(), 2);
  EXPECT_EQ(scalar("SELECT Descrizione FROM Gruppi WHERE Gruppo = 'G1'").toString(), "Primo");
  // DescGruppo's source column is also called Descrizione, so a save that matched by that name
  // would have overwritten this text.
  EXPECT_EQ(scalar("SELECT Descrizione FROM Articoli WHERE Codice = '000001'").toString(), "Vite");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Articoli WHERE Codice = '000003'").toInt(), 0);

  // Another user changes a row this dataset changes too: an error, not an overwrite.
  auto second = other();
  // The other user touches Descrizione, this dataset only Prezzo. It still counts as a conflict,
  // since the update also compares columns that were not edited here.
  second->ExecSQL("UPDATE Articoli SET Descrizione = 'Vite zincata' WHERE Codice = '000001'");
  ASSERT_TRUE(cds.Locate("Codice", "000001"));
  cds.Edit();
  cds.FieldByName("Prezzo")->SetAsFloat(9);
  cds.Post();
  ASSERT_TRUE(cds.Locate("Codice", "000002"));
  cds.Edit();
  cds.FieldByName("Prezzo")->SetAsFloat(3);
  cds.Post();
  EXPECT_EQ(cds.ApplyUpdates(0), 1);
  EXPECT_EQ(cds.ChangeCount(), 2);  // nothing applied: over the limit, all rolled back
  EXPECT_EQ(cds.LastApplyErrors(), QStringList{"Il record è stato modificato o eliminato da un altro utente."});
  EXPECT_EQ(XVariantToFloat(scalar("SELECT Prezzo FROM Articoli WHERE Codice = '000001'")), 1.75L);
  EXPECT_EQ(XVariantToFloat(scalar("SELECT Prezzo FROM Articoli WHERE Codice = '000002'")), 0.25L);

  // With errors allowed the other change goes through; refresh takes the server's row.
  cds.OnReconcileError = [](TXDataSet*, const EUpdateError&, TUpdateKind kind, TReconcileAction& action) {
    EXPECT_EQ(kind, ukModify);
    action = raRefresh;
  };
  // A negative limit allows any number of errors. The result still counts the conflict, although
  // raRefresh settles it by dropping the local price 9 in favour of the server's row, which is why
  // no change is left.
  EXPECT_EQ(cds.ApplyUpdates(-1), 1);
  EXPECT_EQ(cds.ChangeCount(), 0);
  EXPECT_EQ(XVariantToFloat(scalar("SELECT Prezzo FROM Articoli WHERE Codice = '000002'")), 3.0L);
  ASSERT_TRUE(cds.Locate("Codice", "000001"));
  EXPECT_EQ(cds.FieldByName("Descrizione")->AsString(), "Vite zincata");
  EXPECT_EQ(cds.FieldByName("Prezzo")->AsFloat(), 1.75L);

  // Values lowered are changes like any other.
  cds.OnReconcileError = nullptr;
  ASSERT_TRUE(cds.Locate("Codice", "000002"));
  cds.Edit();
  cds.FieldByName("Prezzo")->SetAsFloat(2.5L);
  cds.FieldByName("Tipo")->SetAsInteger(0);
  cds.Post();
  EXPECT_EQ(cds.ApplyUpdates(0), 0);
  EXPECT_EQ(XVariantToFloat(scalar("SELECT Prezzo FROM Articoli WHERE Codice = '000002'")), 2.5L);
  EXPECT_EQ(scalar("SELECT Tipo FROM Articoli WHERE Codice = '000002'").toInt(), 0);
  // A key that names several rows (000002 and 000007 are both of G2): refused, nothing written.
  cds.SetUpdateMode(upWhereKeyOnly);
  TXField* codiceKey = cds.FieldByName("Codice");
  TXField* gruppoKey = cds.FieldByName("Gruppo");
  const TProviderFlags codiceFlags = codiceKey->ProviderFlags(), gruppoFlags = gruppoKey->ProviderFlags();
  // The key is moved from Codice to Gruppo for this step, and under upWhereKeyOnly the update then
  // looks for Gruppo = 'G2' alone. The current record is still 000002. The saved flags are put
  // back afterwards, or the later steps would go on with the wrong key.
  codiceKey->SetProviderFlags(codiceFlags & ~TProviderFlags(pfInKey));
  gruppoKey->SetProviderFlags(gruppoFlags | pfInKey);
  cds.Edit();
  cds.FieldByName("Descrizione")->SetAsString("Dado nuovo");
  cds.Post();
  EXPECT_EQ(cds.ApplyUpdates(0), 1);
  EXPECT_EQ(cds.LastApplyErrors(), QStringList{"Aggiornamento annullato: la condizione individua più di un record."});
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Articoli WHERE Gruppo = 'G2' AND Descrizione = 'Dado nuovo'").toInt(), 0);
  codiceKey->SetProviderFlags(codiceFlags);
  gruppoKey->SetProviderFlags(gruppoFlags);
  // Given up, the edited rows have their values and state back.
  ASSERT_TRUE(cds.Locate("Codice", "000001"));
  cds.Edit();
  cds.FieldByName("Prezzo")->SetAsFloat(4);
  cds.Post();
  // Undoes the refused description of 000002 along with the new price of 000001. The price goes
  // back to 1.75, the value last known from the server, not to the 1.5 read at Open.
  cds.CancelUpdates();
  EXPECT_EQ(cds.ChangeCount(), 0);
  ASSERT_TRUE(cds.Locate("Codice", "000001"));
  EXPECT_EQ(cds.UpdateStatus(), usUnmodified);
  EXPECT_EQ(cds.FieldByName("Prezzo")->AsFloat(), 1.75L);
  ASSERT_TRUE(cds.Locate("Codice", "000002"));
  EXPECT_EQ(cds.UpdateStatus(), usUnmodified);
  EXPECT_EQ(cds.FieldByName("Descrizione")->AsString(), "Dado");
}

TEST_P(ClientDataSetTest, ApplicaModificheRestoresEverythingWhenTheSecondFails) {
  TXClientDataSet articoli;
  openJoin(articoli);
  TXClientDataSet gruppi;
  gruppi.SetName("cdsGruppi");
  gruppi.SetDBConnection(conn.get());
  gruppi.SetCommandText("SELECT Gruppo, Descrizione FROM Gruppi");
  gruppi.Open();

  ASSERT_TRUE(articoli.Locate("Codice", "000002"));
  // articoli is left in edit state without a Post: ApplicaModifiche has to post it first, and
  // after the failure puts it back into edit on the same record with the typed text.
  articoli.Edit();
  articoli.FieldByName("Descrizione")->SetAsString("Dado cieco");
  gruppi.Append();
  gruppi.FieldByName("Gruppo")->SetAsString("G1");  // duplicate key
  gruppi.FieldByName("Descrizione")->SetAsString("Doppio");
  gruppi.Post();

  QString message;
  try {
    // articoli is listed first, so its update has already gone through when the duplicate G1
    // fails. The rollback takes it out of the database, and the change has to return to its log so
    // that it can be saved again.
    ApplicaModifiche(*conn, {&articoli, &gruppi});
  } catch (const XException& e) {
    message = e.Message();
  }
  EXPECT_TRUE(message.startsWith("cdsGruppi\r\rErrore in salvataggio modifiche database: \r")) << message.toStdString();
  // A length beyond the prefix shows that the server's own text follows; it differs between
  // backends and is not compared.
  EXPECT_GT(message.size(), QString("cdsGruppi\r\rErrore in salvataggio modifiche database: \r").size());
  EXPECT_FALSE(conn->InTransaction());
  EXPECT_EQ(scalar("SELECT Descrizione FROM Articoli WHERE Codice = '000002'").toString(), "Dado");
  EXPECT_EQ(articoli.State(), dsEdit);
  EXPECT_EQ(articoli.FieldByName("Codice")->AsString(), "000002");
  EXPECT_EQ(articoli.FieldByName("Descrizione")->AsString(), "Dado cieco");
  EXPECT_EQ(articoli.ChangeCount(), 1);
  EXPECT_EQ(gruppi.ChangeCount(), 1);

  // Mended, the same save through the connection saves both.
  gruppi.Edit();
  gruppi.FieldByName("Gruppo")->SetAsString("G3");
  gruppi.Post();
  conn->ApplicaModifiche({&articoli, &gruppi});
  EXPECT_EQ(scalar("SELECT Descrizione FROM Articoli WHERE Codice = '000002'").toString(), "Dado cieco");
  EXPECT_EQ(scalar("SELECT Descrizione FROM Gruppi WHERE Gruppo = 'G3'").toString(), "Doppio");
  EXPECT_EQ(articoli.ChangeCount() + gruppi.ChangeCount(), 0);
}

TEST_P(XDataSetTest, StoredProcedureAnswersTheSameOnEveryBackend) {
  if (backend() == tavotest::Backend::PostgreSQL) {
    // PostgreSQL folds unquoted names to lower case, so spsommaprezzi is what the mixed-case
    // procedure name has to find. The p_ in front keeps the parameter p_tipo apart from the column
    // Tipo.
    exec(
        "CREATE FUNCTION spsommaprezzi( p_tipo integer, p_prefisso citext ) "
        "RETURNS TABLE( Totale numeric, Righe bigint ) AS $$ "
        "SELECT SUM( Prezzo ), COUNT(*) FROM Articoli WHERE Tipo = p_tipo AND Codice LIKE p_prefisso || '%' "
        "$$ LANGUAGE sql");
  } else {
    // SQLite has no stored procedures, so a C++ function is registered under the name. It gets its
    // arguments as texts in parameter order; Tipo is turned into a number before it is bound.
    RegisterSqliteProcedure("spSommaPrezzi", [](TXDatabase& db, const QStringList& args) {
      XProcedureResult r;
      r.columns = {"Totale", "Righe"};
      QSqlQuery q = db.ExecSQL("SELECT SUM(Prezzo), COUNT(*) FROM Articoli WHERE Tipo = :t AND Codice LIKE :p || '%'",
                               {{"t", args.value(0).toInt()}, {"p", args.value(1)}});
      if (q.next()) r.rows.append({q.value(0), q.value(1)});
      return r;
    });
  }
  TXStoredProc sp;
  sp.SetDatabaseName("GlobalDatabase");
  sp.SetStoredProcName("spSommaPrezzi");
  sp.Params().CreateParam(ftInteger, "@Tipo");
  sp.Params().CreateParam(ftWideString, "@Prefisso");
  // A parameter is found with or without the @ and in any letter case. The prefix v_ is not
  // dropped on these backends; the lookup gives null, not an exception.
  ASSERT_NE(sp.ParamByName("Tipo"), nullptr);
  ASSERT_NE(sp.ParamByName("@prefisso"), nullptr);
  EXPECT_EQ(sp.ParamByName("v_Tipo"), nullptr);
  sp.ParamByName("Tipo")->SetAsInteger(1);
  sp.ParamByName("Prefisso")->SetAsString("0000");
  sp.Open();
  ASSERT_FALSE(sp.Eof());
  EXPECT_EQ(sp.FieldByName("Totale")->AsFloat(), 1.75L);
  EXPECT_EQ(sp.FieldByName("Righe")->AsInteger(), 2);
}

TEST_P(XDataSetTest, SqlDataSetHidesReplicationColumnsAndFlagsTheKey) {
  TXSQLDataSet q;
  q.SetSQLConnection(conn.get());
  q.SetTableName("Articoli");
  q.SetCommandText("SELECT * FROM Articoli\nORDER BY Codice");
  q.Open();
  // Unlike TXQuery, this dataset keeps the column among its fields and marks it hidden. The test
  // is for equality, so no other flag, such as pfInKey, may be set beside it.
  EXPECT_EQ(q.FieldByName("SysRowId")->ProviderFlags(), TProviderFlags(pfHidden));
  EXPECT_TRUE(q.FieldByName("Codice")->ProviderFlags().testFlag(pfInKey));
  EXPECT_FALSE(q.FieldByName("Descrizione")->ProviderFlags().testFlag(pfInKey));
  EXPECT_EQ(q.XRecordCount(), 3);  // the ORDER BY line is left out of the count
  q.Close();
}

TEST(XNascondiCampiCRM, TheReplicationColumnsWhateverTheirCase) {
  for (const char* name : {"sysdateadded", "SysDateUpdated", "SYSPARENTID", "sysParentTable", "sysroute", "SysRowId"})
    EXPECT_TRUE(XNascondiCampiCRM(QString::fromLatin1(name))) << name;
  // Near misses: a name too short or too long by one letter, a bare prefix, another Sys name. Just
  // the whole name counts, not a part of it.
  for (const char* name : {"", "sys", "sysrowi", "sysrowidx", "xsysroute", "Sistema", "SysNote", "IdSysRoute"})
    EXPECT_FALSE(XNascondiCampiCRM(QString::fromLatin1(name))) << name;
}

TEST_P(XDataSetTest, DetailReopensOnlyWhenItsMasterFieldsChange) {
  TXClientDataSet master;
  master.SetDBConnection(conn.get());
  master.SetCommandText("SELECT Gruppo, Descrizione FROM Gruppi ORDER BY Gruppo");
  master.Open();
  TDataSource source(&master);
  TXQuery detail;
  detail.SetDatabaseName("GlobalDatabase");
  detail.SetSQLText("SELECT Codice FROM Articoli WHERE Gruppo = :Gruppo ORDER BY Codice");
  // Through the engine's type too, the link is the statement's.
  TXCustomClientDataSet* engine = &detail;
  engine->SetMasterSource(&source);
  engine->SetMasterFields("Gruppo");
  // Set through the base class pointer, the link must still land on the inner dataset that runs
  // the statement, where :Gruppo takes its value from the master's current row.
  EXPECT_EQ(detail.IDataSet()->DataSource(), &source);
  EXPECT_EQ(engine->MasterFields(), "Gruppo");
  int opens = 0;
  detail.AfterOpen = [&](TDataSet*) { ++opens; };
  detail.Open();
  EXPECT_EQ(detail.RecordCount(), 2);  // G1: 000001 and 000003
  master.Next();
  EXPECT_EQ(opens, 2);
  EXPECT_EQ(detail.RecordCount(), 1);
  EXPECT_EQ(detail.FieldByName("Codice")->AsString(), "000002");
  master.Edit();
  master.FieldByName("Descrizione")->SetAsString("Altro nome");
  master.Post();
  EXPECT_EQ(opens, 2);  // a field outside MasterFields: no reopen
}

TEST_P(ClientDataSetTest, UpperCaseRuleOfTheConnection) {
  // The rule belongs to a connection, so a second one is opened with it and conn keeps its own. It
  // needs the dictionary path as well, since the dictionary tells which fields are codes.
  TXDatabase keys;
  tavotest::ConfigureConnection(keys, *db);
  keys.SetUsoMaiuscole(umSoloChiavi);
  keys.SetPathDizionario(conn->PathDizionario());
  keys.Open();
  TXClientDataSet cds;
  cds.SetDBConnection(&keys);
  cds.SetCommandText("SELECT Codice, Descrizione, Gruppo FROM Articoli");
  cds.Open();
  cds.Edit();
  cds.FieldByName("Gruppo")->SetAsString("g2");
  cds.FieldByName("Descrizione")->SetAsString("vite piccola");
  EXPECT_EQ(cds.FieldByName("Gruppo")->AsString(), "G2");  // a code field
  EXPECT_EQ(cds.FieldByName("Descrizione")->AsString(), "vite piccola");
  cds.Post();
  EXPECT_EQ(cds.ApplyUpdates(0), 0);
}

// Answers every question with a fixed answer, recording the texts.
class AnsweringNotifier : public XRecordingWarningNotifier {
 public:
  // No until the test says otherwise. The test keeps its own shared pointer to the notifier, so it
  // can change the answer and read the texts while it is installed.
  bool answer = false;
  QStringList asked;
  bool Question(const QString& text, bool) override {
    asked << text;
    return answer;
  }
};

TEST_P(ClientDataSetTest, ConfermaSalvataggioAsksTheNotifierAndRunsWithoutAUserTakeTheDefault) {
  TXClientDataSet cds;
  openJoin(cds);
  cds.SetConfermaSalvataggio(true);
  const QString question = "Si desidera salvare le modifiche apportate al record?";

  // Nobody to ask (the recording notifier): the default Yes, the row is posted.
  auto recording = std::make_shared<XRecordingWarningNotifier>();
  auto previous = SetDataWarningNotifier(recording);
  cds.Edit();
  cds.FieldByName("Descrizione")->SetAsString("Vite lunga");
  cds.Post();
  EXPECT_EQ(cds.State(), dsBrowse);
  EXPECT_EQ(recording->Questions(), QStringList{question});

  // Answered No: nothing posted, still editing.
  auto answering = std::make_shared<AnsweringNotifier>();
  // The notifier replaced here is the recording one and is not kept; previous still holds the one
  // from before the test and is what gets restored.
  SetDataWarningNotifier(answering);
  cds.Edit();
  cds.FieldByName("Descrizione")->SetAsString("Vite corta");
  EXPECT_THROW(cds.Post(), EAbort);
  EXPECT_EQ(cds.State(), dsEdit);
  answering->answer = true;
  cds.Post();
  SetDataWarningNotifier(previous);
  EXPECT_EQ(answering->asked, QStringList(2, question));
  EXPECT_EQ(cds.ApplyUpdates(0), 0);
  EXPECT_EQ(scalar("SELECT Descrizione FROM Articoli WHERE Codice = '000001'").toString(), "Vite corta");
}

TEST_P(ClientDataSetTest, PartlyFailedSaveKeepsOnlyTheFailedEntries) {
  TXClientDataSet gruppi;
  gruppi.SetName("cdsGruppi");
  gruppi.SetDBConnection(conn.get());
  gruppi.SetCommandText("SELECT Gruppo, Descrizione FROM Gruppi ORDER BY Gruppo");
  gruppi.Open();
  // Five inserts, one update and one delete make the seven changes. The two rows with G1 pass
  // Post, since the duplicate key is noticed only by the database during the save.
  const std::vector<std::pair<QString, QString>> added{
      {"G3", "Terzo"}, {"G1", "Doppio"}, {"G4", "Quarto"}, {"G1", "Doppio anche"}, {"G5", "Quinto"}};
  for (const auto& [code, text] : added) {
    gruppi.Append();
    gruppi.FieldByName("Gruppo")->SetAsString(code);
    gruppi.FieldByName("Descrizione")->SetAsString(text);
    gruppi.Post();
  }
  ASSERT_TRUE(gruppi.Locate("Descrizione", "Primo"));
  gruppi.Edit();
  gruppi.FieldByName("Descrizione")->SetAsString("Primo gruppo");
  gruppi.Post();
  ASSERT_TRUE(gruppi.Locate("Descrizione", "Secondo"));
  gruppi.Delete();
  ASSERT_EQ(gruppi.ChangeCount(), 7);

  // The two duplicates of G1 fail; the other five changes are saved.
  EXPECT_EQ(gruppi.ApplyUpdates(-1), 2);
  EXPECT_EQ(gruppi.ChangeCount(), 2);
  const std::vector<TXDeltaRecord> left = gruppi.GetDelta();
  ASSERT_EQ(left.size(), 2u);
  // The delta lists the failures in the order they were entered. NewValues follows the columns of
  // the SELECT, so index 1 is Descrizione.
  for (const TXDeltaRecord& d : left) EXPECT_EQ(d.UpdateStatus, usInserted);
  EXPECT_EQ(left[0].NewValues[1].toString(), "Doppio");
  EXPECT_EQ(left[1].NewValues[1].toString(), "Doppio anche");
  EXPECT_EQ(gruppi.LastApplyErrors().size(), 2);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Gruppi WHERE Gruppo IN ('G3', 'G4', 'G5')").toInt(), 3);
  EXPECT_EQ(scalar("SELECT Descrizione FROM Gruppi WHERE Gruppo = 'G1'").toString(), "Primo gruppo");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Gruppi WHERE Gruppo = 'G2'").toInt(), 0);
  // Saved rows are plain rows now, the deleted one is gone; failed ones wait.
  EXPECT_FALSE(gruppi.Locate("Descrizione", "Secondo"));
  ASSERT_TRUE(gruppi.Locate("Descrizione", "Terzo"));
  EXPECT_EQ(gruppi.UpdateStatus(), usUnmodified);
  ASSERT_TRUE(gruppi.Locate("Descrizione", "Doppio"));
  EXPECT_EQ(gruppi.UpdateStatus(), usInserted);

  // Mended, the next save sends only what is left.
  gruppi.Edit();
  gruppi.FieldByName("Gruppo")->SetAsString("G6");
  gruppi.Post();
  ASSERT_TRUE(gruppi.Locate("Descrizione", "Doppio anche"));
  gruppi.Edit();
  gruppi.FieldByName("Gruppo")->SetAsString("G7");
  gruppi.Post();
  EXPECT_EQ(gruppi.ApplyUpdates(0), 0);
  EXPECT_EQ(gruppi.ChangeCount(), 0);
  // G2 was deleted and G1 kept; with G3, G4, G5, G6 and G7 added that makes six rows.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Gruppi").toInt(), 6);
}

TEST_P(ClientDataSetTest, ProviderGuardsAndCopies) {
  TXClientDataSet cds;
  openJoin(cds);
  // Two separate switches stop a delete: the provider option, and CanDelete, which also sends a
  // message to the notifier. The first is cleared again so that the second is what is being
  // tested.
  cds.SetOptions(cds.Options() | poDisableDeletes);
  EXPECT_THROW(cds.Delete(), EAbort);
  cds.SetOptions(cds.Options() & ~TProviderOptions(poDisableDeletes));
  cds.SetCanDelete(false);
  auto notifier = std::make_shared<XRecordingWarningNotifier>();
  auto previous = SetDataWarningNotifier(notifier);
  EXPECT_THROW(cds.Delete(), EAbort);
  SetDataWarningNotifier(previous);
  EXPECT_EQ(notifier->Messages(), QStringList{"Impossibile eliminare i record della tabella!"});
  EXPECT_EQ(cds.RecordCount(), 3);
  cds.SetOptions(cds.Options() | poDisableEdits | poDisableInserts);
  EXPECT_THROW(cds.Edit(), EAbort);
  EXPECT_THROW(cds.Append(), EAbort);
  EXPECT_EQ(cds.State(), dsBrowse);

  TXClientDataSet copy;
  copy.SetDBConnection(conn.get());
  copy.CopiaDatiDa(&cds);
  EXPECT_EQ(copy.RecordCount(), 3);
  copy.Edit();
  copy.FieldByName("Prezzo")->SetAsFloat(4);
  copy.Post();
  // The edit of copy has been posted, so it is no longer in edit state; the unsaved change in its
  // log is enough to refuse a new copy of the rows.
  EXPECT_EQ(messageOf([&] { copy.CopiaDatiDa(&cds); }),
            "Il dataset di destinazione è in corso di modifica. Impossibile copiare i record da un'altro dataset.");
}

TEST(XSqlServerIndexQueryTest, QuotesTheTableInTheCatalogueText) {
  EXPECT_EQ(XSqlServerIndexQuery("Art'icoli"),
            "SELECT I.name IndexName, C.Name ColumnName, ISNULL(OBJECTPROPERTY(OBJECT_ID(I.name), 'IsPrimaryKey'), 0) "
            "AS IsPrimaryKey, INDEXPROPERTY(OBJECT_ID(T.name), I.name, 'IsUnique') AS IsUnique FROM sysindexes I "
            "INNER JOIN sysobjects T ON T.id = I.id INNER JOIN sysindexkeys SK ON SK.id = I.id AND SK.indid = I.indid "
            "INNER JOIN syscolumns C ON C.id = I.id AND C.colid = SK.colid WHERE T.name = 'Art''icoli' AND I.indid "
            "BETWEEN 1 AND 254 ORDER BY T.name, I.indid, SK.keyno");
}

TEST(ConvertiSQLTest, AdaptsLinesForOtherServers) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"SELECT * FROM _TMP", "SELECT * FROM t_TMP"},
      {"WHERE Data = #31/12/2023#", "WHERE Data = '12/31/2023'"},
      {"WHERE Data = ## AND X = 1", "WHERE Data = '01/01/1900' AND X = 1"},
      {"SELECT IDX Indice A FROM T", "SELECT A FROM T"},
      {"OPTION (FAST 1)", "ON (FAST 1)"},
      {"WHERE A = \"x\" AND B IN (SELECT 1 FROM dbo.T)", "WHERE A = 'x' AND B IN (SELECT 1 FROM T)"},
      {"FROM Ditta DBO.Articoli", "FROM Ditta Articoli"},
  };
  for (const Case& c : cases) {
    QStringList lines{QString::fromUtf8(c.in)};
    // ConvertiSQL changes the list in place and answers whether anything changed. Day and month
    // swap places in a date, so 31/12 becomes 12/31, and an empty ## becomes 1 January 1900.
    EXPECT_EQ(ConvertiSQL(lines), QString::fromUtf8(c.in) != QString::fromUtf8(c.out)) << c.in;
    EXPECT_EQ(lines.first(), QString::fromUtf8(c.out)) << c.in;
  }
}

TEST(TXStoredProcTest, ParameterPrefixesFollowTheKind) {
  TXDatabase oracle;
  // Setting the kind is enough for the lookup rule; neither database is opened. For Oracle both v_
  // and @ may be left out of the name. For SQLite only @ is treated as a prefix: v_Tipo is found
  // by its full name, and v_Numero does not find Numero.
  oracle.SetTipoDataBase(tdbOracle);
  TXStoredProc sp;
  sp.SetDatabase(&oracle);
  sp.Params().CreateParam(ftInteger, "v_Numero");
  sp.Params().CreateParam(ftInteger, "@Codice");
  EXPECT_EQ(sp.ParamByName("Numero"), sp.Params()[0]);
  EXPECT_EQ(sp.ParamByName("v_numero"), sp.Params()[0]);
  EXPECT_EQ(sp.ParamByName("Codice"), sp.Params()[1]);
  EXPECT_EQ(sp.ParamByName("@codice"), sp.Params()[1]);
  TXDatabase sqlite;
  sqlite.SetTipoDataBase(tdbSQLite);
  TXStoredProc other;
  other.SetDatabase(&sqlite);
  other.Params().CreateParam(ftInteger, "Numero");
  other.Params().CreateParam(ftInteger, "v_Tipo");
  EXPECT_EQ(other.ParamByName("v_Numero"), nullptr);
  EXPECT_EQ(other.ParamByName("@Numero"), other.Params()[0]);
  EXPECT_EQ(other.ParamByName("v_Tipo"), other.Params()[1]);
}

TEST(XSostituisciParametriTestoTest, ReplacesInOrderAndEndsOnSelfReference) {
  EXPECT_EQ(XSostituisciParametriTesto("SELECT {CAMPI} FROM {tab} WHERE {TAB}.X = 1",
                                       {{"CAMPI", "A, B"}, {"TAB", "Articoli"}}),
            "SELECT A, B FROM Articoli WHERE Articoli.X = 1");
  // The text put in for X contains {X} again; it is not expanded a second time, so the call ends.
  // Parameters are taken in turn, which is why A can bring in {B} and still end as b.
  EXPECT_EQ(XSostituisciParametriTesto("{X}-{X}", {{"X", "<{X}>"}}), "<{X}>-<{X}>");
  EXPECT_EQ(XSostituisciParametriTesto("{A}", {{"A", "{B}"}, {"B", "b"}}), "b");
}

// A query's rows go into the store in one conversion from the server's
// values; what lands there must be what the general conversion of each value
// gives (kind, value, time basis), uncommon values included.
TEST_P(XDataSetTest, QueryRowsReachTheStoreAsTheGeneralConversionGivesThem) {
  // The rows mix nulls, negative and very large numbers, empty and blank texts, and fractions of a
  // second at three precisions, since each could take a different branch of a conversion.
  exec(
      "CREATE TABLE Valori (K INTEGER NOT NULL PRIMARY KEY, I INTEGER, B BIGINT, N NUMERIC(15,5), "
      "F DOUBLE PRECISION, D TIMESTAMP, DA DATE, T VARCHAR(30), M TEXT)");
  QStringList rows{
      "(1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)",
      "(2, 1, 9000000000, 1.5, 0.1, '2024-02-29 13:45:07.123', '2024-02-29', 'àèìòù €', 'memo')",
      "(3, -7, -1, -0.00001, 1e300, '1899-12-30 00:00:00', '1900-01-01', '', '')",
      "(4, 2147483647, -9000000000000000000, 1234567890.12345, -2.5, '2024-01-01 10:00:00.5', '2024-12-31', "
      "'x', 'riga\ndue')",
      "(5, 0, 0, 0, 0, '2024-01-01 10:00:00.123456', '2024-01-01', ' spazi ', ' ')",
      "(6, 3, 3, 2, 2, '2024-02-29 13:45:07.123', '2024-02-29', 'àèìòù €', 'memo')"};
  if (backend() == tavotest::Backend::SQLite) {
    // What SQLite keeps as given: text and reals in number columns, texts
    // that are no dates, the "T" form.
    rows << "(7, 'abc', 2.5, 'xyz', 7, 'domani', '2024-01-01T08:30', 12, 34)"
         << "(8, 12.7, '15', 7, '8', '2024-13-01 00:00:00', '', X'41', 1.5)";
  }
  for (const QString& row : rows) exec("INSERT INTO Valori VALUES " + row);
  const QString sql = "SELECT * FROM Valori ORDER BY K";

  std::vector<std::vector<QVariant>> expected;
  // The expected values are built by a separate route: the bare statement, with each value passed
  // through the general conversion functions one at a time.
  XSqlStatement s(*conn);
  s.Prepare(sql);
  s.Execute();
  while (s.Next()) {
    std::vector<QVariant> row;
    for (size_t i = 0; i < s.Columns().size(); ++i)
      row.push_back(XStoreValue(XValueForFieldType(s.Value(int(i)), XFieldTypeForColumn(s.Columns()[i]))));
    expected.push_back(row);
  }
  ASSERT_EQ(expected.size(), size_t(rows.size()));

  // The kind is compared first, as QVariant's own comparison may convert between types. Two
  // date-times are equal for Qt when they name the same instant, so the time basis is compared
  // separately.
  auto same = [](const QVariant& a, const QVariant& b) {
    if (a.metaType() != b.metaType()) return false;
    if (!a.isValid()) return true;
    if (XIsFloatVariant(a)) return XVariantToFloat(a) == XVariantToFloat(b);
    if (a.typeId() == QMetaType::QDateTime)
      return a.toDateTime() == b.toDateTime() && a.toDateTime().timeSpec() == b.toDateTime().timeSpec();
    return a == b;
  };
  TXQuery q;
  q.SetDatabase(conn.get());
  q.SetSQLText(sql);
  q.Open();
  ASSERT_EQ(q.RecordCount(), rows.size());
  size_t r = 0;
  for (q.First(); !q.Eof(); q.Next(), ++r) {
    ASSERT_EQ(size_t(q.FieldCount()), expected[r].size());
    for (int i = 0; i < q.FieldCount(); ++i) {
      const QVariant stored = q.GetFieldData(q.Field(i));
      EXPECT_TRUE(same(stored, expected[r][size_t(i)]))
          << "row " << r + 1 << " " << q.Field(i)->FieldName().toStdString() << ": " << stored.typeName() << " "
          << stored.toString().toStdString() << " / " << expected[r][size_t(i)].typeName() << " "
          << expected[r][size_t(i)].toString().toStdString();
    }
  }
  // The date-times are wall-clock values: the row read at open and the rest.
  q.First();
  q.Next();
  EXPECT_EQ(q.GetFieldData(q.FieldByName("D")).toDateTime().timeSpec(), Qt::UTC);
  EXPECT_EQ(q.FieldByName("T")->AsString(), "àèìòù €");
  EXPECT_EQ(q.FieldByName("N")->AsFloat(), 1.5L);
  EXPECT_EQ(q.FieldByName("I")->Value().typeId(), QMetaType::Int);
}

// The rows of a C++ procedure (SQLite) reach the store in its form too:
// date-times as wall-clock values, every row.
TEST_P(XDataSetTest, ProcedureRowsReachTheStoreInItsForm) {
  if (backend() != tavotest::Backend::SQLite) GTEST_SKIP() << "C++ procedures are the SQLite connection's";
  const QDateTime local(QDate(2024, 5, 6), QTime(7, 8, 9, 10), Qt::LocalTime);
  RegisterSqliteProcedure("spRigheDate", [local](TXDatabase&, const QStringList&) {
    XProcedureResult r;
    r.columns = {"Quando", "Nota"};
    r.rows.append({local, QVariant(QString())});
    r.rows.append({local.addDays(1), QVariant(QString())});
    return r;
  });
  TXStoredProc sp;
  sp.SetDatabaseName("GlobalDatabase");
  sp.SetStoredProcName("spRigheDate");
  sp.Open();
  int rows = 0;
  for (sp.First(); !sp.Eof(); sp.Next(), ++rows) {
    const QVariant when = sp.GetFieldData(sp.FieldByName("Quando"));
    ASSERT_EQ(when.typeId(), QMetaType::QDateTime);
    // The clock reading stays 07:08:09.010 and only its basis becomes UTC: relabelled, not
    // converted. A conversion would shift the hour wherever local time differs from UTC.
    EXPECT_EQ(when.toDateTime().timeSpec(), Qt::UTC);
    EXPECT_EQ(when.toDateTime().time(), QTime(7, 8, 9, 10));
    EXPECT_EQ(when.toDateTime().date(), QDate(2024, 5, 6).addDays(rows));
    EXPECT_EQ(sp.FieldByName("Nota")->AsString(), "");
  }
  EXPECT_EQ(rows, 2);
}

// An entry's failure is passed over (under its own savepoint) only where the
// error limit or a handler lets the apply go on; otherwise the first failure
// ends it and nothing is saved. PostgreSQL would refuse every later statement
// of a transaction aborted by an unprotected failure.
TEST_P(ClientDataSetTest, ErrorLimitDecidesWhatASaveWithFailuresKeeps) {
  // The five entries are G3, G1, G4, G1, G5, the two G1 failing. Limit 0 stops at the first
  // failure and answers 1; limit 1 gets as far as the second and answers 2, one too many, so
  // nothing is saved. Limit 2 or -1 saves the three good rows. Ignored errors are not counted, so
  // the answer is 0, yet those two entries stay in the log.
  struct Case {
    int maxErrors;
    bool ignoreErrors;  // a handler answers rrIgnore
    int answer;         // what ApplyUpdates answers
    int saved;          // the three good rows saved, or none
    int left;           // entries left in the change log
  } cases[] = {
      {0, false, 1, 0, 5}, {1, false, 2, 0, 5}, {2, false, 2, 3, 2}, {-1, false, 2, 3, 2}, {0, true, 0, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "maxErrors " << c.maxErrors << (c.ignoreErrors ? ", ignoring" : ""));
    // Removes what the previous case saved; otherwise its codes would fail as duplicates and
    // change the counts.
    exec("DELETE FROM Gruppi WHERE Gruppo IN ('G3', 'G4', 'G5')");
    TXClientDataSet gruppi;
    gruppi.SetDBConnection(conn.get());
    gruppi.SetCommandText("SELECT Gruppo, Descrizione FROM Gruppi ORDER BY Gruppo");
    gruppi.Open();
    if (c.ignoreErrors) {
      gruppi.IProvider()->OnUpdateError = [](TXProvider*, const EUpdateError&, TUpdateKind, TResolverResponse& r) {
        r = rrIgnore;
      };
    }
    for (const char* code : {"G3", "G1", "G4", "G1", "G5"}) {
      gruppi.Append();
      gruppi.FieldByName("Gruppo")->SetAsString(code);
      gruppi.FieldByName("Descrizione")->SetAsString("Nuovo");
      gruppi.Post();
    }
    EXPECT_EQ(gruppi.ApplyUpdates(c.maxErrors), c.answer);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Gruppi WHERE Gruppo IN ('G3', 'G4', 'G5')").toInt(), c.saved);
    EXPECT_EQ(scalar("SELECT Descrizione FROM Gruppi WHERE Gruppo = 'G1'").toString(), "Primo");
    EXPECT_EQ(gruppi.ChangeCount(), c.left);
    EXPECT_FALSE(conn->InTransaction());
  }
}

// A step that fails and takes the whole transaction with it (SQLite does so on
// a full disk or an I/O error; a trigger's RAISE(ROLLBACK) here): its
// savepoint is gone, and what follows would be written outside any
// transaction. Each place that undoes a failed step under a savepoint
// raises then instead of passing the step over.
TEST_P(ClientDataSetTest, AFailedStepThatCannotBeUndoneIsNotPassedOver) {
  if (conn->TipoDataBase() != tdbSQLite) GTEST_SKIP() << "a trigger that ends the transaction is SQLite's";
  exec("CREATE TABLE Righe (Riga INTEGER, Testo VARCHAR(20))");
  // RAISE(ROLLBACK) ends the whole transaction, savepoints included, where an ordinary constraint
  // failure undoes just its statement. The trigger fires for the text no, the second of the three
  // rows saved.
  exec(
      "CREATE TRIGGER rifiuta_righe BEFORE UPDATE ON Righe WHEN NEW.Testo = 'no' "
      "BEGIN SELECT RAISE(ROLLBACK, 'riga rifiutata'); END");
  const auto save = [&](int maxErrors) {
    TXClientDataSet righe;
    righe.SetDBConnection(conn.get());
    righe.SetCommandText("SELECT Riga, Testo FROM Righe ORDER BY Riga");
    righe.Open();
    for (const char* text : {"uno", "no", "tre"}) {
      righe.Edit();
      righe.FieldByName("Testo")->SetAsString(text);
      righe.Post();
      righe.Next();
    }
    righe.ApplyUpdates(maxErrors);
  };
  struct Case {
    const char* name;
    bool callerTransaction;
    std::function<void()> step;
  } cases[] = {
      // The keyless table puts each entry under its own savepoint.
      {"an entry of a save that goes on past failures", false, [&] { save(-1); }},
      {"a save inside the caller's transaction", true, [&] { save(0); }},
      {"a step whose errors are ignored", true,
       [&] { conn->RunIgnoringErrors([&] { exec("UPDATE Righe SET Testo = 'no' WHERE Riga = 2"); }); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM Righe");
    exec("INSERT INTO Righe (Riga, Testo) VALUES (1, 'a'), (2, 'b'), (3, 'c')");
    if (c.callerTransaction) conn->StartWriteTransaction();
    // The caller hears of it, with the step's own cause.
    const QString told = messageOf(c.step);
    EXPECT_TRUE(told.contains("riga rifiutata")) << told.toStdString();
    // The trigger may have ended the transaction already, so the rollback is tried only if one is
    // still reported, and its own failure is ignored.
    IgnoraErrori([&] {
      if (conn->InTransaction()) conn->Rollback();
    });
    // Nothing after the failed step reached the table on its own.
    EXPECT_EQ(scalar("SELECT Testo FROM Righe WHERE Riga = 3").toString(), "c");
  }
}

TAVO_INSTANTIATE_BACKENDS(XDataSetTest);
TAVO_INSTANTIATE_BACKENDS(ClientDataSetTest);

}  // namespace
