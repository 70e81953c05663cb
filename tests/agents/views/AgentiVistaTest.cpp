// The agents' mobile settings: the rules without a window (codes, field
// rules, the management-kind question, causals by kind, groups, deletion),
// the view opened from its choice, and the agents' print to PDF.
#include "AgentiViewsFixture.h"
#include "agents/views/ViewsMessages.h"
#include "agents/views/XzqvAgentiDMAgentiVista.h"
#include "agents/views/XzqvAgentiViewAgenti.h"
#include "agents/views/XzqvAgentiViewClienti.h"
#include "agents/views/XzqvAgentiViewPAgenti.h"
#include "framework/controls/KDBEdit.h"
#include "framework/controls/KDBGriglia.h"
#include "framework/controls/kDBNav.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XTable.h"
#include "framework/printing/PdfCheck.h"
#include "framework/printing/XReport.h"
#include "framework/printing/XStampaSu.h"
#include "framework/shell/KMessages.h"
#include "support/TestLoginDatabase.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTest>

using namespace agentiviews;

namespace {

// The agent's row fails to go.
class EliminazioneGuasta : public TXzqvAgentiDMAgentiVista {
 public:
  using TXzqvAgentiDMAgentiVista::TXzqvAgentiDMAgentiVista;

 protected:
  // Really deletes the causals before throwing, so the test can tell a rollback from a deletion
  // that had not started.
  void EliminaRighe(const QString& agente) override {
    Database().ExecSQL("DELETE FROM FVAgentiCausali WHERE IdAgente = :a", {{"a", agente}});
    throw XException("Record bloccato da un altro utente");
  }
};

}  // namespace

// RicercaCausale returns whether the search changes for a document kind and fills in the
// descriptor and the choice. Kind 3 has no search: it returns false and both texts are empty. Kind
// 0 appears with the detail flag off and on and gives the same pair, CausaliBolleCli and
// bbas0038f.
TEST(AgentiVistaRules, CausalSearchesByKind) {
  const struct {
    int tipo;
    bool dettaglio, cambia;
    const char* descrittore;
    const char* scelta;
  } cases[] = {{0, false, true, "CausaliBolleCli", "bbas0038f"},
               {1, false, true, "CausaliFattCli", "bbas0039f"},
               {2, false, true, "CausaliOrdCli", "bbas0041f"},
               {4, false, true, "CausaliOffCli", "bbas0043f"},
               {3, false, false, "", ""},
               {405, true, true, "CausaliMaga", "bbas0047f"},
               {0, true, true, "CausaliBolleCli", "bbas0038f"}};
  for (const auto& c : cases) {
    // Fresh strings for every row, so the empty texts expected for kind 3 cannot be hidden or
    // faked by the previous row.
    QString d, m;
    EXPECT_EQ(TXzqvAgentiDMAgentiVista::RicercaCausale(c.tipo, c.dettaglio, d, m), c.cambia) << c.tipo;
    EXPECT_EQ(d, c.descrittore) << c.tipo;
    EXPECT_EQ(m, c.scelta) << c.tipo;
  }
}

class AgentiVistaTest : public AgentiViewsFixture {
 protected:
  const tavotest::DatabaseTemplate& Modello() const override { return tavotest::CompanyAgentsAndLoginTemplate(); }
  void SetUp() override {
    AgentiViewsFixture::SetUp();
    // A skip in the base SetUp returns from that function alone, so this one still runs on;
    // without the check it would use a null company.
    if (!company) return;
    // The base fixture's list lacks this entry; the view tests open the choice _XZQV4.
    UtenteCorrente().ScelteABL << "XZQV4";
    login = tavotest::ConnectLoginDatabase(*db);
    dm = std::make_unique<TXzqvAgentiDMAgentiVista>(nullptr, company.get());
    // Borrowed from the data module, so it is valid until TearDown resets that module.
    t = dm->tMain();
    t->Open();
  }
  void TearDown() override {
    // The module works on the company connection, which the base TearDown closes, so it has to go
    // first.
    dm.reset();
    // The print test installs a callback that holds references to its own locals, so it must not
    // outlive the test.
    SetStampaSuDialogo(nullptr);
    login.reset();
    AgentiViewsFixture::TearDown();
  }
  std::unique_ptr<TXDatabase> login;
  TXField* F(const char* n) { return t->FieldByName(n); }
  std::unique_ptr<TXzqvAgentiDMAgentiVista> dm;
  TXTable* t = nullptr;
};

TEST_P(AgentiVistaTest, CodesAndFieldRules) {
  t->Append();
  // The code is checked as the field is set, before any post: A1 already has its row, while Z9 is
  // refused as an agent code.
  EXPECT_EQ(Raised([&] { F("IdAgente")->SetAsString("A1"); }), viewsmsg::kAgenteGiaEsistente);
  EXPECT_EQ(Raised([&] { F("IdAgente")->SetAsString("Z9"); }), viewsmsg::kAgenteNonValido);
  t->Cancel();
  ASSERT_TRUE(t->Locate("IdAgente", "A2"));
  t->Edit();
  // The first six rows are refused with their message. The last four are accepted: F01 is a valid
  // vehicle, an empty vehicle is allowed too, and language 2 with causal INC are the values the
  // save is checked against below.
  const struct {
    const char* campo;
    const char* valore;
    const char* messaggio;
  } cases[] = {{"IdAutomezzo", "ZZZ", viewsmsg::kAutomezzoNonValido},
               {"IdListaArticoli", "ZZZ", "Codice Lista Articoli non valido"},
               {"UT_IdLingua", "9", "Codice lingua non valido"},
               {"UT_IdListino", "ZZZ", "Codice Listino non valido"},
               {"IdCausaleRegInc", "ZZZ", "Codice Causale Registrazione Incassi non valido"},
               {"IdContoIncassi", "ZZZZ", "Conto Incassi non valido"},
               {"IdAutomezzo", "F01", ""},
               {"UT_IdLingua", "2", ""},
               {"IdCausaleRegInc", "INC", ""},
               {"IdAutomezzo", "", ""}};
  for (const auto& c : cases)
    EXPECT_EQ(Raised([&] { F(c.campo)->SetAsString(c.valore); }), QString::fromUtf8(c.messaggio)) << c.campo;
  // A kind change empties the causal and moves its search.
  int ricerca = -9;
  // Starts from -9, which is no kind used here, so the 2 expected below can come from the callback
  // alone.
  dm->OnRicercaCausale = [&](int k) { ricerca = k; };
  F("IdCausale")->SetAsString("DDT");
  // The causal DDT belonged to the previous kind, so moving to kind 2 clears it and the callback
  // receives 2.
  F("FlDocAbituale")->SetAsInteger(2);
  EXPECT_EQ(F("IdCausale")->AsString(), "");
  EXPECT_EQ(ricerca, 2);

  // Management kind 0: the question; No keeps the record in edit, Yes saves.
  messages.presenter->QueueAnswer(mrNo);
  // The answer is queued first because the question is asked inside Post. No ends in the silent
  // abort, and the state check below shows that the typed values are still there to be saved.
  EXPECT_EQ(Raised([&] { t->Post(); }), "<abort>");
  EXPECT_EQ(Shown(), QStringList{TXzqvAgentiDMAgentiVista::DomandaTipoGestione()});
  EXPECT_TRUE(Shown().first().startsWith("Attenzione!\nSe il tipo gestione non è definito"));
  EXPECT_EQ(t->State(), dsEdit);
  messages.presenter->QueueAnswer(mrYes);
  t->Post();
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVAgenti WHERE IdAgente = 'A2' AND IdCausaleRegInc = 'INC' AND UT_IdLingua = 2"),
            1);
}

TEST_P(AgentiVistaTest, CausalsAndGroups) {
  ASSERT_TRUE(t->Locate("IdAgente", "A1"));
  TXTable* d = dm->tDettaglio();
  ASSERT_TRUE(d->Active());
  EXPECT_EQ(d->RecordCount(), 3);  // kinds 0, 2 and 405
  d->Append();
  d->FieldByName("FlTipoDocumento")->SetAsInteger(405);
  d->FieldByName("IdCausale")->SetAsString("OC");
  // OC is refused under kind 405, though it is described under kind 2 further down. The refused
  // row stays open, so the next lines correct the causal to RC and post the same row.
  EXPECT_EQ(Raised([&] { d->Post(); }), viewsmsg::kCausaleDocumentoNonValida);
  d->FieldByName("IdCausale")->SetAsString("RC");
  d->Post();
  // The agent is not in edit here: a causal row reaches the table with its own Post, unlike the
  // group rows below, which wait for the agent's.
  EXPECT_EQ(
      N("SELECT COUNT(*) FROM FVAgentiCausali WHERE IdAgente = 'A1' AND FlTipoDocumento = 405 AND IdCausale = 'RC'"),
      1);
  EXPECT_EQ(dm->DsCausale(405, "SV", true), "Scarico per vendita");
  EXPECT_EQ(dm->DsCausale(2, "OC", true), "Ordine da cliente");

  TXTable* g = dm->GruppoAgentiCDS();
  ASSERT_TRUE(g->Active());
  EXPECT_EQ(g->RecordCount(), 1);  // A3
  t->Edit();
  g->Append();
  // The new row takes its group code from the current agent, so just the linked agent has to be
  // entered.
  EXPECT_EQ(g->FieldByName("IdGruppo")->AsString(), "A1");
  EXPECT_EQ(Raised([&] { g->FieldByName("IdAgente")->SetAsString("A1"); }),
            "Impostare un codice agente diverso da quello principale");
  EXPECT_EQ(Raised([&] { g->FieldByName("IdAgente")->SetAsString("Z9"); }), viewsmsg::kAgenteCollegatoNonValido);
  // An empty row is dropped without a word.
  EXPECT_EQ(Raised([&] { g->Post(); }), "<abort>");
  // After the abort the row is no longer being inserted, so the Append below starts a new one.
  EXPECT_NE(g->State(), dsInsert);
  g->Append();
  g->FieldByName("IdAgente")->SetAsString("A2");
  g->Post();
  // Still 1, the A3 link, because the posted A2 row is held in memory; the agent's Post brings the
  // count to 2.
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVTavoGruppoAgenti WHERE IdGruppo = 'A1'"), 1);  // saved with the agent
  t->Post();
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVTavoGruppoAgenti WHERE IdGruppo = 'A1'"), 2);
}

TEST_P(AgentiVistaTest, AFailingGroupSaveKeepsTheAgentInEdit) {
  ASSERT_TRUE(t->Locate("IdAgente", "A1"));
  t->Edit();
  TXTable* g = dm->GruppoAgentiCDS();
  g->Append();
  g->FieldByName("IdAgente")->SetAsString("A2");
  // The row is held until the agent is posted, so the pair A1, A2 is still free in the table and
  // the other connection can insert it.
  g->Post();
  // Another connection takes the same link first: the group's save fails at the key.
  auto other = tavotest::OpenCompanyDatabase(*db);
  other->ExecSQL("INSERT INTO FVTavoGruppoAgenti ( IdGruppo, IdAgente ) VALUES ( 'A1', 'A2' )");
  F("IdAutomezzo")->SetAsString("");
  // The database's key error comes out as the group message, and the agent stays in edit so that
  // the user can correct or cancel.
  EXPECT_EQ(Raised([&] { t->Post(); }), viewsmsg::kErroreGruppoAgenti);
  EXPECT_EQ(t->State(), dsEdit);
  t->Cancel();
}

TEST_P(AgentiVistaTest, DeletionTakesTheCausalsAndGroupsOrNothing) {
  {
    // A second module on the same connection, in its own block so that it is gone before the real
    // deletion below.
    EliminazioneGuasta guasta(nullptr, company.get());
    guasta.tMain()->Open();
    ASSERT_TRUE(guasta.tMain()->Locate("IdAgente", "A1"));
    EXPECT_THROW(guasta.Elimina(), EAbort);
    // The database exception is shown to the user as a message and the caller receives the silent
    // abort in its place.
    EXPECT_EQ(Shown(), QStringList{"Errore Sql\nRecord bloccato da un altro utente"});
    // The causals had been deleted when the exception came, so finding 3 again proves that the
    // deletion was rolled back.
    EXPECT_EQ(N("SELECT COUNT(*) FROM FVAgentiCausali WHERE IdAgente = 'A1'"), 3);
    EXPECT_EQ(N("SELECT COUNT(*) FROM FVAgenti WHERE IdAgente = 'A1'"), 1);
  }
  ASSERT_TRUE(t->Locate("IdAgente", "A1"));
  dm->Elimina();
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVAgenti WHERE IdAgente = 'A1'"), 0);
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVAgentiCausali WHERE IdAgente = 'A1'"), 0);
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVTavoGruppoAgenti WHERE IdGruppo = 'A1'"), 0);
  // The open table has dropped the row as well, without being reopened.
  EXPECT_FALSE(t->Locate("IdAgente", "A1"));
}

TEST_P(AgentiVistaTest, TheViewAndThePrint) {
  Scegli("_XZQV4");
  auto* v = dynamic_cast<TFXzqvAgentiViewAgenti*>(Attiva());
  ASSERT_TRUE(v) << Shown().join("|").toStdString();
  EXPECT_EQ(v->IdAgente->text(), "A1");
  EXPECT_EQ(v->_dsAgente->text(), "Rossi Mario");
  // The agent search reads FVAgenti while browsing and Agenti once the record is in edit, as the
  // check after the Edit click shows.
  EXPECT_EQ(v->IdAgente->Ricerca().Descrittore, "FVAgenti");
  EXPECT_FALSE(v->pDettaglio->isEnabled());
  // The handler is an empty function when printing is not offered, so its truth value tells
  // whether the print is available.
  EXPECT_TRUE(static_cast<bool>(v->OnXStampa()));
  v->Navigatore->Pulsante(nbEdit)->click();
  EXPECT_EQ(v->IdAgente->Ricerca().Descrittore, "Agenti");
  EXPECT_TRUE(v->pDettaglio->isEnabled());
  EXPECT_FALSE(static_cast<bool>(v->OnXStampa()));  // no print while editing
  v->Navigatore->Pulsante(nbCancel)->click();
  EXPECT_TRUE(static_cast<bool>(v->OnXStampa()));

  QTemporaryDir dir;
  QString pdf;
  // Takes the place of the print dialog and sends the report to a PDF. It holds pdf by reference,
  // so changing that path before each StampaReport is enough to send the next print to another
  // file.
  SetStampaSuDialogo([&](TXStampaSu& s, bool) {
    s.Report->DeviceType = "PDF";
    s.Report->TextFileName = pdf;
    s.Report->Print();
  });
  // A row whose causal only the stock causals know: the print names it by the view's rule.
  company->ExecSQL(
      "INSERT INTO FVAgentiCausali ( IdAgente, FlTipoDocumento, IdCausale, FlUtilizzo ) VALUES ( 'A1', 1, "
      "'CA', 0 )");
  TFXzqvAgentiViewPAgenti p(company.get());
  // The form is built directly, not opened from a choice, so its start-up steps are called by hand
  // before its parameters are filled.
  p.AfterConstruction();
  p.InitForm(false);
  p.tParam.FieldByName("IdAgenteDa")->SetAsString("A1");
  p.tParam.FieldByName("IdAgenteA")->SetAsString("A2");
  pdf = dir.filePath("analitica.pdf");
  p.StampaReport();
  const QString analitica = tavotest::PdfText(pdf);
  for (const char* testo : {"Rossi Mario", "Bianchi Luca", "Furgone Rossi", "DDT di vendita con scarico",
                            "Ordine da cliente", "Scarico per vendita", "Carico da acquisto"})
    EXPECT_TRUE(analitica.contains(QString::fromUtf8(testo))) << testo;
  // Outside the range A1 to A2 asked for above.
  EXPECT_FALSE(analitica.contains("Verdi Anna"));
  // The summary print keeps the agents but leaves out their causals.
  p.tParam.FieldByName("FlSintetica")->SetAsInteger(1);
  pdf = dir.filePath("sintetica.pdf");
  p.StampaReport();
  const QString sintetica = tavotest::PdfText(pdf);
  EXPECT_TRUE(sintetica.contains("Rossi Mario"));
  EXPECT_FALSE(sintetica.contains("Ordine da cliente"));
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
}

// Each code of the agent shows its description beside it, following what
// the user types; the causals' grid shows the kind's text and the causal's
// description by the one rule the print follows too.
TEST_P(AgentiVistaTest, DescriptionsBesideTheCodesAndTheCausals) {
  // Written before the view opens, so its first record already carries the codes whose
  // descriptions are checked.
  company->ExecSQL(
      "UPDATE FVAgenti SET IdAutomezzo = 'V01', IdCausaleRegInc = 'INC', IdContoIncassi = '18010001', "
      "UT_IdListino = 'VEN', UT_IdLingua = 1, UT_IdTesto = 'ORD' WHERE IdAgente = 'A1'");
  company->ExecSQL(
      "INSERT INTO FVAgentiCausali ( IdAgente, FlTipoDocumento, IdCausale, FlUtilizzo ) VALUES ( 'A1', 1, "
      "'CA', 0 )");
  Scegli("_XZQV4");
  auto* v = dynamic_cast<TFXzqvAgentiViewAgenti*>(Attiva());
  ASSERT_TRUE(v) << Shown().join("|").toStdString();
  ASSERT_EQ(v->IdAgente->text(), "A1");
  // The update above sets six of these seven codes; the article list comes from the template's own
  // row for A1.
  const struct {
    QLabel* etichetta;
    const char* testo;
  } attese[] = {{v->_dsAutomezzo, "Furgone sede"},      {v->_dsListeArticoli, "Lista di base"},
                {v->_dsContoIncassi, "Cassa contanti"}, {v->_dsCaualeRegistrazioneIncassi, "Incasso da cliente"},
                {v->_DsListino, "Listino di vendita"},  {v->_DsLingua, "Italiano"},
                {v->_DsTestoInvio, "Conferma ordine"}};
  for (const auto& a : attese) EXPECT_EQ(a.etichetta->text(), QString::fromUtf8(a.testo)) << a.testo;

  v->Navigatore->Pulsante(nbEdit)->click();
  v->IdAutomezzo->setFocus();
  v->IdAutomezzo->selectAll();
  // The label follows the typed text before the field is validated: ZZ matches no vehicle, so the
  // description empties without a message. Setting the same code on the field, further down, does
  // raise the error.
  QTest::keyClicks(v->IdAutomezzo, "ZZ");
  EXPECT_EQ(v->_dsAutomezzo->text(), "");
  v->IdAutomezzo->selectAll();
  QTest::keyClicks(v->IdAutomezzo, "V02");
  EXPECT_EQ(v->_dsAutomezzo->text(), "Furgone di scorta");
  EXPECT_EQ(Raised([&] { v->DM->tMain()->FieldByName("IdAutomezzo")->SetAsString("ZZ"); }),
            viewsmsg::kAutomezzoNonValido);
  v->Navigatore->Pulsante(nbCancel)->click();

  TXTable* d = v->DM->tDettaglio();
  // Both fields are needed to find the row, as a causal is stored per document kind. The two
  // descriptions are read from the table's own fields, which the grid then shows as columns.
  ASSERT_TRUE(d->Locate("FlTipoDocumento;IdCausale", QVariantList{405, "SV"}));
  EXPECT_EQ(d->FieldByName("_dsCausaleDocumento")->AsString(), "Scarico per vendita");
  EXPECT_EQ(d->FieldByName("_dsFlTipoDocumento")->AsString(), "Richiesta reintegro");
  ASSERT_TRUE(d->Locate("FlTipoDocumento;IdCausale", QVariantList{1, "CA"}));
  EXPECT_EQ(d->FieldByName("_dsCausaleDocumento")->AsString(), "Carico da acquisto");
  EXPECT_EQ(d->FieldByName("_dsFlTipoDocumento")->AsString(), "Fattura");
  // A negative index would mean that the grid has no such column.
  EXPECT_GE(v->grDettaglio->IndiceColonna("_dsCausaleDocumento"), 0);
  EXPECT_GE(v->grDettaglio->IndiceColonna("_dsFlTipoDocumento"), 0);
}

TEST_P(AgentiVistaTest, TypedSavedAndDeletedThroughTheNavigator) {
  Scegli("_XZQV4");
  auto* v = dynamic_cast<TFXzqvAgentiViewAgenti*>(Attiva());
  ASSERT_TRUE(v) << Shown().join("|").toStdString();
  // Lets queued events run after the click, so that the checks see their effects.
  const auto click = [&](TDBNavigatore* n, TNavigateBtn b) {
    n->Pulsante(b)->click();
    QApplication::processEvents();
  };
  // Moves the view's own table, which is separate from the one the fixture opened.
  ASSERT_TRUE(v->DM->tMain()->Locate("IdAgente", "A2"));
  click(v->Navigatore, nbEdit);
  v->IdAutomezzo->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  v->IdAutomezzo->selectAll();
  QTest::keyClicks(v->IdAutomezzo, "F01");
  // Focus moves on as with the Tab key, so the typed F01 is left behind before the save.
  v->IdContoIncassi->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  // Management kind 0: the question first; No keeps the agent in edit.
  messages.presenter->QueueAnswer(mrNo);
  click(v->Navigatore, nbPost);
  EXPECT_EQ(Shown(), QStringList{TXzqvAgentiDMAgentiVista::DomandaTipoGestione()});
  EXPECT_EQ(v->DM->tMain()->State(), dsEdit);
  // The save is tried again from the same edit, and the question comes again, this time with Yes.
  messages.presenter->QueueAnswer(mrYes);
  click(v->Navigatore, nbPost);
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVAgenti WHERE IdAgente = 'A2' AND IdAutomezzo = 'F01'"), 1);

  // Deleting A1 through the navigator takes its causals and its group.
  ASSERT_TRUE(v->DM->tMain()->Locate("IdAgente", "A1"));
  // Removes the management-kind questions, so that the deletion question is the one text left to
  // compare.
  messages.presenter->Clear();
  messages.presenter->QueueAnswer(mrYes);
  click(v->Navigatore, nbDelete);
  EXPECT_EQ(Shown(), QStringList{"Eliminare il record corrente?"});
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVAgenti WHERE IdAgente = 'A1'"), 0);
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVAgentiCausali WHERE IdAgente = 'A1'"), 0);
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVTavoGruppoAgenti WHERE IdGruppo = 'A1'"), 0);
}

// Runs the TEST_P cases above on the configured backends; the causal-search rule is a plain TEST
// and needs no database.
TAVO_INSTANTIATE_BACKENDS(AgentiVistaTest);
