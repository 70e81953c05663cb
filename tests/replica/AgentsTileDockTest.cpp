// The agents server's window with the docked tile menu and dashboard of the
// new look: the menu frame sits in its panel and runs the agents' choices.
#include "agents/views/Mdimain.h"
#include "agents/views/XzqvAgentiScelte.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/MainMenuModel.h"
#include "framework/shell/NewLook.h"
#include "framework/shell/kIMainFN.h"
#include "replica/DemoLook.h"
#include "replica/MainMenu.h"
#include "replica/MainMenuFrame.h"
#include "replica/Tile.h"
#include "replica/TilePanels.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

// Opens the agents' main window on a temporary picture folder and a two-entry menu, then clicks
// through the docked menu to see which choice reaches the program. The look, the menu, the user
// and the choice entry are shared by the whole process, so they are prepared before the window is
// built and put back after it is gone. A lambda stands in for the real choice entry and records
// the codes it receives.
TEST(AgentsTileDock, TheDockedMenuRunsTheAgentsChoices) {
  auto recorder = std::make_shared<TRecordingMessagePresenter>();
  ScopedMessagePresenter scoped{recorder};
  QTemporaryDir dir;
  WriteResourceArchive(dir.filePath(QStringLiteral("MainMenu_100.xres")), 100, DemoMainMenuPictures(100));
  WriteResourceArchive(dir.filePath(QStringLiteral("Tile_100.xres")), 100, DemoTilePictures(100));
  NewLook().SetResourceFolder(dir.path());
  NewLook().FreeSets();
  NewLook().SetUseNewLook(true);
  InstallaPannelliTile();
  TXMenuUserData user;
  user.Menu = {QStringLiteral("01;Tabelle Clienti;[01];;;1"), QStringLiteral("0101;Dati clienti mobile;XZQV6;M;;1")};
  XMenu().Clear();
  XMenu().Initialize(user);
  UtenteCorrente().ScelteABL = {QStringLiteral("XZQV6")};
  QStringList calls;
  SetEseguiSceltaEntry([&calls](TFMDIMainBase*, const QString& scelta) {
    calls << scelta;
    return true;
  });
  {
    // The inner block destroys the window before the shared settings it works with are reset.
    TMDIMainForm window;
    window.setEnabled(true);
    window.resize(1000, 700);
    window.Settings().TipoOpenMenu = 4;
    window.Settings().ConfermaUscita = false;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.AggiornaFinestra(false, nullptr);
    ASSERT_TRUE(window.MenuPanelVisible());
    ASSERT_TRUE(window.DashboardPanelVisible());
    auto* frame = qobject_cast<TXMainMenuFrame*>(window.FMainMenuFrame);
    ASSERT_NE(frame, nullptr);
    EXPECT_NE(qobject_cast<TXTileFrame*>(window.FTileFrame), nullptr);
    EXPECT_TRUE(window.TavoMenuTreeView->isVisibleTo(&window)) << "the window keeps its own tree";
    TXMainMenu* menu = frame->MainMenu();
    ASSERT_EQ(menu->Items().size(), 1u);
    QTest::mouseClick(menu->Items()[0], Qt::LeftButton, {}, QPoint(20, 10));
    QCoreApplication::processEvents();
    // Opening the folder leaves it at the head of the list as a breadcrumb and puts its command
    // second, so the next click goes to item 1.
    ASSERT_EQ(menu->Items().size(), 2u);
    QTest::mouseClick(menu->Items()[1], Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(calls, QStringList{QStringLiteral("XZQV6")});
  }
  // The entry holds a reference to calls, so it must be cleared before that list goes out of
  // scope.
  SetEseguiSceltaEntry(nullptr);
  PannelliTile() = TXPannelliTile();
  NewLook().SetUseNewLook(false);
  NewLook().FreeSets();
  XMenu().Clear();
  XMenu().SetUserData(nullptr);
  UtenteCorrente() = TUtenteCorrente();
}
