#pragma once
// The frame the main window docks for its tile main menu: the title bar
// "Menù" (a click on it goes back to the menu's root), the search box and the
// menu, with the favourites' pop-up.

#include "replica/MainMenu.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;

class TXMainMenuFrame : public QWidget {
  Q_OBJECT
 public:
  // The menu's pictures come from `set` (the look's "MainMenu" set); the
  // frame fills `parent` and shows itself.
  TXMainMenuFrame(QWidget* parent, const TXResource& set);

  QWidget* MainMenuPanel;
  QWidget* MainMenuTopPanel;
  QLabel* MainMenuImage;
  QLabel* MainMenuTitleLabel;
  QLineEdit* MainMenuSearchBox;
  QMenu* FavoritesPopupMenu;
  QAction* AddToFavoritesMenuItem;
  QAction* OrganizeFavoritesMenuItem;

  TXMainMenu* MainMenu() const { return FMainMenu; }
  TXMainMenuItem* SelectedMenuItem() const { return FSelectedMenuItem; }

  std::function<void(TXMenuItem*)> OnSelectMenu;
  std::function<void(TXMainMenu*)> OnAfterSelectMenu;

  void InitializeMenu();
  QColor BackgroundColor() const;
  void SetBackgroundColor(const QColor& c);

  // The commands behind the frame's controls.
  void MainMenuSearchBoxInvokeSearch();
  void MainMenuTopPanelClick();
  void ShowPopupMenu(TXMainMenuItem* item, int x, int y);
  void AddToFavoritesClick();
  void OrganizeFavoritesClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  TXMainMenu* FMainMenu;
  QPointer<TXMainMenuItem> FSelectedMenuItem;
};
