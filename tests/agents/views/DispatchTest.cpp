// The agents module's menu dispatch: rights, the choice table, the first
// choice's upgrade and modules, the print choices' preview flag.
#include "AgentiViewsFixture.h"
#include "agents/views/ViewsMessages.h"
#include "agents/views/XzqvAgentiViewDispositivi.h"
#include "framework/data/XErrors.h"
#include "framework/views/DBChildren.h"

using namespace agentiviews;

namespace {

// A print view standing in for the agents' print form.
class VistaStampaProva : public TFDBChildPars, public TXzqvAgentiAnteprima {
 public:
  VistaStampaProva() { setWindowTitle("Stampa agenti"); }
  void InitForm(bool Anteprima) override { flags << Anteprima; }
  static inline QList<bool> flags;
};

// A maintenance view on the framework's child-view base.
class VistaDBProva : public TFDBChild {
 public:
  VistaDBProva() {
    setWindowTitle("Automezzi");
    ++created;
  }
  static inline int created = 0;
};

}  // namespace

class DispatchTest : public AgentiViewsFixture {};

TEST_P(DispatchTest, ChoicesOpenTheirViewOrTellWhy) {
  struct Case {
    const char* scelta;
    const char* modulo;
    const char* message;  // the one message shown, "" for none
    const char* title;    // the view then open, "" for none
  } cases[] = {
      {"_XZQV2", "XZQV", "", "Dispositivi"},
      // Rights are checked on the code before ";", the table wants the whole text.
      {"XZQV2;1", "XZQV", "Il modulo della scelta selezionata (XZQV) non è presente!", ""},
      {"SFVB2", "SFVB", "Il modulo della scelta selezionata (SFVB) non è presente!", ""},
      {"_XZQV4", "XZQV", viewsmsg::kAccessoNonConsentito, ""},
      // A view not built yet has no line.
      {"XZQV23", "XZQV", viewsmsg::kAccessoNonConsentito, ""},
  };
  for (const Case& c : cases) {
    CloseAll();
    messages.presenter->Clear();
    Scegli(c.scelta, c.modulo);
    EXPECT_EQ(Shown().join("|"), QString::fromUtf8(c.message)) << c.scelta;
    QWidget* view = Attiva();
    EXPECT_EQ(view ? view->windowTitle() : QString(), QString::fromUtf8(c.title)) << c.scelta;
    EXPECT_TRUE(window->kUltimaScelta.isEmpty());
  }
  // The open view comes to the front instead of a second one.
  Scegli("_XZQV2");
  Scegli("XZQV2");
  EXPECT_EQ(window->MdiArea()->subWindowList().size(), 1);
}

TEST_P(DispatchTest, VisitRoundsOffAndTheAdministratorsLines) {
  SetOptions("SFVB", "01", "DBtransito=x\r\nFlGestioneGiriVisita=0\r\n");
  Scegli("XZQV8");
  EXPECT_EQ(Shown(), QStringList{"Gestione giri di visita non attiva"});

  // The configuration editor needs every window closed.
  int editors = 0;
  SceltaAgentiHooks().ApriConfigurazioneApplicazione = [&] { ++editors; };
  Scegli("_XZQV2");
  messages.presenter->Clear();
  UtenteCorrente().Admin = true;
  Scegli("XZQV20");
  EXPECT_EQ(Shown(), QStringList{"E' necessario chiudere prima tutte le finestre dell'applicazione!"});
  EXPECT_EQ(editors, 0);
  EXPECT_EQ(window->MdiArea()->subWindowList().size(), 1);

  messages.presenter->Clear();
  Scegli("XZQV23");
  EXPECT_EQ(Shown(), QStringList{"Da Implementare"});
  UtenteCorrente().Admin = false;
  messages.presenter->Clear();
  EXPECT_FALSE(EseguiSceltaAgenti(window.get(), "XZQV23"));
  EXPECT_TRUE(Shown().isEmpty());
}

TEST_P(DispatchTest, PrintChoicesSetThePreviewFlag) {
  RegistraVistaAgentiDB("TFXzqvAgentiViewPAgenti", [] { return XCreaVista<VistaStampaProva>(); });
  VistaStampaProva::flags.clear();
  Scegli("_XZQVAGENTI0105D_A");
  ASSERT_TRUE(Attiva());
  EXPECT_EQ(Attiva()->windowTitle(), "Stampa agenti");
  CloseAll();
  Scegli("_XZQVAGENTI0105D_S");
  Scegli("XZQVAGENTI0105D");  // no "_": the flag keeps its default
  EXPECT_EQ(VistaStampaProva::flags, (QList<bool>{true, false}));
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
  // A print choice is checked on its print code.
  UtenteCorrente().ScelteABL.removeAll("XZQVAGENTI0105D");
  Scegli("_XZQVAGENTI0105D_A");
  EXPECT_EQ(Shown(), QStringList{viewsmsg::kAccessoNonConsentito});
}

TEST_P(DispatchTest, ViewsOnTheFrameworkBasesOpenOncePerClass) {
  RegistraVistaAgentiDB("TFXzqvAgentiViewAutomezzi", [] { return XCreaVista<VistaDBProva>(); });
  UtenteCorrente().ScelteABL << "XZQV13";
  VistaDBProva::created = 0;
  Scegli("_XZQV13");
  Scegli("XZQV13");
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
  EXPECT_EQ(VistaDBProva::created, 1);
  EXPECT_EQ(window->MdiArea()->subWindowList().size(), 1);
  ASSERT_TRUE(VistaDBAgentiAperta("TFXzqvAgentiViewAutomezzi"));
  EXPECT_EQ(VistaDBAgentiAperta("TFXzqvAgentiViewAutomezzi")->windowTitle(), "Automezzi");
  // Closed, the next choice creates it again.
  CloseAll();
  EXPECT_FALSE(VistaAgentiApertaScelta("TFXzqvAgentiViewAutomezzi"));
  Scegli("XZQV13");
  EXPECT_EQ(VistaDBProva::created, 2);
}

TEST_P(DispatchTest, TheFirstChoiceUpgradesAndCreatesTheModulesOnce) {
  int fail = 1;
  AggiornamentoDittaAgenti() = [&] {
    ++upgrades;
    if (fail-- > 0) throw XException("Aggiornamento del database non riuscito: passo 200101");
  };
  Scegli("_XZQV2");
  EXPECT_EQ(Shown(), QStringList{"Aggiornamento del database non riuscito: passo 200101"});
  EXPECT_FALSE(Attiva());
  EXPECT_FALSE(FXzqvAgentiDMElaborazioni);

  messages.presenter->Clear();
  Scegli("_XZQV2");
  EXPECT_EQ(upgrades, 2);  // it runs again after the failure
  ASSERT_TRUE(Attiva());
  TFXzqvAgentiDMElaborazioni* elaborazioni = FXzqvAgentiDMElaborazioni;
  TFXzqvAgentiDMAgenti* agenti = FXzqvAgentiDMAgenti;
  TFXzqvAgentiDMConcetratore* concentratore = FXzqvAgentiDMConcetratore;
  ASSERT_TRUE(elaborazioni && agenti && concentratore);

  // The module configuration is read again at every choice.
  SetOptions("SFVB", "51", "FlStampaIncassi=0\r\n");
  CloseAll();
  Scegli("_XZQV3");
  EXPECT_EQ(SFVB51_Config.FlStampaIncassi, 0);
  SetOptions("SFVB", "51", "FlStampaIncassi=1\r\nFlTipoLav=2\r\n");
  Scegli("_XZQV91");
  EXPECT_EQ(SFVB51_Config.FlStampaIncassi, 1);
  EXPECT_EQ(SFVB51_Config.FlTipoLav, 2);
  EXPECT_EQ(upgrades, 2);
  EXPECT_EQ(FXzqvAgentiDMConcetratore, concentratore);
  EXPECT_EQ(FXzqvAgentiDMElaborazioni, elaborazioni);
  EXPECT_EQ(FXzqvAgentiDMAgenti, agenti);
}

TEST(DispatchTable, EveryChoiceWithAViewHasItsClass) {
  AzzeraVisteAgenti();
  QStringList missing;
  // The synchronisation's own views open through its dispatch.
  const QStringList sincronizzazione{"XZQV0", "XZQV19", "XZQV100"};
  for (const TSceltaAgenti& riga : TabellaScelteAgenti()) {
    if (riga.classe.isEmpty() || sincronizzazione.contains(riga.scelta)) continue;
    if (!VistaAgentiRegistrata(riga.classe)) missing << riga.scelta + QLatin1Char(' ') + riga.classe;
  }
  EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(", ")).toStdString();
}

TEST(DispatchTable, LinesAndAccessCodes) {
  EXPECT_EQ(ChiaveAccessoScelta("XZQVAGENTI0104D_A"), "XZQVAGENTI0104D");
  EXPECT_EQ(ChiaveAccessoScelta("xzqv2;1"), "XZQV2");
  QStringList scelte;
  for (const TSceltaAgenti& r : TabellaScelteAgenti()) scelte << r.scelta;
  EXPECT_EQ(scelte.size(), 34);
  EXPECT_EQ(scelte.indexOf("XZQV100"), 27);
  EXPECT_EQ(scelte.last(), "XZQVAGENTI0112D");
}

TAVO_INSTANTIATE_BACKENDS(DispatchTest);
