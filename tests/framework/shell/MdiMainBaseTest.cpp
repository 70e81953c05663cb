/*
 * Drives a main window offscreen through its own actions, buttons and methods, and compares menu
 * states, hints, messages and geometry with the expected ones. The fixture makes and shows a fresh
 * window for a test, with a recording message presenter already in place, so questions take their
 * answers from a queue and the texts shown can be read back. A derived fixture adds a three-row
 * dataset, handed to the window through MDIGetFocus, which brings the record menu to life. The
 * clock and the message pump are static hooks of the window class, so they outlive a window and
 * are reset in TearDown.
 */
#include "framework/data/XDBClient.h"
#include "framework/data/XErrors.h"
#include "framework/data/XMemTable.h"
#include "framework/shell/BaseForms.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/MdiMainBase.h"
#include "framework/shell/XApplication.h"
#include "framework/shell/XAvanzamento.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressBar>
#include <QImage>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

namespace {

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The recorder and its scope are member initialisers, so they are in place before the window
    // is built here.
    window = std::make_unique<TFMDIMainBase>();
    window->setEnabled(true);
    window->resize(800, 600);
    window->show();
  }
  void TearDown() override {
    // With the exit question off, teardown does not depend on an answer still waiting in the
    // recorder's queue.
    window->Settings().ConfermaUscita = false;
    window.reset();
    // These hooks are static, and the progress test installs lambdas that refer to its own locals;
    // left in place they would dangle in the next test.
    TFMDIMainBase::SetTickCount(nullptr);
    TFMDIMainBase::SetProcessMessages(nullptr);
  }
  // Activates the new child explicitly, so tests do not depend on which window Qt picks. Without
  // an argument the child is a plain QWidget, which has no print handler; a test that needs one
  // passes its own form.
  QMdiSubWindow* OpenChild(QWidget* child = nullptr) {
    QMdiSubWindow* sub = window->AggiungiFiglio(child ? child : new QWidget);
    window->MdiArea()->setActiveSubWindow(sub);
    return sub;
  }
  QStringList Shown() const {
    QStringList texts;
    for (const auto& r : recorder->Shown()) texts << r.text;
    return texts;
  }
  // Declared before the scope below because that scope's initialiser uses it; members are
  // initialised in order of declaration.
  std::shared_ptr<TRecordingMessagePresenter> recorder = std::make_shared<TRecordingMessagePresenter>();
  ScopedMessagePresenter scoped{recorder};
  std::unique_ptr<TFMDIMainBase> window;
};

TEST_F(MainWindowTest, MenusShortcutsAndHintsAtCreation) {
  EXPECT_EQ(window->mnuFinestra->title(), "Fi&nestra");
  EXPECT_EQ(window->mnuPrecedente->shortcut(), QKeySequence(Qt::Key_F7));
  EXPECT_EQ(window->mnuSuccessivo->shortcut(), QKeySequence(Qt::Key_F8));
  EXPECT_EQ(window->mnuAnteprima->shortcut(), QKeySequence(Qt::Key_F2));
  EXPECT_EQ(window->mnuStampa->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F2));
  EXPECT_EQ(window->mnuSpool->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F2));
  EXPECT_EQ(window->mnuDuplica->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
  EXPECT_EQ(window->sbRicerca->toolTip(), "Trova (F9)");
  EXPECT_EQ(window->sbRicerca->statusTip(), "Effettua ricerca sulla tabella");
  EXPECT_EQ(window->SBExit->toolTip(), "Esce");
  EXPECT_EQ(window->SBExit->statusTip(), "Esce dall'applicazione");
  EXPECT_FALSE(window->mnuRecord->menuAction()->isVisible());
  EXPECT_TRUE(window->Percentuale->isHidden());
  EXPECT_EQ(MainWindowBase(), window.get());

  // The % marks where the key goes in the short part of the hint, before the bar. "Trova%" with F9
  // becomes "Trova (F9)"; with an empty key the mark disappears and leaves "Stampa"; a hint
  // without the mark ignores the key, as in the last row.
  const struct {
    const char* hint;
    QKeySequence key;
    const char* expected;
  } hints[] = {
      {"Trova%|Effettua ricerca sulla tabella", QKeySequence(Qt::Key_F9), "Trova (F9)|Effettua ricerca sulla tabella"},
      {"Stampa%|Stampa", QKeySequence(Qt::CTRL | Qt::Key_F2), "Stampa (Ctrl+F2)|Stampa"},
      {"Stampa%|Stampa", QKeySequence(), "Stampa|Stampa"},
      {"Senza tasto|Testo", QKeySequence(Qt::Key_F9), "Senza tasto|Testo"}};
  for (const auto& h : hints) EXPECT_EQ(TFMDIMainBase::HintConTasto(h.hint, h.key), h.expected) << h.hint;

  // Other keys replace the first ones, in the menus and in the hints.
  window->Keys().Ricerca = QKeySequence(Qt::Key_F6);
  // Zero means no key. The hint of the print button loses its brackets, and the preview entry, F2
  // at creation, loses its shortcut too: it follows this same setting.
  window->Keys().Stampa = 0;
  window->ApplicaTasti();
  EXPECT_EQ(window->sbRicerca->toolTip(), "Trova (F6)");
  EXPECT_EQ(window->btnStampa->toolTip(), "Stampa");
  EXPECT_TRUE(window->mnuAnteprima->shortcut().isEmpty());
}

TEST_F(MainWindowTest, EscWithAChildLeavesTheWindowOpenWithoutItAsks) {
  QMdiSubWindow* child = OpenChild();
  EXPECT_FALSE(window->actUscitaESC->isEnabled());  // Esc belongs to the child
  // Called directly because the action is disabled at this point. The Esc source must itself do
  // nothing while a child is open: no closing and no question.
  window->Esci(TFMDIMainBase::ExitSource::Esc);
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(child->isHidden());
  EXPECT_TRUE(recorder->Shown().empty());

  // The exit button closes the active child instead.
  EXPECT_EQ(window->SBExit->toolTip(), "Esce");
  window->SBExit->click();
  EXPECT_EQ(window->MDIChildCount(), 0);
  EXPECT_TRUE(window->isVisible());
  // No event loop runs here, so the closed child's deferred deletion has to be delivered by hand
  // before the Esc action is checked again.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window->actUscitaESC->isEnabled());

  // The answer is queued before the action, since the question is asked and answered inside
  // trigger().
  recorder->QueueAnswer(mrNo);
  window->actUscitaESC->trigger();
  EXPECT_EQ(Shown(), QStringList({"Si desidera terminare l'applicazione ?"}));
  EXPECT_EQ(recorder->Shown()[0].DefaultAnswer(), mrYes);
  EXPECT_TRUE(window->isVisible());
  recorder->QueueAnswer(mrYes);
  window->Esci(TFMDIMainBase::ExitSource::Esc);
  EXPECT_FALSE(window->isVisible());
}

TEST_F(MainWindowTest, ClosingWithoutTheQuestionClosesEveryChild) {
  window->Settings().ConfermaUscita = false;
  OpenChild();
  OpenChild();
  window->Esci(TFMDIMainBase::ExitSource::Menu);
  EXPECT_FALSE(window->isVisible());
  // The list is already empty without delivering deferred deletions: the children are gone from
  // the area by the time Esci returns.
  EXPECT_TRUE(window->MdiArea()->subWindowList().isEmpty());
  EXPECT_TRUE(recorder->Shown().empty());
}

TEST_F(MainWindowTest, OptionsAndUserChangeNeedNoChildren) {
  int options = 0, before = 0, after = 0, logins = 0;
  window->Hooks().Opzioni = [&](QWidget*) {
    ++options;
    return false;
  };
  window->Hooks().EseguiLogin = [&] {
    ++logins;
    return false;
  };
  window->OnBeforeCambioUtente = [&] { ++before; };
  window->OnAfterCambioUtente = [&] { ++after; };
  OpenChild();
  const QString refusal = "E' necessario chiudere prima tutte le finestre dell'applicazione!";
  // Both methods share a signature, so one loop over member pointers covers them. Called directly
  // they refuse by throwing; the menu route further down turns the same refusal into a message.
  for (auto run : {&TFMDIMainBase::Opzioni, &TFMDIMainBase::CambioUtente}) {
    try {
      ((*window).*run)();
      ADD_FAILURE() << "expected a refusal";
    } catch (const XException& e) {
      EXPECT_EQ(e.Message(), refusal);
    }
  }
  // From the menu the refusal is shown, and the program goes on.
  window->mnuOpzioni->trigger();
  window->mnuLogin->trigger();
  EXPECT_EQ(Shown(), QStringList({refusal, refusal}));
  // The zero total shows that the refusal comes before the options hook, the login hook and the
  // callback that precedes a change of user.
  EXPECT_EQ(options + logins + before, 0);

  // Deleting the sub windows directly leaves no deferred deletion to wait for, so the next trigger
  // already finds no child. subWindowList returns a copy, which makes it possible to delete while
  // walking it.
  qDeleteAll(window->MdiArea()->subWindowList());
  window->mnuOpzioni->trigger();
  EXPECT_EQ(options, 1);
  window->mnuLogin->trigger();  // a cancelled login
  EXPECT_EQ(before, 1);
  EXPECT_EQ(logins, 1);
  // The closing callback runs even though the login was cancelled, so its handler cannot take the
  // call as proof of a new user.
  EXPECT_EQ(after, 1);
  EXPECT_TRUE(window->isVisible());

  // A login that cannot restart the program says so and the window closes without asking.
  window->Hooks().EseguiLogin = [] { return true; };
  // A login that returns true leads to the restart hook; false from that hook gives the
  // manual-restart message. The exit question was left on in this test, yet the list holds this
  // text alone, because a restart closes without asking.
  window->Hooks().RiavviaApplicazione = [] { return false; };
  recorder->Clear();
  window->CambioUtente();
  EXPECT_EQ(Shown(), QStringList({"Non è stato possibile riavviare automaticamente l'applicazione!\r\n"
                                  "Occorre effettuare un nuovo avvio manuale."}));
  EXPECT_TRUE(window->FIsRestarting);
  EXPECT_FALSE(window->isVisible());
}

TEST_F(MainWindowTest, ProgressProcessesMessagesAtMostEvery250Milliseconds) {
  qint64 now = 50000;
  int processed = 0;
  // A clock moved by hand makes the 250 ms limit exact and keeps the test from waiting.
  TFMDIMainBase::SetTickCount([&] { return now; });
  TFMDIMainBase::SetProcessMessages([&] { ++processed; });

  window->PosizioneProgressBar(1);  // hidden: nothing
  EXPECT_EQ(processed, 0);
  window->InizializzaProgressBar(1000, "Importazione");
  EXPECT_FALSE(window->Percentuale->isHidden());
  EXPECT_EQ(window->CPercentuale->text(), " Importazione   ");
  EXPECT_EQ(window->ProgressBar->maximum(), 1000);
  for (int i = 1; i <= 1000; ++i) {
    window->PosizioneProgressBar(i);
    // The tick comes after the update, so the thousandth update sees 50249, 249 ms after the
    // start, and one pass of messages is all the loop gets. It leaves the clock at 50250; one more
    // tick makes 50251, and the next update processes messages again.
    if (i % 4 == 0) now += 1;  // 250 ms over the thousand updates
  }
  EXPECT_EQ(processed, 1);
  // The limit concerns message processing, not the bar, which has reached the last position.
  EXPECT_EQ(window->ProgressBar->value(), 1000);
  now += 1;
  window->PosizioneProgressBar(5);
  EXPECT_EQ(processed, 2);

  // A status tip does not replace the progress text; with the bar gone it shows.
  QStatusTipEvent tip("Suggerimento");
  // sendEvent delivers at once and does not take ownership, so the same stack object can be sent
  // again after the bar is closed.
  QApplication::sendEvent(window.get(), &tip);
  EXPECT_TRUE(window->HintLabel->text().isEmpty());
  window->ChiudiProgressBar();
  QApplication::sendEvent(window.get(), &tip);
  EXPECT_EQ(window->HintLabel->text(), "Suggerimento");
  // A total of zero opens no bar.
  window->InizializzaProgressBar(0, "x");
  EXPECT_TRUE(window->Percentuale->isHidden());
}

TEST_F(MainWindowTest, ARunsProgressShowsOnTheWindowAndClosesWhenTheRunEnds) {
  {
    // The inner block ends the run by destroying the object without an explicit close, as happens
    // when an exception leaves the run.
    TXAvanzamento avanzamento(window.get());
    avanzamento.Inizia(3, "Elaborazione in corso. Attendere...");
    EXPECT_FALSE(window->Percentuale->isHidden());
    EXPECT_EQ(window->ProgressBar->maximum(), 3);
    // overrideCursor() is null when no override is set; the fallback turns that case into a failed
    // comparison instead of a null access.
    EXPECT_EQ(QGuiApplication::overrideCursor() ? QGuiApplication::overrideCursor()->shape() : Qt::ArrowCursor,
              Qt::WaitCursor);
    avanzamento.Avanza();
    avanzamento.Avanza();
    EXPECT_EQ(window->ProgressBar->value(), 2);
    EXPECT_EQ(avanzamento.Passi().size(), 3);
  }
  // Gone before its close (a run that raised): closed all the same.
  EXPECT_TRUE(window->Percentuale->isHidden());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(MainWindowTest, CaptionsFitTheirWidth) {
  QString out;
  // Returns whether the text had to be shortened; the result goes into out either way.
  EXPECT_FALSE(window->AggiustaCaption(1000, "Mario Rossi", out));
  EXPECT_EQ(out, "Mario Rossi");
  const QString name = "Amministratore del sistema con un nome molto lungo";
  EXPECT_TRUE(window->AggiustaCaption(80, name, out));
  EXPECT_TRUE(out.endsWith("..."));
  // Without the three dots, what remains must be a plain prefix of the name.
  EXPECT_TRUE(name.startsWith(out.chopped(3)));
  EXPECT_LT(QFontMetrics(window->font()).horizontalAdvance(out), 80);

  window->ShowKHint(nullptr, "F9 Ricerca");
  EXPECT_FALSE(window->kHintCaption->isHidden());
  EXPECT_EQ(window->kHintCaption->text(), " F9 Ricerca");
  window->ShowKHint(nullptr, "");
  EXPECT_TRUE(window->kHintCaption->isHidden());

  // This name belongs to the whole application, so it stays set after the test.
  QApplication::setApplicationDisplayName("Tavo Agenti Server");
  window->Session().DescrizioneDitta = "Ditta Demo";
  window->Session().NomeUtente = "Mario Rossi";
  window->Session().DataLavoro = QDate(2026, 12, 17);
  // Carries the session into the window: the title joins program and company with a dash, and the
  // date comes out as day/month/year.
  window->AggiornaFinestra(false, nullptr);
  EXPECT_EQ(window->windowTitle(), "Tavo Agenti Server - Ditta Demo");
  EXPECT_EQ(window->UserName->text(), " Mario Rossi");
  EXPECT_EQ(window->cSysData->text(), "17/12/2026");
}

class RecordMenuTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ds.FieldDefs().Add("Codice", ftWideString, 10);
    ds.CreateDataSet();
    for (const char* c : {"A", "B", "C"}) {
      ds.Append();
      ds.FieldByName("Codice")->SetAsString(c);
      ds.Post();
    }
    // The appends leave the cursor on "C"; the rules test needs to start on the first record,
    // where moving back is disabled.
    ds.First();
  }
  // The source takes the address of the dataset, hence this order. Both outlive the window, which
  // TearDown has destroyed before the members go.
  TXCustomClientDataSet ds;
  TDataSource source{&ds};
};

TEST_F(RecordMenuTest, RulesFollowTheDataState) {
  OpenChild();
  // With the three flags on, a browsing dataset can be edited. The exit button now reads "Chiudi";
  // a child without this call leaves it at "Esce".
  window->MDIGetFocus(&source, true, true, true);
  EXPECT_TRUE(window->mnuRecord->menuAction()->isVisible());
  EXPECT_EQ(window->SBExit->toolTip(), "Chiudi");
  EXPECT_TRUE(window->mnuChiudiFinestra->isEnabled());
  EXPECT_FALSE(window->mnuPrimo->isEnabled());
  EXPECT_TRUE(window->mnuSuccessivo->isEnabled());
  EXPECT_TRUE(window->mnuModifica->isEnabled());
  EXPECT_FALSE(window->mnuSalva->isEnabled());
  EXPECT_FALSE(window->mnuDuplica->isEnabled());  // not a dictionary table

  // The entries act on the dataset, and their enabled states follow its position and state with no
  // further call of MDIGetFocus.
  window->mnuUltimo->trigger();
  EXPECT_EQ(ds.FieldByName("Codice")->AsString(), "C");
  EXPECT_TRUE(window->mnuPrimo->isEnabled());
  EXPECT_FALSE(window->mnuSuccessivo->isEnabled());

  window->mnuModifica->trigger();
  EXPECT_EQ(ds.State(), dsEdit);
  EXPECT_TRUE(window->mnuSalva->isEnabled());
  EXPECT_FALSE(window->mnuModifica->isEnabled());
  window->mnuPrimo->trigger();  // moving while editing is silently refused
  EXPECT_EQ(ds.State(), dsEdit);
  EXPECT_EQ(ds.FieldByName("Codice")->AsString(), "C");
  ds.FieldByName("Codice")->SetAsString("Z");
  window->mnuSalva->trigger();
  EXPECT_EQ(ds.State(), dsBrowse);

  // Deleting asks first; No keeps the record.
  recorder->QueueAnswer(mrNo);
  window->mnuElimina->trigger();
  EXPECT_EQ(ds.RecordCount(), 3);
  EXPECT_EQ(recorder->Shown().back().text, "Eliminare il record corrente?");
  EXPECT_EQ(recorder->Shown().back().DefaultAnswer(), mrNo);
  recorder->QueueAnswer(mrYes);
  window->mnuElimina->trigger();
  EXPECT_EQ(ds.RecordCount(), 2);

  // Reading only: nothing to write or save.
  window->MDIGetFocus(&source, true, false, false);
  EXPECT_FALSE(window->mnuNuovo->isEnabled());
  EXPECT_FALSE(window->mnuElimina->isEnabled());
  EXPECT_FALSE(window->mnuSalva->isEnabled());
}

TEST_F(RecordMenuTest, HiddenForAMemoryTableAndPrintsFollowTheChild) {
  TXMemTable memory;
  TDataSource memorySource(&memory);
  auto* form = new TXForm;
  int previews = 0, prints = 0;
  // One handler serves both requests, and its argument picks the counter. The preview arrives from
  // the toolbar and the print from the menu, so both routes are covered.
  form->SetOnXStampa([&](bool anteprima) { ++(anteprima ? previews : prints); });
  OpenChild(form);
  window->MDIGetFocus(&memorySource, true, true, true);
  EXPECT_FALSE(window->mnuRecord->menuAction()->isVisible());
  EXPECT_TRUE(window->btnAnteprima->isEnabled());
  window->btnAnteprima->click();
  window->mnuStampa->trigger();
  EXPECT_EQ(previews, 1);
  EXPECT_EQ(prints, 1);

  OpenChild();  // a child without a print handler
  window->MDIGetFocus(&source, true, true, true);
  EXPECT_TRUE(window->mnuRecord->menuAction()->isVisible());
  EXPECT_FALSE(window->btnStampa->isEnabled());
}

TEST_F(MainWindowTest, TilingVerticalAndHorizontal) {
  QMdiSubWindow* a = OpenChild();
  QMdiSubWindow* b = OpenChild();
  // The viewport is the area inside the frame, and child geometry is relative to it.
  const QSize area = window->MdiArea()->viewport()->size();
  window->AffiancaVerticale();
  EXPECT_EQ(a->geometry(), QRect(0, 0, area.width() / 2, area.height()));
  EXPECT_EQ(b->geometry().left(), area.width() / 2);
  // The second window runs to the edge, so it takes the odd pixel: a width of 801 gives 400 to the
  // first and 401 to the second. QRect::right() is left + width - 1, hence the minus one.
  EXPECT_EQ(b->geometry().right(), area.width() - 1);
  window->AffiancaOrizzontale();
  EXPECT_EQ(a->geometry(), QRect(0, 0, area.width(), area.height() / 2));
  EXPECT_EQ(b->geometry().top(), area.height() / 2);
  EXPECT_EQ(b->geometry().bottom(), area.height() - 1);
}

TEST_F(MainWindowTest, UnhandledErrorsAreShownAsWarnings) {
  window->MostraEccezione(XException("Errore di prova"));
  // EAbort stands for a silent stop: it adds no message, so two texts remain from three
  // exceptions.
  window->MostraEccezione(EAbort());
  window->MostraEccezione(std::runtime_error("runtime"));
  EXPECT_EQ(Shown(), QStringList({"Errore di prova", "runtime"}));
  EXPECT_EQ(recorder->Shown()[0].icon, TMessageIcon::Exclamation);
}

}  // namespace

namespace {

TEST(UnhandledErrors, GoToTheMainWindowOrTheMessageBox) {
  auto recorder = std::make_shared<TRecordingMessagePresenter>();
  ScopedMessagePresenter scoped(recorder);
  GestisciEccezioneNonGestita(XException("Senza finestra"));
  GestisciEccezioneNonGestita(EAbort());
  // ASSERT rather than EXPECT, because the next line indexes the list.
  ASSERT_EQ(recorder->Shown().size(), 1u);
  EXPECT_EQ(recorder->Shown()[0].text, "Senza finestra");
  {
    // Building the window is enough to make it the target; it is not shown. Leaving the block
    // destroys it and MainWindowBase() goes back to null.
    TFMDIMainBase window;
    window.Settings().ConfermaUscita = false;
    GestisciEccezioneNonGestita(std::runtime_error("Con finestra"));
  }
  ASSERT_EQ(recorder->Shown().size(), 2u);
  EXPECT_EQ(recorder->Shown()[1].text, "Con finestra");
  EXPECT_EQ(MainWindowBase(), nullptr);
}

}  // namespace

namespace {

TEST_F(MainWindowTest, BackgroundPictureBesideTheProgramIsCentred) {
  QTemporaryDir dir;
  // The picture is looked for under the program's own path with an image extension added.
  const QString program = dir.filePath("TavoAgentiServer");
  EXPECT_TRUE(TFMDIMainBase::FileSfondo(program).isEmpty());
  QImage picture(100, 60, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  ASSERT_TRUE(picture.save(dir.filePath("TavoAgentiServer.jpg"), "JPG"));
  EXPECT_EQ(TFMDIMainBase::FileSfondo(program), dir.filePath("TavoAgentiServer.jpg"));
  ASSERT_TRUE(picture.save(dir.filePath("TavoAgentiServer.bmp"), "BMP"));
  EXPECT_EQ(TFMDIMainBase::FileSfondo(program), dir.filePath("TavoAgentiServer.bmp"));  // ".bmp" first

  window->CaricaSfondo(program);
  ASSERT_FALSE(window->cIMGSfondo->isHidden());
  const QSize client = window->MdiArea()->viewport()->size();
  // Centred across, but with a third of the free height above it. In a client area of 700 by 500
  // the 100 by 60 picture goes to x = 600 / 2 = 300 and y = 440 / 3 = 146.
  EXPECT_EQ(window->cIMGSfondo->pos(), QPoint((client.width() - 100) / 2, (client.height() - 60) / 3));
  // No picture has this name, so the earlier one must be hidden rather than stay on show.
  window->CaricaSfondo(dir.filePath("Altro"));
  EXPECT_TRUE(window->cIMGSfondo->isHidden());
}

}  // namespace
