// The program's parameter buttons over a print view: saving the current
// ranges through the save dialog, the load button following what is stored,
// the menu of the view's selections and applying one.
#include "StartupFixture.h"

#include "agents/views/XzqvAgentiScelteSincronizzazione.h"
#include "agents/views/XzqvAgentiViewPAgenti.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/SavedSelections.h"
#include "framework/data/XDataSet.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QToolButton>

namespace {

const char kProgramma[] = "TFXZQVAGENTIVIEWPAGENTI";

class SelezioniProgrammaTest : public StartupTest {
 protected:
  const DatabaseTemplate& Modello() const override { return CompanyAgentsAndLoginTemplate(); }
  void SetUp() override {
    StartupTest::SetUp();
    if (!db) return;
    aggiornamento = AggiornamentoDittaAgenti();
    AggiornamentoDittaAgenti() = [] {};
    auto l = LoginAgain();
    l->ExecSQL("UPDATE Applicazioni SET Menu = :m WHERE IdApplicazione = 1",
               {{"m", "01;Sincronizzazione dati;XZQV0;M;;1\r\n02;Stampa agenti;XZQVAGENTI0105D;M;;1"}});
  }
  void TearDown() override {
    if (aggiornamento) AggiornamentoDittaAgenti() = aggiornamento;
    StartupTest::TearDown();
  }
  TFXzqvAgentiViewPAgenti* Apri() {
    TMDIMainForm* main = avvio->MainForm();
    main->SceltaMenu("XZQV", "XZQVAGENTI0105D");
    QApplication::processEvents();
    QMdiSubWindow* sub = main->MdiArea()->activeSubWindow();
    return sub ? dynamic_cast<TFXzqvAgentiViewPAgenti*>(sub->widget()) : nullptr;
  }
  void Chiudi() {
    TMDIMainForm* main = avvio->MainForm();
    for (QMdiSubWindow* s : main->MdiArea()->subWindowList()) s->close();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  QStringList Voci() const {
    QStringList voci;
    for (QAction* a : DMIBase->LoadSaveParamList().Menu()->actions()) voci << a->text();
    return voci;
  }
  std::function<void()> aggiornamento;
};

TEST_P(SelezioniProgrammaTest, SavedRangesComeBackFromTheLoadMenu) {
  if (!db) return;
  ASSERT_TRUE(avvio->Avvia()) << Shown().join(" | ").toStdString();
  ASSERT_TRUE(DMIBase);
  TMDIMainForm* main = avvio->MainForm();
  TFXzqvAgentiViewPAgenti* v = Apri();
  ASSERT_TRUE(v) << Shown().join(" | ").toStdString();
  // A print view can save; nothing is stored yet.
  EXPECT_TRUE(main->sbSalvaParametri->isEnabled());
  EXPECT_FALSE(main->sbLeggiParametri->isEnabled());

  v->tParam.FieldByName("IdAgenteDa")->SetAsString("A1");
  v->tParam.FieldByName("IdAgenteA")->SetAsString("A1");
  int dialoghi = 0;
  DMIBase->LoadSaveParamList().SaveRunner = [&](TSaveSelectionLogic& logic, QWidget* owner) {
    ++dialoghi;
    EXPECT_EQ(owner, v);
    EXPECT_TRUE(logic.Selezioni().empty());
    return logic.Conferma(true, "Solo A1", -1);
  };
  main->sbSalvaParametri->click();
  QApplication::processEvents();
  EXPECT_EQ(dialoghi, 1);
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join(" | ").toStdString();
  // The row is keyed by the view's class name.
  QSqlQuery q = DMIDataBases->KDBBase.ExecSQL(
      "SELECT Progressivo, NomeSelezione, Parametri FROM ParametriEsecuzione WHERE Programma = :p AND Progressivo > 0",
      {{"p", kProgramma}});
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.value(0).toInt(), 1);
  EXPECT_EQ(q.value(1).toString(), "Solo A1");
  const QString parametri = q.value(2).toString();
  EXPECT_TRUE(parametri.contains("IdAgenteDa=A1")) << parametri.toStdString();
  EXPECT_TRUE(parametri.contains("IdAgenteA=A1")) << parametri.toStdString();
  EXPECT_FALSE(q.next());
  // The load button follows the new row at once.
  EXPECT_TRUE(main->sbLeggiParametri->isEnabled());

  // Opened again, the view starts empty; the menu lists the selection once
  // however many times it is shown, and applying it sets the ranges back.
  Chiudi();
  v = Apri();
  ASSERT_TRUE(v);
  EXPECT_TRUE(main->sbLeggiParametri->isEnabled());
  EXPECT_TRUE(v->tParam.FieldByName("IdAgenteDa")->AsString().isEmpty());
  main->sbLeggiParametri->click();
  DMIBase->LoadSaveParamList().Menu()->hide();
  main->sbLeggiParametri->click();
  QMenu* menu = DMIBase->LoadSaveParamList().Menu();
  menu->hide();
  EXPECT_EQ(Voci(), (QStringList{"Solo A1", "-", "Gestione parametri salvati"}));
  menu->actions().first()->trigger();
  EXPECT_EQ(v->tParam.FieldByName("IdAgenteDa")->AsString(), "A1");
  EXPECT_EQ(v->tParam.FieldByName("IdAgenteA")->AsString(), "A1");
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join(" | ").toStdString();

  // Management that deletes the row turns the load button off.
  DMIBase->LoadSaveParamList().ManageRunner = [](TSavedSelectionStore& store, const QString& nome, int utente,
                                                 QWidget*) {
    for (const TSelezioneSalvata& s : store.Elenco(nome, utente)) store.Elimina(nome, utente, s.Progressivo);
  };
  menu->actions().last()->trigger();
  EXPECT_FALSE(main->sbLeggiParametri->isEnabled());
  EXPECT_EQ(Scalar(DMIDataBases->KDBBase, "SELECT COUNT(*) FROM ParametriEsecuzione WHERE Programma = :p",
                   {{"p", kProgramma}})
                .toInt(),
            0);
  Chiudi();
}

TAVO_INSTANTIATE_BACKENDS(SelezioniProgrammaTest);

}  // namespace
