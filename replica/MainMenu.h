#pragma once
// The tile main menu: the user's menu tree (XMenu()) shown one folder at a
// time as a column of picture panels, with the folders above the shown one as
// a breadcrumb, a flat list of the commands that match a search, and the
// favourites' pop-up raised from a right click.
//
// What is listed, in which order, at which level and with which hint is the
// plain function MainMenuEntries / MainMenuSearchEntries; the panels only
// present those entries. The pictures come from the look's "MainMenu" set.

#include <QPixmap>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class TXMenu;
class TXMenuItem;
class TXMenuItems;
class TXResource;
class QFontMetrics;

// One panel to show: the menu item (not owned), its level and its hint.
struct TXMainMenuEntry {
  TXMenuItem* MenuItem = nullptr;
  int Level = 0;
  QString Hint;
};

// A folder's list: the folders above it, outermost first (none for the top
// level), then its own items; hidden items and separators are left out.
std::vector<TXMainMenuEntry> MainMenuEntries(const TXMenuItems& items);
// The commands under `items` whose description, upper-cased in the user's
// locale, contains the upper-cased text, depth first, at level 0 with the path
// of their folders joined by " > " as hint. Folders are searched, not listed;
// an item "::" is skipped with everything under it.
std::vector<TXMainMenuEntry> MainMenuSearchEntries(const TXMenuItems& items, const QString& text);
// The area a first-level item is painted with: its ID's area, 6 without one.
int MainMenuArea(const TXMenu& menu, const TXMenuItem& item);
// The caption as painted in `room` pixels: whole when it fits, else with
// "..." in place of as many trailing characters as needed.
QString MainMenuCaption(const QString& caption, const QFontMetrics& metrics, int room);

// The pictures of the first-level items.
class TXMainMenuLevelZero {
 public:
  // Reads "Level0/Left%.2d" and "Level0/Icon%.2d" of the areas 1-8 that the
  // set holds, "Level0/Middle" and "Level0/Right" (these two must be there).
  explicit TXMainMenuLevelZero(const TXResource& set);
  // Raise "Immagine non trovata." for an area without a picture.
  const QPixmap& LeftImage(int area) const;
  const QPixmap& Icon(int area) const;
  QPixmap Middle, Right;

 private:
  QPixmap FLeft[9], FIcon[9];
};

// The pictures of the deeper items: "Left", "Middle", "Right" and the icons
// "Icon01".."Icon06" (index 0 to 5).
class TXMainMenuLevelOther {
 public:
  explicit TXMainMenuLevelOther(const TXResource& set);
  // Raises "Immagine non trovata." for an index without a picture.
  const QPixmap& Icon(int index) const;
  QPixmap Left, Middle, Right;

 private:
  QPixmap FIcons[6];
};

class TXMainMenu;

// Where an item's parts are painted.
struct TXMainMenuItemLayout {
  bool LevelZero = true;
  int Area = 0;  // first-level items only
  QRect LeftRect, RightRect, IconRect, TextRect;
  QString Caption;  // as painted
};

class TXMainMenuItem : public QWidget {
  Q_OBJECT
 public:
  TXMainMenuItem(TXMainMenu* menu, TXMenuItem* menuItem);

  TXMenuItem* MenuItem() const { return FMenuItem; }
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int value);
  QString LabelCaption() const { return FLabelCaption; }
  void SetLabelCaption(const QString& value);
  int Level() const { return FLevel; }
  // Also the left margin: level x 15.
  void SetLevel(int value);
  bool MouseOver() const { return FMouseOver; }
  bool IsLevelZero() const { return FLevelZero; }

  // The layout at the item's size; raises "Immagine non trovata." for a
  // missing area picture or icon.
  TXMainMenuItemLayout Layout() const;
  // What the item paints, on any painter.
  void PaintItem(QPainter& p) const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  TXMainMenu* FMainMenu;
  TXMenuItem* FMenuItem;
  int FImageIndex = 0;
  QString FLabelCaption;
  int FLevel = 0;
  bool FMouseOver = false;
  bool FPressed = false;
  bool FLevelZero = true;
  int FArea = 6;
};

class TXMainMenu : public QScrollArea {
  Q_OBJECT
 public:
  // The pictures come from `set`, read at construction.
  TXMainMenu(QWidget* parent, const TXResource& set);
  ~TXMainMenu() override;

  // The model shown: XMenu() unless set.
  TXMenu& Menu() const { return *FMenu; }
  void SetMenu(TXMenu* menu) { FMenu = menu; }

  QColor BackgroundColor() const;
  void SetBackgroundColor(const QColor& c);

  std::function<void(TXMenuItem*)> OnSelectMenu;
  std::function<void(TXMainMenu*)> OnAfterSelectMenu;
  // The item panel pressed (null on the empty area) and the position in it
  // (in the menu's viewport without one).
  std::function<void(TXMainMenuItem*, int, int)> OnShowPopupMenu;

  // A folder's list (see MainMenuEntries), or with a text the search results.
  void ShowItems(const TXMenuItems& items, const QString& search = {});
  // Back to the list shown before a search; else the top level.
  void ShowRoot();
  // The matching commands of the whole tree; an empty text shows the top level.
  void Search(const QString& text);

  const std::vector<TXMainMenuItem*>& Items() const { return FItems; }
  bool SearchShowing() const { return FSearchShowing; }
  const TXMainMenuLevelZero& LevelZero() const { return *FLevelZero; }
  const TXMainMenuLevelOther& LevelOther() const { return *FLevelOther; }

  // The item's click, press and the empty area's press.
  void ItemClicked(TXMainMenuItem* item);
  void ItemRightPressed(TXMainMenuItem* item, const QPoint& pos);
  // Places the panels: stacked from the top, each indented by its level.
  void LayoutItems();

 protected:
  void mousePressEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void AddItem(const TXMainMenuEntry& entry);
  void ClearItems();
  bool InTree(const TXMenuItems* list) const;

  TXMenu* FMenu;
  QWidget* FBox;
  int FItemTop = 0;
  std::unique_ptr<TXMainMenuLevelZero> FLevelZero;
  std::unique_ptr<TXMainMenuLevelOther> FLevelOther;
  bool FSearching = false;
  const TXMenuItems* FLastItemsShowed = nullptr;
  bool FSearchShowing = false;
  std::vector<TXMainMenuItem*> FItems;
};
