// The preview window, the cancel dialog and the progress manager: their rules
// without a window, then the windows driven offscreen as a user would.

#include "framework/data/XErrors.h"
#include "framework/printing/XCancelDialog.h"
#include "framework/printing/XPrintPreview.h"
#include "framework/shell/KMessages.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolBar>
#include <QPushButton>
#include <QCheckBox>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Checks the plain functions behind the zoom button, the zoom list and the page number entry,
// without opening a window.
TEST(PreviewRules, ZoomButtonCycleAndZoomList) {
  // After activation the button offers 100%; each click runs its zoom and offers the next.
  int tag = TXZoomButton().tag;
  std::vector<int> ran;
  // Plays four clicks: the tag on offer is recorded as run, then ZoomButtonDopo supplies the next.
  // Three zooms make up the cycle, so the fourth click is back at pa100 and proves that it closes.
  for (int i = 0; i < 4; ++i) {
    ran.push_back(tag);
    tag = ZoomButtonDopo(tag).tag;
  }
  EXPECT_EQ(ran, (std::vector<int>{pa100, paWholePage, paPageWidth, pa100}));
  EXPECT_EQ(ZoomButtonDopo(pa100), (TXZoomButton{paWholePage, "Pagina intera", "100%"}));
  EXPECT_EQ(ZoomButtonDopo(paWholePage), (TXZoomButton{paPageWidth, "Larghezza della pagina", "Pagina intera"}));

  struct Case {
    const char* item;
    TXZoomMode mode;
    int percent, tag;
    const char* hint;
  };
  // Tag -1 with an empty hint is the expected answer for 200% and 25%, which have no place in the
  // button's cycle. 100% does belong to it, so choosing it from the list must move the button on
  // to the whole page, just as a click would.
  for (const Case& c : {Case{"200%", TXZoomMode::Percent, 200, -1, ""}, Case{"25%", TXZoomMode::Percent, 25, -1, ""},
                        Case{"100%", TXZoomMode::Percent, 100, paWholePage, "Pagina intera"},
                        Case{"Larghezza della pagina", TXZoomMode::PageWidth, 100, pa100, "100%"},
                        Case{"Pagina intera", TXZoomMode::WholePage, 100, -1, "Larghezza della pagina"}}) {
    const TXZoomChoice z = SceltaZoom(QString::fromLatin1(c.item));
    EXPECT_EQ(z.mode, c.mode) << c.item;
    // The percentage is compared for the Percent rows alone; the 100 in the other rows is a
    // filler.
    if (c.mode == TXZoomMode::Percent) {
      EXPECT_EQ(z.percent, c.percent) << c.item;
    }
    EXPECT_EQ(z.tag, c.tag) << c.item;
    EXPECT_EQ(z.hint, QString::fromLatin1(c.hint)) << c.item;
  }
  // Arguments are the typed text, the current page and the page count. Text that is no number
  // keeps the current page (2), blanks around a number are ignored, and a number out of range goes
  // to the nearest end: 9 of 3 gives 3, 0 gives 1.
  EXPECT_EQ(PaginaRichiesta(QStringLiteral("abc"), 2, 3), 2);
  EXPECT_EQ(PaginaRichiesta(QStringLiteral(" 3 "), 1, 3), 3);
  EXPECT_EQ(PaginaRichiesta(QStringLiteral("9"), 1, 3), 3);
  EXPECT_EQ(PaginaRichiesta(QStringLiteral("0"), 2, 3), 1);
}

TEST(PreviewRules, ProgressTextHidesTheTotalOutsideThePrinter) {
  struct Case {
    const char* text;
    const char* device;
    const char* shown;
  };
  // The " su 10" ending goes for the devices other than "printer", whatever the letter case of the
  // message. The last two rows guard against cutting too much: " su 2 file" in a message that
  // isn't about pages stays, and so does a page message that has no total.
  for (const Case& c : {Case{"Stampo la pagina 3 su 10", "ArchiveFile", "Stampo la pagina 3"},
                        Case{"Stampo la pagina 3 su 10", "Screen", "Stampo la pagina 3"},
                        Case{"Stampo la pagina 3 su 10", "printer", "Stampo la pagina 3 su 10"},
                        Case{"STAMPO LA PAGINA 1 SU 2", "PDF", "STAMPO LA PAGINA 1"},
                        Case{"Preparo i dati su 2 file", "Screen", "Preparo i dati su 2 file"},
                        Case{"Stampo la pagina 4", "Screen", "Stampo la pagina 4"}})
    EXPECT_EQ(TestoProgressoStampa(QString::fromLatin1(c.text), QString::fromLatin1(c.device)),
              QString::fromLatin1(c.shown))
        << c.text << " / " << c.device;
}

TEST(PreviewRules, TextSearchOverThePages) {
  TXPageArchive a;
  a.pages.resize(3);
  // Builds a text item 80 wide and 6 high at the given height. The text is read as UTF-8 because
  // one sample has an accented letter.
  auto text = [](const char* t, double y) {
    TXDrawItem i;
    i.text = QString::fromUtf8(t);
    i.rect = QRectF(10, y, 80, 6);
    return i;
  };
  a.pages[0].items = {text("Riepilogo vendite", 5), text("Rossi S.p.A.", 20)};
  a.pages[1].items = {text("Mario ROSSI", 30)};
  // Carries a matching text on purpose: if the search ignored the item's kind, "rossi" would also
  // report page 2, item 0.
  TXDrawItem line = text("Rossi", 40);
  line.kind = TXDrawKind::Line;  // only texts are searched
  a.pages[2].items = {line, text("Città: Treviso", 50)};
  struct Case {
    const char* text;
    bool matchCase;
    // Both indexes count from 0, and matches are expected in page order, then item order. The
    // title is item 0 of the first page, so "Rossi S.p.A." is {0, 1}.
    std::vector<std::pair<int, int>> found;  // page, item
  } cases[] = {
      {"rossi", false, {{0, 1}, {1, 0}}},
      {"Rossi", true, {{0, 1}}},
      {"città", false, {{2, 1}}},
      {"", false, {}},
      {"Bianchi", false, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<int, int>> got;
    for (const TXTextMatch& m : CercaTestoArchivio(a, QString::fromUtf8(c.text), c.matchCase))
      got.emplace_back(m.page, m.item);
    EXPECT_EQ(got, c.found) << c.text;
  }
  // The match carries the rectangle of the whole item, not of the matched word within it.
  EXPECT_EQ(CercaTestoArchivio(a, "Mario", false).front().rect, QRectF(10, 30, 80, 6));
}

// Follows one manager through its life: texts and steps, a stop that is ignored, a stop that
// raises, then a clone sharing the same label and bar. The steps build on each other, so their
// order matters.
TEST(ProgressManager, StopAndTexts) {
  QLabel label;
  QProgressBar bar;
  TXProgressManager pm;
  pm.Etichetta = &label;
  pm.ProgressBar = &bar;
  // Sets the fixed first part of the label and the range 0 to 3; SetSubTesto then appends its text
  // to that part, giving "Importo ordini".
  pm.ImpostaProgressBar(QStringLiteral("Importo "), 0, 3);
  pm.SetSubTesto(QStringLiteral("ordini"));
  EXPECT_EQ(label.text(), QStringLiteral("Importo ordini"));
  pm.AvanzaProgressBar();
  EXPECT_EQ(bar.value(), 1);
  EXPECT_EQ(bar.maximum(), 3);
  // A stop is raised only when honoured and running.
  pm.Terminato = true;
  // Terminato is already true here, but neither GestioneTerminato nor the running state is set, so
  // the call must go through and change the label to "Importo clienti".
  pm.SetSubTesto(QStringLiteral("clienti"));
  pm.GestioneTerminato = true;
  pm.SetInEsecuzione(true);  // clears the stop
  EXPECT_FALSE(pm.Terminato);
  // Set again because starting the run has just cleared it; without this line the next call would
  // not raise.
  pm.Terminato = true;
  try {
    pm.SetSubTesto(QStringLiteral("righe"));
    // Reached when SetSubTesto fails to raise, which would otherwise pass unnoticed.
    ADD_FAILURE();
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Esecuzione terminata dall'utente."));
  }
  // The label still shows the previous text, so the stop is raised before the new one is written.
  EXPECT_EQ(label.text(), QStringLiteral("Importo clienti"));
  pm.TerminatoRaiseText = QStringLiteral("Fermato.");
  // The stop stays in force after it has raised once: Terminato was not cleared, so the next step
  // raises too.
  EXPECT_THROW(pm.AvanzaProgressBar(), XException);
  TXProgressManager clone;
  clone.CreateClone(pm);
  EXPECT_EQ(clone.TerminatoRaiseText, QStringLiteral("Fermato."));
  EXPECT_EQ(clone.Etichetta, &label);
  clone.Clear();
  EXPECT_FALSE(clone.InEsecuzione());
  // The clone holds a pointer to the same bar, so clearing the clone changes the maximum seen here
  // from 3 to 100.
  EXPECT_EQ(bar.maximum(), 100);
}

// Clicks the cancel button twice, answering No and then Yes, to show that printing is cancelled on
// the confirmation and not on the click itself.
TEST(CancelDialog, AsksBeforeStopping) {
  auto messages = std::make_shared<TRecordingMessagePresenter>();
  // Routes message boxes to the recorder while this object lives, so that the question is answered
  // from the queue instead of waiting for a user.
  ScopedMessagePresenter scoped(messages);
  TXCancelDialog dlg(QStringLiteral("ArchiveFile"));
  // The first progress message also makes the dialog visible. The device is "ArchiveFile", so the
  // text loses its " su 5".
  dlg.Progress(QStringLiteral("Stampo la pagina 2 su 5"));
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Stampa in corso..."));
  EXPECT_EQ(dlg.memMessage->toPlainText(), QStringLiteral("Stampo la pagina 2"));
  EXPECT_EQ(dlg.btnCancel->text(), QStringLiteral("Annulla"));
  // The answer has to be queued before the click, because the question is asked while the click is
  // being handled.
  messages->QueueAnswer(mrNo);
  QTest::mouseClick(dlg.btnCancel, Qt::LeftButton);
  // An assertion that ends the test, since the lines below index the first message.
  ASSERT_EQ(messages->Shown().size(), 1u);
  EXPECT_EQ(messages->Shown()[0].text, QStringLiteral("Conferma interruzione stampa?"));
  EXPECT_EQ(messages->Shown()[0].title, QStringLiteral("Conferma"));
  EXPECT_EQ(messages->Shown()[0].defaultPosition, 1);  // No
  EXPECT_FALSE(dlg.Cancelled());
  EXPECT_TRUE(dlg.isVisible());
  messages->QueueAnswer(mrYes);
  QTest::mouseClick(dlg.btnCancel, Qt::LeftButton);
  EXPECT_TRUE(dlg.Cancelled());
  EXPECT_FALSE(dlg.isVisible());
}

// A report of three pages with its title in the page header.
TXPageArchive TrePagine() {
  // The measures are in millimetres. The title takes 2 to 9 mm of the header and the rule lies at
  // 10 mm; the ink test in ThePageAsAUserSeesIt relies on these positions, so change them
  // together.
  TXReport report;
  TXBand* header = report.AddBand(TXBandKind::PageHeader, 12);
  auto* title = header->Add<TXLabel>(QStringLiteral("Titolo"), QRectF(0, 2, 197, 7));
  title->Caption = QStringLiteral("Riepilogo vendite per agente");
  title->Font.size = 16;
  title->Font.bold = true;
  title->Alignment = Qt::AlignHCenter | Qt::AlignVCenter;
  header->Add<TXLine>(QString(), QRectF(0, 10, 197, 0));
  TXBand* detail = report.AddBand(TXBandKind::Detail, 100);
  auto* text = detail->Add<TXSystemVariable>(QStringLiteral("Pagina"), QRectF(0, 10, 50, 6));
  text->VarType = TXSystemVarKind::PageNumber;
  // Without a pipeline the detail prints once: three tall details on three pages.
  TXBand* summary = report.AddBand(TXBandKind::Summary, 250);
  summary->Add<TXLabel>(QStringLiteral("Fine"), QRectF(0, 30, 40, 6))->Caption = QStringLiteral("Fine");
  // If rendering gives fewer than three pages, the loop below repeats the last one until there are
  // three. The tests count on exactly three pages, with the title on each.
  TXPageArchive a = report.Render();
  while (a.PageCount() < 3) a.pages.push_back(a.pages.back());
  a.documentName = QStringLiteral("Riepilogo vendite");
  return a;
}

// Opens a preview of the three-page report for each test and closes it afterwards. The dialog
// hooks are shared by the whole program, so they are saved before a test and put back after it.
class PreviewWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = PreviewDialogs();
    preview = new TppXPrintPreview;
    TXPreviewSource source;
    source.documentName = QStringLiteral("Riepilogo vendite");
    // Filled before it is shown, so that the window opens with its pages and status text in place.
    preview->Init(TrePagine(), source);
    preview->show();
    preview->activateWindow();
    QApplication::setActiveWindow(preview);
    QApplication::processEvents();
    // Called after the pending events have been handled, so the activation step works on a window
    // that has been shown and laid out.
    preview->Attiva();
  }
  void TearDown() override {
    delete preview;
    // Tests install hooks that capture their local variables by reference. Those variables are
    // gone once the test ends, so the hooks must not outlive it.
    PreviewDialogs() = saved_;
  }
  TppXPrintPreview* preview = nullptr;
  TXPreviewDialogs saved_;
};

TEST_F(PreviewWindow, MaximisedWithItsToolbarAndMenus) {
  EXPECT_EQ(preview->windowTitle(), QStringLiteral("Anteprima di stampa"));
  EXPECT_TRUE(preview->windowState() & Qt::WindowMaximized);
  // The screen's area: the frame's where the platform draws one (offscreen), else the window's.
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(preview->frameGeometry() == screen || preview->geometry() == screen)
      << preview->geometry().width() << "x" << preview->geometry().height();
  EXPECT_EQ(preview->FToolbar->height(), 32);
  EXPECT_EQ(preview->sbClose->toolTip(), QStringLiteral("Chiudi"));
  EXPECT_EQ(preview->sbNext->toolTip(), QStringLiteral("Pagina successiva"));
  // Button and menu entry carry the same tag, which ties both to the same command.
  EXPECT_EQ(preview->Tag(preview->sbNext), paNext);
  EXPECT_EQ(preview->Tag(preview->mnuSuccessiva), paNext);
  EXPECT_EQ(preview->mnuSuccessiva->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_PageDown));
  EXPECT_EQ(preview->mnuStampa->shortcut(), QKeySequence(Qt::Key_F2));
  EXPECT_EQ(preview->cbZoom->count(), 8);
  EXPECT_EQ(preview->cbZoom->currentText(), QStringLiteral("Larghezza della pagina"));
  EXPECT_TRUE(preview->sbAutoSearch->isVisible());  // the report's text search is on by default
  QStringList menus;
  for (QAction* a : preview->menuBar()->actions()) menus << a->text();
  EXPECT_EQ(menus, (QStringList{QStringLiteral("&File"), QStringLiteral("&Pagina")}));
  // No export devices: export disabled.
  EXPECT_FALSE(preview->mnuEsporta->isEnabled());
  EXPECT_FALSE(preview->sbExport->isEnabled());
  EXPECT_EQ(preview->FStatusBar->currentMessage(), QStringLiteral("Pagina 1 di 3"));
}

TEST_F(PreviewWindow, ZoomButtonAndPageClicksCycle) {
  EXPECT_EQ(preview->Viewer->Mode(), TXZoomMode::PageWidth);
  std::vector<TXZoomMode> modes;
  // The window starts at page width with the button offering 100%. Three clicks therefore run
  // 100%, whole page and page width, and leave the button offering 100% again.
  QTest::mouseClick(preview->sbZoom, Qt::LeftButton);
  modes.push_back(preview->Viewer->Mode());
  EXPECT_EQ(preview->Viewer->Scale(), 1.0);
  EXPECT_EQ(preview->sbZoom->toolTip(), QStringLiteral("Pagina intera"));
  QTest::mouseClick(preview->sbZoom, Qt::LeftButton);
  modes.push_back(preview->Viewer->Mode());
  QTest::mouseClick(preview->Viewer, Qt::LeftButton, {}, QPoint(50, 50));  // a click on the page runs the zoom button
  modes.push_back(preview->Viewer->Mode());
  EXPECT_EQ(modes, (std::vector<TXZoomMode>{TXZoomMode::Percent, TXZoomMode::WholePage, TXZoomMode::PageWidth}));
  // The list: 50% sets it; the button keeps what it offers.
  preview->cbZoom->setCurrentText(QStringLiteral("50%"));
  // Setting the text from code doesn't emit activated, which Qt keeps for choices made by the
  // user, so the signal is sent by hand.
  preview->cbZoom->activated(preview->cbZoom->currentIndex());
  EXPECT_DOUBLE_EQ(preview->Viewer->Scale(), 0.5);
  // 50% is outside the button's cycle, so the offer left by the third click is still there.
  EXPECT_EQ(preview->Tag(preview->sbZoom), pa100);
}

TEST_F(PreviewWindow, PagesByKeysMenusAndGoTo) {
  QTest::keyClick(preview, Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(preview->PaginaCorrente(), 2);
  EXPECT_EQ(preview->FStatusBar->currentMessage(), QStringLiteral("Pagina 2 di 3"));
  QTest::keyClick(preview, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(preview->PaginaCorrente(), 3);
  QTest::mouseClick(preview->sbFirst, Qt::LeftButton);
  EXPECT_EQ(preview->PaginaCorrente(), 1);

  QString shown;
  // Stands in for running the dialog modally: the hook gets the dialog, reads or fills its edit
  // and returns the result a user would have produced. The cast holds because the go-to-page
  // command is what opens a dialog here.
  PreviewDialogs().Run = [&](QDialog& d) {
    auto& dlg = static_cast<TfXVaiAPagina&>(d);
    shown = dlg.windowTitle() + "|" + dlg.edPagina->text();
    dlg.edPagina->setText(QStringLiteral("abc"));
    return int(QDialog::Accepted);
  };
  preview->mnuVaiAPagina->trigger();
  EXPECT_EQ(shown, QStringLiteral("Vai a pagina|1"));
  // "abc" was accepted but is no number, so the preview stays on page 1.
  EXPECT_EQ(preview->PaginaCorrente(), 1);
  PreviewDialogs().Run = [&](QDialog& d) {
    static_cast<TfXVaiAPagina&>(d).edPagina->setText(QStringLiteral("3"));
    return int(QDialog::Accepted);
  };
  preview->mnuVaiAPagina->trigger();
  EXPECT_EQ(preview->PaginaCorrente(), 3);
  // Types a valid page but rejects the dialog; the preview must stay on 3, which shows that the
  // edit is ignored on cancel.
  PreviewDialogs().Run = [&](QDialog& d) {
    static_cast<TfXVaiAPagina&>(d).edPagina->setText(QStringLiteral("1"));
    return int(QDialog::Rejected);
  };
  preview->mnuVaiAPagina->trigger();
  EXPECT_EQ(preview->PaginaCorrente(), 3);
}

TEST_F(PreviewWindow, ThePageAsAUserSeesIt) {
  QTest::keyClick(preview, Qt::Key_PageDown, Qt::ControlModifier);
  ASSERT_EQ(preview->PaginaCorrente(), 2);
  const QImage img = preview->Viewer->grab().toImage();
  // Setting this variable to a file path saves the grabbed picture there, for looking at it by
  // eye.
  if (!qEnvironmentVariableIsEmpty("TAVO_KEEP_PREVIEW")) img.save(qEnvironmentVariable("TAVO_KEEP_PREVIEW"));
  ASSERT_FALSE(img.isNull());
  // The page is white paper across most of the width (page width zoom).
  const int mid = img.height() / 2;
  int white = 0;
  // Counts the nearly white pixels in the middle row; the paper has to cover over 80% of the
  // width.
  for (int x = 0; x < img.width(); ++x) white += qGray(img.pixel(x, mid)) > 250;
  EXPECT_GT(white, img.width() * 8 / 10);
  // Ink in the title band (6.35 mm margin + 2..9 mm), none just below the header line.
  const double pxPerMm = preview->Viewer->Scale() * preview->Viewer->logicalDpiY() / 25.4;
  // Counts dark pixels between two heights given in millimetres from the paper's top, which lies
  // 10 pixels down in the viewer. At scale 1 and 96 dpi a millimetre is about 3.78 pixels, so the
  // title band from 8.35 to 15.35 mm covers rows 41 to 67.
  auto inkIn = [&](double fromMm, double toMm) {
    int ink = 0;
    for (int y = int(10 + fromMm * pxPerMm); y < int(10 + toMm * pxPerMm) && y < img.height(); ++y)
      for (int x = 20; x < img.width() - 20; ++x) ink += qGray(img.pixel(x, y)) < 100;  // inside the paper
    return ink;
  };
  EXPECT_GT(inkIn(6.35 + 2, 6.35 + 9), 100);
  // The rule is at 10 mm in the header and the detail's text starts at 22 mm, so the strip from 11
  // to 15 mm must be empty. Ink here would mean that the page is drawn at a wrong scale or offset.
  EXPECT_EQ(inkIn(6.35 + 11, 6.35 + 15), 0);
}

TEST_F(PreviewWindow, TextSearchPanelFindsAndShowsThePages) {
  TXTextSearchPanel* panel = preview->TextSearchPanel;
  EXPECT_FALSE(panel->isVisible());
  QTest::mouseClick(preview->sbAutoSearch, Qt::LeftButton);
  ASSERT_TRUE(panel->isVisible());
  EXPECT_TRUE(preview->sbAutoSearch->isChecked());
  EXPECT_TRUE(panel->edTesto->hasFocus());
  // Typed in capitals although the title has "agente": it is found because the letter case box is
  // off, and the same word fails once the box is ticked further down.
  QTest::keyClicks(panel->edTesto, QStringLiteral("AGENTE"));
  QTest::keyClick(panel->edTesto, Qt::Key_Return);
  // The title on each page; the first one shown and marked.
  ASSERT_EQ(panel->lstRisultati->count(), 3);
  EXPECT_EQ(panel->lstRisultati->item(1)->text(), QStringLiteral("Pagina 2: Riepilogo vendite per agente"));
  EXPECT_EQ(panel->lblEsito->text(), QStringLiteral("3 occorrenze."));
  EXPECT_EQ(preview->PaginaCorrente(), 1);
  // Down in the list chooses the next one (the page keys stay with the list).
  panel->lstRisultati->setFocus();
  // Moving the selection alone must turn the page, without Return or a double click.
  QTest::keyClick(panel->lstRisultati, Qt::Key_Down);
  EXPECT_EQ(panel->lstRisultati->currentRow(), 1);
  EXPECT_EQ(preview->PaginaCorrente(), 2);
  EXPECT_EQ(preview->FStatusBar->currentMessage(), QStringLiteral("Pagina 2 di 3"));
  // The marker over the found title.
  const QImage img = preview->Viewer->grab().toImage();
  // Results and list rows share the same order, so index 1 is the match just selected. Its
  // rectangle is in page units and has to be converted to the viewer's pixels.
  const QRect mark = preview->Viewer->PageToWidget(preview->RisultatiRicerca()[1].rect);
  // Samples two pixels left of the text, halfway down, where the marker sticks out and no letter
  // can darken it. High red with low blue tells the marker from white paper, whose blue is high
  // too.
  const QColor edge = img.pixelColor(mark.left() - 2, mark.center().y());
  EXPECT_TRUE(edge.red() > 200 && edge.blue() < 80) << edge.name().toStdString();
  // With the letter case: nothing.
  panel->cbMaiuscole->setChecked(true);
  QTest::mouseClick(panel->btnCerca, Qt::LeftButton);
  EXPECT_EQ(panel->lstRisultati->count(), 0);
  EXPECT_EQ(panel->lblEsito->text(), QStringLiteral("Nessuna occorrenza di \"AGENTE\"."));
  // A search without results leaves the page where it was.
  EXPECT_EQ(preview->PaginaCorrente(), 2);
  QTest::mouseClick(preview->sbAutoSearch, Qt::LeftButton);
  EXPECT_FALSE(panel->isVisible());
  EXPECT_FALSE(preview->sbAutoSearch->isChecked());

  // A report without its text search: no button, no panel; the default text fills the edit.
  TXPreviewSource source;
  source.textSearch.Enabled = false;
  // Init is called again on the open window, so it must also undo what the earlier source had
  // switched on.
  preview->Init(TrePagine(), source);
  EXPECT_FALSE(preview->sbAutoSearch->isVisible());
  // A hidden button can't be clicked, so its handler is called directly; it must refuse to open
  // the panel too.
  preview->ToolbarButtonClick(preview->sbAutoSearch);
  EXPECT_FALSE(panel->isVisible());
  source.textSearch = {true, QStringLiteral("vendite")};
  preview->Init(TrePagine(), source);
  QApplication::processEvents();  // the toolbar lays the shown button out
  EXPECT_TRUE(preview->sbAutoSearch->isVisible());
  EXPECT_EQ(panel->edTesto->text(), QStringLiteral("vendite"));
}

// Goes the whole way from a report's Print to a preview window and its closing, with the previewer
// registered just for this test.
TEST(PreviewRegistration, APrintToTheScreenOpensThePreviewer) {
  // The device table is shared by the program; this copy is put back at the end so that other
  // tests find it as it was.
  const TXReportDevices saved = ReportDevices();
  RegistraFormStampa();
  TXReport report;
  report.AddBand(TXBandKind::Detail, 10)->Add<TXLabel>(QStringLiteral("T"), QRectF(0, 0, 40, 6))->Caption =
      QStringLiteral("Ciao");
  report.PrinterSetup.DocumentName = QStringLiteral("Saluti");
  report.DeviceType = QStringLiteral("Screen");
  // Text search is on by default, so switching it off here lets the hidden button prove that the
  // report's setting reaches the window.
  report.TextSearchSettings.Enabled = false;
  report.Print();
  TppXPrintPreview* found = nullptr;
  // Print doesn't hand back the window it opens, so it is looked up among the application's
  // top-level widgets.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* p = qobject_cast<TppXPrintPreview*>(w)) found = p;
  ASSERT_NE(found, nullptr);
  EXPECT_TRUE(found->isVisible());
  EXPECT_EQ(found->Archive().PageCount(), 1);
  EXPECT_FALSE(found->sbAutoSearch->isVisible());  // the report's own choice
  EXPECT_TRUE(found->testAttribute(Qt::WA_DeleteOnClose));
  found->sbClose->click();
  // Closing merely schedules the deletion, which normally waits for the event loop. Delivering it
  // here makes the window go at once; found must not be used after this line.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<TppXPrintPreview*>(w), nullptr);
  RimuoviFormStampa();
  // Removing the registration leaves the preview hook empty.
  EXPECT_FALSE(ReportDevices().Preview);
  ReportDevices() = saved;
}

}  // namespace
