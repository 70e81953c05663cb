// The tile main menu offscreen, driven with the mouse and the keyboard: the
// folders one level at a time with their breadcrumb, the search over the
// whole tree, the favourites' pop-up and the painted items.
#include "replica/MainMenu.h"
#include "replica/MainMenuFrame.h"

#include "framework/data/XErrors.h"
#include "framework/shell/MainMenuFavorites.h"
#include "framework/shell/MainMenuModel.h"
#include "framework/shell/ResourceArchive.h"
#include "replica/DemoLook.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The agents server's menu of the demo login, with a third level, a first-level
// command without an area ("70") and a hidden branch "::".
const QStringList kMenu{
    QStringLiteral("10;Anagrafiche;[10];;;1"),
    QStringLiteral("1010;Clienti;[1010];;;1"),
    QStringLiteral("101010;Dati clienti mobile;XZQV1;M;Apre i clienti dei dispositivi;1"),
    QStringLiteral("101020;Giri visita;XZQV2;M;;1"),
    QStringLiteral("1020;Configurazione Agenti;XZQV3;M;;1"),
    QStringLiteral("1030;-;;;;1"),
    QStringLiteral("1040;Gestione automezzi;XZQV4;G;;1"),
    QStringLiteral("20;Sincronizzazione;[20];;;1"),
    QStringLiteral("2010;Configurazione Dispositivi;XZQV5;M;;1"),
    QStringLiteral("70;Manutenzione schemi;XZQV6;M;;1"),
    QStringLiteral("::;Nascosti;[::];;;1"),
    QStringLiteral("::10;Clienti riservati;XZQV7;M;;1"),
};

// Takes the pictures through a real archive file, so the tests also cover writing and reading it.
// The caller owns the set, and needs a file name of its own because the sets of one test share the
// same folder.
std::unique_ptr<TXResource> LoadSet(const QTemporaryDir& dir, const std::vector<TXLookPicture>& pictures,
                                    const QString& name) {
  const QString file = dir.filePath(name);
  WriteResourceArchive(file, 100, pictures);
  auto set = std::make_unique<TXResource>(100);
  set->LoadFromFile(file);
  return set;
}

// Reads the full captions, not the shortened ones that a narrow item paints.
QStringList Captions(const TXMainMenu& menu) {
  QStringList out;
  for (const TXMainMenuItem* item : menu.Items()) out << item->LabelCaption();
  return out;
}

// Returns the first item with the caption. A miss is recorded as a non-fatal failure and gives
// null, because ASSERT macros cannot be used in a function that returns a value.
TXMainMenuItem* ItemNamed(const TXMainMenu& menu, const QString& caption) {
  for (TXMainMenuItem* item : menu.Items())
    if (item->LabelCaption() == caption) return item;
  ADD_FAILURE() << "no item " << caption.toStdString();
  return nullptr;
}

}  // namespace

// Shows one menu frame in a plain host widget, on a freshly loaded menu model. The frame's two
// callbacks write to events as text, so a test can check both what was raised and in which order.
class MainMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    user.Menu = kMenu;
    XMenu().Clear();
    XMenu().Initialize(user);
    set = LoadSet(dir, DemoMainMenuPictures(100), QStringLiteral("MainMenu_100.xres"));
    host.resize(329, 502);
    frame = new TXMainMenuFrame(&host, *set);
    frame->OnSelectMenu = [this](TXMenuItem* item) { events << QStringLiteral("select ") + item->Command(); };
    frame->OnAfterSelectMenu = [this](TXMainMenu*) { events << QStringLiteral("after"); };
    frame->InitializeMenu();
    host.show();
    // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
    // visible window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  }
  void TearDown() override {
    // One test replaces the way the organiser dialog is run; this removes the replacement for the
    // tests that follow.
    TOrganizeFavoritesForm::SetDialogRunner(nullptr);
    XMenu().Clear();
    // The shared model was initialised from the user member, which is destroyed with the fixture,
    // so the model is detached from it here.
    XMenu().SetUserData(nullptr);
  }
  void Click(const QString& caption) {
    TXMainMenuItem* item = ItemNamed(*frame->MainMenu(), caption);
    // ASSERT leaves only this helper. The calling test goes on after a missing item, with the
    // failure recorded.
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(20, item->height() / 2));
    // A click may change the list of items, so pointers taken before it should not be used
    // afterwards; the tests look items up again by caption.
    QCoreApplication::processEvents();
  }
  void RightClick(QWidget* w, QPoint at) {
    QTest::mouseClick(w, Qt::RightButton, {}, at);
    QCoreApplication::processEvents();
  }

  TXMenuUserData user;
  QTemporaryDir dir;
  std::unique_ptr<TXResource> set;
  // Declared after set, so it is destroyed first, together with the frame created on it, while the
  // pictures still exist.
  QWidget host;
  TXMainMenuFrame* frame = nullptr;
  QStringList events;
};

TEST_F(MainMenuTest, FoldersOpenWithTheirBreadcrumbAndACommandRaisesBothEvents) {
  TXMainMenu& menu = *frame->MainMenu();
  EXPECT_EQ(frame->MainMenuTitleLabel->text(), QStringLiteral("Menù"));
  EXPECT_EQ(frame->MainMenuTopPanel->height(), 41);
  ASSERT_FALSE(frame->MainMenuImage->pixmap().isNull());
  // The hidden branch does appear at the top level; it is the search that passes over it, as the
  // next test shows.
  const QStringList top{QStringLiteral("Anagrafiche"), QStringLiteral("Sincronizzazione"),
                        QStringLiteral("Manutenzione schemi"), QStringLiteral("Nascosti")};
  EXPECT_EQ(Captions(menu), top);

  Click(QStringLiteral("Anagrafiche"));
  // The separator is left out; the folder itself leads as breadcrumb.
  EXPECT_EQ(Captions(menu),
            (QStringList{QStringLiteral("Anagrafiche"), QStringLiteral("Clienti"),
                         QStringLiteral("Configurazione Agenti"), QStringLiteral("Gestione automezzi")}));
  Click(QStringLiteral("Clienti"));
  EXPECT_EQ(Captions(menu), (QStringList{QStringLiteral("Anagrafiche"), QStringLiteral("Clienti"),
                                         QStringLiteral("Dati clienti mobile"), QStringLiteral("Giri visita")}));
  std::vector<int> levels, lefts;
  for (const TXMainMenuItem* item : menu.Items()) {
    levels.push_back(item->Level());
    lefts.push_back(item->x());
  }
  // Each level indents by 15 from a left edge of 5: level 0 starts at 5, level 1 at 20 and level 2
  // at 35.
  EXPECT_EQ(levels, (std::vector<int>{0, 1, 2, 2}));
  EXPECT_EQ(lefts, (std::vector<int>{5, 20, 35, 35}));
  // Stacked from the top: 4 of inner spacing, then each item below the last with its top margin of 1.
  EXPECT_EQ(menu.Items()[0]->y(), 5);
  // QRect::bottom() is the last row inside the item, so adding 1 gives the first free row and
  // adding 2 leaves the margin of one. An item at y 5 with height 30 ends at row 34, and the next
  // starts at 36.
  EXPECT_EQ(menu.Items()[1]->y(), menu.Items()[0]->geometry().bottom() + 2);
  EXPECT_EQ(menu.Items()[0]->height(), menu.LevelZero().Middle.height());
  EXPECT_EQ(menu.Items()[2]->height(), menu.LevelOther().Middle.height());
  EXPECT_EQ(menu.Items()[2]->toolTip(), QStringLiteral("Apre i clienti dei dispositivi"));
  EXPECT_TRUE(events.isEmpty()) << "a folder raises no event";

  Click(QStringLiteral("Dati clienti mobile"));
  // The selection is reported before the closing event, and each is raised once.
  EXPECT_EQ(events, (QStringList{QStringLiteral("select XZQV1"), QStringLiteral("after")}));

  // A breadcrumb folder opens that folder again.
  Click(QStringLiteral("Anagrafiche"));
  // The four captions are the folder itself and its three visible children, so the deeper
  // breadcrumb has been dropped.
  EXPECT_EQ(Captions(menu).size(), 4);
  EXPECT_EQ(Captions(menu)[1], QStringLiteral("Clienti"));
}

TEST_F(MainMenuTest, SearchListsMatchingCommandsFlatAndTheTopPanelGoesBack) {
  TXMainMenu& menu = *frame->MainMenu();
  // Searching from inside this folder shows that the search covers the whole tree, since the match
  // lies under Anagrafiche.
  Click(QStringLiteral("Sincronizzazione"));
  const QStringList before = Captions(menu);

  // The odd capitals check that the search ignores case.
  QTest::keyClicks(frame->MainMenuSearchBox, QStringLiteral("cLIENTI"));
  QTest::keyClick(frame->MainMenuSearchBox, Qt::Key_Return);
  ASSERT_TRUE(menu.SearchShowing());
  // The folder "Clienti" is searched through, not listed; the hidden branch never.
  ASSERT_EQ(Captions(menu), QStringList{QStringLiteral("Dati clienti mobile")});
  EXPECT_EQ(menu.Items()[0]->Level(), 0);
  EXPECT_EQ(menu.Items()[0]->x(), 5);
  // With the tree flattened, the tooltip gives the folders that lead to the command, without the
  // command's own name.
  EXPECT_EQ(menu.Items()[0]->toolTip(), QStringLiteral("Anagrafiche > Clienti"));

  QTest::keyClicks(frame->MainMenuSearchBox, QStringLiteral(" x"));
  QTest::keyClick(frame->MainMenuSearchBox, Qt::Key_Return);
  // A search without matches shows an empty list instead of keeping the earlier results.
  EXPECT_TRUE(Captions(menu).isEmpty());

  QTest::mouseClick(frame->MainMenuTitleLabel, Qt::LeftButton);
  EXPECT_TRUE(frame->MainMenuSearchBox->text().isEmpty());
  EXPECT_FALSE(menu.SearchShowing());
  // The first click on the top panel ends the search and returns to the folder open before it.
  // Only a further click, with no search active, goes to the top level.
  EXPECT_EQ(Captions(menu), before);
  // Without a search the top panel shows the top level.
  QTest::mouseClick(frame->MainMenuTopPanel, Qt::LeftButton);
  EXPECT_EQ(Captions(menu).first(), QStringLiteral("Anagrafiche"));
  EXPECT_EQ(Captions(menu).size(), 4);

  // The rule itself, below a folder: the path begins with that folder.
  const auto found = MainMenuSearchEntries(XMenu().Items()[0]->Items(), QStringLiteral("giri"));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Hint, QStringLiteral("Anagrafiche > Clienti"));
  // A command matching this text exists in the menu, but it sits under the hidden branch, so even
  // a search from the root finds nothing.
  EXPECT_TRUE(MainMenuSearchEntries(XMenu().Items(), QStringLiteral("riservati")).empty());
}

TEST_F(MainMenuTest, FavouritesPopUpOnlyWhenOneOfItsEntriesApplies) {
  TXMainMenu& menu = *frame->MainMenu();
  // The empty area, no favourites folder: nothing to offer.
  RightClick(menu.viewport(), QPoint(20, menu.viewport()->height() - 5));
  EXPECT_FALSE(frame->FavoritesPopupMenu->isVisible());

  Click(QStringLiteral("Anagrafiche"));
  TXMainMenuItem* command = ItemNamed(menu, QStringLiteral("Configurazione Agenti"));
  RightClick(command, QPoint(20, 10));
  EXPECT_TRUE(frame->FavoritesPopupMenu->isVisible());
  EXPECT_TRUE(frame->AddToFavoritesMenuItem->isEnabled());
  // There is no favourites folder yet, so there is nothing to organise; adding the first favourite
  // creates it.
  EXPECT_FALSE(frame->OrganizeFavoritesMenuItem->isEnabled());
  frame->AddToFavoritesMenuItem->trigger();
  // Triggering the action from code does not close the pop-up as a mouse choice would, so it is
  // hidden by hand before the next right click.
  frame->FavoritesPopupMenu->hide();
  ASSERT_NE(XMenu().FavoritesItem(), nullptr);
  ASSERT_EQ(XMenu().FavoritesItem()->Items().Count(), 1);
  EXPECT_EQ(XMenu().FavoritesItem()->Items()[0]->Command(), QStringLiteral("XZQV3"));

  command = ItemNamed(menu, QStringLiteral("Configurazione Agenti"));
  RightClick(command, QPoint(20, 10));
  EXPECT_TRUE(frame->FavoritesPopupMenu->isVisible());
  // The command is already a favourite and cannot be added a second time.
  EXPECT_FALSE(frame->AddToFavoritesMenuItem->isEnabled());
  EXPECT_TRUE(frame->OrganizeFavoritesMenuItem->isEnabled());
  frame->FavoritesPopupMenu->hide();

  // A folder cannot be added; with the favourites folder the organiser is offered.
  RightClick(ItemNamed(menu, QStringLiteral("Clienti")), QPoint(20, 10));
  EXPECT_TRUE(frame->FavoritesPopupMenu->isVisible());
  EXPECT_FALSE(frame->AddToFavoritesMenuItem->isEnabled());
  frame->FavoritesPopupMenu->hide();

  // The organiser rebuilds the favourites folder; on OK the menu goes back
  // to the list of before the search, here the folder just rebuilt: the top level.
  TOrganizeFavoritesForm::SetDialogRunner([](TOrganizeFavoritesForm& form) {
    // Stands in for the user: it confirms the form without showing it, and returns true to report
    // that it was accepted.
    form.Ok();
    return true;
  });
  QTest::mouseClick(frame->MainMenuTopPanel, Qt::LeftButton);
  Click(QStringLiteral("Preferiti"));
  EXPECT_EQ(Captions(menu), (QStringList{QStringLiteral("Preferiti"), QStringLiteral("Configurazione Agenti")}));
  QTest::keyClicks(frame->MainMenuSearchBox, QStringLiteral("agenti"));
  QTest::keyClick(frame->MainMenuSearchBox, Qt::Key_Return);
  frame->OrganizeFavoritesMenuItem->trigger();
  EXPECT_EQ(Captions(menu).first(), QStringLiteral("Preferiti"));
  // The rebuilt folder holds the one favourite again, neither lost nor doubled.
  EXPECT_EQ(XMenu().FavoritesItem()->Items().Count(), 1);
}

TEST_F(MainMenuTest, ItemsPaintWithTheirAreaAndShortenTheirCaption) {
  // A set whose area-6 pictures are recognisable.
  std::vector<TXLookPicture> pictures = DemoMainMenuPictures(100);
  // Binding by reference changes the picture inside the vector; a copy would leave the set without
  // the marking colour.
  for (auto& [name, image] : pictures)
    if (name == QLatin1String("Level0/Left06")) image.fill(QColor(1, 2, 3));
  const auto marked = LoadSet(dir, pictures, QStringLiteral("marked.xres"));
  QWidget other;
  other.resize(260, 400);
  // Declared after its parent widget, so it is destroyed first and takes itself off the parent. In
  // the opposite order the parent would try to delete an object that lives on the stack.
  TXMainMenuFrame markedFrame(&other, *marked);
  markedFrame.InitializeMenu();
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));

  TXMainMenuItem* noArea = ItemNamed(*markedFrame.MainMenu(), QStringLiteral("Manutenzione schemi"));
  ASSERT_NE(noArea, nullptr);
  const TXMainMenuItemLayout layout = noArea->Layout();
  // The command "70" has no area of its own and falls into area 6, whose left picture was
  // recoloured above; the folder "10" gets area 2.
  EXPECT_EQ(layout.Area, 6);
  QImage painted(noArea->size(), QImage::Format_RGB32);
  {
    QPainter p(&painted);
    noArea->PaintItem(p);
  }
  // Column 1 at mid height lies within the left picture, so the marking colour proves that the
  // picture of area 6 was painted there.
  EXPECT_EQ(painted.pixelColor(1, noArea->height() / 2), QColor(1, 2, 3));
  EXPECT_EQ(ItemNamed(*markedFrame.MainMenu(), QStringLiteral("Anagrafiche"))->Layout().Area, 2);

  // A caption longer than the room: "..." and never over the right picture.
  XMenu().Items()[1]->SetDescription(
      QStringLiteral("Sincronizzazione dei dati dei dispositivi con il concentratore e con l'archivio centrale"));
  // Builds the list again from the changed description. The item is fetched only afterwards,
  // because the earlier ones belong to the old list.
  markedFrame.MainMenu()->ShowRoot();
  TXMainMenuItem* longItem = markedFrame.MainMenu()->Items()[1];
  const TXMainMenuItemLayout l = longItem->Layout();
  EXPECT_TRUE(l.Caption.endsWith(QStringLiteral("...")));
  EXPECT_LT(l.Caption.size(), longItem->LabelCaption().size());
  EXPECT_LE(l.TextRect.right(), l.RightRect.left());
  // QRect::right() is left plus width minus 1, so this places the right picture flush with the
  // edge of the item.
  EXPECT_EQ(l.RightRect.right(), longItem->width() - 1);
  // Saves a picture of the menu beside the test program for viewing; the check itself covers only
  // that the file could be written.
  EXPECT_TRUE(other.grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/main-menu.png")));

  // Without the area's picture the paint raises.
  std::vector<TXLookPicture> missing;
  for (const auto& pic : DemoMainMenuPictures(100))
    if (pic.first != QLatin1String("Level0/Left06")) missing.push_back(pic);
  const auto partial = LoadSet(dir, missing, QStringLiteral("partial.xres"));
  // This menu stands alone, without a frame or a parent, so it needs an explicit size. ShowRoot
  // must succeed despite the missing picture, which is looked up only by Layout.
  TXMainMenu bare(nullptr, *partial);
  bare.resize(300, 300);
  bare.ShowRoot();
  // A try block is used because the message of the exception is checked as well as its type.
  try {
    ItemNamed(bare, QStringLiteral("Manutenzione schemi"))->Layout();
    ADD_FAILURE() << "no error";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Immagine non trovata."));
  }
}

TEST(MainMenuRules, CaptionShortenedToItsRoom) {
  const QFontMetrics fm(QFont(QStringLiteral("Sans"), 10));
  EXPECT_EQ(MainMenuCaption(QStringLiteral("Clienti"), fm, 1000), QStringLiteral("Clienti"));
  const QString shortened = MainMenuCaption(QStringLiteral("Configurazione dispositivi"), fm, 80);
  EXPECT_TRUE(shortened.endsWith(QStringLiteral("...")));
  EXPECT_LE(fm.horizontalAdvance(shortened), 80);
  // Guards against cutting too much: the result plus one more letter must exceed 60 of the 80
  // pixels allowed.
  EXPECT_GT(fm.horizontalAdvance(shortened + QStringLiteral("x")), 60);
  // With no room at all the dots still remain, although they are wider than the space given.
  EXPECT_EQ(MainMenuCaption(QStringLiteral("Clienti"), fm, 0), QStringLiteral("..."));
}
