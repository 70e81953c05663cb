// The main window's fuller form offscreen: the docked menu and dashboard by
// menu kind and dashboard mode as children open and close, the utilities
// menu and its editor driven as a user would, the knowledge base and service
// entries by their files, what the window saves when it closes.
#include "framework/shell/BaseForms.h"
#include "framework/shell/KMainMenu.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/MainMenuModel.h"
#include "framework/shell/kAbout.h"
#include "framework/shell/MdiMainBase.h"
#include "framework/shell/MdiMainRules.h"
#include "framework/shell/NewLook.h"
#include "framework/shell/XRegistryStore.h"
#include "framework/shell/XScaleForm.h"
#include "framework/shell/XSqlRows.h"
#include "framework/shell/kIMainFN.h"
#include "framework/shell/kMenuUtil.h"
#include "support/TestBackends.h"
#include "support/TestLoginDatabase.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QTimer>
#include <QTreeWidget>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Texts in the order they were shown. The recorder keeps the earlier ones, so the tests below read
// last() for the message just caused.
QStringList Shown(const TRecordingMessagePresenter& r) {
  QStringList texts;
  for (const auto& m : r.Shown()) texts << m.text;
  return texts;
}

// Asks the action that the toolbar holds for the button, because in a QToolBar that action governs
// whether an embedded widget shows. A button that is not on the toolbar counts as not visible.
bool ToolVisible(TFMDIMainBase& w, QWidget* button) {
  for (QAction* a : w.ButtonBar->actions())
    if (w.ButtonBar->widgetForAction(a) == button) return a->isVisible();
  return false;
}

// The utilities of the menu, without its fixed entries.
std::vector<QAction*> Utilities(QMenu* menu) {
  // The value 999 in an action's data marks a fixed entry. An action without data gives 0 and so
  // counts as a utility, and separators made from the settings are kept as well.
  std::vector<QAction*> out;
  for (QAction* a : menu->actions())
    if (a->data().toInt() != 999) out.push_back(a);
  return out;
}

// The tests open the window themselves, because menu kind and dashboard mode have to be set before
// the window is refreshed. The tile factories, the look and the dialog runner are shared by the
// whole process, so TearDown puts them back.
class FullerWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Plain panels stand in for the tile frames.
    PannelliTile().CreaMenu = [this](QWidget* panel) {
      // Counts the calls of the factory, to tell a frame that is shown again from one that is
      // built again.
      ++menusMade;
      return new QWidget(panel);
    };
    PannelliTile().CreaDashboard = [](QWidget* panel) { return new QWidget(panel); };
    NewLook().SetUseNewLook(true);
  }
  void TearDown() override {
    // Some tests reset the window themselves, so it can be null here.
    if (window) window->Settings().ConfermaUscita = false;
    window.reset();
    // The menu factory captures this fixture, so it must not stay installed once the fixture is
    // gone. The window goes first.
    PannelliTile() = TXPannelliTile();
    NewLook().SetUseNewLook(false);
    // Puts back a runner that really executes the dialog; the editor test installs one that refers
    // to its own locals.
    EseguiDialogoUtilita() = [](QDialog& d) { return d.exec(); };
  }
  // Shows the window before AggiornaFinestra applies the settings, so the panels are arranged in a
  // window that already has its size on screen. A second call replaces the previous window.
  void Open(int tipoOpenMenu, bool hideMenu, int tipoDashboard) {
    window = std::make_unique<TFMDIMainBase>();
    window->setEnabled(true);
    window->resize(1000, 700);
    window->Settings().TipoOpenMenu = tipoOpenMenu;
    window->Settings().HideMenu = hideMenu;
    window->Settings().TipoDashboard = tipoDashboard;
    window->Settings().ConfermaUscita = false;
    window->show();
    // An ASSERT in a helper returns from the helper alone; the calling test goes on after the
    // failure is recorded.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->AggiornaFinestra(false, nullptr);
  }
  // close() leaves the deletion of the child to the event loop, which is not running in a test.
  // The passes are repeated because one deletion can post another, and the final processEvents
  // lets the window react before the caller looks at its panels.
  void CloseChild(QMdiSubWindow* sub) {
    sub->close();
    for (int i = 0; i < 5; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
  std::shared_ptr<TRecordingMessagePresenter> recorder = std::make_shared<TRecordingMessagePresenter>();
  ScopedMessagePresenter scoped{recorder};
  std::unique_ptr<TFMDIMainBase> window;
  int menusMade = 0;
};

}  // namespace

TEST_F(FullerWindowTest, DockedMenuHidesWhileAChildIsOpenAndTheDashboardByItsMode) {
  // Kind 4 is the docked menu, here with hiding switched on, and dashboard mode 0 hides the panel
  // while a child is open.
  Open(4, true, 0);
  EXPECT_TRUE(window->MenuPanelVisible());
  EXPECT_TRUE(window->DashboardPanelVisible());
  EXPECT_TRUE(ToolVisible(*window, window->SBTiles));
  EXPECT_EQ(menusMade, 1);
  EXPECT_EQ(window->MainMenuContainerPanel->width(), 300);
  QMdiSubWindow* a = window->AggiungiFiglio(new QWidget);
  QMdiSubWindow* b = window->AggiungiFiglio(new QWidget);
  EXPECT_FALSE(window->MenuPanelVisible());
  EXPECT_FALSE(window->DashboardPanelVisible());
  CloseChild(a);
  // The panels depend on the number of children left, not on a child closing: going from two to
  // one changes nothing, going from one to none brings both back.
  EXPECT_FALSE(window->MenuPanelVisible()) << "one child is still open";
  CloseChild(b);
  EXPECT_TRUE(window->MenuPanelVisible());
  EXPECT_TRUE(window->DashboardPanelVisible());
  // The menu button toggles the docked menu; the dashboard button the dashboard.
  window->sbMenu->click();
  EXPECT_FALSE(window->MenuPanelVisible());
  window->sbMenu->click();
  EXPECT_TRUE(window->MenuPanelVisible());
  window->SBTiles->click();
  EXPECT_FALSE(window->DashboardPanelVisible());
  // Two children and two clicks have hidden and shown the menu several times, yet the factory ran
  // once: the frame is kept while hidden.
  EXPECT_EQ(menusMade, 1) << "the frame is made once";
}

TEST_F(FullerWindowTest, DashboardModesAndMenuKinds) {
  struct Case {
    int tipoOpenMenu;
    bool hideMenu;
    int tipoDashboard;
    // Expected panel states, first with no child and then with one. Closing the child must restore
    // the starting dashboard state.
    bool menuAtStart, dashboardAtStart, menuWithChild, dashboardWithChild;
  } cases[] = {
      {4, false, 1, true, true, true, true},    // the menu stays without HideMenu; mode 1 keeps the dashboard
      {4, true, 2, true, false, false, false},  // mode 2 never shows it
      {1, true, 0, false, true, false, false},  // another menu kind never docks the menu
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tipoOpenMenu << "/" << c.tipoDashboard);
    Open(c.tipoOpenMenu, c.hideMenu, c.tipoDashboard);
    EXPECT_EQ(window->MenuPanelVisible(), c.menuAtStart);
    EXPECT_EQ(window->DashboardPanelVisible(), c.dashboardAtStart);
    // Holds for the mode 2 row as well, where the panel stays hidden: the button follows the look,
    // not the dashboard mode.
    EXPECT_TRUE(ToolVisible(*window, window->SBTiles)) << "the look uses the dashboard";
    QMdiSubWindow* sub = window->AggiungiFiglio(new QWidget);
    EXPECT_EQ(window->MenuPanelVisible(), c.menuWithChild);
    EXPECT_EQ(window->DashboardPanelVisible(), c.dashboardWithChild);
    CloseChild(sub);
    EXPECT_EQ(window->DashboardPanelVisible(), c.dashboardAtStart);
    // Destroys the window before the next row, so no panel state carries over.
    window.reset();
  }
  // Without the tile dashboard in the look neither the panel nor its button.
  NewLook().SetUseNewLook(false);
  Open(4, false, 0);
  EXPECT_FALSE(window->DashboardPanelVisible());
  EXPECT_FALSE(ToolVisible(*window, window->SBTiles));

  // The buttons and entries by menu kind.
  EXPECT_TRUE(StatoPulsantiMenu(4, true).Menu);
  EXPECT_FALSE(StatoPulsantiMenu(4, true).Preferiti);
  EXPECT_FALSE(StatoPulsantiMenu(3, true).Menu);
  EXPECT_TRUE(StatoPulsantiMenu(0, true).Preferiti);
  EXPECT_FALSE(StatoPulsantiMenu(0, false).Preferiti);
}

TEST_F(FullerWindowTest, UtilitiesMenuRunsItsProgramsWithoutAShell) {
  QStringList started;
  Open(0, false, 0);
  // Takes the place of a real launch: it records program and arguments, and returns false for one
  // path to play a failed start.
  window->Hooks().AvviaProgramma = [&](const QString& program, const QStringList& args) {
    started << program + QLatin1Char('|') + args.join(QLatin1Char(','));
    return program != QLatin1String("/manca/programma");
  };
  // A line is "description=command", and a lone dash is a separator. A line without the equals
  // sign is a command with no description, so its entry has an empty text and can still be run.
  window->Settings().MenuUtilita = {QStringLiteral("Editor=/usr/bin/true"), QStringLiteral("-"),
                                    QStringLiteral("Solo comando"), QStringLiteral("Manca=/manca/programma \"a b\"")};
  window->CaricaMenuUtilita(window->MUtilita);
  const std::vector<QAction*> entries = Utilities(window->MUtilita);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0]->text(), QStringLiteral("Editor"));
  EXPECT_EQ(entries[0]->toolTip(), QStringLiteral("Esegue l'applicazione selezionata"));
  EXPECT_TRUE(entries[1]->isSeparator());
  EXPECT_TRUE(entries[2]->text().isEmpty());
  // The data is the line's position in the settings. The separator counts too, so the third line
  // has 2.
  EXPECT_EQ(entries[2]->data().toInt(), 2);
  EXPECT_TRUE(window->SepUtilita->isVisible());
  entries[0]->trigger();
  entries[2]->trigger();
  // The command is split at blanks: "Solo comando" starts "Solo" with the argument "comando".
  EXPECT_EQ(started, (QStringList{QStringLiteral("/usr/bin/true|"), QStringLiteral("Solo|comando")}));
  entries[3]->trigger();
  EXPECT_EQ(started.last(), QStringLiteral("/manca/programma|a b")) << "a quoted argument stays one";
  // The message repeats the command as written in the settings, quotes included, not the split
  // form that was passed to the launcher.
  EXPECT_EQ(Shown(*recorder).last(), QStringLiteral("Impossibile eseguire il file /manca/programma \"a b\" !"));
  // Loaded again: the old utilities go, the fixed entries stay.
  window->Settings().MenuUtilita.clear();
  window->CaricaMenuUtilita(window->MUtilita);
  EXPECT_TRUE(Utilities(window->MUtilita).empty());
  EXPECT_FALSE(window->SepUtilita->isVisible());
  EXPECT_TRUE(window->MConfiguraUtilita->isEnabled());

  // Without a launcher a missing program is a warning, nothing else.
  window->Hooks().AvviaProgramma = nullptr;
  // With the hook gone the window tries the launch itself; the path does not exist, so the failure
  // is real.
  window->Settings().MenuUtilita = {QStringLiteral("Niente=/non/esiste/tavo-utilita")};
  window->CaricaMenuUtilita(window->MUtilita);
  Utilities(window->MUtilita)[0]->trigger();
  EXPECT_EQ(Shown(*recorder).last(), QStringLiteral("Impossibile eseguire il file /non/esiste/tavo-utilita !"));
}

TEST_F(FullerWindowTest, UtilitiesEditorDrivenAsAUserWould) {
  // The command editor answers with what the user types.
  QStringList typed;  // description, command, then the next pair
  QString seenCommand;
  // Stands in for the user. For the command editor it notes the command the dialog opened with,
  // types the next two strings and presses the button; with nothing left to type it cancels. Other
  // dialogs are simply accepted.
  EseguiDialogoUtilita() = [&](QDialog& d) {
    auto* edit = dynamic_cast<TFEditMenuUtility*>(&d);
    if (!edit) return int(QDialog::Accepted);
    seenCommand = edit->EComando->text();
    if (typed.isEmpty()) return int(QDialog::Rejected);
    edit->EDescrizione->setText(typed.takeFirst());
    edit->EComando->setText(typed.takeFirst());
    // A disabled button means the typed pair is not acceptable, and a user could then do no more
    // than cancel.
    if (!edit->Button1->isEnabled()) return int(QDialog::Rejected);
    edit->Button1->click();
    // The click has set the dialog's result, which is returned as exec() would have done.
    return d.result();
  };
  {
    TFMenuUtilita dlg(nullptr, {});
    EXPECT_FALSE(dlg.Delete->isEnabled());
    // Four strings for two clicks on New, as the editor takes a description and a command at a
    // time. An empty command is accepted for a separator.
    typed = {QStringLiteral("-"), QString(), QStringLiteral("-"), QString()};
    dlg.New->click();
    dlg.New->click();
    EXPECT_EQ(dlg.Descrizioni->count(), 2);
    EXPECT_FALSE(dlg.Edit->isEnabled()) << "a separator is not edited";
    // Separators are written with their position, "-0" and "-1", so that two of them do not end up
    // under the same name. Reading the lines back turns both into "-" again.
    EXPECT_EQ(dlg.Righe(), (QStringList{QStringLiteral("-0=SEP"), QStringLiteral("-1=SEP")}));
    TFMenuUtilita again(nullptr, dlg.Righe());
    ASSERT_EQ(again.Descrizioni->count(), 2);
    EXPECT_EQ(again.Descrizioni->item(0)->text(), QStringLiteral("-"));
    EXPECT_EQ(again.Descrizioni->item(1)->text(), QStringLiteral("-"));
  }
  {
    // Two utilities named alike keep their own commands.
    TFMenuUtilita dlg(nullptr, {QStringLiteral("Editor=/bin/uno"), QStringLiteral("Editor=/bin/due")});
    // The second row is chosen on purpose: a search by description would find the first "Editor"
    // and open "/bin/uno". The edit must reach the selected row and leave the other alone.
    dlg.Descrizioni->setCurrentRow(1);
    typed = {QStringLiteral("Editor"), QStringLiteral("/bin/tre")};
    dlg.Edit->click();
    EXPECT_EQ(seenCommand, QStringLiteral("/bin/due"));
    EXPECT_EQ(dlg.Righe(), (QStringList{QStringLiteral("Editor=/bin/uno"), QStringLiteral("Editor=/bin/tre")}));
    dlg.MoveUp->click();
    EXPECT_EQ(dlg.Righe().first(), QStringLiteral("Editor=/bin/tre"));
    // The selection moves with the row, so a further click would go on moving the same entry; at
    // row 0 the button is disabled.
    EXPECT_EQ(dlg.Descrizioni->currentRow(), 0);
    EXPECT_FALSE(dlg.MoveUp->isEnabled());
    // Deleting asks first, so the answer has to be queued before the click.
    recorder->QueueAnswer(mrYes);
    dlg.Delete->click();
    EXPECT_EQ(Shown(*recorder).last(), QStringLiteral("Eliminare il comando menù selezionato ?"));
    EXPECT_EQ(dlg.Righe(), QStringList{QStringLiteral("Editor=/bin/uno")});
    // A dropped file starts a new entry with its name and path.
    typed = {QStringLiteral("tavo-prova"), QStringLiteral("/opt/tavo/tavo-prova")};
    dlg.FileRilasciato(QStringLiteral("/opt/tavo/tavo-prova"));
    EXPECT_EQ(dlg.Righe().last(), QStringLiteral("tavo-prova=/opt/tavo/tavo-prova"));
  }
  // The command editor: "-x" refused, "-" accepted without a command.
  TFEditMenuUtility edit(nullptr, true);
  EXPECT_EQ(edit.windowTitle(), QStringLiteral("Nuovo Comando Menù"));
  EXPECT_FALSE(edit.Button1->isEnabled());
  edit.EDescrizione->setText(QStringLiteral("-x"));
  EXPECT_FALSE(edit.Button1->isEnabled());
  edit.EDescrizione->setText(QStringLiteral("-"));
  EXPECT_TRUE(edit.Button1->isEnabled());
  // A separator has nothing to run, so its command field is closed; an ordinary description opens
  // it again.
  EXPECT_FALSE(edit.EComando->isEnabled());
  edit.EDescrizione->setText(QStringLiteral("Calcolatrice"));
  EXPECT_TRUE(edit.EComando->isEnabled());
  EXPECT_EQ(TFEditMenuUtility(nullptr, false).windowTitle(), QStringLiteral("Modifica Comando Menù"));
}

TEST_F(FullerWindowTest, KnowledgeBaseAndServiceEntriesFollowTheirFiles) {
  QTemporaryDir dir;
  const QString program = dir.filePath(QStringLiteral("ZT4KnowBase"));
  // Writes the folder where the window looks for the knowledge base program. The value lives in
  // the registry store, outside the window, which is why it is emptied both before the first check
  // and after the last.
  const auto kb = [&](const QString& path) {
    ASSERT_TRUE(WriteRegistryString(TRegistryRoot::LocalMachine, QStringLiteral("Software\\Brevanta\\ZT4KnowBase"),
                                    QStringLiteral("PathInstallazione"), path));
  };
  kb(QString());
  Open(0, false, 0);
  EXPECT_FALSE(ToolVisible(*window, window->sbKB));
  // The old window goes before the value changes, and the next one is opened with the new value
  // already in place.
  window.reset();
  kb(dir.path());
  Open(0, false, 0);
  EXPECT_FALSE(ToolVisible(*window, window->sbKB)) << "no file";
  window.reset();
  {
    QFile f(program);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n");
  }
  // A newly created file has no execute permission, so it is given here. The script itself is not
  // run, because the hook below takes the launch.
  QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  Open(0, false, 0);
  EXPECT_TRUE(ToolVisible(*window, window->sbKB));
  QStringList started;
  window->Hooks().AvviaProgramma = [&](const QString& p, const QStringList& args) {
    started << p + QLatin1Char('|') + args.join(QLatin1Char(','));
    return true;
  };
  window->sbKB->click();
  EXPECT_EQ(started, QStringList{program + QLatin1Char('|')});
  // For this class name the leading "TF" is dropped, and "Xzqv" is put in front of what remains,
  // with a blank between them.
  EXPECT_EQ(ParametroKnowBase(QStringLiteral("TFXzqvAgentiViewClienti")), QStringLiteral("Xzqv XzqvAgentiViewClienti"));
  kb(QString());

  // A service entry: its program in the program folder's "Servizi", for an administrator only.
  const QString servizi = QCoreApplication::applicationDirPath() + QStringLiteral("/Servizi");
  const bool madeFolder = QDir().mkpath(servizi);
  const QString service = servizi + QStringLiteral("/Varmeck");
  {
    QFile f(service);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  QFile::setPermissions(service, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  window->Session().Amministratore = false;
  // Changing the session does nothing to the menu until this call works the entries out again.
  window->AggiornaVociServizio();
  // The file is there, but the user is not an administrator; both conditions must hold.
  EXPECT_FALSE(window->mnuVarmeck->isVisible());
  window->Session().Amministratore = true;
  window->AggiornaVociServizio();
  EXPECT_TRUE(window->mnuVarmeck->isVisible());
  EXPECT_TRUE(window->mnuSepManser->isVisible());
  // This entry has no program file, so it stays hidden even for an administrator, while the
  // separator checked above shows together with the entry that has one.
  EXPECT_FALSE(window->mnuPelvask->isVisible());
  EXPECT_FALSE(window->mnuSepServizi->isVisible());
  // "Statistiche+" only where the statistics module is part of the program.
  EXPECT_FALSE(window->mnuSSTP->isVisible());
  window->Hooks().StatistichePresenti = [] { return true; };
  window->AggiornaVociServizio();
  EXPECT_TRUE(window->mnuSSTP->isVisible());
  window->Hooks().StatistichePresenti = nullptr;
  window->mnuVarmeck->trigger();
  // The service is started by its full path and without arguments.
  EXPECT_EQ(started.last(), service + QLatin1Char('|'));
  QFile::remove(service);
  if (madeFolder) QDir(servizi).removeRecursively();
}

TEST_F(FullerWindowTest, TheStartPageShowsOverTheEmptyAreaOnly) {
  Open(0, false, 0);
  EXPECT_TRUE(window->PanelWeb->isHidden()) << "no address, no page";
  QList<QUrl> opened;
  bool opens = true;
  // Takes the place of the desktop's browser and returns what the test wants, so success and
  // failure can both be played.
  window->Hooks().ApriIndirizzo = [&](const QUrl& u) {
    opened << u;
    return opens;
  };
  window->FPaginaWebURL = QStringLiteral("https://intranet.esempio.it/avvisi");
  window->ShowPaginaWeb();
  ASSERT_FALSE(window->PanelWeb->isHidden());
  EXPECT_EQ(window->PanelWeb->geometry(), window->MdiArea()->viewport()->rect());
  EXPECT_TRUE(window->lblPaginaWeb->text().contains(QStringLiteral("https://intranet.esempio.it/avvisi")));
  window->btnApriPaginaWeb->click();
  EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://intranet.esempio.it/avvisi"))});
  opens = false;
  window->btnApriPaginaWeb->click();
  // A refusal to open is told to the user, with the address in the text.
  EXPECT_EQ(Shown(*recorder).last(),
            QStringLiteral("Impossibile aprire la pagina https://intranet.esempio.it/avvisi !"));

  // Hidden while a child is open, back when the last one closed.
  QMdiSubWindow* a = window->AggiungiFiglio(new QWidget);
  QMdiSubWindow* b = window->AggiungiFiglio(new QWidget);
  EXPECT_TRUE(window->PanelWeb->isHidden());
  CloseChild(a);
  EXPECT_TRUE(window->PanelWeb->isHidden()) << "never over a child still open";
  CloseChild(b);
  EXPECT_FALSE(window->PanelWeb->isHidden());
  // The page follows the area's size.
  window->resize(1100, 760);
  // The resize has to be delivered before the page can follow the new viewport.
  QCoreApplication::processEvents();
  EXPECT_EQ(window->PanelWeb->geometry(), window->MdiArea()->viewport()->rect());

  // The user's switch, the company's switch.
  window->Settings().DisattivaPaginaWebUtente = true;
  // The user's switch takes effect here without a direct call of ShowPaginaWeb: opening and
  // closing a child makes the window decide again.
  CloseChild(window->AggiungiFiglio(new QWidget));
  EXPECT_TRUE(window->PanelWeb->isHidden());
  window->Settings().DisattivaPaginaWebUtente = false;
  // The company's switch is tried with a direct call. It is put back on afterwards, since the
  // cases below need it.
  window->FAbilitaPaginaWeb = false;
  window->ShowPaginaWeb();
  EXPECT_TRUE(window->PanelWeb->isHidden());
  window->FAbilitaPaginaWeb = true;

  // Only an address of the web goes to the desktop.
  struct Case {
    const char* url;
    bool shown;
  } cases[] = {{"http://server/info.htm", true},
               {" https://server/ ", true},
               {"file:///bin/sh", false},
               {"javascript:alert(1)", false},
               {"ftp://server/x", false},
               {"intranet/info", false},
               {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    window->FPaginaWebURL = QString::fromUtf8(c.url);
    window->ShowPaginaWeb();
    EXPECT_EQ(!window->PanelWeb->isHidden(), c.shown);
    // No child is open at this point, so the bare rule, called with a count of 0, must agree with
    // what the window did.
    EXPECT_EQ(PaginaInizialeVisibile(true, QString::fromUtf8(c.url), false, 0), c.shown);
  }
  // The same kind of address as the accepted ones, but with one child open the rule says no.
  EXPECT_FALSE(PaginaInizialeVisibile(true, QStringLiteral("http://server/"), false, 1));
}

TEST_F(FullerWindowTest, TheStartPageStartsRightOfThePopUpMenu) {
  // Kind 1 opens the menu as a form over the window when the button is pressed, instead of docking
  // it.
  Open(1, false, 0);
  window->FPaginaWebURL = QStringLiteral("http://server/info.htm");
  window->ShowPaginaWeb();
  window->sbMenu->click();
  ASSERT_TRUE(window->KMenuForm->isVisible());
  // Taken before the resize, so that the checks compare the new layout with the width the menu had
  // when it opened.
  const int menuWidth = window->KMenuForm->width();
  window->resize(1200, 700);
  QCoreApplication::processEvents();
  // The page still covers the area; a left margin as wide as the menu keeps its content clear of
  // it.
  EXPECT_EQ(window->PanelWeb->layout()->contentsMargins().left(), menuWidth);
  EXPECT_EQ(window->KMenuForm->width(), menuWidth) << "the menu keeps its width beside the page";
  window->KMenuForm->hide();
}

TEST_F(FullerWindowTest, WebModeHasNoPreviewAndAPreviewRequestPrints) {
  Open(0, false, 0);
  auto* form = new TXForm;
  QList<bool> requests;
  // Records the argument of every request, so the list tells a preview (true) from a print
  // (false).
  form->SetOnXStampa([&](bool anteprima) { requests << anteprima; });
  window->AggiungiFiglio(form);
  window->Stampa(true);
  EXPECT_TRUE(ToolVisible(*window, window->btnAnteprima));
  window->ImpostaModalitaWeb(true);
  EXPECT_TRUE(window->ModalitaWeb());
  EXPECT_FALSE(ToolVisible(*window, window->btnAnteprima));
  const Qt::WindowFlags flags = window->windowFlags();
  // In web mode the window has no close, minimise or maximise button.
  EXPECT_FALSE(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  // No data source and no rights: the preview entry is enabled by the child's print handler alone.
  window->MDIGetFocus(nullptr, false, false, false);
  // ASSERT, because triggering a disabled action does nothing, and the list below would then be
  // one request short.
  ASSERT_TRUE(window->mnuAnteprima->isEnabled());
  window->mnuAnteprima->trigger();
  window->Stampa(false);
  // The first request came before web mode and was a true preview. In web mode the preview entry
  // arrives as a print, just as the direct print does.
  EXPECT_EQ(requests, (QList<bool>{true, false, false}));
}

TEST_F(FullerWindowTest, HelpEntriesFollowTheHelpThereIs) {
  Open(0, false, 0);
  // The about box answers with its class, closed at once.
  const auto aboutBoxes = [] {
    auto count = std::make_shared<int>(0);
    QTimer::singleShot(0, [count] {
      if (auto* box = qobject_cast<TAboutFrm*>(QApplication::activeModalWidget())) {
        ++*count;
        box->btOk->click();
      }
    });
    return count;
  };
  // No help at all: no "&Guida in linea", the help button tells about the program.
  EXPECT_FALSE(window->MGuida->isVisible());
  EXPECT_FALSE(window->SepHelp->isVisible());
  EXPECT_FALSE(window->actLanciaHelp->isEnabled());
  EXPECT_EQ(window->SBHelp->toolTip(), QStringLiteral("Informazioni su..."));
  EXPECT_EQ(window->SBHelp->statusTip(), QStringLiteral("Informazioni sull'applicazione"));
  auto boxes = aboutBoxes();
  window->SBHelp->click();
  EXPECT_EQ(*boxes, 1);

  // The HTML help: its index from the entry, F1 and the button.
  QStringList topics;
  int contents = 0;
  bool fileHelp = false;
  window->Hooks().HelpDisponibile = [] { return true; };
  // An empty topic asks for the index; it is recorded under a visible name.
  window->Hooks().MostraHelp = [&](const QString& t) { topics << (t.isEmpty() ? QStringLiteral("<indice>") : t); };
  window->Hooks().ApplicazioneHaFileHelp = [&] { return fileHelp; };
  window->Hooks().MostraContenutiFileHelp = [&] { ++contents; };
  // The entries are enabled during the refresh, so hooks installed after opening need another one.
  window->AggiornaFinestra(false, nullptr);
  EXPECT_TRUE(window->MGuida->isVisible());
  EXPECT_TRUE(window->actLanciaHelp->isEnabled());
  EXPECT_EQ(window->SBHelp->toolTip(), QStringLiteral("Help"));
  window->MGuida->trigger();
  window->actLanciaHelp->trigger();
  window->SBHelp->click();
  // The menu entry, the action and the toolbar button each asked for the index once.
  EXPECT_EQ(topics, QStringList(3, QStringLiteral("<indice>")));
  boxes = aboutBoxes();
  window->mnuInformazioni->trigger();
  EXPECT_EQ(*boxes, 1) << "the about box, not the help";
  EXPECT_EQ(topics.size(), 3);
  // A help file of the program comes first.
  fileHelp = true;
  window->MGuida->trigger();
  EXPECT_EQ(contents, 1);
  // Still three: with a help file the HTML help is not opened as well.
  EXPECT_EQ(topics.size(), 3);
}

TEST_F(FullerWindowTest, AFavouriteAddedInTheMenuFormEnablesTheFavourites) {
  TXMenuUserData user;
  // The menu is shared by the whole process and is filled before the window opens. The user data
  // has no favourites, so both entries start disabled.
  user.Menu = QStringList{QStringLiteral("10;Anagrafiche;[AN];;;1"), QStringLiteral("1010;Clienti;XZQV5;M;;1")};
  XMenu().Clear();
  XMenu().Initialize(user);
  Open(0, false, 0);
  EXPECT_FALSE(window->sbMenuP->isEnabled());
  EXPECT_FALSE(window->mnuMenuP->isEnabled());
  // Fills the tree in the form; the search that follows needs its items.
  window->KMenuForm->AggiornaMenu();
  const auto found =
      window->KMenuForm->Menu->findItems(QStringLiteral("Clienti"), Qt::MatchExactly | Qt::MatchRecursive);
  ASSERT_FALSE(found.isEmpty());
  // Adding works on the current item, so it has to be selected first.
  window->KMenuForm->Menu->setCurrentItem(found.front());
  window->KMenuForm->mnuAggiungiClick();
  // No refresh is called in between: the menu form itself lets the window know that a favourite
  // now exists.
  EXPECT_TRUE(window->sbMenuP->isEnabled());
  EXPECT_TRUE(window->mnuMenuP->isEnabled());
  // The window goes before the menu it shows. The user data is a local of this test, so the shared
  // menu is emptied and its user data set to null before that local disappears.
  window.reset();
  XMenu().Clear();
  XMenu().SetUserData(nullptr);
}

TEST(MainWindowRules, MinimumSizeAndServicePaths) {
  // A width of 600 on 1920 gives 625, while 1000 on 1000 is held to 980, below the second value.
  // The height is 350 in both cases.
  EXPECT_EQ(DimensioneMinima(600, 1920), QSize(625, 350));
  EXPECT_EQ(DimensioneMinima(1000, 1000), QSize(980, 350));
  // The program's file name is the entry's name without its "mnu" prefix.
  EXPECT_EQ(ProgrammaServizio(QStringLiteral("/opt/tavo"), QStringLiteral("mnuPelvask")),
            QStringLiteral("/opt/tavo/Servizi/Pelvask"));
  EXPECT_EQ(ProgrammaKnowBase(QStringLiteral("/opt/kb")), QStringLiteral("/opt/kb/ZT4KnowBase"));
  // An empty folder gives an empty path; joining it anyway would give a file in the root folder.
  EXPECT_TRUE(ProgrammaKnowBase(QString()).isEmpty());
  EXPECT_FALSE(DescrizioneUtilitaValida(QString()));
  EXPECT_TRUE(DescrizioneUtilitaValida(QStringLiteral("E")));
}

// Closing the window keeps the user's preferences and the panels' widths.
class FullerWindowSettingsTest : public tavotest::DatabaseTest {
 protected:
  void SetUp() override {
    SetUpFromTemplate(tavotest::LoginTemplate());
    // Without a database there is nothing to connect to, so the rest of the setup is left out.
    if (!db) return;
    login = tavotest::ConnectLoginDatabase(*db);
    // Start() uses application 1, so its row has to exist before the data are read.
    tavotest::InsertRow(*login, "Applicazioni", {{"IdApplicazione", 1}, {"FlRicercheSuDatabase", 0}});
    NewLook().SetUseNewLook(true);
    PannelliTile().CreaMenu = [](QWidget* panel) { return new QWidget(panel); };
    PannelliTile().CreaDashboard = [](QWidget* panel) { return new QWidget(panel); };
  }
  void TearDown() override {
    // The settings object is dropped before the login connection it was read from, and the base
    // class releases the database last.
    SetIDatiINI(nullptr);
    PannelliTile() = TXPannelliTile();
    NewLook().SetUseNewLook(false);
    login.reset();
    DatabaseTest::TearDown();
  }
  // Plays one start of the program: new settings object, values read for user 7, window built and
  // refreshed. Calling it twice gives two starts that share nothing but the registry store, the
  // login database and the temporary folder.
  std::unique_ptr<TFMDIMainBase> Start() {
    auto dati = std::make_unique<TIDatiINI>(QStringList(), dir.filePath(QStringLiteral("tavo-agenti")));
    dati->IdApplicazione = 1;
    dati->REG_PATH_BASE = QStringLiteral("\\SOFTWARE\\Brevanta\\ZT4Prova\\");
    // Ownership passes to the global holder, so from here the object is reached through
    // IDatiINI().
    SetIDatiINI(std::move(dati));
    IDatiINI()->LeggiDatiDB(*login, 7);
    // Set after the read, so that a stored value cannot replace the docked menu the test needs,
    // and before the window takes its settings from this object.
    IDatiINI()->TipoOpenMenu = 4;
    auto w = std::make_unique<TFMDIMainBase>();
    w->SetLoginDatabase(login.get());
    w->ImpostazioniDaDatiINI(*IDatiINI());
    w->Settings().ConfermaUscita = false;
    w->Session().CodiceDitta = QStringLiteral("DEMO");
    w->Session().CodiceUtente = 7;
    w->resize(1000, 700);
    w->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    w->AggiornaFinestra(false, nullptr);
    return w;
  }
  std::unique_ptr<TXDatabase> login;
  QTemporaryDir dir;
};

TEST_P(FullerWindowSettingsTest, ClosingWritesThePreferencesAndTheWidthsComeBack) {
  {
    auto w = Start();
    ASSERT_TRUE(w->MenuPanelVisible());
    ASSERT_TRUE(w->DashboardPanelVisible());
    // The outer sizes are the menu and dashboard widths looked for below. The middle one fills up
    // the 1000 pixels of the window, so that the splitter has little reason to redistribute them.
    w->PannelliSplitter->setSizes({260, 440, 300});
    QCoreApplication::processEvents();
    // Changed after the window took its settings; finding 12 in the registry shows that closing
    // writes the value held at that moment.
    IDatiINI()->ColoreSfondo = 12;
    // The preferences are written on closing. close() returns true because the exit question is
    // off.
    EXPECT_TRUE(w->close());
  }
  const QString key = PercorsoPreferenze(QStringLiteral("\\SOFTWARE\\Brevanta\\ZT4Prova\\"));
  // A value that was not written becomes an empty string, so it fails the comparison like any
  // other wrong value.
  EXPECT_EQ(ReadRegistryString(TRegistryRoot::CurrentUser, key, QStringLiteral("Ditta")).value_or(QString()),
            QStringLiteral("DEMO"));
  EXPECT_EQ(ReadRegistryString(TRegistryRoot::CurrentUser, key, QStringLiteral("Utente")).value_or(QString()),
            QStringLiteral("7"));
  EXPECT_EQ(ReadRegistryString(TRegistryRoot::CurrentUser, key, QStringLiteral("Colore")).value_or(QString()),
            QStringLiteral("12"));
  // Widths are stored without the screen scale. The expected numbers go through the same
  // conversion, and are scaled again below, so rounding cannot make them differ.
  const int menu = DescalaDimensione(260), dashboard = DescalaDimensione(300);
  // The next start reads the widths back from the login database.
  auto w = Start();
  EXPECT_EQ(IDatiINI()->MenuWidth, menu);
  EXPECT_EQ(IDatiINI()->DashboardWidth, dashboard);
  EXPECT_EQ(w->MainMenuContainerPanel->width(), ScalaDimensione(menu));
  EXPECT_EQ(w->TileContainerPanel->width(), ScalaDimensione(dashboard));
  w->Settings().ConfermaUscita = false;
}

// Supplies the database backends as parameters; without it the parameterised test above would have
// no values to run with.
TAVO_INSTANTIATE_BACKENDS(FullerWindowSettingsTest);
