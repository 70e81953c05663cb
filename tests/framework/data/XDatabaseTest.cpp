// Connections and the session, on SQLite and PostgreSQL.
#include "framework/data/XDatabase.h"
#include "framework/data/XNotifier.h"
#include "framework/data/XQuery.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/data/XReservations.h"
#include "support/TestBackends.h"
#include "support/TestConnections.h"

#include <QFile>
#include <QSqlRecord>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace tavotest;

namespace {

// Puts a recording notifier in place for one test.
struct RecordedWarnings {
  // Member order matters: notifier is built first because the initialiser of previous passes it to
  // SetDataWarningNotifier, which hands back the notifier that was in place.
  std::shared_ptr<XRecordingWarningNotifier> notifier = std::make_shared<XRecordingWarningNotifier>();
  std::shared_ptr<XWarningNotifier> previous = SetDataWarningNotifier(notifier);
  // Runs also when an ASSERT returns early or an exception leaves the test, so later tests do not
  // record into this notifier.
  ~RecordedWarnings() { SetDataWarningNotifier(previous); }
};

TEST(Session, NamesAreUniqueWithoutRegardToCase) {
  TXDatabase global;
  global.SetDatabaseName("GlobalDatabase");
  TXDatabase second;
  second.SetDatabaseName("Altro");
  try {
    // Differs from the name held by global in case alone, and is refused. The message quotes the
    // spelling asked for, not the one already registered.
    second.SetDatabaseName("globaldatabase");
    FAIL() << "no error";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), "Il database 'globaldatabase' è già presente!");
  }
  EXPECT_EQ(second.DatabaseName(), "Altro");
  EXPECT_EQ(BRVSession().GetDatabaseByName("GLOBALDATABASE"), &global);
  EXPECT_EQ(BRVSession().GetDatabaseByName("nessuno"), nullptr);
  global.SetDatabaseName("GlobalDatabase");  // the same name again: nothing
  // The old entry shows that GetListaDatabases replaces the list instead of adding to it. "Altro"
  // comes first although global was created and named earlier.
  QStringList names{"stale"};
  BRVSession().GetListaDatabases(names);
  EXPECT_EQ(names, (QStringList{"Altro", "GlobalDatabase"}));
  {
    // A connection enters the list on construction, even without a name, and at the end. Its
    // destructor takes it out, so the last index then gives second again.
    TXDatabase third;
    EXPECT_EQ(BRVSession().GetDatabaseByIndex(BRVSession().Count() - 1), &third);
  }
  EXPECT_EQ(BRVSession().GetDatabaseByIndex(BRVSession().Count() - 1), &second);
}

// Workers and parallel builders make and drop their connections on their own
// threads: the session's list stays whole.
TEST(Session, ConnectionsMadeOnManyThreadsAllReachTheListAndLeaveIt) {
  // The end count is compared with this one and not with zero, so connections that live elsewhere
  // in the process do not disturb the test.
  const int before = BRVSession().Count();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // Eight threads with 500 rounds of two connections make 8000 entries and 8000 removals on the
    // shared list. Each thread checks just its own two, since the total changes under it.
    threads.emplace_back([] {
      for (int i = 0; i < 500; ++i) {
        TXDatabase a;
        TXDatabase b;
        EXPECT_TRUE(BRVSession().Contains(&a) && BRVSession().Contains(&b));
      }
    });
  }
  // The joins come before the final count, and a std::thread destroyed while still joinable would
  // end the process.
  for (auto& t : threads) t.join();
  EXPECT_EQ(BRVSession().Count(), before);
}

TEST(Session, PathDizionario) {
  TXDatabase db;
  // The text splits at ";" into dictionary and custom path, and each is given a closing slash if
  // it has none: "/opt/diz" becomes "/opt/diz/", while "/srv/custom/" stays as it is.
  db.SetPathDizionario("/opt/diz;/srv/custom/");
  EXPECT_EQ(db.Dizionario(), "/opt/diz/");
  EXPECT_EQ(db.PathCustom(), "/srv/custom/");
  EXPECT_EQ(db.PathDizionario(), "/opt/diz/;/srv/custom/");
  try {
    db.SetPathDizionario("a;b;c");
    FAIL() << "no error";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), "Impossibile indicare più di due path per il dizionario!");
  }
  // The refused call with three paths leaves both earlier paths in place, so the split is checked
  // before anything is stored.
  EXPECT_EQ(db.PathDizionario(), "/opt/diz/;/srv/custom/");
  // A single path also empties the custom one, and the joined text then has no ";".
  db.SetPathDizionario("solo");
  EXPECT_EQ(db.PathDizionario(), "solo/");
  EXPECT_TRUE(db.PathCustom().isEmpty());
}

TEST(Session, ParametersOfTheLocalKind) {
  TXDatabase db;
  db.SetTipoDataBase(tdbLocale);
  db.SetParams({"DataBase=/tmp/x.sqlite", "user_name=SYSDBA"});
  EXPECT_TRUE(db.GetParametro(tpServer).isEmpty());
  db.SetParametro(tpServer, "server");  // no line for the role: nothing changes
  EXPECT_EQ(db.Params(), (QStringList{"DataBase=/tmp/x.sqlite", "user_name=SYSDBA"}));
  EXPECT_EQ(db.GetParametro(tpDatabase), "/tmp/x.sqlite");
  EXPECT_EQ(db.GetParametro(tpUserName), "SYSDBA");
  // Unlike the server above, the password is kept and read back although SetParams gave no line
  // for it.
  db.SetParametro(tpPassword, "segreta");
  EXPECT_EQ(db.GetParametro(tpPassword), "segreta");
  // This connection was never opened. The local kind still answers 1, where an unconnected
  // tdbSQLServer one warns and answers 999.
  EXPECT_EQ(db.GetUtentiCollegati(), 1);
  EXPECT_FALSE(db.Prenota("a", "b", "c"));
}

// The TEST_P bodies run once per backend. The fixture has a member db as well, so tests that name
// their own connection db must write this->db to reach it.
class XDatabaseTest : public DatabaseTest {};

TEST_P(XDatabaseTest, ConnectedStateGuardsKindAndParameters) {
  auto db = OpenCompany(*this->db);
  const TTipoDataBase kind = db->TipoDataBase();
  // While connected, the kind and the case setting ignore a change silently, but SetParametro
  // throws. Callers cannot rely on an exception to learn that a setter had no effect.
  db->SetTipoDataBase(tdbSQLServer);
  EXPECT_EQ(db->TipoDataBase(), kind);
  db->SetUsoMaiuscole(umTutto);
  EXPECT_EQ(db->UsoMaiuscole(), umNessuno);
  try {
    db->SetParametro(tpDatabase, "altro");
    FAIL() << "no error";
  } catch (const EXDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Il database è già connesso!");
  }
  // Closing lifts the guard: the same SetUsoMaiuscole call that was ignored above now takes
  // effect.
  db->Close();
  db->SetUsoMaiuscole(umTutto);
  EXPECT_EQ(db->UsoMaiuscole(), umTutto);
}

TEST_P(XDatabaseTest, StatementsTransactionsAndDuplicateKeys) {
  auto db = OpenCompany(*this->db);
  db->ExecSQL(
      "CREATE TABLE Articoli ( Codice varchar(20) NOT NULL PRIMARY KEY, Descrizione varchar(50), Data timestamp )");
  const QDateTime when(QDate(2024, 12, 31), QTime(15, 30, 5, 120));
  db->ExecSQL("INSERT INTO Articoli ( Codice, Descrizione, Data ) VALUES ( :Codice, :Descr, :Data )",
              {{"Codice", "A1"}, {"Descr", "l'olio"}, {"Data", when}});
  EXPECT_EQ(
      db->ScalarValue("SELECT Descrizione FROM Articoli WHERE Codice = " + db->LetteraleSQLUnicode("A1")).toString(),
      "l'olio");
  // The literal must keep the 120 milliseconds of the stored time or fall below them. One rounded
  // up to 15:30:06 would be later than the row and give a count of 0.
  EXPECT_EQ(db->ScalarValue("SELECT COUNT(*) FROM Articoli WHERE Data >= " + db->FormatDataSQL(when)).toInt(), 1);

  // A null text binds as the empty text (a caller's QString() for "none"
  // still matches the rows that hold ''); NULL is an invalid QVariant.
  db->ExecSQL("INSERT INTO Articoli ( Codice, Descrizione ) VALUES ( 'V1', :d )", {{"d", QString()}});
  db->ExecSQL("INSERT INTO Articoli ( Codice, Descrizione ) VALUES ( 'N1', :d )", {{"d", QVariant()}});
  EXPECT_EQ(db->ScalarValue("SELECT Codice FROM Articoli WHERE Descrizione = :d", {{"d", QString()}}).toString(), "V1");
  EXPECT_EQ(db->ScalarValue("SELECT Codice FROM Articoli WHERE Descrizione IS NULL").toString(), "N1");
  // Leaves A1 as the single row, which the counts after the transactions below rely on.
  db->ExecSQL("DELETE FROM Articoli WHERE Codice IN ( 'V1', 'N1' )");

  try {
    db->ExecSQL("INSERT INTO Articoli ( Codice ) VALUES ( :c )", {{"c", "A1"}});
    FAIL() << "duplicate accepted";
  } catch (const EXSQLError& e) {
    EXPECT_TRUE(db->IsDuplicateKeyError(e)) << e.what() << " code " << e.NativeCode().toStdString();
    // The native code is the backend's own: SQLite's extended result code for a primary key,
    // PostgreSQL's SQLSTATE for a unique violation. IsDuplicateKeyError has to know both.
    EXPECT_EQ(e.NativeCode(), backend() == Backend::SQLite ? "1555" : "23505");
  }
  try {
    // A missing key breaks a constraint too, but must not be taken for a duplicate.
    db->ExecSQL("INSERT INTO Articoli ( Descrizione ) VALUES ( 'x' )");
    FAIL() << "null key accepted";
  } catch (const EXSQLError& e) {
    EXPECT_FALSE(db->IsDuplicateKeyError(e)) << e.what();
  }

  // A step whose error is ignored leaves the transaction usable.
  db->StartTransaction();
  // Transactions do not nest. The refused second start leaves the first one open, and the inserts
  // below belong to it.
  EXPECT_THROW(db->StartTransaction(), EXDatabaseError);
  db->ExecSQL("INSERT INTO Articoli ( Codice ) VALUES ( 'A2' )");
  QString error;
  // PostgreSQL refuses further statements in a transaction after an error, so RunIgnoringErrors
  // has to confine the failure. The insert of A3 that follows would fail otherwise.
  EXPECT_FALSE(db->RunIgnoringErrors([&] { db->ExecSQL("INSERT INTO Articoli ( Codice ) VALUES ( 'A1' )"); }, &error));
  EXPECT_FALSE(error.isEmpty());
  db->ExecSQL("INSERT INTO Articoli ( Codice ) VALUES ( 'A3' )");
  db->Rollback();
  // The rollback drops A2 and A3 and leaves A1. The committed insert of A2 below then brings the
  // count to 2.
  EXPECT_EQ(db->ScalarValue("SELECT COUNT(*) FROM Articoli").toInt(), 1);
  db->StartTransaction();
  db->ExecSQL("INSERT INTO Articoli ( Codice ) VALUES ( 'A2' )");
  db->Commit();
  EXPECT_EQ(db->ScalarValue("SELECT COUNT(*) FROM Articoli").toInt(), 2);

  // SQL Server-only syntax is refused before it reaches the server.
  EXPECT_THROW(db->ExecSQL("SELECT TOP 1 Codice FROM Articoli"), EXDatabaseError);
  EXPECT_EQ(db->ScalarValue(db->Dialect().ApplyRowLimit("SELECT Codice FROM Articoli ORDER BY Codice", 1)).toString(),
            "A1");

  QStringList fields;
  db->GetFieldNames("Articoli", fields);
  // Compared in lower case because PostgreSQL folds unquoted names to lower case, while SQLite
  // keeps them as written.
  EXPECT_EQ(fields.join(",").toLower(), "codice,descrizione,data");
  QStringList tables;
  db->GetFileNames(tables);
  EXPECT_TRUE(tables.contains("articoli", Qt::CaseInsensitive)) << tables.join(",").toStdString();
  EXPECT_TRUE(tables.contains("elencoview", Qt::CaseInsensitive));
}

TEST_P(XDatabaseTest, ExternalTablesAreReadAtConnect) {
  auto db = OpenCompany(*this->db);
  db->ExecSQL("INSERT INTO ElencoView ( Tabella, NomeDB ) VALUES ( 'Dispositivi', 'Conc' )");
  EXPECT_TRUE(db->ListaViews().isEmpty());
  db->Close();
  db->Open();
  // The table name is stored in upper case and the database name as typed: 'Dispositivi' and
  // 'Conc' give "DISPOSITIVI=Conc". The row written before Close shows up after the new Open.
  EXPECT_EQ(db->ListaViews(), QStringList{"DISPOSITIVI=Conc"});
  EXPECT_TRUE(db->IsExternalTable("dispositivi"));
  try {
    // The "dbo." prefix does not hide the table from the external list: the counter is refused
    // just as for the bare name.
    db->GetContatore("dbo.Dispositivi");
    FAIL() << "no error";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), "Contatori non supportati su tabelle esterne!");
  }
}

TEST_P(XDatabaseTest, OtherLogicalDatabaseByThreePartName) {
  PrepareCompanyDatabase(*db, "conc");
  auto conc = OpenCompany(*db, "conc");
  conc->ExecSQL("CREATE TABLE Dispositivi ( Codice varchar(10) NOT NULL PRIMARY KEY )");
  conc->ExecSQL("INSERT INTO Dispositivi ( Codice ) VALUES ( 'D1' )");
  auto ditta = OpenCompany(*db, "ditta");
  // On SQLite a logical database is a file of its own, so the connection must be told which file
  // stands behind Conc before a statement names it.
  if (backend() == Backend::SQLite) ditta->SetAttachedDatabaseFile("Conc", db->filePath("conc.sqlite"));
  EXPECT_EQ(ditta->ScalarValue("SELECT Codice FROM Conc.dbo.Dispositivi").toString(), "D1");
  EXPECT_EQ(
      ditta->ScalarValue("SELECT Codice FROM " + ditta->Dialect().QualifiedTableName("Conc", "Dispositivi")).toString(),
      "D1");
  // One transaction spans both logical databases.
  ditta->ExecSQL("CREATE TABLE Log ( Id integer NOT NULL PRIMARY KEY )");
  ditta->StartTransaction();
  ditta->ExecSQL("INSERT INTO Conc.dbo.Dispositivi ( Codice ) VALUES ( 'D2' )");
  ditta->ExecSQL("INSERT INTO Log ( Id ) VALUES ( 1 )");
  ditta->Rollback();
  // The rollback took D2 back in Conc and the row in Log together, so D1 is the one row left
  // there.
  EXPECT_EQ(ditta->ScalarValue("SELECT COUNT(*) FROM Conc.dbo.Dispositivi").toInt(), 1);
  EXPECT_EQ(ditta->ScalarValue("SELECT COUNT(*) FROM Log").toInt(), 0);
  if (backend() == Backend::SQLite) {
    // SQLite cannot attach inside a transaction: a clear error instead.
    auto late = OpenCompany(*db, "ditta");
    // Naming the file does not attach it yet. That waits for the first statement that uses Conc,
    // here already inside the transaction; ditta had used the name before it started its own.
    late->SetAttachedDatabaseFile("Conc", db->filePath("conc.sqlite"));
    late->StartTransaction();
    EXPECT_THROW(late->ScalarValue("SELECT COUNT(*) FROM Conc..Dispositivi"), EXDatabaseError);
    late->Rollback();
  }
}

TEST_P(XDatabaseTest, TagAndConnectedPrograms) {
  auto a = std::make_unique<TXDatabase>();
  auto b = std::make_unique<TXDatabase>();
  PrepareCompanyDatabase(*db);
  ConfigureConnection(*a, *db);
  ConfigureConnection(*b, *db);
  const QString program = TXDatabase::ProgramName();
  // The tags are set before Open and differ in the machine alone. With an empty last part the
  // result is program + ":pc-uno_mario", which PostgreSQL shows as application_name.
  a->SetConnectionTag(ComponiTagConnessione(program, "pc-uno", "mario", ""));
  b->SetConnectionTag(ComponiTagConnessione(program, "pc-due", "mario", ""));
  a->Open();
  b->Open();
  RecordedWarnings warnings;
  if (backend() == Backend::PostgreSQL) {
    EXPECT_EQ(a->ScalarValue("SELECT current_setting( 'application_name' )").toString(), program + ":pc-uno_mario");
    EXPECT_EQ(a->ScalarValue("SELECT COUNT(*) FROM pg_stat_activity WHERE application_name = :t",
                             {{"t", program + ":pc-due_mario"}})
                  .toInt(),
              1);
    // Both connections count, as they share the program name although their tags differ. SQLite
    // answers 1 with the same two open.
    EXPECT_EQ(a->GetUtentiCollegati(), 2);
    EXPECT_TRUE(a->VersioneDBServer().startsWith("PostgreSQL")) << a->VersioneDBServer().toStdString();
  } else {
    EXPECT_EQ(a->GetUtentiCollegati(), 1);
    EXPECT_TRUE(a->VersioneDBServer().startsWith("SQLite "));
  }
  // A count that fails warns and answers 999, so an empty list shows that the numbers above were
  // really read.
  EXPECT_TRUE(warnings.notifier->Messages().isEmpty());
}

TEST_P(XDatabaseTest, DisconnectClosesDatasetsAndClearsLocks) {
  // Stands for a dataset registered on the connection: it counts the calls made at disconnect and
  // can throw from them.
  struct Dataset : XConnectedDataset {
    int closed = 0;
    bool fail = false;
    void CloseForDisconnect() override {
      ++closed;
      if (fail) throw XException("errore in chiusura");
    }
  };
  auto db = OpenCompany(*this->db);
  db->SetDatabaseName("LocalDatabaseTest");
  Dataset d1, d2;
  d1.fail = true;
  db->AddDataset(&d1);
  // Adding the same dataset twice registers it once: three calls give a size of 2, and d1 is
  // closed a single time.
  db->AddDataset(&d1);
  db->AddDataset(&d2);
  EXPECT_EQ(db->Datasets().size(), 2);
  LockTmpTable().AddInstance("LocalDatabaseTest", "tmpRighe");
  // The exception from d1 must neither leave Close nor keep d2 from being closed, nor stop the
  // lock entries of this database name from being cleared.
  db->Close();
  EXPECT_EQ(d1.closed, 1);
  EXPECT_EQ(d2.closed, 1);
  EXPECT_TRUE(db->Datasets().isEmpty());
  EXPECT_EQ(LockTmpTable().GetInstances("localdatabasetest", "TMPRIGHE"), 0);
}

// A connection deleted before the datasets on it: one mid-read, one whose
// rows are in memory, one only assigned and one closed after handing its
// statement back. None reaches the freed connection afterwards (a use of it
// shows under the sanitizers or with freed memory overwritten), the row being
// read stays readable, and each works again on a new connection.
TEST_P(XDatabaseTest, AConnectionDeletedBeforeItsOpenDatasets) {
  auto db = OpenCompany(*this->db);
  db->ExecSQL("CREATE TABLE Righe ( Codice integer NOT NULL PRIMARY KEY, Descrizione varchar(20) )");
  for (int i = 1; i <= 3; ++i)
    db->ExecSQL("INSERT INTO Righe ( Codice, Descrizione ) VALUES ( :c, :d )",
                {{"c", i}, {"d", QString("riga %1").arg(i)}});
  const QString sql = "SELECT Codice, Descrizione FROM Righe ORDER BY Codice";
  auto reading = std::make_unique<TXSQLDataSet>();
  auto assigned = std::make_unique<TXSQLDataSet>();
  auto handedBack = std::make_unique<TXSQLDataSet>();
  auto query = std::make_unique<TXQuery>();
  for (TXSQLDataSet* d : {reading.get(), assigned.get(), handedBack.get()}) {
    d->SetSQLConnection(db.get());
    d->SetCommandText(sql);
  }
  handedBack->Open();
  handedBack->Close();
  reading->Open();
  query->SetSQLConnection(db.get());
  query->SetSQLText(sql);
  query->Open();
  ASSERT_FALSE(reading->Eof());
  db.reset();

  for (TXSQLDataSet* d : {reading.get(), assigned.get(), handedBack.get()}) EXPECT_EQ(d->SQLConnection(), nullptr);
  EXPECT_EQ(query->Database(), nullptr);
  EXPECT_FALSE(query->Active()) << "closed with its connection";
  EXPECT_EQ(reading->FieldByName("Descrizione")->AsString(), "riga 1");
  // The first row was already held by the dataset and could still be read. The next one would need
  // the statement that went with the connection, so the end is reported although two rows were
  // left.
  reading->Next();
  EXPECT_TRUE(reading->Eof()) << "no statement left to read from";
  reading->Close();
  EXPECT_THROW(assigned->Open(), EXDatabaseError);

  auto again = OpenCompany(*this->db);
  // Assigning a new connection is enough: command text and query text survived the loss of the old
  // one and are not set again.
  reading->SetSQLConnection(again.get());
  reading->Open();
  EXPECT_EQ(reading->FieldByName("Codice")->AsInteger(), 1);
  query->SetSQLConnection(again.get());
  query->Open();
  EXPECT_EQ(query->RecordCount(), 3);
  // The datasets go first here, while their connection still lives. Without these resets again,
  // declared last, would be destroyed before them.
  query.reset();
  reading.reset();
  assigned.reset();
  handedBack.reset();
}

TEST_P(XDatabaseTest, MissingLogicalDatabaseIsAClearError) {
  TXDatabase x;
  ConfigureConnection(x, *db, backend() == Backend::SQLite ? "sub/none" : "nessuno");
  EXPECT_THROW(x.Open(), EXDatabaseError);
  EXPECT_FALSE(x.Connected());
}

TAVO_INSTANTIATE_BACKENDS(XDatabaseTest);

TEST(LockTmpTable, CountsAndFile) {
  TXLockTmpTable list;
  list.RemoveInstance("Local", "T1");
  // The count is not held at zero: a removal with no earlier addition creates the entry at -1,
  // while a table never mentioned reads as 0.
  EXPECT_EQ(list.GetInstances("LOCAL", "t1"), -1);
  list.AddInstance("Local", "T2");
  list.AddInstance("local", "t2");
  list.AddInstance("Other", "T2");
  EXPECT_EQ(list.GetInstances("Local", "T2"), 2);
  EXPECT_EQ(list.GetInstances("Local", "T3"), 0);
  QTemporaryDir dir;
  const QString file = dir.filePath("locks.txt");
  list.SaveToFile("Local", file);
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Names are written in upper case, one "database.table;count" line per entry, negative counts
  // included. The entry of "Other" stays out because another database was asked for.
  EXPECT_EQ(QString::fromUtf8(f.readAll()), "LOCAL.T1;-1\nLOCAL.T2;2\n");
  list.Clear("Local");
  EXPECT_EQ(list.GetInstances("Local", "T2"), 0);
  EXPECT_EQ(list.GetInstances("Other", "T2"), 1);
  // A database without entries gets no file at all, not an empty one.
  list.SaveToFile("Nessuno", dir.filePath("none.txt"));
  EXPECT_FALSE(QFile::exists(dir.filePath("none.txt")));
}

}  // namespace

namespace {
TEST(Session, FailedCountOfConnectedProgramsWarnsAndAnswers999) {
  auto notifier = std::make_shared<XRecordingWarningNotifier>();
  auto previous = SetDataWarningNotifier(notifier);
  TXDatabase db;
  db.SetTipoDataBase(tdbSQLServer);  // not connected: the statement fails
  EXPECT_EQ(db.GetUtentiCollegati(), 999);
  // Put back before the ASSERT, which would return from the test on failure and leave the recorder
  // in place.
  SetDataWarningNotifier(previous);
  ASSERT_EQ(notifier->Messages().size(), 1);
  EXPECT_EQ(notifier->Messages().first(), "Errore in GetUtentiCollegati: \"Il database non è connesso!\"!");
}
}  // namespace
