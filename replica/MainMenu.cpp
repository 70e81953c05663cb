/*
 * Shows a menu tree as a scrolling column of painted panels: either one folder's items under the
 * folders that lead to it, or the flat results of a search. The free functions turn a list of
 * items into entries, ShowItems turns entries into panels, and LayoutItems then places them. A
 * click travels from the panel to the menu, which opens a folder through ShowItems again or hands
 * a command to its callbacks. Panels share the two picture sets loaded by the menu's constructor
 * and point into the model without owning its items.
 */
#include "replica/MainMenu.h"

#include "framework/data/XErrors.h"
#include "framework/shell/MainMenuModel.h"
#include "framework/shell/ResourceArchive.h"
#include "framework/shell/XScaleForm.h"
#include "replica/LookHelpers.h"

#include <QFontMetrics>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStringList>
#include <QWheelEvent>

#include <algorithm>

namespace {

// Pixels of the layout.
constexpr int kIndent = 15;  // per level
constexpr int kItemTopMargin = 1;
constexpr int kGap = 10;  // ordering step between items
constexpr int kPadLeft = 5, kPadRight = 5, kPadTop = 4, kPadBottom = 5;
constexpr int kBottomRoom = 3;  // vertical centring leaves it free at the bottom

const QString kNotFound = QStringLiteral("Immagine non trovata.");

// Walks the tree depth first and collects commands only: a folder whose own name matches is not a
// result. `upper` must already be in upper case. Visibility is not tested here; AddItem drops
// hidden items later. Results get level 0, so they are not indented.
void AddMatches(const TXMenuItems& items, const QString& upper, QStringList& path, std::vector<TXMainMenuEntry>& out) {
  const QLocale locale;
  for (TXMenuItem* item : items) {
    if (item->ID() == QLatin1String("::")) continue;  // hidden with everything under it
    if (item->IsCommand()) {
      if (locale.toUpper(item->Description()).contains(upper))
        out.push_back({item, 0, path.join(QStringLiteral(" > "))});
    } else if (!item->Items().IsEmpty()) {
      // The path is shared by the whole recursion, so each push needs its pop: a sibling folder
      // would otherwise inherit this one's name.
      path << item->Description();
      AddMatches(item->Items(), upper, path, out);
      path.removeLast();
    }
  }
}

// The path of the item's folders, outermost first.
QStringList FolderPath(const TXMenuItem* item) {
  // The item itself is left out, so a caller that wants it in the path appends it.
  QStringList path;
  for (const TXMenuItem* p = item->Parent(); p; p = p->Parent()) path.prepend(p->Description());
  return path;
}

}  // namespace

std::vector<TXMainMenuEntry> MainMenuEntries(const TXMenuItems& items) {
  std::vector<TXMainMenuEntry> out;
  std::vector<TXMenuItem*> above;
  // Climbs from the list to the root and inserts at the front. For folder B inside A the entries
  // are A, B, then B's items; the root list has no parent and starts with its own items.
  for (TXMenuItem* p = items.Parent(); p; p = p->Parent()) above.insert(above.begin(), p);
  for (TXMenuItem* folder : above) out.push_back({folder, folder->Level(), folder->Hint()});
  for (TXMenuItem* item : items) {
    if (!item->IsVisible() || item->IsSeparator()) continue;
    out.push_back({item, item->Level(), item->Hint()});
  }
  return out;
}

std::vector<TXMainMenuEntry> MainMenuSearchEntries(const TXMenuItems& items, const QString& text) {
  std::vector<TXMainMenuEntry> out;
  // Every description contains the empty string, so without this exit an empty search would list
  // all reachable commands.
  if (text.isEmpty()) return out;
  const QString upper = QLocale().toUpper(text);
  // The folders above the given list belong to every result's path.
  QStringList path;
  if (items.Parent()) path = FolderPath(items.Parent()) << items.Parent()->Description();
  AddMatches(items, upper, path, out);
  return out;
}

int MainMenuArea(const TXMenu& menu, const TXMenuItem& item) {
  const auto it = menu.Areas().constFind(item.ID());
  // An item without an assigned area is drawn with the pictures of area 6.
  return it == menu.Areas().constEnd() ? 6 : int(*it);
}

QString MainMenuCaption(const QString& caption, const QFontMetrics& metrics, int room) {
  if (metrics.horizontalAdvance(caption) <= room) return caption;
  const QString dots = QStringLiteral("...");
  // Drops one character at a time until text and dots fit. With glyphs 10 pixels wide and room 50,
  // "Ordini" (60) shrinks to "Or..." (50). If no character fits, the dots alone are returned, even
  // when they are wider than the room.
  QString base = caption;
  while (!base.isEmpty() && metrics.horizontalAdvance(base + dots) > room) base.chop(1);
  return base + dots;
}

// Pictures ----------------------------------------------------------------------

TXMainMenuLevelZero::TXMainMenuLevelZero(const TXResource& set) {
  // Slot 0 stays unused, so the area number is the index. A picture the set lacks stays null and
  // raises only when a panel asks for it.
  for (int area = 1; area <= 8; ++area) {
    const QString left = QString::asprintf("Level0/Left%.2d", area);
    const QString icon = QString::asprintf("Level0/Icon%.2d", area);
    if (set.CheckItem(left)) FLeft[area] = Picture(set, left);
    if (set.CheckItem(icon)) FIcon[area] = Picture(set, icon);
  }
  Middle = Picture(set, QStringLiteral("Level0/Middle"));
  Right = Picture(set, QStringLiteral("Level0/Right"));
}

const QPixmap& TXMainMenuLevelZero::LeftImage(int area) const {
  if (area < 1 || area > 8 || FLeft[area].isNull()) throw XException(kNotFound);
  return FLeft[area];
}

const QPixmap& TXMainMenuLevelZero::Icon(int area) const {
  if (area < 1 || area > 8 || FIcon[area].isNull()) throw XException(kNotFound);
  return FIcon[area];
}

TXMainMenuLevelOther::TXMainMenuLevelOther(const TXResource& set) {
  Left = Picture(set, QStringLiteral("Left"));
  Middle = Picture(set, QStringLiteral("Middle"));
  Right = Picture(set, QStringLiteral("Right"));
  // Names count from 1 and slots from 0: "Icon01" goes to slot 0, "Icon06" to slot 5.
  for (int i = 0; i < 6; ++i) {
    const QString name = QString::asprintf("Icon%.2d", i + 1);
    if (set.CheckItem(name)) FIcons[i] = Picture(set, name);
  }
}

// The index comes from the menu item unchecked, so a wrong one raises here while the panel is laid
// out or painted, not when it is created.
const QPixmap& TXMainMenuLevelOther::Icon(int index) const {
  if (index < 0 || index > 5 || FIcons[index].isNull()) throw XException(kNotFound);
  return FIcons[index];
}

// The item panel ----------------------------------------------------------------

TXMainMenuItem::TXMainMenuItem(TXMainMenu* menu, TXMenuItem* menuItem)
    : QWidget(menu ? menu->widget() : nullptr), FMainMenu(menu), FMenuItem(menuItem) {
  setCursor(Qt::PointingHandCursor);
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover);
  FImageIndex = menuItem->ImageIndex();
  FLabelCaption = menuItem->Description();
  FLevel = menuItem->Level();
  // What painting needs is kept here: the model's items may be rebuilt (the
  // favourites organiser) while the panel waits for its next list.
  FLevelZero = menuItem->Parent() == nullptr;
  // The look follows the item's place in the model, not FLevel: a search result at level 0 still
  // gets the pictures of a nested item.
  FArea = FLevelZero ? MainMenuArea(menu->Menu(), *menuItem) : 0;
  // The middle picture dictates the panel's height, which AddItem and LayoutItems then read back.
  setFixedHeight(FLevelZero ? menu->LevelZero().Middle.height() : menu->LevelOther().Middle.height());
}

void TXMainMenuItem::SetImageIndex(int value) {
  if (value == FImageIndex) return;
  FImageIndex = value;
  update();
}

void TXMainMenuItem::SetLabelCaption(const QString& value) {
  if (value == FLabelCaption) return;
  FLabelCaption = value;
  update();
}

void TXMainMenuItem::SetLevel(int value) {
  if (value == FLevel) return;
  FLevel = value;
  // The level sets the indent, so the whole column is placed again. During AddItem the new panel
  // is not in the list yet; ShowItems places it at the end.
  if (FMainMenu) FMainMenu->LayoutItems();
  update();
}

TXMainMenuItemLayout TXMainMenuItem::Layout() const {
  TXMainMenuItemLayout l;
  l.LevelZero = FLevelZero;
  l.Area = FArea;
  const QPixmap* left;
  const QPixmap* right;
  const QPixmap* icon;
  if (FLevelZero) {
    const TXMainMenuLevelZero& set = FMainMenu->LevelZero();
    left = &set.LeftImage(FArea);
    right = &set.Right;
    icon = &set.Icon(FArea);
  } else {
    const TXMainMenuLevelOther& set = FMainMenu->LevelOther();
    left = &set.Left;
    right = &set.Right;
    icon = &set.Icon(FImageIndex);
  }
  const int h = height();
  l.LeftRect = QRect(QPoint(0, 0), left->size());
  l.RightRect = QRect(QPoint(width() - right->width(), 0), right->size());
  // With a panel 40 high and an icon 24 high, the top is (40 - 3 - 24) / 2 = 6.
  l.IconRect = QRect(QPoint(ScalaDimensione(10), (h - kBottomRoom - icon->height()) / 2), icon->size());
  QFont f = font();
  f.setBold(true);
  const QFontMetrics fm(f);
  // The text starts after whichever reaches further right, the icon or the left picture. With an
  // icon 24 wide, a left picture 30 wide and an unscaled form: max(34, 30) + 5 = 39.
  const int x = std::max(icon->width() + ScalaDimensione(10), left->width()) + ScalaDimensione(5);
  const int y = (h - kBottomRoom - fm.height()) / 2;
  const int room = std::max(0, l.RightRect.left() - x);
  l.Caption = MainMenuCaption(FLabelCaption, fm, room);
  l.TextRect = QRect(x, y, std::min(room, fm.horizontalAdvance(l.Caption)), fm.height());
  return l;
}

void TXMainMenuItem::PaintItem(QPainter& p) const {
  const QColor background = FMainMenu ? FMainMenu->BackgroundColor() : palette().color(QPalette::Window);
  p.fillRect(rect(), background);
  const TXMainMenuItemLayout l = Layout();
  const QPixmap* left;
  const QPixmap* middle;
  const QPixmap* right;
  const QPixmap* icon;
  if (l.LevelZero) {
    const TXMainMenuLevelZero& set = FMainMenu->LevelZero();
    left = &set.LeftImage(l.Area);
    middle = &set.Middle;
    right = &set.Right;
    icon = &set.Icon(l.Area);
  } else {
    const TXMainMenuLevelOther& set = FMainMenu->LevelOther();
    left = &set.Left;
    middle = &set.Middle;
    right = &set.Right;
    icon = &set.Icon(FImageIndex);
  }
  p.drawPixmap(0, 0, *left);
  const int rightStart = l.RightRect.left();
  // An empty middle picture has width 0; a step of at least 1 keeps the loop below moving.
  const int step = std::max(1, middle->width());
  // The last tile is cropped at the right picture. From 30 to 100 with tiles of 32, they start at
  // 30, 62 and 94, the last one 6 wide.
  for (int x = left->width(); x < rightStart; x += step)
    p.drawPixmap(QRect(x, 0, std::min(step, rightStart - x), middle->height()), *middle,
                 QRect(0, 0, std::min(step, rightStart - x), middle->height()));
  // On a narrow panel the left picture may reach under the right one; this clears it before the
  // right one is drawn.
  p.fillRect(QRect(rightStart, 0, width() - rightStart, height()), background);
  p.drawPixmap(rightStart, 0, *right);
  p.drawPixmap(l.IconRect.topLeft(), *icon);
  QFont f = font();
  f.setBold(true);
  f.setUnderline(FMouseOver);
  p.setFont(f);
  p.setPen(kTextColour);
  const QFontMetrics fm(f);
  // drawText takes the baseline, hence the ascent added to the top of the rectangle.
  p.drawText(l.TextRect.left(), l.TextRect.top() + fm.ascent(), l.Caption);
}

void TXMainMenuItem::paintEvent(QPaintEvent*) {
  // Drawn off screen, then copied.
  QPixmap buffer(size());
  {
    // The inner block ends this painter before the buffer is copied to the panel.
    QPainter p(&buffer);
    PaintItem(p);
  }
  QPainter(this).drawPixmap(0, 0, buffer);
}

void TXMainMenuItem::enterEvent(QEnterEvent* e) {
  FMouseOver = true;
  update();
  QWidget::enterEvent(e);
}

void TXMainMenuItem::leaveEvent(QEvent* e) {
  FMouseOver = false;
  update();
  QWidget::leaveEvent(e);
}

void TXMainMenuItem::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) FPressed = true;
  if (e->button() == Qt::RightButton && FMainMenu) FMainMenu->ItemRightPressed(this, e->position().toPoint());
  // An event left unaccepted would go on to the menu, whose own handler would ask for the popup a
  // second time, without an item.
  e->accept();
}

void TXMainMenuItem::mouseReleaseEvent(QMouseEvent* e) {
  const bool click = FPressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
  FPressed = false;
  e->accept();
  // Comes last because the click may replace the whole list, this panel included.
  if (click && FMainMenu) FMainMenu->ItemClicked(this);
}

// The menu ------------------------------------------------------------------------

TXMainMenu::TXMainMenu(QWidget* parent, const TXResource& set)
    : QScrollArea(parent),
      FMenu(&XMenu()),
      FBox(new QWidget),
      FLevelZero(std::make_unique<TXMainMenuLevelZero>(set)),
      FLevelOther(std::make_unique<TXMainMenuLevelOther>(set)) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // LayoutItems sizes the box itself, so the scroll area must not stretch it.
  setWidgetResizable(false);
  FBox->setAutoFillBackground(true);
  setWidget(FBox);
  SetBackgroundColor(Qt::white);
}

TXMainMenu::~TXMainMenu() = default;

QColor TXMainMenu::BackgroundColor() const { return FBox->palette().color(QPalette::Window); }

void TXMainMenu::SetBackgroundColor(const QColor& c) {
  for (QWidget* w : {static_cast<QWidget*>(this), viewport(), FBox}) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, c);
    w->setPalette(pal);
  }
  viewport()->setAutoFillBackground(true);
  for (TXMainMenuItem* item : FItems) item->update();
}

void TXMainMenu::ClearItems() {
  // The clicked panel may be the one asking: freed once its event is over.
  for (TXMainMenuItem* item : FItems) {
    // Deletion waits for the event loop; until then the old panels would show among the new ones.
    item->hide();
    item->deleteLater();
  }
  FItems.clear();
  FItemTop = 0;
}

void TXMainMenu::AddItem(const TXMainMenuEntry& entry) {
  TXMenuItem* mi = entry.MenuItem;
  // Needed although MainMenuEntries filters too: search results and the folders above a list
  // arrive unfiltered.
  if (!mi || !mi->IsVisible() || mi->IsSeparator()) return;
  auto* item = new TXMainMenuItem(this, mi);
  item->SetLevel(entry.Level);
  item->setToolTip(entry.Hint);
  // The ordering key of the panel; its place on screen follows from the
  // top alignment: the items stack with their top margin of 1.
  item->setProperty("Top", FItemTop + kGap);
  // With panels 30 high the keys are 10, 60, 110.
  FItemTop = FItemTop + kGap + item->height() + kGap;
  FItems.push_back(item);
  item->show();
}

// In a viewport 300 wide, two panels 30 high at levels 0 and 1 get x 5 and 20, y 5 and 36, widths
// 290 and 275; the box becomes 71 high.
void TXMainMenu::LayoutItems() {
  const int width = viewport()->width();
  int y = kPadTop;
  for (TXMainMenuItem* item : FItems) {
    y += kItemTopMargin;
    const int x = kPadLeft + item->Level() * kIndent;
    item->setGeometry(x, y, std::max(1, width - kPadRight - x), item->height());
    y += item->height();
  }
  FBox->resize(width, y + kPadBottom);
}

void TXMainMenu::ShowItems(const TXMenuItems& items, const QString& search) {
  FSearching = !search.isEmpty();
  setUpdatesEnabled(false);
  ClearItems();
  if (FSearching) {
    FSearchShowing = true;
    for (const TXMainMenuEntry& e : MainMenuSearchEntries(items, search)) AddItem(e);
  } else {
    // Only browsing moves this pointer, so a search leaves it at the list ShowRoot returns to.
    FLastItemsShowed = &items;
    FSearchShowing = false;
    for (const TXMainMenuEntry& e : MainMenuEntries(items)) AddItem(e);
  }
  LayoutItems();
  verticalScrollBar()->setValue(0);
  FSearching = false;
  setUpdatesEnabled(true);
  update();
}

// Compares addresses and never reads through `list`, which may point to a list that no longer
// exists.
bool TXMainMenu::InTree(const TXMenuItems* list) const {
  if (list == &FMenu->Items()) return true;
  std::vector<const TXMenuItems*> pending{&FMenu->Items()};
  while (!pending.empty()) {
    const TXMenuItems* l = pending.back();
    pending.pop_back();
    for (const TXMenuItem* item : *l) {
      // Tested before the emptiness check, so the list of an empty folder is found as well.
      if (&item->Items() == list) return true;
      if (!item->Items().IsEmpty()) pending.push_back(&item->Items());
    }
  }
  return false;
}

void TXMainMenu::ShowRoot() {
  // The list of before the search, while it is still part of the tree (the
  // favourites organiser rebuilds its folder).
  if (FSearchShowing && FLastItemsShowed && InTree(FLastItemsShowed))
    ShowItems(*FLastItemsShowed);
  else
    ShowItems(FMenu->Items());
}

// Searches the whole tree whatever folder is open; an empty text shows the root list.
void TXMainMenu::Search(const QString& text) { ShowItems(FMenu->Items(), text); }

void TXMainMenu::ItemClicked(TXMainMenuItem* item) {
  TXMenuItem* mi = item->MenuItem();
  if (mi->IsCommand()) {
    if (OnSelectMenu) OnSelectMenu(mi);
    if (OnAfterSelectMenu) OnAfterSelectMenu(this);
  } else if (mi->IsFolder()) {
    // The list belongs to the model, so it outlives the panels cleared here; `item` is on its way
    // to deletion afterwards.
    ShowItems(mi->Items());
  }
}

void TXMainMenu::ItemRightPressed(TXMainMenuItem* item, const QPoint& pos) {
  // The position is relative to the panel, or to the menu when `item` is null.
  if (OnShowPopupMenu) OnShowPopupMenu(item, pos.x(), pos.y());
}

void TXMainMenu::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::RightButton) {
    const QPoint pos = mapFromGlobal(e->globalPosition().toPoint());
    ItemRightPressed(nullptr, pos);
  }
  QScrollArea::mousePressEvent(e);
}

void TXMainMenu::wheelEvent(QWheelEvent* e) {
  // One line per notch.
  const int notches = e->angleDelta().y() / 120;
  QScrollBar* bar = verticalScrollBar();
  // A positive delta means away from the user, so it is subtracted: -240 with a single step of 20
  // moves the list down by 40.
  bar->setValue(bar->value() - notches * bar->singleStep());
  e->accept();
}

void TXMainMenu::resizeEvent(QResizeEvent* e) {
  QScrollArea::resizeEvent(e);
  // A scroll bar that appears or goes changes the viewport's width, so the panels are fitted
  // again.
  LayoutItems();
}
