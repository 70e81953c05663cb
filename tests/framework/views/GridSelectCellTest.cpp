// The grid's link cursor under a double-click handler and the cell-selection
// event, over the DEMO customers of both backends.
#include "framework/controls/KDBGriglia.h"
#include "framework/controls/kCtrls.h"
#include "framework/data/XTable.h"
#include "support/CompanyDatabase.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A form with a three-column grid, fed by the table through the source. The members are destroyed
// in reverse order, so the form and its grid go before the source and the table they read.
class GridSelectCellTest : public tavotest::CompanyDatabaseTest {
 protected:
  void SetUp() override {
    CompanyDatabaseTest::SetUp();
    // Without a company database the setup stops here and grid stays null.
    if (!company) return;
    table.SetDatabase(company.get());
    table.SetTableName("Clienti");
    table.SetIndexFieldNames("IdConto");
    table.Open();
    source.SetDataSet(&table);
    form.resize(700, 400);
    grid = new TKDBGriglia(&form);
    grid->setGeometry(0, 0, 600, 300);
    grid->SetDataSource(&source);
    grid->SetColonne({{"IdConto", 80, true}, {"RagioneSociale", 200, true}, {"Indirizzo", 200, true}});
    form.show();
    QApplication::setActiveWindow(&form);
    grid->setFocus();
    QApplication::processEvents();
  }
  void TearDown() override {
    // The source lets go of the table before the base takes its database setup down.
    source.SetDataSet(nullptr);
    CompanyDatabaseTest::TearDown();
  }
  // Takes row then column, while OnSelectCell receives column then row. The point is in viewport
  // coordinates, so clicks must go to the viewport.
  QPoint Cell(int row, int col) const { return grid->visualRect(grid->Model()->index(row, col)).center(); }
  TXTable table;
  TDataSource source;
  QWidget form;
  TKDBGriglia* grid = nullptr;
};

TEST_P(GridSelectCellTest, TheLinkCursorFollowsTheDoubleClickHandler) {
  EXPECT_NE(grid->viewport()->cursor().shape(), CursoreLink);
  int runs = 0;
  grid->SetOnDblClick([&] { ++runs; });
  EXPECT_EQ(grid->viewport()->cursor().shape(), CursoreLink);
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, Cell(1, 1));
  EXPECT_EQ(runs, 1);
  // Removing the handler must undo both effects: the arrow returns, and the next double click
  // leaves the count at 1.
  grid->SetOnDblClick(nullptr);
  EXPECT_EQ(grid->viewport()->cursor().shape(), Qt::ArrowCursor);
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, Cell(1, 1));
  EXPECT_EQ(runs, 1);
}

TEST_P(GridSelectCellTest, TheSelectionEventKeepsTheCurrentCell) {
  ASSERT_GE(grid->Model()->rowCount(), 3);
  // Set before the handler is attached, so this move isn't among the recorded questions.
  grid->setCurrentIndex(grid->Model()->index(0, 0));
  QStringList asked;
  grid->OnSelectCell = [&](int col, int row, bool& can) {
    asked << QString("%1,%2").arg(col).arg(row);
    can = col != 2;  // the address column is not for the cursor
  };
  QTest::keyClick(grid, Qt::Key_Right);
  EXPECT_EQ(grid->currentIndex().column(), 1);
  QTest::keyClick(grid, Qt::Key_Right);
  EXPECT_EQ(grid->currentIndex().column(), 1);  // refused
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, Cell(2, 2));
  // The refused click on row 2, column 2 drops the whole move: the row stays at 0 too, not just
  // the column.
  EXPECT_EQ(grid->currentIndex(), grid->Model()->index(0, 1));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, Cell(2, 0));
  EXPECT_EQ(grid->currentIndex(), grid->Model()->index(2, 0));
  // Column first: two Right keys in row 0, then the clicks on row 2. Each attempt asks exactly
  // once, the refused ones included.
  EXPECT_EQ(asked, (QStringList{"1,0", "2,0", "2,2", "0,2"}));
}

TAVO_INSTANTIATE_BACKENDS(GridSelectCellTest);

}  // namespace
