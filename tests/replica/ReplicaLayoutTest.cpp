// The replication program keeps window layouts on the company: its company
// start initialises the layout manager with the company connection.
#include "ReplicaFixture.h"

#include "erp/base/DMI_Base.h"
#include "erp/base/ProgramStop.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/XCfgRegistry.h"
#include "framework/shell/XDataModule.h"
#include "framework/shell/XFormGridsAndPosManager.h"
#include "replica/MainFormReplica.h"

namespace tavotest {
namespace {

class ReplicaLayoutTest : public ReplicaFixture {
 protected:
  // The run upgrades the company first; these cases are about what follows.
  const DatabaseTemplate& Template() const override { return UpgradedCompanyTemplate(); }
  void SetUp() override {
    ReplicaFixture::SetUp();
    if (!db) return;
    SetPercorsoProgramma(QStringLiteral(TAVO_REPLICA_PROGRAM));
    SetProgramStopPolicy(std::make_shared<RecordingProgramStop>(true));
    RegistraClassiReplica();
    // The manager is one instance for the whole process: freeing it here lets the case start
    // uninitialised whatever ran before.
    TXFormGridsAndPosManager::Libera();
  }
  // Undoes the process-wide state while the company connection is still open, because the manager
  // was initialised with it. The base TearDown, which closes that connection, therefore comes
  // last.
  void TearDown() override {
    TXFormGridsAndPosManager::Libera();
    DMIBaseHooks().InizializzaFormGridsAndPos = nullptr;
    SetProgramStopPolicy(nullptr);
    SetPercorsoProgramma(QString());
    XClearDMClasses();
    ReplicaFixture::TearDown();
  }
  // Declared before the scoped member, whose initialiser uses it: members are initialised in
  // declaration order.
  std::shared_ptr<TRecordingMessagePresenter> presenter = std::make_shared<TRecordingMessagePresenter>();
  ScopedMessagePresenter scoped{presenter};
};

TEST_P(ReplicaLayoutTest, TheCompanyStartInitialisesTheLayoutManager) {
  EXPECT_FALSE(TXFormGridsAndPosManager::Instance().Initialized());
  bool initialised = false;
  {
    TFMainFormReplica form;
    // Replaces the realignment and samples the manager at the moment the real one would begin,
    // which shows that initialisation came earlier. Returning true lets the run end with exit code
    // 0.
    form.SetRiallineamento([&](TXRichiestaRiallineamento&) {
      initialised = TXFormGridsAndPosManager::Instance().Initialized();
      return true;
    });
    form.FormCreate({"DEMO"});
    // Called directly, so the run needs no event loop.
    form.TimerTimer();
    EXPECT_EQ(form.ExitCode(), 0);
  }
  EXPECT_TRUE(initialised);
}

TAVO_INSTANTIATE_BACKENDS(ReplicaLayoutTest);

}  // namespace
}  // namespace tavotest
