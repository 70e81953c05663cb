// Counter draws from real child processes on one database: a draw that the
// file did not keep raises instead of answering its number, and drawers that
// meet each other wait for their turn instead of failing.
#include "framework/data/XDatabase.h"
#include "framework/data/XReservations.h"
#include "support/TestBackends.h"
#include "support/TestConnections.h"

#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

using namespace tavotest;

namespace {

// The draw's wait for this test only.
struct LockWait {
  explicit LockWait(int ms) : previous(SqliteCounterLockWait()) { SetSqliteCounterLockWait(ms); }
  ~LockWait() { SetSqliteCounterLockWait(previous); }
  int previous;
};

std::unique_ptr<QProcess> StartHelper(const QStringList& args) {
  auto p = std::make_unique<QProcess>();
  p->start(TAVO_COUNTER_HELPER, args);
  return p;
}

// Reads the child's output until it holds `line`; false when the child ends
// or 20 s pass first.
bool WaitForLine(QProcess& p, QByteArray& out, const QByteArray& line) {
  QElapsedTimer t;
  t.start();
  while (!out.contains(line + '\n') && t.elapsed() < 20000) {
    if (!p.waitForReadyRead(100) && p.state() == QProcess::NotRunning) break;
    out += p.readAllStandardOutput();
  }
  out += p.readAllStandardOutput();
  return out.contains(line + '\n');
}

TEST(SqliteCounterDraw, AReaderOnTheCountersFileDelaysOrFailsTheDrawButNeverRepeatsANumber) {
  struct Case {
    const char* name;
    int waitMs;
    int readerLetsGoAfterMs;  // -1: holds until told to stop
    bool raises;
  } cases[] = {
      {"reader holds the file past the wait", 300, -1, true},
      {"reader lets go within the wait", 10000, 300, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto scratch = CreateScratch(Backend::SQLite);
    ASSERT_TRUE(scratch);
    const auto a = OpenCompany(*scratch);
    std::set<int> seen;
    auto drawn = [&](int n) {
      EXPECT_TRUE(seen.insert(n).second) << "number handed out twice: " << n;
      return n;
    };
    EXPECT_EQ(drawn(a->GetContatore("Documenti")), 1);
    EXPECT_EQ(drawn(a->GetContatore("Documenti")), 2);

    const LockWait wait(c.waitMs);
    QStringList args{"hold", scratch->filePath("ditta.contatori.sqlite")};
    if (c.readerLetsGoAfterMs >= 0) args << QString::number(c.readerLetsGoAfterMs);
    const auto reader = StartHelper(args);
    QByteArray out;
    ASSERT_TRUE(WaitForLine(*reader, out, "LETTO"))
        << out.toStdString() << reader->readAllStandardError().toStdString();

    if (c.raises) {
      try {
        drawn(a->GetContatore("Documenti"));
        ADD_FAILURE() << "the draw answered a number the file did not keep";
      } catch (const EXDatabaseError& e) {
        EXPECT_TRUE(
            e.Message().startsWith("Errore in calcolo contatore: file dei contatori occupato da un'altra "
                                   "sessione oltre l'attesa di 300 ms"))
            << e.what();
      }
      // The increment was undone: the file still holds the last number given.
      QSqlQuery q(a->CounterConnection());
      ASSERT_TRUE(q.exec("SELECT Contatore FROM Contatori WHERE Tabella = 'Documenti'") && q.next());
      EXPECT_EQ(q.value(0).toInt(), 2);
    } else {
      EXPECT_EQ(drawn(a->GetContatore("Documenti")), 3) << "waited for the reader";
      EXPECT_TRUE(WaitForLine(*reader, out, "RILASCIATO"));
    }
    reader->closeWriteChannel();
    ASSERT_TRUE(reader->waitForFinished(20000));
    EXPECT_EQ(reader->exitCode(), 0) << reader->readAllStandardError().toStdString();

    // Free again: the next draw follows the last number handed out.
    EXPECT_EQ(drawn(a->GetContatore("Documenti")), c.raises ? 3 : 4);
  }
}

// The counters file is not synced to disk on each draw: a process killed
// in the middle of one must still leave every number it got taken.
TEST(SqliteCounterDraw, ADrawerKilledAtAnyPointLeavesNoNumberToBeHandedOutAgain) {
  const auto scratch = CreateScratch(Backend::SQLite);
  ASSERT_TRUE(scratch);
  const auto a = OpenCompany(*scratch);
  int last = a->GetContatore("Documenti");
  TXDatabase settings;
  ConfigureConnection(settings, *scratch);
  QStringList args{"draw", "10000", "1000000", "SQLite"};
  args << settings.Params();
  for (int killAfter : {1, 37, 211}) {
    SCOPED_TRACE(killAfter);
    const auto drawer = StartHelper(args);
    QByteArray out;
    ASSERT_TRUE(WaitForLine(*drawer, out, "PRONTO")) << drawer->readAllStandardError().toStdString();
    out.clear();
    drawer->write("\n");
    QElapsedTimer t;
    t.start();
    while (out.count('\n') < killAfter && t.elapsed() < 20000) {
      drawer->waitForReadyRead(100);
      out += drawer->readAllStandardOutput();
    }
    drawer->kill();
    ASSERT_TRUE(drawer->waitForFinished(20000));
    out += drawer->readAllStandardOutput();
    // Only whole lines: the last one may have been cut by the kill.
    QList<QByteArray> lines = out.left(out.lastIndexOf('\n') + 1).split('\n');
    lines.removeAll(QByteArray());
    ASSERT_GE(lines.size(), killAfter);
    int highest = last;
    for (const QByteArray& line : lines) {
      bool ok = false;
      const int n = line.toInt(&ok);
      ASSERT_TRUE(ok) << line.toStdString();
      EXPECT_GT(n, highest) << "numbers go up";
      highest = n;
    }
    last = a->GetContatore("Documenti");
    EXPECT_GT(last, highest) << "a number the killed process got was handed out again";
  }
}

class CounterDrawProcessesTest : public DatabaseTest {};

TEST_P(CounterDrawProcessesTest, FourProcessesDrawingAtOnceAllGetDistinctNumbers) {
  constexpr int kProcesses = 4;
  constexpr int kDraws = 100;
  PrepareCompanyDatabase(*db);
  TXDatabase settings;
  ConfigureConnection(settings, *db);
  QStringList args{"draw", "10000", QString::number(kDraws), QString::fromStdString(BackendName(backend()))};
  args << settings.Params();

  std::vector<std::unique_ptr<QProcess>> drawers;
  std::vector<QByteArray> outputs(kProcesses);
  for (int i = 0; i < kProcesses; ++i) {
    drawers.push_back(StartHelper(args));
    ASSERT_TRUE(WaitForLine(*drawers.back(), outputs[i], "PRONTO"))
        << outputs[i].toStdString() << drawers.back()->readAllStandardError().toStdString();
  }
  // All connected: let them draw together.
  for (auto& d : drawers) d->write("\n");

  std::set<int> seen;
  for (int i = 0; i < kProcesses; ++i) {
    QProcess& d = *drawers[i];
    ASSERT_TRUE(d.waitForFinished(60000));
    EXPECT_EQ(d.exitCode(), 0) << d.readAllStandardError().toStdString();
    const QList<QByteArray> lines = (outputs[i] + d.readAllStandardOutput()).split('\n');
    int count = 0;
    for (const QByteArray& line : lines) {
      if (line.isEmpty() || line == "PRONTO") continue;
      bool ok = false;
      const int n = line.toInt(&ok);
      ASSERT_TRUE(ok) << line.toStdString();
      EXPECT_TRUE(seen.insert(n).second) << "number handed out twice: " << n;
      ++count;
    }
    EXPECT_EQ(count, kDraws) << "process " << i;
  }
  ASSERT_EQ(seen.size(), std::size_t{kProcesses * kDraws});
  EXPECT_EQ(*seen.begin(), 1);
  EXPECT_EQ(*seen.rbegin(), kProcesses * kDraws) << "no number skipped";
  auto a = OpenCompany(*db);
  EXPECT_EQ(a->GetContatore("Documenti"), kProcesses * kDraws + 1);
}

TAVO_INSTANTIATE_BACKENDS(CounterDrawProcessesTest);

}  // namespace
