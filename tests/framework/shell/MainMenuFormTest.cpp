/*
 * Drives the menu form through its real Qt widgets and checks what a user would see: pictures,
 * enabled buttons, geometry, messages and raised events. SetUp loads a few text lines into the
 * shared XMenu() model, creates the main window and takes the form from KMenu(); FavouritesTest
 * adds favourites to the same start. Results come back through hooks: OnSceltaMenu() fills calls,
 * the recording presenter keeps messages and supplies answers, and a dialog runner operates the
 * favourites organiser. The model and the hooks outlive each test, so TearDown has to detach them
 * from the fixture.
 */
#include "framework/data/XErrors.h"
#include "framework/shell/KMainMenu.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/MainMenuFavorites.h"
#include "framework/shell/MainMenuModel.h"
#include "framework/shell/MdiMainBase.h"

#include <QMdiSubWindow>
#include <QApplication>
#include <QScreen>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The main window (which creates the form) over a small menu: a folder with
// two commands, one of a type no picture stands for, and a command at the root.
class MainMenuFormTest : public ::testing::Test {
 protected:
  // Each menu line reads ID;description;command;type;hint;minimum version, and the ID gives the
  // nesting: 1010 and 1020 belong to folder 10. XMenu() is filled before AggiornaMenu() brings the
  // form up to date with it.
  void SetUp() override {
    XMenu().Clear();
    user.Menu = QStringList{"10;Anagrafiche;[AN];;;1", "1010;Clienti;XZQV5;M;Gestione clienti;1",
                            "1020;Esporta;XZQV9;X;;1", "20;Sincronizzazione;XZQV0;S;;1"};
    user.MenuP = favorites;
    XMenu().Initialize(user);
    window = std::make_unique<TFMDIMainBase>();
    window->setEnabled(true);
    // With this off, the closing test gets its window hidden without queuing an answer to any
    // question.
    window->Settings().ConfermaUscita = false;
    form = KMenu();
    form->AggiornaMenu();
    OnSceltaMenu() = [this](const QString& m, const QString& s) { calls << m + "|" + s; };
  }
  // The handler set in SetUp and the runners set by some tests capture this, so they are dropped
  // while the fixture still exists. The window takes the form with it as its child, and only then
  // is the model emptied. SetUserData(nullptr) ends the model's link to user, which dies with the
  // fixture.
  void TearDown() override {
    OnSceltaMenu() = nullptr;
    TOrganizeFavoritesForm::SetDialogRunner(nullptr);
    window.reset();
    XMenu().Clear();
    XMenu().SetUserData(nullptr);
  }
  // Searches column 0 at every depth and returns the first match in the tree, or nullptr when no
  // node has exactly this text.
  QTreeWidgetItem* Node(QTreeWidget* tree, const QString& text) {
    const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
  }
  QStringList Shown() const {
    QStringList texts;
    for (const auto& r : recorder->Shown()) texts << r.text;
    return texts;
  }

  // Empty unless a derived fixture fills it in its constructor, which GoogleTest runs before SetUp
  // copies it into user.MenuP.
  QStringList favorites;
  TXMenuUserData user;
  std::shared_ptr<TRecordingMessagePresenter> recorder = std::make_shared<TRecordingMessagePresenter>();
  // Declared after recorder because members are initialised in declaration order and this one is
  // built from it.
  ScopedMessagePresenter scoped{recorder};
  std::unique_ptr<TFMDIMainBase> window;
  TKMenu* form = nullptr;
  QStringList calls;
};

// The picture follows the type letter: M gives 2, S gives 6, and a letter without a picture of its
// own, such as X, gives 1. The run button follows the current node, off on a folder and on for a
// command.
TEST_F(MainMenuFormTest, TreePicturesAndTheRunButton) {
  ASSERT_TRUE(form);
  EXPECT_EQ(form->parent(), window.get());
  QTreeWidgetItem* folder = Node(form->Menu, "Anagrafiche");
  ASSERT_TRUE(folder);
  EXPECT_EQ(TKMenu::PictureOf(folder), TKMenu::kClosedFolder);
  EXPECT_EQ(TKMenu::PictureOf(Node(form->Menu, "Clienti")), 2);
  EXPECT_EQ(TKMenu::PictureOf(Node(form->Menu, "Esporta")), 1);  // type X: any other command
  EXPECT_EQ(TKMenu::PictureOf(Node(form->Menu, "Sincronizzazione")), 6);

  form->Menu->setCurrentItem(folder);
  EXPECT_FALSE(form->btnEsegui->isEnabled());
  form->Menu->setCurrentItem(Node(form->Menu, "Clienti"));
  EXPECT_TRUE(form->btnEsegui->isEnabled());
  EXPECT_EQ(form->Menu->statusTip(), "Gestione clienti");

  // "Chiudi tutto": every folder closed, the first node selected.
  form->Menu->expandAll();
  form->mnuChiudiTuttoClick();
  EXPECT_FALSE(folder->isExpanded());
  EXPECT_EQ(form->Menu->currentItem(), form->Menu->topLevelItem(0));
  EXPECT_FALSE(form->btnEsegui->isEnabled());  // the first node is the folder
}

// The handler gets the module and the whole command. The expected module is the command's first
// four characters, so XZQV9 arrives as "XZQV|XZQV9".
TEST_F(MainMenuFormTest, RunningAChoiceRaisesTheEventWithTheModule) {
  form->Visualizza(0, QRect(0, 0, 800, 600), true);
  form->Menu->setCurrentItem(Node(form->Menu, "Esporta"));
  form->EseguiScelta();
  EXPECT_EQ(calls, QStringList{"XZQV|XZQV9"});
  // No window open: the menu comes back.
  EXPECT_TRUE(form->isVisible());

  // A folder runs nothing.
  form->Menu->setCurrentItem(Node(form->Menu, "Anagrafiche"));
  form->EseguiScelta();
  EXPECT_EQ(calls.size(), 1);

  // An empty handler is an error and not a silent no-op: EseguiScelta() throws, and the form must
  // still be visible afterwards.
  OnSceltaMenu() = nullptr;
  form->Menu->setCurrentItem(Node(form->Menu, "Clienti"));
  try {
    form->EseguiScelta();
    FAIL() << "no error";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), "Evento 'OnSceltaMenu' non assegnato!");
  }
  EXPECT_TRUE(form->isVisible());
}

TEST_F(MainMenuFormTest, ShowingAndPlacing) {
  // Favourites asked for while there are none: the whole menu.
  form->Visualizza(1, QRect(100, 50, 800, 600), true);
  EXPECT_EQ(form->TipoMenu, 0);
  EXPECT_EQ(form->windowTitle(), "Menù");
  EXPECT_TRUE(form->btnTrova->isEnabled());
  EXPECT_EQ(form->MinDimensioni, QRect(100, 50, 800, 600));
  EXPECT_EQ(form->pos(), QPoint(105, 55));

  // The form sits 5 px inside the area and takes half its width: x is 0 + 5, y is 40 + 5, width is
  // 1000 / 2 - 5 = 495 and height is 500 - 10 = 490.
  form->ImpostaBounds(QRect(0, 40, 1000, 500));
  EXPECT_EQ(form->geometry(), QRect(5, 45, 495, 490));
}

// The form under the main window's button bar on a 1366x768 screen whose
// lower 40 px hold the desktop's panel: its frame and its buttons stay above
// the panel, wherever the main window's area ends.
TEST(MenuFormGeometry, FitsTheScreensAvailableGeometry) {
  const QRect schermo(0, 0, 1366, 728);
  // Frame thickness as left, top, right, bottom. The rectangles in the cases exclude the frame, so
  // their usable space runs from y = 24 to 727 and from x = 1 to 1365.
  const QMargins cornice(1, 24, 1, 1);
  const QSize minima(295, 250);
  struct Caso {
    const char* nome;
    QRect voluta, attesa;
  };
  // An overlong form is first shortened, and moved only when shortening would go below the
  // minimum. At y = 102 the height becomes 727 - 102 = 625. At x = 1200 only 165 px remain, so the
  // width stops at 295 and x moves back to 1365 - 295 = 1070. At y = 600 only 127 px remain, so
  // the height is 250 and y becomes 727 - 250 = 477.
  const Caso casi[] = {
      {"dentro", QRect(5, 102, 395, 600), QRect(5, 102, 395, 600)},
      {"sotto il bordo", QRect(5, 102, 395, 813), QRect(5, 102, 395, 625)},
      {"oltre il lato destro", QRect(1200, 102, 395, 300), QRect(1070, 102, 295, 300)},
      {"sopra lo schermo", QRect(5, -40, 395, 400), QRect(5, 24, 395, 400)},
      {"minimo piu alto dello spazio", QRect(5, 600, 395, 813), QRect(5, 477, 395, 250)},
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.nome);
    const QRect g = GeometriaNelloSchermo(c.voluta, schermo, cornice, minima);
    EXPECT_EQ(g, c.attesa);
    // Holds for each case whatever its exact numbers: the form with its frame added lies wholly on
    // the screen.
    EXPECT_TRUE(schermo.contains(g.marginsAdded(cornice)));
  }
}

TEST_F(MainMenuFormTest, ShownFormKeepsItsButtonsOnTheScreen) {
  const QRect disponibile = QGuiApplication::primaryScreen()->availableGeometry();
  // The main window's area runs past the screen's lower edge.
  form->Visualizza(0, QRect(disponibile.left(), disponibile.top() + 102, 1440, disponibile.height() + 200), true);
  // Lets pending show and move events run, so that the frame geometry read next is settled.
  QApplication::processEvents();
  EXPECT_TRUE(disponibile.contains(form->frameGeometry())) << form->frameGeometry().height();
  // Compares the last pixel row of each button, hence height() - 1, with bottom(), which in a
  // QRect is the last row inside it.
  for (QPushButton* b : {form->btnTrova, form->btnEsegui, form->btnChiudi})
    EXPECT_LE(b->mapToGlobal(QPoint(0, b->height() - 1)).y(), disponibile.bottom()) << b->text().toStdString();
}

// F1 pressed in the tree: a leaf's command, a folder's "index_" + ID, nothing
// on a node without item.
TEST_F(MainMenuFormTest, HelpKeyOpensTheSelectedNodesTopic) {
  QStringList topics;
  // The replacement handler refers to the local topics, so the previous one must be put back
  // before the test returns.
  const auto previous = MostraHelpMenu();
  MostraHelpMenu() = [&](const QString& t) { topics << t; };
  form->Visualizza(0, QRect(0, 0, 800, 600), true);
  // Qt gives keyboard focus only inside the active window, so the form is activated before the
  // tree asks for focus.
  QApplication::setActiveWindow(form);
  form->Menu->setFocus();
  const struct {
    const char* node;
    const char* topic;
  } cases[] = {
      {"Clienti", "XZQV5"},
      {"Anagrafiche", "index_10"},
      {"Sincronizzazione", "XZQV0"},
  };
  for (const auto& c : cases) {
    topics.clear();
    form->Menu->setCurrentItem(Node(form->Menu, c.node));
    QTest::keyClick(form->Menu, Qt::Key_F1);
    EXPECT_EQ(topics, QStringList{c.topic}) << c.node;
  }
  // Cleared first, so that a topic left from the last case cannot be taken for a result of this
  // key press.
  topics.clear();
  form->Menu->setCurrentItem(nullptr);
  QTest::keyClick(form->Menu, Qt::Key_F1);
  EXPECT_TRUE(topics.isEmpty());
  MostraHelpMenu() = previous;
}

// close() is refused while the main window has no child window, since the menu would be the only
// thing left to work with. Once AggiungiFiglio() has added one, the same call hides the form.
TEST_F(MainMenuFormTest, CloseRulesFollowTheOpenWindows) {
  form->Visualizza(0, QRect(0, 0, 800, 600), true);
  // Without windows the form stays and "Chiudi" asks the main window to close.
  form->close();
  EXPECT_TRUE(form->isVisible());
  window->show();
  form->ChiudiMenu();
  EXPECT_FALSE(window->isVisible());

  window->show();
  window->AggiungiFiglio(new QWidget);
  form->close();
  EXPECT_FALSE(form->isVisible());
}

// The search ignores case, accepts part of a description and starts after the selected node. It
// goes on from the top when it reaches the end, but a match on the starting node itself does not
// count. On failure a message appears and the selection stays where it was.
TEST_F(MainMenuFormTest, FindWrapsAroundAndReportsNoOtherMatch) {
  struct Case {
    const char* selected;
    const char* text;
    const char* expected;  // nullptr: no match
  } cases[] = {
      {"Anagrafiche", "clien", "Clienti"},
      {"Sincronizzazione", "ANAG", "Anagrafiche"},  // from the top after the last node
      {"Clienti", "esp", "Esporta"},
      {"Esporta", "esporta", nullptr},  // only the selected node holds it
  };
  for (const Case& c : cases) {
    recorder->Clear();
    // With the folders closed, the cases also prove that nodes inside a collapsed folder are
    // found.
    form->Menu->collapseAll();
    form->Menu->setCurrentItem(Node(form->Menu, c.selected));
    const bool found = form->FindDialogFind(c.text);
    EXPECT_EQ(found, c.expected != nullptr) << c.text;
    if (c.expected) {
      EXPECT_EQ(form->Menu->currentItem()->text(0), c.expected) << c.text;
      EXPECT_TRUE(Shown().isEmpty());
    } else {
      EXPECT_EQ(Shown(), QStringList{"Impossibile trovare il valore specificato!"});
      EXPECT_EQ(form->Menu->currentItem()->text(0), c.selected);
    }
  }
}

// A folder cannot become a favourite, and a command already among them cannot be added again. The
// callback fires once for the addition, and with a favourite present Visualizza(1, ...) no longer
// falls back to the whole menu.
TEST_F(MainMenuFormTest, AddingAFavouriteOnlyOnce) {
  int changes = 0;
  form->OnAfterSceltaRapida = [&] { ++changes; };
  form->Menu->setCurrentItem(Node(form->Menu, "Anagrafiche"));
  EXPECT_FALSE(form->PuoAggiungerePreferito());
  form->Menu->setCurrentItem(Node(form->Menu, "Clienti"));
  ASSERT_TRUE(form->PuoAggiungerePreferito());
  form->mnuAggiungiClick();
  EXPECT_EQ(changes, 1);
  ASSERT_EQ(form->MenuP->topLevelItemCount(), 1);
  EXPECT_EQ(form->MenuP->topLevelItem(0)->text(0), "Clienti");
  EXPECT_FALSE(form->PuoAggiungerePreferito());

  form->Visualizza(1, QRect(), false);
  EXPECT_EQ(form->TipoMenu, 1);
  EXPECT_EQ(form->windowTitle(), "Preferiti");
  EXPECT_FALSE(form->btnTrova->isEnabled());
}

class FavouritesTest : public MainMenuFormTest {
 protected:
  // The first two lines have known types; the third has type Z and the fourth has none, which
  // gives the two special pictures.
  FavouritesTest() {
    favorites = {"10;Clienti;XZQV5;M;;1", "20;Sincronizzazione;XZQV0;S;;1", "30;Esterno;EXT1;Z;;1", "40;Nota;NOTE;;;1"};
  }
};

// A type that cannot be run only disables the button. EseguiScelta() does not look at the button
// and still raises the event.
TEST_F(FavouritesTest, PicturesAndRunningFromTheFavourites) {
  ASSERT_EQ(form->MenuP->topLevelItemCount(), 4);
  EXPECT_EQ(TKMenu::PictureOf(form->MenuP->topLevelItem(0)), 2);
  EXPECT_EQ(TKMenu::PictureOf(form->MenuP->topLevelItem(2)), TKMenu::kNotRunnable);
  EXPECT_EQ(TKMenu::PictureOf(form->MenuP->topLevelItem(3)), TKMenu::kNoPicture);
  form->Visualizza(1, QRect(0, 0, 800, 600), true);
  form->MenuP->setCurrentItem(form->MenuP->topLevelItem(2));
  EXPECT_FALSE(form->btnEsegui->isEnabled());
  form->EseguiScelta();  // a double click still runs it
  EXPECT_EQ(calls, QStringList{"EXT1|EXT1"});
}

TEST_F(FavouritesTest, HelpKeyOpensTheFavouritesCommand) {
  QStringList topics;
  const auto previous = MostraHelpMenu();
  MostraHelpMenu() = [&](const QString& t) { topics << t; };
  form->Visualizza(1, QRect(0, 0, 800, 600), true);
  QApplication::setActiveWindow(form);
  form->MenuP->setFocus();
  form->MenuP->setCurrentItem(form->MenuP->topLevelItem(1));
  QTest::keyClick(form->MenuP, Qt::Key_F1);
  EXPECT_EQ(topics, QStringList{"XZQV0"});
  MostraHelpMenu() = previous;
}

// The rows start as Clienti, Sincronizzazione, Esterno, Nota. Renaming row 1 and moving it up
// gives Sincro, Clienti, Esterno, Nota; deleting the last and moving row 2 to 0 gives Esterno,
// Sincro, Clienti. The whole session counts as one change.
TEST_F(FavouritesTest, OrganiserRenamesMovesAndDeletes) {
  TOrganizeFavoritesForm::SetDialogRunner([this](TOrganizeFavoritesForm& dlg) {
    EXPECT_EQ(dlg.Count(), 4);
    EXPECT_FALSE(dlg.btnSu->isEnabled());
    dlg.SetCurrentRow(1);
    dlg.Rinomina("Sincro");
    dlg.SpostaSu();
    EXPECT_EQ(dlg.CurrentRow(), 0);
    dlg.SetCurrentRow(3);
    EXPECT_FALSE(dlg.btnGiu->isEnabled());
    dlg.Elimina();  // the question's default is No
    EXPECT_EQ(dlg.Count(), 4);
    EXPECT_EQ(recorder->Shown().back().text, "Eliminare la scelta \"Nota\"?.");
    recorder->QueueAnswer(mrYes);
    dlg.Elimina();
    EXPECT_EQ(dlg.Count(), 3);
    dlg.Sposta(2, 0);  // a drop in front of the first row
    dlg.Ok();
    return true;
  });
  int changes = 0;
  form->OnAfterSceltaRapida = [&] { ++changes; };
  form->mnuOrganizzaPreferitiClick();
  EXPECT_EQ(changes, 1);
  QStringList order;
  for (const TXMenuItem* f : XMenu().FavoritesItem()->Items()) order << f->Description() + "=" + f->Command();
  EXPECT_EQ(order, (QStringList{"Esterno=EXT1", "Sincro=XZQV0", "Clienti=XZQV5"}));
  EXPECT_EQ(form->MenuP->topLevelItemCount(), 3);
}

TEST_F(FavouritesTest, DeletingEveryFavouriteSwitchesToTheMenu) {
  TOrganizeFavoritesForm::SetDialogRunner([this](TOrganizeFavoritesForm& dlg) {
    while (dlg.Count() > 0) {
      // Each deletion asks its own question and needs its own answer: the default No would leave
      // Count() unchanged and the loop would never end.
      recorder->QueueAnswer(mrYes);
      dlg.Elimina();
    }
    dlg.Ok();
    return true;
  });
  // The favourites must be on display first, otherwise TipoMenu would be 0 from the start and the
  // switch would prove nothing.
  form->Visualizza(1, QRect(0, 0, 800, 600), true);
  ASSERT_EQ(form->TipoMenu, 1);
  form->mnuOrganizzaPreferitiClick();
  EXPECT_EQ(form->TipoMenu, 0);
  EXPECT_EQ(form->windowTitle(), "Menù");
}

}  // namespace
