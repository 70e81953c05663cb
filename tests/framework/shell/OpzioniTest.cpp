// The options dialog, the menu-bar copy of the menu and the printer
// associations, offscreen.
#include "framework/data/XErrors.h"
#include "framework/shell/KGesStampanti.h"
#include "framework/shell/KMainMenu.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/MainMenuModel.h"
#include "framework/shell/MdiMainBase.h"
#include "framework/shell/NewLook.h"
#include "framework/shell/OpzioniAppl.h"
#include "framework/shell/XMessageEmailConfig.h"
#include "framework/shell/XRegistryStore.h"
#include "framework/shell/kIMainFN.h"
#include "framework/shell/ShellTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Ends in a backslash, so the tests append a subkey name directly, as in "Preferenze" or
// "Stampanti".
const char kOpzioniBase[] = "\\SOFTWARE\\Brevanta\\ZT4\\";

// A file that cannot be opened gives empty bytes, so a store that does not exist yet can be
// compared like any other.
QByteArray FileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The bytes of the user's and the machine's registry stores.
QByteArray Stores() {
  // The settings objects are created only to learn the file names. The "|" keeps the two stores
  // apart, so bytes moving from one to the other would still show as a difference.
  return FileBytes(QSettings(QSettings::IniFormat, QSettings::UserScope, "Brevanta", "Registry").fileName()) + "|" +
         FileBytes(QSettings(QSettings::IniFormat, QSettings::SystemScope, "Brevanta", "Registry").fileName());
}

class OpzioniTest : public ::testing::Test {
 protected:
  // Gives each case its own settings object, kept in the temporary folder, and puts the
  // process-wide e-mail settings, grid colours and look back to their defaults. The object is
  // handed over with its base path already set.
  void SetUp() override {
    auto dati = std::make_unique<TIDatiINI>(QStringList(), dir.filePath("tavo-agenti"));
    dati->IdApplicazione = 1;
    dati->REG_PATH_BASE = kOpzioniBase;
    SetIDatiINI(std::move(dati));
    XMessageEmailConfig().Reset();
    ColoriGriglie() = TColoriGriglie();
    NewLook().SetUseNewLook(false);
  }
  void TearDown() override {
    // The hooks may capture local variables of a test by reference, so they must not outlive it.
    OpzioniHooks() = TOpzioniHooks();
    SetIDatiINI(nullptr);
    XMessageEmailConfig().Reset();
    ColoriGriglie() = TColoriGriglie();
  }
  // Qt emits activated() only when the user picks an entry, not on setCurrentIndex(). Handlers
  // tied to a user's choice would not run without the explicit emit.
  static void Choose(QComboBox* list, int index) {
    list->setCurrentIndex(index);
    emit list->activated(index);
  }
  // The texts of the recorded messages, in the order they were shown.
  QStringList Shown() const {
    QStringList texts;
    for (const auto& r : recorder->Shown()) texts << r.text;
    return texts;
  }
  QTemporaryDir dir;
  shelltest::ScopedRegistry registry;
  std::shared_ptr<TRecordingMessagePresenter> recorder = std::make_shared<TRecordingMessagePresenter>();
  // Takes the recorder declared just above it, so the order of these two members matters.
  ScopedMessagePresenter scoped{recorder};
};

TEST_F(OpzioniTest, PagesShowTheOptionsAndTheControlsFollowEachOther) {
  TIDatiINI& d = *IDatiINI();
  d.TipoOpenMenu = 4;  // the navigation menu, not offered without the new look
  d.TipoFocus = 0;
  d.ColoreSfondo = 9;
  // Anything but SMTP will do: the SMTP fields must start disabled for the checks further down.
  XMessageEmailConfig().FEmailType = etMapi;
  // The dialog fills its controls from the settings while it is built, so the values above have to
  // be set first.
  TOpzioni dlg;
  EXPECT_EQ(dlg.windowTitle(), QGuiApplication::applicationDisplayName() + " [Opzioni]");
  QStringList pages;
  for (int i = 0; i < dlg.PageControl->count(); ++i) pages << dlg.PageControl->tabText(i);
  EXPECT_EQ(pages, (QStringList{"Standard", "Visualizza", "Griglie", "Email"}));
  EXPECT_EQ(dlg.PageControl->currentIndex(), 0);

  // Saving positions gates its two sub-options.
  EXPECT_FALSE(dlg.SalvaSoloDimFinestre->isEnabled());
  EXPECT_FALSE(dlg.ConfermaSalvaPosFinestre->isEnabled());
  // A plain setChecked() is enough to update the two dependent options.
  dlg.SalvaPosFinestre->setChecked(true);
  EXPECT_TRUE(dlg.SalvaSoloDimFinestre->isEnabled());
  EXPECT_TRUE(dlg.ConfermaSalvaPosFinestre->isEnabled());

  EXPECT_EQ(dlg.TipoOpenMenu->count(), 4);
  // The stored value 4 lies past the last of the four entries, so nothing is selected.
  EXPECT_EQ(dlg.TipoOpenMenu->currentIndex(), -1);
  // The dialog itself is never shown, so isVisible() would be false for every control. isHidden()
  // tells the ones hidden on purpose.
  EXPECT_TRUE(dlg.HideMenu->isHidden());
  EXPECT_TRUE(dlg.TipoDashboard->isHidden());
  EXPECT_TRUE(dlg.StileButton->isHidden());
  EXPECT_TRUE(dlg.StileCorrente->isHidden());
  EXPECT_EQ(dlg.ColoreSfondo->currentIndex(), 9);
  // Entries 0 to 24 are the table's colours, and entry 25 lets the user pick a custom one.
  EXPECT_EQ(dlg.ColoreSfondo->count(), 26);
  EXPECT_EQ(dlg.ColoreSfondo->itemText(25), "Personalizzato...");
  EXPECT_EQ(dlg.ColoreSfondo->itemText(4), "Blue navy");
  EXPECT_FALSE(dlg.ColoreSfondo->itemIcon(9).isNull());

  // The focus colour follows the focus style.
  EXPECT_FALSE(dlg.ColoreFocus->isEnabled());
  // Picking a focus style also selects a colour for it: style 1 gives entry 11, style 2 gives
  // entry 4.
  const struct {
    int style;
    int colour;
  } focus[] = {{1, 11}, {2, 4}};
  for (const auto& f : focus) {
    Choose(dlg.TipoFocus, f.style);
    EXPECT_TRUE(dlg.ColoreFocus->isEnabled());
    EXPECT_EQ(dlg.ColoreFocus->currentIndex(), f.colour) << f.style;
  }
  Choose(dlg.TipoFocus, 0);
  EXPECT_FALSE(dlg.ColoreFocus->isEnabled());

  // The SMTP fields only for SMTP.
  EXPECT_FALSE(dlg.Host->isEnabled());
  EXPECT_FALSE(dlg.Password->isEnabled());
  // Entry 2 is SMTP. Here the change of index alone enables the fields, with no activated()
  // needed.
  dlg.TipoInvio->setCurrentIndex(2);
  EXPECT_TRUE(dlg.Host->isEnabled());
  EXPECT_TRUE(dlg.Sicurezza->isEnabled());
  EXPECT_TRUE(dlg.IndirizziCC->isEnabled());
  EXPECT_EQ(dlg.Password->echoMode(), QLineEdit::Password);

  // The help of the active page, when there is help.
  EXPECT_FALSE(dlg.BtnHelp->isEnabled());
  QStringList topics;
  OpzioniHooks().MostraHelp = [&](const QString& t) { topics << t; };
  // The topic number is the page index plus one: page 0 asks for ambiente_01_01 and page 3 for
  // ambiente_01_04.
  for (int i = 0; i < 4; ++i) {
    dlg.PageControl->setCurrentIndex(i);
    dlg.GuidaInLinea();
  }
  EXPECT_EQ(topics, (QStringList{"html/ambiente/ambiente_01_01.htm", "html/ambiente/ambiente_01_02.htm",
                                 "html/ambiente/ambiente_01_03.htm", "html/ambiente/ambiente_01_04.htm"}));
}

TEST_F(OpzioniTest, TheNewLookOffersTheNavigationMenu) {
  // Must come before the dialog is built, which is when the entries of the menu list are decided.
  NewLook().SetUseNewLook(true);
  IDatiINI()->TipoOpenMenu = 4;
  TOpzioni dlg;
  EXPECT_EQ(dlg.TipoOpenMenu->count(), 5);
  EXPECT_EQ(dlg.TipoOpenMenu->currentIndex(), 4);
  EXPECT_FALSE(dlg.HideMenu->isHidden());
  EXPECT_TRUE(dlg.HideMenu->isEnabled());
  // Hiding the menu is offered with the navigation menu, entry 4, and is disabled when entry 1 is
  // chosen.
  dlg.TipoOpenMenu->setCurrentIndex(1);
  EXPECT_FALSE(dlg.HideMenu->isEnabled());
  // TearDown does not reset the look, so it is put back here for whatever runs next.
  NewLook().SetUseNewLook(false);
}

TEST_F(OpzioniTest, OkCopiesTheControlsBackCustomColoursIncluded) {
  ColoriGriglie().ColoreSelezionatoS = 0x123456;  // in no entry of the table
  TOpzioni dlg;
  // A stored colour that is not in the table selects the custom entry, 25.
  EXPECT_EQ(dlg.GrigliaSelezionataS->currentIndex(), 25);
  // The custom entry belongs to one list: 0x123456 is found as the custom colour of this one,
  // while a colour unknown to another list gives -1.
  EXPECT_EQ(dlg.IndiceColore(dlg.GrigliaSelezionataS, 0x123456), 25);
  EXPECT_EQ(dlg.IndiceColore(dlg.GrigliaSelezionataT, 0x654321), -1);
  EXPECT_EQ(dlg.GrigliaPSelezionataS->currentIndex(), 17);  // "Blue cielo"

  // A custom focus colour through the colour dialog.
  int offered = -1;
  // Takes the place of the colour dialog. It records the colour offered as the starting point and
  // returns the one picked; an empty result is also possible by its type.
  OpzioniHooks().ScegliColore = [&](QWidget*, int c) -> std::optional<int> {
    offered = c;
    return 0x0080FF;
  };
  // The style goes first because choosing it selects its own colour, entry 4. In the opposite
  // order that would replace the custom entry.
  Choose(dlg.TipoFocus, 2);
  Choose(dlg.ColoreFocus, 25);
  // OK has not been pressed yet, so the settings still hold the old custom colour, which is the
  // one the hook must have been offered.
  EXPECT_EQ(offered, IDatiINI()->CustomColoreFocus);
  dlg.TastoEnter->setChecked(true);
  dlg.SalvaRecord->setChecked(false);
  dlg.TipoRicerca->setCurrentIndex(1);
  Choose(dlg.GrigliaNonSelezionabileT, 9);
  dlg.TipoInvio->setCurrentIndex(2);
  // The blanks around the host must be gone once it is stored.
  dlg.Host->setText(" 127.0.0.1 ");
  dlg.Port->setValue(2525);
  dlg.Password->setText("s3greta");
  dlg.Sicurezza->setCurrentIndex(2);
  dlg.BtnOkey->click();

  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // The zoom was not touched, and in these tests only a change of zoom asks for a restart.
  EXPECT_FALSE(dlg.FRestartRequired);
  const TIDatiINI& d = *IDatiINI();
  EXPECT_TRUE(d.TastoEnter);
  EXPECT_FALSE(d.SalvaAutomatico);
  EXPECT_EQ(d.TipoRicerca, 1);
  EXPECT_EQ(d.TipoFocus, 2);
  EXPECT_EQ(d.ColoreFocus, 25);
  EXPECT_EQ(d.CustomColoreFocus, 0x0080FF);
  // Index 25 is no colour in itself; the getter resolves it to the custom value.
  EXPECT_EQ(d.GetColoreFocus(), 0x0080FF);
  EXPECT_TRUE(d.DescrizioniComandi);
  EXPECT_TRUE(d.VisualizzaUtente);
  // Nobody touched this list. Copying back entry 25 must keep its custom colour and not lose it
  // for lack of a table entry.
  EXPECT_EQ(ColoriGriglie().ColoreSelezionatoS, 0x123456);
  EXPECT_EQ(ColoriGriglie().ColoreNonSelezionabileT, 0x0000FF);
  const TXMessageEmailMapiConfigFactory& m = XMessageEmailConfig();
  EXPECT_EQ(m.FEmailType, etSmtp);
  EXPECT_EQ(m.FHost, "127.0.0.1");
  EXPECT_EQ(m.FPort, 2525);
  EXPECT_EQ(m.FPassword, "s3greta");
  EXPECT_EQ(m.FTipoSicurezza, tsTLS);
  EXPECT_TRUE(Shown().isEmpty());
  // The stored text keeps the password scrambled.
  const QString text = IDatiINI()->TestoOpzioni();
  EXPECT_TRUE(text.contains("Host=127.0.0.1"));
  EXPECT_FALSE(text.contains("s3greta"));
}

TEST_F(OpzioniTest, TheZoomIsWrittenForTheNextStartAndAsksForARestart) {
  const QString key = QString(kOpzioniBase) + "Preferenze";
  {
    TOpzioni dlg;
    // With no "ScaleForm" value in the registry the dialog shows entry 0.
    EXPECT_EQ(dlg.cbScaleForm->currentIndex(), 0);
    dlg.cbScaleForm->setCurrentIndex(2);
    dlg.BtnOkey->click();
    EXPECT_TRUE(dlg.FRestartRequired);
  }
  // The value stored is the percentage, 150, and not the list index 2.
  EXPECT_EQ(ReadRegistryString(TRegistryRoot::CurrentUser, key, "ScaleForm").value_or(""), "150");
  EXPECT_EQ(Shown(),
            QStringList{"Attenzione: riavviare l'applicazione per rendere attive le nuove impostazioni dello Zoom."});
  {
    TOpzioni dlg;
    EXPECT_EQ(dlg.cbScaleForm->currentIndex(), 2);
    dlg.cbScaleForm->setCurrentIndex(0);
    dlg.BtnOkey->click();
    // Going back to entry 0 is a change too: it writes "0" and asks for a restart again.
    EXPECT_TRUE(dlg.FRestartRequired);
  }
  EXPECT_EQ(ReadRegistryString(TRegistryRoot::CurrentUser, key, "ScaleForm").value_or(""), "0");
  // Unchanged: nothing written, no restart.
  {
    TOpzioni dlg;
    dlg.BtnOkey->click();
    EXPECT_FALSE(dlg.FRestartRequired);
  }
  // One message for each of the two changes; the OK without a change adds none.
  EXPECT_EQ(Shown().size(), 2);
  const struct {
    int index;
    int scale;
  } steps[] = {{0, 0}, {1, 125}, {2, 150}, {3, 175}, {4, 200}};
  for (const auto& s : steps) {
    EXPECT_EQ(ScalaDaIndice(s.index), s.scale);
    EXPECT_EQ(IndiceDaScala(s.scale), s.index);
  }
  // A percentage outside the table gives entry 0 and is not rounded: 130 does not become the 125
  // of entry 1.
  EXPECT_EQ(IndiceDaScala(100), 0);
  EXPECT_EQ(IndiceDaScala(130), 0);
}

TEST_F(OpzioniTest, CancelLeavesSettingsRegistryAndColoursAsTheyWere) {
  // Written before the stores are read below, so this value is part of the state that Cancel must
  // preserve.
  WriteRegistryString(TRegistryRoot::CurrentUser, QString(kOpzioniBase) + "Preferenze", "ScaleForm", "125");
  const QString before = IDatiINI()->TestoOpzioni();
  const QByteArray stores = Stores();
  const TColoriGriglie grid = ColoriGriglie();
  OpzioniHooks().ScegliColore = [](QWidget*, int) -> std::optional<int> { return 0x00FF00; };
  {
    TOpzioni dlg;
    dlg.StatusBar->setChecked(false);
    dlg.TastoEnter->setChecked(true);
    dlg.cbScaleForm->setCurrentIndex(4);
    // Goes through the colour hook, so a custom colour has been picked by the time Cancel is
    // pressed. It must stay inside the dialog.
    Choose(dlg.GrigliaSelezionataS, 25);
    dlg.TipoInvio->setCurrentIndex(2);
    dlg.Host->setText("smtp.example.it");
    dlg.BtnAnnulla->click();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
  }
  EXPECT_EQ(IDatiINI()->TestoOpzioni(), before);
  EXPECT_TRUE(IDatiINI()->VisualizzaStatusBar);
  EXPECT_FALSE(IDatiINI()->TastoEnter);
  EXPECT_EQ(ColoriGriglie().ColoreSelezionatoS, grid.ColoreSelezionatoS);
  EXPECT_TRUE(XMessageEmailConfig().FHost.isEmpty());
  EXPECT_EQ(
      ReadRegistryString(TRegistryRoot::CurrentUser, QString(kOpzioniBase) + "Preferenze", "ScaleForm").value_or(""),
      "125");
  // Comparing whole files also catches a write to a key that the checks above do not read.
  EXPECT_EQ(Stores(), stores);
  EXPECT_TRUE(Shown().isEmpty());
}

// The main window ---------------------------------------------------------------------

class OpzioniFinestraTest : public OpzioniTest {
 protected:
  // The base class goes first, because the settings must exist before the window is built. The
  // menu is likewise filled before the window.
  void SetUp() override {
    OpzioniTest::SetUp();
    XMenu().Clear();
    // The code gives the place in the tree: 1010 and 1020 lie under 10, while 20 and 30 are
    // top-level entries with no children. After it come the caption, the command, the type and the
    // hint.
    user.Menu = QStringList{"10;Anagrafiche;[AN];;;1", "1010;Clienti;XZQV5;M;Gestione clienti;1",
                            "1020;Esporta;XZQV9;X;;1", "20;Sincronizzazione;XZQV0;S;;1", "30;Log eventi;XZQV.1;M;;1"};
    XMenu().Initialize(user);
    window = std::make_unique<TFMDIMainBase>();
    window->setEnabled(true);
    window->Settings().ConfermaUscita = false;
    // Counts how often the window asks for the user's data to be stored.
    window->Hooks().ScriviDatiUtente = [this] { ++stored; };
    OnSceltaMenu() = [this](const QString& m, const QString& s) { calls << m + "|" + s; };
  }
  // Undoes SetUp from the outside in. The menu callback captures this fixture and goes first, then
  // the window, then the menu's reference to `user`, which dies with the fixture. The base class
  // removes the settings last.
  void TearDown() override {
    OnSceltaMenu() = nullptr;
    window.reset();
    XMenu().Clear();
    XMenu().SetUserData(nullptr);
    OpzioniTest::TearDown();
  }
  QStringList BarTitles() const {
    QStringList titles;
    for (QAction* a : window->menuBar()->actions()) titles << a->text();
    return titles;
  }
  TXMenuUserData user;
  std::unique_ptr<TFMDIMainBase> window;
  int stored = 0;
  QStringList calls;
};

TEST_F(OpzioniFinestraTest, OkStoresTheOptionsCancelDoesNotAChildRefusesTheDialog) {
  int dialogs = 0;
  bool ok = true;
  // Replaces the modal run of the dialog. The same controls are changed each time, and only the
  // button pressed differs, through `ok`, which is captured by reference.
  OpzioniHooks().Run = [&](QDialog& d) {
    ++dialogs;
    // The reference cast throws if the window hands over some other dialog, so the test cannot
    // pass by accident.
    auto& o = dynamic_cast<TOpzioni&>(d);
    o.StatusBar->setChecked(false);
    o.ConfermaUscita->setChecked(false);
    (ok ? o.BtnOkey : o.BtnAnnulla)->click();
    return o.result();
  };
  ok = false;
  window->mnuOpzioni->trigger();
  EXPECT_EQ(stored, 0);
  EXPECT_TRUE(IDatiINI()->VisualizzaStatusBar);
  ok = true;
  window->mnuOpzioni->trigger();
  EXPECT_EQ(dialogs, 2);
  EXPECT_EQ(stored, 1);
  EXPECT_FALSE(IDatiINI()->VisualizzaStatusBar);
  // OK reaches the window's own settings as well as the stored options.
  EXPECT_FALSE(window->Settings().VisualizzaStatusBar);
  EXPECT_FALSE(window->Settings().ConfermaUscita);

  // With a view open: the message and no dialog.
  window->MdiArea()->setActiveSubWindow(window->AggiungiFiglio(new QWidget));
  window->mnuOpzioni->trigger();
  // The count stays at two: with a child window open, the command stops at the message.
  EXPECT_EQ(dialogs, 2);
  EXPECT_EQ(Shown(), QStringList{"E' necessario chiudere prima tutte le finestre dell'applicazione!"});

  // The printer commands of the File menu.
  const QList<QAction*> file = window->mnuFile->actions();
  const qsizetype setup = file.indexOf(window->mnuImpostaStampante);
  // indexOf() gives -1 for a missing action, and then the position after it would mean nothing.
  ASSERT_GE(setup, 0);
  EXPECT_EQ(file.value(setup + 1), window->mnuGestioneStampanti);
  EXPECT_EQ(window->mnuGestioneStampanti->text(), "Associazione stampe / stampanti...");
}

TEST_F(OpzioniFinestraTest, TheStandardMenuChoiceCopiesTheTreeIntoTheMenuBar) {
  // Taken before the option changes, as the reference for both the copy and its removal.
  const QStringList plain = BarTitles();
  OpzioniHooks().Run = [](QDialog& d) {
    auto& o = dynamic_cast<TOpzioni&>(d);
    o.TipoOpenMenu->setCurrentIndex(3);
    o.BtnOkey->click();
    return o.result();
  };
  window->Opzioni();
  EXPECT_EQ(IDatiINI()->TipoOpenMenu, 3);
  QStringList expected = plain;
  // The three top-level entries go in after the first title of the bar, in menu order.
  expected.insert(1, "Anagrafiche");
  expected.insert(2, "Sincronizzazione");
  expected.insert(3, "Log eventi");
  EXPECT_EQ(BarTitles(), expected);
  const QList<QAction*> bar = window->menuBar()->actions();
  // The copied entry carries this tag.
  EXPECT_EQ(bar[1]->property("Tag").toInt(), -9999);
  ASSERT_TRUE(bar[1]->menu());
  const QList<QAction*> sub = bar[1]->menu()->actions();
  ASSERT_EQ(sub.size(), 2);
  EXPECT_EQ(sub[0]->objectName(), "mnu0_XZQV5");
  EXPECT_EQ(sub[0]->statusTip(), "Gestione clienti");
  EXPECT_FALSE(sub[1]->isEnabled());  // type "X"
  // The group entry only opens its submenu, so the child is triggered here. The next two have no
  // children and sit directly in the bar.
  sub[0]->trigger();
  bar[2]->trigger();
  bar[3]->trigger();  // "XZQV.1" is no valid name: through the list
  EXPECT_EQ(bar[3]->objectName(), "mnu3_IDX__0");
  // The callback receives the four-letter prefix and the full command, also for the entry whose
  // name had to be replaced by an index.
  EXPECT_EQ(calls, (QStringList{"XZQV|XZQV5", "XZQV|XZQV0", "XZQV|XZQV.1"}));

  // Switching away removes the copy.
  OpzioniHooks().Run = [](QDialog& d) {
    auto& o = dynamic_cast<TOpzioni&>(d);
    o.TipoOpenMenu->setCurrentIndex(0);
    o.BtnOkey->click();
    return o.result();
  };
  window->Opzioni();
  // Objects passed to deleteLater() go only when their event is handled. No event loop runs here,
  // so the pending deletions are carried out by hand before the bar is read.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(BarTitles(), plain);
  // The list used for names that are not valid must be emptied together with the copied actions.
  EXPECT_TRUE(KMenu()->ListaVociMenu.isEmpty());
}

// Printer associations ------------------------------------------------------------------

class GesStampantiTest : public OpzioniTest {
 protected:
  void SetUp() override {
    OpzioniTest::SetUp();
    // A fixed list, so the result does not depend on the printers of the machine running the
    // tests. The order matters: the tests select printers by row.
    StampantiSistema() = [] { return QStringList{"PRN1", "PRN2", "Laser ufficio"}; };
    StampaCarattereAttiva() = true;
  }
  void TearDown() override {
    StampantiSistema() = nullptr;
    StampaCarattereAttiva() = false;
    OpzioniTest::TearDown();
  }
  void Set(const char* name, const QString& value) {
    // An assertion in a helper leaves only the helper, not the test that called it.
    ASSERT_TRUE(WriteRegistryString(TRegistryRoot::LocalMachine, key, name, value));
  }
  QString Get(const char* name) const {
    // The marker tells a value that is missing from one that is stored empty.
    return ReadRegistryString(TRegistryRoot::LocalMachine, key, name).value_or("<none>");
  }
  void Select(TFGesStampanti& dlg, const QString& print) {
    // Without an exact match value(0) is null, and the list is left with no current item.
    dlg.lbStpAppl->setCurrentItem(dlg.lbStpAppl->findItems(print, Qt::MatchExactly).value(0));
  }
  const QString key = QString(kOpzioniBase) + "Stampanti";
};

TEST_F(GesStampantiTest, AssociationsAreShownAndWrittenBack) {
  // The fields are printer, preview, copies, hide copies, paper format and emulation. This value
  // has only four, so the last two read as 0.
  Set("KBolle", "PRN1;1;2;0");
  // The printer is no longer in the system list, so none is selected, but the other fields are
  // still shown: no preview, one copy, hidden copies, format 3, emulation 1.
  Set("KFatture", "Stampante dismessa;0;1;1;3;1");
  // An empty value is a print with no association yet: no printer, one copy and everything else
  // off.
  Set("KOrdini", "");
  // A name that does not begin with K. It must be neither listed nor touched by OK.
  Set("Xabc", "qualcosa;che;resta");
  QFile ini(dir.filePath("stampanti.ini"));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  // Key 3 is missing. Reading stops at the gap, so the entry under key 4 is not offered.
  ini.write("[Elenco]\r\n1=Epson ESC/P\r\n2=IBM Proprinter\r\n4=Oki\r\n");
  // Closed before the dialog is built, so that the text is on disk when it is read.
  ini.close();
  WriteRegistryString(TRegistryRoot::LocalMachine, QString(kOpzioniBase) + "Preferenze", "FileStampanti",
                      ini.fileName());

  TFGesStampanti dlg;
  EXPECT_EQ(dlg.windowTitle(), "Associazione stampe / stampanti");
  QStringList prints;
  for (int i = 0; i < dlg.lbStpAppl->count(); ++i) prints << dlg.lbStpAppl->item(i)->text();
  // Sorted because the order of the list is not what is being checked.
  prints.sort();
  EXPECT_EQ(prints, (QStringList{"KBolle", "KFatture", "KOrdini"}));
  EXPECT_EQ(dlg.cbEmulazione->count(), 3);  // "[Nessuna]" and keys 1 and 2
  EXPECT_EQ(dlg.cbEmulazione->itemText(0), "[Nessuna]");
  EXPECT_FALSE(dlg.cbFormatoCarta->isHidden());

  const struct {
    const char* print;
    const char* printer;  // empty: none selected
    bool preview;
    int copies;
    bool hidden;
    int format;
    int emulation;
  } shown[] = {{"KBolle", "PRN1", true, 2, false, 0, 0},
               {"KFatture", "", false, 1, true, 3, 1},
               {"KOrdini", "", false, 1, false, 0, 0}};
  for (const auto& s : shown) {
    Select(dlg, s.print);
    const QListWidgetItem* p = dlg.lbStpSys->currentItem();
    // A list can have a current item that is not selected, so both are checked before the text
    // counts as the chosen printer.
    EXPECT_EQ(p && p->isSelected() ? p->text() : QString(), s.printer) << s.print;
    EXPECT_EQ(dlg.Anteprima->isChecked(), s.preview) << s.print;
    EXPECT_EQ(dlg.NrCopie->value(), s.copies) << s.print;
    EXPECT_EQ(dlg.HideCopie->isChecked(), s.hidden) << s.print;
    EXPECT_EQ(dlg.cbFormatoCarta->currentIndex(), s.format) << s.print;
    EXPECT_EQ(dlg.cbEmulazione->currentIndex(), s.emulation) << s.print;
  }
  EXPECT_EQ(dlg.cbFormatoCarta->itemText(0), "A4");

  // Showing changes nothing; a change is stored for its print only.
  Select(dlg, "KOrdini");
  // Row 2 of the fixed printer list is "Laser ufficio".
  dlg.lbStpSys->setCurrentRow(2);
  dlg.NrCopie->setValue(3);
  dlg.cbEmulazione->setCurrentIndex(2);
  dlg.OKBtn->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(Get("KBolle"), "PRN1;1;2;0");
  // The missing printer keeps its name although the list could not show it: visiting a print
  // without changing it must not rewrite its value.
  EXPECT_EQ(Get("KFatture"), "Stampante dismessa;0;1;1;3;1");
  // The new printer, no preview, three copies, not hidden, format 0 and emulation 2.
  EXPECT_EQ(Get("KOrdini"), "Laser ufficio;0;3;0;0;2");
  EXPECT_EQ(Get("Xabc"), "qualcosa;che;resta");
}

TEST_F(GesStampantiTest, WithoutCharacterPrintingFourFieldsAndCancelWritesNothing) {
  // Switched off before the dialog is built, as the two extra lists are hidden from the start.
  StampaCarattereAttiva() = false;
  Set("KBolle", "PRN1;1;2;0;5;1");
  {
    TFGesStampanti dlg;
    EXPECT_TRUE(dlg.cbFormatoCarta->isHidden());
    EXPECT_TRUE(dlg.cbEmulazione->isHidden());
    EXPECT_EQ(dlg.cbEmulazione->count(), 1);  // no "FileStampanti"
    // No print is selected by hand: with a single one, the dialog edits it as soon as it opens.
    dlg.HideCopie->setChecked(true);
    dlg.CancelBtn->click();
  }
  EXPECT_EQ(Get("KBolle"), "PRN1;1;2;0;5;1");
  {
    TFGesStampanti dlg;
    dlg.HideCopie->setChecked(true);
    dlg.lbStpSys->setCurrentRow(1);
    dlg.OKBtn->click();
  }
  // Row 1 is PRN2, and the last 1 is the hidden copies. Preview and copies are kept, while the two
  // extra fields, 5 and 1, are dropped.
  EXPECT_EQ(Get("KBolle"), "PRN2;1;2;1");
}

TEST_F(GesStampantiTest, ALongValueIsCutAndAMachineStoreNobodyMayWriteStoresNothing) {
  Set("KBolle", "PRN1;1;2;0");
  {
    TFGesStampanti dlg;
    // Added straight to the dialog's list of name=value lines, so that OK has a value of 1200
    // characters to write.
    dlg.ListaStpAppl.append("KLunga=" + QString(1200, 'x'));
    dlg.OKBtn->click();
  }
  // Only the first 999 characters are stored.
  EXPECT_EQ(Get("KLunga").size(), 999);

  // The machine store becomes one this user cannot write (also as root:
  // its folder would lie under a file).
  const QString machine =
      QFileInfo(QSettings(QSettings::IniFormat, QSettings::SystemScope, "Brevanta", "Registry").fileName()).path();
  {
    TFGesStampanti dlg;
    dlg.NrCopie->setValue(7);
    // /dev/null is not a folder, so nothing can be created below it, whatever rights the user has.
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, "/dev/null/registry");
    dlg.OKBtn->click();
    // `machine` is the folder that holds the file, one level below the root that setPath()
    // expects, so its parent is passed to restore the path.
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, QFileInfo(machine).path());
    // A failed write must not close the dialog as accepted, so the user still has the changes.
    EXPECT_NE(dlg.result(), QDialog::Accepted);
  }
  // Read after the path is restored: the value is the one from before the failed attempt.
  EXPECT_EQ(Get("KBolle"), "PRN1;1;2;0");
  ASSERT_FALSE(Shown().isEmpty());
  EXPECT_TRUE(Shown().last().startsWith("Impossibile salvare le associazioni delle stampe"));
}

TEST_F(GesStampantiTest, WithoutTheUserSettingsTheDialogDoesNotOpen) {
  // Removes the settings that SetUp installed, which is the condition under test.
  SetIDatiINI(nullptr);
  int runs = 0;
  // Stands in for running the dialog and counts the calls, so a dialog that did open would be
  // noticed without blocking the test.
  GesStampantiRunner() = [&](TFGesStampanti&) { return ++runs; };
  MostraGestioneStampanti(nullptr);
  // The runner refers to the local counter, so it is removed before the test returns.
  GesStampantiRunner() = nullptr;
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(Shown(), QStringList{"Dati INI inesistente: impossibile utilizzare la funzione!"});
}

}  // namespace
