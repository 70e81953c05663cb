// The chart driven with the mouse as a user would: selection and links,
// dragging bars to another day or row, automatic scrolling, the wheel, the
// splitter and the groups.
#include "GanttFixture.h"

#include <QScrollBar>
#include <QWheelEvent>

using gantttest::Day;
using gantttest::GanttTest;

namespace {

// Holds the arguments of the last OnItemMoved call and the number of calls. The -1 defaults can't
// be mistaken for a drop at 0, and assigning {} resets the record between two drags.
struct Moved {
  TGanttRowItem* item = nullptr;
  QDate day;
  int value = -1;
  TGanttRow* row = nullptr;
  int barLeft = -1;
  int calls = 0;
};

// What the chart computes for a bar dropped at `left`: the shown day under it and the position inside.
std::pair<int, int> DayAndValue(int left) {
  // For a bar left at 221, k is 221 / 70 = 3, the fourth day, and the value is 1000 * (221 - 210)
  // / 70 = 157. This holds for 70-pixel cells with no hidden day.
  const int k = left / 70;
  return {k, 1000 * (left - k * 70) / 70};
}

}  // namespace

// Adds two groups and a recording handler to the chart, so that each drag can be checked for what
// it reported and where the bar ended up.
class GanttDragTest : public GanttTest {
 protected:
  void SetUp() override {
    GanttTest::SetUp();
    g1 = gantt->Rows()->AddGroup();
    r1 = g1->AddRow();
    r2 = g1->AddRow();
    g2 = gantt->Rows()->AddGroup();
    r3 = g2->AddRow();
    // Rows: g1 (0), r1 (1), r2 (2), g2 (3), r3 (4).
    gantt->SetOnItemMoved([this](TGanttRowItem* item, const QDate& day, int value, TGanttRow* row, bool& allow) {
      moved.item = item;
      moved.day = day;
      moved.value = value;
      moved.row = row;
      // The bar's place has to be read inside the handler, while it still lies where it was
      // dropped: afterwards the chart puts it back or replaces it.
      moved.barLeft = item->Control()->x();
      ++moved.calls;
      EXPECT_FALSE(allow) << "AllowChanges is false on entry";
      // With allowTo left null each move is refused, because the row passed in is never null. An
      // accepting handler must also store the new start itself, as the chart places the bar from
      // the item's dates.
      if (allowTo == row) {
        allow = true;
        item->SetStartDate(day);
        item->SetStartValue(value);
      }
    });
    ShowChart();
  }

  // Presses on the bar, moves the cursor by `delta` in steps, releases.
  void Drag(TGanttControl* bar, QPoint delta) {
    const QPoint grip(5, bar->height() / 2);
    const QPoint start = bar->mapToGlobal(grip);
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, grip);
    // The cursor travels in four parts, the last of which reaches the full delta. The bar moves
    // with it, so the global point is mapped into the bar afresh each time; fixed local points
    // would add up the movement.
    for (int step = 1; step <= 4; ++step) {
      const QPoint global = start + delta * step / 4;
      QTest::mouseMove(bar, bar->mapFromGlobal(global));
    }
    // Taken before the release, which may send the bar back or replace it. Nothing may use bar
    // after the release, since an allowed move to another row removes its item.
    positionsSeen.append(bar->pos());
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, bar->mapFromGlobal(start + delta));
  }

  TGanttGroup *g1 = nullptr, *g2 = nullptr;
  TGanttRow *r1 = nullptr, *r2 = nullptr, *r3 = nullptr;
  TGanttRow* allowTo = nullptr;
  Moved moved;
  QList<QPoint> positionsSeen;
};

TEST_F(GanttDragTest, RowBarMovesOnlyAlongItsRow) {
  TGanttRowItem* item = AddItem(r1, 2, 0, 3, 0);
  item->SetMoveType(mtRow);
  TGanttControl* bar = item->Control();
  const QPoint before = bar->pos();
  // Day 2 starts at 70 + 1, and r1 is the second row, so its bar's top is 32 + 4.
  ASSERT_EQ(before, QPoint(71, 32 + 4));
  Drag(bar, QPoint(150, 45));
  ASSERT_EQ(positionsSeen.size(), 1);
  // The 45 pixels downwards would reach the next row, but a bar of type mtRow follows the cursor
  // sideways only.
  EXPECT_EQ(positionsSeen[0].y(), before.y()) << "the top stays the drag-start top";
  EXPECT_EQ(positionsSeen[0].x(), before.x() + 150);
  ASSERT_EQ(moved.calls, 1);
  EXPECT_EQ(moved.row, r1);
  EXPECT_EQ(moved.item, item);
  EXPECT_EQ(moved.barLeft, 221);
  // The expected day and value come from the bar's left edge, 71 + 150 = 221, not from the cursor,
  // which is 5 pixels further right.
  const auto [k, value] = DayAndValue(221);
  EXPECT_EQ(moved.day, Day(1 + k));
  EXPECT_EQ(moved.day, Day(4)) << "dropped on day 4";
  EXPECT_EQ(moved.value, value);
  // Refused: the bar goes back to where its dates put it.
  EXPECT_EQ(bar->pos(), before);
}

TEST_F(GanttDragTest, BarStaysInsideTheGridAndNoneDoesNotMove) {
  TGanttRowItem* item = AddItem(r1, 2, 0, 3, 0);
  item->SetMoveType(mtRow);
  Drag(item->Control(), QPoint(-400, 0));
  // 71 - 400 would be far outside the grid. The bar stops at 0, which is also what the event
  // reports: day 1, value 0.
  EXPECT_EQ(positionsSeen.last().x(), 0) << "left limited to the grid";
  EXPECT_EQ(moved.day, Day(1));
  EXPECT_EQ(moved.value, 0);

  // No move type is set here, so the bar keeps the default and neither follows the cursor nor
  // raises the event.
  TGanttRowItem* fixed = AddItem(r2, 2, 0, 3, 0);
  const QPoint before = fixed->Control()->pos();
  moved = {};
  Drag(fixed->Control(), QPoint(140, 32));
  EXPECT_EQ(positionsSeen.last(), before);
  EXPECT_EQ(moved.calls, 0);
}

TEST_F(GanttDragTest, GroupBarSnapsBackFromAnotherGroupWhileAllReachesIt) {
  TGanttRowItem* item = AddItem(r1, 2, 0, 3, 0);
  item->SetMoveType(mtGroup);
  TGanttControl* bar = item->Control();
  const QPoint before = bar->pos();
  // Onto r2, a row of its own group: snapped to the row.
  Drag(bar, QPoint(0, 32));
  EXPECT_EQ(positionsSeen.last().y(), 2 * 32 + 4);
  EXPECT_EQ(moved.row, r2);
  moved = {};
  // Onto r3 of the other group: the event is not called and the bar returns.
  Drag(bar, QPoint(70, 3 * 32));
  // While the button is held, the bar snaps to any row, even one of another group. Whether that
  // row may take it is decided at the release.
  EXPECT_EQ(positionsSeen.last().y(), 4 * 32 + 4);
  EXPECT_EQ(moved.calls, 0);
  EXPECT_EQ(bar->pos(), before);
  // Over a group row the top returns to the drag-start top while moving.
  Drag(bar, QPoint(0, 2 * 32));
  EXPECT_EQ(positionsSeen.last().y(), before.y());

  item->SetMoveType(mtAll);
  moved = {};
  // The same path as the second drag, now with mtAll: the event is called for the other group's
  // row, and the handler has the last word.
  Drag(bar, QPoint(70, 3 * 32));
  ASSERT_EQ(moved.calls, 1);
  EXPECT_EQ(moved.row, r3);
  EXPECT_EQ(bar->pos(), before) << "still refused by the handler";
}

TEST_F(GanttDragTest, AllowedMoveToAnotherRowMakesANewSelectedLinkedItem) {
  TGanttRowItem* item = AddItem(r1, 2, 0, 3, 0);
  int order = 7;
  item->SetData(&order);
  item->SetMoveType(mtGroup);
  // Linking the selected bar to itself makes the new bar's link and its raised position visible
  // after the move.
  gantt->OnItemSelectionChange = [](TGanttRowItem* selected, QList<TGanttRowItem*>& linked) {
    if (selected) linked.append(selected);
  };
  TGanttRowItem* after = nullptr;
  TGanttRow* oldRow = nullptr;
  // The handler receives the new item and the row it came from. The old item is gone by then, so
  // the checks below go through after and not through item.
  gantt->OnItemAfterMoved = [&](TGanttRowItem* newItem, TGanttRow* old) {
    after = newItem;
    oldRow = old;
  };
  allowTo = r2;
  Drag(item->Control(), QPoint(70, 32));
  // Must stop the test here, because after is dereferenced from now on.
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(oldRow, r1);
  EXPECT_EQ(after->Row(), r2);
  EXPECT_EQ(r1->Items()->Count(), 0) << "the old item is gone";
  EXPECT_EQ(gantt->FindByData(&order), after);
  EXPECT_EQ(gantt->SelectedItem(), after->Control());
  EXPECT_TRUE(after->Control()->Selected());
  EXPECT_TRUE(after->Control()->Linked());
  EXPECT_EQ(gantt->LinkedItems(), QList<TGanttRowItem*>{after});
  // The bar is dropped at 71 + 70 = 141, which gives day 3 and a value of 1000 * 1 / 70 = 14. The
  // handler stored both in the old item, and the new one must have taken them over.
  const auto [k, value] = DayAndValue(moved.barLeft);
  EXPECT_EQ(after->StartDate(), Day(1 + k));
  EXPECT_EQ(after->StartValue(), value);
  EXPECT_EQ(after->Control()->y(), 2 * 32 + 4 - 2) << "placed on its row from its new data, raised";
}

TEST_F(GanttDragTest, SelectionRaisesTheLinkedBarsAndDropsTheOldOnes) {
  TGanttRowItem* a = AddItem(r1, 1, 0, 2, 0);
  TGanttRowItem* b = AddItem(r2, 3, 0, 4, 0);
  TGanttRowItem* c = AddItem(r3, 5, 0, 6, 0);
  QList<TGanttRowItem*> selections;
  gantt->OnItemSelectionChange = [&](TGanttRowItem* selected, QList<TGanttRowItem*>& linked) {
    selections.append(selected);
    // The handler fills the list for each selection. Here a links the other two but not itself, so
    // b and c are raised while a stays down.
    if (selected == a) linked << b << c;
    if (selected == b) linked << b;
  };
  const int bTop = b->Control()->y(), cTop = c->Control()->y();
  QTest::mouseClick(a->Control(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(gantt->SelectedItem(), a->Control());
  EXPECT_EQ(b->Control()->y(), bTop - 2);
  EXPECT_EQ(c->Control()->y(), cTop - 2);
  // x 1 lies just inside the outer border line, where the colour tells linked, selected and
  // unselected bars apart.
  EXPECT_EQ(PaintedBar(*c->Control()).pixelColor(1, 8), gantt->Colors()->ItemsLinkedBorder());
  EXPECT_TRUE(gantt->hasFocus());

  QTest::mousePress(b->Control(), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
  QTest::mouseRelease(b->Control(), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(gantt->SelectedItem(), b->Control());
  EXPECT_FALSE(a->Control()->Selected());
  // Already raised as linked to a and linked again by its own selection, b is still 2 pixels up
  // and not 4.
  EXPECT_EQ(b->Control()->y(), bTop - 2) << "still linked";
  EXPECT_EQ(c->Control()->y(), cTop) << "no longer linked";
  EXPECT_EQ(PaintedBar(*c->Control()).pixelColor(1, 8), gantt->Colors()->ItemsUnselectedBorder());
  // A bar that is both selected and linked shows the selected colour.
  EXPECT_EQ(PaintedBar(*b->Control()).pixelColor(1, 8), b->Control()->SelectedBorderColor());

  // The empty day grid selects nothing; a double click opens the bar.
  QTest::mouseClick(gantt->PaintBoxClient(), Qt::LeftButton, Qt::NoModifier, QPoint(600, 5));
  EXPECT_EQ(gantt->SelectedItem(), nullptr);
  EXPECT_EQ(selections.last(), nullptr);
  EXPECT_EQ(b->Control()->y(), bTop);
  TGanttRowItem* opened = nullptr;
  gantt->OnItemDblClick = [&](TGanttRowItem* item) { opened = item; };
  QTest::mouseDClick(c->Control(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(opened, c);
}

class GanttScrollTest : public GanttTest {
 protected:
  void SetUp() override {
    GanttTest::SetUp();
    // Needed before a move type can be set on a bar. It leaves the permission at false, so no drag
    // here changes an item.
    gantt->SetOnItemMoved([](TGanttRowItem*, const QDate&, int, TGanttRow*, bool&) {});
    // Thirty rows take 961 pixels in a chart 420 high, which leaves room for several scroll steps.
    for (int i = 0; i < 30; ++i) rows.push_back(gantt->Rows()->AddRow());
    ShowChart();
  }
  std::vector<TGanttRow*> rows;
};

TEST_F(GanttScrollTest, HoldingTheButtonNearAnEdgeScrollsOneStepPerTick) {
  TGanttRowItem* item = AddItem(rows[1], 2, 0, 3, 0);
  item->SetMoveType(mtAll);
  TGanttControl* bar = item->Control();
  TGanttScrollBox* client = gantt->ScrollBoxClient();
  QScrollBar* v = client->verticalScrollBar();
  // Two steps of 32 are expected below, and a shorter range would stop them early.
  ASSERT_GT(v->maximum(), 3 * 32) << "the rows are taller than the area";
  QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_TRUE(client->Timer()->isActive());
  EXPECT_EQ(client->Timer()->interval(), 100);
  // The cursor within 20 pixels of the client area's bottom edge.
  const QPoint nearBottom = client->viewport()->mapToGlobal(QPoint(100, client->viewport()->height() - 10));
  QTest::mouseMove(bar, bar->mapFromGlobal(nearBottom));
  // The tick is called by hand, so the test needn't wait for the 100 milliseconds and can count
  // the steps: each one moves the rows by one row height.
  client->Timer()->Tick();
  EXPECT_EQ(v->value(), 32);
  client->Timer()->Tick();
  EXPECT_EQ(v->value(), 64);
  EXPECT_EQ(gantt->ScrollBoxLeft()->verticalScrollBar()->value(), 64) << "the left area follows";
  // Away from every edge nothing moves.
  const QPoint middle = client->viewport()->mapToGlobal(QPoint(100, client->viewport()->height() / 2));
  QTest::mouseMove(bar, bar->mapFromGlobal(middle));
  client->Timer()->Tick();
  EXPECT_EQ(v->value(), 64);
  QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, bar->mapFromGlobal(middle));
  EXPECT_FALSE(client->Timer()->isActive()) << "stopped at release";
  client->Timer()->Tick();
  EXPECT_EQ(v->value(), 64) << "no button, no scrolling";
}

TEST_F(GanttScrollTest, WheelMovesBothAreasOneRowAndTitlesFollowTheGrid) {
  TGanttScrollBox* client = gantt->ScrollBoxClient();
  // Sends the event straight to the target and tells whether it was accepted. A delta of 120 is
  // one notch of a common wheel, negative when turned towards the user.
  const auto wheel = [&](QWidget* target, int delta) {
    QWheelEvent e(QPointF(20, 20), target->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &e);
    return e.isAccepted();
  };
  EXPECT_TRUE(wheel(client->viewport(), -120));
  EXPECT_EQ(client->verticalScrollBar()->value(), 32) << "towards the user: down one row";
  EXPECT_EQ(gantt->ScrollBoxLeft()->verticalScrollBar()->value(), 32);
  // Turning the wheel over the left area has to move the day grid as well, or the row names would
  // no longer stand beside their bars.
  EXPECT_TRUE(wheel(gantt->ScrollBoxLeft()->viewport(), -120));
  EXPECT_EQ(client->verticalScrollBar()->value(), 64);
  wheel(client->viewport(), 120);
  EXPECT_EQ(gantt->ScrollBoxLeft()->verticalScrollBar()->value(), 32);

  gantt->resize(500, 420);  // narrower than the ten days
  // The new size has to be processed before the scroll range is read.
  QApplication::processEvents();
  ASSERT_GT(client->horizontalScrollBar()->maximum(), 0) << client->viewport()->width();
  client->horizontalScrollBar()->setValue(client->horizontalScrollBar()->maximum());
  // The title strip isn't scrolled but shifted left by the scroll value, which keeps each day's
  // title above its column.
  EXPECT_EQ(gantt->PaintBoxTitleClient()->x(), -client->horizontalScrollBar()->maximum());
  EXPECT_EQ(client->horizontalScrollBar()->singleStep(), 70);
  gantt->SetDateCellWidth(50);
  EXPECT_EQ(client->horizontalScrollBar()->singleStep(), 50);
  // Ten cells of 50 pixels are still wider than the area, so the 0 is a deliberate return to the
  // start and not the old value cut to a shorter range.
  EXPECT_EQ(client->horizontalScrollBar()->value(), 0) << "back to the start";
}

TEST_F(GanttTest, SplitterSetsTheLeftWidthAndGroupsToggleFromTheLeftArea) {
  TGanttGroup* group = gantt->Rows()->AddGroup();
  TGanttRow* member = group->AddRow();
  TGanttRowItem* item = AddItem(member, 2, 0, 3, 0);
  // Makes the column wider than the left area, so the splitter has content to uncover when it
  // moves right.
  gantt->Columns()->GetColumn(0)->SetWidth(400);
  int changes = 0;
  gantt->OnLeftSizeChanged = [&](TGantt*) { ++changes; };
  ShowChart();
  const int before = gantt->ContainerLeft()->width();
  EXPECT_EQ(before, 250);
  QWidget* splitter = gantt->Splitter();
  // The positions are relative to the splitter. After a move of 40 it lies under the cursor again,
  // so a release at x 0 means 250 + 40 = 290.
  QTest::mousePress(splitter, Qt::LeftButton, Qt::NoModifier, QPoint(0, 50));
  QTest::mouseMove(splitter, QPoint(40, 50));
  // The splitter followed the cursor: released where it now is.
  QTest::mouseRelease(splitter, Qt::LeftButton, Qt::NoModifier, QPoint(0, 50));
  EXPECT_EQ(gantt->LeftWidth(), 290);
  EXPECT_EQ(gantt->ContainerLeft()->width(), 290);
  EXPECT_EQ(changes, 1);
  // Never below the minimum.
  QTest::mousePress(gantt->Splitter(), Qt::LeftButton, Qt::NoModifier, QPoint(0, 50));
  // No move event comes before this release, so the release position alone decides: 290 - 250 =
  // 40, which is raised to the minimum of 180.
  QTest::mouseRelease(gantt->Splitter(), Qt::LeftButton, Qt::NoModifier, QPoint(-250, 50));
  EXPECT_EQ(gantt->ContainerLeft()->width(), 180);

  QTest::qWait(1);  // the left area painted once: the group picture's place is known
  gantt->PaintBoxLeft()->repaint();
  ASSERT_EQ(gantt->GroupImages()->Count(), 1);
  // The picture's rectangle is stored during painting, so the click can be aimed at it only after
  // the repaint above.
  const QRect image = gantt->GroupImages()->GetGroupImage(0).FImageRect;
  EXPECT_TRUE(item->Control()->isVisible());
  QTest::mouseClick(gantt->PaintBoxLeft(), Qt::LeftButton, Qt::NoModifier, image.center());
  EXPECT_FALSE(group->Expanded());
  EXPECT_FALSE(item->Control()->isVisible()) << "the collapsed rows' bars are hidden";
  // A click elsewhere on the row only gives the focus; a double click on the band toggles.
  QTest::mouseClick(gantt->PaintBoxLeft(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 10));
  EXPECT_FALSE(group->Expanded());
  QTest::mouseDClick(gantt->PaintBoxLeft(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 10));
  EXPECT_TRUE(group->Expanded());
  // Expanding the group must bring back the bars that collapsing had hidden, not just the rows.
  EXPECT_TRUE(item->Control()->isVisible());
}
