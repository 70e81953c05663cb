/*
 * Builds the main window's menu frame from a title bar, a search box and the tile menu, and
 * connects their events. Typing, the Return key and the search icon all lead to the menu's Search
 * with the box's current text, while a click on the title bar empties the box and returns to the
 * root list. The menu's selection events are passed on to the frame's own callbacks. A pop-up
 * request is answered here: the pressed panel is remembered, the two favourites' actions are
 * enabled to suit it, and the later click on an action uses the remembered panel.
 */
#include "replica/MainMenuFrame.h"

#include "framework/shell/MainMenuFavorites.h"
#include "framework/shell/MainMenuModel.h"
#include "framework/shell/ResourceArchive.h"
#include "replica/MainMenu.h"
#include "replica/LookHelpers.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>

TXMainMenuFrame::TXMainMenuFrame(QWidget* parent, const TXResource& set) : QWidget(parent) {
  setObjectName(QStringLiteral("MainMenuFrame"));
  resize(329, 502);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  MainMenuPanel = new QWidget(this);
  MainMenuPanel->setObjectName(QStringLiteral("MainMenuPanel"));
  outer->addWidget(MainMenuPanel);
  auto* panel = new QVBoxLayout(MainMenuPanel);
  panel->setContentsMargins(0, 0, 0, 0);
  panel->setSpacing(0);

  MainMenuTopPanel = new QWidget(MainMenuPanel);
  MainMenuTopPanel->setObjectName(QStringLiteral("MainMenuTopPanel"));
  MainMenuTopPanel->setFixedHeight(41);
  // A plain child widget does not paint its palette's Window colour unless it fills its own
  // background.
  MainMenuTopPanel->setAutoFillBackground(true);
  MainMenuTopPanel->setCursor(Qt::PointingHandCursor);
  QPalette pal = MainMenuTopPanel->palette();
  pal.setColor(QPalette::Window, kTopPanelColour);
  pal.setColor(QPalette::WindowText, kTopPanelText);
  MainMenuTopPanel->setPalette(pal);
  auto* top = new QHBoxLayout(MainMenuTopPanel);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(0);
  MainMenuImage = new QLabel(MainMenuTopPanel);
  MainMenuImage->setObjectName(QStringLiteral("MainMenuImage"));
  MainMenuImage->setContentsMargins(5, 5, 5, 5);
  MainMenuTitleLabel = new QLabel(QStringLiteral("Menù"), MainMenuTopPanel);
  MainMenuTitleLabel->setObjectName(QStringLiteral("MainMenuTitleLabel"));
  QFont bold = QApplication::font();
  bold.setBold(true);
  MainMenuTitleLabel->setFont(bold);
  MainMenuTitleLabel->setPalette(pal);
  top->addWidget(MainMenuImage);
  top->addWidget(MainMenuTitleLabel, 1);
  panel->addWidget(MainMenuTopPanel);

  MainMenuSearchBox = new QLineEdit(MainMenuPanel);
  MainMenuSearchBox->setObjectName(QStringLiteral("MainMenuSearchBox"));
  MainMenuSearchBox->setClearButtonEnabled(true);
  QAction* searchAction = MainMenuSearchBox->addAction(
      MainMenuSearchBox->style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
  auto* searchRow = new QVBoxLayout;
  searchRow->setContentsMargins(5, 5, 13, 2);
  searchRow->addWidget(MainMenuSearchBox);
  panel->addLayout(searchRow);

  FMainMenu = new TXMainMenu(MainMenuPanel, set);
  panel->addWidget(FMainMenu, 1);

  FavoritesPopupMenu = new QMenu(this);
  FavoritesPopupMenu->setObjectName(QStringLiteral("FavoritesPopupMenu"));
  AddToFavoritesMenuItem = FavoritesPopupMenu->addAction(QStringLiteral("Aggiungi a preferiti"));
  FavoritesPopupMenu->addSeparator();
  OrganizeFavoritesMenuItem = FavoritesPopupMenu->addAction(QStringLiteral("Organizza preferiti..."));

  // After construction: the menu's events, the picture, the parent's client area.
  FMainMenu->OnSelectMenu = [this](TXMenuItem* item) {
    // The frame's callback is looked up when the event arrives, so it may be set, changed or left
    // empty after construction.
    if (OnSelectMenu) OnSelectMenu(item);
  };
  FMainMenu->OnAfterSelectMenu = [this](TXMainMenu* menu) {
    if (OnAfterSelectMenu) OnAfterSelectMenu(menu);
  };
  FMainMenu->OnShowPopupMenu = [this](TXMainMenuItem* item, int x, int y) { ShowPopupMenu(item, x, y); };
  QPixmap icon;
  set.AssignTo(QStringLiteral("IconMenu"), icon);
  MainMenuImage->setPixmap(icon);
  // The 10 pixels make room for the 5-pixel margin on both sides: a 24 x 24 picture gives a 34 x
  // 34 label.
  MainMenuImage->setFixedSize(icon.width() + 10, icon.height() + 10);
  for (QWidget* w : {MainMenuTopPanel, static_cast<QWidget*>(MainMenuImage), static_cast<QWidget*>(MainMenuTitleLabel)})
    w->installEventFilter(this);
  connect(MainMenuSearchBox, &QLineEdit::returnPressed, this, [this] { MainMenuSearchBoxInvokeSearch(); });
  // textEdited reports the user's edits but not clear(), so MainMenuTopPanelClick can empty the
  // box without starting a search of its own.
  connect(MainMenuSearchBox, &QLineEdit::textEdited, this, [this] { MainMenuSearchBoxInvokeSearch(); });
  connect(searchAction, &QAction::triggered, this, [this] { MainMenuSearchBoxInvokeSearch(); });
  connect(AddToFavoritesMenuItem, &QAction::triggered, this, [this] { AddToFavoritesClick(); });
  connect(OrganizeFavoritesMenuItem, &QAction::triggered, this, [this] { OrganizeFavoritesClick(); });
  if (parent) {
    // An existing layout of the parent is reused, as a widget can have only one. A new one gets no
    // margins so that the frame reaches the edges.
    QLayout* layout = parent->layout();
    if (!layout) {
      layout = new QVBoxLayout(parent);
      layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(this);
  }
  show();
}

void TXMainMenuFrame::InitializeMenu() { FMainMenu->ShowRoot(); }

QColor TXMainMenuFrame::BackgroundColor() const { return FMainMenu->BackgroundColor(); }
void TXMainMenuFrame::SetBackgroundColor(const QColor& c) { FMainMenu->SetBackgroundColor(c); }

void TXMainMenuFrame::MainMenuSearchBoxInvokeSearch() { FMainMenu->Search(MainMenuSearchBox->text()); }

void TXMainMenuFrame::MainMenuTopPanelClick() {
  MainMenuSearchBox->clear();
  FMainMenu->ShowRoot();
}

// Installed on the title bar and on its picture and label, so a left click on any of the three
// counts. Returning true ends the event there; otherwise a release on a label could go on to the
// title bar and run the click twice.
bool TXMainMenuFrame::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    MainMenuTopPanelClick();
    return true;
  }
  return QWidget::eventFilter(watched, e);
}

void TXMainMenuFrame::ShowPopupMenu(TXMainMenuItem* item, int x, int y) {
  // Kept for AddToFavoritesClick, because popup() returns at once and the action is triggered
  // later. The QPointer turns null if the panel is deleted in the meantime.
  FSelectedMenuItem = item;
  const TXMenu& model = FMainMenu->Menu();
  const TXMenuItem* mi = item ? item->MenuItem() : nullptr;
  // Only a command that is not yet a favourite can be added. A press on the empty area has no item
  // and leaves this action disabled.
  AddToFavoritesMenuItem->setEnabled(mi && mi->IsCommand() && !model.ContainsFavorite(mi));
  OrganizeFavoritesMenuItem->setEnabled(model.FavoritesItem() != nullptr);
  if (!AddToFavoritesMenuItem->isEnabled() && !OrganizeFavoritesMenuItem->isEnabled()) return;
  // The position is relative to the pressed panel, or to the menu when there is none, so the same
  // widget must convert it to screen coordinates.
  const QWidget* origin = item ? static_cast<QWidget*>(item) : static_cast<QWidget*>(FMainMenu);
  FavoritesPopupMenu->popup(origin->mapToGlobal(QPoint(x, y)));
}

void TXMainMenuFrame::AddToFavoritesClick() {
  if (!FSelectedMenuItem) return;
  FMainMenu->Menu().AddToFavorites(FSelectedMenuItem->MenuItem());
}

void TXMainMenuFrame::OrganizeFavoritesClick() {
  if (TOrganizeFavoritesForm::ShowDialog(this)) FMainMenu->ShowRoot();
}
