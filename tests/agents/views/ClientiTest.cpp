// The customers' mobile data: the rules without a window, the view and the
// groups view opened from their choices and driven as a user would, the
// parameter-form pattern and the customers' and groups' prints to PDF.
#include "AgentiViewsFixture.h"
#include "agents/views/ViewsMessages.h"
#include "agents/views/XzqvAgentiDMClienti.h"
#include "agents/views/XzqvAgentiFrameClienti.h"
#include "agents/views/XzqvAgentiStampaClienti.h"
#include "agents/views/XzqvAgentiViewClienti.h"
#include "agents/views/XzqvAgentiViewGruppiClienti.h"
#include "agents/views/XzqvAgentiViewPClienti.h"
#include "agents/views/dlgRptParam.h"
#include "framework/controls/KDBCtrls.h"
#include "framework/controls/KDBEdit.h"
#include "framework/controls/KDBGriglia.h"
#include "framework/controls/kDBNav.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XTable.h"
#include "framework/printing/PdfCheck.h"
#include "framework/printing/XReport.h"
#include "framework/printing/XStampaSu.h"
#include "framework/shell/KMessages.h"
#include "support/TestLoginDatabase.h"

#include <QLabel>
#include <QToolButton>
#include "framework/controls/KDBFieldControls.h"
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace agentiviews;

// The tests climb from bare static helpers to whole windows. The two plain tests need no
// connection, the first fixture works on the data module's table directly, and the second opens
// views by menu choice and drives them with focus changes, keys and clicks. Results are read back
// through SQL counts, through the messages collected by the presenter and through the text of the
// PDFs produced. Options, hooks and RecordCTRLK are set around the individual tests, so the order
// matters: options before the record or view that reads them, hooks before the click that calls
// them.
TEST(ClientiRules, MaintenanceKeysAndSearches) {
  // The key is "customer;destination". A missing, empty or non-numeric second part gives
  // destination 0 and still keeps the customer, so "C0003;x" yields C0003 and 0.
  const struct {
    const char* chiave;
    const char* conto;
    int destinazione;
  } cases[] = {{"C0003;3", "C0003", 3}, {"C0003", "C0003", 0}, {"C0003;x", "C0003", 0}, {"C0003;", "C0003", 0}};
  for (const auto& c : cases) {
    QString conto;
    // Starting from -1 proves that the call itself wrote the 0 expected in three of the cases.
    int destinazione = -1;
    TXzqvAgentiDMClienti::DividiChiaveManutenzione(c.chiave, conto, destinazione);
    EXPECT_EQ(conto, c.conto) << c.chiave;
    EXPECT_EQ(destinazione, c.destinazione) << c.chiave;
  }
  // Kinds 0 and 1 each have their own causal search. Kind 2 gives an empty descriptor.
  EXPECT_EQ(TXzqvAgentiDMClienti::DescrittoreRicercaCausale(0), "CausaliBolleCli");
  EXPECT_EQ(TXzqvAgentiDMClienti::DescrittoreRicercaCausale(1), "CausaliFattCli");
  EXPECT_EQ(TXzqvAgentiDMClienti::DescrittoreRicercaCausale(2), "");
  EXPECT_EQ(TXzqvAgentiDMClienti::DsTipoVisita(0), "Normale");
  EXPECT_EQ(TXzqvAgentiDMClienti::DsTipoVisita(1), "Ripasso");
  EXPECT_EQ(TXzqvAgentiDMClienti::DsTipoVisita(2), "");
  // Visiting hours: stored as hours + minutes / 100, shown and typed as hh:mm.
  EXPECT_EQ(TXzqvAgentiDMClienti::TestoOraVisita(8.3), "08:30");
  // The decimals are minutes, not a fraction of an hour: 14.05 is five past two, while 8.3 means
  // 8.30 and reads as half past eight.
  EXPECT_EQ(TXzqvAgentiDMClienti::TestoOraVisita(14.05), "14:05");
  EXPECT_EQ(TXzqvAgentiDMClienti::TestoOraVisita(0.0), "00:00");
  // A null value means no time and shows as blank, whereas 0.0 above is midnight and shows as
  // 00:00.
  EXPECT_EQ(TXzqvAgentiDMClienti::TestoOraVisita(QVariant()), "");
  // Colon, comma and point are all accepted as separators, but a single digit after a comma counts
  // as tens of minutes: "8,3" is 8:30, while five past eight is typed "8:05". A bare "17" is a
  // full hour, and outer blanks are ignored.
  const std::pair<const char*, double> ore[] = {{"08:30", 8.3}, {"8:30", 8.3}, {"8:05", 8.05},  {"8,3", 8.3},
                                                {"8.30", 8.3},  {"17", 17.0},  {" 9:15 ", 9.15}};
  // The comparison allows a tiny tolerance because values such as 8.3 have no exact binary form.
  for (const auto& [testo, valore] : ore)
    EXPECT_NEAR(TXzqvAgentiDMClienti::OraVisitaDaTesto(QString::fromUtf8(testo)).toDouble(), valore, 1e-9) << testo;
  // Blank text must come back as null, since 0.0 would be stored as midnight.
  EXPECT_TRUE(TXzqvAgentiDMClienti::OraVisitaDaTesto("  ").isNull());
  // Hour 24, minute 60, words and a third part are refused by exception rather than rounded or
  // cut.
  for (const char* errata : {"24:00", "8:60", "otto", "8:30:00"})
    EXPECT_THROW(TXzqvAgentiDMClienti::OraVisitaDaTesto(QString::fromUtf8(errata)), XException) << errata;
  // The number is padded to nine digits after the code, so destination 2 sorts before destination
  // 10 even when the group values are compared as text.
  EXPECT_EQ(TfXzqvAgentiStampaClienti::Gruppo("C0001", 1), "C0001000000001");
  // The first flag picks the suffix, _A or _S. The second one, when true, gives an empty choice;
  // in the view test below a print command during an insert likewise sends nothing.
  EXPECT_EQ(TfXzqvAgentiViewClienti::SceltaStampa(true, false), "_XZQVAGENTI0104D_A");
  EXPECT_EQ(TfXzqvAgentiViewClienti::SceltaStampa(false, false), "_XZQVAGENTI0104D_S");
  EXPECT_EQ(TfXzqvAgentiViewClienti::SceltaStampa(true, true), "");
}

TEST(ClientiRules, ConditionsAsSqlServerText) {
  TXDatabase ss;
  // Setting the type is enough to get SQL Server literals; the database is never connected here.
  ss.SetTipoDataBase(tdbSQLServer);
  using C = TCondizioneParametro;
  // Empty text and the number 0 mean "no limit" and drop out together with their AND. Of the four
  // conditions two survive, and since each prefix keeps its own leading blank, two blanks follow
  // the AND.
  EXPECT_EQ(CostruisciCondizioniStampa(ss, {{" C.IdConto >= ", "C0001", C::Testo},
                                            {" C.IdConto <= ", "", C::Testo},
                                            {" C.IdDestinazione >= ", 1, C::Numero},
                                            {" C.IdDestinazione <= ", 0, C::Numero}}),
            " C.IdConto >= N'C0001' AND  C.IdDestinazione >= 1");
  // With no limit filled in the result is an empty string, without a stray AND.
  EXPECT_EQ(CostruisciCondizioniStampa(ss, {{" C.IdConto >= ", "", C::Testo}, {" C.IdDestinazione >= ", 0, C::Numero}}),
            "");
  // The substitutions' form: plain quotes, the inner one doubled.
  EXPECT_EQ(CostruisciCondizioniStampa(ss, {{"S.IdAgenteDa >= ", "A'1", C::TestoSemplice}}), "S.IdAgenteDa >= 'A''1'");
  // The expected text comes from the database's own date formatter, so this checks which formatter
  // is used and not how the literal looks.
  EXPECT_EQ(CostruisciCondizioniStampa(ss, {{"M.Data >= ", QDateTime(QDate(2024, 3, 1), QTime(0, 0)), C::Data}}),
            "M.Data >= " + ss.FormatDataSQL(QDateTime(QDate(2024, 3, 1), QTime(0, 0))));
  // The instances are read by position below, so a wrong size must stop the test before the
  // indexing.
  ASSERT_EQ(IstanzeStampaParametri().size(), 6);
  EXPECT_EQ(IstanzeStampaParametri()[0].tabellaMemoria, "SFvb0104d");
  EXPECT_EQ(IstanzeStampaParametri()[1].scelta, "XZQVAGENTI0105D");
}

// Runs the customer rules on the data module alone. The module is built on the fixture's company
// connection, and its main table is already open when a test starts.
class ClientiRulesTest : public AgentiViewsFixture {
 protected:
  void SetUp() override {
    AgentiViewsFixture::SetUp();
    // Without a company connection there is nothing to build on, and dm stays null, which the
    // reset in TearDown accepts.
    if (!company) return;
    // Cleared before and after each test, so that nothing one test leaves in it reaches the next.
    RecordCTRLK = {};
    dm = std::make_unique<TXzqvAgentiDMClienti>(nullptr, company.get());
    t = dm->tMain();
    t->Open();
  }
  void TearDown() override {
    // The module goes first because it was built on the company connection, which the base fixture
    // manages.
    dm.reset();
    RecordCTRLK = {};
    AgentiViewsFixture::TearDown();
  }
  TXField* F(const char* name) { return t->FieldByName(name); }
  std::unique_ptr<TXzqvAgentiDMClienti> dm;
  // Points into dm, which owns the table, so it is valid only while dm lives.
  TXTable* t = nullptr;
};

TEST_P(ClientiRulesTest, NewRecordsFromTheMaintenanceKeyAndTheOptions) {
  // The key must be set before Append, because it is the new record that takes its customer and
  // destination from it.
  dm->ChiaveManutenzione = "C0003;3";
  t->Append();
  EXPECT_EQ(F("IdConto")->AsString(), "C0003");
  EXPECT_EQ(F("IdDestinazione")->AsInteger(), 0 + 3);
  // The demo's options: delivery notes with their causal, prices may change.
  EXPECT_EQ(F("FlDocAbituale")->AsInteger(), 0);
  EXPECT_EQ(F("IdCausale")->AsString(), "DDT");
  EXPECT_EQ(F("FlVariaPrezzi")->AsInteger(), 1);
  // The destination from the key is replaced by hand, and the count below looks for the saved row
  // under destination 0.
  F("IdDestinazione")->SetAsInteger(0);
  t->Post();
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVClienti WHERE IdConto = 'C0003' AND IdDestinazione = 0 AND IdCausale = 'DDT'"),
            1);
  // The key fills one record only.
  t->Append();
  // The first Append used the key up, so the second record starts without a customer.
  EXPECT_EQ(F("IdConto")->AsString(), "");
  t->Cancel();

  // The document kind decides which causal option becomes the default: kind 0 takes IdCausaleDDT
  // and kind 1 takes IdCausaleFAT. Kind 2 leaves the causal empty although both options are
  // filled.
  const struct {
    const char* opzioni;
    int tipo;
    const char* causale;
  } cases[] = {{"FlDocAbituale=0\r\nIdCausaleDDT=DV\r\nIdCausaleFAT=FTV\r\n", 0, "DV"},
               {"FlDocAbituale=1\r\nIdCausaleDDT=DV\r\nIdCausaleFAT=FTV\r\nFlVariaSconti=1\r\n", 1, "FTV"},
               {"FlDocAbituale=2\r\nIdCausaleDDT=DV\r\nIdCausaleFAT=FTV\r\n", 2, ""}};
  for (const auto& c : cases) {
    // The table has been open since SetUp, so these cases also show that options changed later
    // still reach the next new record.
    SetOptions("SFVB", "01", c.opzioni);
    t->Append();
    EXPECT_EQ(F("FlDocAbituale")->AsInteger(), c.tipo);
    EXPECT_EQ(F("IdCausale")->AsString(), c.causale);
    // Cancelling returns the table to browsing, so the next round can append again without leaving
    // a row behind.
    t->Cancel();
  }
}

TEST_P(ClientiRulesTest, FieldRulesAndTheDuplicateKey) {
  // A start value outside the document kinds, so that the -1 expected below can only come from the
  // callback.
  int ricerca = -99;
  dm->OnRicercaCausale = [&](int tipo) { ricerca = tipo; };
  t->Append();
  // A refused field value shows its message first and then aborts silently, hence the "<abort>"
  // here and the text in Shown().
  EXPECT_EQ(Raised([&] { F("IdConto")->SetAsString("C9999"); }), "<abort>");
  EXPECT_EQ(Shown(), QStringList{"Codice Cliente non valido"});
  // The refused code does not stay in the field.
  EXPECT_EQ(F("IdConto")->AsString(), "");
  F("IdConto")->SetAsString("C0004");
  // The presenter is cleared before each refusal, so that the exact comparison sees just the
  // message of that step.
  messages.presenter->Clear();
  EXPECT_EQ(Raised([&] { F("IdDestinazione")->SetAsInteger(9); }), "<abort>");
  EXPECT_EQ(Shown(), QStringList{"Codice destinazione <9> non esistente"});

  // A kind change empties the causal and moves its search.
  F("FlDocAbituale")->SetAsInteger(-1);
  EXPECT_EQ(ricerca, -1);
  EXPECT_EQ(F("IdCausale")->AsString(), "");
  messages.presenter->Clear();
  // With kind -1 even an existing causal such as DDT is refused, because no document kind is set
  // for it to belong to.
  EXPECT_EQ(Raised([&] { F("IdCausale")->SetAsString("DDT"); }), "<abort>");
  EXPECT_EQ(
      Shown(),
      QStringList{"Se il Tipo documento abituale non è definito la Causale documento non deve essere valorizzata"});
  F("FlDocAbituale")->SetAsInteger(0);
  messages.presenter->Clear();
  EXPECT_EQ(Raised([&] { F("IdCausale")->SetAsString("ZZZ"); }), "<abort>");
  EXPECT_EQ(Shown(), QStringList{"Causale documento abituale non valida"});
  // DV is valid for kind 0. It is set so that the change to kind 1 has something to empty.
  F("IdCausale")->SetAsString("DV");
  F("FlDocAbituale")->SetAsInteger(1);
  EXPECT_EQ(F("IdCausale")->AsString(), "");
  EXPECT_EQ(ricerca, 1);
  // Kinds 2 and 4 take a causal without looking it up: the ZZZ refused under kind 0 is accepted.
  // The post below saves the last round, kind 4.
  for (int tipo : {2, 4}) {
    F("FlDocAbituale")->SetAsInteger(tipo);
    F("IdCausale")->SetAsString("ZZZ");
    EXPECT_EQ(F("IdCausale")->AsString(), "ZZZ");
  }
  t->Post();
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVClienti WHERE IdConto = 'C0004' AND FlDocAbituale = 4 AND IdCausale = 'ZZZ'"), 1);

  t->Append();
  F("IdConto")->SetAsString("C0001");
  // C0001 with destination 0 already has a row. Unlike the field rules, the post raises the
  // message itself, and the record stays in insert so that the key can be corrected.
  EXPECT_EQ(Raised([&] { t->Post(); }), viewsmsg::kClienteDestinazioneGiaPresente);
  EXPECT_EQ(t->State(), dsInsert);
  t->Cancel();
}

TEST_P(ClientiRulesTest, VisitRoundsAndDescriptions) {
  // The rounds query is not opened by the test; it is expected to be active for the customer the
  // main table stands on.
  ASSERT_TRUE(t->Locate("IdConto;IdDestinazione", QVariantList{"C0001", 0}));
  TXQuery* q = dm->qGiriVisita();
  ASSERT_TRUE(q->Active());
  ASSERT_FALSE(q->IsEmpty());
  // A1 has several rounds for this customer, so one "Normale" among them is enough, while the
  // agent's name must be right on each of A1's rows.
  bool trovato = false;
  for (q->First(); !q->Eof(); q->Next())
    if (q->FieldByName("IdAgente")->AsString() == "A1") {
      // A1's rounds visit C0001 normally and once more as "Ripasso".
      if (q->FieldByName("_dsTipoVisita")->AsString() == "Normale") trovato = true;
      EXPECT_EQ(q->FieldByName("DsAgente")->AsString(), "Rossi Mario");
    }
  EXPECT_TRUE(trovato);
  EXPECT_EQ(dm->DsCliente("C0001"), "Officine Meccaniche Rinaldi S.p.A.");
  EXPECT_EQ(dm->DsGruppoCliente("G01"), "Bar e ristoranti");
  // The kind goes along with the code: kind 0 resolves DDT, and kind 2 resolves the order causal
  // OC. The version without arguments, checked below, works from the current record.
  EXPECT_EQ(dm->DsCausale(0, "DDT"), "DDT di vendita");
  EXPECT_EQ(dm->DsCausale(2, "OC"), "Ordine da cliente");
  EXPECT_EQ(dm->DsCausaleDocumentoAbituale(), "DDT di vendita");
  // Only the start and the end are compared, which leaves room for a literal prefix such as SQL
  // Server's N. The inner quote must come out doubled, C0''1.
  EXPECT_TRUE(dm->FiltroDestinazioni("C0'1").startsWith("Destinazioni.IdContoTp = 'CL' AND Destinazioni.IdConto = "));
  EXPECT_TRUE(dm->FiltroDestinazioni("C0'1").endsWith("'C0''1'"));
}

TAVO_INSTANTIATE_BACKENDS(ClientiRulesTest);

// ---------------------------------------------------------------- the views

class ClientiViewTest : public AgentiViewsFixture {
 protected:
  // The views need login data besides the company's, so this fixture starts from a template that
  // holds both.
  const tavotest::DatabaseTemplate& Modello() const override { return tavotest::CompanyAgentsAndLoginTemplate(); }
  void SetUp() override {
    AgentiViewsFixture::SetUp();
    if (!company) return;
    RecordCTRLK = {};
    // These are the bare ids of the choices opened below. The preview and direct print choices,
    // ending in _A and _S, share the one entry XZQVAGENTI0104D.
    UtenteCorrente().ScelteABL << "XZQV6"
                               << "XZQV9"
                               << "XZQVAGENTI0104D";
    // The report forms look their files and printers up in the login database.
    login = tavotest::ConnectLoginDatabase(*db);
  }
  // The hooks outlive a test, and several are lambdas that capture the test's locals or the
  // fixture. They are put back here, before those objects can be reached through a dead reference.
  // The print choice gets a sender that forwards to the main window and does nothing without one.
  void TearDown() override {
    RptParamHooks().Run = nullptr;
    SetStampaSuDialogo(nullptr);
    EseguiSceltaStampaAgenti() = [](TFMDIMainBase* m, const QString& mod, const QString& s) {
      if (m) m->SceltaMenu(mod, s);
    };
    RecordCTRLK = {};
    login.reset();
    AgentiViewsFixture::TearDown();
  }
  std::unique_ptr<TXDatabase> login;
  // Sends the menu choice and takes the window that became active. If it is not a T, the failure
  // is recorded with the messages shown and null is returned, so callers must assert before using
  // it.
  template <class T>
  T* Open(const QString& scelta) {
    Scegli(scelta);
    auto* v = dynamic_cast<T*>(Attiva());
    EXPECT_TRUE(v) << scelta.toStdString() << " " << Shown().join("|").toStdString();
    return v;
  }
  // Moves the focus as the Tab key would and lets the events run, so that the control left behind
  // can finish its edit first. Selecting the old text makes the typed keys replace it instead of
  // adding to it.
  void Type(QWidget* edit, const QString& text) {
    edit->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    if (auto* e = qobject_cast<QLineEdit*>(edit)) e->selectAll();
    QTest::keyClicks(edit, text);
  }
  // An edit hands its text on when it loses the focus, so a test calls this after the last typed
  // control and before it checks a description or posts.
  void Leave(QWidget* to) {
    to->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
  }
  void Click(TDBNavigatore* n, TNavigateBtn b) {
    n->Pulsante(b)->click();
    QApplication::processEvents();
  }
  // Prints to a PDF file through the print-to component and answers its text.
  QString PdfDi(const std::function<void()>& stampa) {
    // Each print gets its own numbered file, so a later check cannot read the text of an earlier
    // print.
    pdf = dir.filePath(QString("stampa%1.pdf").arg(++stampe));
    // Stands in for the print-to dialog and prints at once. The PDF is therefore complete when
    // stampa() returns and its text is read.
    SetStampaSuDialogo([this](TXStampaSu& s, bool) {
      s.Report->DeviceType = "PDF";
      s.Report->TextFileName = pdf;
      s.Report->Print();
    });
    stampa();
    return tavotest::PdfText(pdf);
  }
  QTemporaryDir dir;
  QString pdf;
  int stampe = 0;
};

TEST_P(ClientiViewTest, TypedSavedAndDeletedThroughTheNavigator) {
  auto* v = Open<TfXzqvAgentiViewClienti>("_XZQV6");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->windowTitle(), "Clienti");
  TFXzqvAgentiFrameClienti* f = v->FFrameFVClienti;
  ASSERT_TRUE(f);
  EXPECT_EQ(v->DSMain()->DataSet(), f->tMain);
  EXPECT_EQ(f->IdConto->text(), "C0001");
  EXPECT_EQ(f->_dsCliente->text(), "Officine Meccaniche Rinaldi S.p.A.");
  EXPECT_EQ(f->_dsGruppoCliente->text(), "Bar e ristoranti");
  EXPECT_EQ(f->_dsCausaleDocumentoAbituale->text(), "DDT di vendita");
  // Browsing, the customer edit positions on the mobile rows; the causal searches delivery notes.
  EXPECT_EQ(f->IdConto->Ricerca().Descrittore, "FVClienti");
  EXPECT_EQ(f->IdConto->Ricerca().Tipo, trPosizione);
  EXPECT_EQ(f->IdCausale->Ricerca().Descrittore, "CausaliBolleCli");
  // The grid lists A1's round.
  EXPECT_TRUE(f->grVisite->isVisible());
  TXQuery* q = f->DM->qGiriVisita();
  ASSERT_TRUE(q->Active() && !q->IsEmpty());
  EXPECT_EQ(q->FieldByName("IdAgente")->AsString(), "A1");
  EXPECT_EQ(q->FieldByName("_dsTipoVisita")->AsString(), "Normale");
  // "Mostra/Nascondi colonne" lists every field by its label: the code and the description apart.
  QStringList etichette;
  // A label shared by two fields would count as 2, and one left unset as 0, so each count must be
  // exactly 1.
  for (TXField* campo : q->Fields()) etichette << campo->DisplayLabel();
  EXPECT_EQ(etichette.count("Tipo visita"), 1) << etichette.join("|").toStdString();
  EXPECT_EQ(etichette.count("Tipo visita (codice)"), 1) << etichette.join("|").toStdString();

  // The print command sends the print choice only while browsing.
  QStringList inviate;
  // The choices are collected instead of opened, so the customers' view stays the active window.
  EseguiSceltaStampaAgenti() = [&](TFMDIMainBase*, const QString& m, const QString& s) { inviate << m + ":" + s; };
  v->XFormXStampa(true);
  v->XFormXStampa(false);

  Click(v->Navigatore, nbInsert);
  EXPECT_EQ(f->IdConto->Ricerca().Descrittore, "Clienti");
  EXPECT_EQ(f->IdConto->Ricerca().Tipo, trLookUp);
  // Sent during the insert, this one must add nothing: the list still holds just the two choices
  // sent while browsing.
  v->XFormXStampa(true);
  EXPECT_EQ(inviate, (QStringList{"XZQV:_XZQVAGENTI0104D_A", "XZQV:_XZQVAGENTI0104D_S"}));
  Type(f->IdConto, "C0005");
  Leave(f->IdGruppoCliente);
  EXPECT_EQ(f->_dsCliente->text(), "Holzbau Gruber GmbH");
  Type(f->IdGruppoCliente, "G02");
  // One time is typed with a colon and one with a comma. After the post both show in the hh:mm
  // form, 12,3 as 12:30.
  Type(f->OraVisita01Da, "8:30");
  Type(f->OraVisita01A, "12,3");
  Leave(f->IdConto);
  Click(v->Navigatore, nbPost);
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
  EXPECT_EQ(f->OraVisita01Da->text(), "08:30");
  EXPECT_EQ(f->OraVisita01A->text(), "12:30");
  // A narrow range is used instead of an equality because the stored 8.3 may not be exact on each
  // backend.
  EXPECT_EQ(
      N("SELECT COUNT(*) FROM FVClienti WHERE IdConto = 'C0005' AND OraVisita01Da > 8.29 AND OraVisita01Da < 8.31"), 1);
  EXPECT_EQ(
      N("SELECT COUNT(*) FROM FVClienti WHERE IdConto = 'C0005' AND IdDestinazione = 0 AND IdGruppoCliente = 'G02'"),
      1);
  EXPECT_EQ(f->IdConto->Ricerca().Descrittore, "FVClienti");

  // A second row for the same customer is refused, the record stays in insert.
  Click(v->Navigatore, nbInsert);
  Type(f->IdConto, "C0005");
  Leave(f->IdGruppoCliente);
  Click(v->Navigatore, nbPost);
  EXPECT_TRUE(Shown().contains(viewsmsg::kClienteDestinazioneGiaPresente)) << Shown().join("|").toStdString();
  EXPECT_EQ(f->tMain->State(), dsInsert);
  Click(v->Navigatore, nbCancel);

  // Delete works on the current row, so the table is placed on the test's own record after the
  // cancel.
  ASSERT_TRUE(f->tMain->Locate("IdConto;IdDestinazione", QVariantList{"C0005", 0}));
  messages.presenter->Clear();
  // The answer has to be queued before the click, because the confirmation is asked while the
  // click is being handled.
  messages.presenter->QueueAnswer(mrYes);
  Click(v->Navigatore, nbDelete);
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVClienti WHERE IdConto = 'C0005'"), 0);
}

TEST_P(ClientiViewTest, TheMaintenanceKeyAndTheRoundsSwitch) {
  // Written before the view opens, since the rounds switch decides whether the grid is visible
  // from the start.
  SetOptions("SFVB", "01", "FlGestioneGiriVisita=0\r\nFlDocAbituale=1\r\nIdCausaleFAT=FTV\r\n");
  auto* v = Open<TfXzqvAgentiViewClienti>("_XZQV6");
  ASSERT_TRUE(v);
  TFXzqvAgentiFrameClienti* f = v->FFrameFVClienti;
  EXPECT_FALSE(f->grVisite->isVisible());
  // Set on the frame's own module, where the navigator's insert looks for it. Saving that record
  // uses the key up, so the next insert starts with an empty customer.
  f->DM->ChiaveManutenzione = "C0006;0";
  Click(v->Navigatore, nbInsert);
  EXPECT_EQ(f->IdConto->text(), "C0006");
  EXPECT_EQ(f->IdCausale->text(), "FTV");
  Click(v->Navigatore, nbPost);
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVClienti WHERE IdConto = 'C0006' AND FlDocAbituale = 1 AND IdCausale = 'FTV'"), 1);
  Click(v->Navigatore, nbInsert);
  EXPECT_EQ(f->IdConto->text(), "");
  Click(v->Navigatore, nbCancel);
}

TEST_P(ClientiViewTest, GroupsShownEditedAndPrinted) {
  auto* v = Open<TFXzqvAgentiViewGruppiClienti>("_XZQV9");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->windowTitle(), "Gruppi clienti Tavo Agenti");
  EXPECT_EQ(v->IdGruppoCliente->text(), "G01");
  EXPECT_EQ(v->DsGruppoCliente->text(), "Bar e ristoranti");
  Click(v->Navigatore, nbInsert);
  Type(v->IdGruppoCliente, "G03");
  Type(v->DsGruppoCliente, "Alimentari");
  Leave(v->IdGruppoCliente);
  Click(v->Navigatore, nbPost);
  EXPECT_EQ(V("SELECT DsGruppoCliente FROM FVGruppiClienti WHERE IdGruppoCliente = 'G03'").toString(), "Alimentari");

  // Prints the groups between two codes. The hook takes the place of running the parameter form:
  // it fills both limits, presses OK and returns the form's result. It must be installed before
  // the print command, which brings the form up.
  const auto stampa = [&](const QString& da, const QString& a) {
    return PdfDi([&] {
      RptParamHooks().Run = [&](TFdlgRptParam& d) {
        d.edDaCodice->setText(da);
        d.edACodice->setText(a);
        d.btOk->click();
        return d.result();
      };
      v->XFormXStampa(false);
    });
  };
  // Empty limits select all the groups. G02 to G02 below returns G02 itself, so both ends are
  // included.
  const QString tutti = stampa("", "");
  EXPECT_TRUE(tutti.contains("Gruppi clienti Mobile"));
  EXPECT_TRUE(tutti.contains("Bar e ristoranti"));
  EXPECT_TRUE(tutti.contains("Ferramenta"));
  const QString uno = stampa("G02", "G02");
  EXPECT_FALSE(uno.contains("Bar e ristoranti"));
  EXPECT_TRUE(uno.contains("Ferramenta"));
}

TEST_P(ClientiViewTest, CustomersPrintFromItsParameterForm) {
  auto* p = Open<TFXzqvAgentiViewPClienti>("_XZQVAGENTI0104D_A");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->windowTitle(), "Stampa clienti");
  EXPECT_TRUE(p->Anteprima);
  // The preview form is closed before the direct one opens, so p has to be taken again from the
  // second Open.
  CloseAll();
  p = Open<TFXzqvAgentiViewPClienti>("_XZQVAGENTI0104D_S");
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->Anteprima);

  // With nothing typed the print covers all customers, and it must show no message on the way.
  const QString tutti = PdfDi([&] { p->btEsegui->click(); });
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
  for (const char* testo : {"Officine Meccaniche Rinaldi", "Edilcasa di Marchetti Luca", "Bar e ristoranti",
                            "Domenica: Chiuso tutto il giorno", "Lunedì: Chiuso la mattina", "Rossi Mario",
                            "Giro del lunedì", "Normale", "DDT di vendita"})
    EXPECT_TRUE(tutti.contains(QString::fromUtf8(testo))) << testo;

  Type(p->IdClienteDa, "C0002");
  Leave(p->IdClienteA);
  EXPECT_EQ(p->_dsClienteDa->text(), "Edilcasa di Marchetti Luca");
  // The typed customer has to arrive as the first condition of the print, since it is the only
  // limit filled in.
  EXPECT_TRUE(p->Condizioni().startsWith(" C.IdConto >= "));
  const QString da = PdfDi([&] { p->btEsegui->click(); });
  EXPECT_FALSE(da.contains("Officine Meccaniche Rinaldi"));
  EXPECT_TRUE(da.contains("Edilcasa di Marchetti Luca"));

  // The check box is treated like the edits: it gets the focus, is clicked and is left again, and
  // then its value is expected in tParam.
  p->FlSintetica->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  p->FlSintetica->click();
  Leave(p->IdClienteA);
  EXPECT_EQ(p->tParam.FieldByName("FlSintetica")->AsInteger(), 1);
  // The C0002 limit is still in place, so the short print must list that customer while leaving
  // out the detail lines checked below.
  const QString sintetica = PdfDi([&] { p->btEsegui->click(); });
  EXPECT_TRUE(sintetica.contains("Edilcasa di Marchetti Luca"));
  EXPECT_FALSE(sintetica.contains("Chiusura settimanale"));
  EXPECT_FALSE(sintetica.contains("Consenti variazione prezzi"));
  EXPECT_TRUE(p->btEsegui->isEnabled());
  EXPECT_TRUE(p->btChiudi->isEnabled());
}

namespace {
// A print that fails half-way.
class PClientiGuasto : public TFXzqvAgentiViewPClienti {
 public:
  // Remembers what the buttons looked like during the print, a moment that is over by the time the
  // test can look.
  bool disabilitati = false;
  void StampaReport() override {
    // Recorded before the throw, and true only if both buttons are disabled at that point.
    disabilitati = !btEsegui->isEnabled() && !btChiudi->isEnabled();
    throw XException("Stampa non riuscita");
  }
};
}  // namespace

TEST_P(ClientiViewTest, AFailingPrintLeavesTheButtonsEnabled) {
  // Registered under the original view's name and before the choice is opened, so the ordinary
  // menu choice creates the failing form. Open's cast to PClientiGuasto confirms the replacement.
  RegistraVistaAgentiDB("TFXzqvAgentiViewPClienti", [] { return XCreaVista<PClientiGuasto>(); });
  auto* p = Open<PClientiGuasto>("_XZQVAGENTI0104D_S");
  ASSERT_TRUE(p);
  p->btEsegui->click();
  QApplication::processEvents();
  EXPECT_TRUE(p->disabilitati);
  // The exception must not escape from the click: its text is shown once, and the buttons have to
  // be enabled again on this path too.
  EXPECT_EQ(Shown(), QStringList{"Stampa non riuscita"});
  EXPECT_TRUE(p->btEsegui->isEnabled());
  EXPECT_TRUE(p->btChiudi->isEnabled());
}

// Parameterised tests do not run until they are instantiated; this line gives the view tests their
// backends.
TAVO_INSTANTIATE_BACKENDS(ClientiViewTest);
