// Grid filters: the typed filters, the list, and the two dialogs.
#include "framework/data/XDBClient.h"
#include "framework/data/XErrors.h"
#include "framework/data/ui/XTable.Filter.Dialog.h"
#include "framework/data/ui/XTable.Filter.DialogAdd.h"
#include "framework/data/XTable.Filter.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// A client dataset that applies its grid filters from the record-filter hook,
// the way every framework dataset does.
class FilteredSet : public TXCustomClientDataSet {
 public:
  // Public so that the tests can change the list and pass its address to the dialogs.
  TXFilters filters;

 protected:
  void DoAcceptRecord(TDataSet* ds, bool& accept) override {
    TXCustomClientDataSet::DoAcceptRecord(ds, accept);
    // The base class decides first, and a record it refused is not brought back. IsValidFilter
    // takes no record: the filters read the values through the fields they were built with.
    if (accept) accept = filters.IsValidFilter();
  }
};

// Without a time it gives midnight, which matters where dates are compared for equality.
QDateTime At(int y, int m, int d, int h = 0, int n = 0) { return QDateTime(QDate(y, m, d), QTime(h, n)); }

// The five records are chosen for the edges of the comparisons: names that differ in case, numbers
// in steps of five, two dates on one day with and without a time, and one missing date. googletest
// builds a new fixture for each test, so filters do not carry over.
class FilterFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ds.FieldDefs().Add("Nome", ftWideString, 30);
    ds.FieldDefs().Add("Numero", ftInteger);
    ds.FieldDefs().Add("Importo", ftFloat);
    ds.FieldDefs().Add("Data", ftTimeStamp);
    ds.FieldDefs().Add("Note", ftWideMemo);
    ds.FieldDefs().Add("Attivo", ftBoolean);
    // Present to show that this column is not offered for filtering.
    ds.FieldDefs().Add("KPostIN", ftInteger);
    ds.CreateDataSet();
    Add("Rossi", 5, 1.5L, At(2024, 3, 15, 10, 30));
    Add("ROSSO", 10, 10, At(2024, 3, 15));
    Add("Bianchi", 15, 20.25L, At(2024, 3, 16));
    Add("Verdi", 20, 0, QDateTime());
    Add("Neri", 25, 100, At(2024, 1, 1));
    // Appending leaves the cursor at the end, so the tests start from the first record.
    ds.First();
  }

  void Add(const QString& nome, int numero, long double importo, const QDateTime& data) {
    ds.Append();
    ds.FieldByName("Nome")->SetAsString(nome);
    ds.FieldByName("Numero")->SetAsInteger(numero);
    ds.FieldByName("Importo")->SetAsFloat(importo);
    // An invalid date leaves the field unset; the Verdi record relies on this.
    if (data.isValid()) ds.FieldByName("Data")->SetAsDateTime(data);
    ds.Post();
  }

  // Names of the visible records, in order, with the given filters on.
  QStringList Visible() {
    // Switched off first so that switching on is a real change each time and the records are
    // tested against the current list, even when filtering was already on.
    ds.SetFiltered(false);
    ds.SetFiltered(true);
    QStringList out;
    for (ds.First(); !ds.Eof(); ds.Next()) out << ds.FieldByName("Nome")->AsString();
    return out;
  }

  // The field is reached through ds, so a filter built on it reads the current record of ds.
  TXField* F(const char* name) { return ds.FieldByName(QLatin1StringView(name)); }

  FilteredSet ds;
};

TEST_F(FilterFixture, EmptyListAcceptsEveryRecord) {
  EXPECT_TRUE(ds.filters.IsValidFilter());
  EXPECT_EQ(Visible().size(), 5);
}

TEST_F(FilterFixture, IntegerOperatorsWithBetweenBoundsExcludedFromNotBetween) {
  struct Case {
    TXFilterOperatorType op;
    int v1, v2;
    QStringList expected;
  };
  // Operators with a single bound get 0 as the second value, which plays no part in the result.
  // With 10 and 20, the numbers 10, 15 and 20 are between, while 5 and 25 are not.
  const QList<Case> cases = {
      {fotUguale, 10, 0, {"ROSSO"}},
      {fotDiverso, 10, 0, {"Rossi", "Bianchi", "Verdi", "Neri"}},
      {fotMaggiore, 15, 0, {"Verdi", "Neri"}},
      {fotMaggioreUguale, 15, 0, {"Bianchi", "Verdi", "Neri"}},
      {fotMinore, 15, 0, {"Rossi", "ROSSO"}},
      {fotMinoreUguale, 15, 0, {"Rossi", "ROSSO", "Bianchi"}},
      {fotCompresoTra, 10, 20, {"ROSSO", "Bianchi", "Verdi"}},
      // The bounds belong to "Compreso tra", so "Non compreso tra" leaves them out.
      {fotNonCompresoTra, 10, 20, {"Rossi", "Neri"}},
  };
  for (const Case& c : cases) {
    // Filters in the list add up, so without this each case would also be narrowed by the previous
    // ones.
    ds.filters.Clear();
    ds.filters.AddFilter(std::make_unique<TXIntegerFilter>(F("Numero"), c.op, c.v1, c.v2));
    EXPECT_EQ(Visible(), c.expected) << XFilterOperatorCaption(c.op).toStdString();
  }
}

TEST_F(FilterFixture, BetweenAndNotBetweenTogetherAcceptNothing) {
  ds.filters.AddFilter(std::make_unique<TXIntegerFilter>(F("Numero"), fotCompresoTra, 10, 20));
  // Filters on the same column are joined by AND: 15 passes the first and fails this one, 5 does
  // the reverse.
  ds.filters.AddFilter(std::make_unique<TXIntegerFilter>(F("Numero"), fotNonCompresoTra, 10, 20));
  EXPECT_TRUE(Visible().isEmpty());
}

TEST_F(FilterFixture, FloatAndDateComparisons) {
  // Both bounds are stored values and are included. 1.5 and 20.25 are exact in binary, so rounding
  // cannot upset the comparison.
  ds.filters.AddFilter(std::make_unique<TXDoubleFilter>(F("Importo"), fotCompresoTra, 1.5L, 20.25L));
  EXPECT_EQ(Visible(), (QStringList{"Rossi", "ROSSO", "Bianchi"}));

  // A date alone is midnight: the record at 10:30 of that day is not equal.
  ds.filters.Clear();
  ds.filters.AddFilter(std::make_unique<TXDateTimeFilter>(F("Data"), fotUguale, At(2024, 3, 15)));
  EXPECT_EQ(Visible(), QStringList{"ROSSO"});

  // An empty date compares as the date zero.
  ds.filters.Clear();
  // A record without a date is still compared, not left out: Verdi is the only one before 2000.
  ds.filters.AddFilter(std::make_unique<TXDateTimeFilter>(F("Data"), fotMinore, At(2000, 1, 1)));
  EXPECT_EQ(Visible(), QStringList{"Verdi"});
}

TEST_F(FilterFixture, TextComparisonsIgnoreCase) {
  ds.filters.AddFilter(std::make_unique<TXStringFilter>(F("Nome"), fotSimileA, QStringLiteral("ros")));
  EXPECT_EQ(Visible(), (QStringList{"Rossi", "ROSSO"}));

  ds.filters.Clear();
  // Upper case here and lower case above show that both the value and the field are folded.
  ds.filters.AddFilter(std::make_unique<TXStringFilter>(F("Nome"), fotNonSimileA, QStringLiteral("ROS")));
  EXPECT_EQ(Visible(), (QStringList{"Bianchi", "Verdi", "Neri"}));

  ds.filters.Clear();
  // Equality takes the whole text, so ROSSO stays out although it shares the first four letters.
  ds.filters.AddFilter(std::make_unique<TXStringFilter>(F("Nome"), fotUguale, QStringLiteral("rossi")));
  EXPECT_EQ(Visible(), QStringList{"Rossi"});

  ds.filters.Clear();
  // Ignoring case, only Bianchi sorts before "c". By character code every capital letter would
  // come before it and all five names would pass.
  ds.filters.AddFilter(std::make_unique<TXStringFilter>(F("Nome"), fotMinore, QStringLiteral("c")));
  EXPECT_EQ(Visible(), QStringList{"Bianchi"});
}

TEST_F(FilterFixture, ContainsOnANumberRaises) {
  ds.First();
  // Building the filter raises nothing; the operator is refused only when a value is tested. The
  // filter stands outside any list, so it is called directly on the current record.
  TXIntegerFilter filter(F("Numero"), fotSimileA, 1);
  try {
    filter.IsValidValue();
    FAIL() << "no exception";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Tipo non valido per la funzione simile a."));
  }
}

TEST_F(FilterFixture, Descriptions) {
  // The description uses the display label when one is set, as here, and the field name otherwise.
  F("Importo")->SetDisplayLabel(QStringLiteral("Importo totale"));
  // The comma in the format asks for grouping; the output uses the Italian separators, so 1000
  // becomes 1.000.
  F("Numero")->SetDisplayFormat(QStringLiteral("#,##0"));
  struct Case {
    std::unique_ptr<TXAbstractFilter> filter;
    QString text;
  };
  // Case holds a unique_ptr and cannot be copied, so the entries are moved in one by one instead
  // of coming from an initializer list.
  std::vector<Case> cases;
  cases.push_back(
      {std::make_unique<TXStringFilter>(F("Nome"), fotSimileA, QStringLiteral("ros")), "Nome contiene ros"});
  cases.push_back({std::make_unique<TXIntegerFilter>(F("Numero"), fotNonCompresoTra, 1000, 2000),
                   "Numero non compreso tra 1.000 e 2.000"});
  cases.push_back({std::make_unique<TXDoubleFilter>(F("Importo"), fotMaggioreUguale, 2.5L),
                   "Importo totale maggiore o uguale a 2,5"});
  // The time takes part in the comparison but not in the description, which shows the day alone.
  cases.push_back({std::make_unique<TXDateTimeFilter>(F("Data"), fotDiverso, At(2024, 3, 5, 10, 30)),
                   "Data diverso da 05/03/2024"});
  for (const Case& c : cases) EXPECT_EQ(c.filter->ToString(), c.text);
}

TEST_F(FilterFixture, ListOwnsClonesAndFindsFilteredFields) {
  TXFilters other;
  // The list owns the filter; f1 is a borrowed pointer, used to identify it and valid while it
  // stays in the list.
  TXAbstractFilter* f1 = other.AddFilter(std::make_unique<TXIntegerFilter>(F("Numero"), fotUguale, 10));
  other.AddFilter(std::make_unique<TXStringFilter>(F("Nome"), fotSimileA, QStringLiteral("x")));
  ds.filters.Assign(other);
  ASSERT_EQ(ds.filters.Count(), 2);
  // Assign copies the filters themselves: another address, the same description. Removing f1 from
  // the source therefore leaves the copy with two.
  EXPECT_NE(ds.filters.Item(0), f1);
  EXPECT_EQ(ds.filters.Item(0)->ToString(), f1->ToString());
  // f1 is not used after this call.
  other.RemoveFilter(f1);
  EXPECT_EQ(other.Count(), 1);
  EXPECT_EQ(ds.filters.Count(), 2);
  EXPECT_TRUE(ds.filters.IsFiltered(F("Numero")));
  EXPECT_FALSE(ds.filters.IsFiltered(F("Importo")));

  QStringList seen;
  // The enumerator starts before the first filter, so MoveNext comes before the first Current.
  // Filters come back in the order they were added.
  for (auto e = ds.filters.GetEnumerator(); e.MoveNext();) seen << e.Current()->Field()->FieldName();
  EXPECT_EQ(seen, (QStringList{"Numero", "Nome"}));
}

TEST_F(FilterFixture, OfferedColumnsOperatorsAndFilterKinds) {
  QStringList names;
  // The excluded name matches whatever its case. KPostIN is dropped without being named.
  for (TXField* f : XFilterableFields(&ds, {QStringLiteral("importo")})) names << f->FieldName();
  EXPECT_EQ(names, (QStringList{"Nome", "Numero", "Data", "Note", "Attivo"}));

  // A memo can only be searched for contained text. Short text has those two operators after the
  // eight comparisons, ten in all, while numbers have just the eight.
  EXPECT_EQ(XFilterOperatorsFor(ftWideMemo), (QList<TXFilterOperatorType>{fotSimileA, fotNonSimileA}));
  EXPECT_EQ(XFilterOperatorsFor(ftWideString).size(), 10);
  EXPECT_EQ(XFilterOperatorsFor(ftInteger).size(), 8);
  EXPECT_EQ(XFilterOperatorsFor(ftWideString).last(), fotNonSimileA);

  // The temporary unique_ptr lives until the end of the statement, so the raw pointer is still
  // good for the cast.
  EXPECT_NE(dynamic_cast<TXStringFilter*>(XCreateFilter(F("Note"), fotSimileA, {}, {}).get()), nullptr);
  EXPECT_NE(dynamic_cast<TXDoubleFilter*>(XCreateFilter(F("Importo"), fotUguale, {}, {}).get()), nullptr);
  // A boolean column is offered but has no filter class, so callers must expect a null result.
  EXPECT_EQ(XCreateFilter(F("Attivo"), fotUguale, true, {}), nullptr);
}

// --- dialogs ---------------------------------------------------------------------

TEST_F(FilterFixture, FilterDialogCancelLeavesTheDatasetAlone) {
  // Together the two filters keep 10, 15 and 20, which is where the count of three at the end
  // comes from.
  ds.filters.AddFilter(std::make_unique<TXIntegerFilter>(F("Numero"), fotMaggiore, 5));
  ds.filters.AddFilter(std::make_unique<TXIntegerFilter>(F("Numero"), fotMinore, 25));
  ds.SetFiltered(true);
  TXFilterDialog dialog(&ds, &ds.filters);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Filtra dati"));
  ASSERT_EQ(dialog.FiltersListView->topLevelItemCount(), 2);
  EXPECT_EQ(dialog.FiltersListView->topLevelItem(0)->text(0), QStringLiteral("Numero maggiore di 5"));
  // The first filter is selected on opening, so the remove button has something to act on.
  EXPECT_EQ(dialog.FiltersListView->currentItem(), dialog.FiltersListView->topLevelItem(0));
  EXPECT_TRUE(dialog.RemoveFilterButton->isEnabled());

  dialog.RemoveFilterButtonClick();
  EXPECT_EQ(dialog.FiltersListView->topLevelItemCount(), 1);
  // Both removals work on the dialog's own list; the dataset's list still has its two filters
  // after Cancel.
  dialog.RemoveAllFiltersButtonClick();
  EXPECT_FALSE(dialog.RemoveAllFiltersButton->isEnabled());
  EXPECT_FALSE(dialog.RemoveFilterButton->isEnabled());
  dialog.CancelButton->click();

  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(ds.filters.Count(), 2);
  EXPECT_EQ(ds.RecordCount(), 3);
}

TEST_F(FilterFixture, FilterDialogAddsAndApplies) {
  TXFilterDialog dialog(&ds, &ds.filters);
  EXPECT_FALSE(dialog.RemoveAllFiltersButton->isEnabled());
  int asked = 0;
  // Takes the place of the add dialog, so no modal window opens in the test. It receives the
  // dialog's working list, and true reports that a filter was added.
  dialog.AddFilterRunner = [&](TXFilters& working) {
    ++asked;
    working.AddFilter(std::make_unique<TXStringFilter>(F("Nome"), fotSimileA, QStringLiteral("ros")));
    return true;
  };
  dialog.AddFilterButtonClick();
  // An identical second filter is kept as a separate entry and becomes the current one.
  dialog.AddFilterButtonClick();
  EXPECT_EQ(asked, 2);
  ASSERT_EQ(dialog.FiltersListView->topLevelItemCount(), 2);
  EXPECT_EQ(dialog.FiltersListView->currentItem(), dialog.FiltersListView->topLevelItem(1));
  EXPECT_TRUE(ds.filters.IsEmpty());  // nothing reaches the dataset before Applica

  dialog.ApplyButton->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(ds.filters.Count(), 2);
  EXPECT_TRUE(ds.Filtered());
  // Only Rossi and ROSSO contain "ros"; the repeated filter narrows nothing further.
  EXPECT_EQ(ds.RecordCount(), 2);
}

TEST_F(FilterFixture, AddDialogOffersOperatorsByColumnType) {
  TXFilters list;
  TXFilterDialogAdd dialog(&ds, {QStringLiteral("Importo")}, &list);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Aggiunge filtro"));
  EXPECT_EQ(dialog.ColumnComboBox->count(), 5);  // KPostIN and the hidden column left out

  auto pick = [&](const QString& label) {
    // findText gives -1 for an unknown label, which would clear the selection. The handler is
    // called directly, so the test does not depend on a signal from the combo box.
    dialog.ColumnComboBox->setCurrentIndex(dialog.ColumnComboBox->findText(label));
    dialog.ColumnComboBoxClick();
  };
  pick(QStringLiteral("Note"));
  EXPECT_EQ(dialog.OperatorTypeComboBox->count(), 2);
  EXPECT_EQ(dialog.OperatorTypeComboBox->itemText(0), QStringLiteral("Contiene"));
  pick(QStringLiteral("Nome"));
  EXPECT_EQ(dialog.OperatorTypeComboBox->count(), 10);
  pick(QStringLiteral("Numero"));
  EXPECT_EQ(dialog.OperatorTypeComboBox->count(), 8);
  // The value boxes follow the operator: closed until one is chosen, then one box for a single
  // bound and both for "Compreso tra".
  EXPECT_FALSE(dialog.Value1TextBox->isEnabled());

  dialog.OperatorTypeComboBox->setCurrentIndex(dialog.OperatorTypeComboBox->findText("Uguale a"));
  dialog.OperatorTypeComboBoxClick();
  EXPECT_TRUE(dialog.Value1TextBox->isEnabled());
  EXPECT_FALSE(dialog.Value2TextBox->isEnabled());
  dialog.OperatorTypeComboBox->setCurrentIndex(dialog.OperatorTypeComboBox->findText("Compreso tra"));
  dialog.OperatorTypeComboBoxClick();
  EXPECT_TRUE(dialog.Value2TextBox->isEnabled());

  dialog.Value1TextBox->setText(QStringLiteral("10"));
  dialog.Value2TextBox->setText(QStringLiteral("20"));
  dialog.ConfirmButtonClick();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // Confirming puts the new filter straight into the list given to the constructor.
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Item(0)->ToString(), QStringLiteral("Numero compreso tra 10 e 20"));
}

TEST_F(FilterFixture, AddDialogConfirmRules) {
  TXFilters list;
  {
    // Without a column nothing happens.
    TXFilterDialogAdd dialog(&ds, {}, &list);
    dialog.ConfirmButtonClick();
    // 0 is the result a QDialog starts with, so the confirmation was not accepted.
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_TRUE(list.IsEmpty());
  }
  {
    // A boolean column can be chosen; confirming closes without a filter.
    TXFilterDialogAdd dialog(&ds, {}, &list);
    dialog.ColumnComboBox->setCurrentIndex(dialog.ColumnComboBox->findText("Attivo"));
    dialog.ColumnComboBoxClick();
    // An operator is chosen too, so the missing filter comes from the column's type and not from
    // an incomplete choice.
    dialog.OperatorTypeComboBox->setCurrentIndex(0);
    dialog.OperatorTypeComboBoxClick();
    dialog.ConfirmButtonClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(list.IsEmpty());
  }
  {
    // A value that is not a date is refused with the column's name.
    TXFilterDialogAdd dialog(&ds, {}, &list);
    dialog.ColumnComboBox->setCurrentIndex(dialog.ColumnComboBox->findText("Data"));
    dialog.ColumnComboBoxClick();
    // The first operator for a date is "uguale a", as the description at the end shows.
    dialog.OperatorTypeComboBox->setCurrentIndex(0);
    dialog.OperatorTypeComboBoxClick();
    dialog.Value1TextBox->setText(QStringLiteral("31/02/xx"));
    try {
      // The fault leaves ConfirmButtonClick as an exception before anything joins the list, and
      // the same dialog can then be corrected and confirmed.
      dialog.ConfirmButtonClick();
      FAIL() << "no exception";
    } catch (const XException& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Il valore \"31/02/xx\" non è valido per la colonna \"Data\"!"));
    }
    EXPECT_TRUE(list.IsEmpty());
    dialog.Value1TextBox->setText(QStringLiteral("15/03/2024"));
    dialog.ConfirmButtonClick();
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Item(0)->ToString(), QStringLiteral("Data uguale a 15/03/2024"));
  }
}

}  // namespace
