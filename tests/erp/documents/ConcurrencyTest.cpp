// Numbering between sessions: two processes numbering one series at once.
// The second waits for the first's commit and takes the next number; one
// number is never given twice.
#include "DocumentsFixture.h"

#include "erp/base/CodiciDocumento.h"
#include "erp/documents/ProtocolRowLock.h"
#include "support/TestConnections.h"

#include <QElapsedTimer>
#include <QProcess>

using namespace documentstest;
using namespace tavotest;

namespace {

// The key column names become :K0, :K1 and so on in list order, so a caller must bind the values
// in that same order. Each server gets a statement that reads or touches exactly one series row.
TEST(ProtocolRowLockText, EachServerLocksTheRowItsOwnWay) {
  const QStringList keys{"FlTipoDocumento", "Anno", "Serie"};
  EXPECT_EQ(TestoBloccoRigaProtocollo(tdbSQLServer, "ProtDocumenti", keys),
            "SELECT COUNT(*) FROM ProtDocumenti WITH (UPDLOCK, ROWLOCK) WHERE FlTipoDocumento = :K0 AND Anno = :K1 "
            "AND Serie = :K2");
  EXPECT_EQ(TestoBloccoRigaProtocollo(tdbPostgreSQL, "ProtIva", {"Anno", "Serie"}),
            "SELECT Anno FROM ProtIva WHERE Anno = :K0 AND Serie = :K1 FOR UPDATE");
  // SQLite has no row locks. Setting Anno to itself changes no data, but it makes the statement a
  // write, and a write takes the lock on the whole database.
  EXPECT_EQ(TestoBloccoRigaProtocollo(tdbSQLite, "ProtIva", {"Anno", "Serie"}),
            "UPDATE ProtIva SET Anno = Anno WHERE Anno = :K0 AND Serie = :K1");
  // Table and column names cannot be bound as parameters and go into the text as they are, so a
  // name holding more than an identifier must throw instead of reaching the server.
  EXPECT_THROW(TestoBloccoRigaProtocollo(tdbSQLite, "ProtIva; DROP TABLE x", {"Anno"}), XException);
  EXPECT_THROW(TestoBloccoRigaProtocollo(tdbSQLite, "ProtIva", {"Anno = 1 OR 1"}), XException);
}

class NumberingSessionsTest : public DocumentsTest {
 protected:
  // Starts the helper on the fixture's own database. The 0, 2026 and 1 are the type, year and
  // series that the tests' SQL uses. It does not wait for the child, so callers wait for "PRONTO"
  // first; destroying the QProcess kills a child left over by a failed assertion.
  std::unique_ptr<QProcess> Session() {
    TXDatabase settings;
    ConfigureConnection(settings, *db);
    QStringList args{QString::fromStdString(BackendName(backend())), DictionaryDir(), "0", "2026", "1"};
    args << settings.Params();
    auto p = std::make_unique<QProcess>();
    p->start(TAVO_NUMBERING_HELPER, args);
    return p;
  }
  // Reads the child's output until it holds `line`; false when the child
  // ends or 20 s pass first.
  static bool WaitForLine(QProcess& p, QByteArray& out, const QByteArray& line) {
    QElapsedTimer t;
    t.start();
    // The newline is part of the match, so a half-read "NUMERO 1" is not taken for a whole line.
    // `out` keeps everything read so far, which lets a later call find a line that arrived early.
    while (!out.contains(line + '\n') && t.elapsed() < 20000) {
      if (!p.waitForReadyRead(50) && p.state() == QProcess::NotRunning) break;
      out += p.readAllStandardOutput();
    }
    // A child that has just ended may leave output in the buffer; this last read picks it up.
    out += p.readAllStandardOutput();
    return out.contains(line + '\n');
  }
  // Whether another session of this database waits on a lock (PostgreSQL).
  bool SomeoneWaitsOnALock() {
    // Counts waits by any session of the current database, not by one given process.
    return Scalar(
               "SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
               "AND wait_event_type = 'Lock'")
               .toInt() > 0;
  }
  bool WaitUntilBlocked(QProcess& p, QByteArray& out) {
    // SQLite has no server view of waiting sessions, so the child itself reports the wait with
    // "ATTESA".
    if (backend() == Backend::SQLite) return WaitForLine(p, out, "ATTESA");
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000) {
      if (SomeoneWaitsOnALock()) return true;
      p.waitForReadyRead(20);
      // Reading while polling keeps `out` current, so the caller can see a number handed out too
      // early.
      out += p.readAllStandardOutput();
    }
    return false;
  }
};

TEST_P(NumberingSessionsTest, TheSecondSessionWaitsForTheFirstsCommitAndTakesTheNextNumber) {
  // Starting from 10 makes the expected numbers 11 for the first session and 12 for the second.
  Exec("UPDATE ProtDocumenti SET Progressivo = 10 WHERE FlTipoDocumento = 0 AND Anno = 2026 AND Serie = 1");
  QByteArray outA, outB;
  auto a = Session();
  ASSERT_TRUE(WaitForLine(*a, outA, "PRONTO")) << outA.toStdString() << a->readAllStandardError().toStdString();
  auto b = Session();
  ASSERT_TRUE(WaitForLine(*b, outB, "PRONTO")) << outB.toStdString() << b->readAllStandardError().toStdString();

  // Each newline moves a child one step: the first makes it take its number, the second makes it
  // commit.
  a->write("\n");
  ASSERT_TRUE(WaitForLine(*a, outA, "NUMERO 11")) << outA.toStdString() << a->readAllStandardError().toStdString();
  // The first holds its number uncommitted: the second must wait for it.
  b->write("\n");
  // Without proof that the second is blocked, a merely slow child would look like a waiting one.
  ASSERT_TRUE(WaitUntilBlocked(*b, outB)) << outB.toStdString() << b->readAllStandardError().toStdString();
  EXPECT_FALSE(outB.contains("NUMERO"));

  a->write("\n");
  ASSERT_TRUE(WaitForLine(*a, outA, "CONFERMATO")) << a->readAllStandardError().toStdString();
  // Had the second read the counter before the commit, it would have found 10 and printed 11
  // again.
  ASSERT_TRUE(WaitForLine(*b, outB, "NUMERO 12")) << outB.toStdString() << b->readAllStandardError().toStdString();
  b->write("\n");
  ASSERT_TRUE(WaitForLine(*b, outB, "CONFERMATO")) << b->readAllStandardError().toStdString();
  a->waitForFinished(10000);
  b->waitForFinished(10000);
  EXPECT_EQ(a->exitCode(), 0);
  EXPECT_EQ(b->exitCode(), 0);
  EXPECT_EQ(
      Scalar("SELECT Progressivo FROM ProtDocumenti WHERE FlTipoDocumento = 0 AND Anno = 2026 AND Serie = 1").toInt(),
      12);
}

TEST_P(NumberingSessionsTest, OutsideATransactionNothingIsLocked) {
  // The suggestion alone leaves the database free for another writer.
  TXClientTable* t = Protocols("ProtDocumenti");
  EXPECT_EQ(sbas->GetProtocolloDoc(t, tipodoc::kBollaCliente, 2026, 1), 1);
  // A second connection to the same database: its update could not go through if the call above
  // had kept a lock.
  auto other = OpenCompanyDatabase(*db);
  other->StartTransaction();
  other->ExecSQL("UPDATE ProtDocumenti SET Progressivo = 5 WHERE FlTipoDocumento = 0 AND Anno = 2026 AND Serie = 1");
  other->Commit();
  // The counter is read afresh at each call: 5 committed by the other session gives 6.
  EXPECT_EQ(sbas->GetProtocolloDoc(t, tipodoc::kBollaCliente, 2026, 1), 6);
}

TAVO_INSTANTIATE_BACKENDS(NumberingSessionsTest);

}  // namespace
