// The document rule modules the replication program makes at start-up.
#include "ReplicaFixture.h"

#include "erp/base/ProgramStop.h"
#include "erp/documents/DMI_SBas.h"
#include "erp/documents/DMI_SCon.h"
#include "erp/documents/DMI_SOfc.h"
#include "erp/documents/DMI_SOrc.h"
#include "erp/documents/DMI_SPkg.h"
#include "erp/documents/DMI_SVed.h"
#include "erp/documents/DMI_SVen.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/XCfgRegistry.h"
#include "framework/shell/XDataModule.h"
#include "replica/MainFormReplica.h"

#include <QTimer>

namespace tavotest {
namespace {

// Stands in for the packaging-contribution module: remembers whether the base
// document rules were there when it was made.
class TDMISConProva : public TDMISCon {
 public:
  // The global pointer is read during construction, because later it would be set whatever the
  // order had been. The result is static so that the test can read it without the instance.
  explicit TDMISConProva(QObject* owner = nullptr) : TDMISCon(owner) { dopoBase = DMISBas != nullptr; }
  static inline bool dopoBase = false;
};

// Stands in for the retail sales module: remembers whether every other
// document rule module was there when it was made.
class TDMISVedProva : public TDMISVed {
 public:
  explicit TDMISVedProva(QObject* owner = nullptr) : TDMISVed(owner) {
    // True only if all six pointers are set at this moment; a single module made later leaves it
    // false.
    dopoDocumenti = DMISBas && DMISVen && DMISOrc && DMISPkg && DMISOfc && DMISCon;
  }
  static inline bool dopoDocumenti = false;
};

// The class registry, stop policy and program path are process-wide, so SetUp installs them and
// TearDown clears them for the next case.
class ReplicaModulesTest : public ReplicaFixture {
 protected:
  // The run upgrades the company first; these cases are about what follows.
  const DatabaseTemplate& Template() const override { return UpgradedCompanyTemplate(); }
  void SetUp() override {
    ReplicaFixture::SetUp();
    if (!db) return;
    SetPercorsoProgramma(QStringLiteral(TAVO_REPLICA_PROGRAM));
    // Held by pointer so that the presenter is in force from here until TearDown resets it, not
    // for the fixture object's whole life.
    scoped = std::make_unique<ScopedMessagePresenter>(presenter);
    SetProgramStopPolicy(std::make_shared<RecordingProgramStop>(true));
    RegistraClassiReplica();
  }
  void TearDown() override {
    scoped.reset();
    SetProgramStopPolicy(nullptr);
    SetPercorsoProgramma(QString());
    XClearDMClasses();
    ReplicaFixture::TearDown();
  }
  std::shared_ptr<TRecordingMessagePresenter> presenter = std::make_shared<TRecordingMessagePresenter>();
  std::unique_ptr<ScopedMessagePresenter> scoped;
};

TEST_P(ReplicaModulesTest, ThePackagingContributionModuleIsMadeAfterTheBaseRules) {
  // The first pass checks that the program makes its own class, the second that a registered
  // subclass takes its place and is made at the right time.
  for (const bool sottoclasse : {false, true}) {
    SCOPED_TRACE(sottoclasse ? "registered subclass" : "own class");
    // Registrations outlast a pass, so each starts from an empty registry holding only the
    // program's classes.
    XClearDMClasses();
    RegistraClassiReplica();
    // Only the constructor sets the flag, so it is cleared first: a true value then comes from
    // this pass.
    TDMISConProva::dopoBase = false;
    // Registered under the standard class name and after the program's own classes, so that the
    // form gets the subclass when it asks for that name.
    if (sottoclasse)
      XRegisterDMClass(QString::fromLatin1(kDMISConClassName),
                       DataModuleClassOf<TDMISConProva>(QString::fromLatin1(kDMISConClassName)), true, false);
    {
      TFMainFormReplica form;
      // The realignment itself is replaced by a success, which leaves only the start-up and the
      // exit code under test.
      form.SetRiallineamento([](TXRichiestaRiallineamento&) { return true; });
      form.FormCreate({"DEMO", "1"});
      // Fatal checks: without both modules, the type and order checks below would mean nothing.
      ASSERT_NE(DMISCon, nullptr);
      ASSERT_NE(DMISBas, nullptr);
      // Compares in both directions: the subclass must be absent in the first pass and present in
      // the second.
      EXPECT_EQ(dynamic_cast<TDMISConProva*>(DMISCon) != nullptr, sottoclasse);
      if (sottoclasse) {
        EXPECT_TRUE(TDMISConProva::dopoBase);
      }
      form.TimerTimer();
      EXPECT_EQ(form.ExitCode(), 0);
    }
    // Freed with the other modules.
    EXPECT_EQ(DMISCon, nullptr);
  }
}

// Same two passes as the packaging case, with a wider condition: the retail module has to find all
// six other modules already made.
TEST_P(ReplicaModulesTest, TheRetailSalesModuleIsMadeAfterTheOtherDocumentRules) {
  for (const bool sottoclasse : {false, true}) {
    SCOPED_TRACE(sottoclasse ? "registered subclass" : "own class");
    XClearDMClasses();
    RegistraClassiReplica();
    TDMISVedProva::dopoDocumenti = false;
    if (sottoclasse)
      XRegisterDMClass(QString::fromLatin1(kDMISVedClassName),
                       DataModuleClassOf<TDMISVedProva>(QString::fromLatin1(kDMISVedClassName)), true, false);
    {
      TFMainFormReplica form;
      form.SetRiallineamento([](TXRichiestaRiallineamento&) { return true; });
      form.FormCreate({"DEMO", "1"});
      // Checked between FormCreate and the run, since the modules exist only while the form does.
      ASSERT_NE(DMISVed, nullptr);
      EXPECT_EQ(dynamic_cast<TDMISVedProva*>(DMISVed) != nullptr, sottoclasse);
      if (sottoclasse) {
        EXPECT_TRUE(TDMISVedProva::dopoDocumenti);
      }
      form.TimerTimer();
      EXPECT_EQ(form.ExitCode(), 0);
    }
    // Leaving the block destroyed the form and its modules. The null pointer also means that the
    // next pass finds a module it made itself, not one left over.
    EXPECT_EQ(DMISVed, nullptr);
  }
}

TAVO_INSTANTIATE_BACKENDS(ReplicaModulesTest);

}  // namespace
}  // namespace tavotest
