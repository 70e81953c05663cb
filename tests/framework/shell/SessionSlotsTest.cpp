/*
 * Starts real child processes that compete for numbered session slots through a shared lock
 * folder, and reads from each the folder name it was given. Real processes are needed to show that
 * killing a copy frees its slot. The remaining tests use TSessionSlots and its helper functions
 * directly, for the command-line rules and the folder names.
 */
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "framework/shell/kNT_TS.h"
#include "ShellTestSupport.h"

namespace {

// Running copies of the program, each a child process holding its slot.
class SessionSlotsTest : public ::testing::Test {
 protected:
  QTemporaryDir locks;
  // In starting order, including copies that got no slot, so Kill(0) means the first one started.
  std::vector<std::unique_ptr<QProcess>> copies;

  // Starts a copy and answers the folder it got ("-" for none).
  QString StartCopy(const QString& tsArgument) {
    auto p = std::make_unique<QProcess>();
    QStringList args{locks.path(), "Prog"};
    if (!tsArgument.isEmpty()) args << tsArgument;
    p->start(TAVO_SLOT_HELPER, args);
    // A copy that fails here is not added to the list; the QProcess destructor ends it.
    if (!p->waitForStarted(5000) || !p->waitForReadyRead(5000)) return "failed";
    // The helper prints after taking its slot, so once the line is read the next copy can start
    // without a race.
    const QString folder = QString::fromLocal8Bit(p->readLine()).trimmed();
    copies.push_back(std::move(p));
    return folder;
  }

  void Kill(std::size_t copy) {
    copies[copy]->kill();
    // Without the wait the next copy could start before the system has released the slot.
    copies[copy]->waitForFinished(5000);
  }

  void TearDown() override {
    for (auto& p : copies) {
      p->kill();
      p->waitForFinished(5000);
    }
  }
};

TEST_F(SessionSlotsTest, CopiesTakeTheLowestFreeSlot) {
  EXPECT_EQ(StartCopy("/TS=2"), "User.001");
  EXPECT_EQ(StartCopy("/ts=2"), "User.002");
  EXPECT_EQ(StartCopy("/TS=2"), "-") << "every slot taken";
  Kill(0);
  EXPECT_EQ(StartCopy("/TS=2"), "User.001") << "a killed copy frees its slot";
  EXPECT_EQ(StartCopy("/TS=2"), "-");
}

TEST_F(SessionSlotsTest, MaximumFromTheCommandLine) {
  EXPECT_EQ(StartCopy("/TS=0"), "-");
  EXPECT_EQ(StartCopy(""), "User.001");

  // The first /TS= in any case of letters wins and needs its slash. Text that is no number gives
  // 99, while 0 and negative numbers are kept.
  struct Case {
    QStringList args;
    int max;
  } cases[] = {{{}, 99},          {{"/TS=2"}, 2}, {{"/x", "/Ts=5", "/TS=7"}, 5},
               {{"/TS=abc"}, 99}, {{"/TS="}, 99}, {{"/TS=0"}, 0},
               {{"/TS=-3"}, -3},  {{"TS=4"}, 99}};
  for (const Case& c : cases) EXPECT_EQ(NumeroSessioniDaArgomenti(c.args), c.max) << c.args.join(' ').toStdString();
}

TEST_F(SessionSlotsTest, NoSlotWithoutTerminalSessions) {
  for (const char* ts : {"/TS=0", "/TS=-1"}) {
    TSessionSlots none({QString(ts)}, locks.path(), "Prog");
    EXPECT_FALSE(none.IsSessioneTerminalServer());
    EXPECT_EQ(none.GetSlotSessione(), -1);
    EXPECT_EQ(none.GetCartellaSessione(), "");
  }
  TSessionSlots many({"/TS=abc"}, locks.path(), "Prog");
  EXPECT_EQ(many.GetNumeroSessioniTS(), 99);
  EXPECT_EQ(many.GetSlotSessione(), 1);
  EXPECT_EQ(many.GetSlotSessione(), 1) << "taken once per run";
  TSessionSlots other({}, locks.path(), "Other");
  EXPECT_EQ(other.GetSlotSessione(), 1) << "another program numbers its own slots";
}

// Numbers are padded to three digits but not cut, so 1234 stays whole.
TEST(SessionFolder, NameAndSessionName) {
  EXPECT_EQ(CartellaDiSlot(1), "User.001");
  EXPECT_EQ(CartellaDiSlot(99), "User.099");
  EXPECT_EQ(CartellaDiSlot(1234), "User.1234");
  {
    shelltest::ScopedEnv env("SESSIONNAME", " RDP-Tcp#3 ");
    EXPECT_EQ(GetNomeSessione(), "RDP-Tcp#3");
  }
  qunsetenv("SESSIONNAME");
  EXPECT_EQ(GetNomeSessione(), "");
}

}  // namespace
