// Dictionary tables: SELECT, dictionary rules, posting at once, duplicating,
// local work tables.
#include "framework/data/XDatabase.h"
#include "framework/data/XDictionaryFields.h"
#include "framework/data/XErrors.h"
#include "framework/data/XNotifier.h"
#include "framework/data/XReservations.h"
#include "framework/data/XTable.Dizionario.h"
#include "framework/data/ui/XTable.Filter.Dialog.h"
#include "framework/data/ui/XTable.GridFilters.h"
#include "framework/data/XTable.h"
#include "support/TestBackends.h"
#include "support/TestConnections.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTimer>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using namespace tavotest;

// A descriptor field line: type, size, editable, required, search kind, default, caption.
QString Campo(const QString& name, int type, int size, bool editable, bool required, int ricerca, const QString& def,
              const QString& caption) {
  // The bars fix each value's position, so empty slots must stay in place. Campo("Prov", 0, 2,
  // true, false, 0, "MI", "Provincia") gives Prov=0|2|0|1|1|0|||0|0|0|0|0||MI|||Provincia. The
  // default and the caption go in through one arg call, so a percent sign with a digit in the
  // default is not taken for a placeholder when the caption is filled in.
  return QStringLiteral("%1=%2|%3|0|1|%4|%5|||0|0|0|%6|0||%7|||%8")
      .arg(name)
      .arg(type)
      .arg(size)
      .arg(editable ? 1 : 0)
      .arg(required ? 1 : 0)
      .arg(ricerca)
      .arg(def, caption);
}

void WriteDescriptorLines(const QString& folder, const QString& name, const QStringList& lines) {
  // The QFile is closed, and so flushed, when the function returns, so the descriptor is complete
  // before a table looks for it. A failed ASSERT_TRUE leaves just this helper; the calling test
  // goes on. Text outside Latin-1 would not survive toLatin1.
  QFile f(QDir(folder).filePath(name));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(
      (QStringLiteral("_VERSIONE_=1\r\n") + lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1());
}

// Each test gets a company connection, a Clienti descriptor and four rows. The tables the tests
// open borrow conn; they are locals of the test body, so they are gone before the fixture releases
// it.
class TableTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    if (!db) GTEST_SKIP();
    conn = OpenCompany(*db);
    conn->SetDatabaseName(QStringLiteral("TableTestDitta"));
    WriteDescriptorLines(db->folder, "Clienti.deft",
                         {Campo("Codice", 0, 10, true, false, 1, "", "Codice cliente"),
                          Campo("Nome", 0, 40, true, false, 0, "Nuovo", "Ragione sociale"),
                          Campo("Prov", 0, 2, true, false, 0, "MI", "Provincia"),
                          Campo("DataNascita", 6, 0, true, true, 0, "", "Data di nascita"),
                          Campo("Bloccato", 0, 10, false, false, 0, "", "Campo bloccato")});
    conn->SetPathDizionario(db->folder + QLatin1Char('/'));
    conn->ExecSQL(
        "CREATE TABLE Clienti ( Codice varchar(10) NOT NULL PRIMARY KEY, Nome varchar(40), Prov varchar(2), "
        "DataNascita timestamp, Bloccato varchar(10), KPostIN integer, BRVRowVersion integer )");
    // Three customers are in MI and one in TO, and the order by name (Abate, Bianchi, Rossi,
    // Verdi) differs from the order by code, so a test can notice a sort or filter that had no
    // effect.
    const QStringList rows = {"C1|Rossi|MI", "C2|Bianchi|TO", "C3|Verdi|MI", "C4|Abate|MI"};
    for (const QString& r : rows) {
      const QStringList p = r.split('|');
      conn->ExecSQL(
          "INSERT INTO Clienti ( Codice, Nome, Prov, DataNascita, Bloccato, KPostIN, BRVRowVersion ) "
          "VALUES ( :c, :n, :p, :d, 'B', 7, 1 )",
          {{"c", p[0]}, {"n", p[1]}, {"p", p[2]}, {"d", QDateTime(QDate(1980, 1, 2), QTime(0, 0))}});
    }
  }

  std::unique_ptr<TXTable> Clienti() {
    auto t = std::make_unique<TXTable>();
    t->SetName("tbClienti");
    t->SetDatabase(conn.get());
    // The owner prefix does not reach the statement: the filter test expects FROM Clienti. The
    // table is handed back closed, so a test can set its filter and options before Open.
    t->SetTableName("dbo.Clienti");
    return t;
  }

  // Counts with SQL on the connection, past any TXTable, so it shows what has really reached the
  // database. The condition is pasted into the text as it is; the default 1 = 1 counts the whole
  // table.
  int Count(const QString& where = "1 = 1") {
    return conn->ScalarValue("SELECT COUNT(*) FROM Clienti WHERE " + where).toInt();
  }

  std::unique_ptr<TXDatabase> conn;
};

TEST_P(TableTest, FilterSettingsBuildTheSelect) {
  auto t = Clienti();
  t->XFiltro().Active = true;
  t->XFiltro().Where = "Prov = 'MI'";
  t->XFiltro().OrderBy = "Nome";
  t->XFiltro().MaxRecord = 2;
  t->Open();
  // Where is put in brackets, so a condition containing OR would stay one term. The three MI
  // customers sort as Abate, Rossi, Verdi and the limit of 2 cuts Verdi; cutting before sorting
  // would give another pair.
  EXPECT_EQ(t->IDataSet()->CommandText(), "SELECT * FROM Clienti WHERE ( Prov = 'MI' ) ORDER BY Nome LIMIT 2");
  QStringList names;
  for (t->First(); !t->Eof(); t->Next()) names << t->FieldByName("Nome")->AsString();
  EXPECT_EQ(names, (QStringList{"Abate", "Rossi"}));
  // Dictionary captions and questions.
  EXPECT_EQ(t->FieldByName("Nome")->DisplayLabel(), "Ragione sociale");
  EXPECT_EQ(GetDefaultCampoDataSet(t.get(), "Prov"), "MI");
  int colonna = 0;
  EXPECT_EQ(GetAttributoCampoDataSet(t.get(), "Codice", acTipoRicerca, colonna), 1);
  EXPECT_EQ(t->FieldByName("Nome")->FieldName(), "Nome");  // re-cased from the dictionary
}

TEST_P(TableTest, DetailSelectsByItsMaster) {
  conn->ExecSQL("CREATE TABLE Anagrafica ( IdCliente integer NOT NULL PRIMARY KEY, Nome varchar(20) )");
  conn->ExecSQL("CREATE TABLE Ordini ( Id integer NOT NULL PRIMARY KEY, Cliente integer, Data timestamp )");
  conn->ExecSQL("INSERT INTO Anagrafica VALUES ( 1, 'Uno' )");
  conn->ExecSQL("INSERT INTO Anagrafica VALUES ( 2, 'Due' )");
  int id = 0;
  for (int cliente : {1, 2, 1, 1}) {
    ++id;
    // The day is 10 minus the id, so later ids get earlier dates: for customer 1, ids 4, 3 and 1
    // fall on 6, 7 and 9 January. Ordering by Data therefore gives 4, 3, 1, the reverse of
    // insertion.
    conn->ExecSQL("INSERT INTO Ordini VALUES ( :i, :c, :d )",
                  {{"i", id}, {"c", cliente}, {"d", QDateTime(QDate(2024, 1, 10 - id), QTime(0, 0))}});
  }
  TXTable master;
  master.SetDatabase(conn.get());
  master.SetTableName("Anagrafica");
  master.SetIndexFieldNames("IdCliente");
  TDataSource source(&master);
  TXTable detail;
  detail.SetDatabase(conn.get());
  detail.SetTableName("Ordini");
  detail.SetMasterSource(&source);
  detail.SetMasterFields("IdCliente");
  // The index fields pair with the master fields by position: Cliente takes the value of
  // IdCliente. Data has no partner, so it only sorts.
  detail.SetIndexFieldNames("Cliente;Data");
  detail.Open();  // opens the master too
  EXPECT_TRUE(master.Active());
  EXPECT_EQ(detail.IDataSet()->CommandText(), "SELECT * FROM Ordini WHERE Cliente = :IdCliente ORDER BY Cliente, Data");
  QList<int> ids;
  for (detail.First(); !detail.Eof(); detail.Next()) ids << detail.FieldByName("Id")->AsInteger();
  EXPECT_EQ(ids, (QList<int>{4, 3, 1}));

  // A new detail record takes the master's key.
  detail.Append();
  EXPECT_EQ(detail.FieldByName("Cliente")->AsInteger(), 1);
  detail.Cancel();

  TXTable wrong;
  wrong.SetName("tbWrong");
  wrong.SetDatabase(conn.get());
  wrong.SetTableName("Ordini");
  // A wrong name in MasterFields is accepted while the table is closed; it is looked up in the
  // master when the table opens, and the error names both the field and the master.
  wrong.SetMasterSource(&source);
  wrong.SetMasterFields("Manca");
  try {
    wrong.Open();
    FAIL();
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(),
              QString("Impossibile trovare il campo \"Manca\" sulla tabella master \"%1\".").arg(master.Name()));
  }
}

TEST_P(TableTest, NonEditableFieldOnlyInANewRecord) {
  auto t = Clienti();
  t->Open();
  // The same field object is used through Append, Post and Edit: its ReadOnly flag follows the
  // table's state, so a caller can keep the pointer while the table stays open.
  TXField* bloccato = t->FieldByName("Bloccato");
  EXPECT_TRUE(bloccato->ReadOnly());
  t->Append();
  EXPECT_FALSE(bloccato->ReadOnly());
  EXPECT_EQ(t->FieldByName("Nome")->AsString(), "Nuovo");  // dictionary default
  t->FieldByName("Codice")->SetAsString("C9");
  t->FieldByName("DataNascita")->SetAsDateTime(QDateTime(QDate(2000, 5, 6), QTime(0, 0)));
  bloccato->SetAsString("primo");
  t->Post();
  EXPECT_TRUE(bloccato->ReadOnly());
  EXPECT_EQ(Count("Codice = 'C9' AND Bloccato = 'primo'"), 1);  // posted at once
  t->Edit();
  EXPECT_THROW(bloccato->SetAsString("secondo"), std::exception);
  t->FieldByName("Nome")->SetAsString("Cambiato");
  t->Post();
  EXPECT_EQ(Count("Codice = 'C9' AND Nome = 'Cambiato'"), 1);
  t->Delete();
  EXPECT_EQ(Count("Codice = 'C9'"), 0);
}

TEST_P(TableTest, EditingStartsFromTheStoredValues) {
  auto t = Clienti();
  t->Open();
  ASSERT_TRUE(t->Locate("Codice", "C4"));
  // The row changes behind the table's back. The table goes on showing its own copy until Edit
  // reads the row again, so the edit starts from the newer name and the post below keeps it.
  conn->ExecSQL("UPDATE Clienti SET Nome = 'Abate e figli' WHERE Codice = 'C4'");
  EXPECT_EQ(t->FieldByName("Nome")->AsString(), "Abate");
  t->Edit();
  EXPECT_EQ(t->FieldByName("Nome")->AsString(), "Abate e figli");
  t->FieldByName("Prov")->SetAsString("BG");
  t->Post();
  EXPECT_EQ(Count("Codice = 'C4' AND Nome = 'Abate e figli' AND Prov = 'BG'"), 1);
}

TEST_P(TableTest, RequiredEmptyDateStopsThePost) {
  auto t = Clienti();
  t->Open();
  t->Append();
  t->FieldByName("Codice")->SetAsString("C8");
  try {
    t->Post();
    FAIL();
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), "Il campo \"Data di nascita\" non può contenere un valore nullo!");
  }
  EXPECT_EQ(t->State(), dsInsert);
  EXPECT_EQ(Count("Codice = 'C8'"), 0);
}

TEST_P(TableTest, FailedApplyLeavesTheRecordInEditState) {
  auto t = Clienti();
  t->Open();
  t->Append();
  t->FieldByName("Codice")->SetAsString("C1");  // duplicate key
  t->FieldByName("DataNascita")->SetAsDateTime(QDateTime(QDate(2000, 5, 6), QTime(0, 0)));
  try {
    t->Post();
    FAIL();
  } catch (const XException& e) {
    EXPECT_TRUE(e.Message().startsWith("tbClienti\r\r")) << e.what();
  }
  // A refusal by the database leaves dsEdit, where the null check leaves dsInsert: the row is
  // already among the table's own records. It must still be sent as an insert, since C1 corrected
  // to C7 has no row in the database to update.
  EXPECT_EQ(t->State(), dsEdit);
  EXPECT_EQ(t->FieldByName("Codice")->AsString(), "C1");
  // The user corrects the key and posts again.
  t->FieldByName("Codice")->SetAsString("C7");
  t->Post();
  EXPECT_EQ(Count("Codice = 'C7'"), 1);
  EXPECT_EQ(t->ChangeCount(), 0);
}

TEST_P(TableTest, CounterDefaultDrawsTheNextNumber) {
  WriteDescriptorLines(
      db->folder, "Documenti.deft",
      {Campo("Numero", 2, 0, false, false, 0, "+++", "Numero"), Campo("Descr", 0, 20, true, false, 0, "", "")});
  conn->ExecSQL("CREATE TABLE Documenti ( Numero integer NOT NULL PRIMARY KEY, Descr varchar(20) )");
  TXTable t;
  t.SetDatabase(conn.get());
  t.SetTableName("Documenti");
  t.Open();
  t.Append();
  // The start value is read, not assumed; the test only needs the next draw to be one higher.
  // Numero cannot be edited, so the value comes from its +++ default.
  const int first = t.FieldByName("Numero")->AsInteger();
  EXPECT_GT(first, 0);
  t.Post();
  t.Append();
  EXPECT_EQ(t.FieldByName("Numero")->AsInteger(), first + 1);
  t.Post();
  EXPECT_EQ(conn->ScalarValue("SELECT COUNT(*) FROM Documenti").toInt(), 2);
  // Asking for the counter draws a number too: after first and first + 1 for the two records, the
  // call gives first + 2.
  EXPECT_EQ(t.GetContatore(), first + 2);
}

TEST_P(TableTest, FailedDeleteBringsTheRecordBack) {
  auto t = Clienti();
  t->Open();
  ASSERT_TRUE(t->Locate("Codice", "C2"));
  conn->ExecSQL("DELETE FROM Clienti WHERE Codice = 'C2'");  // another user was quicker
  EXPECT_THROW(t->Delete(), XException);
  // The database now holds three customers, the table four: a delete that finds no row counts as a
  // failure, and the record taken out locally is put back with no change left pending.
  EXPECT_EQ(t->RecordCount(), 4);
  EXPECT_TRUE(t->Locate("Codice", "C2"));
  EXPECT_EQ(t->ChangeCount(), 0);
  EXPECT_EQ(t->State(), dsBrowse);
}

TEST_P(TableTest, OnPostErrorRetriesAreBounded) {
  auto t = Clienti();
  int asked = 0;
  // Post tries C1, fails and asks; the first answer retries the same key and fails again; the
  // second sets C6 and the third try succeeds. Hence asked is 2.
  t->OnPostError = [&](TDataSet* ds, const std::exception&, TDataAction& action) {
    ++asked;
    if (asked == 2) ds->FieldByName("Codice")->SetAsString("C6");  // corrected on the second try
    action = daRetry;
  };
  t->Open();
  t->Append();
  t->FieldByName("Codice")->SetAsString("C1");
  t->FieldByName("DataNascita")->SetAsDateTime(QDateTime(QDate(2000, 5, 6), QTime(0, 0)));
  t->Post();
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(Count("Codice = 'C6'"), 1);

  // A handler that always answers retry without correcting ends.
  asked = 0;
  t->OnPostError = [&](TDataSet*, const std::exception&, TDataAction& action) {
    ++asked;
    action = daRetry;
  };
  t->Append();
  t->FieldByName("Codice")->SetAsString("C2");
  t->FieldByName("DataNascita")->SetAsDateTime(QDateTime(QDate(2000, 5, 6), QTime(0, 0)));
  EXPECT_THROW(t->Post(), XException);
  // The handler is asked once for each round up to the limit, then Post throws and the record
  // stays open for correction.
  EXPECT_EQ(asked, TXTable::kMaxApplyRounds);
  EXPECT_EQ(t->State(), dsEdit);
}

TEST_P(TableTest, DuplicaRecordCopiesTheEditableData) {
  auto t = Clienti();
  t->Open();
  ASSERT_TRUE(t->Locate("Codice", "C3"));
  int finished = 0;
  t->OnFineDuplicaRecord = [&](TDataSet*) { ++finished; };
  t->DuplicaRecord(true);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(t->State(), dsInsert);
  EXPECT_EQ(t->FieldByName("Nome")->AsString(), "Verdi");
  EXPECT_EQ(t->FieldByName("Prov")->AsString(), "MI");
  EXPECT_EQ(t->FieldByName("DataNascita")->AsDateTime(), QDateTime(QDate(1980, 1, 2), QTime(0, 0)));
  EXPECT_EQ(t->FieldByName("KPostIN")->AsInteger(), 0);  // the new record's default, not the copy
  EXPECT_EQ(t->FieldByName("BRVRowVersion")->AsInteger(), 0);
  EXPECT_TRUE(t->FieldByName("Bloccato")->AsString().isEmpty());  // not editable: not copied
  t->FieldByName("Codice")->SetAsString("C3b");
  t->Post();
  EXPECT_EQ(Count("Codice = 'C3b' AND Nome = 'Verdi'"), 1);

  t->SetUsaDuplicaRecord(false);
  EXPECT_THROW(t->DuplicaRecord(true), XException);
}

TEST_P(TableTest, ConfermaSalvataggioAsksBeforePosting) {
  auto t = Clienti();
  t->SetConfermaSalvataggio(true);
  QStringList asked;
  bool answer = false;
  // Answering holds references to asked and answer, so the test can change the reply between two
  // posts. It must not stay installed after these locals are gone, which is why the previous
  // notifier is put back at the end.
  struct Answering : XRecordingWarningNotifier {
    QStringList& asked;
    bool& answer;
    Answering(QStringList& a, bool& b) : asked(a), answer(b) {}
    bool Question(const QString& text, bool) override {
      asked << text;
      return answer;
    }
  };
  const auto previous = SetDataWarningNotifier(std::make_shared<Answering>(asked, answer));
  t->Open();
  ASSERT_TRUE(t->Locate("Codice", "C1"));
  t->Edit();
  t->FieldByName("Nome")->SetAsString("Nuovo nome");
  EXPECT_THROW(t->Post(), EAbort);  // answered No: nothing saved, still editing
  EXPECT_EQ(t->State(), dsEdit);
  EXPECT_EQ(Count("Nome = 'Nuovo nome'"), 0);
  answer = true;
  t->Post();
  EXPECT_EQ(Count("Nome = 'Nuovo nome'"), 1);
  EXPECT_EQ(asked, QStringList(2, "Si desidera salvare le modifiche apportate al record?"));
  SetDataWarningNotifier(previous);
}

TEST_P(TableTest, ServerIndexesJoinTheClientSide) {
  conn->ExecSQL("CREATE INDEX IX_Clienti_Prov ON Clienti ( Prov, Nome )");
  auto t = Clienti();
  QStringList keys;
  t->GetKeys(keys);
  EXPECT_EQ(keys, (QStringList{"Codice", "Prov;Nome"}));
  t->Open();
  t->SetIndexName("IX_Clienti_Prov");
  QStringList names;
  for (t->First(); !t->Eof(); t->Next()) names << t->FieldByName("Nome")->AsString();
  EXPECT_EQ(names, (QStringList{"Abate", "Rossi", "Verdi", "Bianchi"}));
  t->Close();
  EXPECT_EQ(t->IndexDefs().Find("IX_Clienti_Prov"), nullptr);  // added for one open only
  t->Open();
  EXPECT_NE(t->IndexDefs().Find("IX_Clienti_Prov"), nullptr);
}

TEST_P(TableTest, CanDeleteOffIsASilentAbort) {
  auto t = Clienti();
  t->SetCanDelete(false);
  t->Open();
  EXPECT_THROW(t->Delete(), EAbort);
  EXPECT_EQ(Count(), 4);
}

TEST_P(TableTest, GridFiltersFilterAndAreRemoved) {
  auto t = Clienti();
  t->Open();
  TXFilters& filters = t->GridFilters();
  // The list takes ownership of the filter. The lower-case mi finds the three MI rows, so the
  // comparison ignores case.
  filters.AddFilter(std::make_unique<TXStringFilter>(t->FieldByName("Prov"), fotUguale, QStringLiteral("mi")));
  t->SetFiltered(true);
  EXPECT_EQ(t->RecordCount(), 3);
  EXPECT_TRUE(filters.IsFiltered(t->FieldByName("Prov")));
  RimuoviFiltriGriglia(*t);
  EXPECT_EQ(t->RecordCount(), 4);

  filters.AddFilter(std::make_unique<TXStringFilter>(t->FieldByName("Prov"), fotDiverso, QStringLiteral("MI")));
  // Switching Filtered off and on applies the new filter whatever state the removal above left
  // behind. Only Bianchi, in TO, is not in MI.
  t->SetFiltered(false);
  t->SetFiltered(true);
  EXPECT_EQ(t->RecordCount(), 1);
  t->Close();
  t->Open();  // the filters read fields of the last open
  EXPECT_TRUE(filters.IsEmpty());
  EXPECT_EQ(t->RecordCount(), 4);
}

TEST_P(TableTest, FilterDialogShownModallyForTheGrid) {
  auto t = Clienti();
  t->Open();
  // The user adds "Provincia uguale a TO" and applies.
  QTimer::singleShot(0, [&] {
    // The zero timer is queued before the dialog exists and fires once MostraFiltriGriglia runs
    // its modal event loop. The dialog has to be driven from there, since the call does not return
    // until it closes.
    auto* dialog = dynamic_cast<TXFilterDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->AddFilterRunner = [&](TXFilters& working) {
      working.AddFilter(std::make_unique<TXStringFilter>(t->FieldByName("Prov"), fotUguale, QStringLiteral("TO")));
      return true;
    };
    dialog->AddFilterButton->click();
    dialog->ApplyButton->click();
  });
  EXPECT_TRUE(MostraFiltriGriglia(*t, {"Bloccato"}));
  EXPECT_EQ(t->RecordCount(), 1);
  EXPECT_EQ(t->FieldByName("Codice")->AsString(), "C2");
  QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
  EXPECT_FALSE(MostraFiltriGriglia(*t));
  EXPECT_EQ(t->GridFilters().Count(), 1);
}

TEST_P(TableTest, CreaTabellaOnlyOnTheWorkDatabase) {
  auto t = Clienti();
  try {
    t->CreaTabella();
    FAIL();
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), "Impossibile utilizzare CreaTabella/EmptyTable su un database non locale!");
  }
  // SetInMemoria is refused on this connection as well; on the local work database it empties the
  // table, which must not happen to company data.
  EXPECT_THROW(t->SetInMemoria(true), XException);
}

// Parameterized tests run only where they are instantiated; GoogleTest reports a suite without an
// instantiation as a failure.
TAVO_INSTANTIATE_BACKENDS(TableTest);

// Local work tables live in the SQLite work database.
TEST(LocalWorkTable, CreaTabellaBuildsThenEmpties) {
  auto scratch = CreateScratch(Backend::SQLite);
  ASSERT_TRUE(scratch);
  TXDatabase local;
  ConfigureConnection(local, *scratch, "locale", tdbLocale);
  local.SetDatabaseName("LocalTest");
  local.SetPathDizionario(scratch->folder + '/');
  // CreaTabella builds the table from this descriptor, so it must be written first. The KEY.1 line
  // asks for an index on Articolo, which becomes IDXTMPRIGHE1: IDX, the table name in capitals,
  // the key's number.
  WriteDescriptorLines(
      scratch->folder, "tmpRighe.deft",
      {Campo("Contatore", 2, 0, true, false, 0, "", ""), Campo("Articolo", 0, 10, true, false, 0, "", ""),
       Campo("Qta", 8, 0, true, false, 0, "1", ""), Campo("Giorno", 6, 0, true, false, 0, "", ""), "KEY.1=U;Articolo"});
  local.Open();
  TXTable t;
  t.SetDatabase(&local);
  t.SetTableName("tmpRighe");
  t.CreaTabella();
  EXPECT_EQ(local.ScalarValue("SELECT COUNT(*) FROM sqlite_master WHERE name = 'IDXTMPRIGHE1'").toInt(), 1);
  t.Open();
  t.Append();
  EXPECT_EQ(t.FieldByName("Contatore")->AsInteger(), 1);  // the connection's counter
  EXPECT_TRUE(t.FieldByName("Giorno")->IsNull());
  t.FieldByName("Articolo")->SetAsString("A1");
  t.Post();
  try {
    TXTable other;
    other.SetDatabase(&local);
    other.SetTableName("tmpRighe");
    // t is still open, which is what makes the table count as in use, even though both tables
    // share one connection.
    other.CreaTabella();
    FAIL();
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(),
              "Impossibile utilizzare CreaTabella/EmptyTable: la tabella è utilizzata da un'altro programma!");
  }
  EXPECT_THROW(t.CreaTabella(), XException);  // open
  t.Close();
  EXPECT_EQ(local.ScalarValue("SELECT COUNT(*) FROM TMPRIGHE").toInt(), 1);
  // An empty date of the work database reads back as empty.
  t.Open();
  EXPECT_TRUE(t.FieldByName("Giorno")->IsNull())
      << local.ScalarValue("SELECT GIORNO FROM TMPRIGHE").toString().toStdString();
  t.Close();
  t.SetInMemoria(true);  // empties it
  EXPECT_EQ(local.ScalarValue("SELECT COUNT(*) FROM TMPRIGHE").toInt(), 0);
}

}  // namespace
