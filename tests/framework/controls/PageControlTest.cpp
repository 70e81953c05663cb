// The page control's Tab walk across pages and its page keys, offscreen.
#include "framework/controls/KDBCtrls.h"
#include "framework/controls/KPageControl.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Three pages with two edits each, placed between an edit before and an edit after the page
// control. fields[page][position] gives the tests the expected focus target.
class PageControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RipristinaImpostazioniControlli();
    // The beep is a replaceable process-wide function. This one counts and captures the fixture,
    // so TearDown must put the default back before the fixture goes.
    SegnaleAcustico() = [this] { ++beeps; };
    form = std::make_unique<QWidget>();
    form->resize(400, 300);
    prec = new QLineEdit(form.get());
    prec->setGeometry(10, 10, 100, 22);
    pages = new TKPageControl(form.get());
    pages->setGeometry(10, 40, 380, 200);
    for (int p = 0; p < 3; ++p) {
      // The page starts without a parent; addTab hands it to the page control, which is destroyed
      // with the form.
      auto* page = new QWidget;
      for (int f = 0; f < 2; ++f) {
        auto* e = new QLineEdit(page);
        e->setGeometry(10, 10 + 30 * f, 100, 22);
        fields[p][f] = e;
      }
      pages->addTab(page, QStringLiteral("Pagina %1").arg(p + 1));
    }
    succ = new QLineEdit(form.get());
    succ->setGeometry(10, 260, 100, 22);
    pages->SetCTRLPrec(prec);
    pages->SetCTRLSucc(succ);
    form->show();
    // Offscreen no window manager activates the form, and hasFocus stays false in an inactive
    // window.
    QApplication::setActiveWindow(form.get());
    QApplication::processEvents();
  }
  void TearDown() override {
    form.reset();
    SegnaleAcustico() = [] { QApplication::beep(); };
  }
  void Focus(QWidget* w) {
    w->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
  }
  // The key goes to whatever has the focus at that moment, so a row of calls follows the focus as
  // a user's typing would.
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), mods);
    QApplication::processEvents();
  }

  std::unique_ptr<QWidget> form;
  TKPageControl* pages = nullptr;
  QLineEdit *prec = nullptr, *succ = nullptr;
  QLineEdit* fields[3][2] = {};
  int beeps = 0;
};

TEST_F(PageControlTest, TabWalksAcrossPages) {
  Focus(fields[0][0]);
  Key(Qt::Key_Tab);
  EXPECT_TRUE(fields[0][1]->hasFocus());
  Key(Qt::Key_Tab);
  EXPECT_EQ(pages->currentIndex(), 1);
  EXPECT_TRUE(fields[1][0]->hasFocus());
  // Qt reports Shift+Tab as Key_Backtab, with Shift still among the modifiers.
  Key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(pages->currentIndex(), 0);
  EXPECT_TRUE(fields[0][1]->hasFocus());
  // Before the first page: CTRLPrec.
  Focus(fields[0][0]);
  Key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(prec->hasFocus());
  // After the last page: CTRLSucc, with PrimaPAG page 1 shown again.
  pages->setCurrentIndex(2);
  Focus(fields[2][1]);
  Key(Qt::Key_Tab);
  EXPECT_TRUE(succ->hasFocus());
  EXPECT_EQ(pages->currentIndex(), 2);
  // The walk leaves the control in both cases. The flag decides what stays on show: page index 2
  // without it, page index 0 with it.
  pages->PrimaPAG = true;
  Focus(fields[2][1]);
  Key(Qt::Key_Tab);
  EXPECT_TRUE(succ->hasFocus());
  EXPECT_EQ(pages->currentIndex(), 0);
}

TEST_F(PageControlTest, RefusedChangeGridsAndPageKeys) {
  int changes = 0;
  pages->OnChange = [&](QObject*) { ++changes; };
  // Returning false refuses the page change. The walk then wraps inside the page, from its last
  // field to its first, and OnChange is not called.
  pages->OnChanging = [] { return false; };
  Focus(fields[0][1]);
  Key(Qt::Key_Tab);
  EXPECT_EQ(pages->currentIndex(), 0);
  EXPECT_TRUE(fields[0][0]->hasFocus());
  EXPECT_EQ(changes, 0);
  pages->OnChanging = nullptr;
  // A grid on a page keeps its Tab.
  auto* model = new QStandardItemModel(2, 3, form.get());
  // A table view uses Tab to go from cell to cell, so the page walk must leave the key to it: the
  // focus stays and the current column goes from 0 to 1.
  auto* grid = new QTableView(pages->widget(0));
  grid->setModel(model);
  grid->setGeometry(150, 10, 200, 100);
  grid->show();
  grid->setCurrentIndex(model->index(0, 0));
  Focus(grid);
  Key(Qt::Key_Tab);
  EXPECT_TRUE(grid->hasFocus());
  EXPECT_EQ(grid->currentIndex().column(), 1);
  // Ctrl+2 shows page 2, Ctrl+5 beeps with three pages.
  Focus(fields[0][0]);
  Key(Qt::Key_2, Qt::ControlModifier);
  EXPECT_EQ(pages->currentIndex(), 1);
  // Still one: the refused change was not counted, and this is the first that went through.
  EXPECT_EQ(changes, 1);
  Key(Qt::Key_5, Qt::ControlModifier);
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(pages->currentIndex(), 1);
  pages->MuoviPagina(true);
  EXPECT_EQ(pages->currentIndex(), 2);
  // Emitting the signal by hand makes the menu refresh its entries without opening a popup.
  emit pages->MenuPagine()->aboutToShow();
  EXPECT_TRUE(pages->MenuPagine()->actions().at(5)->isVisible());
  EXPECT_FALSE(pages->MenuPagine()->actions().at(6)->isVisible());
}

}  // namespace
