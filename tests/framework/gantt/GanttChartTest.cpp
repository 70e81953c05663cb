// The chart's model, its geometry and its painting, without the mouse.
#include "GanttFixture.h"

#include <QFontMetrics>

using gantttest::Day;
using gantttest::GanttTest;

namespace {

// Returns the text of the EGanttException that fn throws, or a null string when it throws none.
// Comparing the result with the expected text therefore catches a missing exception as well as a
// wrong message. Exceptions of other types pass through and fail the test.
QString MessageOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const EGanttException& e) {
    return e.Message();
  }
  return QString();
}

// Counts exact matches, so antialiased or blended pixels don't count. QRect::bottom() and right()
// are the last pixels inside the rectangle, hence the <= in both loops: a 70 by 1 area visits 70
// pixels. The area must lie within the image.
int CountColour(const QImage& image, const QRect& area, const QColor& colour) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (image.pixelColor(x, y) == colour) ++n;
  return n;
}

}  // namespace

TEST_F(GanttTest, DefaultsOfTheChartAndItsParts) {
  // A chart of its own, because the fixture's one already has a column and dates.
  TGantt fresh;
  EXPECT_EQ(fresh.LeftWidth(), 250);
  EXPECT_EQ(fresh.MinLeftWidth(), 180);
  EXPECT_EQ(fresh.DateCellWidth(), 70);
  EXPECT_EQ(fresh.RowHeight(), 32);
  EXPECT_EQ(fresh.TitleHeight(), 32);
  EXPECT_EQ(fresh.DateFormat(), QStringLiteral("dd/mm/yyyy"));
  EXPECT_EQ(fresh.LinkedRaiseOffset(), 2);
  EXPECT_EQ(fresh.ItemsBorderWidth(), 3);
  EXPECT_TRUE(fresh.ShowClosedDate());
  EXPECT_FALSE(fresh.ShowGroupBars());
  EXPECT_FALSE(fresh.ShowStatus());
  EXPECT_EQ(fresh.Colors()->BorderGrid(), QColor(128, 128, 128));
  EXPECT_EQ(fresh.Colors()->ClosedPeriod(), QColor(255, 0, 0));
  EXPECT_EQ(fresh.Colors()->StoppedPeriod(), QColor(192, 192, 192));
  EXPECT_EQ(fresh.Colors()->ItemsFinished(), QColor(0, 0, 128));
  EXPECT_EQ(fresh.Colors()->ItemsLinkedBorder(), QColor(166, 202, 240));
  EXPECT_EQ(fresh.Colors()->GroupsBackground(), QColor(160, 160, 164));
  EXPECT_TRUE(fresh.Fonts()->LeftTitle().bold());
  EXPECT_FALSE(fresh.Fonts()->Left().bold());

  const QPixmap& expand = fresh.Images()->ExpandButton();
  EXPECT_EQ(expand.size(), QSize(9, 9));
  const QImage picture = expand.toImage();
  EXPECT_EQ(qAlpha(picture.pixel(1, 1)), 0) << "fuchsia is transparent";
  // Column 4 is the middle of the nine pixels. A plus has its upright stroke at (4, 2), one pixel
  // below the background at (4, 1), so the two must differ.
  EXPECT_NE(picture.pixelColor(4, 2), picture.pixelColor(4, 1)) << "the plus of the expand picture";
  EXPECT_NE(fresh.Images()->CollapseButton().toImage(), picture);

  // A day is worth 1000 units unless told otherwise, and the pixel sums in the other tests rest on
  // that. Each of the three setters turns a negative value into 0 instead of refusing it.
  TGanttDate day(Day(1));
  EXPECT_EQ(day.TotalValue(), 1000);
  day.SetClosedValue(-5);
  day.SetStoppedValue(-1);
  day.SetTotalValue(-2);
  EXPECT_EQ(day.ClosedValue(), 0);
  EXPECT_EQ(day.StoppedValue(), 0);
  EXPECT_EQ(day.TotalValue(), 0);
}

TEST_F(GanttTest, DatesAreLockedWhileRowsExistAndRowsNeedDates) {
  // With no rows the same date again does nothing, another one is taken.
  EXPECT_NO_THROW(gantt->SetFromDate(Day(1)));
  // Both end dates belong to the chart, so day 1 to day 10 makes ten calendar entries, and setting
  // the same start again leaves them as they were.
  EXPECT_EQ(gantt->GlobalCalendar()->Count(), 10);
  gantt->Rows()->AddRow();
  const QString locked = QStringLiteral("Impossibile modificare le date: esistono righe associate al Gantt.");
  // The check for existing rows comes before the comparison with the current date. Otherwise this
  // call would return quietly, as the same call did above while there were no rows.
  EXPECT_EQ(MessageOf([&] { gantt->SetFromDate(Day(1)); }), locked) << "also for an equal value";
  EXPECT_EQ(MessageOf([&] { gantt->SetToDate(Day(20)); }), locked);
  // The refused setter changed nothing: the end is still day 10, not day 20.
  EXPECT_EQ(gantt->ToDate(), Day(10));

  TGantt undated;
  const QString noDates = QStringLiteral("Impossibile aggiungere le righe prima di avere impostato le date.");
  EXPECT_EQ(MessageOf([&] { undated.Rows()->AddRow(); }), noDates);
  EXPECT_EQ(MessageOf([&] { undated.Rows()->AddGroup(); }), noDates);
  // With the start alone set, the calendar still has no end, so Insert must refuse just as AddRow
  // and AddGroup did with neither date.
  undated.SetFromDate(Day(1));
  EXPECT_EQ(MessageOf([&] { undated.Rows()->Insert(0); }), noDates) << "both dates are needed";
  EXPECT_EQ(undated.Rows()->Count(), 0);
}

TEST_F(GanttTest, RowsGroupsAndTheirDeletion) {
  TGanttGroup* group = gantt->Rows()->AddGroup();
  TGanttRow* member = group->AddRow();
  TGanttRow* other = group->AddRow();
  // Inserting at 0 pushes the group and its members down. The order is now loose (0), group (1),
  // member (2), other (3), which gives the four visible rows below.
  TGanttRow* loose = gantt->Rows()->Insert(0);
  EXPECT_EQ(gantt->Rows()->IndexOf(loose), 0);
  EXPECT_EQ(member->Group(), group);
  // A new row gets its own calendar over the chart's ten days, so closed and stopped values can
  // differ from row to row.
  EXPECT_EQ(member->Calendar()->Count(), 10);
  EXPECT_EQ(gantt->Rows()->VisibleCount(), 4);
  // Collapsing hides the two members but keeps the group's own row, so loose and group remain. A
  // hidden row has no place on screen and reports -1 as its index.
  group->Collapse();
  EXPECT_EQ(gantt->Rows()->VisibleCount(), 2);
  EXPECT_EQ(member->RowIndex(), -1);
  // The paint boxes are as tall as the visible rows plus one pixel for the closing grid line: 2 *
  // 32 + 1 = 65 here, and 129 once the group is expanded again.
  EXPECT_EQ(gantt->PaintBoxLeft()->height(), 2 * 32 + 1);
  group->Expand();
  EXPECT_EQ(gantt->PaintBoxClient()->height(), 4 * 32 + 1);

  // The fixture has a single column, yet a value can be stored at index 2 before such a column
  // exists. The skipped index 0 and the index 7 past the end both read as empty strings.
  member->SetColumnValue(2, QStringLiteral("terza"));
  EXPECT_EQ(member->GetColumnValue(0), QString());
  EXPECT_EQ(member->GetColumnValue(2), QStringLiteral("terza"));
  EXPECT_EQ(member->GetColumnValue(7), QString());

  // A row that holds items can't be deleted by itself. The count checked afterwards shows that the
  // refusal happens before anything is removed.
  AddItem(other, 2, 0, 3, 0);
  EXPECT_EQ(MessageOf([&] { gantt->Rows()->DeleteRow(other); }),
            QStringLiteral("Impossibile eliminare la riga perché contiene elementi."));
  EXPECT_EQ(gantt->Rows()->Count(), 4);
  // A deleted member leaves its group's list: collapsing and expanding after it is safe.
  gantt->Rows()->DeleteRow(member);
  EXPECT_EQ(group->Rows(), QList<TGanttRow*>{other});
  gantt->CollapseAll();
  EXPECT_FALSE(other->IsVisible());
  gantt->ExpandAll();
  EXPECT_TRUE(other->IsVisible());
  // Clear isn't held back by the item still on the row, unlike DeleteRow above. It removes rows
  // and items together, after which even a search for null data finds nothing.
  gantt->Rows()->Clear();
  EXPECT_EQ(gantt->Rows()->Count(), 0);
  EXPECT_EQ(gantt->FindByData(nullptr), nullptr);
}

TEST_F(GanttTest, GlobalCalendarClosesADayOnlyWhenEveryRowHasItClosed) {
  // No rows: every day closed; hidden, no day column is shown.
  gantt->SetShowClosedDate(false);
  // A day counts as closed when no row keeps it open, which holds for all ten days while there are
  // no rows. The grid then shrinks to 0 * 70 + 1 pixels, just its closing line.
  EXPECT_EQ(gantt->ShownDayCount(), 0);
  EXPECT_EQ(gantt->PaintBoxClient()->width(), 1);

  // The rows and their closed values are set within one update, and the checks follow EndUpdate,
  // when the shown days reflect all of them together.
  gantt->BeginUpdate();
  TGanttRow* a = gantt->Rows()->AddRow();
  TGanttRow* b = gantt->Rows()->AddRow();
  gantt->Rows()->AddGroup();  // only rows count
  // Calendar indexes start at 0, so index 1 is day 2. Closing 1000 of its 1000 units closes the
  // whole day, in both rows here.
  a->Calendar()->GetDate(1)->SetClosedValue(1000);
  b->Calendar()->GetDate(1)->SetClosedValue(1000);
  a->Calendar()->GetDate(2)->SetClosedValue(1000);  // b keeps day 3 open
  gantt->EndUpdate();
  EXPECT_FALSE(gantt->IsDateVisible(1));
  EXPECT_TRUE(gantt->IsDateVisible(2));
  // Day 2 alone is hidden, since day 3 is closed in a but open in b. Nine columns remain, and the
  // grid is 9 * 70 + 1 = 631 pixels wide.
  EXPECT_EQ(gantt->ShownDayCount(), 9);
  EXPECT_EQ(gantt->PaintBoxClient()->width(), 9 * 70 + 1);
  gantt->SetShowClosedDate(true);
  EXPECT_TRUE(gantt->IsDateVisible(1));
}

// Bounds of a bar from day 2 to day 3 (and others) in 70-pixel cells of 1000 units.
TEST_F(GanttTest, ItemBoundsOnTheCalendar) {
  TGanttRow* row = gantt->Rows()->AddRow();
  // A left of -1 with width 0 means that there is no bar to show. The cut flags tell that the bar
  // goes on beyond the first or last day, so its edge there is not a real start or end.
  struct Case {
    const char* what;
    QDate from;
    int fromValue;
    QDate to;
    int toValue;
    int left, width;
    bool cutStart, cutEnd;
  } cases[] = {
      {"day 2 value 500 to day 3 value 250", Day(2), 500, Day(3), 250, 106, 52, false, false},
      {"a whole first day", Day(1), 0, Day(1), 1000, 1, 70, false, false},
      {"ends after the last day", Day(9), 0, QDate(2026, 1, 15), 0, 561, 70 * 10 - 1 - 561, false, true},
      {"starts before the first day", QDate(2025, 12, 28), 0, Day(2), 500, 0, 70 + 1 + 35, true, false},
      {"end before start", Day(3), 0, Day(2), 0, -1, 0, false, false},
      {"same day, end not after start", Day(3), 400, Day(3), 400, -1, 0, false, false},
      {"start after the last day", QDate(2026, 2, 1), 0, QDate(2026, 2, 2), 0, -1, 0, false, false},
  };
  // An edge lies at day index * 70 + value * 70 / 1000 + 1, rounded down, the 1 stepping over the
  // cell's grid line. For the first case that is 70 + 35 + 1 = 106 and 140 + 17 + 1 = 158, hence a
  // width of 52. A cut start goes to 0 instead, and a cut end stops at 699.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TGanttItemBounds b = gantt->GetItemBounds(*row->Calendar(), c.from, c.fromValue, c.to, c.toValue);
    EXPECT_EQ(b.Left, c.left);
    EXPECT_EQ(b.Width, c.width);
    EXPECT_EQ(b.CutStart, c.cutStart);
    EXPECT_EQ(b.CutEnd, c.cutEnd);
  }
  // The bar itself lies there, inside its row band.
  TGanttRowItem* item = AddItem(row, 2, 500, 3, 250);
  // Row 0 starts at y 0, and the bar leaves 4 of the band's 32 pixels free above and below it,
  // which gives top 4 and height 24.
  EXPECT_EQ(item->Control()->geometry(), QRect(106, 4, 52, 32 - 8));
}

TEST_F(GanttTest, HiddenClosedDayTakesNoRoomAndIsNotPainted) {
  gantt->BeginUpdate();
  TGanttRow* row = gantt->Rows()->AddRow();
  row->Calendar()->GetDate(1)->SetClosedValue(1000);
  gantt->SetShowClosedDate(false);
  TGanttRowItem* item = AddItem(row, 2, 500, 3, 250);
  gantt->EndUpdate();
  // The start at day 2, value 500, falls in a hidden day and moves to the beginning of day 3. That
  // day now fills the second column, so the bar runs from 70 + 1 = 71 to 70 + 17 + 1 = 88.
  EXPECT_EQ(item->Control()->x(), 71) << "day 3's cell starts where day 2's would";
  EXPECT_EQ(item->Control()->width(), 17);
  const QImage client = PaintedClient();
  EXPECT_EQ(client.width(), 9 * 70 + 1);
  EXPECT_EQ(CountColour(client, client.rect(), gantt->Colors()->ClosedPeriod()), 0)
      << "the closed day 2 paints nowhere";
  // Shown, the same day is painted closed over its whole cell.
  gantt->SetShowClosedDate(true);
  const QImage shown = PaintedClient();
  // x 105 is the middle of day 2's cell, which has its 70 pixels back, and the bar returns to the
  // left it has with no day hidden.
  EXPECT_EQ(shown.pixelColor(70 + 35, 10), gantt->Colors()->ClosedPeriod());
  EXPECT_EQ(item->Control()->x(), 106);
}

TEST_F(GanttTest, ClosedPartEndsTheCellAndStoppedPartStartsIt) {
  TGanttRow* row = gantt->Rows()->AddRow();
  // Each part takes value * 70 / 1000 pixels, rounded down: closed parts are measured from the
  // cell's right edge and stopped parts from its left.
  row->Calendar()->GetDate(0)->SetClosedValue(250);
  row->Calendar()->GetDate(1)->SetStoppedValue(500);
  row->Calendar()->GetDate(2)->SetStoppedValue(200);
  row->Calendar()->GetDate(2)->SetClosedValue(300);
  const QImage image = PaintedClient();
  const QColor closed = gantt->Colors()->ClosedPeriod(), stopped = gantt->Colors()->StoppedPeriod();
  // A scan line well inside row 0, clear of the horizontal grid lines, so the colours counted
  // along it come from the cells alone.
  const int y = 10;
  // Day 1: 250 of 1000 closes the last 17 pixels of the 70-pixel cell.
  EXPECT_EQ(CountColour(image, QRect(0, y, 70, 1), closed), 17);
  // The closed part covers x 53 to 69, so 53 is its first pixel and 52 still belongs to the open
  // part.
  EXPECT_EQ(image.pixelColor(53, y), closed);
  EXPECT_NE(image.pixelColor(52, y), closed);
  // Day 2: 500 stopped fills its first 35 pixels (the cell's left line excepted).
  EXPECT_EQ(CountColour(image, QRect(70, y, 70, 1), stopped), 34);
  // The stopped part covers x 70 to 104, with the grid line drawn over x 70. That leaves 34
  // coloured pixels, the last of them at 104.
  EXPECT_EQ(image.pixelColor(70 + 34, y), stopped);
  EXPECT_NE(image.pixelColor(70 + 35, y), stopped);
  // Day 3 has both.
  EXPECT_EQ(CountColour(image, QRect(140, y, 70, 1), closed), 21);
  // 300 closed units give 21 pixels and 200 stopped units give 14, less the one under the grid
  // line. The two parts sit at opposite ends of the cell and don't overlap.
  EXPECT_EQ(CountColour(image, QRect(140, y, 70, 1), stopped), 13);
  // Grid lines at the cells' left edges and under the row.
  EXPECT_EQ(image.pixelColor(140, y), gantt->Colors()->BorderGrid());
  EXPECT_EQ(image.pixelColor(5, 32), gantt->Colors()->BorderGrid());
}

TEST_F(GanttTest, NothingPaintsWhileUpdating) {
  // A closed day exists before the update begins, so there is something to paint and an untouched
  // image proves that painting was held back.
  gantt->Rows()->AddRow()->Calendar()->GetDate(0)->SetClosedValue(1000);
  gantt->BeginUpdate();
  const QImage client = PaintedClient();
  EXPECT_EQ(CountColour(client, client.rect(), QColor(1, 2, 3)), client.width() * client.height());
  // The three remaining painters draw on this one image. A single pixel set by any of them makes
  // the count fall short of the image's size.
  QImage left(gantt->PaintBoxLeft()->size(), QImage::Format_RGB32);
  left.fill(QColor(1, 2, 3));
  {
    QPainter p(&left);
    gantt->PaintLeft(p);
    gantt->PaintTitleLeft(p);
    gantt->PaintTitleClient(p);
  }
  EXPECT_EQ(CountColour(left, left.rect(), QColor(1, 2, 3)), left.width() * left.height());
  gantt->EndUpdate();
  // The same painting call draws again once the update has ended, so the blank images above were
  // due to the update and not to an empty chart.
  EXPECT_GT(CountColour(PaintedClient(), client.rect(), gantt->Colors()->ClosedPeriod()), 0);
}

TEST_F(GanttTest, ItemLookupMoveTypeAndGroupSpan) {
  TGanttGroup* group = gantt->Rows()->AddGroup();
  TGanttRow* a = group->AddRow();
  TGanttRow* b = group->AddRow();
  int object = 0;
  // The first bar created sits on the lower row b, while a's bar comes later. With the same data
  // on both, the lookup below tells creation order from row order.
  TGanttRowItem* first = AddItem(b, 4, 0, 5, 0);
  TGanttRowItem* second = AddItem(a, 2, 0, 3, 0);
  first->SetData(&object);
  second->SetData(&object);
  EXPECT_EQ(gantt->FindByData(&object), first) << "the first bar created";

  // A bar can't be made movable while nobody listens for the move, so the type stays mtNone. Once
  // a handler is set, even one that does nothing, the type is accepted.
  second->SetMoveType(mtAll);
  EXPECT_EQ(second->MoveType(), mtNone) << "no OnItemMoved handler";
  gantt->SetOnItemMoved([](TGanttRowItem*, const QDate&, int, TGanttRow*, bool&) {});
  second->SetMoveType(mtGroup);
  EXPECT_EQ(second->MoveType(), mtGroup);

  // Row a counts days of 500 units, row b of 2000: the span is on the 1000 scale.
  for (int i = 0; i < 10; ++i) {
    a->Calendar()->GetDate(i)->SetTotalValue(500);
    b->Calendar()->GetDate(i)->SetTotalValue(2000);
  }
  // Values are turned into value * 1000 / total before they are reported: 100 of 500 becomes 200,
  // and 1500 of 2000 becomes 750. Without this the span would give 100 and 1500, which aren't
  // comparable between rows.
  second->SetStartValue(100);  // 200 of 1000
  second->SetEndDate(Day(5));
  second->SetEndValue(250);                            // 500 of 1000
  first->SetEndValue(1500);                            // 750 of 1000, the latest end on day 5
  TGanttRowItem* early = AddItem(b, 2, 600, 2, 1000);  // 300 of 1000, after 200
  (void)early;
  const TGanttGroupSpan span = gantt->GetGroupSpan(*group);
  EXPECT_EQ(span.StartDate, Day(2));
  EXPECT_EQ(span.StartValue, 200);
  EXPECT_EQ(span.EndDate, Day(5));
  EXPECT_EQ(span.EndValue, 750);

  // A group without bars has no span, and callers recognise this by the invalid start date.
  EXPECT_FALSE(gantt->GetGroupSpan(*gantt->Rows()->AddGroup()).StartDate.isValid()) << "no items";
  // GetItemBounds cuts a bar at the chart's edge, but the group span has to look the date up in
  // the calendar to scale its value, so an unknown date throws.
  AddItem(a, 1, 0, 1, 0)->SetStartDate(QDate(2026, 3, 1));
  EXPECT_EQ(MessageOf([&] { gantt->GetGroupSpan(*group); }),
            QStringLiteral("La data 01/03/2026 non è stata trovata sul Gantt."));
}

TEST_F(GanttTest, MovingAnItemToAnotherRowKeepsItsLinkAndDropsTheOld) {
  TGanttRow* a = gantt->Rows()->AddRow();
  TGanttRow* b = gantt->Rows()->AddRow();
  TGanttRowItem* item = AddItem(a, 2, 0, 3, 500);
  int object = 0;
  item->SetData(&object);
  item->SetCaption(QStringLiteral("Ordine 12"));
  item->SetFinishedPercent(40);
  item->SetColor(QColor(10, 200, 10));
  item->SetVisible(false);
  // The handler links the selected bar to itself, so the move below has to carry over both the
  // selection and the entry in the linked list.
  gantt->OnItemSelectionChange = [&](TGanttRowItem* selected, QList<TGanttRowItem*>& linked) {
    if (selected) linked.append(selected);
  };
  gantt->SelectItem(item->Control());
  ASSERT_TRUE(item->Control()->Linked());

  // The move creates a new item on row b and removes the old one from row a, so from here on moved
  // must be used and item no longer touched.
  TGanttRowItem* moved = gantt->MoveItemToNewRow(item, b);
  EXPECT_EQ(a->Items()->Count(), 0);
  EXPECT_EQ(moved->Row(), b);
  EXPECT_EQ(moved->Caption(), QStringLiteral("Ordine 12"));
  EXPECT_EQ(moved->FinishedPercent(), 40);
  EXPECT_EQ(moved->Color(), QColor(10, 200, 10));
  EXPECT_TRUE(moved->Visible()) << "the copy does not carry the visibility";
  // Both bars carried the same data, and the lookup prefers the first created, so finding moved
  // shows that the old one is gone.
  EXPECT_EQ(gantt->FindByData(&object), moved);
  EXPECT_EQ(gantt->LinkedItems(), QList<TGanttRowItem*>{moved});
  EXPECT_TRUE(moved->Control()->Linked());
  EXPECT_EQ(gantt->SelectedItem(), moved->Control());
  EXPECT_EQ(moved->Control()->y(), 32 + 4 - 2) << "row b, raised as linked";

  // A deleted item leaves neither the selection nor the linked list behind.
  b->Items()->Delete(moved);
  EXPECT_EQ(gantt->SelectedItem(), nullptr);
  EXPECT_TRUE(gantt->LinkedItems().isEmpty());
}

TEST_F(GanttTest, ItemColoursAndBorderWidthReachExistingBars) {
  TGanttRowItem* item = AddItem(gantt->Rows()->AddRow(), 2, 0, 4, 0);
  TGanttControl* bar = item->Control();
  // The bar exists before the colours and the width change, so the chart has to pass them on to
  // its present bars and not just to new ones.
  gantt->Colors()->SetItemsExternBorder(QColor(0, 128, 0));
  gantt->Colors()->SetItemsBackground(QColor(250, 250, 200));
  gantt->SetItemsBorderWidth(2);
  EXPECT_EQ(bar->ExternBorderColor(), QColor(0, 128, 0));
  EXPECT_EQ(bar->BorderWidth(), 2);
  bar->SetBorderWidth(-4);
  EXPECT_EQ(bar->BorderWidth(), 0);
  bar->SetBorderWidth(2);
  const QImage image = PaintedBar(*bar);
  // With a width of 2 the outermost pixel has the outer colour and the next one the colour for an
  // unselected bar, so the background begins at x 2. Row 5 keeps clear of the top border.
  EXPECT_EQ(image.pixelColor(0, 5), QColor(0, 128, 0)) << "the outer border";
  EXPECT_EQ(image.pixelColor(1, 5), gantt->Colors()->ItemsUnselectedBorder());
  EXPECT_EQ(image.pixelColor(2, 5), QColor(250, 250, 200));
}

TEST_F(GanttTest, BarPaintsStatusFinishedLineAndOnlyACaptionThatFits) {
  TGanttRowItem* item = AddItem(gantt->Rows()->AddRow(), 2, 0, 5, 0);
  TGanttControl* bar = item->Control();
  bar->SetColor(Qt::white);
  const QColor text = bar->palette().color(QPalette::WindowText);
  const auto inkInside = [&](const QImage& image) {
    // The margins leave out the border and, at the bottom, the rows where the finished line goes.
    // In a bar 24 pixels high, rows 4 to 17 remain, so any match comes from the caption.
    return CountColour(image, image.rect().adjusted(4, 4, -4, -6), text) > 0;
  };
  item->SetCaption(QStringLiteral("Ok"));
  EXPECT_TRUE(inkInside(PaintedBar(*bar)));
  // The bar runs from day 2 to day 5, three cells or 210 pixels, which is too narrow for sixty
  // wide letters.
  item->SetCaption(QString(60, QLatin1Char('W')));
  EXPECT_FALSE(inkInside(PaintedBar(*bar))) << "a caption wider than its bar is not drawn";

  // The caption is cleared so that no letter can cover the pixels sampled below.
  item->SetCaption(QString());
  gantt->SetShowStatus(true);
  item->SetStatusColor(QColor(0, 200, 0));
  item->SetFinishedPercent(50);
  const QImage image = PaintedBar(*bar);
  const int w = bar->BorderWidth();
  EXPECT_EQ(image.pixelColor(w + 5, w + 5), QColor(0, 200, 0));
  EXPECT_EQ(image.pixelColor(w + 2, w + 5), QColor(Qt::black)) << "the status square's outline";
  const int y = bar->height() - w - 3;
  // The finished line grows with the percentage over the bar's width less 4: (210 - 4) * 50 / 100
  // = 103. It is two pixels thick, still coloured at x 103 and over by 105.
  const int end = (bar->width() - 4) * 50 / 100;
  EXPECT_EQ(image.pixelColor(10, y), gantt->Colors()->ItemsFinished());
  EXPECT_EQ(image.pixelColor(10, y + 1), gantt->Colors()->ItemsFinished());
  EXPECT_EQ(image.pixelColor(end, y), gantt->Colors()->ItemsFinished());
  EXPECT_NE(image.pixelColor(end + 2, y), gantt->Colors()->ItemsFinished());
}

TEST_F(GanttTest, TextShortenedAndPlacedByAlignment) {
  const QFontMetrics fm(QApplication::font());
  const QString text = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
  // The width is measured with the font in use, so the test holds whatever font the machine has.
  // The shortened text must also leave 7 pixels free, as checked below, so fewer than eight
  // letters can remain.
  const int width = fm.horizontalAdvance(QStringLiteral("abcdefgh..."));
  const QString left = TGantt::AbbreviateText(fm, text, width, TGanttAlignment::taLeftJustify);
  const QString centre = TGantt::AbbreviateText(fm, text, width, TGanttAlignment::taCenter);
  // Right-aligned text loses its beginning and keeps its end, while left-aligned and centred text
  // lose their end.
  const QString right = TGantt::AbbreviateText(fm, text, width, TGanttAlignment::taRightJustify);
  EXPECT_TRUE(left.startsWith(QStringLiteral("abc")) && left.endsWith(QStringLiteral("..."))) << left.toStdString();
  EXPECT_EQ(centre, left);
  EXPECT_TRUE(right.startsWith(QStringLiteral("...")) && right.endsWith(QStringLiteral("xyz"))) << right.toStdString();
  for (const QString& s : {left, right}) EXPECT_LE(fm.horizontalAdvance(s), width - 7);
  EXPECT_EQ(TGantt::AbbreviateText(fm, QStringLiteral("abc"), 200, TGanttAlignment::taLeftJustify),
            QStringLiteral("abc"));
  EXPECT_EQ(TGantt::AbbreviateText(fm, text, 2, TGanttAlignment::taLeftJustify), text) << "not even the dots fit";

  const int tw = fm.horizontalAdvance(QStringLiteral("abc"));
  // Left and right alignment keep 5 pixels from the cell's edge, so a cell at 100 starts its text
  // at 105. Centred text gets half of the free width on either side and no such margin.
  EXPECT_EQ(TGantt::GetTextLeft(fm, 100, QStringLiteral("abc"), TGanttAlignment::taLeftJustify, 120), 105);
  EXPECT_EQ(TGantt::GetTextLeft(fm, 100, QStringLiteral("abc"), TGanttAlignment::taRightJustify, 120),
            100 + 120 - tw - 5);
  EXPECT_EQ(TGantt::GetTextLeft(fm, 100, QStringLiteral("abc"), TGanttAlignment::taCenter, 120), 100 + (120 - tw) / 2);
}

TEST_F(GanttTest, GroupBarHasFeetOrAStraightCutEdge) {
  gantt->SetShowGroupBars(true);
  // A row whose calendar the program gave a day before the chart's first.
  TGanttGroup* cut = gantt->Rows()->AddGroup();
  TGanttRow* early = cut->AddRow();
  // The group span looks up each bar's dates in its row's calendar, so this extra day is needed
  // for the bar below: without it the lookup would throw.
  early->Calendar()->Add(QDate(2025, 12, 31));
  AddItem(early, 3, 0, 5, 0)->SetStartDate(QDate(2025, 12, 31));
  TGanttGroup* whole = gantt->Rows()->AddGroup();
  AddItem(whole->AddRow(), 3, 0, 5, 0);
  // Rows: cut (0), its row (1), whole (2), its row (3).
  const QImage image = PaintedClient();
  const QColor border = gantt->Colors()->ItemsExternBorder();
  const QColor fill = gantt->Colors()->GroupsBackground();
  const int rh = 32;
  // Cut at the start: the first column is a straight edge down to the body's bottom, no foot below it.
  EXPECT_EQ(image.pixelColor(0, 10), border);
  EXPECT_EQ(image.pixelColor(0, rh - 16), border);
  // 22 pixels down is below the group bar's body, where a foot would be. The same depth is border
  // for the whole group further down, which is what tells the two shapes apart.
  EXPECT_NE(image.pixelColor(0, rh - 10), border);
  EXPECT_NE(image.pixelColor(1, rh - 12), fill);
  // Whole: the left side goes down into a foot, filled inside.
  const int top = 2 * rh, left = 2 * 70 + 1;
  EXPECT_EQ(image.pixelColor(left, top + 10), border);
  EXPECT_EQ(image.pixelColor(left, top + rh - 10), border);
  EXPECT_EQ(image.pixelColor(left + 2, top + rh - 14), fill);
  EXPECT_EQ(image.pixelColor(left + 3, top + 10), fill);
}

TEST_F(GanttTest, TitlesAndLeftAreaAsShownOffscreen) {
  gantt->Columns()->Add()->SetCaption(QStringLiteral("Reparto"));
  gantt->Columns()->GetColumn(1)->SetWidth(90);
  TGanttGroup* group = gantt->Rows()->AddGroup();
  group->SetColumnValue(0, QStringLiteral("Linea 1"));
  group->AddRow()->SetColumnValue(0, QStringLiteral("Pressa"));
  QStringList titles;
  // The title arrives already filled in and the handler may replace it. It is recorded before the
  // replacement, so the list holds the chart's own text.
  gantt->OnDataTitle = [&](const QDate& date, QString& title) {
    titles << title;
    if (date == Day(3)) title = QStringLiteral("oggi");
  };
  ShowChart();
  const QImage shot = gantt->grab().toImage();
  EXPECT_FALSE(shot.isNull());
  EXPECT_EQ(titles.value(0), QStringLiteral("01/01/2026")) << "the day titles in the chart's date format";
  // The left area is as wide as its columns together, here the first one's default 120 plus 90,
  // and not as wide as the 250 of its container.
  EXPECT_EQ(gantt->PaintBoxLeft()->width(), 120 + 90);
  EXPECT_EQ(gantt->PaintBoxTitleClient()->width(), 10 * 70 + 1);
  ASSERT_EQ(gantt->GroupImages()->Count(), 1);
  // The pictures' places are noted while the left area paints, so they can be read only after the
  // grab. The picture stands 5 pixels in and, being 9 high in a row of 32, starts at y 11.
  EXPECT_EQ(gantt->GroupImages()->GetGroupImage(0).FImageRect, QRect(5, (32 - 9) / 2, 9, 9));
  EXPECT_EQ(gantt->GroupImages()->GetGroupImage(0).FGroup, group);
}
