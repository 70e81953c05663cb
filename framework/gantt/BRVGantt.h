#pragma once
// The Gantt chart control: a table of rows on the left (optionally gathered
// under collapsible groups) and one column per day on the right, where each
// row carries bars ("items") from a position inside one day to a position
// inside another. Every row has its own calendar of day capacities (total,
// closed part at the end of the day, stopped part at its start); a day closed
// for every row can be hidden. Bars are selected, linked by the program,
// and dragged to another day or row when the program's OnItemMoved allows it.
//
// The chart is owner-drawn on plain widgets ("paint boxes"); the bars are
// small widgets over the day grid so that they can be moved with the mouse.

#include "framework/data/XErrors.h"

#include <QColor>
#include <QDate>
#include <QFont>
#include <QFrame>
#include <QImage>
#include <QList>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QScrollArea>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QPainter;

class TGantt;
class TGanttRows;
class TGanttRow;
class TGanttGroup;
class TGanttRowItems;
class TGanttRowItem;
class TGanttControl;
class TGanttScrollBox;

class EGanttException : public XException {
 public:
  using XException::XException;
};

enum class TGanttAlignment { taLeftJustify, taRightJustify, taCenter };

enum TGanttRowItemMoveType { mtNone, mtRow, mtGroup, mtAll };

// ---------------------------------------------------------------------------
// Columns of the left table.

class TGanttColumn {
 public:
  explicit TGanttColumn(class TGanttColumns* collection) : FCollection(collection) {}
  TGanttAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TGanttAlignment value);
  const QString& Caption() const { return FCaption; }
  void SetCaption(const QString& value);
  int Width() const { return FWidth; }
  void SetWidth(int value);

 private:
  void Changed();
  TGanttColumns* FCollection;
  TGanttAlignment FAlignment = TGanttAlignment::taLeftJustify;
  QString FCaption;
  int FWidth = 120;
};

class TGanttColumns {
 public:
  explicit TGanttColumns(TGantt* gantt) : FGantt(gantt) {}
  TGanttColumn* Add();
  void Clear();
  TGanttColumn* GetColumn(int AIndex) const { return FItems.at(AIndex).get(); }
  int Count() const { return int(FItems.size()); }
  int MaxWidth() const;  // the columns' total width
  TGantt* Gantt() const { return FGantt; }

 private:
  friend class TGanttColumn;
  void Changed();
  TGantt* FGantt;
  std::vector<std::unique_ptr<TGanttColumn>> FItems;
};

// ---------------------------------------------------------------------------
// Calendars: one day per date from the chart's first to its last day.

class TGanttDate {
 public:
  explicit TGanttDate(const QDate& date) : FDate(date) {}
  const QDate& Date() const { return FDate; }
  int TotalValue() const { return FTotalValue; }
  void SetTotalValue(int value) { FTotalValue = value < 0 ? 0 : value; }
  int ClosedValue() const { return FClosedValue; }  // the end of the day
  void SetClosedValue(int value) { FClosedValue = value < 0 ? 0 : value; }
  int StoppedValue() const { return FStoppedValue; }  // the start of the day
  void SetStoppedValue(int value) { FStoppedValue = value < 0 ? 0 : value; }

 private:
  QDate FDate;
  int FTotalValue = 1000;
  int FClosedValue = 0;
  int FStoppedValue = 0;
};

class TGanttCalendar {
 public:
  // Filled with one day per date of the chart's range (none while the dates are unset).
  explicit TGanttCalendar(TGantt* gantt);
  void Clear();
  TGanttDate* Add(const QDate& ADate);
  TGanttDate* GetDate(int AIndex) const { return FDates.at(AIndex).get(); }
  int Count() const { return int(FDates.size()); }
  // The first day equal to the date; raises "La data ... non è stata trovata sul Gantt." for none.
  TGanttDate* GetByDate(const QDate& ADate) const;
  int IndexOf(const QDate& ADate) const;  // -1 for none

 private:
  TGantt* FGantt;
  std::vector<std::unique_ptr<TGanttDate>> FDates;
};

// ---------------------------------------------------------------------------
// Rows and groups.

class TGanttCustomRow {
 public:
  explicit TGanttCustomRow(TGanttRows* ACollection) : FCollection(ACollection) {}
  virtual ~TGanttCustomRow() = default;
  virtual bool IsVisible() const = 0;
  virtual void UpdateItems() {}

  QString GetColumnValue(int AIndex) const {
    return AIndex >= 0 && AIndex < FColumnValues.size() ? FColumnValues[AIndex] : QString();
  }
  void SetColumnValue(int AIndex, const QString& Value);
  int RowIndex() const { return FRowIndex; }  // among the visible rows; -1 when hidden
  TGanttRows* Collection() const { return FCollection; }

 protected:
  friend class TGantt;
  friend class TGanttRows;
  TGanttRows* FCollection;
  QStringList FColumnValues;
  int FRowIndex = -1;
};

class TGanttGroup : public TGanttCustomRow {
 public:
  using TGanttCustomRow::TGanttCustomRow;
  bool IsVisible() const override { return true; }
  // A new row at the end of the chart's rows, member of this group.
  TGanttRow* AddRow();
  void Expand();
  void Collapse();
  bool Expanded() const { return FExpanded; }
  const QList<TGanttRow*>& Rows() const { return FList; }

 private:
  friend class TGanttRows;
  void Toggle(bool expanded);
  QList<TGanttRow*> FList;
  bool FExpanded = true;
};

class TGanttRow : public TGanttCustomRow {
 public:
  explicit TGanttRow(TGanttRows* ACollection);
  ~TGanttRow() override;
  bool IsVisible() const override;
  void UpdateItems() override;  // places the bars of every item
  void* Data() const { return FData; }
  void SetData(void* value) { FData = value; }
  TGanttRowItems* Items() const { return FItems.get(); }
  TGanttGroup* Group() const { return FGroup; }
  TGanttCalendar* Calendar() const { return FCalendar.get(); }

 private:
  friend class TGanttGroup;
  friend class TGanttRows;
  void* FData = nullptr;
  std::unique_ptr<TGanttRowItems> FItems;
  TGanttGroup* FGroup = nullptr;
  std::unique_ptr<TGanttCalendar> FCalendar;
};

class TGanttRows {
 public:
  explicit TGanttRows(TGantt* gantt) : FGantt(gantt) {}
  ~TGanttRows();
  TGanttRow* AddRow();
  TGanttGroup* AddGroup();
  TGanttRow* Insert(int AIndex);
  // Raises "Impossibile eliminare la riga perché contiene elementi." for a row with items.
  void DeleteRow(TGanttCustomRow* ARow);
  void Clear();
  TGanttCustomRow* GetRow(int AIndex) const { return FItems.at(AIndex).get(); }
  int Count() const { return int(FItems.size()); }
  int VisibleCount() const;
  int IndexOf(const TGanttCustomRow* ARow) const;
  TGantt* Gantt() const { return FGantt; }

 private:
  friend class TGanttGroup;
  friend class TGanttCustomRow;
  void CheckDates() const;
  void Changed();
  TGantt* FGantt;
  std::vector<std::unique_ptr<TGanttCustomRow>> FItems;
};

// ---------------------------------------------------------------------------
// Items and their bars.

class TGanttRowItem {
 public:
  explicit TGanttRowItem(TGanttRowItems* collection);
  ~TGanttRowItem();

  const QDate& StartDate() const { return FStartDate; }
  void SetStartDate(const QDate& v);
  int StartValue() const { return FStartValue; }
  void SetStartValue(int v);
  const QDate& EndDate() const { return FEndDate; }
  void SetEndDate(const QDate& v);
  int EndValue() const { return FEndValue; }
  void SetEndValue(int v);
  const QString& Caption() const { return FCaption; }
  void SetCaption(const QString& v);
  const QString& Hint() const { return FHint; }
  void SetHint(const QString& v);
  int FinishedPercent() const { return FFinishedPercent; }
  void SetFinishedPercent(int v);
  bool Visible() const { return FVisible; }
  void SetVisible(bool v);
  // Anything but mtNone only while the chart has an OnItemMoved handler.
  TGanttRowItemMoveType MoveType() const { return FMoveType; }
  void SetMoveType(TGanttRowItemMoveType v);
  QColor StatusColor() const;
  void SetStatusColor(const QColor& c);
  QColor Color() const;
  void SetColor(const QColor& c);
  QFont Font() const;
  void SetFont(const QFont& f);
  void* Data() const { return FData; }
  void SetData(void* v) { FData = v; }
  TGanttRow* Row() const;
  TGanttControl* Control() const { return FControl; }
  // Copies everything of another item but its visibility.
  void AssignItem(const TGanttRowItem& other);

 private:
  friend class TGanttRowItems;
  void Changed();
  TGanttControl* FControl = nullptr;  // owned by the chart's bar list
  TGanttRowItems* FCollection;
  QDate FStartDate, FEndDate;
  int FStartValue = 0, FEndValue = 0;
  QString FCaption, FHint;
  bool FVisible = true;
  TGanttRowItemMoveType FMoveType = mtNone;
  int FFinishedPercent = 0;
  void* FData = nullptr;
};

class TGanttRowItems {
 public:
  explicit TGanttRowItems(TGanttRow* row) : FRow(row) {}
  ~TGanttRowItems();
  TGanttRowItem* Add();
  void Delete(TGanttRowItem* AItem);
  TGanttRowItem* GetRowItem(int AIndex) const { return FItems.at(AIndex).get(); }
  int Count() const { return int(FItems.size()); }
  TGanttRow* Row() const { return FRow; }

 private:
  TGanttRow* FRow;
  std::vector<std::unique_ptr<TGanttRowItem>> FItems;
};

// The bar of one item, a child of the client area over the day grid.
class TGanttControl : public QWidget {
  Q_OBJECT
 public:
  TGanttControl(TGantt* gantt, TGanttRowItem* item, QWidget* parent);

  TGanttRowItem* RowItem() const { return FRowItem; }
  bool Selected() const { return FSelected; }
  void SetSelected(bool v);
  bool Linked() const { return FLinked; }
  void SetLinked(bool v);  // also places the bar again (raised while linked)
  QColor Color() const { return FColor; }
  void SetColor(const QColor& c);
  QColor FinishedPercentColor() const { return FFinishedPercentColor; }
  void SetFinishedPercentColor(const QColor& c);
  QColor ExternBorderColor() const { return FExternBorderColor; }
  void SetExternBorderColor(const QColor& c);
  QColor UnselectedBorderColor() const { return FUnselectedBorderColor; }
  void SetUnselectedBorderColor(const QColor& c);
  QColor SelectedBorderColor() const { return FSelectedBorderColor; }
  void SetSelectedBorderColor(const QColor& c);
  QColor LinkedBorderColor() const { return FLinkedBorderColor; }
  void SetLinkedBorderColor(const QColor& c);
  QColor StatusColor() const { return FStatusColor; }
  void SetStatusColor(const QColor& c);
  int BorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(int v);  // a negative width becomes 0
  const QString& Text() const { return FText; }
  QPoint StartDragPoint() const { return FStartDragPoint; }

  // Places the bar from its item's data (top, height, left, width, text, hint, visibility).
  void UpdatePosition();
  // What the bar paints, on any painter (paintEvent, tests).
  void PaintBar(QPainter& p) const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void contextMenuEvent(QContextMenuEvent*) override;

 private:
  friend class TGantt;
  friend class TGanttColors;
  friend class TGanttRowItem;
  TGantt* FGantt;
  TGanttRowItem* FRowItem;
  bool FSelected = false;
  bool FLinked = false;
  QColor FColor{Qt::white};
  QColor FFinishedPercentColor{Qt::black};
  QColor FExternBorderColor{Qt::black};
  QColor FUnselectedBorderColor{160, 160, 164};
  QColor FSelectedBorderColor;
  QColor FLinkedBorderColor{166, 202, 240};
  QColor FStatusColor{Qt::white};
  int FBorderWidth = 3;
  QString FText;
  QPoint FStartDragPoint;  // left and top when the drag began
  QPoint FPressGlobal;     // the cursor then
  bool FDragging = false;
  QPointer<QMenu> FPopupMenu;  // the chart's item menu when the bar was made
};

// ---------------------------------------------------------------------------
// Colours, fonts and pictures.

class TGanttColors {
 public:
  explicit TGanttColors(TGantt* gantt);
#define TAVO_GANTT_COLOR(NAME) \
  QColor NAME() const { return F##NAME; } \
  void Set##NAME(const QColor& c);
  TAVO_GANTT_COLOR(BorderGrid)
  TAVO_GANTT_COLOR(LeftTitle)
  TAVO_GANTT_COLOR(RightTitle)
  TAVO_GANTT_COLOR(LeftBackground)
  TAVO_GANTT_COLOR(RightBackground)
  TAVO_GANTT_COLOR(RightExtraBackground)
  TAVO_GANTT_COLOR(ClosedPeriod)
  TAVO_GANTT_COLOR(StoppedPeriod)
  TAVO_GANTT_COLOR(ItemsFinished)
  TAVO_GANTT_COLOR(ItemsBackground)
  TAVO_GANTT_COLOR(ItemsExternBorder)
  TAVO_GANTT_COLOR(ItemsUnselectedBorder)
  TAVO_GANTT_COLOR(ItemsSelectedBorder)
  TAVO_GANTT_COLOR(ItemsLinkedBorder)
  TAVO_GANTT_COLOR(GroupsBackground)
#undef TAVO_GANTT_COLOR

 private:
  void ItemsChanged();
  TGantt* FGantt;
  QColor FBorderGrid{128, 128, 128};
  QColor FLeftTitle, FRightTitle;
  QColor FLeftBackground{Qt::white}, FRightBackground{Qt::white}, FRightExtraBackground{Qt::white};
  QColor FClosedPeriod{255, 0, 0}, FStoppedPeriod{192, 192, 192};
  QColor FItemsFinished{0, 0, 128}, FItemsBackground{Qt::white}, FItemsExternBorder{Qt::black};
  QColor FItemsUnselectedBorder{160, 160, 164}, FItemsSelectedBorder, FItemsLinkedBorder{166, 202, 240};
  QColor FGroupsBackground{160, 160, 164};
};

class TGanttFonts {
 public:
  explicit TGanttFonts(TGantt* gantt);
  const QFont& LeftTitle() const { return FLeftTitle; }
  void SetLeftTitle(const QFont& f);
  const QFont& RightTitle() const { return FRightTitle; }
  void SetRightTitle(const QFont& f);
  const QFont& Left() const { return FLeft; }
  void SetLeft(const QFont& f);
  const QFont& Items() const { return FItems; }
  void SetItems(const QFont& f);  // copied into every bar
  // The text colours of the four areas; an invalid colour (the default) is
  // the palette's window text.
  const QColor& LeftTitleColor() const { return FLeftTitleColor; }
  void SetLeftTitleColor(const QColor& c);
  const QColor& RightTitleColor() const { return FRightTitleColor; }
  void SetRightTitleColor(const QColor& c);
  const QColor& LeftColor() const { return FLeftColor; }
  void SetLeftColor(const QColor& c);
  const QColor& ItemsColor() const { return FItemsColor; }
  void SetItemsColor(const QColor& c);

 private:
  TGantt* FGantt;
  QFont FLeftTitle, FRightTitle, FLeft, FItems;
  QColor FLeftTitleColor, FRightTitleColor, FLeftColor, FItemsColor;
};

// The expand and collapse pictures (9 x 9, fuchsia transparent), made on first use.
class TGanttImages {
 public:
  const QPixmap& ExpandButton();
  const QPixmap& CollapseButton();

 private:
  QPixmap FExpand, FCollapse;
};

struct TGanttGroupImage {
  QRect FImageRect;
  int FCellTop = 0;
  TGanttGroup* FGroup = nullptr;
};

// Where the expand/collapse pictures were drawn at the last paint of the left area.
class TGanttGroupImages {
 public:
  void Add(const QRect& AImageRect, int ACellTop, TGanttGroup* AGroup) {
    FItems.push_back({AImageRect, ACellTop, AGroup});
  }
  void Clear() { FItems.clear(); }
  const TGanttGroupImage& GetGroupImage(int AIndex) const { return FItems.at(AIndex); }
  int Count() const { return int(FItems.size()); }

 private:
  std::vector<TGanttGroupImage> FItems;
};

// ---------------------------------------------------------------------------
// Parts of the chart.

// An owner-drawn area: paints through the chart.
class TGanttPaintBox : public QWidget {
  Q_OBJECT
 public:
  TGanttPaintBox(QWidget* parent, std::function<void(QPainter&)> paint);
  std::function<void(QMouseEvent*)> OnMouseDown;
  std::function<void(QMouseEvent*)> OnDblClick;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;

 private:
  std::function<void(QPainter&)> FPaint;
};

// The automatic scrolling while a bar is dragged near an edge (100 ms, disabled at creation).
class TGanttTimer : public QTimer {
  Q_OBJECT
 public:
  explicit TGanttTimer(TGanttScrollBox* scrollBox);
  void Enable();
  void Disable();
  // One step of the automatic scrolling (what each timeout does).
  void Tick();

 private:
  TGanttScrollBox* FScrollBox;
};

class TGanttScrollBox : public QScrollArea {
  Q_OBJECT
 public:
  TGanttScrollBox(TGantt* gantt, QWidget* parent);
  void SetPartner(TGanttScrollBox* partner) { FScrollBox = partner; }
  void SetTitle(QWidget* title) { FTitle = title; }
  TGanttTimer* Timer() const { return FTimer; }
  void EnableTimer() { FTimer->Enable(); }
  void DisableTimer() { FTimer->Disable(); }
  TGantt* Gantt() const { return FGantt; }

 protected:
  void wheelEvent(QWheelEvent*) override;

 private:
  TGantt* FGantt;
  TGanttScrollBox* FScrollBox = nullptr;
  QWidget* FTitle = nullptr;
  TGanttTimer* FTimer;
};

// The 1-pixel bar between the left table and the day grid.
class TGanttSplitter : public QWidget {
  Q_OBJECT
 public:
  explicit TGanttSplitter(TGantt* gantt, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  TGantt* FGantt;
  int FPressX = 0;
  int FStartWidth = 0;
  bool FMoving = false;
};

// Bounds of a bar on a calendar (left -1 and width 0 when it has none).
struct TGanttItemBounds {
  int Left = -1;
  int Width = 0;
  bool CutStart = false;
  bool CutEnd = false;
};

// The span of a group's items on a 1000 scale; invalid dates when it has none.
struct TGanttGroupSpan {
  QDate StartDate, EndDate;
  int StartValue = 0, EndValue = 0;
};

// ---------------------------------------------------------------------------

class TGantt : public QFrame {
  Q_OBJECT
 public:
  using TNotifyEvent = std::function<void(TGantt* Sender)>;
  using TGanttExtendNotifyItemEvent = std::function<void(TGanttRowItem* AItem, QList<TGanttRowItem*>& ALinkedItems)>;
  using TGanttNotifyItemEvent = std::function<void(TGanttRowItem* AItem)>;
  using TGanttControlMovedEvent = std::function<void(TGanttRowItem* AItem, const QDate& AStartDate, int AStartValue,
                                                     TGanttRow* ARow, bool& AllowChanges)>;
  using TGanttControlAfterMovedEvent = std::function<void(TGanttRowItem* AItem, TGanttRow* AOldRow)>;
  using TGanttDataTitleEvent = std::function<void(const QDate& ADate, QString& ATitle)>;

  explicit TGantt(QWidget* AOwner = nullptr);
  ~TGantt() override;

  // Layout constants.
  static constexpr int TextMargin = 5;
  static constexpr int ItemMargin = 4;
  static constexpr int GroupFootWidth = 8;
  static constexpr int GroupFootHeight = 12;
  static constexpr int GroupMemberIndent = 18;
  static constexpr int AutoScrollZone = 20;

  // Properties.
  TGanttColumns* Columns() const { return FColumns.get(); }
  TGanttRows* Rows() const { return FRows.get(); }
  TGanttColors* Colors() const { return FColors.get(); }
  TGanttFonts* Fonts() const { return FFonts.get(); }
  TGanttImages* Images() const { return FImages.get(); }
  TGanttGroupImages* GroupImages() const { return FGroupImages.get(); }
  TGanttCalendar* GlobalCalendar() const { return FGlobalCalendar.get(); }
  TGanttControl* SelectedItem() const { return FSelectedItem; }
  const QList<TGanttRowItem*>& LinkedItems() const { return FLinkedItems; }
  int TitleHeight() const;
  void SetTitleHeight(int v);
  int LeftWidth() const { return FLeftWidth; }
  void SetLeftWidth(int v);
  int MinLeftWidth() const { return FMinLeftWidth; }
  void SetMinLeftWidth(int v);
  int DateCellWidth() const { return FDateCellWidth; }
  void SetDateCellWidth(int v);
  int RowHeight() const { return FRowHeight; }
  void SetRowHeight(int v);
  const QDate& FromDate() const { return FFromDate; }
  void SetFromDate(const QDate& v);
  const QDate& ToDate() const { return FToDate; }
  void SetToDate(const QDate& v);
  const QDate& ExtraDate() const { return FExtraDate; }
  void SetExtraDate(const QDate& v);
  bool ShowClosedDate() const { return FShowClosedDate; }
  void SetShowClosedDate(bool v);
  const QString& DateFormat() const { return FDateFormat; }
  void SetDateFormat(const QString& v);
  bool ShowGroupBars() const { return FShowGroupBars; }
  void SetShowGroupBars(bool v);
  bool ShowStatus() const { return FShowStatus; }
  void SetShowStatus(bool v);
  int LinkedRaiseOffset() const { return FLinkedRaiseOffset; }
  void SetLinkedRaiseOffset(int v);
  QMenu* ItemPopupMenu() const { return FItemPopupMenu; }
  void SetItemPopupMenu(QMenu* m) { FItemPopupMenu = m; }
  int ItemsBorderWidth() const { return FItemsBorderWidth; }
  void SetItemsBorderWidth(int v);
  bool Updating() const { return FUpdating; }

  // Events.
  TNotifyEvent OnLeftSizeChanged;
  TGanttExtendNotifyItemEvent OnItemSelectionChange;
  TGanttNotifyItemEvent OnItemDblClick;
  const TGanttControlMovedEvent& OnItemMoved() const { return FOnItemMoved; }
  void SetOnItemMoved(TGanttControlMovedEvent handler);
  TGanttControlAfterMovedEvent OnItemAfterMoved;
  TGanttDataTitleEvent OnDataTitle;

  // Operations.
  TGanttRowItem* FindByData(const void* AData) const;
  void BeginUpdate();
  void EndUpdate();
  void ExpandAll();
  void CollapseAll();
  TGanttRowItem* MoveItemToNewRow(TGanttRowItem* AItem, TGanttRow* ANewRow);
  void SelectItem(QObject* Sender);

  // Calendar and geometry.
  void BuildCalendar();
  bool IsDateVisible(int dayIndex) const;  // day i of any calendar is day i of the global one
  int ShownDayCount() const;
  TGanttItemBounds GetItemBounds(const TGanttCalendar& calendar, const QDate& startDate, int startValue,
                                 const QDate& endDate, int endValue) const;
  TGanttGroupSpan GetGroupSpan(const TGanttGroup& group) const;
  // Text shortened with "..." to a width, and where it starts in a cell (text margin 5).
  static QString AbbreviateText(const QFontMetrics& fm, const QString& text, int width, TGanttAlignment alignment);
  static int GetTextLeft(const QFontMetrics& fm, int left, const QString& text, TGanttAlignment alignment, int width);
  void UpdateLeftWidth();
  void RowsChanged();

  // The areas, for the program's layout and for tests.
  QWidget* PaintBoxTitleLeft() const { return FPaintBoxTitleLeft; }
  QWidget* PaintBoxTitleClient() const { return FPaintBoxTitleClient; }
  QWidget* ContainerLeft() const { return FContainerLeft; }
  QWidget* PaintBoxLeft() const { return FPaintBoxLeft; }
  QWidget* PaintBoxClient() const { return FPaintBoxClient; }
  QWidget* ScrollBoxContainerClient() const { return FScrollBoxContainerClient; }
  TGanttScrollBox* ScrollBoxLeft() const { return FScrollBoxLeft; }
  TGanttScrollBox* ScrollBoxClient() const { return FScrollBoxClient; }
  QWidget* Splitter() const { return FSplitter; }
  // Painting of the four areas (nothing while updating).
  void PaintTitleLeft(QPainter& p);
  void PaintTitleClient(QPainter& p);
  void PaintLeft(QPainter& p);
  void PaintClient(QPainter& p);

  // The cursor as the chart's areas and bars last saw it (global coordinates).
  QPoint LastCursorPos() const { return FLastCursorPos; }
  void NoteCursor(const QPoint& global) { FLastCursorPos = global; }

 protected:
  void resizeEvent(QResizeEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void mousePressEvent(QMouseEvent*) override;

 private:
  friend class TGanttControl;
  friend class TGanttColumns;
  friend class TGanttColors;
  friend class TGanttFonts;
  friend class TGanttRows;
  friend class TGanttRowItem;
  friend class TGanttRowItems;
  friend class TGanttSplitter;
  friend class TGanttScrollBox;
  friend class TGanttTimer;
  friend class TGanttGroup;

  void CreateParts();
  void LayoutParts();
  void SetWidths();
  void UpdateRowIndexes();
  void RepaintAll();
  void RepaintBars();
  void ForEachBar(const std::function<void(TGanttControl*)>& fn) const;
  TGanttControl* CreateBar(TGanttRowItem* item);
  void DestroyBar(TGanttControl* bar);
  void ItemMoved(TGanttControl* bar);
  void BarMoving(TGanttControl* bar, const QPoint& proposedTopLeft, const QPoint& cursorInParent);
  void SplitterMoved(int newWidth);
  void WheelScroll(QWheelEvent* e);
  void LeftMouseDown(QMouseEvent* e);
  void LeftDblClick(QMouseEvent* e);
  void PaintGroupBar(QPainter& p, const TGanttGroup& group, int top);
  TGanttCustomRow* VisibleRowAt(int y) const;  // the visible row whose band holds y
  void CheckNoRows() const;

  bool FUpdating = false;
  TGanttControl* FSelectedItem = nullptr;
  int FVertScrollBarSize = 0;
  int FLeftWidth = 250;
  int FMinLeftWidth = 180;
  int FDateCellWidth = 70;
  int FRowHeight = 32;
  int FTitleHeight = 32;
  QDate FFromDate, FToDate, FExtraDate;
  bool FShowClosedDate = true;
  QString FDateFormat = QStringLiteral("dd/mm/yyyy");
  bool FShowGroupBars = false;
  bool FShowStatus = false;
  int FLinkedRaiseOffset = 2;
  QPointer<QMenu> FItemPopupMenu;
  int FItemsBorderWidth = 3;
  TGanttControlMovedEvent FOnItemMoved;

  std::unique_ptr<TGanttColors> FColors;
  std::unique_ptr<TGanttFonts> FFonts;
  std::unique_ptr<TGanttImages> FImages;
  std::unique_ptr<TGanttGroupImages> FGroupImages;
  std::unique_ptr<TGanttColumns> FColumns;
  std::unique_ptr<TGanttRows> FRows;
  std::unique_ptr<TGanttCalendar> FGlobalCalendar;
  QList<TGanttRowItem*> FLinkedItems;
  std::vector<TGanttControl*> FControls;  // every bar, in creation order (owned)
  QPoint FLastCursorPos;
  bool FLeftDown = false;  // the left button held on a bar being dragged

  QWidget* FContainerTitles = nullptr;
  QWidget* FPaintBoxContainerLeft = nullptr;
  TGanttPaintBox* FPaintBoxTitleLeft = nullptr;
  QWidget* FPaintBoxContainerClient = nullptr;
  TGanttPaintBox* FPaintBoxTitleClient = nullptr;
  QWidget* FContainer = nullptr;
  QWidget* FContainerLeft = nullptr;
  TGanttScrollBox* FScrollBoxLeft = nullptr;
  TGanttPaintBox* FPaintBoxLeft = nullptr;
  TGanttSplitter* FSplitter = nullptr;
  QWidget* FContainerClient = nullptr;
  TGanttScrollBox* FScrollBoxClient = nullptr;
  QWidget* FScrollBoxContainerClient = nullptr;
  TGanttPaintBox* FPaintBoxClient = nullptr;
};
