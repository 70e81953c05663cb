/*
 * Shows a Gantt chart: a table of rows on the left, a day grid on the right, and a child widget
 * (the bar) for each item on top of the grid. Row changes reach TGantt::RowsChanged, which sets
 * the heights, renumbers the visible rows and lets the bars place themselves through
 * GetItemBounds. Horizontal positions count shown days only, so titles, grid, bars and drops all
 * depend on IsDateVisible and the global calendar. Both dates must be set before the first row is
 * added, because each row builds its own calendar from them.
 */
#include "framework/gantt/BRVGantt.h"

#include "framework/data/XFields.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>

namespace {

const QString kDatesLocked = QStringLiteral("Impossibile modificare le date: esistono righe associate al Gantt.");
const QString kNoDates = QStringLiteral("Impossibile aggiungere le righe prima di avere impostato le date.");
const QString kRowHasItems = QStringLiteral("Impossibile eliminare la riga perché contiene elementi.");
const QString kDateNotFound = QStringLiteral("La data %1 non è stata trovata sul Gantt.");

// The system colours of the platform, from the application's palette.
QColor ActiveCaptionColor() { return QApplication::palette().color(QPalette::Active, QPalette::Highlight); }
QColor HotLightColor() { return QApplication::palette().color(QPalette::Active, QPalette::Link); }

// The expand and collapse pictures: a boxed plus and minus, fuchsia where transparent.
const char* const kExpandButton[] = {"9 9 3 1",   "  c #FF00FF", ". c #808080", "x c #000000", ".........",
                                     ".       .", ".   x   .",   ".   x   .",   ". xxxxx .",   ".   x   .",
                                     ".   x   .", ".       .",   "........."};
const char* const kCollapseButton[] = {"9 9 3 1",   "  c #FF00FF", ". c #808080", "x c #000000", ".........",
                                       ".       .", ".       .",   ".       .",   ". xxxxx .",   ".       .",
                                       ".       .", ".       .",   "........."};

// An XPM with so few colours loads as an indexed image, where setPixel expects a colour index, so
// it is converted to ARGB32 before pixels are made transparent. The mask leaves alpha out of the
// comparison: an opaque fuchsia pixel reads 0xFFFF00FF and is compared as 0xFF00FF.
QPixmap TransparentPicture(const char* const* xpm) {
  QImage image(xpm);
  image = image.convertToFormat(QImage::Format_ARGB32);
  const QRgb fuchsia = qRgb(255, 0, 255);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) == (fuchsia & 0xFFFFFF)) image.setPixel(x, y, qRgba(0, 0, 0, 0));
  return QPixmap::fromImage(image);
}

// Measuring one fixed letter gives the same height for every text of a font, so captions with and
// without descenders share a baseline. The painters centre with (height - this) / 2 and then add
// ascent(), because drawText at a point expects the baseline.
int TextHeightOfA(const QFontMetrics& fm) { return fm.boundingRect(QStringLiteral("A")).height(); }

}  // namespace

// ---------------------------------------------------------------------------
// Columns

void TGanttColumn::Changed() { FCollection->Changed(); }
void TGanttColumn::SetAlignment(TGanttAlignment value) {
  FAlignment = value;
  Changed();
}
void TGanttColumn::SetCaption(const QString& value) {
  FCaption = value;
  Changed();
}
void TGanttColumn::SetWidth(int value) {
  FWidth = value;
  Changed();
}

// The list holds pointers to the columns, so the returned address stays valid when more columns
// are added. Clear destroys the columns, and the addresses with them.
TGanttColumn* TGanttColumns::Add() {
  FItems.push_back(std::make_unique<TGanttColumn>(this));
  Changed();
  return FItems.back().get();
}

void TGanttColumns::Clear() {
  FItems.clear();
  Changed();
}

int TGanttColumns::MaxWidth() const {
  int w = 0;
  for (const auto& c : FItems) w += c->Width();
  return w;
}

// Does nothing until the left paint box exists. After that the sum of the column widths drives two
// sizes: the pane that is seen (UpdateLeftWidth) and the area painted inside it (SetWidths).
void TGanttColumns::Changed() {
  if (!FGantt || !FGantt->FPaintBoxLeft) return;
  FGantt->UpdateLeftWidth();
  FGantt->SetWidths();
  FGantt->FPaintBoxTitleLeft->update();
  FGantt->FPaintBoxLeft->update();
}

// ---------------------------------------------------------------------------
// Calendars

TGanttCalendar::TGanttCalendar(TGantt* gantt) : FGantt(gantt) {
  // One entry per day with both ends included: 1 to 3 March gives indexes 0, 1 and 2. The painting
  // code uses the same index in a row's calendar and in the global one, so the days must stay
  // complete and in order. With a date unset the calendar stays empty.
  if (!gantt || !gantt->FromDate().isValid() || !gantt->ToDate().isValid()) return;
  for (QDate d = gantt->FromDate(); d <= gantt->ToDate(); d = d.addDays(1)) Add(d);
}

void TGanttCalendar::Clear() { FDates.clear(); }

TGanttDate* TGanttCalendar::Add(const QDate& ADate) {
  FDates.push_back(std::make_unique<TGanttDate>(ADate));
  return FDates.back().get();
}

int TGanttCalendar::IndexOf(const QDate& ADate) const {
  for (int i = 0; i < Count(); ++i)
    if (FDates[i]->Date() == ADate) return i;
  return -1;
}

// Raises for a date off the calendar, where IndexOf returns -1. GetGroupSpan passes the exception
// on, and PaintGroupBar catches it.
TGanttDate* TGanttCalendar::GetByDate(const QDate& ADate) const {
  const int i = IndexOf(ADate);
  if (i < 0) throw EGanttException(kDateNotFound.arg(ADate.toString(QStringLiteral("dd/MM/yyyy"))));
  return FDates[i].get();
}

// ---------------------------------------------------------------------------
// Rows

void TGanttCustomRow::SetColumnValue(int AIndex, const QString& Value) {
  // A negative index is ignored, and an index past the end fills the gap with empty strings: index
  // 3 on a row without values leaves four values, the first three empty.
  if (AIndex < 0) return;
  while (FColumnValues.size() <= AIndex) FColumnValues.append(QString());
  FColumnValues[AIndex] = Value;
  FCollection->Changed();
}

// The row goes to the end of the shared collection, wherever the group stands. AddRow has already
// announced the change while the row still had no group and counted as visible, so a second
// Changed is needed: in a collapsed group the row now loses its number and its height.
TGanttRow* TGanttGroup::AddRow() {
  TGanttRow* row = FCollection->AddRow();
  row->FGroup = this;
  FList.append(row);
  FCollection->Changed();
  return row;
}

// FExpanded changes first because the member rows read it in IsVisible. Changed then renumbers the
// rows. The loop over the members matters between BeginUpdate and EndUpdate, when RowsChanged
// leaves the bars alone.
void TGanttGroup::Toggle(bool expanded) {
  if (FExpanded == expanded) return;
  FExpanded = expanded;
  FCollection->Changed();
  for (TGanttRow* row : FList) row->UpdateItems();
}

void TGanttGroup::Expand() { Toggle(true); }
void TGanttGroup::Collapse() { Toggle(false); }

// The calendar is built from the chart's dates as they are at this moment and does not follow them
// later. CheckDates makes sure they are valid, and CheckNoRows keeps them from changing
// afterwards.
TGanttRow::TGanttRow(TGanttRows* ACollection)
    : TGanttCustomRow(ACollection),
      FItems(std::make_unique<TGanttRowItems>(this)),
      FCalendar(std::make_unique<TGanttCalendar>(ACollection->Gantt())) {}

TGanttRow::~TGanttRow() {
  FItems.reset();  // the bars go with the items, before the calendar they are placed on
}

// A row outside any group is shown; a member row follows its group's expanded state.
bool TGanttRow::IsVisible() const { return !FGroup || FGroup->Expanded(); }

void TGanttRow::UpdateItems() {
  for (int i = 0; i < FItems->Count(); ++i)
    if (TGanttControl* bar = FItems->GetRowItem(i)->Control()) bar->UpdatePosition();
}

TGanttRows::~TGanttRows() {
  // Items (and bars) first, while every row and group still exists.
  for (auto& r : FItems)
    if (auto* row = dynamic_cast<TGanttRow*>(r.get())) row->FItems.reset();
  FItems.clear();
}

void TGanttRows::CheckDates() const {
  if (!FGantt->FromDate().isValid() || !FGantt->ToDate().isValid()) throw EGanttException(kNoDates);
}

TGanttRow* TGanttRows::AddRow() {
  CheckDates();
  FItems.push_back(std::make_unique<TGanttRow>(this));
  auto* row = static_cast<TGanttRow*>(FItems.back().get());
  Changed();
  return row;
}

TGanttGroup* TGanttRows::AddGroup() {
  CheckDates();
  FItems.push_back(std::make_unique<TGanttGroup>(this));
  auto* group = static_cast<TGanttGroup*>(FItems.back().get());
  Changed();
  return group;
}

// The index is clamped instead of refused: in a list of three, -1 inserts at the front and 99 at
// the end. The plain pointer is taken before the move, which leaves the unique_ptr empty.
TGanttRow* TGanttRows::Insert(int AIndex) {
  CheckDates();
  AIndex = std::clamp(AIndex, 0, Count());
  auto row = std::make_unique<TGanttRow>(this);
  TGanttRow* raw = row.get();
  FItems.insert(FItems.begin() + AIndex, std::move(row));
  Changed();
  return raw;
}

int TGanttRows::IndexOf(const TGanttCustomRow* ARow) const {
  for (int i = 0; i < Count(); ++i)
    if (FItems[i].get() == ARow) return i;
  return -1;
}

// A row that is not in the collection is ignored, and one that still has items is refused before
// anything changes. The pointers between group and members are cut before the erase, which
// destroys the object they point to. Members of a deleted collapsed group become visible again,
// since a row without a group is shown, and Changed then gives them numbers and height.
void TGanttRows::DeleteRow(TGanttCustomRow* ARow) {
  const int index = IndexOf(ARow);
  if (index < 0) return;
  if (auto* row = dynamic_cast<TGanttRow*>(ARow)) {
    if (row->Items()->Count() > 0) throw EGanttException(kRowHasItems);
    // A member row leaves its group's list.
    if (row->FGroup) row->FGroup->FList.removeAll(row);
  } else if (auto* group = dynamic_cast<TGanttGroup*>(ARow)) {
    // Its rows stay, outside any group.
    for (TGanttRow* member : group->FList) member->FGroup = nullptr;
  }
  FItems.erase(FItems.begin() + index);
  Changed();
}

// The selection and the linked list point at bars and items, so they are emptied before these are
// destroyed. The items of all rows go before the first row is erased, because deleting an item
// reaches the chart through its row. With no rows left, the dates can be changed again.
void TGanttRows::Clear() {
  FGantt->FSelectedItem = nullptr;
  FGantt->FLinkedItems.clear();
  for (auto& r : FItems)
    if (auto* row = dynamic_cast<TGanttRow*>(r.get())) row->FItems.reset();
  FItems.clear();
  Changed();
}

int TGanttRows::VisibleCount() const {
  int n = 0;
  for (const auto& r : FItems)
    if (r->IsVisible()) ++n;
  return n;
}

void TGanttRows::Changed() {
  if (FGantt) FGantt->RowsChanged();
}

// ---------------------------------------------------------------------------
// Items

TGanttRowItem::TGanttRowItem(TGanttRowItems* collection) : FCollection(collection) {}

TGanttRowItem::~TGanttRowItem() = default;

TGanttRow* TGanttRowItem::Row() const { return FCollection->Row(); }

// Without a bar only the stored field changes. With one, UpdatePosition takes over dates, values,
// caption, hint and visibility from the item in one go.
void TGanttRowItem::Changed() {
  if (FControl) FControl->UpdatePosition();
}

void TGanttRowItem::SetStartDate(const QDate& v) {
  FStartDate = v;
  Changed();
}
void TGanttRowItem::SetStartValue(int v) {
  FStartValue = v;
  Changed();
}
void TGanttRowItem::SetEndDate(const QDate& v) {
  FEndDate = v;
  Changed();
}
void TGanttRowItem::SetEndValue(int v) {
  FEndValue = v;
  Changed();
}
void TGanttRowItem::SetCaption(const QString& v) {
  FCaption = v;
  Changed();
}
void TGanttRowItem::SetHint(const QString& v) {
  FHint = v;
  Changed();
}
void TGanttRowItem::SetFinishedPercent(int v) {
  FFinishedPercent = v;
  Changed();
  // A new percentage leaves the geometry as it is, and setting an equal geometry causes no
  // repaint, so the bar is asked for one here.
  if (FControl) FControl->update();
}
void TGanttRowItem::SetVisible(bool v) {
  FVisible = v;
  Changed();
}

// A type other than mtNone is kept only if the chart already has a moved handler; otherwise the
// item stays fixed. SetOnItemMoved therefore has to be called before the move types are set, since
// installing the handler later does not bring a refused type back.
void TGanttRowItem::SetMoveType(TGanttRowItemMoveType v) {
  TGantt* gantt = Row()->Collection()->Gantt();
  FMoveType = (v != mtNone && gantt && gantt->OnItemMoved()) ? v : mtNone;
}

// Colours and font are held by the bar and not by the item. Without a bar the getters return white
// or a default font and the setters have no effect.
QColor TGanttRowItem::StatusColor() const { return FControl ? FControl->StatusColor() : QColor(Qt::white); }
void TGanttRowItem::SetStatusColor(const QColor& c) {
  if (FControl) FControl->SetStatusColor(c);
}
QColor TGanttRowItem::Color() const { return FControl ? FControl->Color() : QColor(Qt::white); }
void TGanttRowItem::SetColor(const QColor& c) {
  if (FControl) FControl->SetColor(c);
}
QFont TGanttRowItem::Font() const { return FControl ? FControl->font() : QFont(); }
void TGanttRowItem::SetFont(const QFont& f) {
  if (FControl) FControl->setFont(f);
}

// Fields are written directly and not through the setters, so the bar is placed and repainted once
// at the end. The move type is taken over as it is, without the handler test of SetMoveType. The
// bar's colours, border width and selected state are copied only when both items have a bar.
void TGanttRowItem::AssignItem(const TGanttRowItem& other) {
  FStartDate = other.FStartDate;
  FStartValue = other.FStartValue;
  FEndDate = other.FEndDate;
  FEndValue = other.FEndValue;
  FCaption = other.FCaption;
  FHint = other.FHint;
  FMoveType = other.FMoveType;
  FFinishedPercent = other.FFinishedPercent;
  FData = other.FData;
  if (FControl && other.FControl) {
    const TGanttControl& o = *other.FControl;
    FControl->FSelected = o.FSelected;
    FControl->FColor = o.FColor;
    FControl->FFinishedPercentColor = o.FFinishedPercentColor;
    FControl->FExternBorderColor = o.FExternBorderColor;
    FControl->FUnselectedBorderColor = o.FUnselectedBorderColor;
    FControl->FSelectedBorderColor = o.FSelectedBorderColor;
    FControl->FLinkedBorderColor = o.FLinkedBorderColor;
    FControl->FStatusColor = o.FStatusColor;
    FControl->FBorderWidth = o.FBorderWidth;
  }
  Changed();
  if (FControl) FControl->update();
}

// Going through Delete makes the chart drop each item's bar, selection and link as well. Each call
// shortens the list by one, which ends the loop.
TGanttRowItems::~TGanttRowItems() {
  while (!FItems.empty()) Delete(FItems.back().get());
}

// The collection owns the item, and the chart creates the bar the item points to. A new item has
// no valid dates, so the bar finds its real place only when the date setters call Changed.
TGanttRowItem* TGanttRowItems::Add() {
  FItems.push_back(std::make_unique<TGanttRowItem>(this));
  TGanttRowItem* item = FItems.back().get();
  if (TGantt* gantt = FRow->Collection()->Gantt()) {
    item->FControl = gantt->CreateBar(item);
    item->FControl->UpdatePosition();
  }
  return item;
}

// The search compares addresses, so an item of another row is ignored. The bar goes before the
// item because it refers back to it; DestroyBar also clears the selection if it was this bar.
// After the erase AItem is no longer valid.
void TGanttRowItems::Delete(TGanttRowItem* AItem) {
  auto it = std::find_if(FItems.begin(), FItems.end(), [&](const auto& p) { return p.get() == AItem; });
  if (it == FItems.end()) return;
  TGantt* gantt = FRow->Collection()->Gantt();
  if (gantt) {
    // Neither the selection nor the linked list keeps a deleted item.
    gantt->FLinkedItems.removeAll(AItem);
    if (AItem->FControl) gantt->DestroyBar(AItem->FControl);
  }
  AItem->FControl = nullptr;
  FItems.erase(it);
}

// ---------------------------------------------------------------------------
// Bars

TGanttControl::TGanttControl(TGantt* gantt, TGanttRowItem* item, QWidget* parent)
    : QWidget(parent), FGantt(gantt), FRowItem(item) {
  FSelectedBorderColor = HotLightColor();
  // PaintBar fills the whole rectangle, so Qt need not clear the background first. With mouse
  // tracking off, move events arrive only while a button is held.
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(false);
}

void TGanttControl::SetSelected(bool v) {
  FSelected = v;
  update();
}
// A linked bar sits LinkedRaiseOffset pixels higher and has another border colour, so linking
// needs a new position as well as a repaint.
void TGanttControl::SetLinked(bool v) {
  FLinked = v;
  UpdatePosition();
  update();
}
void TGanttControl::SetColor(const QColor& c) {
  FColor = c;
  update();
}
void TGanttControl::SetFinishedPercentColor(const QColor& c) {
  FFinishedPercentColor = c;
  update();
}
void TGanttControl::SetExternBorderColor(const QColor& c) {
  FExternBorderColor = c;
  update();
}
void TGanttControl::SetUnselectedBorderColor(const QColor& c) {
  FUnselectedBorderColor = c;
  update();
}
void TGanttControl::SetSelectedBorderColor(const QColor& c) {
  FSelectedBorderColor = c;
  update();
}
void TGanttControl::SetLinkedBorderColor(const QColor& c) {
  FLinkedBorderColor = c;
  update();
}
void TGanttControl::SetStatusColor(const QColor& c) {
  FStatusColor = c;
  update();
}
void TGanttControl::SetBorderWidth(int v) {
  FBorderWidth = v < 0 ? 0 : v;
  update();
}

// The top comes from the row's number among the visible rows, the left and width from
// GetItemBounds on the row's own calendar. With a row height of 30, row number 2 starts at 60 plus
// ItemMargin, less the raise if the bar is linked. The row numbers must be current, which is why
// RowsChanged renumbers before it calls this.
void TGanttControl::UpdatePosition() {
  TGanttRow* row = FRowItem->Row();
  const int rh = FGantt->RowHeight();
  int top = row->RowIndex() * rh + TGantt::ItemMargin;
  if (FLinked) top -= FGantt->LinkedRaiseOffset();
  const TGanttItemBounds b = FGantt->GetItemBounds(*row->Calendar(), FRowItem->StartDate(), FRowItem->StartValue(),
                                                   FRowItem->EndDate(), FRowItem->EndValue());
  setGeometry(b.Left, top, std::max(0, b.Width), std::max(0, rh - 2 * TGantt::ItemMargin));
  FText = FRowItem->Caption();
  setToolTip(FRowItem->Hint());
  // A hidden row has number -1 and the geometry just set is then meaningless, so the bar is
  // hidden. The same goes for an item whose computed width is not above 0.
  setVisible(FRowItem->Visible() && row->IsVisible() && row->RowIndex() >= 0 && b.Width > 0);
}

void TGanttControl::PaintBar(QPainter& p) const {
  const int w = FBorderWidth;
  const int W = width(), H = height();
  p.fillRect(0, 0, W, H, FColor);
  // Draws one-pixel frames from the outside in. Frame 0 has the external colour and the inner ones
  // show the state, with selection winning over linking: a border width of 3 gives one external
  // and two state frames, and a width of 1 shows no state. The sizes are one less than the bar's
  // because drawRect with a thin pen covers one pixel more than it is given.
  for (int i = 0; i < w; ++i) {
    const QColor c = i == 0      ? FExternBorderColor
                     : FSelected ? FSelectedBorderColor
                     : FLinked   ? FLinkedBorderColor
                                 : FUnselectedBorderColor;
    p.setPen(c);
    p.setBrush(Qt::NoBrush);
    p.drawRect(i, i, W - 1 - 2 * i, H - 1 - 2 * i);
  }
  int textStart = w;
  // The status square and the progress line need room inside the border. With a border width of 2
  // the limit is 18, so a bar of 18 pixels shows neither and one of 19 can show both.
  if (W > 2 * w + 14) {
    if (FGantt->ShowStatus()) {
      p.setPen(Qt::black);
      p.setBrush(FStatusColor);
      p.drawRect(w + 2, w + 2, 8, 8);
      textStart = w + 12;
    }
    const int percent = FRowItem->FinishedPercent();
    if (percent > 0) {
      p.setPen(FFinishedPercentColor);
      // The end of the line is scaled over W - 4: a bar 104 pixels wide at 50 percent gets a line
      // from x 4 to x 50. The second line one pixel lower makes it two pixels thick.
      const int x2 = (W - 4) * percent / 100;
      const int y = H - w - 3;
      p.drawLine(4, y, x2, y);
      p.drawLine(4, y + 1, x2, y + 1);
    }
  }
  const QFontMetrics fm(font());
  // The caption is drawn whole or not at all. It has to fit between textStart, which lies right of
  // the status square when there is one, and the right border.
  if (!FText.isEmpty() && fm.horizontalAdvance(FText) < W - textStart - 2 * w) {
    p.setFont(font());
    const QColor testo = FGantt->Fonts()->ItemsColor();
    p.setPen(testo.isValid() ? testo : palette().color(QPalette::WindowText));
    p.drawText(QRect(textStart, 0, W - textStart, H), Qt::AlignCenter | Qt::TextSingleLine, FText);
  }
}

void TGanttControl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  PaintBar(p);
}

// Either button selects the bar, but only the left one brings it to the front and can start a
// drag, and then only if the item's move type is not mtNone.
void TGanttControl::mousePressEvent(QMouseEvent* e) {
  FGantt->NoteCursor(e->globalPosition().toPoint());
  if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton) return;
  if (e->button() == Qt::RightButton) {
    FGantt->SelectItem(this);
    return;
  }
  raise();
  FGantt->SelectItem(this);
  if (FRowItem->MoveType() == mtNone) return;
  // The bar follows the mouse itself while the button is held.
  FGantt->FLeftDown = true;
  FGantt->FScrollBoxClient->EnableTimer();
  // The bar's place is noted in its parent's coordinates and the mouse in screen coordinates.
  // Positions relative to the bar would shift with every move, since the bar itself follows the
  // mouse.
  FStartDragPoint = pos();
  FPressGlobal = e->globalPosition().toPoint();
  FDragging = true;  // the bar keeps the mouse while the button is held
}

// The proposed place is the starting place plus the whole distance since the press, so clamping
// and row snapping in earlier moves add no error. With the bar at x 120, a press at 500 and the
// mouse now at 530, the proposal is 150. The cursor is also mapped into the parent because
// BarMoving picks the row from the cursor and not from the bar.
void TGanttControl::mouseMoveEvent(QMouseEvent* e) {
  FGantt->NoteCursor(e->globalPosition().toPoint());
  if (!FDragging) return;
  const QPoint delta = e->globalPosition().toPoint() - FPressGlobal;
  const QPoint cursorInParent = parentWidget()->mapFromGlobal(e->globalPosition().toPoint());
  FGantt->BarMoving(this, FStartDragPoint + delta, cursorInParent);
}

void TGanttControl::mouseReleaseEvent(QMouseEvent* e) {
  FGantt->NoteCursor(e->globalPosition().toPoint());
  if (!FDragging || e->button() != Qt::LeftButton) return;
  // The drag state and the timer are ended before ItemMoved, which can replace the item and delete
  // this bar. The call therefore stays the last statement, with no use of a member after it.
  FDragging = false;
  FGantt->FLeftDown = false;
  FGantt->FScrollBoxClient->DisableTimer();
  FGantt->ItemMoved(this);
}

void TGanttControl::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  if (FGantt->OnItemDblClick) FGantt->OnItemDblClick(FRowItem);
}

void TGanttControl::contextMenuEvent(QContextMenuEvent* e) {
  if (FPopupMenu) FPopupMenu->popup(e->globalPos());
}

// ---------------------------------------------------------------------------
// Colours and fonts

TGanttColors::TGanttColors(TGantt* gantt) : FGantt(gantt) {
  FLeftTitle = ActiveCaptionColor();
  FRightTitle = ActiveCaptionColor();
  FItemsSelectedBorder = HotLightColor();
}

// Writes the item colours into every bar, including those that had a colour of their own through
// TGanttRowItem::SetColor. The status colour is left alone. CreateBar gives later bars the same
// values.
void TGanttColors::ItemsChanged() {
  FGantt->ForEachBar([this](TGanttControl* bar) {
    bar->FColor = FItemsBackground;
    bar->FFinishedPercentColor = FItemsFinished;
    bar->FExternBorderColor = FItemsExternBorder;
    bar->FUnselectedBorderColor = FItemsUnselectedBorder;
    bar->FSelectedBorderColor = FItemsSelectedBorder;
    bar->FLinkedBorderColor = FItemsLinkedBorder;
    bar->update();
  });
}

void TGanttColors::SetBorderGrid(const QColor& c) {
  FBorderGrid = c;
  // The grid colour is used by both title strips, both areas and the splitter, hence the full
  // repaint.
  FGantt->RepaintAll();
}
void TGanttColors::SetLeftTitle(const QColor& c) {
  FLeftTitle = c;
  FGantt->FPaintBoxTitleLeft->update();
}
void TGanttColors::SetRightTitle(const QColor& c) {
  FRightTitle = c;
  FGantt->FPaintBoxTitleClient->update();
}
void TGanttColors::SetLeftBackground(const QColor& c) {
  FLeftBackground = c;
  FGantt->FPaintBoxLeft->update();
}
void TGanttColors::SetRightBackground(const QColor& c) {
  FRightBackground = c;
  FGantt->FPaintBoxClient->update();
}
void TGanttColors::SetRightExtraBackground(const QColor& c) {
  FRightExtraBackground = c;
  FGantt->FPaintBoxClient->update();
}
void TGanttColors::SetClosedPeriod(const QColor& c) {
  FClosedPeriod = c;
  FGantt->FPaintBoxClient->update();
}
void TGanttColors::SetStoppedPeriod(const QColor& c) {
  FStoppedPeriod = c;
  FGantt->FPaintBoxClient->update();
}
void TGanttColors::SetGroupsBackground(const QColor& c) {
  FGroupsBackground = c;
  FGantt->FPaintBoxClient->update();
}
void TGanttColors::SetItemsFinished(const QColor& c) {
  FItemsFinished = c;
  ItemsChanged();
}
void TGanttColors::SetItemsBackground(const QColor& c) {
  FItemsBackground = c;
  ItemsChanged();
}
void TGanttColors::SetItemsExternBorder(const QColor& c) {
  FItemsExternBorder = c;
  ItemsChanged();
}
void TGanttColors::SetItemsUnselectedBorder(const QColor& c) {
  FItemsUnselectedBorder = c;
  ItemsChanged();
}
void TGanttColors::SetItemsSelectedBorder(const QColor& c) {
  FItemsSelectedBorder = c;
  ItemsChanged();
}
void TGanttColors::SetItemsLinkedBorder(const QColor& c) {
  FItemsLinkedBorder = c;
  ItemsChanged();
}

TGanttFonts::TGanttFonts(TGantt* gantt) : FGantt(gantt) {
  FLeftTitle = QApplication::font();
  FLeftTitle.setBold(true);
  FRightTitle = QApplication::font();
  FLeft = QApplication::font();
  FItems = QApplication::font();
}

void TGanttFonts::SetLeftTitle(const QFont& f) {
  FLeftTitle = f;
  FGantt->FPaintBoxTitleLeft->update();
}
void TGanttFonts::SetRightTitle(const QFont& f) {
  FRightTitle = f;
  FGantt->FPaintBoxTitleClient->update();
}
void TGanttFonts::SetLeft(const QFont& f) {
  FLeft = f;
  FGantt->FPaintBoxLeft->update();
}
// Replaces the font of every bar, including one set on a single item, and is also the font
// CreateBar gives to new bars.
void TGanttFonts::SetItems(const QFont& f) {
  FItems = f;
  FGantt->ForEachBar([&](TGanttControl* bar) { bar->setFont(f); });
}
void TGanttFonts::SetLeftTitleColor(const QColor& c) {
  FLeftTitleColor = c;
  FGantt->FPaintBoxTitleLeft->update();
}
void TGanttFonts::SetRightTitleColor(const QColor& c) {
  FRightTitleColor = c;
  FGantt->FPaintBoxTitleClient->update();
}
void TGanttFonts::SetLeftColor(const QColor& c) {
  FLeftColor = c;
  FGantt->FPaintBoxLeft->update();
}
void TGanttFonts::SetItemsColor(const QColor& c) {
  FItemsColor = c;
  FGantt->ForEachBar([&](TGanttControl* bar) { bar->update(); });
}

// Built on first use and then kept; a null pixmap means it has not been built yet.
const QPixmap& TGanttImages::ExpandButton() {
  if (FExpand.isNull()) FExpand = TransparentPicture(kExpandButton);
  return FExpand;
}

const QPixmap& TGanttImages::CollapseButton() {
  if (FCollapse.isNull()) FCollapse = TransparentPicture(kCollapseButton);
  return FCollapse;
}

// ---------------------------------------------------------------------------
// Parts

TGanttPaintBox::TGanttPaintBox(QWidget* parent, std::function<void(QPainter&)> paint)
    : QWidget(parent), FPaint(std::move(paint)) {}

void TGanttPaintBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (FPaint) FPaint(p);
}

// A handler replaces the default treatment. Without one, the QWidget implementation ignores the
// event, which then goes on to the parent.
void TGanttPaintBox::mousePressEvent(QMouseEvent* e) {
  if (OnMouseDown)
    OnMouseDown(e);
  else
    QWidget::mousePressEvent(e);
}

void TGanttPaintBox::mouseDoubleClickEvent(QMouseEvent* e) {
  if (OnDblClick)
    OnDblClick(e);
  else
    QWidget::mouseDoubleClickEvent(e);
}

TGanttTimer::TGanttTimer(TGanttScrollBox* scrollBox) : QTimer(scrollBox), FScrollBox(scrollBox) {
  setInterval(100);
  connect(this, &QTimer::timeout, this, &TGanttTimer::Tick);
}

void TGanttTimer::Enable() { start(); }
void TGanttTimer::Disable() { stop(); }

// While a bar is being dragged, each tick scrolls by one step for an edge of the visible area that
// has the cursor within AutoScrollZone, on either side of it. Once the left button is up, the next
// tick stops the timer by itself.
void TGanttTimer::Tick() {
  if (!FScrollBox->Gantt()->FLeftDown) {
    Disable();
    return;
  }
  // The state is remembered so that a timer that was stopped stays stopped. Restarting at the end
  // makes the interval count from the end of the tick.
  const bool wasActive = isActive();
  stop();  // paused during the tick
  QScrollArea* box = FScrollBox;
  const QRect client(box->viewport()->mapToGlobal(QPoint(0, 0)), box->viewport()->size());
  const QPoint cursor = FScrollBox->Gantt()->LastCursorPos();
  const int zone = TGantt::AutoScrollZone;
  QScrollBar* v = box->verticalScrollBar();
  QScrollBar* h = box->horizontalScrollBar();
  // The two directions are independent, so a corner scrolls both ways; top wins over bottom and
  // left over right. QRect::bottom() and right() lie one pixel before the real edge, hence the +
  // 1: a viewport from 100 with height 50 has bottom() 149 and its edge at 150.
  if (std::abs(cursor.y() - client.top()) <= zone)
    v->setValue(v->value() - v->singleStep());
  else if (std::abs(cursor.y() - (client.bottom() + 1)) <= zone)
    v->setValue(v->value() + v->singleStep());
  if (std::abs(cursor.x() - client.left()) <= zone)
    h->setValue(h->value() - h->singleStep());
  else if (std::abs(cursor.x() - (client.right() + 1)) <= zone)
    h->setValue(h->value() + h->singleStep());
  if (wasActive) start();
}

TGanttScrollBox::TGanttScrollBox(TGantt* gantt, QWidget* parent)
    : QScrollArea(parent), FGantt(gantt), FTimer(new TGanttTimer(this)) {
  setFrameShape(QFrame::NoFrame);
  // The inner widgets get their sizes from SetWidths and RowsChanged, so the scroll area must not
  // stretch them.
  setWidgetResizable(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Each scroll box is the other's partner, so a change comes back to its sender. The comparison
  // ends that circle: the second box finds the first one already at the value.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    if (FScrollBox && FScrollBox->verticalScrollBar()->value() != value)
      FScrollBox->verticalScrollBar()->setValue(value);
  });
  // The title strip lies outside the scroll area and is moved against the scroll value to stay
  // above its columns: a value of 140 puts it at x -140.
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    if (FTitle) FTitle->move(-value, FTitle->y());
  });
}

void TGanttScrollBox::wheelEvent(QWheelEvent* e) { FGantt->WheelScroll(e); }

TGanttSplitter::TGanttSplitter(TGantt* gantt, QWidget* parent) : QWidget(parent), FGantt(gantt) {
  setCursor(Qt::SplitHCursor);
}

void TGanttSplitter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), FGantt->Colors()->BorderGrid());
}

void TGanttSplitter::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  FMoving = true;
  FPressX = int(e->globalPosition().x());
  FStartWidth = FGantt->FContainerLeft->width();
}

// The width is the one at the press plus the whole distance moved. The upper limit is itself
// raised to the minimum, so the minimum wins in a narrow chart: with a chart 100 wide and a
// minimum of 150, the limit is 150 and not 99.
void TGanttSplitter::mouseMoveEvent(QMouseEvent* e) {
  if (!FMoving) return;
  int w = FStartWidth + int(e->globalPosition().x()) - FPressX;
  w = std::max(w, FGantt->MinLeftWidth());
  w = std::min(w, std::max(FGantt->MinLeftWidth(), FGantt->width() - 1));
  FGantt->FContainerLeft->resize(w, FGantt->FContainerLeft->height());
  FGantt->LayoutParts();
}

// The last position is applied while FMoving is still set, since mouseMoveEvent does nothing
// without it. Only now does the width become the wanted width, through SplitterMoved; during the
// drag just the container is resized.
void TGanttSplitter::mouseReleaseEvent(QMouseEvent* e) {
  if (!FMoving || e->button() != Qt::LeftButton) return;
  mouseMoveEvent(e);
  FMoving = false;
  FGantt->SplitterMoved(FGantt->FContainerLeft->width());
}

// ---------------------------------------------------------------------------
// The chart

TGantt::TGantt(QWidget* AOwner) : QFrame(AOwner) {
  setFrameShape(QFrame::NoFrame);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  setFocusPolicy(Qt::StrongFocus);
  FVertScrollBarSize = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // CreateParts takes its colours from FColors and ends with SetWidths and RowsChanged, which read
  // the columns, the rows and the global calendar, so all of these have to exist before it runs.
  FColors = std::make_unique<TGanttColors>(this);
  FFonts = std::make_unique<TGanttFonts>(this);
  FImages = std::make_unique<TGanttImages>();
  FGroupImages = std::make_unique<TGanttGroupImages>();
  FColumns = std::make_unique<TGanttColumns>(this);
  FRows = std::make_unique<TGanttRows>(this);
  FGlobalCalendar = std::make_unique<TGanttCalendar>(this);
  CreateParts();
  LayoutParts();
}

TGantt::~TGantt() {
  // The bars go first (with the items that own them), then the parts.
  FSelectedItem = nullptr;
  FLinkedItems.clear();
  // Destroying the rows deletes each item through TGanttRowItems::Delete, which still uses this
  // chart's linked list and bar list. It is therefore done here, while the members are alive, and
  // the loop after it deletes any bar left over.
  FRows.reset();
  for (TGanttControl* bar : FControls) delete bar;
  FControls.clear();
}

namespace {
QWidget* ColouredPanel(QWidget* parent, const QColor& color) {
  auto* w = new QWidget(parent);
  w->setAutoFillBackground(true);
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, color);
  w->setPalette(pal);
  return w;
}
}  // namespace

// Builds a title strip above a body, each divided into a left and a client half. A title paint box
// lies in a container that clips it, so it can be wider than the visible part and slide as its
// area scrolls. FScrollBoxContainerClient is the scrolled widget of the day area and holds the
// grid and, as its siblings, the bars, so that they scroll together.
void TGantt::CreateParts() {
  FContainerTitles = ColouredPanel(this, FColors->LeftTitle());
  FPaintBoxContainerLeft = ColouredPanel(FContainerTitles, FColors->LeftTitle());
  FPaintBoxTitleLeft = new TGanttPaintBox(FPaintBoxContainerLeft, [this](QPainter& p) { PaintTitleLeft(p); });
  FPaintBoxContainerClient = ColouredPanel(FContainerTitles, FColors->RightTitle());
  FPaintBoxTitleClient = new TGanttPaintBox(FPaintBoxContainerClient, [this](QPainter& p) { PaintTitleClient(p); });
  FContainer = ColouredPanel(this, Qt::white);
  FContainerLeft = ColouredPanel(FContainer, FColors->LeftBackground());
  FContainerLeft->resize(FLeftWidth, 0);
  FScrollBoxLeft = new TGanttScrollBox(this, FContainerLeft);
  FScrollBoxLeft->verticalScrollBar()->setSingleStep(40);
  FScrollBoxLeft->SetTitle(FPaintBoxTitleLeft);
  // Created without a parent because setWidget below makes the scroll area its owner.
  FPaintBoxLeft = new TGanttPaintBox(nullptr, [this](QPainter& p) { PaintLeft(p); });
  FScrollBoxLeft->setWidget(FPaintBoxLeft);
  FSplitter = new TGanttSplitter(this, FContainer);
  FContainerClient = ColouredPanel(FContainer, FColors->RightBackground());
  FScrollBoxClient = new TGanttScrollBox(this, FContainerClient);
  FScrollBoxClient->verticalScrollBar()->setSingleStep(32);
  FScrollBoxClient->horizontalScrollBar()->setSingleStep(70);
  FScrollBoxClient->SetTitle(FPaintBoxTitleClient);
  FScrollBoxContainerClient = ColouredPanel(nullptr, FColors->RightBackground());
  FScrollBoxClient->setWidget(FScrollBoxContainerClient);
  FPaintBoxClient = new TGanttPaintBox(FScrollBoxContainerClient, [this](QPainter& p) { PaintClient(p); });
  FScrollBoxLeft->SetPartner(FScrollBoxClient);
  FScrollBoxClient->SetPartner(FScrollBoxLeft);
  // One scroll step is one row or one day. The wheel and the automatic scrolling move by these
  // steps, and SetRowHeight and SetDateCellWidth keep them up to date.
  FScrollBoxLeft->verticalScrollBar()->setSingleStep(FRowHeight);
  FScrollBoxClient->verticalScrollBar()->setSingleStep(FRowHeight);
  FScrollBoxClient->horizontalScrollBar()->setSingleStep(FDateCellWidth);

  // Clicks on the titles and the empty containers only give the chart the focus.
  for (QWidget* w : {FContainerTitles, FPaintBoxContainerLeft, FPaintBoxContainerClient, FContainer, FContainerLeft,
                     FContainerClient})
    w->setFocusProxy(this);
  FPaintBoxTitleLeft->OnMouseDown = [this](QMouseEvent*) { setFocus(Qt::MouseFocusReason); };
  FPaintBoxTitleClient->OnMouseDown = [this](QMouseEvent*) { setFocus(Qt::MouseFocusReason); };
  FPaintBoxLeft->OnMouseDown = [this](QMouseEvent* e) { LeftMouseDown(e); };
  FPaintBoxLeft->OnDblClick = [this](QMouseEvent* e) { LeftDblClick(e); };
  // The empty day grid selects nothing.
  FPaintBoxClient->OnMouseDown = [this](QMouseEvent* e) {
    NoteCursor(e->globalPosition().toPoint());
    SelectItem(nullptr);
  };
  SetWidths();
  RowsChanged();
}

// All places follow from the chart's size, the title height and the present width of
// FContainerLeft, so that container must be resized before the call. In a chart 800 wide with a
// left part of 200, the splitter is at x 200 and the client part starts at 201 with a width of
// 599. The left title also covers the splitter's pixel.
void TGantt::LayoutParts() {
  if (!FContainerTitles) return;
  const int th = FTitleHeight;
  FContainerTitles->setGeometry(0, 0, width(), th);
  const int lw = FContainerLeft->width();
  const int sw = 1;  // splitter
  FPaintBoxContainerLeft->setGeometry(0, 0, lw + sw, th);
  FPaintBoxContainerClient->setGeometry(lw + sw, 0, std::max(0, width() - lw - sw), th);
  FPaintBoxTitleLeft->resize(FPaintBoxTitleLeft->width(), th);
  FPaintBoxTitleClient->resize(FPaintBoxTitleClient->width(), th);
  const int h = std::max(0, height() - th);
  FContainer->setGeometry(0, th, width(), h);
  FContainerLeft->setGeometry(0, 0, lw, h);
  FScrollBoxLeft->setGeometry(0, 0, lw, h);
  FSplitter->setGeometry(lw, 0, sw, h);
  FContainerClient->setGeometry(lw + sw, 0, std::max(0, width() - lw - sw), h);
  FScrollBoxClient->setGeometry(0, 0, FContainerClient->width(), h);
}

void TGantt::resizeEvent(QResizeEvent* e) {
  QFrame::resizeEvent(e);
  LayoutParts();
}

int TGantt::TitleHeight() const { return FTitleHeight; }

void TGantt::SetTitleHeight(int v) {
  FTitleHeight = v;
  LayoutParts();
}

void TGantt::SetLeftWidth(int v) {
  FLeftWidth = v;
  UpdateLeftWidth();
}

void TGantt::SetMinLeftWidth(int v) {
  FMinLeftWidth = v;
  UpdateLeftWidth();
}

// The wanted width is capped at the columns plus a scroll bar and then raised to the minimum,
// which therefore wins. Columns of 300, a scroll bar of 17 and a wish of 400 give 317, or 350 with
// a minimum of 350. FLeftWidth keeps the wish, so the part can grow again when columns are added.
// Without any column width nothing changes.
void TGantt::UpdateLeftWidth() {
  if (!FContainerLeft || !FColumns) return;
  const int total = FColumns->MaxWidth();
  if (total == 0) return;
  int w = FLeftWidth;
  if (total + FVertScrollBarSize < w) w = total + FVertScrollBarSize;
  if (w < FMinLeftWidth) w = FMinLeftWidth;
  FContainerLeft->resize(w, FContainerLeft->height());
  LayoutParts();
}

void TGantt::SplitterMoved(int newWidth) {
  FLeftWidth = newWidth;
  UpdateLeftWidth();
  if (OnLeftSizeChanged) OnLeftSizeChanged(this);
}

void TGantt::SetDateCellWidth(int v) {
  FDateCellWidth = v;
  FScrollBoxClient->horizontalScrollBar()->setSingleStep(v);
  // The old offset would point at another day under the new cell width, so the view returns to the
  // first day.
  FScrollBoxClient->horizontalScrollBar()->setValue(0);
  SetWidths();
  FPaintBoxTitleClient->update();
  FPaintBoxClient->update();
  RepaintBars();
}

void TGantt::SetRowHeight(int v) {
  FRowHeight = v;
  FScrollBoxLeft->verticalScrollBar()->setSingleStep(v);
  FScrollBoxClient->verticalScrollBar()->setSingleStep(v);
  RowsChanged();
}

// Rows hold calendars of their own, matched to the global one by index. Changing the dates under
// them would pair their days with the wrong ones.
void TGantt::CheckNoRows() const {
  if (FRows && FRows->Count() > 0) throw EGanttException(kDatesLocked);
}

// The row check comes before the comparison, so once there are rows even the same date raises. The
// calendar needs both dates in order, so the first of the two to be set is only stored and the
// second builds it; which one comes first does not matter.
void TGantt::SetFromDate(const QDate& v) {
  CheckNoRows();
  if (v == FFromDate) return;
  FFromDate = v;
  if (FFromDate.isValid() && FToDate.isValid() && FFromDate <= FToDate) BuildCalendar();
  SetWidths();
  FPaintBoxTitleClient->update();
  FPaintBoxClient->update();
}

void TGantt::SetToDate(const QDate& v) {
  CheckNoRows();
  if (v == FToDate) return;
  FToDate = v;
  if (FFromDate.isValid() && FToDate.isValid() && FFromDate <= FToDate) BuildCalendar();
  SetWidths();
  FPaintBoxTitleClient->update();
  FPaintBoxClient->update();
}

void TGantt::SetExtraDate(const QDate& v) {
  FExtraDate = v;
  FPaintBoxTitleClient->update();
  FPaintBoxClient->update();
}

// Showing or hiding closed days changes how many cells there are, so the widths are computed anew
// and every bar is placed again, since its left edge counts the shown days before it.
void TGantt::SetShowClosedDate(bool v) {
  FShowClosedDate = v;
  SetWidths();
  RepaintAll();
  RepaintBars();
}

void TGantt::SetDateFormat(const QString& v) {
  FDateFormat = v;
  FPaintBoxTitleClient->update();
}

void TGantt::SetShowGroupBars(bool v) {
  FShowGroupBars = v;
  FPaintBoxClient->update();
}

void TGantt::SetShowStatus(bool v) {
  FShowStatus = v;
  ForEachBar([](TGanttControl* bar) { bar->update(); });
}

void TGantt::SetLinkedRaiseOffset(int v) {
  FLinkedRaiseOffset = v;
  RepaintBars();
}

void TGantt::SetItemsBorderWidth(int v) {
  FItemsBorderWidth = v;
  ForEachBar([v](TGanttControl* bar) { bar->SetBorderWidth(v); });
}

void TGantt::SetOnItemMoved(TGanttControlMovedEvent handler) { FOnItemMoved = std::move(handler); }

void TGantt::ForEachBar(const std::function<void(TGanttControl*)>& fn) const {
  for (TGanttControl* bar : FControls) fn(bar);
}

// The look is written straight into the fields, as there is nothing to repaint yet. raise() puts
// the bar above the day grid and the older bars. The caller stores the pointer in the item and
// then calls UpdatePosition, which decides whether the bar is shown. DestroyBar is the
// counterpart.
TGanttControl* TGantt::CreateBar(TGanttRowItem* item) {
  auto* bar = new TGanttControl(this, item, FScrollBoxContainerClient);
  bar->FColor = FColors->ItemsBackground();
  bar->FFinishedPercentColor = FColors->ItemsFinished();
  bar->FExternBorderColor = FColors->ItemsExternBorder();
  bar->FUnselectedBorderColor = FColors->ItemsUnselectedBorder();
  bar->FSelectedBorderColor = FColors->ItemsSelectedBorder();
  bar->FLinkedBorderColor = FColors->ItemsLinkedBorder();
  bar->FBorderWidth = std::max(0, FItemsBorderWidth);
  bar->setFont(FFonts->Items());
  bar->FPopupMenu = FItemPopupMenu;
  FControls.push_back(bar);
  bar->raise();
  return bar;
}

// The selection and the bar list let go of the bar before it is deleted. The caller clears the
// item's own pointer.
void TGantt::DestroyBar(TGanttControl* bar) {
  if (FSelectedItem == bar) FSelectedItem = nullptr;
  FControls.erase(std::remove(FControls.begin(), FControls.end(), bar), FControls.end());
  delete bar;
}

void TGantt::RepaintAll() {
  if (!FPaintBoxTitleLeft) return;
  FSplitter->update();
  FPaintBoxTitleLeft->update();
  FPaintBoxTitleClient->update();
  FPaintBoxLeft->update();
  FPaintBoxClient->update();
}

void TGantt::RepaintBars() {
  ForEachBar([](TGanttControl* bar) { bar->UpdatePosition(); });
}

// Compares addresses and returns the first match in the order the bars were created; a null
// argument matches the first item whose data is null.
TGanttRowItem* TGantt::FindByData(const void* AData) const {
  for (TGanttControl* bar : FControls)
    if (bar->RowItem()->Data() == AData) return bar->RowItem();
  return nullptr;
}

// The flag does not count: a second BeginUpdate has no effect, and one EndUpdate ends the whole
// update. While it is set the painters return at once and RowsChanged does not move the bars.
void TGantt::BeginUpdate() {
  if (FUpdating) return;
  FUpdating = true;
  setUpdatesEnabled(false);
}

// The flag is cleared first because RowsChanged places bars only without it. BuildCalendar then
// decides from the rows' closed values which days are shown, SetWidths counts those days, and
// RowsChanged places the bars on the result, so the three calls need this order.
void TGantt::EndUpdate() {
  FUpdating = false;
  setUpdatesEnabled(true);
  BuildCalendar();
  SetWidths();
  RowsChanged();
  RepaintAll();
}

// Without the update around the loop, each group would place the bars of all rows again; this way
// that happens once, in EndUpdate.
void TGantt::ExpandAll() {
  BeginUpdate();
  for (int i = 0; i < FRows->Count(); ++i)
    if (auto* g = dynamic_cast<TGanttGroup*>(FRows->GetRow(i))) g->Expand();
  EndUpdate();
}

void TGantt::CollapseAll() {
  BeginUpdate();
  for (int i = 0; i < FRows->Count(); ++i)
    if (auto* g = dynamic_cast<TGanttGroup*>(FRows->GetRow(i))) g->Collapse();
  EndUpdate();
}

// An item belongs to the list of its row, so a move creates a new item with a new bar and destroys
// AItem. Callers must go on with the returned pointer. Selection and link are noted first, because
// Delete clears both.
TGanttRowItem* TGantt::MoveItemToNewRow(TGanttRowItem* AItem, TGanttRow* ANewRow) {
  TGanttRow* oldRow = AItem->Row();
  const bool wasSelected = FSelectedItem == AItem->Control();
  const int linkedAt = FLinkedItems.indexOf(AItem);
  TGanttRowItem* item = ANewRow->Items()->Add();
  item->AssignItem(*AItem);
  oldRow->Items()->Delete(AItem);  // also drops it from the selection and the linked list
  if (wasSelected) {
    FSelectedItem = item->Control();
    FSelectedItem->SetSelected(true);
  }
  if (linkedAt >= 0) {
    // The new item takes the old one's place in the order: moving the second of three linked items
    // puts its successor back at index 1.
    FLinkedItems.insert(std::min(linkedAt, int(FLinkedItems.size())), item);
    item->Control()->SetLinked(true);
  }
  item->Control()->UpdatePosition();
  return item;
}

// A day is open as soon as one row has time left on it: with a total of 24, a row closed for 24
// and another closed for 8 leave the day open. If no row does, the global day is marked as closed
// for its whole length, which is also the result when there are no rows. Groups have no calendar
// and do not take part.
void TGantt::BuildCalendar() {
  FGlobalCalendar->Clear();
  if (!FFromDate.isValid() || !FToDate.isValid()) return;
  std::vector<TGanttRow*> rows;
  for (int i = 0; i < FRows->Count(); ++i)
    if (auto* r = dynamic_cast<TGanttRow*>(FRows->GetRow(i))) rows.push_back(r);
  int index = 0;
  for (QDate d = FFromDate; d <= FToDate; d = d.addDays(1), ++index) {
    TGanttDate* day = FGlobalCalendar->Add(d);
    bool open = false;
    for (TGanttRow* r : rows) {
      if (index >= r->Calendar()->Count()) continue;
      const TGanttDate* rd = r->Calendar()->GetDate(index);
      if (rd->ClosedValue() < rd->TotalValue()) {
        open = true;
        break;
      }
    }
    if (!open) day->SetClosedValue(day->TotalValue());
  }
}

// A partly closed day is still shown; only a day closed for its full length disappears, and only
// while closed days are not to be shown.
bool TGantt::IsDateVisible(int dayIndex) const {
  if (FShowClosedDate) return true;
  if (dayIndex < 0 || dayIndex >= FGlobalCalendar->Count()) return false;
  const TGanttDate* d = FGlobalCalendar->GetDate(dayIndex);
  return d->ClosedValue() < d->TotalValue();
}

int TGantt::ShownDayCount() const {
  int n = 0;
  for (int i = 0; i < FGlobalCalendar->Count(); ++i)
    if (IsDateVisible(i)) ++n;
  return n;
}

// Walks the calendar once, with g counting the shown days passed, so hidden days take no width.
// Take cells of 70, days of 24 and a calendar from 1 March with every day shown: an item from 2
// March at 12 to 4 March at 6 gets Left 70 + 1 + 35 = 106. At the end day g is 3, so Width is 211
// - 106 + 17 = 122.
TGanttItemBounds TGantt::GetItemBounds(const TGanttCalendar& calendar, const QDate& startDate, int startValue,
                                       const QDate& endDate, int endValue) const {
  TGanttItemBounds b;
  const int n = calendar.Count();
  if (n == 0 || !startDate.isValid() || !endDate.isValid()) return b;
  // An item that ends before it starts, or at the same point, gets the default bounds.
  if (endDate < startDate || (endDate == startDate && endValue <= startValue)) return b;
  const int dcw = FDateCellWidth;
  int g = 0;
  int i = 0;
  if (startDate < calendar.GetDate(0)->Date()) {
    // A start before the calendar is cut at the left edge; i and g stay 0, so the search for the
    // end covers every day.
    b.Left = 0;
    b.CutStart = true;
  } else {
    for (; i < n; ++i) {
      const TGanttDate* day = calendar.GetDate(i);
      if (day->Date() == startDate) {
        b.Left = dcw * g + 1;
        if (IsDateVisible(i) && day->TotalValue() > 0) b.Left += dcw * startValue / day->TotalValue();
        break;
      }
      if (IsDateVisible(i)) ++g;
    }
    if (i == n) return b;  // no day of the calendar is the start
  }
  // The search goes on from the start day and keeps g, so an item that starts and ends on the same
  // day is measured from one cell: from 6 to 18 of 24 in a first cell of 70 gives Left 18 and
  // Width 35.
  for (; i < n; ++i) {
    const TGanttDate* day = calendar.GetDate(i);
    if (day->Date() == endDate) {
      b.Width = dcw * g + 1 - b.Left;
      if (IsDateVisible(i) && day->TotalValue() > 0) b.Width += dcw * endValue / day->TotalValue();
      return b;
    }
    if (IsDateVisible(i)) ++g;
  }
  // The end lies after the last day, so the bar stops just short of the closing grid line.
  b.Width = dcw * g - 1 - b.Left;
  b.CutEnd = true;
  return b;
}

// Finds the earliest start and the latest end among the items of the member rows. Values become
// thousandths of a day because rows may divide a day differently: 6 of 24 and 2 of 8 both become
// 250 and can be compared. A group without items returns an invalid StartDate, and an item whose
// date is missing from its row's calendar raises through GetByDate.
TGanttGroupSpan TGantt::GetGroupSpan(const TGanttGroup& group) const {
  TGanttGroupSpan span;
  for (TGanttRow* row : group.Rows()) {
    for (int i = 0; i < row->Items()->Count(); ++i) {
      const TGanttRowItem* item = row->Items()->GetRowItem(i);
      const TGanttDate* sd = row->Calendar()->GetByDate(item->StartDate());
      const TGanttDate* ed = row->Calendar()->GetByDate(item->EndDate());
      const int sv = sd->TotalValue() > 0 ? item->StartValue() * 1000 / sd->TotalValue() : 0;
      const int ev = ed->TotalValue() > 0 ? item->EndValue() * 1000 / ed->TotalValue() : 0;
      if (!span.StartDate.isValid() || item->StartDate() < span.StartDate ||
          (item->StartDate() == span.StartDate && sv < span.StartValue)) {
        span.StartDate = item->StartDate();
        span.StartValue = sv;
      }
      if (!span.EndDate.isValid() || item->EndDate() > span.EndDate ||
          (item->EndDate() == span.EndDate && ev > span.EndValue)) {
        span.EndDate = item->EndDate();
        span.EndValue = ev;
      }
    }
  }
  return span;
}

// Keeps 7 pixels free and removes one character at a time next to the dots until the rest fits.
// Right-aligned text loses its beginning and the others their end, so "Descrizione" first becomes
// "Descrizion...". If even the dots are wider than the column the text is returned whole, and if
// no character fits only the dots remain.
QString TGantt::AbbreviateText(const QFontMetrics& fm, const QString& text, int width, TGanttAlignment alignment) {
  const QString dots = QStringLiteral("...");
  if (fm.horizontalAdvance(text) <= width - 7 || fm.horizontalAdvance(dots) > width) return text;
  QString result;
  if (alignment == TGanttAlignment::taRightJustify) {
    result = dots + text;
    while (result.size() > dots.size() && fm.horizontalAdvance(result) > width - 7) result.remove(dots.size(), 1);
  } else {
    result = text + dots;
    while (result.size() > dots.size() && fm.horizontalAdvance(result) > width - 7)
      result.remove(result.size() - dots.size() - 1, 1);
  }
  return result;
}

// With a width of 100 and a text of 40 pixels, centred text starts 30 after left, and
// right-aligned text starts at 60 less the margin.
int TGantt::GetTextLeft(const QFontMetrics& fm, int left, const QString& text, TGanttAlignment alignment, int width) {
  const int tw = fm.horizontalAdvance(text);
  switch (alignment) {
    case TGanttAlignment::taRightJustify: return left + width - tw - TextMargin;
    case TGanttAlignment::taCenter: return left + (width - tw) / 2;
    case TGanttAlignment::taLeftJustify: break;
  }
  return left + TextMargin;
}

// Sets widths only; heights belong to RowsChanged. The extra pixel holds the closing grid line: 10
// shown days of 70 make 701. The left title is also wider by a scroll bar, so that it reaches over
// the one that can appear beside the columns.
void TGantt::SetWidths() {
  if (!FPaintBoxLeft) return;
  const int colWidth = FColumns ? FColumns->MaxWidth() : 0;
  FPaintBoxLeft->resize(colWidth, FPaintBoxLeft->height());
  FPaintBoxTitleLeft->resize(colWidth + FVertScrollBarSize + 1, FTitleHeight);
  const int clientWidth = FDateCellWidth * ShownDayCount() + 1;
  FScrollBoxContainerClient->resize(clientWidth, FScrollBoxContainerClient->height());
  FPaintBoxClient->resize(clientWidth, FPaintBoxClient->height());
  FPaintBoxTitleClient->resize(clientWidth, FTitleHeight);
}

// Numbers the visible rows without gaps and gives hidden ones -1. A collapsed group with two
// members followed by a free row gets 0, -1, -1 and 1. The number times the row height is the
// row's top, for the bars and for the mouse alike.
void TGantt::UpdateRowIndexes() {
  int visible = 0;
  for (int i = 0; i < FRows->Count(); ++i) {
    TGanttCustomRow* r = FRows->GetRow(i);
    r->FRowIndex = r->IsVisible() ? visible++ : -1;
  }
}

// Sets heights only, with one pixel for the last grid line: 5 visible rows of 30 make 151. The
// rows are renumbered during an update too, but the bars then wait for EndUpdate, which calls this
// again.
void TGantt::RowsChanged() {
  if (!FPaintBoxLeft || !FRows) return;
  const int h = FRows->VisibleCount() * FRowHeight + 1;
  FPaintBoxLeft->resize(FPaintBoxLeft->width(), h);
  FScrollBoxContainerClient->resize(FScrollBoxContainerClient->width(), h);
  FPaintBoxClient->resize(FPaintBoxClient->width(), h);
  // Row positions follow at once, so that bars are placed also before a paint.
  UpdateRowIndexes();
  if (!FUpdating)
    for (int i = 0; i < FRows->Count(); ++i) FRows->GetRow(i)->UpdateItems();
  FPaintBoxLeft->update();
  FPaintBoxClient->update();
}

// Expects y in the coordinates of the scrolled area: with rows of 30, y 65 is row number 2. The
// result is null above the first row and below the last.
TGanttCustomRow* TGantt::VisibleRowAt(int y) const {
  if (y < 0) return nullptr;
  const int number = y / FRowHeight;
  for (int i = 0; i < FRows->Count(); ++i) {
    TGanttCustomRow* r = FRows->GetRow(i);
    if (r->IsVisible() && r->FRowIndex == number) return r;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Painting

void TGantt::PaintTitleLeft(QPainter& p) {
  if (FUpdating) return;
  const int W = FPaintBoxTitleLeft->width(), H = FPaintBoxTitleLeft->height();
  p.fillRect(0, 0, W, H, FColors->LeftTitle());
  p.setFont(FFonts->LeftTitle());
  p.setPen(FColors->BorderGrid());
  const QFontMetrics fm(FFonts->LeftTitle());
  const int textTop = (H - TextHeightOfA(fm)) / 2;
  int x = 0;
  for (int c = 0; c < FColumns->Count(); ++c) {
    const TGanttColumn* col = FColumns->GetColumn(c);
    p.setPen(FColors->BorderGrid());
    p.drawLine(x, 0, x, H - 1);
    const QString text = AbbreviateText(fm, col->Caption(), col->Width(), col->Alignment());
    p.setPen(FFonts->LeftTitleColor().isValid() ? FFonts->LeftTitleColor() : palette().color(QPalette::WindowText));
    p.drawText(GetTextLeft(fm, x, text, col->Alignment(), col->Width()), textTop + fm.ascent(), text);
    x += col->Width();
  }
  p.setPen(FColors->BorderGrid());
  p.drawLine(0, 0, W - 1, 0);
  p.drawLine(0, H - 1, W - 1, H - 1);
}

// k counts the shown days and i the days of the calendar. k must advance for shown days only, as
// in PaintClient and GetItemBounds, or the titles would no longer stand above their cells.
// OnDataTitle receives the formatted title before it is drawn.
void TGantt::PaintTitleClient(QPainter& p) {
  if (FUpdating) return;
  const int W = FPaintBoxTitleClient->width(), H = FPaintBoxTitleClient->height();
  p.fillRect(0, 0, W, H, FColors->RightTitle());
  p.setFont(FFonts->RightTitle());
  const QFontMetrics fm(FFonts->RightTitle());
  int k = 0;
  for (int i = 0; i < FGlobalCalendar->Count(); ++i) {
    if (!IsDateVisible(i)) continue;
    const QDate date = FGlobalCalendar->GetDate(i)->Date();
    QString title = XFormatDateTime(FDateFormat, QDateTime(date, QTime(0, 0)));
    if (OnDataTitle) OnDataTitle(date, title);
    const int x = k * FDateCellWidth;
    p.setPen(FFonts->RightTitleColor().isValid() ? FFonts->RightTitleColor() : palette().color(QPalette::WindowText));
    p.drawText(QRect(x, 0, FDateCellWidth, H), Qt::AlignCenter | Qt::TextSingleLine, title);
    p.setPen(FColors->BorderGrid());
    p.drawLine(x, 0, x, H - 1);
    ++k;
  }
  p.setPen(FColors->BorderGrid());
  p.drawLine(k * FDateCellWidth, 0, k * FDateCellWidth, H - 1);
  p.drawLine(0, 0, W - 1, 0);
  p.drawLine(0, H - 1, W - 1, H - 1);
}

// Painting also renews what the mouse code reads: the rectangles of the expand pictures, which
// LeftMouseDown tests, and the row numbers. All numbers are first set to -1 because the loop below
// skips hidden rows.
void TGantt::PaintLeft(QPainter& p) {
  if (FUpdating) return;
  const int W = FPaintBoxLeft->width(), H = FPaintBoxLeft->height();
  p.fillRect(0, 0, W, H, FColors->LeftBackground());
  FGroupImages->Clear();
  for (int i = 0; i < FRows->Count(); ++i) FRows->GetRow(i)->FRowIndex = -1;
  int number = 0;
  for (int i = 0; i < FRows->Count(); ++i) {
    TGanttCustomRow* r = FRows->GetRow(i);
    if (!r->IsVisible()) continue;
    auto* group = dynamic_cast<TGanttGroup*>(r);
    auto* row = dynamic_cast<TGanttRow*>(r);
    QFont font = FFonts->Left();
    font.setBold(group != nullptr);
    p.setFont(font);
    const QFontMetrics fm(font);
    // The number has to be set before UpdateItems, since the bars take their top from it.
    r->FRowIndex = number;
    r->UpdateItems();
    const int top = number * FRowHeight;
    const int textTop = top + (FRowHeight - TextHeightOfA(fm)) / 2;
    int x = 0;
    for (int c = 0; c < FColumns->Count(); ++c) {
      const TGanttColumn* col = FColumns->GetColumn(c);
      p.setPen(FColors->BorderGrid());
      p.drawLine(x, top, x, top + FRowHeight);
      // Only the first column is indented, by the picture for a group or by a fixed amount for a
      // member row. The text's width shrinks by the same indent, so right-aligned and centred text
      // still keeps to the column.
      int indent = 0;
      if (c == 0 && group) {
        const QPixmap& image = group->Expanded() ? FImages->CollapseButton() : FImages->ExpandButton();
        const QRect rect(x + TextMargin, top + (FRowHeight - image.height()) / 2, image.width(), image.height());
        p.drawPixmap(rect.topLeft(), image);
        FGroupImages->Add(rect, top, group);
        indent = image.width() + TextMargin;
      } else if (c == 0 && row && row->Group()) {
        indent = GroupMemberIndent;
      }
      const QString text = AbbreviateText(fm, r->GetColumnValue(c), col->Width() - indent, col->Alignment());
      p.setPen(FFonts->LeftColor().isValid() ? FFonts->LeftColor() : palette().color(QPalette::WindowText));
      p.drawText(GetTextLeft(fm, x + indent, text, col->Alignment(), col->Width() - indent), textTop + fm.ascent(),
                 text);
      x += col->Width();
    }
    p.setPen(FColors->BorderGrid());
    p.drawLine(0, top + FRowHeight, W - 1, top + FRowHeight);
    ++number;
  }
}

// Within a cell, later fills cover earlier ones: the extra background, then the closed time, then
// the stopped time, and the grid line on top.
void TGantt::PaintClient(QPainter& p) {
  if (FUpdating) return;
  const int W = FPaintBoxClient->width(), H = FPaintBoxClient->height();
  p.fillRect(0, 0, W, H, FColors->RightBackground());
  const int dcw = FDateCellWidth;
  int number = 0;
  for (int i = 0; i < FRows->Count(); ++i) {
    TGanttCustomRow* r = FRows->GetRow(i);
    if (!r->IsVisible()) continue;
    auto* row = dynamic_cast<TGanttRow*>(r);
    // A group has no calendar, so its line shows the closed time of the global one and no stopped
    // time.
    const TGanttCalendar& calendar = row ? *row->Calendar() : *FGlobalCalendar;
    const int top = number * FRowHeight;
    // The horizontal line between two rows lies on the first pixel of the lower row, so fills
    // start one pixel down in all rows but the first and leave the line visible.
    const int cellTop = number == 0 ? top : top + 1;
    const int cellBottom = top + FRowHeight;  // exclusive
    int k = 0;
    for (int d = 0; d < FGlobalCalendar->Count(); ++d) {
      if (!IsDateVisible(d)) continue;
      const int x0 = k * dcw, x1 = (k + 1) * dcw;
      const QDate date = FGlobalCalendar->GetDate(d)->Date();
      if (FExtraDate.isValid() && date >= FExtraDate)
        p.fillRect(QRect(QPoint(x0, cellTop), QPoint(x1 - 1, cellBottom - 1)), FColors->RightExtraBackground());
      if (d < calendar.Count()) {
        const TGanttDate* day = calendar.GetDate(d);
        if (day->TotalValue() > 0) {
          if (day->ClosedValue() > 0) {
            // Closed time is measured back from the right edge of the cell and stopped time
            // forward from the left. With a cell of 70 and a total of 24, closed 8 fills the last
            // 23 pixels (47 to 69) and stopped 6 the first 17 (0 to 16).
            const int from = x1 - day->ClosedValue() * dcw / day->TotalValue();
            p.fillRect(QRect(QPoint(from, cellTop), QPoint(x1 - 1, cellBottom - 1)), FColors->ClosedPeriod());
          }
          if (row && day->StoppedValue() > 0) {
            const int to = x0 + day->StoppedValue() * dcw / day->TotalValue();
            p.fillRect(QRect(QPoint(x0, cellTop), QPoint(to - 1, cellBottom - 1)), FColors->StoppedPeriod());
          }
        }
      }
      p.setPen(FColors->BorderGrid());
      p.drawLine(x0, top, x0, top + FRowHeight);
      ++k;
    }
    p.setPen(FColors->BorderGrid());
    p.drawLine(k * dcw, top, k * dcw, top + FRowHeight);
    p.drawLine(0, top + FRowHeight, W - 1, top + FRowHeight);
    ++number;
  }
  if (!FShowGroupBars) return;
  // The group bars are drawn after all rows, so that no cell background covers them.
  for (int i = 0; i < FRows->Count(); ++i)
    if (auto* g = dynamic_cast<TGanttGroup*>(FRows->GetRow(i)); g && g->FRowIndex >= 0)
      PaintGroupBar(p, *g, g->FRowIndex * FRowHeight);
}

// Draws the group's span as a bar with a pointed foot at each end. The start and end come from the
// member rows, but the position is computed on the global calendar, whose days the grid shows.
void TGantt::PaintGroupBar(QPainter& p, const TGanttGroup& group, int top) {
  TGanttGroupSpan span;
  try {
    span = GetGroupSpan(group);
  } catch (const EGanttException&) {
    return;  // an item off the calendar: the group gets no bar rather than a failed paint
  }
  if (!span.StartDate.isValid()) return;
  const TGanttItemBounds b =
      GetItemBounds(*FGlobalCalendar, span.StartDate, span.StartValue, span.EndDate, span.EndValue);
  if (b.Left < 0 || b.Width <= 0) return;
  const int left = b.Left, right = b.Left + b.Width - 1;
  const int rh = FRowHeight;
  const QColor fill = FColors->GroupsBackground();
  p.setPen(FColors->ItemsExternBorder());
  p.setBrush(fill);
  // Too narrow for two feet side by side, so a plain rectangle takes the place of the shape.
  if (b.Width - 1 < 2 * GroupFootWidth) {
    p.drawRect(QRect(QPoint(left, top + ItemMargin), QPoint(right, top + rh - 8)));
    p.setBrush(Qt::NoBrush);
    return;
  }
  p.setBrush(Qt::NoBrush);
  const int yTop = top + ItemMargin;
  const int yBase = top + rh - 16;  // bottom of the bar's body
  const int yFoot = top + rh - 8;   // tip of a foot
  // Inside first, then the feet line by line, then the outline over them.
  p.fillRect(QRect(QPoint(left + 1, yTop + 1), QPoint(right, yBase)), fill);
  p.setPen(fill);
  // Each line of a foot is one pixel shorter than the one above it and keeps to the outer side, so
  // the fill narrows to a tip at the bar's end. A cut end gets no foot, because the span goes on
  // beyond the calendar there.
  for (int i = 0; i < GroupFootWidth; ++i) {
    const int y = yBase + 1 + i;
    if (!b.CutStart) p.drawLine(left + 1, y, left + GroupFootWidth - 1 - i, y);
    if (!b.CutEnd) p.drawLine(right - GroupFootWidth + 1 + i, y, right - 1, y);
  }
  p.setPen(FColors->ItemsExternBorder());
  QPolygon outline;
  // The points go down the left side, along the base and up the right side; drawPolygon joins the
  // last to the first and so draws the top edge. A cut end has a straight corner at the base in
  // place of the two foot points.
  outline << QPoint(left, yTop);
  if (b.CutStart) {
    outline << QPoint(left, yBase);
  } else {
    outline << QPoint(left, yFoot) << QPoint(left + GroupFootWidth, yBase);
  }
  if (b.CutEnd) {
    outline << QPoint(right, yBase);
  } else {
    outline << QPoint(right - GroupFootWidth, yBase) << QPoint(right, yFoot);
  }
  outline << QPoint(right, yTop);
  p.drawPolygon(outline);
}

// ---------------------------------------------------------------------------
// Interaction

void TGantt::SelectItem(QObject* Sender) {
  // The previous links are kept for comparison, because the handler fills FLinkedItems anew for
  // this selection. Only bars that dropped out are unlinked and only new ones linked, so a bar in
  // both lists does not jump down and up again. Anything but a bar as sender, null included,
  // clears the selection, and the handler then gets a null item.
  const QList<TGanttRowItem*> before = FLinkedItems;
  if (FSelectedItem) FSelectedItem->SetSelected(false);
  TGanttRowItem* item = nullptr;
  if (auto* bar = qobject_cast<TGanttControl*>(Sender)) {
    FSelectedItem = bar;
    bar->SetSelected(true);
    item = bar->RowItem();
  } else {
    FSelectedItem = nullptr;
  }
  FLinkedItems.clear();
  if (OnItemSelectionChange) OnItemSelectionChange(item, FLinkedItems);
  for (TGanttRowItem* old : before)
    if (!FLinkedItems.contains(old) && old->Control()) old->Control()->SetLinked(false);
  for (TGanttRowItem* now : FLinkedItems)
    if (now->Control() && !now->Control()->Linked()) now->Control()->SetLinked(true);
  setFocus(Qt::MouseFocusReason);
}

// Sideways the bar follows the mouse within its parent. Up and down it moves only for mtGroup and
// mtAll, and then in whole rows chosen by the cursor: with rows of 30, a cursor at y 75 puts the
// top at 60 plus ItemMargin. Over a group or below the last row it goes back to the height where
// the drag began.
void TGantt::BarMoving(TGanttControl* bar, const QPoint& proposedTopLeft, const QPoint& cursorInParent) {
  const TGanttRowItemMoveType type = bar->RowItem()->MoveType();
  if (type == mtNone) return;
  QWidget* parent = bar->parentWidget();
  int left = std::clamp(proposedTopLeft.x(), 0, std::max(0, parent->width() - bar->width()));
  int top = bar->FStartDragPoint.y();
  if (type == mtGroup || type == mtAll) {
    top = std::clamp(proposedTopLeft.y(), 0, std::max(0, parent->height() - bar->height()));
    const int cursorY = std::clamp(cursorInParent.y(), 0, std::max(0, parent->height() - 1));
    top = FRowHeight * (cursorY / FRowHeight) + ItemMargin;
    if (!dynamic_cast<TGanttRow*>(VisibleRowAt(cursorY))) top = bar->FStartDragPoint.y();
  }
  bar->move(left, top);
}

// Translates the drop position into a row, a day and a value within the day, and offers them to
// the handler. The item's dates are not changed here: unless the handler sets them, the
// UpdatePosition at the end puts the bar back where its dates say.
void TGantt::ItemMoved(TGanttControl* bar) {
  if (!FOnItemMoved) return;
  TGanttRowItem* item = bar->RowItem();
  auto* target = dynamic_cast<TGanttRow*>(VisibleRowAt(bar->y()));
  if (!target) return;  // the bar stays where it was dropped
  // A drop counts as refused unless the handler sets this to true.
  bool allow = false;
  // The shown day whose cell holds the bar's left.
  const int k = bar->x() / FDateCellWidth;
  int shown = 0, dayIndex = -1;
  for (int i = 0; i < target->Calendar()->Count(); ++i) {
    if (!IsDateVisible(i)) continue;
    if (shown == k) {
      dayIndex = i;
      break;
    }
    ++shown;
  }
  if (dayIndex >= 0 && bar->x() >= 0) {
    const TGanttDate* day = target->Calendar()->GetDate(dayIndex);
    // The distance into the cell is scaled to the day's total: with cells of 70, a total of 24 and
    // the bar at x 176, k is 2, the distance 36 and the value 12.
    const int value = day->TotalValue() * (bar->x() - k * FDateCellWidth) / FDateCellWidth;
    TGanttRow* oldRow = item->Row();
    // Only mtAll may leave its group. Two rows without a group compare equal here, so an item may
    // move freely between them.
    if (target->Group() == oldRow->Group() || item->MoveType() == mtAll) {
      FOnItemMoved(item, day->Date(), value, target, allow);
      if (allow && target != oldRow) {
        item = MoveItemToNewRow(item, target);
        if (OnItemAfterMoved) OnItemAfterMoved(item, oldRow);
      }
    }
  }
  // item is the replacement if the row changed; bar may be deleted by then and must not be used
  // any more.
  if (item->Control()) item->Control()->UpdatePosition();
  if (allow) FPaintBoxClient->update();
}

// The rectangles come from the last PaintLeft and are in the paint box's coordinates, like the
// event's position. A single click toggles a group only on its picture, while a double click does
// so anywhere on the group's line.
void TGantt::LeftMouseDown(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  for (int i = 0; i < FGroupImages->Count(); ++i) {
    const TGanttGroupImage& gi = FGroupImages->GetGroupImage(i);
    if (gi.FImageRect.contains(pos)) {
      TGanttGroup* group = gi.FGroup;
      if (group->Expanded())
        group->Collapse();
      else
        group->Expand();
      break;
    }
  }
  setFocus(Qt::MouseFocusReason);
}

void TGantt::LeftDblClick(QMouseEvent* e) {
  const int y = e->position().toPoint().y();
  for (int i = 0; i < FRows->Count(); ++i) {
    auto* group = dynamic_cast<TGanttGroup*>(FRows->GetRow(i));
    if (!group || group->FRowIndex < 0) continue;
    const int top = group->FRowIndex * FRowHeight;
    if (y >= top && y <= top + FRowHeight) {
      if (group->Expanded())
        group->Collapse();
      else
        group->Expand();
      break;
    }
  }
}

void TGantt::wheelEvent(QWheelEvent* e) { WheelScroll(e); }

void TGantt::WheelScroll(QWheelEvent* e) {
  // Both areas move one row step; a wheel turned towards the user goes down.
  const int delta = e->angleDelta().y();
  if (delta != 0) {
    // Painting is held back so that both areas appear to move together. It is restored from
    // FUpdating and not simply switched on, so an open BeginUpdate stays in force.
    setUpdatesEnabled(false);
    QScrollBar* left = FScrollBoxLeft->verticalScrollBar();
    left->setValue(left->value() + (delta < 0 ? left->singleStep() : -left->singleStep()));
    // The left bar may have stopped at its end, so the client takes the value it really reached
    // and not the one that was asked for.
    FScrollBoxClient->verticalScrollBar()->setValue(left->value());
    setUpdatesEnabled(!FUpdating);
  }
  e->accept();
}

void TGantt::mousePressEvent(QMouseEvent* e) {
  setFocus(Qt::MouseFocusReason);
  QFrame::mousePressEvent(e);
}
