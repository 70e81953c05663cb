// The data grid over a dictionary table of 1,000 rows on both backends,
// driven offscreen as a user would; its rules without a window.
#include "framework/controls/KDBCtrls.h"
#include "framework/controls/KDBGridExcel.h"
#include "framework/controls/KDBGridRules.h"
#include "framework/controls/KDBGriglia.h"
#include "framework/data/XErrors.h"
#include "framework/data/XSchema.h"
#include "framework/data/XTable.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/XIniText.h"
#include "support/TestConnections.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <set>
#include <zip.h>

namespace {

// ---------------------------------------------------------------------------
// Rules without widgets.

TEST(GridRulesTest, FindMatch) {
  // A plain text must match from the start of the value, while a leading asterisk lets it match
  // further in: "Rossi" misses "Mario Rossi" but "*Rossi" finds it. The whole-word flag asks for
  // the entire value, so "Rossi" then misses "Rossi S.p.A.".
  struct Case {
    const char* value;
    const char* text;
    bool matchCase, wholeWord, expected;
  } cases[] = {
      {"Mario Rossi", "*Rossi", false, false, true}, {"Mario Rossi", "Rossi", false, false, false},
      {"Rossi S.p.A.", "Rossi", false, false, true}, {"Rossi S.p.A.", "rossi", false, false, true},
      {"Rossi S.p.A.", "rossi", true, false, false}, {"Rossi S.p.A.", "Rossi", false, true, false},
      {"Rossi", "rossi", false, true, true},         {"Rossi", "*ross", true, false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CorrispondeRicercaGriglia(c.value, c.text, c.matchCase, c.wholeWord), c.expected)
        << c.value << " / " << c.text;
}

TEST(GridRulesTest, CopyTexts) {
  // Double quotes inside an ordinary value become apostrophes. With both flags set the text is
  // wrapped in quotes and CR LF is reduced to LF; with the first alone it passes unchanged.
  EXPECT_EQ(TestoValoreCopia("Vite \"M6\"", false, false), "Vite 'M6'");
  EXPECT_EQ(TestoValoreCopia("riga 1\r\nriga 2", true, true), "\"riga 1\nriga 2\"");
  EXPECT_EQ(TestoValoreCopia("riga 1\r\nriga 2", true, false), "riga 1\r\nriga 2");
  // Empty lines are dropped and each remaining one ends with CR LF, the last included.
  EXPECT_EQ(TestoCopia({"a\tb", "", "c\td"}), "a\tb\r\nc\td\r\n");
  // The row version is left out even when visible and written in lower case; the next column is
  // left out because it is hidden.
  EXPECT_FALSE(ColonnaCopiata({"brvrowversion", "V", 40, true}));
  EXPECT_FALSE(ColonnaCopiata({"Codice", "C", 40, false}));
  // A blank caption falls back to the field name, and the leading underscore is removed only when
  // caption and field name are equal, so "_Altro" keeps its own.
  EXPECT_EQ(DidascaliaColonna("  ", "_Nota"), "Nota");
  EXPECT_EQ(DidascaliaColonna("_Nota", "_Nota"), "Nota");
  EXPECT_EQ(DidascaliaColonna("_Altro", "_Nota"), "_Altro");
}

TEST(GridRulesTest, LayoutRoundTripAndBadValues) {
  std::vector<TKDBGridColumnState> cols = {{"A", "A", 50, true}, {"B", "B", 60, true}, {"C", "C", 70, true}};
  std::vector<TKDBGridColumnState> saved = {{"C", "C", 75, true}, {"A", "A", 55, false}, {"B", "B", 65, true}};
  XIniText ini;
  ScriviLayoutColonne(ini, "Griglia", saved);
  // The entry holds position and width, with -1 in place of the width of a hidden column. A sits
  // at position 1, and its width of 55 is not written.
  EXPECT_EQ(ini.ReadString("Griglia", "A"), "1,-1");
  LeggiLayoutColonne(ini, "Griglia", cols);
  ASSERT_EQ(cols.size(), 3u);
  EXPECT_EQ(cols[0].FieldName, "C");
  EXPECT_EQ(cols[0].Width, 75);
  EXPECT_EQ(cols[1].FieldName, "A");
  EXPECT_FALSE(cols[1].Visible);
  EXPECT_EQ(cols[2].FieldName, "B");
  // A width alone, an unreadable width and a position out of range.
  XIniText other(QStringLiteral("[G]\nA=90\nB=x,abc\nC=99,30\n"));
  // A starts hidden, so finding it visible afterwards shows that a width alone also reveals the
  // column. B keeps 60 because "abc" is no number, and position 99 leaves C last while its width
  // of 30 is still taken.
  std::vector<TKDBGridColumnState> c2 = {{"A", "A", 50, false}, {"B", "B", 60, true}, {"C", "C", 70, true}};
  LeggiLayoutColonne(other, "G", c2);
  EXPECT_TRUE(c2[0].Visible);
  EXPECT_EQ(c2[0].Width, 90);
  EXPECT_EQ(c2[1].Width, 60);
  EXPECT_EQ(c2[2].FieldName, "C");
  EXPECT_EQ(c2[2].Width, 30);
}

// ---------------------------------------------------------------------------
const char* kProvaGriglia =
    "_VERSIONE_=1\n"
    "Codice=0|10|0|1|1|1|||0|0|0|0|0|||||Codice\n"
    "Descrizione=0|40|0|1|1|0|||0|0|0|0|0|||||Descrizione\n"
    "Importo=5|18|6|1|1|0|||2|0|0|0|0||0|||Importo\n"
    "_Nota=7|0|0|1|1|0|||0|0|0|0|0|||||\n"
    "FlStatoTrf=0|1|0|1|1|0|||0|0|0|0|0|||||Stato\n"
    "BRVRowVersion=2|0|0|1|1|0|||0|0|0|0|0||0|||Versione\n"
    "KEY.1=U;Codice\n";

// Builds a real table on the backend under test and shows it in a grid inside a visible form. The
// chain runs connection, table, data source, grid, and the tests act on either end to see the
// other follow.
class GridTest : public tavotest::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // Skipping here leaves the pointers below empty; TearDown still runs, and resetting an empty
    // pointer does nothing.
    if (!db) GTEST_SKIP();
    const QString diz = db->folder + QStringLiteral("/diz/");
    QDir().mkpath(diz);
    QFile f(diz + "ProvaGriglia.deft");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kProvaGriglia);
    // Closing flushes the dictionary text to disk before the definition is read back from the same
    // path.
    f.close();
    conn = tavotest::OpenCompany(*db);
    conn->SetDatabaseName(QStringLiteral("GlobalDatabase"));
    conn->SetPathDizionario(diz);
    TXTabellaDef def;
    ASSERT_TRUE(def.Apri(diz + "ProvaGriglia.deft", QString()));
    // The statements come from the dictionary definition and the connection's database type, so
    // one definition serves both backends.
    for (const QString& sql : SchemaTableDDL(def, "ProvaGriglia", conn->TipoDataBase())) conn->ExecSQL(sql);
    QString insert =
        "INSERT INTO ProvaGriglia (Codice, Descrizione, Importo, _Nota, FlStatoTrf, BRVRowVersion) VALUES ";
    // Codes are padded to four digits, so their text order equals the numeric one and record n
    // holds code n, for instance C0500 at record 500. Rows 2 to 5 get the descriptions that the
    // search, filter and copy tests count on; row 7 gets "Articolo 7" and the amount 7.5.
    for (int i = 1; i <= 1000; ++i) {
      QString descr = i == 2   ? "Mario Rossi"
                      : i == 3 ? "Rossi S.p.A."
                      : i == 4 ? "Rossi"
                               : QString("Articolo %1").arg(i);
      if (i == 5) descr = "Vite \"M6\"";
      insert += QString("%1('C%2', '%3', %4.5, '%5', 'N', 1)")
                    .arg(i > 1 ? ", " : "")
                    .arg(i, 4, 10, QChar('0'))
                    .arg(descr.replace("'", "''"))
                    .arg(i)
                    .arg(i == 1 ? QString("riga 1") : QString("nota"));
    }
    conn->ExecSQL(insert);
    // Only the first row has a memo with a line break. The function that turns a code into a
    // character has a different name on PostgreSQL.
    conn->ExecSQL("UPDATE ProvaGriglia SET _Nota = 'riga 1' || " +
                  QString(conn->TipoDataBase() == tdbPostgreSQL ? "chr(13) || chr(10)" : "char(13) || char(10)") +
                  " || 'riga 2' WHERE Codice = 'C0001'");
    table = std::make_unique<TXTable>();
    table->SetDatabase(conn.get());
    table->SetTableName("ProvaGriglia");
    table->SetIndexFieldNames("Codice");
    table->Open();
    source = std::make_unique<TDataSource>(table.get());
    // Messages are recorded and answered from a queue instead of being shown, so no test waits for
    // a user.
    presenter = std::make_shared<TRecordingMessagePresenter>();
    scopedPresenter = std::make_unique<ScopedMessagePresenter>(presenter);
    form = std::make_unique<QWidget>();
    form->resize(700, 400);
    grid = new TKDBGriglia(form.get());
    grid->setObjectName("DBGriglia");
    grid->setGeometry(0, 0, 600, 300);
    grid->SetDataSource(source.get());
    after = new QLineEdit(form.get());
    after->setGeometry(610, 10, 80, 22);
    form->show();
    // Key presses and the focus checks need an active window with the grid focused, and the
    // pending events are handled before a test begins.
    QApplication::setActiveWindow(form.get());
    grid->setFocus();
    QApplication::processEvents();
  }
  void TearDown() override {
    // Taken down from the user's end inwards: the form destroys the grid while its data source
    // still exists, then the source goes before the table and the table before its connection.
    form.reset();
    source.reset();
    table.reset();
    conn.reset();
    scopedPresenter.reset();
    DatabaseTest::TearDown();
  }
  // Looked up at each call because columns can be moved or replaced during a test.
  int Col(const char* name) const { return grid->IndiceColonna(name); }
  QString LastMessage() const { return presenter->Shown().empty() ? QString() : presenter->Shown().back().text; }
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(grid, Qt::Key(key), mods);
    QApplication::processEvents();
  }

  std::unique_ptr<TXDatabase> conn;
  std::unique_ptr<TXTable> table;
  std::unique_ptr<TDataSource> source;
  std::unique_ptr<QWidget> form;
  // Plain pointers, since the form is the parent of both widgets and deletes them.
  TKDBGriglia* grid = nullptr;
  QLineEdit* after = nullptr;
  std::shared_ptr<TRecordingMessagePresenter> presenter;
  std::unique_ptr<ScopedMessagePresenter> scopedPresenter;
};

TEST_P(GridTest, ModelFollowsTheDataSetBothWaysWithoutResets) {
  TKDBGridModel* m = grid->Model();
  // A reset would make the view drop its current cell and selection, so each change must reach the
  // view as a finer notification. The count is checked after navigation and again after inserting,
  // deleting and filtering.
  QSignalSpy resets(m, &QAbstractItemModel::modelReset);
  EXPECT_EQ(m->rowCount(), 1000);
  // Reading a distant row must not move the dataset, which is why the record number is still 1
  // afterwards.
  EXPECT_EQ(m->data(m->index(499, Col("Codice")), Qt::DisplayRole).toString(), "C0500");
  EXPECT_EQ(table->RecNo(), 1);
  grid->setCurrentIndex(m->index(0, Col("Descrizione")));
  Key(Qt::Key_Down);
  EXPECT_EQ(table->RecNo(), 2);
  Key(Qt::Key_PageDown);
  EXPECT_GT(table->RecNo(), 3);
  table->Next();
  // Grid rows count from zero and record numbers from one.
  EXPECT_EQ(grid->currentIndex().row(), table->RecNo() - 1);
  // An angle of -240 is two standard wheel steps of 120, and each step advances the dataset by one
  // record.
  QWheelEvent wheel(QPointF(50, 50), grid->mapToGlobal(QPointF(50, 50)), {}, QPoint(0, -240), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  const int before = table->RecNo();
  QApplication::sendEvent(grid->viewport(), &wheel);
  EXPECT_EQ(table->RecNo(), before + 2);
  for (int i = 0; i < 50; ++i) grid->verticalScrollBar()->setValue(i * 10);
  table->Last();
  EXPECT_EQ(grid->currentIndex().row(), 999);
  EXPECT_EQ(resets.count(), 0);

  // Editing shows the edit buffer on the current row.
  table->First();
  table->Edit();
  table->FieldByName("Descrizione")->SetAsString("Cambiata");
  EXPECT_EQ(m->data(m->index(0, Col("Descrizione")), Qt::DisplayRole).toString(), "Cambiata");
  table->Cancel();
  EXPECT_EQ(m->data(m->index(0, Col("Descrizione")), Qt::DisplayRole).toString(), "Articolo 1");

  // The new row is counted as soon as it is appended, so posting must not add another. C9999 sorts
  // after C1000 and therefore stays in the last row, index 1000.
  table->Append();
  EXPECT_EQ(m->rowCount(), 1001);
  table->FieldByName("Codice")->SetAsString("C9999");
  table->FieldByName("Descrizione")->SetAsString("Nuovo");
  table->Post();
  EXPECT_EQ(m->rowCount(), 1001);
  EXPECT_EQ(m->data(m->index(1000, Col("Codice")), Qt::DisplayRole).toString(), "C9999");
  EXPECT_EQ(grid->currentIndex().row(), 1000);
  table->Delete();
  EXPECT_EQ(m->rowCount(), 1000);
  // The filter keeps C0003 and C0004; "Mario Rossi" does not begin with the text, so the second
  // row is C0004.
  table->SetFilter("Descrizione LIKE 'Rossi%'");
  table->SetFiltered(true);
  EXPECT_EQ(m->rowCount(), 2);
  EXPECT_EQ(m->data(m->index(1, Col("Codice")), Qt::DisplayRole).toString(), "C0004");
  table->SetFiltered(false);
  EXPECT_EQ(m->rowCount(), 1000);
  EXPECT_EQ(resets.count(), 0);
}

// Columns without a designed width open wide enough for their heading and
// their values, at the first open and after a reopen.
TEST_P(GridTest, AutomaticColumnsFitTheirHeadingsAndValues) {
  // The first pass measures the table as the fixture opened it, the second after closing and
  // reopening.
  for (const bool riaperta : {false, true}) {
    SCOPED_TRACE(riaperta ? "riaperta" : "prima apertura");
    if (riaperta) {
      table->Close();
      table->Open();
      QApplication::processEvents();
    }
    ASSERT_TRUE(grid->Model()->AutomaticColumns());
    // Headings and cells may use different fonts, so each is measured with its own.
    const QFontMetrics intestazione(grid->horizontalHeader()->font()), celle(grid->font());
    for (int i = 0; i < grid->ColumnCount(); ++i) {
      if (grid->isColumnHidden(i)) continue;
      const QString titolo = grid->Model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
      EXPECT_GT(grid->columnWidth(i), intestazione.horizontalAdvance(titolo)) << titolo.toStdString();
    }
    EXPECT_GT(grid->columnWidth(Col("Descrizione")), celle.horizontalAdvance(QStringLiteral("Rossi S.p.A.")));
  }
}

TEST_P(GridTest, RecordCommands) {
  // Esc while editing cancels.
  table->Edit();
  table->FieldByName("Descrizione")->SetAsString("X");
  Key(Qt::Key_Escape);
  EXPECT_EQ(table->State(), dsBrowse);
  EXPECT_EQ(table->FieldByName("Descrizione")->AsString(), "Articolo 1");

  // Ctrl+Del answered No keeps the record; with several rows selected nothing is asked.
  presenter->QueueAnswer(mrNo);
  Key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(LastMessage(), "Eliminare il record corrente?");
  EXPECT_EQ(table->RecordCount(), 1000);
  grid->SetMultiSelezione(true);
  grid->selectRow(0);
  // Adds the second row to the selection instead of replacing the first, so two rows are selected
  // when the key arrives.
  grid->selectionModel()->select(grid->Model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  presenter->Clear();
  Key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_TRUE(presenter->Shown().empty());
  grid->SetMultiSelezione(false);
  // Returns to one current cell, so the commands that follow do not meet a multiple selection.
  grid->setCurrentIndex(grid->Model()->index(0, 0));

  // F4 with atAppend appends at the end; F10 posts.
  grid->NewRecordActionType = atAppend;
  Key(Qt::Key_F4);
  EXPECT_EQ(table->State(), dsInsert);
  // With 1,000 records the appended row has the zero-based index 1000.
  EXPECT_EQ(grid->Model()->CurrentRow(), 1000);
  table->FieldByName("Codice")->SetAsString("C9998");
  Key(Qt::Key_F10);
  EXPECT_EQ(table->State(), dsBrowse);
  EXPECT_EQ(table->RecordCount(), 1001);

  // Ctrl+F8 leaves the grid.
  grid->setFocus();
  Key(Qt::Key_F8, Qt::ControlModifier);
  // The edit was created after the grid in the same form, which makes it the next stop for the
  // focus.
  EXPECT_TRUE(after->hasFocus());
  grid->setFocus();

  // F9 on the memo column: the message, no find dialog.
  grid->setCurrentIndex(grid->Model()->index(0, Col("_Nota")));
  Key(Qt::Key_F9);
  EXPECT_EQ(LastMessage(), "Impossibile effettuare la ricerca sul campo selezionato!");
  EXPECT_EQ(grid->DialogoRicerca(), nullptr);

  // A read-only dataset: Ctrl+Del does nothing.
  table->SetReadOnly(true);
  presenter->Clear();
  Key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_TRUE(presenter->Shown().empty());
}

TEST_P(GridTest, FindOnTheCurrentColumn) {
  // The current column decides where the search looks, so it is set before F9 opens the dialog.
  grid->setCurrentIndex(grid->Model()->index(0, Col("Descrizione")));
  Key(Qt::Key_F9);
  ASSERT_NE(grid->DialogoRicerca(), nullptr);
  EXPECT_EQ(grid->Model()->HighlightedColumn(), Col("Descrizione"));
  grid->TrovaSuccessivo("*Rossi", false, false);
  EXPECT_EQ(table->FieldByName("Codice")->AsString(), "C0002");
  // Each search starts after the current record: from C0001 it stops at C0002, and repeated from
  // there it moves on to C0003.
  grid->TrovaSuccessivo("*Rossi", false, false);
  EXPECT_EQ(table->FieldByName("Codice")->AsString(), "C0003");
  table->First();
  grid->TrovaSuccessivo("Rossi", false, false);
  EXPECT_EQ(table->FieldByName("Codice")->AsString(), "C0003");
  table->First();
  // Whole-word search passes over "Rossi S.p.A." in C0003 and stops at C0004, whose value is
  // exactly "Rossi".
  grid->TrovaSuccessivo("Rossi", false, true);
  EXPECT_EQ(table->FieldByName("Codice")->AsString(), "C0004");
  // At the end Yes restarts from the first row.
  presenter->QueueAnswer(mrYes);
  // C0004 is current and no later row matches, so the match in C0003 can only be reached through
  // the restart.
  grid->TrovaSuccessivo("rossi s.p.a.", false, true);
  EXPECT_EQ(LastMessage(), "Raggiunta la fine del file, ricominciare dall'inizio?");
  EXPECT_EQ(table->FieldByName("Codice")->AsString(), "C0003");
  // Nothing after one restart: the message.
  presenter->QueueAnswer(mrYes);
  // The search asks once; reaching the end a second time gives the message and leaves the record
  // where it was, instead of circling forever.
  grid->TrovaSuccessivo("Bianchi", false, false);
  EXPECT_EQ(LastMessage(), "Impossibile trovare il valore indicato!");
  EXPECT_EQ(table->FieldByName("Codice")->AsString(), "C0003");
  // Closing must clear both the dialog pointer and the highlighted column, with -1 for none, while
  // the record and column reached by the search stay current.
  grid->DialogoRicerca()->close();
  QApplication::processEvents();
  EXPECT_EQ(grid->DialogoRicerca(), nullptr);
  EXPECT_EQ(grid->Model()->HighlightedColumn(), -1);
  EXPECT_EQ(table->RecNo(), 3);
  EXPECT_EQ(grid->currentIndex().column(), Col("Descrizione"));
}

TEST_P(GridTest, CornerMenuColumnsAndLayout) {
  QMenu* shown = nullptr;
  // Catches the menu instead of opening it, since an open popup would wait for input.
  grid->MostraMenu = [&](QMenu* m, const QPoint&) { shown = m; };
  auto* corner = grid->findChild<QAbstractButton*>();
  ASSERT_NE(corner, nullptr);
  QTest::mouseClick(corner, Qt::LeftButton);
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(grid->ExcelMenuItem->isEnabled());
  EXPECT_FALSE(grid->FilterMenuItem->isEnabled());  // ogFiltro is off by default
  EXPECT_TRUE(grid->ColumnsMenuItem->isEnabled());
  grid->Opzioni |= ogFiltro;
  grid->Esportazioni = egAppunti;
  // The items are enabled or disabled when the menu is opened, so the changed options show only
  // after a second click. With egAppunti as the sole export, the spreadsheet item goes off.
  QTest::mouseClick(corner, Qt::LeftButton);
  EXPECT_TRUE(grid->FilterMenuItem->isEnabled());
  EXPECT_FALSE(grid->ExcelMenuItem->isEnabled());
  // Without the row indicator: the inherited handling (select all), no menu.
  shown = nullptr;
  grid->SetIndicatoreRiga(false);
  QTest::mouseClick(corner, Qt::LeftButton);
  EXPECT_EQ(shown, nullptr);

  // The column dialog: no system fields, "_Nota" as "Nota"; unchecking hides.
  QStringList captions;
  // Plays the user on the dialog the grid has already filled: it notes the captions, unchecks one
  // column and accepts.
  grid->EseguiDialogo = [&](QDialog* d) {
    auto* list = d->findChild<QListWidget*>("Colonne");
    for (int i = 0; i < list->count(); ++i) {
      captions << list->item(i)->text();
      if (list->item(i)->text() == "Importo") list->item(i)->setCheckState(Qt::Unchecked);
    }
    return int(QDialog::Accepted);
  };
  grid->NascondiScopri();
  // FlStatoTrf and BRVRowVersion are missing from the list because they count as system fields.
  EXPECT_EQ(captions, QStringList({"Codice", "Descrizione", "Importo", "Nota"}));
  EXPECT_FALSE(grid->ColonnaVisibile(Col("Importo")));

  // The layout written and read back; the restore without designed columns.
  grid->setColumnWidth(Col("Descrizione"), 123);
  XIniText ini;
  grid->SalvaConfigurazione(ini, "DBGriglia");
  // The restore shows Importo again and the next step changes the width to 50, so the hidden
  // column and the 123 checked below can only come from the layout read back.
  grid->RipristinaColonnePredefinite();
  EXPECT_TRUE(grid->ColonnaVisibile(Col("Importo")));
  grid->setColumnWidth(Col("Descrizione"), 50);
  grid->LeggiConfigurazione(ini, "DBGriglia");
  EXPECT_FALSE(grid->ColonnaVisibile(Col("Importo")));
  EXPECT_EQ(grid->columnWidth(Col("Descrizione")), 123);

  // Designed columns: the restore brings back order, width and visibility.
  grid->SetColonne({{"Descrizione", 200, true}, {"Codice", 80, true}});
  // Puts Codice first and then hides it, so the restore has both an order and a visibility to
  // undo.
  grid->Model()->MoveColumn(1, 0);
  grid->ImpostaColonnaVisibile("Codice", false);
  grid->RipristinaColonnePredefinite();
  ASSERT_EQ(grid->ColumnCount(), 2);
  EXPECT_EQ(Col("Descrizione"), 0);
  EXPECT_TRUE(grid->ColonnaVisibile(Col("Codice")));
  EXPECT_EQ(grid->columnWidth(0), 200);
}

// A hidden column's width in the layout: the one it had when it went from
// shown to hidden, on every path; forgotten once it is shown again.
TEST_P(GridTest, HiddenColumnKeepsTheWidthItHadWhenHidden) {
  auto dialogChecks = [&](bool importo) {
    // The wanted state is captured by value because the grid keeps this function after the helper
    // has returned.
    grid->EseguiDialogo = [importo](QDialog* d) {
      auto* list = d->findChild<QListWidget*>("Colonne");
      for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == "Importo") list->item(i)->setCheckState(importo ? Qt::Checked : Qt::Unchecked);
      return int(QDialog::Accepted);
    };
    grid->NascondiScopri();
  };
  // This layout stores the width first and then 1 for shown or 0 for hidden, as in "97,1".
  auto written = [&] {
    XIniText ini;
    grid->ScriviLayout(ini, "Layout");
    return ini.ReadString("Layout", "Importo");
  };
  // An earlier hide by the setter at 141, shown again through the dialog.
  grid->setColumnWidth(Col("Importo"), 141);
  grid->ImpostaColonnaVisibile("Importo", false);
  EXPECT_EQ(written(), "141,0");
  dialogChecks(true);
  ASSERT_TRUE(grid->ColonnaVisibile(Col("Importo")));
  // Resized and hidden through the dialog: its width then.
  grid->setColumnWidth(Col("Importo"), 133);
  dialogChecks(false);
  ASSERT_FALSE(grid->ColonnaVisibile(Col("Importo")));
  EXPECT_EQ(written(), "133,0");
  dialogChecks(true);
  grid->setColumnWidth(Col("Importo"), 97);
  EXPECT_EQ(written(), "97,1");
  // Through a layout read back, then hidden by the setter.
  XIniText ini;
  // The width read from the layout becomes the column's own, and it is what hiding must then
  // remember.
  ini.WriteString("Layout", "Importo", "88,1");
  grid->LeggiLayout(ini, "Layout");
  grid->ImpostaColonnaVisibile("Importo", false);
  EXPECT_EQ(written(), "88,0");
}

TEST_P(GridTest, TitleClickSortsWithTheMark) {
  // Removes the order by code, so the dataset starts without a sort and the first title click sets
  // one.
  table->SetIndexFieldNames("");
  grid->Opzioni |= ogOrdinamento;
  auto* header = static_cast<TKDBGridHeader*>(grid->horizontalHeader());
  // Paints the header into an image and samples one pixel just below the top of the mark's
  // rectangle, at its centre; a grey level under 64 counts as a drawn mark.
  auto markDark = [&](int col) {
    QImage img(header->size(), QImage::Format_ARGB32);
    img.fill(Qt::white);
    header->viewport()->render(&img);
    const QRect r = header->SortMarkRect(col);
    return qGray(img.pixel(r.center().x(), r.top() + 1)) < 64;
  };
  const int d = Col("Descrizione");
  EXPECT_FALSE(markDark(d));
  // Ten pixels into the section stays away from its border, where a press would resize the column.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(d) + 10, 5));
  EXPECT_EQ(table->SortType(), dstAscending);
  EXPECT_EQ(table->FieldByName("Descrizione")->AsString(), "Articolo 1");
  EXPECT_TRUE(markDark(d));
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(d) + 10, 5));
  EXPECT_EQ(table->SortType(), dstDescending);
  // "Vite" sorts after the other descriptions, so it leads once the direction is reversed.
  EXPECT_EQ(grid->Model()->data(grid->Model()->index(0, d), Qt::DisplayRole).toString(), "Vite \"M6\"");
  EXPECT_TRUE(markDark(d));
  EXPECT_FALSE(markDark(Col("Codice")));
}

TEST_P(GridTest, DrawingEventChoosesTheCellColours) {
  // The view colours the row of C0003 and draws every cell the default way.
  std::set<int> rows;
  // The handler only sets brush and pen; the default drawing it then calls must take its
  // background and text colour from them.
  grid->OnDrawColumnCell = [&](QPainter* canvas, const QRect& rect, int riga, int dataCol, TXField* column,
                               QStyle::State state) {
    rows.insert(riga);
    if (grid->ValoreCampo(riga, "Codice").toString() == "C0003") {
      canvas->setBrush(QColor(0, 255, 255));
      canvas->setPen(QColor(255, 0, 0));
    }
    grid->XDefaultDrawColumnCell(canvas, rect, riga, dataCol, column, state);
  };
  // Keeps the selection colour on row 0, away from rows 2 and 3, whose colours are compared.
  grid->setCurrentIndex(grid->Model()->index(0, Col("Codice")));
  QImage img(grid->viewport()->size(), QImage::Format_ARGB32);
  img.fill(Qt::black);
  grid->viewport()->render(&img);
  EXPECT_TRUE(rows.count(0) && rows.count(2) && !rows.count(900));
  auto cell = [&](int row, const char* col) { return grid->visualRect(grid->Model()->index(row, Col(col))); };
  auto reddish = [&](const QRect& r) {  // text pixels in the red pen (antialiased)
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) {
        const QColor c = img.pixelColor(x, y);
        // Text edges blend with the cyan background, so a pixel counts when red clearly dominates
        // and need not be pure red.
        n += c.red() > 200 && c.green() < 160 && c.blue() < 160 && c.green() + 20 < c.red();
      }
    return n;
  };
  const QRect coloured = cell(2, "Descrizione");
  // One pixel from the left edge lies before the text, so the sample shows only the background.
  EXPECT_EQ(img.pixel(coloured.left() + 1, coloured.center().y()), qRgb(0, 255, 255));
  EXPECT_GT(reddish(coloured), 10);  // the text in the pen's colour
  // Another row keeps the default: the base colour, text not red.
  const QRect plain = cell(3, "Descrizione");
  EXPECT_EQ(QColor(img.pixel(plain.left() + 1, plain.center().y())), grid->palette().color(QPalette::Base));
  EXPECT_EQ(reddish(plain), 0);
  // The current cell comes in the selection colour.
  const QRect current = cell(0, "Codice");
  EXPECT_EQ(QColor(img.pixel(current.left() + 1, current.center().y())),
            grid->palette().color(QPalette::Active, QPalette::Highlight));
  // The text of a left-aligned column starts one pixel further than the standard drawing.
  grid->OnDrawColumnCell = nullptr;
  QImage std(grid->viewport()->size(), QImage::Format_ARGB32);
  std.fill(Qt::black);
  grid->viewport()->render(&std);
  // Scans column by column from the left and returns the distance of the first dark pixel from the
  // cell's edge, or -1 for a cell without any.
  auto firstInk = [&](const QImage& i, const QRect& r) {
    for (int x = r.left(); x <= r.right(); ++x)
      for (int y = r.top(); y <= r.bottom(); ++y)
        if (qGray(i.pixel(x, y)) < 128) return x - r.left();
    return -1;
  };
  const int ours = firstInk(img, plain), standard = firstInk(std, plain);
  // Rules out the -1 result, with which the comparison of the two offsets would say nothing about
  // the text.
  EXPECT_GT(standard, 0);
  EXPECT_EQ(ours, standard + 1);
}

TEST_P(GridTest, CopyToClipboardAndSpreadsheet) {
  // The row version is included as a visible column so that its absence from the copied header
  // proves the exclusion.
  grid->SetColonne(
      {{"Codice", 60, true}, {"Descrizione", 100, true}, {"_Nota", 100, true}, {"BRVRowVersion", 40, true}});
  table->SetRecNo(7);
  table->Edit();
  // Copying is refused while a record is being edited and works again once the edit is cancelled.
  EXPECT_FALSE(grid->CopiaInAppunti(true));
  table->Cancel();
  ASSERT_TRUE(grid->CopiaInAppunti(true));
  EXPECT_EQ(LastMessage().left(33), "I dati sono disponibili negli app");
  const QString text = QApplication::clipboard()->text();
  const QStringList lines = text.split("\r\n");
  EXPECT_EQ(lines[0], "Codice\tDescrizione\t_Nota");
  EXPECT_TRUE(lines.contains("C0005\tVite 'M6'\tnota"));
  // The copy covers every record, yet the dataset must be back on the one that was current.
  EXPECT_EQ(table->RecNo(), 7);

  // For the spreadsheet: the memo quoted, without CR.
  grid->ApriFile = [](const QString&) { return true; };
  ASSERT_TRUE(grid->CopiaInExcel(true));
  EXPECT_TRUE(QApplication::clipboard()->text().contains("C0001\tArticolo 1\t\"riga 1\nriga 2\"\r\n"))
      << QApplication::clipboard()->text().left(120).toStdString();
  EXPECT_EQ(table->RecNo(), 7);
  // The file holds the values, the code column in the text style.
  int err = 0;
  // An xlsx file is a zip archive, so its parts can be read directly without a spreadsheet
  // program.
  zip_t* z = zip_open(QFile::encodeName(grid->UltimoFileExcel()).constData(), ZIP_RDONLY, &err);
  ASSERT_NE(z, nullptr);
  // A missing part gives an empty array, so the content checks below fail instead of reading
  // through a null handle.
  auto readEntry = [&](const char* name) {
    QByteArray out;
    zip_file_t* f = zip_fopen(z, name, 0);
    if (!f) return out;
    char buf[65536];
    zip_int64_t n;
    while ((n = zip_fread(f, buf, sizeof buf)) > 0) out.append(buf, int(n));
    zip_fclose(f);
    return out;
  };
  const QByteArray strings = readEntry("xl/sharedStrings.xml");
  const QByteArray sheet = readEntry("xl/worksheets/sheet1.xml");
  const QByteArray styles = readEntry("xl/styles.xml");
  zip_close(z);
  EXPECT_TRUE(strings.contains("C0500"));
  // The line break inside the cell may be stored as it is or as a character reference; both mean
  // the same in XML.
  EXPECT_TRUE(strings.contains("riga 1\nriga 2") || strings.contains("riga 1&#10;riga 2"))
      << strings.left(400).constData();
  // The "@" format marks cells as text, which keeps a spreadsheet from reading codes as numbers.
  EXPECT_TRUE(styles.contains("formatCode=\"@\""));
  EXPECT_TRUE(sheet.contains("<col min=\"1\" max=\"1\""));

  // No program opens it: the message names the file written.
  grid->ApriFile = [](const QString&) { return false; };
  EXPECT_FALSE(grid->CopiaInExcel(true));
  EXPECT_EQ(LastMessage(), "Il foglio di calcolo è stato salvato nel file " + grid->UltimoFileExcel() +
                               ", ma nessun programma lo ha aperto.");
  EXPECT_TRUE(QFile::exists(grid->UltimoFileExcel()));
  // A title ending in a full stop names the file without a double dot.
  const QString title = grid->window()->windowTitle();
  grid->window()->setWindowTitle("Listino prezzi.");
  grid->ApriFile = [](const QString&) { return true; };
  // The full stop of the title is dropped before the extension is added, giving "Listino
  // prezzi.xlsx" and not "Listino prezzi..xlsx".
  ASSERT_TRUE(grid->CopiaInExcel(true));
  EXPECT_TRUE(grid->UltimoFileExcel().endsWith("/Listino prezzi.xlsx")) << grid->UltimoFileExcel().toStdString();
  grid->window()->setWindowTitle(title);

  // An empty dataset gives the header line alone.
  table->SetFilter("Codice = 'nessuno'");
  table->SetFiltered(true);
  ASSERT_TRUE(grid->CopiaInAppunti(true));
  EXPECT_EQ(QApplication::clipboard()->text(), "Codice\tDescrizione\t_Nota\r\n");
}

// The parameterised tests above run only through this instantiation, which supplies the backends.
TAVO_INSTANTIATE_BACKENDS(GridTest);

}  // namespace
