// Two sessions completing invoice heads of one register at once through the
// generation engine: one number is never given twice.

#include "EngineFixture.h"

#include "support/TestConnections.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

using namespace enginetest;
using namespace tavotest;

class EngineNumberingSessionsTest : public EngineTest {
 protected:
  // Starts the helper as a process of its own, with the backend, the dictionary folder and the
  // connection settings of the test's database, so that the two sessions compete as separate
  // programs would.
  std::unique_ptr<QProcess> Session() {
    TXDatabase settings;
    ConfigureConnection(settings, *db);
    QStringList args{QString::fromStdString(BackendName(backend())), DictionaryDir()};
    args << settings.Params();
    auto p = std::make_unique<QProcess>();
    p->start(TAVO_ENGINE_INVOICE_HELPER, args);
    return p;
  }
  // Gathers output in `out` across calls, so text read earlier still counts. The match is on a
  // substring: callers add the line end where a number must be complete, as NUMERO 11 would also
  // match NUMERO 110.
  static bool WaitForLine(QProcess& p, QByteArray& out, const QByteArray& line) {
    QElapsedTimer t;
    t.start();
    while (!out.contains(line) && t.elapsed() < 30000) {
      // Stops early only when nothing new came and the process has ended. The read after the loop
      // picks up what was left in the pipe.
      if (!p.waitForReadyRead(50) && p.state() == QProcess::NotRunning) break;
      out += p.readAllStandardOutput();
    }
    out += p.readAllStandardOutput();
    return out.contains(line);
  }
  // Counts any session of this database that waits on a lock, whichever process it belongs to.
  bool SomeoneWaitsOnALock() {
    return Scalar(
               "SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
               "AND wait_event_type = 'Lock'")
               .toInt() > 0;
  }
  // Until the second session waits for the first or gives up.
  void WaitUntilBlockedOrEnded(QProcess& p, QByteArray& out) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 30000 && p.state() != QProcess::NotRunning) {
      // SQLite has no view of waiting sessions, so there the helper's own ATTESA line is the sign;
      // on PostgreSQL the server is asked.
      if (backend() == Backend::SQLite ? out.contains("ATTESA") : SomeoneWaitsOnALock()) return;
      p.waitForReadyRead(20);
      out += p.readAllStandardOutput();
    }
  }
};

TEST_P(EngineNumberingSessionsTest, TheSecondWaitsAndTakesTheNextNumberOrTakesNone) {
  Exec("UPDATE Clienti SET IdDivisa = 'EUR', IdPagamento = 'RD' WHERE IdConto = 'C0001'");
  // With the last number at 10, the sessions must get 11 and 12.
  Exec("UPDATE ProtIva SET NumUltFatturaV = 10 WHERE Anno = 2026 AND Serie = 1");
  QByteArray outA, outB;
  auto a = Session();
  ASSERT_TRUE(WaitForLine(*a, outA, "PRONTO\n")) << outA.toStdString() << a->readAllStandardError().toStdString();
  auto b = Session();
  ASSERT_TRUE(WaitForLine(*b, outB, "PRONTO\n")) << outB.toStdString() << b->readAllStandardError().toStdString();
  a->write("\n");
  ASSERT_TRUE(WaitForLine(*a, outA, "NUMERO 11\n")) << outA.toStdString() << a->readAllStandardError().toStdString();
  // The first holds its number uncommitted: the second cannot take it.
  b->write("\n");
  WaitUntilBlockedOrEnded(*b, outB);
  EXPECT_FALSE(outB.contains("NUMERO")) << outB.toStdString();
  // This second line end lets the first session commit, which frees the second.
  a->write("\n");
  ASSERT_TRUE(WaitForLine(*a, outA, "CONFERMATO")) << a->readAllStandardError().toStdString();
  a->waitForFinished(10000);
  EXPECT_EQ(a->exitCode(), 0);
  // Both outcomes are accepted: the second session may wait and get 12, or give up and leave the
  // counter at 11.
  if (WaitForLine(*b, outB, "NUMERO ")) {
    EXPECT_TRUE(outB.contains("NUMERO 12\n")) << outB.toStdString();
    b->write("\n");
    ASSERT_TRUE(WaitForLine(*b, outB, "CONFERMATO")) << b->readAllStandardError().toStdString();
    b->waitForFinished(10000);
    EXPECT_EQ(Scalar("SELECT NumUltFatturaV FROM ProtIva WHERE Anno = 2026 AND Serie = 1").toInt(), 12);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM FattureCliTeste WHERE Anno = 2026 AND Numero IN (11, 12)").toInt(), 2);
  } else {
    // It gave up: it took no number and stored nothing.
    b->waitForFinished(10000);
    EXPECT_NE(b->exitCode(), 0);
    EXPECT_EQ(Scalar("SELECT NumUltFatturaV FROM ProtIva WHERE Anno = 2026 AND Serie = 1").toInt(), 11);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM FattureCliTeste").toInt(), 1);
  }
  // Without duplicates the query gives no row, which reads as 0.
  EXPECT_EQ(
      Scalar("SELECT COUNT(*) FROM FattureCliTeste WHERE Anno = 2026 GROUP BY Numero HAVING COUNT(*) > 1").toInt(), 0);
}

TAVO_INSTANTIATE_BACKENDS(EngineNumberingSessionsTest);
