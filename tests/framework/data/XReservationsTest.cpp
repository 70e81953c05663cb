// Record reservations and counters on SQLite and PostgreSQL.
#include "framework/data/XDatabase.h"
#include "framework/data/XReservations.h"
#include "framework/data/XLockWait.h"
#include "support/TestBackends.h"
#include "support/TestConnections.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlError>
#include <QThread>
#include <gtest/gtest.h>

#include <set>

using namespace tavotest;

namespace {

class XReservationsTest : public DatabaseTest {};

TEST_P(XReservationsTest, OneSessionHoldsAKey) {
  auto a = OpenCompany(*db);
  auto b = OpenCompany(*db);
  EXPECT_TRUE(a->Prenota("Ordini", "2024", "O'1"));
  EXPECT_TRUE(a->Prenota("ordini", "2024", "o'1")) << "the holder asks again";
  EXPECT_FALSE(b->Prenota("ORDINI", "2024", "O'1"));
  EXPECT_TRUE(b->Prenota("Ordini", "2024", "O2"));

  // Releasing another session's key does nothing; the holder's release frees it.
  b->Rilascia("Ordini", "2024", "O'1");
  EXPECT_FALSE(b->Prenota("Ordini", "2024", "O'1"));
  a->Rilascia("Ordini", "2024", "O'1");
  EXPECT_TRUE(b->Prenota("Ordini", "2024", "O'1"));

  // Rilascia('', '', '') frees only the calling session's keys.
  EXPECT_TRUE(a->Prenota("Ordini", "2024", "O3"));
  b->Rilascia("", "", "");
  EXPECT_FALSE(b->Prenota("Ordini", "2024", "O3"));
  EXPECT_TRUE(a->Prenota("Ordini", "2024", "O'1"));

  // A disconnect releases what the session held.
  EXPECT_FALSE(b->Prenota("Ordini", "2024", "O3"));
  a->Close();
  EXPECT_TRUE(b->Prenota("Ordini", "2024", "O3"));
}

TEST_P(XReservationsTest, InsideATransactionNeitherWaitsNorBreaksIt) {
  auto a = OpenCompany(*db);
  auto b = OpenCompany(*db);
  a->ExecSQL("CREATE TABLE Righe ( Id integer NOT NULL PRIMARY KEY )");
  if (backend() == Backend::SQLite) {
    // SQLite: one writer per file; the other session waits for it.
    EXPECT_TRUE(a->Prenota("Ordini", "", "1"));
    a->StartTransaction();
    a->ExecSQL("INSERT INTO Righe ( Id ) VALUES ( 1 )");
    EXPECT_TRUE(a->Prenota("Ordini", "", "2"));
    a->Commit();
    EXPECT_FALSE(b->Prenota("Ordini", "", "2"));
    return;
  }
  a->StartTransaction();
  a->ExecSQL("INSERT INTO Righe ( Id ) VALUES ( 1 )");
  EXPECT_TRUE(a->Prenota("Ordini", "", "1"));
  // While A's transaction is open B is refused at once, not kept waiting.
  QElapsedTimer t;
  t.start();
  EXPECT_FALSE(b->Prenota("Ordini", "", "1"));
  EXPECT_LT(t.elapsed(), 5000);
  a->ExecSQL("INSERT INTO Righe ( Id ) VALUES ( 2 )");
  a->Commit();
  EXPECT_EQ(a->ScalarValue("SELECT COUNT(*) FROM Righe").toInt(), 2);
  EXPECT_FALSE(b->Prenota("Ordini", "", "1"));
}

// SQLite, another session holding the file's write lock: a connection set to
// wait once waits for its first write and then fails at once; opening and
// closing a connection that reserved nothing writes nothing, so it does not
// wait either.
TEST_P(XReservationsTest, ALockedFileIsWaitedForOnce) {
  if (backend() != Backend::SQLite) return;
  auto holder = OpenCompany(*db);
  auto waiter = OpenCompany(*db);
  holder->ExecSQL("CREATE TABLE Righe ( Id integer NOT NULL PRIMARY KEY )");
  SetSqliteLockWaitOnce(*waiter, 400);
  holder->StartWriteTransaction();
  const auto insert = [&](int id) {
    QElapsedTimer t;
    t.start();
    try {
      waiter->ExecSQL("INSERT INTO Righe ( Id ) VALUES ( :id )", {{"id", id}});
      ADD_FAILURE() << "written under another session's lock";
    } catch (const EXSQLError& e) {
      EXPECT_TRUE(QString::fromUtf8(e.what()).contains("Un altro programma sta scrivendo nel database")) << e.what();
    }
    return t.elapsed();
  };
  EXPECT_GE(insert(1), 400) << "the first write waits";
  EXPECT_LT(insert(2), 300) << "a later one does not wait again";
  QElapsedTimer t;
  t.start();
  {
    auto other = OpenCompany(*db);
    other->Close();
  }
  EXPECT_LT(t.elapsed(), 5000) << "open and close wait for no lock";
  holder->Rollback();

  // Free again: the writes go through.
  waiter->ExecSQL("INSERT INTO Righe ( Id ) VALUES ( 3 )");
  EXPECT_EQ(holder->ScalarValue("SELECT COUNT(*) FROM Righe").toInt(), 1);
}

// Runs in a child process: takes a reservation, says so and waits to be killed.
TEST(DISABLED_ReservationHolder, HoldUntilKilled) {
  const QStringList args = qEnvironmentVariable("TAVO_HOLDER_ARGS").split('|');
  ASSERT_EQ(args.size(), 6);
  // Never freed: a scratch object would drop the parent's database when it goes.
  ScratchDatabase& s = *new ScratchDatabase;
  s.backend = args[0] == "SQLite" ? Backend::SQLite : Backend::PostgreSQL;
  s.folder = args[1];
  s.host = args[2];
  s.port = args[3].toInt();
  s.user = args[4];
  s.database = args[5];
  TXDatabase db;
  ConfigureConnection(db, s);
  db.Open();
  ASSERT_TRUE(db.Prenota("Riallineamento", "", "TUTTI"));
  fprintf(stdout, "PRENOTATO\n");
  fflush(stdout);
  QThread::sleep(120);
}

TEST_P(XReservationsTest, ReservationOfAKilledProcessDoesNotBlock) {
  PrepareCompanyDatabase(*db);
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("TAVO_HOLDER_ARGS", QStringList{QString::fromStdString(BackendName(backend())), db->folder, db->host,
                                             QString::number(db->port), db->user, db->database}
                                     .join('|'));
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_also_run_disabled_tests", "--gtest_filter=DISABLED_ReservationHolder.HoldUntilKilled"});
  ASSERT_TRUE(child.waitForStarted());
  QByteArray out;
  QElapsedTimer t;
  t.start();
  while (!out.contains("PRENOTATO") && t.elapsed() < 20000) {
    child.waitForReadyRead(200);
    out += child.readAllStandardOutput();
    if (child.state() == QProcess::NotRunning) break;
  }
  ASSERT_TRUE(out.contains("PRENOTATO")) << out.toStdString() << child.readAllStandardError().toStdString();

  auto other = OpenCompany(*db);
  EXPECT_FALSE(other->Prenota("Riallineamento", "", "TUTTI"));
  child.kill();
  child.waitForFinished();
  // The server notices the closed connection within moments.
  bool granted = false;
  t.restart();
  while (!granted && t.elapsed() < 10000) {
    granted = other->Prenota("Riallineamento", "", "TUTTI");
    if (!granted) QThread::msleep(100);
  }
  EXPECT_TRUE(granted);
}

TEST_P(XReservationsTest, CountersNeverRepeatAcrossSessionsAndRollbacks) {
  auto a = OpenCompany(*db);
  auto b = OpenCompany(*db);
  a->ExecSQL("CREATE TABLE Documenti ( Id integer NOT NULL PRIMARY KEY )");
  std::set<int> seen;
  auto draw = [&](TXDatabase& x) {
    const int n = x.GetContatore("Documenti");
    EXPECT_TRUE(seen.insert(n).second) << "number handed out twice: " << n;
    return n;
  };
  for (int i = 0; i < 3; ++i) {
    draw(*a);
    draw(*b);
  }
  // A draw inside a transaction that rolls back is not given again.
  a->StartTransaction();
  a->ExecSQL("INSERT INTO Documenti ( Id ) VALUES ( :id )", {{"id", draw(*a)}});
  draw(*b);  // does not wait for A's transaction
  a->Rollback();
  draw(*b);
  draw(*a);
  EXPECT_EQ(seen.size(), 10u);
  EXPECT_EQ(*seen.rbegin(), 10);
  // The table name counts without regard to its case and its qualifier.
  EXPECT_EQ(a->GetContatore("dbo.DOCUMENTI"), 11);
}

TEST_P(XReservationsTest, FailedDrawRaises) {
  auto a = OpenCompany(*db);
  if (backend() == Backend::PostgreSQL) {
    a->ExecSQL("DROP FUNCTION spgetcontatore( citext )");
  } else {
    a->CounterConnection().exec("DROP TABLE Contatori");
  }
  try {
    a->GetContatore("Documenti");
    FAIL() << "no error";
  } catch (const EXDatabaseError& e) {
    EXPECT_TRUE(e.Message().startsWith("Errore in calcolo contatore: ")) << e.what();
  }
}

// A draw keeps its statement between draws: a failed draw drops it, so the
// counters' table (function) put back is found again, and it goes with the
// connection; the numbers go on either way.
TEST_P(XReservationsTest, DrawsAfterAFailureAndAReconnectionGoOnWithTheNextNumber) {
  auto a = OpenCompany(*db);
  auto rename = [&](const QString& from, const QString& to) {
    if (backend() == Backend::PostgreSQL) {
      a->ExecSQL(QStringLiteral("ALTER FUNCTION %1( citext ) RENAME TO %2").arg(from, to));
    } else {
      QSqlQuery q(a->CounterConnection());
      ASSERT_TRUE(q.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(from, to)))
          << q.lastError().text().toStdString();
    }
  };
  const QString name =
      backend() == Backend::PostgreSQL ? QStringLiteral("spgetcontatore") : QStringLiteral("Contatori");
  EXPECT_EQ(a->GetContatore("Documenti"), 1);
  EXPECT_EQ(a->GetContatore("Documenti"), 2);
  rename(name, name + "Via");
  EXPECT_THROW(a->GetContatore("Documenti"), EXDatabaseError);
  rename(name + "Via", name);
  EXPECT_EQ(a->GetContatore("Documenti"), 3);
  a->Close();
  a->Open();
  EXPECT_EQ(a->GetContatore("Documenti"), 4);
  EXPECT_EQ(a->GetContatore("Altri"), 1);
}

TEST_P(XReservationsTest, CheckContatoreTabella) {
  auto previous = TXDatabase::SetCounterFieldLookup([](TXDatabase&, const QString& table) {
    return table.compare("Documenti", Qt::CaseInsensitive) == 0 ? QString("Id") : QString();
  });
  auto a = OpenCompany(*db);
  a->ExecSQL("CREATE TABLE Documenti ( Id integer NOT NULL PRIMARY KEY )");
  auto counter = [&] {
    QSqlQuery q = backend() == Backend::SQLite ? QSqlQuery(a->CounterConnection()) : QSqlQuery(a->Connection());
    q.exec("SELECT Contatore FROM Contatori WHERE Tabella = 'Documenti'");
    return q.next() ? q.value(0).toInt() : -1;
  };
  EXPECT_FALSE(a->CheckContatoreTabella("Documenti")) << "empty table";
  EXPECT_EQ(counter(), -1);
  EXPECT_FALSE(a->CheckContatoreTabella("Senza")) << "no descriptor";
  a->ExecSQL("INSERT INTO Documenti ( Id ) VALUES ( 57 )");
  EXPECT_TRUE(a->CheckContatoreTabella("Documenti"));
  EXPECT_EQ(counter(), 57);
  EXPECT_EQ(a->GetContatore("Documenti"), 58);
  a->ExecSQL("INSERT INTO Documenti ( Id ) VALUES ( 60 )");
  EXPECT_TRUE(a->CheckContatoreTabella("Documenti")) << "row below MAX is raised";
  EXPECT_EQ(counter(), 60);
  a->ExecSQL("DELETE FROM Documenti");
  a->ExecSQL("INSERT INTO Documenti ( Id ) VALUES ( 59 )");
  EXPECT_FALSE(a->CheckContatoreTabella("Documenti")) << "a row holding 60 stays";
  EXPECT_EQ(counter(), 60);
  TXDatabase::SetCounterFieldLookup(std::move(previous));
}

TAVO_INSTANTIATE_BACKENDS(XReservationsTest);

// The local work database: an SQLite file with the local kind's rules.
TEST(LocalWorkDatabase, NoReservationsAndCountersInMemory) {
  auto scratch = CreateScratch(Backend::SQLite);
  ASSERT_TRUE(scratch);
  TXDatabase local;
  ConfigureConnection(local, *scratch, "locale", tdbLocale);
  local.Open();
  EXPECT_FALSE(local.Prenota("Ordini", "", "1"));
  EXPECT_EQ(local.GetUtentiCollegati(), 1);
  EXPECT_EQ(local.GetContatore("tmpRighe"), 1);
  EXPECT_EQ(local.GetContatore("tmpAltre"), 2);
  local.Close();
  local.Open();
  EXPECT_EQ(local.GetContatore("tmpRighe"), 1);
  EXPECT_FALSE(local.CheckContatoreTabella("tmpRighe"));
  // ElencoView names external tables even here.
  local.ExecSQL("CREATE TABLE ElencoView ( Tabella TEXT, NomeDB TEXT )");
  local.ExecSQL("INSERT INTO ElencoView VALUES ( 'Clienti', 'Ditta' )");
  local.Close();
  local.Open();
  EXPECT_THROW(local.GetContatore("Clienti"), XException);
}

}  // namespace

namespace {

class ShippedProcedureTest : public DatabaseTest {};

// The shipped procedures are called the same way on every backend; SQLite
// takes more C++ procedures by name.
TEST_P(ShippedProcedureTest, CalledByNameOnEveryBackend) {
  auto a = OpenCompany(*db);
  EXPECT_EQ(a->CallProcedure("spGetContatore", {"Clienti"}).FirstValue().toInt(), 1);
  EXPECT_EQ(a->CallProcedure("SPGETCONTATORE", {"clienti"}).FirstValue().toInt(), 2);
  const XProcedureResult r = a->CallProcedure("spPrenota", {"T", "G", "K"});
  ASSERT_EQ(r.rows.size(), 1);
  EXPECT_EQ(r.FirstValue().toInt(), 1);
  EXPECT_THROW(a->CallProcedure("spNessuna", {}), EXDatabaseError);
  if (backend() == Backend::SQLite) {
    RegisterSqliteProcedure("spEco", [](TXDatabase&, const QStringList& args) {
      XProcedureResult out;
      out.columns = {"Valore"};
      out.rows.append({args.join("+")});
      return out;
    });
    EXPECT_EQ(a->CallProcedure("speco", {"a", "b"}).FirstValue().toString(), "a+b");
  }
}

TAVO_INSTANTIATE_BACKENDS(ShippedProcedureTest);

}  // namespace
