// The customers' view with a dictionary extension of its table: the user
// fields on "Dati estesi", their description, their values saved with F10.
#include "AgentiViewsFixture.h"
#include "agents/replication/XzqvDMDBUpdate.h"
#include "agents/views/XzqvAgentiFrameClienti.h"
#include "agents/views/XzqvAgentiViewClienti.h"
#include "framework/controls/KDBEdit.h"
#include "framework/controls/KDBFieldControls.h"
#include "framework/controls/kDBNav.h"
#include "framework/data/XDizionario.h"
#include "framework/shell/ConnectionsModule.h"

#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>
#include <QTest>

using namespace agentiviews;

namespace {

// Points the company at a dictionary that adds user fields to FVClienti, creates their columns,
// then opens the customers' view through the menu and works it by keyboard. What is typed is
// checked on the controls first and in the table after F10.
class DatiEstesiViewTest : public AgentiViewsFixture {
 protected:
  void SetUp() override {
    AgentiViewsFixture::SetUp();
    if (!company) return;
    RecordCTRLK = {};
    UtenteCorrente().ScelteABL << "XZQV6";
    // The DEMO company's own customer fields, read from demo/custom as
    // `make demo` copies it into the custom folder and as the program's
    // connections read it; the agents' upgrade gives them their columns, once.
    company->SetPathDizionario(
        PathDizionarioConnessione(tavotest::DictionaryDir(), tavotest::SourceDir() + "/demo/custom"));
    DescrittoriCacheOf(*company).Clear();
    AggiungiColonneAreaUtente(*company, "FVClienti");
    // The second call repeats the first on purpose: the columns already exist, and adding them
    // again must change nothing and raise no error.
    AggiungiColonneAreaUtente(*company, "FVClienti");
    auto def = GetTabellaDef(*company, "FVClienti", ".deft");
    ASSERT_TRUE(def);
    ASSERT_EQ(def->CampiAreaUT(), "UT_Zona;UT_Visitare");
    // A description with an apostrophe, doubled here as SQL requires, to show that the lookup
    // returns such text intact.
    company->ExecSQL("INSERT INTO Zone (IdZona, DsZona, FlUtilizzo) VALUES ('DA', 'D''Arco', 0)");
    DescrittoriCacheOf(*company).Clear();
  }
  void TearDown() override {
    RecordCTRLK = {};
    AgentiViewsFixture::TearDown();
  }
  // Gives null when the active view is of another type, so callers check it first.
  TfXzqvAgentiViewClienti* OpenClienti() {
    Scegli("_XZQV6");
    return dynamic_cast<TfXzqvAgentiViewClienti*>(Attiva());
  }
  void Type(QWidget* edit, const QString& text) {
    edit->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    // Selects the old text so that the typed one replaces it. A widget that is not a line edit
    // gets the keys as they are.
    if (auto* e = qobject_cast<QLineEdit*>(edit)) e->selectAll();
    QTest::keyClicks(edit, text);
  }
  void Leave(QWidget* to) {
    to->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
  }
  void Key(QWidget* on, Qt::Key key) {
    QTest::keyClick(on, key);
    QApplication::processEvents();
  }
};

TEST_P(DatiEstesiViewTest, TheUserFieldsAreShownEditedAndSaved) {
  auto* v = OpenClienti();
  ASSERT_TRUE(v);
  ASSERT_NE(v->FXPageControl, nullptr);
  QTabWidget* pagine = v->FXPageControl;
  ASSERT_EQ(pagine->count(), 2);
  EXPECT_EQ(pagine->tabText(0), "Dati generali");
  EXPECT_EQ(pagine->tabText(1), "Dati estesi");
  // The view's own controls are on the first page, and still work.
  TFXzqvAgentiFrameClienti* f = v->FFrameFVClienti;
  ASSERT_TRUE(f);
  EXPECT_TRUE(v->FXPagina1->isAncestorOf(f));
  EXPECT_TRUE(v->FXPagina1->isAncestorOf(v->Navigatore));
  EXPECT_EQ(f->IdConto->text(), "C0001");

  pagine->setCurrentIndex(1);
  QApplication::processEvents();
  auto* zona = v->findChild<TKDBEdit*>("XAUUT_Zona");
  auto* visitare = v->findChild<TKDBCheckBox*>("XAUUT_Visitare");
  auto* descrizione = v->findChild<QLineEdit*>("XAUDescrizioneUT_Zona");
  ASSERT_TRUE(zona && visitare && descrizione);
  QStringList etichette;
  for (QLabel* l : v->FXPagina2->findChildren<QLabel*>()) etichette << l->text();
  // One label for two fields: the check box carries its own caption.
  EXPECT_EQ(etichette, QStringList({"Zona agente:"}));
  EXPECT_EQ(visitare->text(), "Da visitare");

  Key(zona, Qt::Key_F3);  // edit
  ASSERT_EQ(v->DSMain()->DataSet()->State(), dsEdit);
  Type(zona, "DA");
  // The description follows when the focus leaves the code. "DA" finds the zone inserted in SetUp;
  // "ZZ" matches none and empties the description, which stays visible; "LO" finds Lombardia and
  // is the code that gets saved.
  Leave(visitare);
  EXPECT_EQ(descrizione->text(), "D'Arco");
  Type(zona, "ZZ");
  Leave(visitare);
  EXPECT_EQ(descrizione->text(), "");
  EXPECT_TRUE(descrizione->isVisible());
  Type(zona, "LO");
  Leave(visitare);
  EXPECT_EQ(descrizione->text(), "Lombardia");
  QTest::mouseClick(visitare, Qt::LeftButton);
  Key(visitare, Qt::Key_F10);  // save
  EXPECT_EQ(v->DSMain()->DataSet()->State(), dsBrowse);
  // Read from the table, so the values have passed from the controls through the dataset into the
  // new columns; the ticked box is stored as 1.
  EXPECT_EQ(V("SELECT UT_Zona FROM FVClienti WHERE IdConto = 'C0001'").toString(), "LO");
  EXPECT_EQ(V("SELECT UT_Visitare FROM FVClienti WHERE IdConto = 'C0001'").toString(), "1");
}

}  // namespace

TAVO_INSTANTIATE_BACKENDS(DatiEstesiViewTest);
