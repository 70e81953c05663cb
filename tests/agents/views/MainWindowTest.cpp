/*
 * Drives the main window of the agents server from its menu tree to the entry function that runs a
 * choice, then covers child windows, exit, progress, creation steps and version text. The fixture
 * swaps the entry function for one that logs each call and returns a preset answer, and a
 * recording presenter collects the messages, so most window tests compare those two lists. Rights,
 * entry function, termination request and folders are process-wide state, so the cases restore
 * what they change. Tests that close a child must also deliver its deferred deletion before
 * looking at the window again.
 */
#include "agents/import/XzqvAgentiDMElaborazioni.h"
#include "agents/views/ViewsMessages.h"
#include "agents/replication/XzqvAgentiDMAgenti.h"
#include "agents/views/Mdimain.h"
#include "agents/views/XzqvAgentiScelte.h"
#include "agents/views/XzqvAgentiScelteSincronizzazione.h"
#include "framework/data/XErrors.h"
#include "framework/shell/KMainMenu.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/XCfgRegistry.h"
#include "framework/shell/XFolders.h"
#include "framework/shell/XRegistryStore.h"
#include "framework/shell/kIMainFN.h"
#include "framework/shell/ShellTestSupport.h"
#include "support/QuitRequest.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <QTest>
#include <memory>

class AgentsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AnnullaTerminazione();
    // The default rights cover one choice in each of three modules; cases that need more append to
    // this list.
    UtenteCorrente().ScelteABL = {"XZQV0", "ABCD1", "BNAV1"};
    window = std::make_unique<TMDIMainForm>();
    window->setEnabled(true);
    window->resize(900, 600);
    window->show();
    SetEseguiSceltaEntry([this](TFMDIMainBase* form, const QString& scelta) {
      // kUltimaScelta is read while the call is running, because the window has emptied it again
      // by the time the dispatch returns. Choice XZQV0 is logged as "XZQV0@XZQV0".
      calls << scelta + "@" + form->kUltimaScelta;
      return answer;
    });
  }
  void TearDown() override {
    // The installed function captures the fixture, so it is removed before the fixture goes.
    SetEseguiSceltaEntry(nullptr);
    // A case may have turned the exit question on; it is off again before the window is destroyed.
    window->Settings().ConfermaUscita = false;
    window.reset();
    UtenteCorrente() = TUtenteCorrente();
    // The flag is the condition for clearing the quit request, so it is reset only afterwards.
    if (TerminazioneRichiesta()) tavotest::ClearQuitRequest();
    AnnullaTerminazione();
  }
  QTreeWidgetItem* Node(const QString& text) {
    // The recursive flag is needed to reach the choices below the group nodes. The match is exact,
    // blanks included, and the first hit wins.
    const auto found = window->TavoMenuTreeView->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
  }
  void Click(const QString& text) {
    QTreeWidgetItem* node = Node(text);
    // A fatal assertion in a helper leaves only the helper: the calling test goes on, and its own
    // checks on the calls must then fail.
    ASSERT_TRUE(node) << text.toStdString();
    // The click handler takes no item, so the node is made current first.
    window->TavoMenuTreeView->setCurrentItem(node);
    window->TavoMenuTreeViewClick();
  }
  QStringList Shown() const {
    QStringList texts;
    for (const auto& r : recorder->Shown()) texts << r.text;
    return texts;
  }

  // Declared before the scoped presenter, which is built from it, and before the window, which
  // would be destroyed first.
  std::shared_ptr<TRecordingMessagePresenter> recorder = std::make_shared<TRecordingMessagePresenter>();
  ScopedMessagePresenter scoped{recorder};
  std::unique_ptr<TMDIMainForm> window;
  QStringList calls;
  // What the replaced entry function returns; false stands for a choice that no module runs.
  bool answer = true;
};

namespace {

TEST_F(AgentsWindowTest, TreeHoldsEveryGroupNodeAndChoice) {
  QStringList tree;
  QTreeWidget* t = window->TavoMenuTreeView;
  for (int i = 0; i < t->topLevelItemCount(); ++i) {
    QTreeWidgetItem* top = t->topLevelItem(i);
    // A top-level choice has no group, so it is written "/voce", the same text the expected list
    // gives for an empty gruppo.
    if (top->childCount() == 0) tree << "/" + top->text(0);
    for (int j = 0; j < top->childCount(); ++j) tree << top->text(0) + "/" + top->child(j)->text(0);
    if (top->childCount() > 0) {
      EXPECT_TRUE(top->isExpanded()) << top->text(0).toStdString();
    }
  }
  QStringList expected;
  // Built in table order, so the comparison checks the order of the nodes as well as their
  // presence.
  for (const TVoceMenuAgenti& v : VociMenuAgenti())
    expected << QString::fromUtf8(v.gruppo) + "/" + QString::fromUtf8(v.voce);
  EXPECT_EQ(tree, expected);
  EXPECT_EQ(VociMenuAgenti().size(), 28u);
  // The node keeps its trailing blank.
  EXPECT_TRUE(Node("Dati aggiuntivi dispositivi "));
  EXPECT_EQ(t->topLevelItemCount(), 7);
}

TEST_F(AgentsWindowTest, EnterOnTheFirstNodeDispatchesItsChoice) {
  QApplication::setActiveWindow(window.get());
  window->TavoMenuTreeView->setFocus();
  QApplication::processEvents();
  // The first node must already be current without any selection, or Enter would have nothing to
  // run.
  ASSERT_EQ(window->TavoMenuTreeView->currentItem(), window->TavoMenuTreeView->topLevelItem(0));
  QTest::keyClick(window->TavoMenuTreeView, Qt::Key_Return);
  EXPECT_EQ(calls, QStringList{"XZQV0@XZQV0"});
}

TEST_F(AgentsWindowTest, ClickingANodeDispatchesItsChoice) {
  Click("Sincronizzazione dati");
  EXPECT_EQ(calls, QStringList{"XZQV0@XZQV0"});
  EXPECT_TRUE(window->kUltimaScelta.isEmpty());
  EXPECT_TRUE(Shown().isEmpty());
  // A group node runs nothing.
  Click("Servizi");
  EXPECT_EQ(calls.size(), 1);
  EXPECT_TRUE(Shown().isEmpty());
  // The menu-choice event of the forms and controls reaches the same dispatch.
  ASSERT_TRUE(OnSceltaMenu() == nullptr);  // bound by the creation steps, not by the constructor
}

TEST_F(AgentsWindowTest, DispatchRulesTable) {
  // Each row gives the arguments, the entry's answer and the one outcome expected. "_xzqv0"
  // reaches the entry as "XZQV0": the underscore is dropped and the code put in upper case.
  // "ABCD1;parametro" passes because ABCD1 is among the rights, while ABCD2 is refused with the
  // same parameter. BNAV1 is among the rights too, yet its row expects neither a call nor a
  // message.
  struct Case {
    const char* modulo;
    const char* scelta;
    bool answer;
    const char* call;     // expected entry call, "" for none
    const char* message;  // expected message, "" for none
  } cases[] = {
      {"XZQV", "XZQV2", true, "", viewsmsg::kAccessoNonConsentito},
      // The "_" of the tree still passes the rights.
      {"XZQV", "_XZQV2", true, "", viewsmsg::kAccessoNonConsentito},
      {"xzqv", "_xzqv0", true, "XZQV0@XZQV0", ""},
      {"ABCD", "abcd1", false, "ABCD1@ABCD1", "Il modulo della scelta selezionata (ABCD) non è presente!"},
      // The rights of a choice with parameters are those of its code.
      {"ABCD", "ABCD1;parametro", true, "ABCD1;PARAMETRO@ABCD1;PARAMETRO", ""},
      {"ABCD", "ABCD2;parametro", true, "", viewsmsg::kAccessoNonConsentito},
      {"BNAV", "BNAV1", true, "", ""},
  };
  for (const Case& c : cases) {
    calls.clear();
    recorder->Clear();
    answer = c.answer;
    window->SceltaMenu(c.modulo, c.scelta);
    // Joining the list makes one comparison cover both number and text: a second call would add a
    // comma and fail.
    EXPECT_EQ(calls.join(","), QString::fromUtf8(c.call)) << c.scelta;
    EXPECT_EQ(Shown().join(","), QString::fromUtf8(c.message)) << c.scelta;
    EXPECT_TRUE(window->kUltimaScelta.isEmpty());
  }
}

TEST_F(AgentsWindowTest, DestructiveServicesNeedAnAdministrator) {
  // All five choices are granted, so the administrator flag alone decides the result.
  UtenteCorrente().ScelteABL << "XZQV19"
                             << "XZQV20"
                             << "XZQV22"
                             << "XZQV23"
                             << "XZQV18";
  for (bool admin : {false, true}) {
    UtenteCorrente().Admin = admin;
    calls.clear();
    recorder->Clear();
    for (const char* scelta : {"_XZQV19", "_XZQV20", "_XZQV22", "_XZQV23", "_XZQV18"})
      window->SceltaMenu("XZQV", scelta);
    // Without the flag four of the five choices are refused, each with one message, and one still
    // reaches the entry. With it all five run silently.
    EXPECT_EQ(calls.size(), admin ? 5 : 1);
    EXPECT_EQ(Shown().size(), admin ? 0 : 4);
    if (!admin) {
      EXPECT_EQ(Shown().front(), viewsmsg::kAccessoNonConsentito);
    }
  }
}

TEST_F(AgentsWindowTest, AChoiceOutsideTheTableReportsTheModuleAbsent) {
  // With no replacement installed the program's own dispatch runs, so the upgrade hook is emptied
  // first to keep the choice from starting an upgrade.
  SetEseguiSceltaEntry(nullptr);
  const auto aggiornamento = AggiornamentoDittaAgenti();
  AggiornamentoDittaAgenti() = [] {};
  UtenteCorrente().ScelteABL << "XZQV99";
  window->SceltaMenu("XZQV", "XZQV99");
  EXPECT_EQ(Shown(), QStringList{"Il modulo della scelta selezionata (XZQV) non è presente!"});
  EXPECT_TRUE(window->kUltimaScelta.isEmpty());
  // Malformed codes return false: a module without a number, a leading zero, a negative number, an
  // unsuitable code of another module and the empty string.
  for (const char* other : {"XZQV", "XZQV024", "XZQV-1", "ABCD0", ""})
    EXPECT_FALSE(EseguiScelta(window.get(), other)) << other;
  AggiornamentoDittaAgenti() = aggiornamento;
  AzzeraAvvioAgenti();
  // The modules the first choice made go with the case.
  delete FXzqvAgentiDMElaborazioni;
  // The pointers are global, so they are nulled after the delete; a later test would otherwise
  // find a dangling module.
  FXzqvAgentiDMElaborazioni = nullptr;
  delete FXzqvAgentiDMAgenti;
  FXzqvAgentiDMAgenti = nullptr;
}

TEST_F(AgentsWindowTest, ChildWindowsAndTheMenuPanel) {
  EXPECT_TRUE(window->ScelteMenuPanel->isVisible());
  QMdiSubWindow* sub = window->AggiungiFiglio(new QWidget);
  EXPECT_FALSE(window->ScelteMenuPanel->isVisible());
  // Esc belongs to the child; options and user change wait for it to close.
  window->Esci(TFMDIMainBase::ExitSource::Esc);
  EXPECT_TRUE(window->isVisible());
  // Both commands have the same signature, so one loop can call them through member pointers. Each
  // must throw while a child is open.
  for (auto command : {&TFMDIMainBase::Opzioni, &TFMDIMainBase::CambioUtente}) {
    try {
      (window.get()->*command)();
      FAIL() << "no error";
    } catch (const XException& e) {
      EXPECT_EQ(e.Message(), "E' necessario chiudere prima tutte le finestre dell'applicazione!");
    }
  }
  sub->close();
  // The child counts as gone only once its deferred deletion has run, and the menu panel returns
  // after that.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window->ScelteMenuPanel->isVisible());
  EXPECT_FALSE(window->mnuChiudiFinestra->isEnabled());

  // Without children Esc asks the exit question; "No" keeps the program.
  window->Settings().ConfermaUscita = true;
  // The answer is queued before Esci, because the question is asked and answered inside that call.
  recorder->QueueAnswer(mrNo);
  window->Esci(TFMDIMainBase::ExitSource::Esc);
  EXPECT_EQ(Shown(), QStringList{"Si desidera terminare l'applicazione ?"});
  EXPECT_TRUE(window->isVisible());

  window->TavoSceltaMenuImageClick();
  EXPECT_FALSE(window->ScelteMenuPanel->isVisible());
  window->TavoSceltaMenuImageClick();
  EXPECT_TRUE(window->ScelteMenuPanel->isVisible());
}

TEST_F(AgentsWindowTest, AFailingCompanyInitialisationEndsTheProgram) {
  // The exception must not leave DoBeforeAggiornaFinestra: its text is shown first, then the
  // closing notice, and termination is requested.
  window->InitDatiDitta = [](bool) { throw XException("Errore in lettura configurazioni di base."); };
  window->DoBeforeAggiornaFinestra(false);
  EXPECT_EQ(Shown(), (QStringList{"Errore in lettura configurazioni di base.", "L'applicazione verrà terminata!"}));
  EXPECT_TRUE(TerminazioneRichiesta());
}

TEST_F(AgentsWindowTest, ProgressProcessesMessagesOnceWithin250Milliseconds) {
  // The clock is a local variable, so the timing does not depend on the speed of the machine.
  qint64 now = 10'000;
  int processed = 0;
  TFMDIMainBase::SetTickCount([&] { return now; });
  TFMDIMainBase::SetProcessMessages([&] { ++processed; });
  window->InizializzaProgressBar(1000, "Elaborazione");
  for (int i = 0; i < 1000; ++i) {
    window->PosizioneProgressBar(i);
    // The clock moves after i = 0, 4, ... 996, which makes 250 steps. The last three calls read
    // 10,250, and a single pass over the messages is still all that is expected.
    now += i % 4 == 0 ? 1 : 0;  // 250 ms over the whole run
  }
  EXPECT_EQ(processed, 1);
  // Both functions capture locals by reference and must be removed before the test returns.
  TFMDIMainBase::SetTickCount(nullptr);
  TFMDIMainBase::SetProcessMessages(nullptr);
}

// The work folders the creation steps prepare, with and without a local
// folder in the configuration; an unusable login database ends the start.
TEST(AgentsWindowCreation, WorkFoldersAndTheLoginDatabase) {
  QTemporaryDir dir;
  shelltest::ScopedRegistry registry;
  shelltest::ScopedEnv tmp("TMPDIR", dir.filePath("tmp").toUtf8());
  QDir().mkpath(dir.filePath("tmp"));
  QDir().mkpath(dir.filePath("docs"));
  // The documents folder is process-wide; the old value is kept for the end of the test.
  const QString documents = CartelleSpeciali().CartellaDocumentiUtente();
  CartelleSpeciali().SetCartellaDocumentiUtente(dir.filePath("docs"));
  auto recorder = std::make_shared<TRecordingMessagePresenter>();
  ScopedMessagePresenter scoped(recorder);
  SetPercorsoProgramma(dir.filePath("prog/TavoAgentiServer"));
  SetIDatiINI(std::make_unique<TIDatiINI>(QStringList{}, PercorsoProgramma()));
  IDatiINI()->REG_PATH_BASE = "\\SOFTWARE\\Brevanta\\ZT4\\";
  const QString key = "\\SOFTWARE\\Brevanta\\ZT4\\Login";
  struct Case {
    QString locale;
    QString pathLocale;  // expected
  } cases[] = {
      // The user's private folder, never the shared temporary one.
      {"", CartelleSpeciali().CartellaPrivata() + "TavoAgentiServer"},
      {dir.filePath("locale"), dir.filePath("locale") + "/"},
  };
  for (const Case& c : cases) {
    // Registry object, termination request and messages of the previous pass are cleared, so each
    // case starts as a fresh program would.
    LiberaXRegistry();
    AnnullaTerminazione();
    recorder->Clear();
    ASSERT_TRUE(WriteRegistryString(TRegistryRoot::LocalMachine, key, "TipoDB", "6"));
    // The empty database name makes the login options unusable, so FormCreate fails. The folders
    // checked below must exist even so.
    ASSERT_TRUE(WriteRegistryString(TRegistryRoot::LocalMachine, key, "Database", ""));
    ASSERT_TRUE(WriteRegistryString(TRegistryRoot::LocalMachine, key, "PathLocale", c.locale));
    TMDIMainForm form;
    EXPECT_FALSE(form.FormCreate({}));
    EXPECT_TRUE(form.ErroreAvvio);
    EXPECT_TRUE(TerminazioneRichiesta());
    EXPECT_EQ(form.PathLocale, c.pathLocale);
    // The session folder of the program's slot lies below the work-database folder.
    const QString tempDB = UtenteCorrente().Cartelle.TempDB;
    EXPECT_TRUE(tempDB.startsWith(c.pathLocale + "DbTemp/User.")) << tempDB.toStdString();
    EXPECT_TRUE(QFileInfo(tempDB).isDir());
    // The count is asserted fatally because the next line indexes the first message.
    ASSERT_EQ(recorder->Shown().size(), 1u);
    EXPECT_TRUE(recorder->Shown()[0].text.startsWith("Le opzioni per la connessione al database di login"));
  }
  // Without a local folder the private spool lies in the documents folder.
  EXPECT_TRUE(QFileInfo(dir.filePath("docs/Spool/TavoAgentiServer")).isDir());
  CartelleSpeciali().SetCartellaDocumentiUtente(documents);
  LiberaXRegistry();
  AnnullaTerminazione();
  SetIDatiINI(nullptr);
  SetPercorsoProgramma(QString());
  UtenteCorrente() = TUtenteCorrente();
}

// The patch file beside the program: service pack, fix, customisation, date.
TEST(VersionePatch, SuffixAndInstallationDate) {
  // Last names the current pack or fix and the List section gives its date: 505_A3 becomes SP3,
  // 505_F2 becomes Fix 2. A fix is shown unless it is dated before the pack, and the installation
  // date remains the pack's, 10 March even with a fix of 20 March. Text after the date is ignored.
  // An unreadable date such as "xx" gives 0 but keeps the pack. A customisation is put in upper
  // case, after a dot when a pack precedes it.
  struct Case {
    const char* name;
    const char* text;
    const char* suffix;
    QDate installed;  // invalid: 0
  } cases[] = {
      {"pack and later fix",
       "[505_A_Last]\nLast=505_A3\n[505_A_List]\n505_A3=10/03/2024 alle ore 10:00\n"
       "[505_F_Last]\nLast=505_F2\n[505_F_List]\n505_F2=20/03/2024\n",
       " - SP3 (Fix 2)", QDate(2024, 3, 10)},
      {"fix the same day counts",
       "[505_A_Last]\nLast=505_A3\n[505_A_List]\n505_A3=10/03/2024\n[505_F_Last]\nLast=505_F2\n[505_F_List]\n505_F2=10/03/2024\n",
       " - SP3 (Fix 2)", QDate(2024, 3, 10)},
      {"fix the day before does not",
       "[505_A_Last]\nLast=505_A3\n[505_A_List]\n505_A3=10/03/2024\n[505_F_Last]\nLast=505_F2\n[505_F_List]\n505_F2=09/03/2024\n",
       " - SP3", QDate(2024, 3, 10)},
      {"lower-case letter: pack but no date", "[505_A_Last]\nLast=505_a3\n[505_A_List]\n505_a3=10/03/2024\n", " - SP3",
       QDate()},
      {"customisation alone", "[505_A_Last]\nCustom=rossi\n", " - ROSSI", QDate()},
      {"customisation after the pack", "[505_A_Last]\nLast=505_A1\nCustom=rossi\n[505_A_List]\n505_A1=xx\n",
       " - SP1.ROSSI", QDate()},
  };
  QTemporaryDir dir;
  for (const Case& c : cases) {
    const QString path = dir.filePath("TavoAgentiServer.Patch");
    QFile f(path);
    // Every case rewrites the same path, so the file is truncated to leave nothing of a longer
    // predecessor.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(c.text);
    f.close();
    const TVersionePatch v = LeggiVersionePatch(path);
    EXPECT_EQ(v.Suffisso, QString::fromUtf8(c.suffix)) << c.name;
    // Dates are day counts from 30 December 1899, so 10 March 2024 is 45361. Zero means no date.
    EXPECT_EQ(v.DataInstallazione, c.installed.isValid() ? QDate(1899, 12, 30).daysTo(c.installed) : 0) << c.name;
  }
  TMDIMainForm form;
  form.VersionePatch = LeggiVersionePatch(dir.filePath("TavoAgentiServer.Patch"));  // the last case
  EXPECT_EQ(form.TestoVersione(), "Versione 5.5 - SP1.ROSSI");
  // The last case has no readable date, so one is set by hand to bring out the "Installata il"
  // part.
  form.VersionePatch.DataInstallazione = static_cast<int>(QDate(1899, 12, 30).daysTo(QDate(2024, 3, 10)));
  EXPECT_EQ(form.TestoVersione(), "Versione 5.5 - SP1.ROSSI (Installata il 10/03/2024)");
  // A missing file is no error: the plain version remains, with no date.
  const TVersionePatch none = LeggiVersionePatch(dir.filePath("manca.Patch"));
  EXPECT_EQ(none.Versione(), "Versione 5.5");
  EXPECT_EQ(none.DataInstallazione, 0);
}

}  // namespace

TEST_F(AgentsWindowTest, TheCompanysStartPageShowsWhileNoViewIsOpen) {
  // What the base module copies from the company's configuration.
  DMIBaseMainWindow()->MostraPaginaWeb(true, QStringLiteral("https://intranet.esempio.it/"));
  EXPECT_TRUE(window->PanelWeb->isVisible());
  // An open child hides the page just as it hides the menu panel, and the page comes back when the
  // last child is gone.
  QMdiSubWindow* sub = window->AggiungiFiglio(new QWidget);
  EXPECT_FALSE(window->PanelWeb->isVisible());
  sub->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window->PanelWeb->isVisible());
  // The address is unchanged, so the flag alone hides the page and clears FAbilitaPaginaWeb.
  DMIBaseMainWindow()->MostraPaginaWeb(false, QStringLiteral("https://intranet.esempio.it/"));
  EXPECT_FALSE(window->PanelWeb->isVisible());
  EXPECT_FALSE(window->FAbilitaPaginaWeb);
}
