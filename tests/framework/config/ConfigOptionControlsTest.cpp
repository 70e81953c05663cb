// The configuration editor's generated option controls, offscreen: on test
// descriptors of a temporary folder and on the DEMO company's sections.
#include "ConfigTestSupport.h"
#include "framework/config/ConfigOptionControls.h"
#include "framework/controls/KDBEdit.h"
#include "framework/controls/KDBFieldControls.h"
#include "framework/controls/kCtrls.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XFields.h"
#include "framework/data/XMemTable.h"
#include "support/CompanyDatabase.h"

#include <QApplication>
#include <QFile>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace tavotest;

using configtest::kClasses1to5;

// A window with the scroll box, the memory table and the generated controls.
struct EditorWindow {
  // Members are destroyed in reverse order: the controls go first, then the data source, the table
  // and last the window. Keep the declarations in this order, so that the controls do not outlive
  // what they were built on.
  QWidget window;
  // Owned by the window as its Qt parent, so it is not deleted here.
  QScrollArea* scroll = new QScrollArea(&window);
  TXMemTable table;
  std::unique_ptr<TDataSource> source;
  int changes = 0;
  std::unique_ptr<TConfigOptionControls> controls;

  // Opens the table on the descriptor but creates no controls. Tests call CreaCampi themselves,
  // which lets them set field values first.
  EditorWindow(TXDatabase* db, const QString& descriptor) {
    window.resize(1000, 600);
    scroll->setGeometry(0, 0, 900, 560);
    // Database and descriptor name have to be in place before Open.
    table.SetDatabase(db);
    table.SetTableName(descriptor);
    table.Open();
    source = std::make_unique<TDataSource>(&table);
    controls =
        std::make_unique<TConfigOptionControls>(scroll, &table, source.get(), kClasses1to5, db, [this] { ++changes; });
    window.show();
  }
  template <class T>
  T* Child(const QString& name) const {
    // Looks only at direct children of the content widget. The result is null if the name is
    // missing or belongs to a widget of another type.
    return controls->Contenuto()->findChild<T*>(name, Qt::FindDirectChildrenOnly);
  }
};

void WriteFile(const QString& path, const QString& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // The UTF-8 byte order mark goes in front of the text.
  f.write("\xEF\xBB\xBF");
  f.write(text.toUtf8());
}

TEST(ConfigOptionControls, ControlsOfATestDescriptor) {
  QTemporaryDir dir;
  // One option for each kind of control, two whose names clash and one of a hidden class. The last
  // line supplies the values of the FlTipo list.
  WriteFile(dir.filePath("CFG_TEST01_P.defm"),
            "_VERSIONE_=1\n"
            "Sezione=0|60|0|1|0|0|||0|0|0|0|0|||||Prova\n"
            "FlSwitch=2|0|0|1|1|0|||0|3|1|0|0||0|||Interruttore\n"
            "FlTipo=2|0|0|1|1|0|||0|2|1|3|0||0|||Tipo\n"
            "Note=7|0|0|1|1|0|||0|0|1|0|0|||||Note\n"
            "DataInizio=6|0|0|1|1|0|||0|0|1|0|0|||||Data inizio\n"
            "Testo=0|255|0|1|1|0|||0|0|1|0|0|||||Testo lungo\n"
            "Prezzo=8|0|4|1|1|0|||7|0|2|0|0||0|||Prezzo\n"
            "Cambio=8|0|6|1|1|0|||5|0|2|0|0||0|||Cambio\n"
            "Nota A=0|20|0|1|1|0|||0|0|3|0|0|||||Nota A\n"
            "Nota_A=0|20|0|1|1|0|||0|0|3|0|0|||||Nota A bis\n"
            "Nascosta=0|20|0|1|1|0|||0|0|6|0|0|||||Nascosta\n"
            "FlTipo.ElencoValori=0=Primo|1=Secondo\n");
  TXDatabase db;  // only finds nothing in the dictionary
  // The descriptor is named by its full path without the .defm extension.
  EditorWindow w(&db, dir.filePath("CFG_TEST01_P"));
  ASSERT_TRUE(w.controls->CreaCampi());

  auto* ch = w.Child<TKDBCheckBox>("chFlSwitch");
  ASSERT_NE(ch, nullptr);
  EXPECT_EQ(ch->text(), "Interruttore");
  // Focus changes need an active window; the clicks below depend on them.
  QApplication::setActiveWindow(&w.window);
  // Clicks the box, then moves the focus to another control and lets the events run, so that the
  // field is read only after the box has been left.
  const auto clickAndLeave = [&] {
    ch->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(ch, Qt::LeftButton);
    w.Child<TKDBEdit>("edTesto")->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
  };
  clickAndLeave();
  EXPECT_EQ(w.table.FieldByName("FlSwitch")->AsString(), "1");
  clickAndLeave();
  EXPECT_EQ(w.table.FieldByName("FlSwitch")->AsString(), "0");

  auto* list = w.Child<TKComboBox>("cbFlTipo");
  ASSERT_NE(list, nullptr);
  EXPECT_FALSE(list->isEditable());
  // The list shows the part after "=", so "0=Primo" appears as "Primo".
  EXPECT_EQ(list->Items(), (QStringList{"Primo", "Secondo"}));

  // The real font varies between machines, so the expected memo width of 30 M is measured with the
  // font of the content widget.
  const int m = QFontMetrics(w.controls->Contenuto()->font()).horizontalAdvance('M');
  ASSERT_NE(w.Child<TKDBMemo>("mmNote"), nullptr);
  EXPECT_EQ(w.Child<TKDBMemo>("mmNote")->width(), 30 * m);
  EXPECT_EQ(w.Child<TKDBEdit>("edDataInizio")->width(), 70);
  const QWidget* testo = w.Child<TKDBEdit>("edTesto");
  // The planner's rule on a live widget: the right edge ends 30 pixels before that of the scroll
  // box.
  EXPECT_EQ(testo->x() + testo->width(), w.scroll->width() - 30);
  EXPECT_EQ(w.Child<TKDBEdit>("edPrezzo")->Formato(), fnPrezzoES);
  EXPECT_EQ(w.Child<TKDBEdit>("edCambio")->Formato(), fnCambio);

  ASSERT_NE(w.Child<TKDBEdit>("edNota_A"), nullptr);
  // The space in "Nota A" becomes an underscore, so the later "Nota_A" gets the suffix.
  ASSERT_NE(w.Child<TKDBEdit>("edNota_A_01"), nullptr);
  auto* label = w.Child<TKLabel>("lblNota_A");
  ASSERT_NE(label, nullptr);
  ASSERT_NE(w.Child<TKLabel>("lblNota_A_01"), nullptr);
  EXPECT_EQ(label->text(), "Nota A:");
  EXPECT_TRUE(label->alignment() & Qt::AlignRight);
  EXPECT_EQ(label->x() + label->width(), 200 - 4);
  EXPECT_EQ(label->FocusControl(), w.Child<TKDBEdit>("edNota_A"));

  EXPECT_EQ(w.Child<QWidget>("edNascosta"), nullptr);  // class 6 stays off the screen

  // Removes the generated widgets and the description entries together. The pointers fetched above
  // must not be used after this call.
  w.controls->PulisciCampi();
  EXPECT_TRUE(w.controls->Contenuto()->findChildren<QWidget*>().isEmpty());
  EXPECT_TRUE(w.controls->Descrizioni().empty());
}

TEST(ConfigOptionControls, ASectionOfHiddenOptionsGivesNoControl) {
  QTemporaryDir dir;
  WriteFile(dir.filePath("CFG_TEST02_P.defm"),
            "_VERSIONE_=1\nSezione=0|60|0|1|0|0|||0|0|0|0|0|||||Prova\n"
            "A=0|20|0|1|1|0|||0|0|6|0|0|||||A\nB=2|0|0|1|1|0|||0|0|0|0|0||0|||B\n");
  TXDatabase db;
  EditorWindow w(&db, dir.filePath("CFG_TEST02_P"));
  // Classes 6 and 0 leave nothing to show, and CreaCampi reports that by returning false.
  EXPECT_FALSE(w.controls->CreaCampi());
  EXPECT_TRUE(w.controls->Contenuto()->findChildren<QWidget*>().isEmpty());
}

class ConfigOptionControlsDemoTest : public CompanyDatabaseTest {};

TEST_P(ConfigOptionControlsDemoTest, DescriptionsOfCodes) {
  if (!company) return;
  EditorWindow w(company.get(), "CFG_SFVB01_P");
  ASSERT_TRUE(w.controls->CreaCampi());
  auto* pagamento = w.Child<TKDBEdit>("edIdPagamento");
  ASSERT_NE(pagamento, nullptr);
  const auto& entries = w.controls->Descrizioni();
  // Gives null for a field without a description. The cast makes both returns the same type, which
  // the lambda needs.
  const auto entry = [&entries](const QString& campo) {
    for (const auto& d : entries)
      if (d.Campo == campo) return d.Etichetta.data();
    return static_cast<TKEdit*>(nullptr);
  };
  TKEdit* box = entry("IdPagamento");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isReadOnly());
  EXPECT_GT(box->width(), 3);  // the first update gives the empty option its width

  // The count is compared with this one and not with a fixed number, since creating the controls
  // may already have reported changes.
  const int before = w.changes;
  QApplication::setActiveWindow(&w.window);
  pagamento->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  // Typing alone is not what is checked: the code is read from the field once the focus has moved
  // on to the next control.
  QTest::keyClicks(pagamento, "RB30");
  w.Child<TKDBEdit>("edIdListino")->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  EXPECT_EQ(w.table.FieldByName("IdPagamento")->AsString(), "RB30");
  EXPECT_EQ(box->text(), "Ricevuta bancaria 30 gg f.m.");
  EXPECT_GT(w.changes, before);
  const int width = box->width();
  EXPECT_GT(width, 3);

  // Values set on the field directly must update the box as well, without any focus change. An
  // unknown code empties it.
  w.table.FieldByName("IdPagamento")->SetAsString("ZZZZ");
  EXPECT_EQ(box->text(), "");
  // A valid code goes in first; after ZZZZ the box was already empty, and clearing the option
  // would prove nothing. The box keeps its width and stays visible.
  w.table.FieldByName("IdPagamento")->SetAsString("RB30");
  w.table.FieldByName("IdPagamento")->SetAsString("");
  EXPECT_EQ(box->text(), "");
  EXPECT_EQ(box->width(), width);
  EXPECT_TRUE(box->isVisible());
  w.controls->PulisciCampi();

  // An integer code: the warehouse of the order import.
  EditorWindow r(company.get(), "CFG_SFVR01_P");
  // Set before the controls exist, so the description must come from their first update and not
  // from a later change.
  r.table.FieldByName("IdMagazzino")->SetAsString("1");
  ASSERT_TRUE(r.controls->CreaCampi());
  TKEdit* magazzino = nullptr;
  for (const auto& d : r.controls->Descrizioni())
    if (d.Campo == "IdMagazzino") magazzino = d.Etichetta;
  ASSERT_NE(magazzino, nullptr);
  EXPECT_EQ(magazzino->text(), "Magazzino sede");
  r.controls->PulisciCampi();
}

TEST_P(ConfigOptionControlsDemoTest, ACodeWithoutSearchFileHidesItsBox) {
  if (!company) return;
  QTemporaryDir dir;
  // The option asks for a description, but its search file, NonEsiste, does not exist.
  WriteFile(dir.filePath("CFG_TEST03_P.defm"),
            "_VERSIONE_=1\nSezione=0|60|0|1|0|0|||0|0|0|0|0|||||Prova\n"
            "IdNessuno=0|20|0|1|1|0|||0|0|1|1|0|||NonEsiste|NonEsiste|Codice\n");
  EditorWindow w(company.get(), dir.filePath("CFG_TEST03_P"));
  // With a value in the option, the hidden box cannot be put down to an empty code.
  w.table.FieldByName("IdNessuno")->SetAsString("X1");
  ASSERT_TRUE(w.controls->CreaCampi());
  // The entry stays in the list although its box is hidden and shrunk to 3 pixels. The assertion
  // also guards the front() below.
  ASSERT_EQ(w.controls->Descrizioni().size(), 1u);
  TKEdit* box = w.controls->Descrizioni().front().Etichetta;
  EXPECT_FALSE(box->isVisible());
  EXPECT_EQ(box->width(), 3);
  w.controls->PulisciCampi();
}

TAVO_INSTANTIATE_BACKENDS(ConfigOptionControlsDemoTest);

}  // namespace
