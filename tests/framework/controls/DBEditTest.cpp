// The data-aware edit on a dictionary table of both backends, driven with key
// clicks and focus changes as a user would.
#include "framework/controls/KDBCtrls.h"
#include "framework/controls/KDBEdit.h"
#include "framework/controls/KMainWindowLink.h"
#include "framework/controls/kdlgData.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFormatSettings.h"
#include "framework/data/XSchema.h"
#include "framework/data/XTable.h"
#include "framework/shell/KMainMenu.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/MdiMainBase.h"
#include "support/TestConnections.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Search on the code (a lookup with associations and a maintenance view),
// on the group (no associations) and on the position; number kinds 2, 5, 0;
// a date; a protected field.
const char* kProva =
    "_VERSIONE_=1\n"
    "Codice=0|20|0|1|1|1|||0|0|0|1|2|XZQV2||Articoli|Codice|Codice\n"
    "Gruppo=0|4|0|1|1|0|||0|0|0|1|4|||||Gruppo\n"
    "Descrizione=0|40|0|1|1|0|||0|0|0|0|0|||||Descrizione\n"
    "Importo=5|18|6|1|1|0|||2|0|0|0|0||0|||Importo\n"
    "Cambio=5|18|6|1|1|0|||5|0|0|0|0||0|||Cambio\n"
    "Quantita=5|18|6|1|1|0|||0|0|0|0|0||0|||Quantita\n"
    "Data=6|0|0|1|1|0|||0|0|0|0|0|||||Data\n"
    "Protetto=0|20|0|1|1|0|||0|0|1|0|0|||||Protetto\n"
    "Posizione=0|20|0|1|1|0|||0|0|0|2|0|||||Posizione\n"
    "KEY.1=U;Codice\n"
    "Codice.AssocCampi=Descrizione=1|Importo=2\n"
    "Codice.Help=Codice della prova\n";

// What the installed search hook received at one launch. The control is only pointed at, it
// belongs to the form.
struct LaunchCall {
  QWidget* control;
  int mode;
  QString text;
};

// Each test gets its own dictionary file, a ProvaCampi table created from that dictionary with one
// row, and a form whose edits share one data source. Searches, beeps and messages are recorded by
// hooks instead of reaching the user.
class DBEditTest : public tavotest::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // Without a database the test is skipped, but TearDown still runs. Its resets then meet empty
    // pointers, which is harmless.
    if (!db) GTEST_SKIP();
    RipristinaImpostazioniControlli();
    PassaTipoRicerca = true;
    const QString diz = db->folder + QStringLiteral("/diz/");
    QDir().mkpath(diz);
    QFile f(diz + "ProvaCampi.deft");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kProva);
    // Closing writes the buffered text to disk; def.Apri below reads the same file and would
    // otherwise find it incomplete.
    f.close();
    conn = tavotest::OpenCompany(*db);
    conn->SetDatabaseName(QStringLiteral("GlobalDatabase"));
    conn->SetPathDizionario(diz);
    TXTabellaDef def;
    ASSERT_TRUE(def.Apri(diz + "ProvaCampi.deft", QString()));
    // The table is created from the same definition that the edits read, in the SQL of the backend
    // under test, so columns and dictionary cannot differ.
    for (const QString& sql : SchemaTableDDL(def, "ProvaCampi", conn->TipoDataBase())) conn->ExecSQL(sql);
    // The Data column is left out and stays null; DateKeyOpensTheCalendar needs an empty date.
    conn->ExecSQL(
        "INSERT INTO ProvaCampi (Codice, Gruppo, Descrizione, Importo, Cambio, Quantita, Protetto, Posizione) "
        "VALUES ('A1', 'G1', 'Vite', 1234.5, 1.25, 2, 'segreto', 'P')");
    table = std::make_unique<TXTable>();
    table->SetDatabase(conn.get());
    table->SetTableName("ProvaCampi");
    table->Open();
    source = std::make_unique<TDataSource>(table.get());
    presenter = std::make_shared<TRecordingMessagePresenter>();
    scopedPresenter = std::make_unique<ScopedMessagePresenter>(presenter);
    SegnaleAcustico() = [this] { ++beeps; };
    // Stands in for the search dialog: it notes the control, the mode and the text and reports
    // success without opening anything.
    EseguiRicercaCampoInstallata() = [this](QWidget* c, TRicerca&, TXField*, const QString&, const QString& testo,
                                            int modo, const TRicercaEvent&) {
      calls.push_back({c, modo, testo});
      return true;
    };
    form = std::make_unique<QWidget>();
    form->resize(400, 300);
  }
  // The order goes from user to used: the edits in the form point at the source, the source at the
  // table and the table at the connection. The global hooks capture this fixture, so they are
  // replaced before it disappears.
  void TearDown() override {
    form.reset();
    source.reset();
    table.reset();
    conn.reset();
    scopedPresenter.reset();
    RipristinaImpostazioniControlli();
    SegnaleAcustico() = [] { QApplication::beep(); };
    EseguiRicercaCampoInstallata() = nullptr;
    EseguiDialogoCalendario() = [](TfkdlgData& d) { return d.exec(); };
    OnSceltaMenu() = nullptr;
    DatabaseTest::TearDown();
  }
  // The form owns the edit, so tests keep plain pointers and never delete them. The dictionary
  // settings are not yet loaded on return; that happens when the form is shown.
  TKDBEdit* Edit(const char* field, int y) {
    auto* e = new TKDBEdit(form.get());
    e->setObjectName(field);
    e->setGeometry(10, y, 150, 22);
    e->SetDataSource(source.get());
    e->SetDataField(field);
    return e;
  }
  // Shows the form (the edits run their load step) and focuses `e`.
  void ShowAndFocus(QWidget* e) {
    form->show();
    // A widget has the keyboard focus only in the active window, so without this hasFocus would be
    // false and the enter and exit steps would not run.
    QApplication::setActiveWindow(form.get());
    e->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
  }
  // Moving the focus makes the edit run its exit step, which writes the typed text to the field.
  // The pending events are then processed, so the caller can check the result at once.
  void Leave(QWidget* to) {
    to->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
  }
  QString LastMessage() const { return presenter->Shown().empty() ? QString() : presenter->Shown().back().text; }

  std::unique_ptr<TXDatabase> conn;
  std::unique_ptr<TXTable> table;
  std::unique_ptr<TDataSource> source;
  std::unique_ptr<QWidget> form;
  std::shared_ptr<TRecordingMessagePresenter> presenter;
  std::unique_ptr<ScopedMessagePresenter> scopedPresenter;
  std::vector<LaunchCall> calls;
  int beeps = 0;
};

// In the dictionary Importo has number kind 2, which gives fnValoreIT, and Cambio has 5, which
// gives fnCambio. Quantita has 0, so the format set by hand stays.
TEST_P(DBEditTest, NumberKindsComeFromTheDictionary) {
  TKDBEdit* importo = Edit("Importo", 10);
  TKDBEdit* cambio = Edit("Cambio", 40);
  TKDBEdit* quantita = Edit("Quantita", 70);
  quantita->SetFormato(fnQuantita);
  ShowAndFocus(cambio);
  EXPECT_EQ(importo->Formato(), fnValoreIT);
  EXPECT_EQ(cambio->Formato(), fnCambio);
  EXPECT_EQ(quantita->Formato(), fnQuantita);
  EXPECT_EQ(table->FieldByName("Importo")->DisplayFormat(), FormatiApplicazione().GetDisplay(fnValoreIT));
  // Importo does not have the focus and so shows the display mask. Once focused, it shows the same
  // 1234.5 with the edit mask.
  EXPECT_EQ(importo->text(), formatNumberMask(FormatiApplicazione().GetDisplay(fnValoreIT), 1234.5L));
  importo->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  EXPECT_EQ(importo->text(), FormatFloat(FormatiApplicazione().GetEdit(fnValoreIT), 1234.5L));
  EXPECT_EQ(table->FieldByName("Quantita")->DisplayFormat(), FormatiApplicazione().GetDisplay(fnQuantita));
  // Decimali on an exchange rate puts its own masks.
  cambio->SetDecimali(4);
  // Four decimals are fixed zeros in the display mask but optional digits in the edit mask, so no
  // zeros have to be deleted while typing.
  EXPECT_EQ(table->FieldByName("Cambio")->DisplayFormat(), "#,##0.0000");
  EXPECT_EQ(table->FieldByName("Cambio")->EditFormat(), "#.####");
}

TEST_P(DBEditTest, KeysFollowOneTable) {
  TKDBEdit* quantita = Edit("Quantita", 10);
  TKDBEdit* codice = Edit("Codice", 40);
  TKDBEdit* posizione = Edit("Posizione", 70);
  ShowAndFocus(quantita);
  // The 2 of the record is selected so that the first key replaces it instead of being added to
  // it.
  quantita->selectAll();
  QTest::keyClick(quantita, Qt::Key_5);
  // Ctrl+0 appends three zeros at once: "5" becomes "5000".
  QTest::keyClick(quantita, Qt::Key_0, Qt::ControlModifier);
  EXPECT_EQ(quantita->text(), "5000");
  // The point is typed but the comma is inserted, as the decimal separator of the settings.
  QTest::keyClick(quantita, Qt::Key_Period, Qt::NoModifier);
  QTest::keyClicks(quantita, "5");
  EXPECT_EQ(quantita->text(), "5000,5");
  Leave(codice);
  EXPECT_EQ(double(table->FieldByName("Quantita")->AsFloat()), 5000.5);

  EXPECT_EQ(codice->Ricerca().Tipo, trLookUp);
  // F9 launches the search with the default mode, here 1, and Ctrl+F9 with the other one, 0.
  TipoRicercaDefault = 1;
  QTest::keyClick(codice, Qt::Key_F9);
  QTest::keyClick(codice, Qt::Key_F9, Qt::ControlModifier);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].control, codice);
  EXPECT_EQ(calls[0].mode, 1);
  EXPECT_EQ(calls[1].mode, 0);
  EXPECT_EQ(calls[0].text, "A1");

  // A position search while editing beeps and calls nothing.
  EXPECT_EQ(posizione->Ricerca().Tipo, trPosizione);
  // The quantity was written on exit but not posted, so the table is still in edit. The refusal of
  // the position search below depends on this state.
  ASSERT_TRUE(table->State() == dsEdit);
  Leave(posizione);
  QTest::keyClick(posizione, Qt::Key_F9);
  EXPECT_EQ(calls.size(), 2u);
  EXPECT_EQ(beeps, 1);
}

TEST_P(DBEditTest, DateKeyOpensTheCalendar) {
  TKDBEdit* data = Edit("Data", 10);
  TKDBEdit* other = Edit("Descrizione", 40);
  ShowAndFocus(data);
  ASSERT_TRUE(IsCampoData(table->FieldByName("Data")));
  QDate shown;
  // Replaces the modal dialog, which would block the test waiting for a user. It notes the date
  // proposed, sets another and answers as if it had been confirmed.
  EseguiDialogoCalendario() = [&](TfkdlgData& d) {
    shown = d.Data();
    d.SetData(QDate(2024, 3, 5));
    return int(QDialog::Accepted);
  };
  QTest::keyClick(data, Qt::Key_F9);
  // The field is null, so the calendar opens on today.
  EXPECT_EQ(shown, QDate::currentDate());
  EXPECT_EQ(table->FieldByName("Data")->AsDateTime().date(), QDate(2024, 3, 5));
  EXPECT_TRUE(calls.empty());
  // F9 on a field without search and no date does nothing special.
  Leave(other);
  QTest::keyClick(other, Qt::Key_F9);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(beeps, 0);
}

TEST_P(DBEditTest, MaintenanceKeyHandsTheValueOver) {
  TKDBEdit* codice = Edit("Codice", 10);
  ShowAndFocus(codice);
  EXPECT_EQ(codice->ManutenzioneS, "XZQV2");
  EXPECT_EQ(codice->Aiuto, "Codice della prova");
  QTest::keyClick(codice, Qt::Key_W, Qt::ControlModifier);
  // With no menu handler assigned, Ctrl+W ends in a message to the user and not in a crash.
  EXPECT_EQ(LastMessage(), "Evento 'OnSceltaMenu' non assegnato!");
  QString modulo, scelta;
  QVariant during;
  OnSceltaMenu() = [&](const QString& m, const QString& s) {
    modulo = m;
    scelta = s;
    // The value must be read during the call, because RecordCTRLK is emptied again once the
    // handler has ended.
    during = RecordCTRLK.Id;
    // The exception stands for a view that cannot open. The checks below prove that RecordCTRLK is
    // cleared on this path too and that the text reaches the user as a message.
    throw XException("vista non disponibile");
  };
  QTest::keyClick(codice, Qt::Key_W, Qt::ControlModifier);
  EXPECT_EQ(modulo, "XZQV");
  EXPECT_EQ(scelta, "XZQV2");
  EXPECT_EQ(during.toString(), "A1");
  EXPECT_FALSE(RecordCTRLK.Flag);
  EXPECT_TRUE(RecordCTRLK.Id.toString().isEmpty());
  EXPECT_EQ(LastMessage(), "vista non disponibile");
}

// The digits are completed by their number, as LeggiDataEdit does: "0503" is 5 March of the
// current year and "050324" is 5 March 2024. After the exit the edit shows the stored date in its
// normal format.
TEST_P(DBEditTest, DatesTypedAsDigitsAreCompletedOnExit) {
  TKDBEdit* data = Edit("Data", 10);
  TKDBEdit* other = Edit("Descrizione", 40);
  const int year = QDate::currentDate().year();
  const struct {
    const char* typed;
    QDate stored;
  } cases[] = {
      {"0503", QDate(year, 3, 5)},
      {"050324", QDate(2024, 3, 5)},
      {"05032024", QDate(2024, 3, 5)},
  };
  // The start is on the other edit, so the first Leave(data) is a real focus change and runs the
  // enter step.
  ShowAndFocus(other);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Leave(data);
    data->selectAll();
    QTest::keyClicks(data, c.typed);
    Leave(other);
    EXPECT_EQ(table->FieldByName("Data")->AsDateTime().date(), c.stored);
    EXPECT_FALSE(data->hasFocus());
    EXPECT_EQ(data->text(), DateToStr(c.stored));
  }
  Leave(data);
  data->selectAll();
  QTest::keyClicks(data, "05032");
  Leave(other);
  // An invalid date keeps the user in the edit: the focus comes back, a message is shown and the
  // five digits stay there to be corrected.
  EXPECT_TRUE(data->hasFocus());
  EXPECT_EQ(LastMessage(), "'05032' non è una data valida");
  EXPECT_EQ(data->text(), "05032");
}

// The dictionary gives Protetto protection 1 and the form decides its effect. With 1 as last
// argument the edit becomes read-only and disabled; with 2 text() still holds "segreto" but only
// blanks are displayed. Descrizione has no protection and stays enabled.
TEST_P(DBEditTest, ContainerFormatsAndProtection) {
  TKDBEdit* protetto = Edit("Protetto", 10);
  TKDBEdit* libero = Edit("Descrizione", 40);
  ShowAndFocus(libero);
  EXPECT_EQ(protetto->Protezione(), 1);
  ImpostaFormatiControlli(form.get(), nullptr, 1);
  EXPECT_TRUE(protetto->isReadOnly());
  EXPECT_FALSE(protetto->isEnabled());
  EXPECT_TRUE(libero->isEnabled());
  ImpostaFormatiControlli(form.get(), nullptr, 2);
  EXPECT_EQ(protetto->text(), "segreto");
  EXPECT_TRUE(protetto->displayText().trimmed().isEmpty());
  EXPECT_FALSE(protetto->displayText().isEmpty());
}

// The table is never opened: the settings come from the dictionary and the field definitions
// alone.
TEST_P(DBEditTest, SearchSettingsFromTheDictionary) {
  TXTable closed;
  closed.SetDatabase(conn.get());
  closed.SetTableName("ProvaCampi");
  TXField* lookup = closed.AddField<TXStringField>("CodiceLookup");
  lookup->SetFieldKind(fkLookup);
  lookup->SetKeyFields("Codice");
  TXField* lookupGruppo = closed.AddField<TXStringField>("GruppoLookup");
  lookupGruppo->SetFieldKind(fkLookup);
  lookupGruppo->SetKeyFields("Gruppo");

  // This local variable hides the fixture's form. Descrizione has no search in the dictionary, so
  // the settings already made must survive.
  TRicerca form;
  form.Tipo = trPosizione;
  form.Descrittore = "Modulo|Vista";
  ImpostaRicercaDaDizionario(form, &closed, "Descrizione");
  EXPECT_EQ(form.Tipo, trPosizione);
  EXPECT_EQ(form.Descrittore, "Modulo|Vista");

  TRicerca data;
  ImpostaRicercaDaDizionario(data, &closed, "Codice");
  EXPECT_EQ(data.Tipo, trLookUp);
  EXPECT_EQ(data.Colonna, 2);
  // The descriptor joins two dictionary entries, and the associations are the Codice.AssocCampi
  // line cut at "|".
  EXPECT_EQ(data.Descrittore, "Articoli|Codice");
  EXPECT_EQ(data.AssocCampi, QStringList({"Descrizione=1", "Importo=2"}));

  TRicerca kept;
  // The lookup field takes its search from its key field, Codice. A column already set is kept as
  // it is: 3 stays 3 and is not raised to 4.
  kept.Colonna = 3;
  ImpostaRicercaDaDizionario(kept, &closed, "CodiceLookup");
  EXPECT_EQ(kept.Colonna, 3);
  TRicerca filled;
  ImpostaRicercaDaDizionario(filled, &closed, "CodiceLookup");
  EXPECT_EQ(filled.Colonna, 3);  // the dictionary's 2, plus one

  TRicerca assoc;
  // Gruppo has column 4 and no associations in the dictionary, so the lookup gets 4 + 1 = 5 while
  // the association set here is not emptied.
  assoc.AssocCampi = QStringList{"Descrizione=3"};
  ImpostaRicercaDaDizionario(assoc, &closed, "GruppoLookup");
  EXPECT_EQ(assoc.Tipo, trLookUp);
  EXPECT_EQ(assoc.Colonna, 5);
  EXPECT_EQ(assoc.AssocCampi, QStringList{"Descrizione=3"});

  // A missing field does not count as read-only; a lookup field does, since its value comes from
  // another table.
  EXPECT_FALSE(CampoSolaLettura(nullptr));
  EXPECT_TRUE(CampoSolaLettura(lookup));
  EXPECT_FALSE(CampoSolaLettura(table->FieldByName("Descrizione")));
}

TEST_P(DBEditTest, MainWindowFollowsTheFocusedEdit) {
  TFMDIMainBase window;
  CollegaControlliFinestraPrincipale(window);
  EXPECT_EQ(window.Keys().Ricerca, QKeySequence(Qt::Key_F9));
  EXPECT_EQ(window.Keys().Precedente, QKeySequence(Qt::Key_F7));
  // The view's edits; the window follows whichever field control has the focus.
  window.setEnabled(true);  // as the start-up does once the data modules exist
  window.resize(800, 600);
  window.show();
  TKDBEdit* descrizione = Edit("Descrizione", 10);
  TKDBEdit* codice = Edit("Codice", 40);
  // The placeholder between percent signs is replaced by the name of a key before the hint is
  // shown, which is why the check below looks for "F11".
  codice->KHint = "Codice: %SF1% per salvare";
  ShowAndFocus(descrizione);
  EXPECT_FALSE(window.sbRicerca->isEnabled());
  codice->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  ASSERT_TRUE(codice->hasFocus());
  EXPECT_TRUE(window.sbRicerca->isEnabled());
  EXPECT_TRUE(window.sbManut->isEnabled());
  EXPECT_FALSE(window.kHintCaption->isHidden());
  EXPECT_TRUE(window.kHintCaption->text().contains("F11")) << window.kHintCaption->text().toStdString();
  // The button of the window acts on the focused edit and ends in the same search hook as F9.
  window.sbRicerca->click();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].control, codice);
  // These hooks are global while the window is local to this test, so they are emptied before it
  // is destroyed.
  OnAbilitaRicercaManutenzione = nullptr;
  OnMostraKHint = nullptr;
}

// The TEST_P bodies above run once for each backend given here; without an instantiation they
// would have no parameter to run with.
TAVO_INSTANTIATE_BACKENDS(DBEditTest);

}  // namespace
