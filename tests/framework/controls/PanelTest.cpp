// The keyboard record panel around two edits of a dictionary table of both
// backends, driven with the keys a user presses.
#include "framework/controls/KDBCtrls.h"
#include "framework/controls/KDBEdit.h"
#include "framework/controls/KDBPanel.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XSchema.h"
#include "framework/data/XTable.h"
#include "framework/shell/KMessages.h"
#include "support/TestConnections.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The dictionary definition from which SetUp creates the table. A record without Codice cannot be
// saved, and AFailedSaveStopsTheMove depends on that.
const char* kPanel =
    "_VERSIONE_=1\n"
    "Codice=0|10|0|1|1|1|||0|0|0|0|0|||||Codice\n"
    "Descrizione=0|40|0|1|1|0|||0|0|0|0|0|||||Descrizione\n"
    "Nota=0|40|0|1|1|0|||0|0|0|0|0|||||Nota\n"
    "KEY.1=U;Codice\n";

// Qt passes a key that a child ignores up to its parent, so this list holds the keys the panel let
// through. An empty list means they were used below the form.
class KeyForm : public QWidget {
 public:
  QList<int> keys;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // QTest also presses the modifier keys themselves. Skipping them leaves one entry, Key_F8, for
    // Ctrl+F8.
    const int k = event->key();
    if (k != Qt::Key_Control && k != Qt::Key_Shift && k != Qt::Key_Alt) keys << k;
  }
};

// Creates a small table on the backend under test and puts a panel with two bound edits between
// two plain edits. Codice has no edit, so the tests set it through the table or leave it empty on
// purpose.
class PanelTest : public tavotest::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // Skipping returns from SetUp with the pointers still empty; TearDown runs all the same and
    // accepts that.
    if (!db) GTEST_SKIP();
    RipristinaImpostazioniControlli();
    const QString diz = db->folder + QStringLiteral("/diz/");
    QDir().mkpath(diz);
    QFile f(diz + "ProvaPannello.deft");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kPanel);
    // Closing flushes the text to disk before the definition is read from the same path below.
    f.close();
    conn = tavotest::OpenCompany(*db);
    conn->SetDatabaseName(QStringLiteral("GlobalDatabase"));
    conn->SetPathDizionario(diz);
    TXTabellaDef def;
    ASSERT_TRUE(def.Apri(diz + "ProvaPannello.deft", QString()));
    // The statements are generated for the backend in use, so one definition serves both.
    for (const QString& sql : SchemaTableDDL(def, "ProvaPannello", conn->TipoDataBase())) conn->ExecSQL(sql);
    conn->ExecSQL(
        "INSERT INTO ProvaPannello (Codice, Descrizione, Nota) VALUES ('R1', 'Primo', 'a'), "
        "('R2', 'Secondo', 'b'), ('R3', 'Terzo', 'c')");
    table = std::make_unique<TXTable>();
    table->SetDatabase(conn.get());
    table->SetTableName("ProvaPannello");
    table->SetIndexFieldNames("Codice");
    table->Open();
    source = std::make_unique<TXDataSource>(table.get());
    presenter = std::make_shared<TRecordingMessagePresenter>();
    scoped = std::make_unique<ScopedMessagePresenter>(presenter);
    form = std::make_unique<KeyForm>();
    form->resize(400, 300);
    before = new QLineEdit(form.get());
    before->setGeometry(10, 10, 100, 22);
    panel = new TKDBPanel(form.get());
    panel->setGeometry(10, 40, 300, 100);
    // The panel and the edits are bound separately to the same source. The panel moves and saves
    // the record, and the edits follow through the source.
    panel->DataSource = source.get();
    // The order of creation sets the tab order, so Descrizione is the panel's first control and
    // Nota its last.
    descrizione = Edit("Descrizione", 10);
    nota = Edit("Nota", 40);
    after = new QLineEdit(form.get());
    after->setGeometry(10, 160, 100, 22);
    form->show();
    QApplication::setActiveWindow(form.get());
    QApplication::processEvents();
  }
  // The form goes first, as its panel and edits point at the source; then the source, the table
  // and the connection, each before what it uses.
  void TearDown() override {
    form.reset();
    source.reset();
    table.reset();
    conn.reset();
    scoped.reset();
    RipristinaImpostazioniControlli();
    DatabaseTest::TearDown();
  }
  TKDBEdit* Edit(const char* field, int y) {
    auto* e = new TKDBEdit(panel);
    e->setGeometry(10, y, 150, 22);
    e->SetDataSource(source.get());
    e->SetDataField(field);
    return e;
  }
  void Focus(QWidget* w) {
    w->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
  }
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), mods);
    QApplication::processEvents();
  }
  QString Code() const { return table->FieldByName("Codice")->AsString(); }
  // Reads through a separate table to see what was really stored. "<assente>" tells a missing
  // record from one whose Nota is empty.
  QString Stored(const QString& code) {
    TXTable check;
    check.SetDatabase(conn.get());
    check.SetTableName("ProvaPannello");
    check.Open();
    return check.Locate("Codice", code) ? check.FieldByName("Nota")->AsString() : QStringLiteral("<assente>");
  }

  std::unique_ptr<TXDatabase> conn;
  std::unique_ptr<TXTable> table;
  std::unique_ptr<TXDataSource> source;
  std::unique_ptr<KeyForm> form;
  std::shared_ptr<TRecordingMessagePresenter> presenter;
  std::unique_ptr<ScopedMessagePresenter> scoped;
  QLineEdit *before = nullptr, *after = nullptr;
  TKDBPanel* panel = nullptr;
  TKDBEdit *descrizione = nullptr, *nota = nullptr;
};

TEST_P(PanelTest, TabWalksTheRecordsAndAppendsAtTheEnd) {
  EXPECT_EQ(panel->TabOrderList(), QList<QWidget*>({descrizione, nota}));
  EXPECT_EQ(panel->GetAbsoluteTabOrder(nota), 1);
  // A control outside the panel has no place in its order, which -1 reports.
  EXPECT_EQ(panel->GetAbsoluteTabOrder(after), -1);
  Focus(descrizione);
  Key(Qt::Key_Tab);
  // Inside a record Tab moves the focus and leaves the dataset alone; just the ends of the panel
  // lead to another record.
  EXPECT_TRUE(nota->hasFocus());
  EXPECT_EQ(Code(), "R1");
  // Tab on the last control of a changed record: saved, next record, first control.
  nota->selectAll();
  // Typing puts the dataset into edit, so the next Tab has a change to save.
  QTest::keyClicks(nota, "cambiata");
  Key(Qt::Key_Tab);
  EXPECT_EQ(table->State(), dsBrowse);
  EXPECT_EQ(Code(), "R2");
  EXPECT_TRUE(descrizione->hasFocus());
  EXPECT_EQ(descrizione->text(), "Secondo");
  EXPECT_EQ(Stored("R1"), "cambiata");
  // Shift+Tab on the first control: previous record, last control.
  Key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(Code(), "R1");
  EXPECT_TRUE(nota->hasFocus());
  // At the end of the dataset the walk appends a record.
  table->Last();
  Focus(nota);
  Key(Qt::Key_Tab);
  EXPECT_EQ(table->State(), dsInsert);
  EXPECT_TRUE(descrizione->hasFocus());
  EXPECT_TRUE(descrizione->text().isEmpty());
  // Shift+Tab from the untouched new record leaves it for the last record.
  Key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(table->State(), dsBrowse);
  EXPECT_EQ(Code(), "R3");
  // The new record was dropped and not saved empty, so the count is still the three from SetUp.
  EXPECT_EQ(table->RecordCount(), 3);
}

TEST_P(PanelTest, RecordKeysAndTheDescendingOrder) {
  Focus(descrizione);
  Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(Code(), "R3");
  Key(Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(Code(), "R2");
  // The keys follow the order on screen: with the flag set, Home goes to the dataset's last
  // record, R3, and Down steps back from it to R2.
  source->OrdinamentoDESC = true;
  Key(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(Code(), "R3");
  Key(Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(Code(), "R2");
  EXPECT_TRUE(descrizione->hasFocus());
  // F4 appends with atAppend.
  panel->NewRecordActionType = atAppend;
  Key(Qt::Key_F4);
  EXPECT_EQ(table->State(), dsInsert);
  EXPECT_TRUE(descrizione->hasFocus());
  // The code goes in through the table, since the panel has no edit for it and F10 could not save
  // without it.
  table->FieldByName("Codice")->SetAsString("R9");
  Key(Qt::Key_F10);
  EXPECT_EQ(table->State(), dsBrowse);
  // An empty Nota proves that R9 was stored; a missing record would give "<assente>".
  EXPECT_EQ(Stored("R9"), "");
  table->Last();
  EXPECT_EQ(Code(), "R9");
  // Esc cancels an edit and focuses the first control.
  Focus(nota);
  QTest::keyClicks(nota, "x");
  Key(Qt::Key_Escape);
  EXPECT_EQ(table->State(), dsBrowse);
  EXPECT_TRUE(descrizione->hasFocus());
  // No key pressed in this test reached the form, so the panel and its edits used them and a form
  // shortcut on the same key would not fire as well.
  EXPECT_TRUE(form->keys.isEmpty());
}

TEST_P(PanelTest, LeavingThePanelNeedsASavedRecord) {
  Focus(nota);
  QTest::keyClicks(nota, " modificata");
  // Ctrl+F8 leaves the panel forwards and Ctrl+F7 backwards. With unsaved changes the panel does
  // not use the key, which is how the form comes to hear it.
  Key(Qt::Key_F8, Qt::ControlModifier);
  // A changed record stays, and the form hears the key.
  EXPECT_TRUE(nota->hasFocus());
  EXPECT_EQ(table->State(), dsEdit);
  EXPECT_EQ(form->keys, QList<int>({Qt::Key_F8}));
  // Drops the typed text so that the next step starts from a clean browse state; the focus is
  // still on Nota.
  table->Cancel();
  // An edited record with no change is cancelled and the panel is left.
  Key(Qt::Key_F3);
  EXPECT_EQ(table->State(), dsEdit);
  EXPECT_TRUE(descrizione->hasFocus());
  Key(Qt::Key_F8, Qt::ControlModifier);
  EXPECT_EQ(table->State(), dsBrowse);
  EXPECT_TRUE(after->hasFocus());
  // The caller's way of leaving replaces the default one.
  bool forward = false;
  // Once set, the handler is told the direction and has to move the focus itself. This one moves
  // nothing, so Nota keeps the focus.
  panel->OnSelezionaSuccessivo = [&](QObject*, bool avanti) { forward = avanti; };
  Focus(nota);
  Key(Qt::Key_F7, Qt::ControlModifier);
  EXPECT_FALSE(forward);
  EXPECT_TRUE(nota->hasFocus());
  Key(Qt::Key_F8, Qt::ControlModifier);
  EXPECT_TRUE(forward);
}

// A save that fails during a tab move keeps the record and the focus.
TEST_P(PanelTest, AFailedSaveStopsTheMove) {
  // Tab on the last control of the last record appends, which gives a new record whose Codice
  // stays empty.
  table->Last();
  Focus(nota);
  Key(Qt::Key_Tab);
  ASSERT_EQ(table->State(), dsInsert);
  QTest::keyClicks(descrizione, "senza codice");
  Key(Qt::Key_Tab);
  ASSERT_TRUE(nota->hasFocus());
  QTest::keyClicks(nota, "x");
  // This Tab needs a save before it can move on. The save fails with a message, so neither the
  // record nor the focus moves.
  Key(Qt::Key_Tab);
  EXPECT_EQ(table->State(), dsInsert);
  EXPECT_TRUE(nota->hasFocus());
  ASSERT_FALSE(presenter->Shown().empty());
  // The typed text survives the failure, so the user can complete the record and try again.
  EXPECT_EQ(table->FieldByName("Descrizione")->AsString(), "senza codice");
  EXPECT_EQ(Stored(""), "<assente>");
  table->Cancel();
  EXPECT_EQ(table->RecordCount(), 3);
}

TEST_P(PanelTest, WithoutADataSourceNothingMoves) {
  panel->DataSource = nullptr;
  Focus(nota);
  Key(Qt::Key_Tab);
  // Tab on the last control without a source does nothing and says nothing. DoKey, called below,
  // returns false and shows a message.
  EXPECT_TRUE(presenter->Shown().empty());
  EXPECT_EQ(Code(), "R1");
  EXPECT_FALSE(panel->DoKey(pkDown));
  ASSERT_EQ(presenter->Shown().size(), 1u);
  EXPECT_EQ(presenter->Shown().back().text, "Attenzione: <DataSource = nil> Movimento impossibile!");
  // The checks go from the outside in: no source, a source without a dataset, a closed dataset.
  // Each has its own message, so the first broken link is the one reported.
  TXDataSource empty;
  panel->DataSource = &empty;
  EXPECT_FALSE(panel->DoKey(pkDown));
  EXPECT_EQ(presenter->Shown().back().text, "Attenzione: <DataSource.DataSet = nil> Movimento impossibile!");
  // The panel goes back to the fixture's source before the local one leaves scope, otherwise it
  // would keep a dangling pointer.
  panel->DataSource = source.get();
  table->Close();
  EXPECT_FALSE(panel->DoKey(pkDown));
  EXPECT_EQ(presenter->Shown().back().text, "Attenzione: <NOT DataSource.DataSet.Active> Movimento impossibile!");
}

TAVO_INSTANTIATE_BACKENDS(PanelTest);

}  // namespace
