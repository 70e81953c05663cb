// The configuration editor in the running program offscreen: the company
// connection the initialisation closes after it connects again on the next
// view, the right click's menu and the wheel over the options.
#include "AgentiViewsFixture.h"

#include "agents/views/XzqvAgentiViewAgenti.h"
#include "agents/views/XzqvAgentiViewConfigurazioni.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/ProgramStop.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KDBEdit.h"
#include "framework/shell/KMessages.h"

#include <QAction>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>

namespace agentiviews {
namespace {

class ConfigEditorSessionTest : public AgentiViewsFixture {
 protected:
  void SetUp() override {
    AgentiViewsFixture::SetUp();
    if (!company) return;
    UtenteCorrente().Admin = true;
    UtenteCorrente().Codice = 1;
    UtenteCorrente().ScelteABL << "XZQV4";
    rules.reset(CreaDMIBbas(nullptr));
    rules->SetDatabase(company.get());
    DMIBbas = rules.get();
    // As the connections module does: the initialisation closes the company
    // connection, which connects again on its next use.
    company->SetRiconnettiAlBisogno(true);
    hooks = DMIBaseHooks();
    DMIBaseHooks().InizializzaConnessioniDB = [this] {
      ++closes;
      company->Close();
    };
    TDatiUtenteCorrente user;
    user.CodiceDitta = QStringLiteral("DEMO");
    user.Data = QDate(2026, 6, 15);
    SetUtenteCorrenteProvider([user] { return user; });
    stop = std::make_shared<RecordingProgramStop>();
    previousStop = SetProgramStopPolicy(stop);
    run = EseguiDialogoConfigurazione();
  }
  void TearDown() override {
    if (company) {
      EseguiDialogoConfigurazione() = run;
      SetProgramStopPolicy(previousStop);
      SetUtenteCorrenteProvider({});
      DMIBaseHooks() = hooks;
      DMIBbas = nullptr;
      rules.reset();
    }
    AgentiViewsFixture::TearDown();
  }
  // The editor as the menu line opens it; `drive` plays the user.
  void RunEditor(const std::function<void(TfXzqvAgentiViewConfigurazioni&)>& drive) {
    int opened = 0;
    EseguiDialogoConfigurazione() = [&](QDialog* d) {
      auto* editor = qobject_cast<TfXzqvAgentiViewConfigurazioni*>(d);
      if (!editor) return 0;
      ++opened;
      editor->show();
      QApplication::setActiveWindow(editor);
      QApplication::processEvents();
      drive(*editor);
      return 0;
    };
    Scegli("XZQV20");
    EXPECT_EQ(opened, 1);
  }
  static TfXzqvAgentiViewConfigurazioni* Editor() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* e = qobject_cast<TfXzqvAgentiViewConfigurazioni*>(w); e && e->isVisible()) return e;
    return nullptr;
  }
  static QMenu* ShownMenu() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) return m;
    return nullptr;
  }

  std::unique_ptr<TDMIBbas> rules;
  TDMIBaseHooks hooks;
  int closes = 0;
  std::shared_ptr<RecordingProgramStop> stop;
  std::shared_ptr<ProgramStopPolicy> previousStop;
  std::function<int(QDialog*)> run;
};

TEST_P(ConfigEditorSessionTest, AfterTheEditorTheViewsAndTheStoreReadTheCompany) {
  // Opened and closed with Esc, nothing changed.
  RunEditor([](TfXzqvAgentiViewConfigurazioni& d) {
    QTest::keyClick(d.focusWidget() ? d.focusWidget() : &d, Qt::Key_Escape);
  });
  EXPECT_EQ(closes, 1);
  // The editor's company initialisation closed the connection; its next use opens it again.
  Scegli("XZQV4");
  auto* agenti = dynamic_cast<TFXzqvAgentiViewAgenti*>(Attiva());
  ASSERT_TRUE(agenti) << Shown().join("|").toStdString();
  EXPECT_EQ(agenti->IdAgente->text(), "A1");
  EXPECT_FALSE(Shown().contains("Il database non è connesso!")) << Shown().join("|").toStdString();
  EXPECT_TRUE(stop->Messages().empty());
  CloseAll();

  // A saved option reaches the store without a restart.
  ASSERT_NE(XZT4Config, nullptr);
  RunEditor([this](TfXzqvAgentiViewConfigurazioni& d) {
    auto* e = d.ScrollBox->widget()->findChild<TKDBEdit*>("edMaxAbbuono");
    ASSERT_NE(e, nullptr);
    e->setFocus(Qt::TabFocusReason);
    e->selectAll();
    QTest::keyClicks(e, "0,75");
    d.TVModuli->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    messages.presenter->QueueAnswer(mrYes);
    QTest::keySequence(&d, d.mnuF10->shortcut());
    d.reject();
  });
  EXPECT_EQ(closes, 2);
  EXPECT_EQ(XZT4Config->GetSFVB01()->MaxAbbuono(), 0.75L);
  EXPECT_FALSE(Shown().contains("Il database non è connesso!")) << Shown().join("|").toStdString();
}

TEST_P(ConfigEditorSessionTest, RightClickMenuAndWheel) {
  RunEditor([this](TfXzqvAgentiViewConfigurazioni& d) {
    // The right click on the dialog: the close check and the save, with their keys.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), d.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&d, &click);
    QMenu* menu = ShownMenu();
    ASSERT_NE(menu, nullptr);
    QStringList items;
    for (QAction* a : menu->actions()) items << a->text() + "|" + a->shortcut().toString();
    EXPECT_EQ(items, (QStringList{"Esc|Esc", "F10|" + d.mnuF10->shortcut().toString()}));
    messages.presenter->QueueAnswer(mrNo);
    menu->actions().at(1)->trigger();
    menu->hide();
    EXPECT_TRUE(Shown().contains("Salvare le modifiche alla configurazione del modulo?"))
        << Shown().join("|").toStdString();

    // One notch over an option of a long section scrolls ten steps of the bar.
    d.resize(900, 300);
    ASSERT_TRUE(d.SelezionaSezione(int(d.lbModulo.indexOf("CFG_SFVB01_P"))));
    QApplication::processEvents();
    QScrollBar* bar = d.ScrollBox->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 10 * bar->singleStep()) << "the section fits: nothing to scroll";
    auto* option = d.ScrollBox->widget()->findChild<TKDBEdit*>();
    ASSERT_NE(option, nullptr);
    bar->setValue(0);
    const QPointF at(option->rect().center());
    QWheelEvent wheel(at, option->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(option, &wheel);
    EXPECT_EQ(bar->value(), 10 * bar->singleStep());

    // "Esc" of the menu closes the dialog as the key does.
    QApplication::sendEvent(&d, &click);
    menu = ShownMenu();
    ASSERT_NE(menu, nullptr);
    menu->actions().at(0)->trigger();
    EXPECT_FALSE(d.isVisible());
  });
}

TAVO_INSTANTIATE_BACKENDS(ConfigEditorSessionTest);

}  // namespace
}  // namespace agentiviews
