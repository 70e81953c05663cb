// The device archive's rules without a window, and the four device views
// opened from their choice, typed into, saved and deleted through the navigator.
#include "AgentiViewsFixture.h"
#include "agents/views/ViewsMessages.h"
#include "agents/views/XzqvAgentiDMDispositivi.h"
#include "agents/views/XzqvAgentiViewDispositivi.h"
#include "framework/controls/KDBEdit.h"
#include "framework/controls/KDBFieldControls.h"
#include "framework/controls/kDBNav.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XTable.h"
#include "framework/shell/KMessages.h"

#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <QToolButton>

using namespace agentiviews;

// Checks the rules of device records at two levels. The first fixture builds the data module on
// the company connection and sets fields on its table directly, catching refusals with Raised. The
// second opens the views from their choice and works them with key presses and navigator clicks,
// so the same rules run through the controls and refusals appear as messages. Both read the
// outcome back from the database with SQL. Answers to confirmations are queued on the message
// presenter before the step that asks for them.
class DispositiviRulesTest : public AgentiViewsFixture {
 protected:
  void SetUp() override {
    AgentiViewsFixture::SetUp();
    // The base set-up can end without a company database; dm and t then stay null, as there is no
    // connection to build them on.
    if (!company) return;
    dm = std::make_unique<TDMXzqvAgentiDispositivi>(nullptr, company.get());
    t = dm->tDispositivi();
    t->Open();
  }
  void TearDown() override {
    // The data module uses the company connection, so it goes before the base tear-down. From here
    // on t must not be used, as the table was obtained from the module.
    dm.reset();
    AgentiViewsFixture::TearDown();
  }
  TXField* F(const char* name) { return t->FieldByName(name); }
  // Leaves the new record in insert state, not posted. With an empty prefix the field is not
  // touched at all, so that the check at post can be reached.
  void NewDevice(const QString& code, const QString& prefix) {
    t->Append();
    F("IdDispositivo")->SetAsString(code);
    F("DsDispositivo")->SetAsString("Palmare " + code);
    if (!prefix.isEmpty()) F("PrefissoNuoviClienti")->SetAsString(prefix);
  }

  std::unique_ptr<TDMXzqvAgentiDispositivi> dm;
  TXTable* t = nullptr;
};

TEST_P(DispositiviRulesTest, CodesAndPrefixes) {
  t->Append();
  // A code already in use is refused when the field is set, without waiting for the post, and the
  // field keeps its former empty value.
  EXPECT_EQ(Raised([&] { F("IdDispositivo")->SetAsString("001"); }), viewsmsg::kDispositivoGiaPresente);
  EXPECT_EQ(F("IdDispositivo")->AsString(), "");
  t->Cancel();

  NewDevice("004", "");
  EXPECT_EQ(Raised([&] { t->Post(); }), viewsmsg::kPrefissoObbligatorio);
  // A prefix of one space counts as missing. The refusals leave the record in insert state, so the
  // same record goes on to try N01, which is taken, and is finally saved with N04.
  EXPECT_EQ(Raised([&] { F("PrefissoNuoviClienti")->SetAsString(" "); }), viewsmsg::kPrefissoObbligatorio);
  EXPECT_EQ(t->State(), dsInsert);
  EXPECT_EQ(Raised([&] { F("PrefissoNuoviClienti")->SetAsString("N01"); }), viewsmsg::kPrefissoGiaUsato);
  F("PrefissoNuoviClienti")->SetAsString("N04");
  t->Post();
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVDispositivi WHERE IdDispositivo = '004' AND PrefissoNuoviClienti = 'N04'"), 1);

  // Another connection gives 002 the prefix of 003: saving 003 fails though its prefix is untouched.
  auto other = tavotest::OpenCompanyDatabase(*db);
  // Now 002 and 003 both hold N03 in the database. The post of 003 has to look there to notice,
  // since its own prefix field has not changed.
  other->ExecSQL("UPDATE FVDispositivi SET PrefissoNuoviClienti = 'N03' WHERE IdDispositivo = '002'");
  ASSERT_TRUE(t->Locate("IdDispositivo", "003"));
  t->Edit();
  F("DsDispositivo")->SetAsString("Palmare di riserva");
  EXPECT_EQ(Raised([&] { t->Post(); }), viewsmsg::kPrefissoGiaUsato);
  // The refused post wrote nothing: the stored description is still the old one.
  EXPECT_EQ(V("SELECT DsDispositivo FROM FVDispositivi WHERE IdDispositivo = '003'").toString(), "Palmare di scorta");
  t->Cancel();
}

TEST_P(DispositiviRulesTest, AgentsAndTheirSharing) {
  NewDevice("004", "N04");
  EXPECT_EQ(Raised([&] { F("IdAgente")->SetAsString("ZZ"); }), viewsmsg::kAgenteCollegatoNonValido);
  // Answering No ends in an abort, which carries no message of its own. Neither the agent nor the
  // user name derived from it may remain in the record.
  messages.presenter->QueueAnswer(mrNo);
  EXPECT_EQ(Raised([&] { F("IdAgente")->SetAsString("A1"); }), "<abort>");
  EXPECT_EQ(Shown(), QStringList{"L'agente è già stato assegnato al dispositivo 001. Proseguo ? "});
  EXPECT_EQ(F("IdAgente")->AsString(), "");
  EXPECT_EQ(F("vUserName")->AsString(), "");

  messages.presenter->Clear();
  messages.presenter->QueueAnswer(mrYes);
  F("IdAgente")->SetAsString("A1");
  EXPECT_EQ(F("IdAgente")->AsString(), "A1");
  EXPECT_EQ(F("vUserName")->AsString(), "A1");  // the empty user name takes the agent
  t->Post();                                    // confirmed once: not asked again
  EXPECT_EQ(Shown().size(), 1);
  // Sharing is allowed once confirmed: devices 001 and 004 now both have agent A1.
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVDispositivi WHERE IdAgente = 'A1'"), 2);

  // A user name of its own stays.
  ASSERT_TRUE(t->Locate("IdDispositivo", "003"));
  t->Edit();
  // The agent is emptied and the user name filled first, so that setting A3 meets a user name that
  // is not empty and has to leave it alone.
  F("IdAgente")->SetAsString("");
  F("vUserName")->SetAsString("scorta");
  F("IdAgente")->SetAsString("A3");
  EXPECT_EQ(F("vUserName")->AsString(), "scorta");
  t->Post();
}

TEST_P(DispositiviRulesTest, Vehicles) {
  ASSERT_TRUE(t->Locate("IdDispositivo", "002"));
  t->Edit();
  EXPECT_EQ(Raised([&] { F("IdAutomezzo")->SetAsString("ZZ"); }), viewsmsg::kAutomezzoNonValido);
  // The refused code does not stay in the field, so the next assignment starts from a clear value.
  EXPECT_EQ(F("IdAutomezzo")->AsString(), "");
  F("IdAutomezzo")->SetAsString("V02");
  t->Post();
  EXPECT_EQ(V("SELECT IdAutomezzo FROM FVDispositivi WHERE IdDispositivo = '002'").toString(), "V02");
  EXPECT_EQ(dm->DsAutomezzo("V02"), "Furgone di scorta");
  EXPECT_EQ(dm->DsAutomezzo(""), "");
  // No vehicle passes.
  t->Edit();
  F("IdAutomezzo")->SetAsString("");
  t->Post();
  EXPECT_EQ(V("SELECT IdAutomezzo FROM FVDispositivi WHERE IdDispositivo = '002'").toString(), "");
}

TEST_P(DispositiviRulesTest, PrintersAndSwitches) {
  ASSERT_TRUE(t->Locate("IdDispositivo", "001"));
  t->Edit();
  EXPECT_EQ(Raised([&] { F("FlTipoStampante")->SetAsInteger(9); }), viewsmsg::kTipoStampanteNonTrovato);
  // The data folder follows the printer type: type 2 fills in the Bluetooth serial port service
  // identifier, and going back to type 1 empties it again.
  F("FlTipoStampante")->SetAsInteger(2);
  EXPECT_EQ(F("CartellaDati")->AsString(), "{00001101-0000-1000-8000-00805F9B34FB}");
  F("FlTipoStampante")->SetAsInteger(1);
  EXPECT_EQ(F("CartellaDati")->AsString(), "");
  F("FlTipoStampante")->SetAsInteger(0);  // no printer passes
  // Frequent articles are off in the demo configuration, history is on.
  EXPECT_FALSE(dm->FlFrequenti());
  EXPECT_TRUE(dm->FlStorico());
  F("FlFrequenti")->SetAsInteger(1);
  F("FlStorico")->SetAsInteger(1);
  t->Post();
  // Both switches were set to 1, but the post stores 0 for the one that is off in the
  // configuration; the other keeps its 1.
  EXPECT_EQ(V("SELECT FlFrequenti FROM FVDispositivi WHERE IdDispositivo = '001'").toInt(), 0);
  EXPECT_EQ(V("SELECT FlStorico FROM FVDispositivi WHERE IdDispositivo = '001'").toInt(), 1);
  EXPECT_EQ(dm->DsTipoStampante(1), "Stampante integrata");
  EXPECT_EQ(dm->DsAgente("A1"), "Rossi Mario");

  // The layouts validate their printer type the same way.
  TDMXzqvAgentiTracciatiStampa layouts(nullptr, company.get());
  TXTable* l = layouts.tTracciatiStampa();
  l->Open();
  EXPECT_EQ(l->RecordCount(), 1);
  l->Append();
  EXPECT_EQ(Raised([&] { l->FieldByName("FlTipoStampante")->SetAsInteger(9); }), viewsmsg::kTipoStampanteNonTrovato);
  // The refusal of type 9 leaves the layout in insert state, so this same record is completed and
  // posted.
  l->FieldByName("FlTipoStampante")->SetAsInteger(2);
  l->FieldByName("FlTipoDocumento")->SetAsInteger(1);
  l->FieldByName("Sezione")->SetAsInteger(1);
  l->Post();
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVTavoTracciatiStampa WHERE FlTipoStampante = 2"), 1);
}

TEST_P(DispositiviRulesTest, Delete) {
  ASSERT_TRUE(t->Locate("IdDispositivo", "003"));
  t->Delete();
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVDispositivi WHERE IdDispositivo = '003'"), 0);
}

// ---------------------------------------------------------------- the views

class DispositiviViewTest : public AgentiViewsFixture {
 protected:
  // Opens a choice and returns the active view as T, or null when another view or none is active.
  // EXPECT records the failure but does not stop the test, and ASSERT cannot be used in a function
  // that returns a value, so callers assert on the result themselves.
  template <class T>
  T* Open(const QString& scelta) {
    Scegli(scelta);
    auto* v = dynamic_cast<T*>(Attiva());
    EXPECT_TRUE(v) << scelta.toStdString() << " " << Shown().join("|").toStdString();
    return v;
  }
  // Moving the focus here makes the previous control lose it, which is when that control's value
  // is checked and its questions are asked. In a line edit the old text is selected and so
  // replaced; other editors keep their content and receive the keys at the cursor.
  void Type(QWidget* edit, const QString& text) {
    edit->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    if (auto* e = qobject_cast<QLineEdit*>(edit)) e->selectAll();
    QTest::keyClicks(edit, text);
  }
  // Takes the focus away from the last typed control, so that its value is checked without saving
  // the record.
  void Leave(QWidget* to) {
    to->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
  }
  // Picks an item of a list with the keyboard, as a user would.
  void Choose(QComboBox* list, const QString& item) {
    list->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    // The presses are limited to the number of items, so an item that is not reached ends in the
    // failed expectation below and not in an endless loop.
    for (int i = 0; i < list->count() && list->currentText() != item; ++i) QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentText(), item);
  }
  // click() does not move the focus by itself. A post straight after Type therefore also shows
  // that the text of the control still being edited reaches the record.
  void Click(TXzqvAgentiVistaScheda* v, TNavigateBtn b) {
    v->Navigatore->Pulsante(b)->click();
    QApplication::processEvents();
  }
};

TEST_P(DispositiviViewTest, DevicesTypedSavedAndDeleted) {
  auto* v = Open<TFXzqvAgentiViewDispositivi>("_XZQV2");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->windowTitle(), "Dispositivi");
  // The first DEMO device with its descriptions; the password is not on the form.
  EXPECT_EQ(v->IdDispositivo->text(), "001");
  EXPECT_EQ(v->_dsAgente->text(), "Rossi Mario");
  EXPECT_EQ(v->_DsTipoStampante->text(), "Stampante integrata");
  EXPECT_TRUE(v->findChildren<TKDBEdit*>("vPassword").isEmpty());
  // Each switch is enabled according to the demo configuration, where history is on and frequent
  // articles are off.
  EXPECT_TRUE(v->FlStorico->isEnabled());
  EXPECT_FALSE(v->FlFrequenti->isEnabled());

  Click(v, nbInsert);
  Type(v->IdDispositivo, "004");
  Type(v->DsDispositivo, "Palmare Gialli");
  Type(v->PrefissoNuoviClienti, "N04");
  Type(v->IdAgente, "A2");
  // Queued at this point because typing the vehicle moves the focus off the agent, and that is
  // when the question about A2 comes up.
  messages.presenter->QueueAnswer(mrYes);
  Type(v->IdAutomezzo, "V02");
  Type(v->FlTipoStampante, "3");
  // Leaving the printer type stores 3, which brings in the data folder and the printer description
  // checked below.
  Leave(v->DsDispositivo);
  EXPECT_EQ(v->_dsAutomezzo->text(), "Furgone di scorta");
  EXPECT_EQ(v->CartellaDati->text(), "{00001101-0000-1000-8000-00805F9B34FB}");
  EXPECT_EQ(v->_DsTipoStampante->text(), "Stampante Bluetooth 80 mm");
  Click(v, nbPost);
  // One message in all: the post does not repeat the question answered earlier.
  EXPECT_EQ(Shown(), QStringList{"L'agente è già stato assegnato al dispositivo 002. Proseguo ? "});
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVDispositivi WHERE IdDispositivo = '004' AND IdAgente = 'A2' AND "
              "vUserName = 'A2' AND FlTipoStampante = 3 AND IdAutomezzo = 'V02'"),
            1);
  // An unknown vehicle is refused on leaving the field, the record stays in edit.
  Click(v, nbEdit);
  Type(v->IdAutomezzo, "ZZ");
  Leave(v->DsDispositivo);
  // The earlier question about the agent is still in the list, so the last message is the one to
  // look at.
  EXPECT_EQ(Shown().last(), viewsmsg::kAutomezzoNonValido);
  EXPECT_EQ(v->DM->tDispositivi()->State(), dsEdit);
  Click(v, nbCancel);

  // With the confirmation off, the delete needs no queued answer.
  v->Navigatore->ConfirmDelete = false;
  Click(v, nbDelete);
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVDispositivi WHERE IdDispositivo = '004'"), 0);
}

TEST_P(DispositiviViewTest, TheOtherThreeShowTheDemoRowsAndKeepTheirOwn) {
  auto* d = Open<TFXzqvAgentiViewDispositiviDatAgg>("_XZQV3");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->IdDispositivo->text(), "001");
  EXPECT_EQ(d->Imei->text(), "356938035643809");
  EXPECT_EQ(d->FlSistemaOperativo->currentText(), "Android");
  Click(d, nbInsert);
  Type(d->IdDispositivo, "003");
  Type(d->Imei, "356938035643825");
  Choose(d->FlSistemaOperativo, "iOS");
  Click(d, nbPost);
  // The list shows names but the table holds numbers: iOS is stored as 1.
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVTavoAgentiDispositivi WHERE IdDispositivo = '003' AND Imei = '356938035643825' "
              "AND FlSistemaOperativo = 1"),
            1);
  d->Navigatore->ConfirmDelete = false;
  Click(d, nbDelete);
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVTavoAgentiDispositivi WHERE IdDispositivo = '003'"), 0);
  CloseAll();

  auto* p = Open<TFXzqvAgentiViewTipiStampanti>("_XZQV91");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->DsTipoStampante->text(), "Stampante integrata");
  Click(p, nbInsert);
  Type(p->FlTipoStampante, "4");
  Type(p->DsTipoStampante, "Stampante di rete");
  Click(p, nbPost);
  EXPECT_EQ(V("SELECT DsTipoStampante FROM FVTavoTipoStampanti WHERE FlTipoStampante = 4").toString(),
            "Stampante di rete");
  p->Navigatore->ConfirmDelete = false;
  Click(p, nbDelete);
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVTavoTipoStampanti WHERE FlTipoStampante = 4"), 0);
  CloseAll();

  auto* l = Open<TFXzqvAgentiViewTracciatiStampa>("_XZQV15");
  ASSERT_TRUE(l);
  EXPECT_EQ(l->_DsTipoStampante->text(), "Stampante integrata");
  EXPECT_EQ(l->FlTipoDocumento->currentText(), "DDT");
  EXPECT_TRUE(l->Definizione->toPlainText().startsWith("[Intestazione]"));
  Click(l, nbInsert);
  Type(l->FlTipoStampante, "9");
  Leave(l->Definizione);
  EXPECT_EQ(Shown(), QStringList{viewsmsg::kTipoStampanteNonTrovato});
  // The refused 9 is replaced in the same new record, as the refusal did not end the insert.
  Type(l->FlTipoStampante, "2");
  Choose(l->FlTipoDocumento, "Fattura");
  Choose(l->Sezione, "Righe");
  Type(l->Definizione, "Riga1={Descrizione}");
  Click(l, nbPost);
  // Fattura and Righe are both stored as 1, so the row is looked up by the key 2, 1, 1.
  EXPECT_EQ(V("SELECT Definizione FROM FVTavoTracciatiStampa WHERE FlTipoStampante = 2 AND FlTipoDocumento = 1 "
              "AND Sezione = 1")
                .toString(),
            "Riga1={Descrizione}");
  EXPECT_EQ(l->_DsTipoStampante->text(), "Stampante Bluetooth 58 mm");
  l->Navigatore->ConfirmDelete = false;
  Click(l, nbDelete);
  // The remaining row is the demo layout, so the delete removed the new one and nothing else.
  EXPECT_EQ(N("SELECT COUNT(*) FROM FVTavoTracciatiStampa"), 1);
}

TEST_P(DispositiviViewTest, ReopenedOnTheLastRecordUsed) {
  auto* v = Open<TFXzqvAgentiViewDispositivi>("_XZQV2");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->IdDispositivo->text(), "001");  // the first time: the first record
  Click(v, nbNext);
  Click(v, nbNext);
  EXPECT_EQ(v->IdDispositivo->text(), "003");
  // The position must survive the closing of the window. The pointer to the old view is not used
  // again; v is assigned anew from the reopened one.
  CloseAll();
  v = Open<TFXzqvAgentiViewDispositivi>("_XZQV2");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->IdDispositivo->text(), "003");
  EXPECT_EQ(v->_dsAgente->text(), "Verdi Anna");

  // A value handed over by a field's maintenance wins.
  CloseAll();
  // The remembered record is 003 at this point, so landing on 002 shows that the value handed over
  // takes precedence. It is cleared right after the opening so that the later ones are not
  // affected.
  RecordCTRLK = {QVariant("002"), true};
  v = Open<TFXzqvAgentiViewDispositivi>("_XZQV2");
  RecordCTRLK = {};
  ASSERT_TRUE(v);
  EXPECT_EQ(v->IdDispositivo->text(), "002");

  // A composite key, and a record left being edited: its saved key.
  company->ExecSQL(
      "INSERT INTO FVTavoTracciatiStampa (FlTipoStampante, FlTipoDocumento, Sezione, Definizione) "
      "VALUES (2, 1, 1, 'Riga1=Fattura')");
  auto* l = Open<TFXzqvAgentiViewTracciatiStampa>("_XZQV15");
  ASSERT_TRUE(l);
  Click(l, nbLast);
  Click(l, nbEdit);
  // The 3 is typed but never posted. Reopening has to look for the stored key 2, 1, 1, since no
  // layout with printer type 3 was saved.
  Type(l->FlTipoStampante, "3");
  CloseAll();
  l = Open<TFXzqvAgentiViewTracciatiStampa>("_XZQV15");
  ASSERT_TRUE(l);
  EXPECT_EQ(l->FlTipoStampante->text(), "2");
  EXPECT_EQ(l->Definizione->toPlainText(), "Riga1=Fattura");
}

// Parameterised tests run only for the fixtures instantiated, so each of the two needs its own
// line.
TAVO_INSTANTIATE_BACKENDS(DispositiviRulesTest);
TAVO_INSTANTIATE_BACKENDS(DispositiviViewTest);
