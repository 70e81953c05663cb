/*
 * Tests the module that owns the company connection (KDBBase) and the work database (KDBTemp),
 * both built from the global inputs of DatiConnessioni(). Each test fills the inputs through
 * ScopedInputs, changes what it needs and then constructs the module, since the constructor reads
 * them. The tests follow the work file from its copy of the template through reuse, locking
 * between processes and refusal when every name is taken. Others cover the unattended variant,
 * which checks the work database and may keep its company settings, and the read-only switch on
 * real backends. Inputs, session and class registry are global, so each test has to leave them
 * reset.
 */
#include "ConnectionsTestSupport.h"

#include "framework/data/XErrors.h"
#include "framework/data/XSQLStatement.h"
#include "framework/shell/XDataModule.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <memory>

using namespace conntest;
using tavotest::Backend;
using tavotest::DatabaseTest;

namespace {

int CountRows(TXDatabase& db, const QString& table) { return db.ScalarValue("SELECT COUNT(*) FROM " + table).toInt(); }

// A work database left behind by an earlier run of the program.
void LeaveStaleWorkFile(const QString& path) {
  // The local kind creates the file on opening. It is closed again before the module starts, so
  // that the module finds a plain file left on disk and not one in use by this process.
  TXDatabase old;
  old.SetTipoDataBase(tdbLocale);
  old.SetParams({"DataBase=" + path});
  old.Open();
  old.ExecSQL("CREATE TABLE Vecchia ( Id INTEGER )");
  old.Close();
}

class ConnectionsModule : public ::testing::Test {
 protected:
  ProgramFolders folders;
};

TEST_F(ConnectionsModule, ConfiguresBothConnectionsFromTheLogin) {
  // Declared before the module, so it is destroyed after it: the module goes while its inputs
  // still stand, and only then are they reset. The other tests keep the same order.
  ScopedInputs scope(folders);
  XConnectionInputs& in = DatiConnessioni();
  in.cartellaCustom = folders.dir.filePath("custom");
  in.dbDriverName = "PostgreSQL";
  in.dbParams = {"HostName=db", "DataBase=ditta", "User_Name=tavo", "Password=segreta"};
  in.dbTipoDataBase = tdbPostgreSQL;
  in.tipoMaiuscole = umTutto;
  TDMIDataBases module;

  EXPECT_EQ(DMIDataBases, &module);
  EXPECT_EQ(BRVSession().GetDatabaseByName("globaldatabase"), &module.KDBBase);
  EXPECT_EQ(BRVSession().GetDatabaseByName("LocalDatabase"), &module.KDBTemp);
  for (TXDatabase* db : {&module.KDBBase, &module.KDBTemp}) {
    EXPECT_FALSE(db->Connected()) << "they open on first use";
    // The dictionary path is a list joined by ";": the program's dictionary first, then the
    // "/Dizionario/" subfolder of the custom folder.
    EXPECT_EQ(db->PathDizionario(), RepoDictionary() + ";" + folders.dir.filePath("custom") + "/Dizionario/");
    EXPECT_EQ(db->CodiceDitta(), "DEMO");
    EXPECT_EQ(db->UsoMaiuscole(), umTutto);
  }
  EXPECT_EQ(module.KDBBase.TipoDataBase(), tdbPostgreSQL);
  EXPECT_EQ(module.KDBBase.DriverName(), "PostgreSQL");
  EXPECT_EQ(module.KDBBase.Params(), in.dbParams);
  EXPECT_FALSE(module.KDBBase.ReadOnly());

  EXPECT_EQ(module.KDBTemp.TipoDataBase(), tdbLocale);
  EXPECT_EQ(module.FileDBTemp(), QDir::cleanPath(folders.work() + "/Prog.TempDB"));
  EXPECT_EQ(module.KDBTemp.ParamValue("DataBase"), module.FileDBTemp());
  // The local kind has no administrator: no user and no password at all.
  for (const QString& line : module.KDBTemp.Params()) {
    EXPECT_FALSE(line.startsWith("Password", Qt::CaseInsensitive)) << line.toStdString();
    EXPECT_FALSE(line.startsWith("User_Name", Qt::CaseInsensitive)) << line.toStdString();
  }
}

TEST_F(ConnectionsModule, ReadOnlySwitch) {
  // The switch is matched without regard to case and may carry a value after "=", so "/Ro=1"
  // counts. "/R:abc" and "/R" are a different switch, and "RO" without the slash is not a switch
  // at all.
  struct Case {
    QStringList args;
    bool readOnly;
  } cases[] = {{{}, false},         {{"/RO"}, true}, {{"/ro"}, true}, {{"/x", "/Ro=1"}, true},
               {{"/R:abc"}, false}, {{"/R"}, false}, {{"RO"}, false}, {{"/TS=0", "/r:x"}, false}};
  // The arguments are set before the module is built, and each case gets a module of its own. The
  // work database has to stay writable whatever the switch says.
  for (const Case& c : cases) {
    ScopedInputs scope(folders);
    DatiConnessioni().argomenti = c.args;
    TDMIDataBases module;
    EXPECT_EQ(module.KDBBase.ReadOnly(), c.readOnly) << c.args.join(' ').toStdString();
    EXPECT_FALSE(module.KDBTemp.ReadOnly());
  }
}

TEST_F(ConnectionsModule, EachStartGetsAFreshCopyOfTheTemplate) {
  ScopedInputs scope(folders);
  // The module has not run yet, so the session's work folder must be made here before an old file
  // can be put in it.
  QDir().mkpath(folders.work());
  const QString file = folders.work() + "/Prog.TempDB";
  LeaveStaleWorkFile(file);
  // A journal of a crashed run would be played back into the fresh copy.
  QFile journal(file + "-journal");
  ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
  journal.write("resto di una sessione interrotta");
  journal.close();

  TDMIDataBases module;
  // An assertion that stops the test: had the module chosen another name, the checks below would
  // look at a file it never touched.
  ASSERT_EQ(module.FileDBTemp(), QDir::cleanPath(file));
  EXPECT_FALSE(QFileInfo::exists(file + "-journal"));
  module.KDBTemp.Open();
  QStringList tables;
  module.KDBTemp.GetFileNames(tables);
  EXPECT_TRUE(tables.isEmpty()) << tables.join(',').toStdString();
  // Equal sizes show that the file is the template's copy, not an empty database made on opening.
  EXPECT_EQ(QFileInfo(file).size(), QFileInfo(folders.templateFile()).size());
}

TEST_F(ConnectionsModule, AMissingTemplateLeavesAnEmptyWorkDatabaseNotTheLastRun) {
  ScopedInputs scope(folders);
  // The constructor of ProgramFolders has already created the template, so it has to be removed to
  // get this case.
  QFile::remove(folders.templateFile());
  QDir().mkpath(folders.work());
  LeaveStaleWorkFile(folders.work() + "/Prog.TempDB");

  TDMIDataBases module;
  module.KDBTemp.Open();
  QStringList tables;
  module.KDBTemp.GetFileNames(tables);
  EXPECT_TRUE(tables.isEmpty()) << tables.join(',').toStdString();
}

TEST_F(ConnectionsModule, ASecondInitialisationKeepsTheOpenWorkDatabase) {
  ScopedInputs scope(folders);
  // A SQLite file in the temporary folder, because this test really opens the company connection
  // and needs no server for it.
  DatiConnessioni().dbParams = {"DataBase=" + folders.dir.filePath("ditta.sqlite")};
  DatiConnessioni().dbTipoDataBase = tdbSQLite;
  TDMIDataBases module;
  module.KDBBase.Open();
  module.KDBTemp.Open();
  module.KDBTemp.ExecSQL("CREATE TABLE Lavoro ( Id INTEGER )");
  module.KDBTemp.ExecSQL("INSERT INTO Lavoro ( Id ) VALUES ( 1 )");
  const QString file = module.FileDBTemp();

  DatiConnessioni().codiceDitta = "ALTRA";
  // Running the set-up again closes the company connection but leaves the open work database
  // alone: same file, same row. Only settings such as the company code are renewed on it.
  module.InizializzaConnessioniDB();
  EXPECT_FALSE(module.KDBBase.Connected()) << "the company connection takes the new settings";
  EXPECT_TRUE(module.KDBTemp.Connected());
  EXPECT_EQ(module.FileDBTemp(), file);
  EXPECT_EQ(CountRows(module.KDBTemp, "Lavoro"), 1);
  EXPECT_EQ(module.KDBTemp.CodiceDitta(), "ALTRA");
  EXPECT_EQ(module.KDBBase.CodiceDitta(), "ALTRA");

  // Closed, the work database is ours still: the same file, made afresh.
  module.KDBTemp.Close();
  // With the connection closed nothing protects the contents any more. The file name is kept, but
  // the template is copied over it and the table Lavoro is gone.
  module.InizializzaConnessioniDB();
  EXPECT_EQ(module.FileDBTemp(), file);
  module.KDBTemp.Open();
  QStringList tables;
  module.KDBTemp.GetFileNames(tables);
  EXPECT_TRUE(tables.isEmpty());
}

TEST_F(ConnectionsModule, TwoSessionsGetTwoWorkFiles) {
  QString first;
  {
    // The block ends the first module and its inputs before the second pair is made. If the two
    // scopes overlapped wrongly, the first destructor would reset the inputs of the second
    // session.
    ScopedInputs scope(folders, "User.001");
    TDMIDataBases module;
    first = module.FileDBTemp();
  }
  ScopedInputs scope(folders, "User.002");
  TDMIDataBases module;
  EXPECT_NE(module.FileDBTemp(), first);
  EXPECT_EQ(QFileInfo(module.FileDBTemp()).dir().dirName(), "User.002");
}

// Copies of the program that share one work folder ("/TS=0").
class SharedWorkFolder : public ConnectionsModule {
 protected:
  // The running helper processes. Each holds its work file for as long as it lives, so they are
  // kept here until TearDown.
  std::vector<std::unique_ptr<QProcess>> copies;

  // Starts the helper and reads the work file's path from the first line it prints, which also
  // shows that the file is already taken. A start or an answer that times out returns "failed",
  // which the caller's check on the file name rejects.
  QString StartCopy() {
    auto p = std::make_unique<QProcess>();
    p->start(TAVO_WORKDB_HELPER, {folders.work("shared"), folders.program(), "Prog"});
    if (!p->waitForStarted(5000) || !p->waitForReadyRead(10000)) return "failed";
    const QString file = QString::fromLocal8Bit(p->readLine()).trimmed();
    copies.push_back(std::move(p));
    return file;
  }

  void TearDown() override {
    for (auto& p : copies) {
      // Waiting after the kill makes sure that the process is gone before the temporary folder is
      // removed with the fixture.
      p->kill();
      p->waitForFinished(5000);
    }
  }
};

TEST_F(SharedWorkFolder, ASecondCopyDoesNotDestroyTheFirstOnesWorkData) {
  const QString first = StartCopy();
  ASSERT_TRUE(first.endsWith("/Prog.TempDB")) << first.toStdString();

  ScopedInputs scope(folders, "shared");
  {
    // The first name is held by the helper process, so this module moves on to number 2. The block
    // then releases that file and the extra connection before the last module is built.
    TDMIDataBases module;
    EXPECT_EQ(module.FileDBTemp(), QDir::cleanPath(folders.work("shared") + "/Prog.2.TempDB"));
    TXDatabase look;
    look.SetTipoDataBase(tdbLocale);
    look.SetParams({"DataBase=" + first});
    look.Open();
    EXPECT_EQ(CountRows(look, "Lavoro"), 1) << "the first copy's work data";
  }
  // A copy that ends hands its file to the next one.
  copies[0]->kill();
  copies[0]->waitForFinished(5000);
  TDMIDataBases module;
  EXPECT_EQ(module.FileDBTemp(), QDir::cleanPath(first));
}

TEST(WorkDatabaseFile, NamesAndRefusals) {
  EXPECT_EQ(NomeFileDBTemp("Prog", 1), "Prog.TempDB");
  EXPECT_EQ(NomeFileDBTemp("Prog", 2), "Prog.2.TempDB");

  QTemporaryDir dir;
  std::vector<std::unique_ptr<XWorkDatabaseFile>> held;
  // Takes every allowed name in turn: i = 0 gets "Prog.TempDB", i = 1 gets "Prog.2.TempDB", and
  // the last one carries the number kMaxWorkDatabaseFiles.
  for (int i = 0; i < kMaxWorkDatabaseFiles; ++i) {
    held.push_back(std::make_unique<XWorkDatabaseFile>());
    held.back()->Acquire(dir.path(), "Prog");
  }
  EXPECT_TRUE(held.back()->Path().endsWith(QString("Prog.%1.TempDB").arg(kMaxWorkDatabaseFiles)));
  XWorkDatabaseFile refused;
  try {
    refused.Acquire(dir.path(), "Prog");
    ADD_FAILURE() << "every name is in use";
  } catch (const XException& e) {
    EXPECT_TRUE(e.Message().contains("sono in uso")) << e.what();
  }
  EXPECT_FALSE(refused.Held());
  // Index 3 is the fourth file, so the name set free is "Prog.4.TempDB". The object that was
  // refused before can be used again and finds exactly that gap.
  held[3]->Release();
  refused.Acquire(dir.path(), "Prog");
  EXPECT_TRUE(refused.Path().endsWith("Prog.4.TempDB"));

  XWorkDatabaseFile noFolder;
  EXPECT_THROW(noFolder.Acquire("", "Prog"), XException);
  EXPECT_FALSE(noFolder.RipristinaDaModello(dir.filePath("DBTemp.Empty")));
}

class UnattendedModule : public ConnectionsModule {};

TEST_F(UnattendedModule, RefusesATemplateThatHoldsATable) {
  ScopedInputs scope(folders);
  {
    TDMIDataBasesUnattended module;
    EXPECT_TRUE(module.KDBTemp.Connected()) << "opened by the check";
  }
  // Here the table goes into the template itself. The module copies it into its work file, and the
  // check made during construction then finds a table and throws.
  LeaveStaleWorkFile(folders.templateFile());
  try {
    TDMIDataBasesUnattended module;
    ADD_FAILURE() << "a work database with a table";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), "Il database temporaneo non è vuoto. Impossibile proseguire");
  }
  // The constructor threw, so no destructor of the module ran. The global pointer and the session
  // must still hold nothing that points to the half-built object.
  EXPECT_EQ(DMIDataBases, nullptr);
  EXPECT_EQ(BRVSession().GetDatabaseByName("LocalDatabase"), nullptr);
}

TEST_F(UnattendedModule, KeepsTheCompanyConnectionWhenTheCompanyNamesNoDriver) {
  ScopedInputs scope(folders);
  XConnectionInputs& in = DatiConnessioni();
  in.dbDriverName = "SQLite";
  in.dbParams = {"DataBase=/tmp/prima.sqlite"};
  in.dbTipoDataBase = tdbSQLite;
  TDMIDataBasesUnattended unattended;
  // With the driver name empty the unattended module ignores the whole new set, kind and
  // parameters alike, and stays on the first database.
  in.dbDriverName.clear();
  in.dbParams = {"DataBase=/tmp/seconda.sqlite"};
  in.dbTipoDataBase = tdbPostgreSQL;
  unattended.InizializzaConnessioniDB();
  EXPECT_EQ(unattended.KDBBase.ParamValue("DataBase"), "/tmp/prima.sqlite");
  EXPECT_EQ(unattended.KDBBase.TipoDataBase(), tdbSQLite);
}

TEST_F(UnattendedModule, InteractiveModuleTakesAnEmptyDriverAsGiven) {
  ScopedInputs scope(folders);
  XConnectionInputs& in = DatiConnessioni();
  in.dbParams = {"DataBase=/tmp/ditta.sqlite"};
  in.dbTipoDataBase = tdbSQLite;
  TDMIDataBases module;
  EXPECT_EQ(module.KDBBase.DriverName(), "");
  EXPECT_EQ(module.KDBBase.ParamValue("DataBase"), "/tmp/ditta.sqlite");
}

TEST_F(UnattendedModule, TheRegistryCreatesTheProgramsVariant) {
  ScopedInputs scope(folders);
  // The registry is global. It is emptied before the test and again before the assertions, so that
  // a failing ASSERT cannot leave the entry behind for other tests.
  XClearDMClasses();
  XRegisterDMClass(kDMIDataBasesClass, DataModuleClassOf<TDMIDataBasesUnattended>(kDMIDataBasesClass), true, false);
  std::unique_ptr<TDMIDataBases> module(XCreaDataModule<TDMIDataBases>(kDMIDataBasesClass, nullptr));
  XClearDMClasses();
  ASSERT_TRUE(module);
  EXPECT_TRUE(module->Unattended());
}

// The company connection under "/RO" on a real database.
class ReadOnlyCompany : public DatabaseTest {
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

TEST_P(ReadOnlyCompany, WritesFailOnlyUnderTheReadOnlySwitch) {
  struct Case {
    const char* argument;
    bool readOnly;
  } cases[] = {{"/ro", true}, {"/RO", true}, {"/R:tok", false}, {"", false}};
  // Rows expected at the start of each case. The cases share one database and only the writable
  // ones insert, so the four cases start with 1, 1, 1 and 2 rows.
  int rows = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    ScopedInputs scope(folders);
    SetCompany(DatiConnessioni(), *db);
    // An empty argument means no arguments at all, not a list that holds one empty string.
    if (*c.argument) DatiConnessioni().argomenti = {c.argument};
    TDMIDataBases module;
    module.KDBBase.Open();
    EXPECT_EQ(CountRows(module.KDBBase, "Prova"), rows) << "reading works either way";
    if (!c.readOnly) {
      EXPECT_NO_THROW(module.KDBBase.ExecSQL("INSERT INTO Prova ( Id ) VALUES ( 2 )"));
      ++rows;
      continue;
    }
    for (const char* sql : {"INSERT INTO Prova ( Id ) VALUES ( 2 )", "UPDATE Prova SET Id = 3", "DELETE FROM Prova"}) {
      try {
        module.KDBBase.ExecSQL(sql);
        ADD_FAILURE() << "a write on a read-only connection: " << sql;
      } catch (const EXSQLError& e) {
        EXPECT_TRUE(e.Message().startsWith("Il database è aperto in sola lettura")) << e.what();
      }
    }
    // The statements the datasets save through say the same.
    try {
      // Prepared statements do not go through ExecSQL, so the refusal has to be checked on this
      // path separately.
      XSqlStatement statement(module.KDBBase);
      statement.Prepare("UPDATE Prova SET Id = :Id");
      statement.BindPositional({7});
      statement.ExecuteCommand();
      ADD_FAILURE() << "a dataset write on a read-only connection";
    } catch (const EXSQLError& e) {
      EXPECT_TRUE(e.Message().startsWith("Il database è aperto in sola lettura")) << e.what();
    }
    // Inside a transaction too.
    module.KDBBase.StartTransaction();
    EXPECT_THROW(module.KDBBase.ExecSQL("INSERT INTO Prova ( Id ) VALUES ( 2 )"), EXSQLError);
    module.KDBBase.Rollback();
    EXPECT_EQ(CountRows(module.KDBBase, "Prova"), rows);
  }
}

TAVO_INSTANTIATE_BACKENDS(ReadOnlyCompany);

}  // namespace
