// The configuration editor dialog offscreen on the DEMO company: the tree,
// F10 with its check and question, the change log, the close check.
#include "agents/views/Mdimain.h"
#include "agents/views/XzqvAgentiViewConfigurazioni.h"
#include "erp/base/DMI_BBas.h"
#include "framework/config/ConfigOptionControls.h"
#include "framework/controls/KDBEdit.h"
#include "framework/data/XFields.h"
#include "framework/data/XMemTable.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "support/CompanyDatabase.h"

#include <QApplication>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace tavotest;

class ConfigurazioniTest : public CompanyDatabaseTest {
 protected:
  void SetUp() override {
    CompanyDatabaseTest::SetUp();
    if (!company) return;
    UtenteCorrente().Codice = 1;
    UtenteCorrente().Nome = "Mario";
    UtenteCorrente().Admin = true;
    rules.reset(CreaDMIBbas(nullptr));
    rules->SetDatabase(company.get());
    DMIBbas = rules.get();
    company->ExecSQL("UPDATE FormatiCampo SET NumDecimali = 3 WHERE IdFormato = 7");
    if (company->ScalarValue("SELECT COUNT(*) FROM FormatiCampo WHERE IdFormato = 7").toInt() == 0)
      company->ExecSQL("INSERT INTO FormatiCampo (IdFormato, NumDecimali) VALUES (7, 3)");
    dlg = std::make_unique<TfXzqvAgentiViewConfigurazioni>();
    dlg->SetDatabase(company.get());
    dlg->vvCampiVisibili.fill(false);
    for (int i = 0; i < 5; ++i) dlg->vvCampiVisibili[i] = true;
    dlg->CaricaAree();
    dlg->CaricaModuli();
    dlg->show();
    QApplication::setActiveWindow(dlg.get());
  }
  void TearDown() override {
    dlg.reset();
    DMIBbas = nullptr;
    rules.reset();
    UtenteCorrente() = TUtenteCorrente{};
    CompanyDatabaseTest::TearDown();
  }
  QString Row(const QString& m, const QString& n) {
    return company->ScalarValue("SELECT Opzioni FROM Configurazioni WHERE Modulo = :m AND NumConfig = :n",
                                {{"m", m}, {"n", n}})
        .toString();
  }
  int LogRows() { return company->ScalarValue("SELECT COUNT(*) FROM EventiLog WHERE IdEvento = 'CONFG'").toInt(); }
  // Types into an option's edit and leaves it, as a user does.
  void Type(const QString& control, const QString& text) {
    auto* e = dlg->ScrollBox->widget()->findChild<TKDBEdit*>(control);
    ASSERT_NE(e, nullptr) << control.toStdString();
    e->setFocus(Qt::TabFocusReason);
    e->selectAll();
    QTest::keyClicks(e, text);
    dlg->TVModuli->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
  }
  void F10() { QTest::keySequence(dlg.get(), dlg->mnuF10->shortcut()); }
  std::unique_ptr<TDMIBbas> rules;
  std::unique_ptr<TfXzqvAgentiViewConfigurazioni> dlg;
};

TEST_P(ConfigurazioniTest, TreeF10CheckQuestionAndLog) {
  if (!company) return;
  EXPECT_EQ(dlg->lbModulo, (QStringList{"CFG_SFVB01_P", "CFG_SFVB50_P", "CFG_SFVB51_P", "CFG_SFVR01_P", "CFG_SFVT01_P"}));
  EXPECT_EQ(dlg->windowTitle(), "Configurazione applicazione");
  EXPECT_EQ(dlg->DescrittoreCorrente(), "CFG_SFVB01_P");
  const QString before = Row("SFVB", "01");
  auto presenter = std::make_shared<TRecordingMessagePresenter>();
  ScopedMessagePresenter scoped(presenter);

  Type("edNumDecimaliQta", "4");
  F10();
  ASSERT_EQ(presenter->Shown().size(), 1u);
  EXPECT_EQ(presenter->Shown().back().text, configeditor::kMsgDecimaliQta);
  EXPECT_EQ(Row("SFVB", "01"), before);

  Type("edNumDecimaliQta", "3");
  presenter->QueueAnswer(mrNo);
  F10();
  EXPECT_EQ(Row("SFVB", "01"), before);
  EXPECT_EQ(LogRows(), 0);

  presenter->QueueAnswer(mrYes);
  F10();
  EXPECT_TRUE(Row("SFVB", "01").split("\r\n").contains("NumDecimaliQta=3"));
  ASSERT_EQ(LogRows(), 1);
  EXPECT_EQ(company->ScalarValue("SELECT FlStato FROM EventiLog WHERE IdEvento = 'CONFG'").toInt(), -1);

  // A second save logs only its own change.
  Type("edMaxAbbuono", "2,5");
  presenter->QueueAnswer(mrYes);
  F10();
  EXPECT_EQ(LogRows(), 2);
}

TEST_P(ConfigurazioniTest, LoadingBadValuesSavingDropsUnknownLinesAndCloseCheck) {
  if (!company) return;
  company->ExecSQL("UPDATE Configurazioni SET Opzioni = :o WHERE Modulo = 'SFVB' AND NumConfig = '01'",
                   {{"o", "DBtransito=CONC_DEMO\r\nMaxAbbuono=abc\r\nVecchia=1"}});
  // Reload the section from the row.
  ASSERT_TRUE(dlg->SelezionaSezione(1));
  ASSERT_TRUE(dlg->SelezionaSezione(0));
  EXPECT_EQ(dlg->Tabella()->FieldByName("MaxAbbuono")->AsFloat(), 0);
  auto presenter = std::make_shared<TRecordingMessagePresenter>();
  ScopedMessagePresenter scoped(presenter);
  Type("edMaxAbbuono", "2,5");

  // Closing with changes: Cancel stays, then Yes saves.
  presenter->QueueAnswer(mrCancel);
  dlg->reject();
  EXPECT_TRUE(dlg->isVisible());
  presenter->QueueAnswer(mrCancel);  // a change of section asks the same
  EXPECT_FALSE(dlg->SelezionaSezione(2));
  EXPECT_EQ(dlg->DescrittoreCorrente(), "CFG_SFVB01_P");
  presenter->QueueAnswer(mrYes);
  dlg->reject();
  EXPECT_FALSE(dlg->isVisible());
  const QStringList lines = Row("SFVB", "01").split("\r\n");
  SCOPED_TRACE(lines.join(" | ").toStdString());
  EXPECT_TRUE(lines.contains("DBtransito=CONC_DEMO"));
  EXPECT_TRUE(lines.contains("MaxAbbuono=2,5"));
  EXPECT_TRUE(lines.contains("IdMastro= "));
  EXPECT_FALSE(lines.contains("Vecchia=1"));
}

TAVO_INSTANTIATE_BACKENDS(ConfigurazioniTest);

TEST(ConfigurazioniMenuTest, WithAViewOpenTheMenuLineOnlyShowsTheMessage) {
  TMDIMainForm window;
  window.setEnabled(true);
  window.show();
  window.AggiungiFiglio(new QWidget);
  auto presenter = std::make_shared<TRecordingMessagePresenter>();
  ScopedMessagePresenter scoped(presenter);
  int opened = 0;
  const auto run = EseguiDialogoConfigurazione();
  EseguiDialogoConfigurazione() = [&opened](QDialog*) { return ++opened, 0; };
  EXPECT_TRUE(EseguiSceltaConfigurazione(&window, "XZQV20"));
  EseguiDialogoConfigurazione() = run;
  EXPECT_EQ(opened, 0);
  ASSERT_EQ(presenter->Shown().size(), 1u);
  EXPECT_EQ(presenter->Shown().front().text, "E' necessario chiudere prima tutte le finestre dell'applicazione!");
  EXPECT_FALSE(EseguiSceltaConfigurazione(&window, "XZQV21"));
}

}  // namespace
