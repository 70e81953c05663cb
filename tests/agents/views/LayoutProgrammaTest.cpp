// The agents server program keeps no window layouts: nothing initialises
// the layout manager there, and its views open and close without a row.
#include "StartupFixture.h"

#include "agents/views/XzqvAgentiScelteSincronizzazione.h"
#include "framework/shell/XFormGridsAndPosManager.h"
#include "framework/shell/kIMainFN.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

class LayoutProgrammaTest : public StartupTest {
 protected:
  // The template already holds the agents' company tables and the login data, so the start has a
  // database to open.
  const DatabaseTemplate& Modello() const override { return CompanyAgentsAndLoginTemplate(); }
  void SetUp() override {
    StartupTest::SetUp();
    if (!db) return;
    // The agents' company tables are there: no upgrade scripts to run.
    aggiornamento = AggiornamentoDittaAgenti();
    // The hook is process-wide, so the previous function is kept for TearDown. It stays empty when
    // there is no db, which is why TearDown tests it before putting it back.
    AggiornamentoDittaAgenti() = [] {};
    // Dropped before and after each case, so that a manager initialised by another test cannot
    // make the Initialized() check below fail.
    TXFormGridsAndPosManager::Libera();
    auto l = LoginAgain();
    l->ExecSQL("UPDATE Applicazioni SET Menu = :m WHERE IdApplicazione = 1",
               {{"m", "01;Sincronizzazione dati;XZQV0;M;;1\r\n02;Dispositivi;XZQV2;M;;1"}});
  }
  void TearDown() override {
    TXFormGridsAndPosManager::Libera();
    if (aggiornamento) AggiornamentoDittaAgenti() = aggiornamento;
    StartupTest::TearDown();
  }
  std::function<void()> aggiornamento;
};

TEST_P(LayoutProgrammaTest, ViewsOpenAndCloseWithoutALayoutRow) {
  if (!db) return;
  ASSERT_TRUE(avvio->Avvia()) << Shown().join(" | ").toStdString();
  EXPECT_FALSE(TXFormGridsAndPosManager::Instance().Initialized());
  // Both saving options are on, so a missing row cannot be explained by saving being switched off.
  IDatiINI()->SalvaPosizioni = true;
  IDatiINI()->SalvaGriglie = true;
  TMDIMainForm* main = avvio->MainForm();
  main->SceltaMenu("XZQV", "XZQV2");
  QApplication::processEvents();
  QMdiSubWindow* sub = main->MdiArea()->activeSubWindow();
  ASSERT_TRUE(sub) << Shown().join(" | ").toStdString();
  // The move gives the window a position of its own before it closes.
  sub->move(60, 40);
  sub->close();
  QApplication::processEvents();
  // processEvents alone may leave a deferred deletion pending; it is delivered here, before the
  // children are counted.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(main->MDIChildCount(), 0);
  EXPECT_EQ(Scalar(DMIDataBases->KDBBase, "SELECT COUNT(*) FROM ParametriEsecuzione WHERE Progressivo = -1").toInt(),
            0);
}

TAVO_INSTANTIATE_BACKENDS(LayoutProgrammaTest);

}  // namespace
