// The combos, the list, the check box, the memo and the link label on a
// dictionary table of both backends, driven with keys and clicks.
#include "framework/controls/KDBCtrls.h"
#include "framework/controls/KDBEdit.h"
#include "framework/controls/KDBFieldControls.h"
#include "framework/controls/KDBGridModel.h"
#include "framework/controls/kCtrls.h"
#include "framework/data/XErrors.h"
#include "framework/data/XSchema.h"
#include "framework/data/XTable.h"
#include "framework/shell/KMainMenu.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/XPINMain.h"
#include "support/TestConnections.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A code with a maintenance choice, a value-list field (search attribute 3),
// a flag, a memo and a group looked up in a second table.
const char* kCtrl =
    "_VERSIONE_=1\n"
    "Codice=0|10|0|1|1|1|||0|0|0|0|0|XZQV3||||Codice\n"
    "Flag=0|1|0|1|1|0|||0|0|0|0|0|||||Flag\n"
    "Numero=0|4|0|1|1|0|||0|0|0|3|0|||||Numero\n"
    "Ricezione=0|1|0|1|1|0|||0|0|0|0|0|||||Ricezione\n"
    "Note=7|0|0|1|1|0|||0|0|0|0|0|||||Note\n"
    "Gruppo=0|4|0|1|1|0|||0|0|0|0|0|||||Gruppo\n"
    "KEY.1=U;Codice\n"
    "Numero.ElencoValori=1=Uno|2=Due|x\n"
    "Ricezione.Help=Riceve soltanto\n";
// The table the groups are looked up in. KPostIN holds the key of the note linked to a group and
// stays null except in the test of the notes.
const char* kGruppi =
    "_VERSIONE_=1\n"
    "Gruppo=0|4|0|1|1|1|||0|0|0|0|0|||||Gruppo\n"
    "Descrizione=0|40|0|1|1|0|||0|0|0|0|0|||||Descrizione\n"
    "KPostIN=2|0|0|1|1|0|||0|0|0|0|0||0|||Memorandum\n"
    "KEY.1=U;Gruppo\n";

// A form that records the keys reaching it.
class RecordingForm : public QWidget {
 public:
  QList<int> keys;

 protected:
  // Qt passes a key to the parent only when the focused child has ignored it, so a key recorded
  // here is one that the control did not use.
  void keyPressEvent(QKeyEvent* event) override { keys << event->key(); }
};

// One record of ProvaCtrl, with its group looked up in ProvaGruppi, serves all the tests. The
// controls under test share one data source, and the plain line edit named other is where the
// focus goes when a control has to run its exit step.
class FieldControlsTest : public tavotest::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    if (!db) GTEST_SKIP();
    RipristinaImpostazioniControlli();
    RipristinaImpostazioniEtichette();
    const QString diz = db->folder + QStringLiteral("/diz/");
    QDir().mkpath(diz);
    // The QFile ends with each turn of the loop and closes there, so both dictionaries are
    // complete on disk before they are read.
    for (const auto& [name, text] : {std::pair{"ProvaCtrl", kCtrl}, std::pair{"ProvaGruppi", kGruppi}}) {
      QFile f(diz + name + ".deft");
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(text);
    }
    conn = tavotest::OpenCompany(*db);
    conn->SetDatabaseName(QStringLiteral("GlobalDatabase"));
    conn->SetPathDizionario(diz);
    for (const char* name : {"ProvaCtrl", "ProvaGruppi"}) {
      TXTabellaDef def;
      ASSERT_TRUE(def.Apri(diz + name + ".deft", QString()));
      for (const QString& sql : SchemaTableDDL(def, name, conn->TipoDataBase())) conn->ExecSQL(sql);
    }
    // The order of the rows matters: the lookup combo lists them in this order, and a test moves
    // from "Viteria" down to "Ferramenta".
    conn->ExecSQL(
        "INSERT INTO ProvaGruppi (Gruppo, Descrizione) VALUES ('G1', 'Bulloneria'), ('G2', 'Viteria'), "
        "('G3', 'Ferramenta')");
    conn->ExecSQL(
        "INSERT INTO ProvaCtrl (Codice, Flag, Numero, Ricezione, Note, Gruppo) "
        "VALUES ('A1', 'N', '2', 'S', 'prima riga', 'G2')");
    gruppi = std::make_unique<TXTable>();
    gruppi->SetDatabase(conn.get());
    gruppi->SetTableName("ProvaGruppi");
    gruppi->Open();
    table = std::make_unique<TXTable>();
    table->SetDatabase(conn.get());
    table->SetTableName("ProvaCtrl");
    // DescrGruppo is no column of ProvaCtrl. It takes the record's Gruppo, finds it in ProvaGruppi
    // and returns the Descrizione: "G2" gives "Viteria". It is defined before the table is opened.
    TXField* lookup = table->AddField<TXStringField>("DescrGruppo", 40);
    lookup->SetFieldKind(fkLookup);
    lookup->SetLookupDataSet(gruppi.get());
    lookup->SetKeyFields("Gruppo");
    lookup->SetLookupKeyFields("Gruppo");
    lookup->SetLookupResultField("Descrizione");
    table->Open();
    source = std::make_unique<TDataSource>(table.get());
    presenter = std::make_shared<TRecordingMessagePresenter>();
    scoped = std::make_unique<ScopedMessagePresenter>(presenter);
    SegnaleAcustico() = [this] { ++beeps; };
    form = std::make_unique<RecordingForm>();
    form->resize(400, 300);
    // A plain Qt edit with no field, maintenance or help, owned by the form.
    other = new QLineEdit(form.get());
    other->setGeometry(10, 260, 100, 22);
  }
  // The form goes first because its controls use the source, and the main table goes before gruppi
  // because its lookup field points there. The beep hook captures this fixture and must not
  // outlive it.
  void TearDown() override {
    form.reset();
    source.reset();
    table.reset();
    gruppi.reset();
    conn.reset();
    scoped.reset();
    SegnaleAcustico() = [] { QApplication::beep(); };
    EseguiRicercaCampoInstallata() = nullptr;
    OnSceltaMenu() = nullptr;
    RipristinaImpostazioniControlli();
    DatabaseTest::TearDown();
  }
  void Show(QWidget* focus) {
    form->show();
    QApplication::setActiveWindow(form.get());
    focus->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
  }
  void Focus(QWidget* w) {
    w->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
  }
  // Reads through a second table opened on the spot, so the answer is what the database holds and
  // not a change still pending in the main table. The table has a single row, so none has to be
  // searched.
  QString Stored(const char* field) {
    TXTable check;
    check.SetDatabase(conn.get());
    check.SetTableName("ProvaCtrl");
    check.Open();
    return check.FieldByName(field)->AsString();
  }
  // The form owns the combo. Items and values are left to the caller, who sets them before the
  // form is shown.
  TKComboBox* Combo(const char* field, TComboBoxStyle style, int y) {
    auto* c = new TKComboBox(form.get());
    c->setGeometry(10, y, 150, 22);
    c->SetStyle(style);
    c->SetDataSource(source.get());
    c->SetDataField(field);
    return c;
  }

  std::unique_ptr<TXDatabase> conn;
  std::unique_ptr<TXTable> table, gruppi;
  std::unique_ptr<TDataSource> source;
  std::unique_ptr<RecordingForm> form;
  QLineEdit* other = nullptr;
  std::shared_ptr<TRecordingMessagePresenter> presenter;
  std::unique_ptr<ScopedMessagePresenter> scoped;
  int beeps = 0;
};

TEST_P(FieldControlsTest, ValueListComboShowsItemsAndStoresValues) {
  TKComboBox* flag = Combo("Flag", csDropDownList, 10);
  flag->SetItems({"Sì", "No"});
  flag->SetValues({"S", "N"});
  // Both combos stand on the same field, so each change made in one must also appear in the other.
  TKComboBox* free = Combo("Flag", csDropDown, 40);
  free->SetItems({"Sì", "No"});
  free->SetValues({"S", "N"});
  Show(flag);
  EXPECT_EQ(flag->currentText(), "No");
  EXPECT_EQ(free->currentText(), "N");  // the drop-down style shows the value itself
  // The user picks "Sì" with the keyboard: the field changes at once.
  QTest::keyClick(flag, Qt::Key_Up);
  EXPECT_EQ(flag->currentText(), "Sì");
  EXPECT_EQ(table->State(), dsEdit);
  EXPECT_EQ(table->FieldByName("Flag")->AsString(), "S");
  EXPECT_EQ(free->currentText(), "S");
  // The focus leaves the combo before the record is posted, as it would with a user.
  Focus(other);
  table->Post();
  EXPECT_EQ(Stored("Flag"), "S");
  // A value not among Values selects nothing.
  table->Edit();
  // The field accepts "X", but the list has no such value, so the combo shows an empty selection
  // instead of keeping the old item.
  table->FieldByName("Flag")->SetAsString("X");
  EXPECT_EQ(flag->currentIndex(), -1);
  EXPECT_TRUE(flag->currentText().isEmpty());
  table->Cancel();
  EXPECT_EQ(flag->currentText(), "Sì");
  // Typing into the drop-down style writes at every change.
  int changes = 0;
  // Counts the changes of the text: one key over a selected text must count as one change, not as
  // a deletion and an insertion.
  free->OnChange = [&](QObject*) { ++changes; };
  Focus(free);
  free->lineEdit()->selectAll();
  QTest::keyClicks(free, "N");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(table->FieldByName("Flag")->AsString(), "N");
  EXPECT_EQ(flag->currentText(), "No");
  // After Esc and the Cancel of the table, the combo shows the posted "S" again.
  QTest::keyClick(free, Qt::Key_Escape);
  Focus(other);
  table->Cancel();
  EXPECT_EQ(free->currentText(), "S");
}

TEST_P(FieldControlsTest, ValueListFromTheDictionaryAndFunctionKeys) {
  TKComboBox* numero = Combo("Numero", csDropDownList, 10);
  // This item must disappear: the value list of the dictionary takes the place of the form's
  // items. Its last entry, "x", has no "=" and is dropped.
  numero->SetItems({"da sostituire"});
  Show(numero);
  EXPECT_EQ(numero->Values(), QStringList({"1", "2"}));
  EXPECT_EQ(numero->Items(), QStringList({"Uno", "Due"}));
  EXPECT_EQ(numero->currentText(), "Due");
  // Function keys go to the form, untouched by the combo.
  QTest::keyClick(numero, Qt::Key_F5);
  QTest::keyClick(numero, Qt::Key_F4);
  EXPECT_EQ(form->keys, QList<int>({Qt::Key_F5, Qt::Key_F4}));
  // A plain QComboBox opens its list on F4, so the closed list shows that the key was not handled
  // here.
  EXPECT_FALSE(numero->view()->isVisible());
  EXPECT_EQ(table->State(), dsBrowse);
  // A read-only combo neither changes nor starts the edit.
  numero->kSetReadOnly(true);
  QTest::keyClick(numero, Qt::Key_Up);
  EXPECT_EQ(numero->currentText(), "Due");
  EXPECT_EQ(table->State(), dsBrowse);
}

// The field shown is the description, but what the record stores is the key. Choosing a row puts
// the table in edit at once, while Gruppo changes only on exit or before a search.
TEST_P(FieldControlsTest, LookupComboListsTheLookupTableAndWritesTheKey) {
  auto* combo = new TKDBLUCombo(form.get());
  combo->setGeometry(10, 10, 150, 22);
  combo->SetDataSource(source.get());
  combo->SetDataField("DescrGruppo");
  combo->Ricerca().Tipo = trLookUp;
  Show(combo);
  EXPECT_EQ(combo->count(), 3);
  EXPECT_EQ(combo->model(), combo->ListModel());  // the grid's model over the table
  EXPECT_EQ(combo->currentText(), "Viteria");
  // Filled inside the hook, to see what the record held at the moment of the search and not
  // afterwards.
  QVariant keyAtLaunch;
  EseguiRicercaCampoInstallata() = [&](QWidget*, TRicerca&, TXField*, const QString&, const QString&, int,
                                       const TRicercaEvent&) {
    keyAtLaunch = table->FieldByName("Gruppo")->Value();
    // The search reports no success, and the row chosen with the arrow must still be the one
    // posted.
    return false;
  };
  QTest::keyClick(combo, Qt::Key_Down);
  EXPECT_EQ(combo->currentText(), "Ferramenta");
  EXPECT_EQ(table->State(), dsEdit);
  EXPECT_EQ(table->FieldByName("Gruppo")->AsString(), "G2");  // still pending
  // F9 puts the chosen row into the record before the search.
  QTest::keyClick(combo, Qt::Key_F9);
  EXPECT_EQ(keyAtLaunch.toString(), "G3");
  Focus(other);
  table->Post();
  EXPECT_EQ(Stored("Gruppo"), "G3");
  EXPECT_EQ(combo->currentText(), "Ferramenta");
}

TEST_P(FieldControlsTest, InvisibleLookupComboPaintsOnlyItsButton) {
  auto* combo = new TKDBLUCombo(form.get());
  combo->setGeometry(10, 10, 150, 22);
  combo->SetDataSource(source.get());
  combo->SetDataField("DescrGruppo");
  // The focus is on another control, so no focus frame or selection enters the colours counted
  // below.
  Show(other);
  // Counts the different colours in the picture of the combo. An empty background gives one, while
  // a smoothed text adds several shades.
  const auto colours = [&] {
    const QImage picture = combo->grab().toImage();
    QSet<QRgb> seen;
    // The value's part: left of the button, inside the border.
    for (int x = 4; x < combo->width() - 30; ++x)
      for (int y = 4; y < combo->height() - 4; ++y) seen.insert(picture.pixel(x, y));
    return seen.size();
  };
  EXPECT_GT(colours(), 2);  // the text "Viteria"
  combo->SetProtCampo(pInvisible);
  EXPECT_FALSE(combo->isEnabled());
  // One colour left means that nothing of the value is painted, not even greyed as in a control
  // that is merely disabled.
  EXPECT_EQ(colours(), 1);
  QTest::keyClick(combo, Qt::Key_Down);
  EXPECT_EQ(table->State(), dsBrowse);
}

TEST_P(FieldControlsTest, CheckBoxWidthAndValues) {
  auto* box = new TKDBCheckBox("Solo ricezione", form.get());
  box->move(10, 10);
  box->SetDataSource(source.get());
  box->SetDataField("Ricezione");
  box->ValueChecked = "S";
  box->ValueUnchecked = "N";
  Show(box);
  // The width follows the caption: the length of the text in the current font plus 22 pixels.
  EXPECT_EQ(box->width(), box->fontMetrics().horizontalAdvance("Solo ricezione") + 22);
  EXPECT_EQ(box->Aiuto, "Riceve soltanto");
  // The record holds "S", which is ValueChecked. Unchecking the box writes ValueUnchecked, "N".
  EXPECT_TRUE(box->isChecked());
  QTest::keyClick(box, Qt::Key_Space);
  EXPECT_FALSE(box->isChecked());
  Focus(other);
  EXPECT_EQ(table->FieldByName("Ricezione")->AsString(), "N");
  table->Post();
  EXPECT_EQ(Stored("Ricezione"), "N");
  // Read-only: no change, no edit.
  box->SetReadOnly(true);
  // The box needs the focus again, so that the refusal of the space comes from the read-only
  // setting and not from a key sent elsewhere.
  Focus(box);
  QTest::keyClick(box, Qt::Key_Space);
  EXPECT_FALSE(box->isChecked());
  EXPECT_EQ(table->State(), dsBrowse);
}

TEST_P(FieldControlsTest, MemoAndListWriteOnExit) {
  auto* memo = new TKDBMemo(form.get());
  memo->setGeometry(10, 10, 200, 60);
  memo->SetDataSource(source.get());
  memo->SetDataField("Note");
  auto* list = new TKListBox(form.get());
  list->setGeometry(10, 80, 150, 80);
  list->SetItems({"Uno", "Due", "Tre"});
  // The list box keeps the three values given here, although the dictionary has a value list of
  // two for Numero; row 2 below would not exist otherwise.
  list->SetValues({"1", "2", "3"});
  list->SetDataSource(source.get());
  list->SetDataField("Numero");
  Show(memo);
  EXPECT_EQ(memo->toPlainText(), "prima riga");
  // The record holds "2", the second value, and so selects row 1, counted from zero.
  EXPECT_EQ(list->currentRow(), 1);
  // The caret goes to the end, otherwise the new line would be put before the existing text.
  memo->moveCursor(QTextCursor::End);
  QTest::keyClick(memo, Qt::Key_Return);
  QTest::keyClicks(memo, "seconda riga");
  // The first key already puts the table in edit; the text itself is checked in the field after
  // the focus has moved on.
  EXPECT_EQ(table->State(), dsEdit);
  Focus(list);
  EXPECT_EQ(table->FieldByName("Note")->AsString(), "prima riga\nseconda riga");
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(list->currentRow(), 2);
  Focus(other);
  EXPECT_EQ(table->FieldByName("Numero")->AsString(), "3");
  table->Post();
  EXPECT_EQ(Stored("Numero"), "3");
  // Esc drops the memo's change.
  Focus(memo);
  QTest::keyClicks(memo, "xyz");
  QTest::keyClick(memo, Qt::Key_Escape);
  EXPECT_EQ(memo->toPlainText(), "prima riga\nseconda riga");
}

// The label has no maintenance of its own: it takes that of its focus control. The edit on Codice
// gets XZQV3 from the dictionary, so its label becomes a link, while the label of the plain line
// edit stays a text.
TEST_P(FieldControlsTest, LabelLinksToTheMaintenanceOfItsControl) {
  auto* edit = new TKDBEdit(form.get());
  edit->setGeometry(120, 10, 100, 22);
  edit->SetDataSource(source.get());
  edit->SetDataField("Codice");
  auto* label = new TKLabel("Codice", form.get());
  label->move(10, 12);
  label->SetFocusControl(edit);
  auto* plain = new TKLabel("Nota", form.get());
  plain->move(10, 42);
  plain->SetFocusControl(other);
  Show(other);
  EXPECT_TRUE(label->IsLink());
  EXPECT_EQ(label->ManutenzioneS(), "XZQV3");
  EXPECT_EQ(label->cursor().shape(), CursoreLink);
  EXPECT_EQ(label->toolTip(), "Manutenzione (Ctrl+W)");
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QApplication::palette().color(QPalette::Highlight));
  EXPECT_FALSE(plain->IsLink());
  QString modulo, scelta;
  QVariant during;
  OnSceltaMenu() = [&](const QString& m, const QString& s) {
    modulo = m;
    scelta = s;
    during = RecordCTRLK.Id;
  };
  // A click does what Ctrl+W does in the edit: the handler gets the module and the choice, and
  // RecordCTRLK holds the code during the call.
  QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(modulo, "XZQV");
  EXPECT_EQ(scelta, "XZQV3");
  EXPECT_EQ(during.toString(), "A1");
  // Released outside: no maintenance.
  scelta.clear();
  QTest::mousePress(label, Qt::LeftButton, {}, QPoint(3, 3));
  // The release is at x = 300, outside the label. As with a button, dragging away before letting
  // go cancels the click.
  QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(300, 3));
  EXPECT_TRUE(scelta.isEmpty());
  // Underlined while the mouse is over it.
  QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), label->mapToGlobal(QPointF(3, 3)));
  // The enter and leave events are sent by hand, so the underline does not depend on where the
  // real pointer is.
  QApplication::sendEvent(label, &enter);
  EXPECT_TRUE(label->font().underline());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(label, &leave);
  EXPECT_FALSE(label->font().underline());
}

TEST_P(FieldControlsTest, LookupComboMaintenanceHandsTheFieldOver) {
  auto* combo = new TKDBLUCombo(form.get());
  combo->setGeometry(10, 10, 150, 22);
  combo->SetDataSource(source.get());
  combo->SetDataField("DescrGruppo");
  // The maintenance is set on the control here; the key handed over still comes from the record.
  combo->ManutenzioneS = "XZQV4";
  Show(combo);
  QString scelta;
  QVariant during;
  OnSceltaMenu() = [&](const QString&, const QString& s) {
    scelta = s;
    during = RecordCTRLK.Id;
  };
  QTest::keyClick(combo, Qt::Key_W, Qt::ControlModifier);
  EXPECT_EQ(scelta, "XZQV4");
  EXPECT_EQ(during.toString(), "G2");  // the key, not the description
  EXPECT_FALSE(RecordCTRLK.Flag);
}

// What the main window's buttons follow, control by control, and the
// internal events: help for the combo, check box and memo, nothing for the list.
TEST_P(FieldControlsTest, CommandFlagsAndInternalEvents) {
  // One call of the enabling hook, with its four arguments in their order.
  struct Flags {
    bool ricerca, manutenzione, aiuto, navigazione;
  };
  std::vector<Flags> flags;
  OnAbilitaRicercaManutenzione = [&](bool r, bool m, bool a, bool n) { flags.push_back({r, m, a, n}); };
  QStringList helps;
  // The help hook in place is kept and put back at the end, since the one installed here captures
  // a local list.
  const auto previousHelp = MostraMiniAiuto();
  MostraMiniAiuto() = [&](QWidget*, const QString& text) { helps << text; };
  auto* box = new TKDBCheckBox("Solo ricezione", form.get());
  box->move(10, 10);
  box->SetDataSource(source.get());
  box->SetDataField("Ricezione");
  auto* combo = new TKDBLUCombo(form.get());
  combo->setGeometry(10, 40, 150, 22);
  combo->SetDataSource(source.get());
  combo->SetDataField("DescrGruppo");
  combo->Ricerca().Tipo = trLookUp;
  combo->ManutenzioneS = "XZQV4";
  auto* list = new TKListBox(form.get());
  list->setGeometry(10, 70, 150, 60);
  Show(other);
  // Drops the calls made while the form was shown, so the checks below see only those caused by
  // their own focus change.
  flags.clear();
  Focus(box);
  ASSERT_FALSE(flags.empty());
  EXPECT_TRUE(!flags.back().ricerca && !flags.back().manutenzione && flags.back().aiuto && !flags.back().navigazione);
  Focus(combo);
  // The combo has a search and a maintenance but no help text, the reverse of the check box, which
  // has only the help read from the dictionary.
  EXPECT_TRUE(flags.back().ricerca && flags.back().manutenzione && !flags.back().aiuto);
  Focus(other);
  // A plain line edit also counts: moving to it must switch the commands off, or the buttons would
  // still act on the combo.
  EXPECT_TRUE(!flags.back().ricerca && !flags.back().manutenzione && !flags.back().aiuto);

  EventiInterniControllo(box, 1);
  // Event 1 asks for the help. The list ignores it, so only the text of the check box is recorded.
  EventiInterniControllo(list, 1);
  EXPECT_EQ(helps, QStringList{"Riceve soltanto"});
  // The combo's search button of the main window.
  int launches = 0;
  EseguiRicercaCampoInstallata() = [&](QWidget* c, TRicerca&, TXField*, const QString&, const QString&, int,
                                       const TRicercaEvent&) {
    // The comparison adds 1 only when the launch comes from the combo itself.
    launches += c == combo;
    return true;
  };
  EventiInterniControllo(combo, 2);
  EXPECT_EQ(launches, 1);
  // Both hooks capture local variables by reference and have to be removed before the test
  // returns.
  MostraMiniAiuto() = previousHelp;
  OnAbilitaRicercaManutenzione = nullptr;
}

// A read-only list takes the focus on a click but keeps its selection.
TEST_P(FieldControlsTest, ReadOnlyListKeepsItsSelection) {
  auto* list = new TKListBox(form.get());
  list->setGeometry(10, 10, 150, 80);
  list->SetItems({"Uno", "Due", "Tre"});
  list->SetValues({"1", "2", "3"});
  list->SetDataSource(source.get());
  list->SetDataField("Numero");
  list->SetReadOnly(true);
  Show(other);
  // The starting row is asserted, because the checks after the click mean something only if the
  // selection was already on "Due" and not on the clicked item.
  ASSERT_EQ(list->currentRow(), 1);
  const QRect first = list->visualItemRect(list->item(0));
  // An item view receives its mouse events on the viewport, and visualItemRect gives coordinates
  // of that same viewport.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.center());
  QApplication::processEvents();
  EXPECT_EQ(list->currentRow(), 1);
  EXPECT_EQ(table->State(), dsBrowse);
  // The click has given the focus to the list, so the arrow key would move the selection if
  // read-only stopped only the mouse.
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(list->currentRow(), 1);
}

// The edit of a looked-up code opens the note of the record it stands on
// while it has the focus.
TEST_P(FieldControlsTest, TheLookedUpRecordsNoteOpensWhileTheCodeHasTheFocus) {
  // The two tables of the notes have no dictionary in this test, so they are created directly,
  // with types that both backends accept.
  conn->ExecSQL(
      "CREATE TABLE PostIN ( KPostIN INTEGER PRIMARY KEY, IdUtente INTEGER, Data TIMESTAMP, Ora DOUBLE PRECISION, "
      "IdUtenteDa INTEGER, Oggetto VARCHAR(30), Messaggio TEXT, vTop INTEGER, vLeft INTEGER, vHeight INTEGER, "
      "vWidth INTEGER, Colore INTEGER, FlAperta INTEGER, FlCollegata INTEGER )");
  conn->ExecSQL("CREATE TABLE PostINAll ( KPostIN INTEGER, KAllegato INTEGER, Allegato VARCHAR(255) )");
  TPostINStore store(*conn);
  TXPostINRow row = TPostINStore::NuovaNota(1, 1280, QDateTime::currentDateTime());
  row.Oggetto = "Viteria";
  row.FlCollegata = 1;
  // Inserisci returns the key given to the note; it is written into group G2, the one that the
  // only record of ProvaCtrl refers to.
  const int k = store.Inserisci(row);
  conn->ExecSQL("UPDATE ProvaGruppi SET KPostIN = :K WHERE Gruppo = 'G2'", {{":K", k}});
  // gruppi was opened before the update, so without a refresh its rows in memory would still have
  // no note.
  gruppi->Refresh();
  // The notes find their database and their user through these globals. The connection belongs to
  // the fixture, so the pointer is emptied at the end.
  DatabasePostIN() = conn.get();
  UtenteCorrente().Codice = 1;
  auto* edit = new TKDBEdit(form.get());
  edit->setGeometry(120, 40, 100, 22);
  edit->SetDataSource(source.get());
  edit->SetDataField("Gruppo");
  Show(other);
  Focus(edit);
  // Entering the edit has followed Gruppo to the record G2 and opened its note, exactly one.
  ASSERT_EQ(ListaPostIN().size(), 1);
  EXPECT_EQ(ListaPostIN().first()->vKPostIT, k);
  // The offscreen platform activates every new window; a desktop keeps the form active.
  QApplication::setActiveWindow(form.get());
  Focus(edit);
  Focus(other);
  // Deferred deletions are not carried out by processEvents, so they are sent explicitly; only
  // then has the closed note left the list.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(ListaPostIN().isEmpty());
  DatabasePostIN() = nullptr;
  UtenteCorrente() = TUtenteCorrente();
}

// Runs each of the tests above on every backend given by the macro.
TAVO_INSTANTIATE_BACKENDS(FieldControlsTest);

}  // namespace
