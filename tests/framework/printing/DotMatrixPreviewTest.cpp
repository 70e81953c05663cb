// The dot-matrix preview and its raw output: the codes of the emulation,
// pages and navigation as a user drives them, the bytes a printer receives
// (the file printer standing in for CUPS), stored prints saved and opened
// again, and the failures a user must be told about.

#include "framework/data/XErrors.h"
#include "framework/printing/XAntepAghi.h"
#include "framework/printing/XDlgSpool.h"
#include "framework/printing/XRawPrinter.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/XIniText.h"
#include "framework/shell/XSpoolFolders.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Checks dot-matrix printing from the tag text to the bytes sent, with no real printer and nobody
// at the dialogs. The first tests call the code and tag functions directly; the fixture tests swap
// global hooks for lambdas and recorders, then call EseguiStampaAghi or work a form themselves. A
// Run hook plays the user: it receives the form, clicks and reads it, and returns the dialog's
// result. Printed jobs land in the shared stato and messages in the recorder, where the checks
// read them. The hooks are process-wide, so they are set before the call under test and put back
// afterwards; the last two tests have no fixture and restore what they change themselves.
TEST(DotMatrixCodes, DecodificaHex) {
  struct Case {
    const char* codici;
    QByteArray atteso;
  };
  // The expected bytes are built from C strings, which end at the first zero byte; a case that
  // decodes to 00 would need its length given explicitly.
  const Case cases[] = {
      {"1B501B4D", QByteArray("\x1b"
                              "P"
                              "\x1b"
                              "M")},
      {"1B5", QByteArray("\x1b")},  // an odd last character is ignored
      {"1b", QByteArray("\x10")},   // a lower-case second digit counts as 0
      {"xP", QByteArray("P")},      // no digit first: the second character
      {"", QByteArray()},
      {"0D0A", QByteArray("\r\n")},
      {"FF", QByteArray("\xff")},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodificaHex(QString::fromLatin1(c.codici)), c.atteso) << c.codici;
}

// Runs the same line through both functions: RimuoviTagAghi drops the known tags for the screen,
// SostituisciTagAghi puts the emulation's codes in their place. Set10CPI is left empty on purpose
// of the last case.
TEST(DotMatrixCodes, TagsAreCodesWhenPrintingAndGoneInThePreview) {
  TXEmulazione e;
  e.SetGrassetto = "1B45";
  e.ResetGrassetto = "1B46";
  e.SetSottolineato = "1B2D31";
  e.ResetSottolineato = "1B2D30";
  e.Set17CPI = "0F";
  e.Reset = "1B40";
  struct Case {
    const char* riga;
    const char* anteprima;
    QByteArray stampa;
  };
  // The cases mix upper and lower case in the tags, and an unknown tag such as <X> or a lone "<"
  // stays as text in both results. </17> gives the Reset code, 1B 40. The literals are split after
  // \x1b and \x0f because a hex escape takes in every hex digit that follows: "\x1bE123" would be
  // read as one oversized escape.
  const Case cases[] = {
      {"Totale <G>123</g>", "Totale 123",
       QByteArray("Totale \x1b"
                  "E123\x1b"
                  "F")},
      {"<s>sotto</S> <X> a<b", "sotto <X> a<b", QByteArray("\x1b-1sotto\x1b-0 <X> a<b")},
      {"<17>fine</17>", "fine",
       QByteArray("\x0f"
                  "fine\x1b@")},
      {"Città <10>", "Città ", QByteArray("Citt\xe0 ")},  // code page 1252; a code left empty adds nothing
  };
  for (const Case& c : cases) {
    // The source text is UTF-8, so "à" is two bytes here but the single byte E0 in the expected
    // print; reading it as Latin-1 would turn it into two characters.
    const QString riga = QString::fromUtf8(c.riga);
    EXPECT_EQ(RimuoviTagAghi(riga), QString::fromUtf8(c.anteprima)) << c.riga;
    EXPECT_EQ(SostituisciTagAghi(riga, e), c.stampa) << c.riga;
  }
}

// Puts a test in charge of the dialogs, the printer, the messages and the spool folders, all of
// which are reached through globals. SetUp copies the old values before replacing them and
// TearDown puts them back, so a newly replaced global needs a line in both.
class DotMatrixPreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedDialogs_ = AntepAghiDialogs();
    savedSpool_ = SpoolDialogs();
    savedFolders_ = XSpool();
    savedFactory_ = RawPrinterFactory();
    savedPrinter_ = StampanteAghiCorrente();
    // Shared with the printers that the factory makes, so the jobs can still be read after a
    // printer object is gone.
    stato = std::make_shared<TXRawPrinterFile::Stato>();
    // The lambda holds its own copy of the pointer; a test may therefore change the fields of
    // stato at any time, but assigning a new object to stato would leave the factory on the old
    // one.
    RawPrinterFactory() = [s = stato] { return std::make_unique<TXRawPrinterFile>(s); };
    SetStampanteAghiCorrente(QStringLiteral("Aghi1"));
    messages = std::make_shared<TRecordingMessagePresenter>();
    previous_ = SetMessagePresenter(messages);
    // The closing slash matters: the tests build file names by appending directly, as in
    // PathPrivata + "Bolla.kpa".
    XSpool().PathPrivata = dir.filePath(QStringLiteral("privata/"));
    XSpool().PathPubblica = dir.filePath(QStringLiteral("pubblica/"));
    QDir().mkpath(XSpool().PathPrivata);
    QDir().mkpath(XSpool().PathPubblica);
    // Codes are hex text, two digits a byte: "1B50" is sent as ESC P. The byte checks below spell
    // out these values, so changing one here means changing them there.
    e.Set10CPI = "1B50";
    e.Set12CPI = "1B4D";
    e.Set17CPI = "0F";
    e.Reset = "1B40";
    e.SetGrassetto = "1B45";
    e.ResetGrassetto = "1B46";
    e.SetSottolineato = "1B2D31";
    e.ResetSottolineato = "1B2D30";
  }
  // Also drops the lambdas that captured this fixture or a test's local variables, which would
  // otherwise dangle in the globals.
  void TearDown() override {
    SetMessagePresenter(previous_);
    AntepAghiDialogs() = savedDialogs_;
    SpoolDialogs() = savedSpool_;
    XSpool() = savedFolders_;
    RawPrinterFactory() = savedFactory_;
    SetStampanteAghiCorrente(savedPrinter_);
  }
  // Numbered from 1, so with n rows a page, page p starts at line (p - 1) * n + 1.
  static QStringList Righe(int n, const QString& prefisso = QStringLiteral("Riga ")) {
    QStringList out;
    for (int i = 1; i <= n; ++i) out << prefisso + QString::number(i);
    return out;
  }
  // The bytes of the lines as a printer receives them.
  static QByteArray Byte(const QStringList& righe) {
    QByteArray out;
    for (const QString& r : righe) out += r.toLatin1() + "\r\n";
    return out;
  }
  // The message texts in the order shown, since the last Clear.
  QStringList Texts() const {
    QStringList out;
    for (const TMessageRequest& r : messages->Shown()) out << r.text;
    return out;
  }
  // The dialog's answer for the pages to print.
  void Pagine(bool tutte, bool selezione, int da, int a, QString stampante = {}) {
    // The answers are captured by copy because the lambda is called long after this helper has
    // returned. It also notes what the dialog was offered, and returns true as if the user had
    // pressed OK.
    AntepAghiDialogs().ScegliPagine = [=, this](QWidget*, int pagine, bool offerta, TXPagineAghi& s) {
      pagineOfferte = pagine;
      selezioneOfferta = offerta;
      s.tutte = tutte;
      s.selezione = selezione;
      s.da = da;
      s.a = a;
      s.stampante = stampante;
      return true;
    };
  }
  // Saves or opens through the spool dialog with the typed name.
  void Spool(const QString& nome) {
    // Fills in the real spool dialog and presses its OK without a modal loop, so the dialog's own
    // handling of the name is tested too. The hook stays in place until another replaces it.
    SpoolDialogs().Run = [nome](TfXDlgSpool& d) {
      d.NomeFile->setText(nome);
      d.idOKClick();
      return d.result();
    };
  }

  // Removed with its contents when the fixture is destroyed; googletest builds a new fixture for
  // each test, so the spool folders start empty.
  QTemporaryDir dir;
  TXEmulazione e;
  std::shared_ptr<TXRawPrinterFile::Stato> stato;
  std::shared_ptr<TRecordingMessagePresenter> messages;
  std::shared_ptr<IMessagePresenter> previous_;
  // Stays -1 until the pages dialog is asked for, which lets a test prove that it never was.
  int pagineOfferte = -1;
  bool selezioneOfferta = false;

 private:
  TXAntepAghiDialogs savedDialogs_;
  TXSpoolDialogs savedSpool_;
  TXSpool savedFolders_;
  std::function<std::unique_ptr<IXRawPrinter>()> savedFactory_;
  QString savedPrinter_;
};

// Pins the captions, menu texts and shortcuts, down to the position of each "&" mnemonic.
TEST_F(DotMatrixPreviewTest, TheFormAsTheUserSeesIt) {
  TfXAntepAghi f;
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Anteprima di stampa"));
  EXPECT_TRUE(f.reAnteprima->isReadOnly());
  EXPECT_TRUE(f.reAnteprima->font().fixedPitch());
  EXPECT_EQ(f.sendprinter->toolTip(), QStringLiteral("Stampa"));
  EXPECT_EQ(f.sendprinter->statusTip(), QStringLiteral("Stampa il documento"));
  EXPECT_EQ(f.btnClose->text(), QStringLiteral("Chiudi"));
  struct Voce {
    QAction* azione;
    const char* testo;
    QKeySequence tasto;
  };
  // An empty QKeySequence states that the action has no shortcut, and is compared like the others.
  const Voce voci[] = {
      {f.mnuApri, "&Apri", QKeySequence(Qt::CTRL | Qt::Key_F12)},
      {f.Salvaconnome1, "&Salva con nome...", QKeySequence(Qt::SHIFT | Qt::Key_F12)},
      {f.mnuStampa, "Sta&mpa", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F12)},
      {f.mnuChiudi, "&Chiudi", QKeySequence(Qt::Key_Escape)},
      {f.mnuPrima, "&Prima", QKeySequence(Qt::Key_Home)},
      {f.mnuPrecedente, "P&recedente", QKeySequence(Qt::Key_PageUp)},
      {f.mnuSuccessiva, "&Successiva", QKeySequence(Qt::Key_PageDown)},
      {f.mnuUltima, "&Ultima", QKeySequence(Qt::Key_End)},
      {f.Vaiapagina1, "Vai a pagina...", QKeySequence()},
  };
  for (const Voce& v : voci) {
    EXPECT_EQ(v.azione->text(), QString::fromUtf8(v.testo));
    EXPECT_EQ(v.azione->shortcut(), v.tasto) << v.testo;
  }
  QStringList menus;
  for (QAction* a : f.findChild<QMenuBar*>()->actions()) menus << a->text();
  EXPECT_EQ(menus, (QStringList{"&File", "&Pagina"}));
}

// The hook collects what the form shows after each step, and the whole list is compared once the
// preview has closed.
TEST_F(DotMatrixPreviewTest, PagesAndNavigation) {
  // 100 lines at 72 rows a page: padded to two whole pages.
  QStringList seen;
  AntepAghiDialogs().Run = [&](TfXAntepAghi& f) {
    // 100 lines need two pages of 72, so 44 empty lines are added to reach 144.
    EXPECT_EQ(f.FFile.size(), 144);
    EXPECT_EQ(f.FFile.last(), QString());
    f.show();
    // The keys belong to menu actions, and Qt fires a window shortcut only in the active window;
    // the form is therefore shown, activated and given time to process events before any key is
    // sent.
    QApplication::setActiveWindow(&f);
    QApplication::processEvents();
    f.reAnteprima->setFocus();
    // Only the first line of the page is kept: "Riga 1" on page 1, "Riga 73" on page 2.
    seen << f.PageNum->text() << f.reAnteprima->toPlainText().section(u'\n', 0, 0);
    QTest::keyClick(f.reAnteprima, Qt::Key_PageDown);
    seen << f.PageNum->text() << f.reAnteprima->toPlainText().section(u'\n', 0, 0);
    QTest::keyClick(f.reAnteprima, Qt::Key_Home);
    seen << f.PageNum->text();
    QTest::keyClick(f.reAnteprima, Qt::Key_End);
    seen << f.PageNum->text();
    QTest::keyClick(f.reAnteprima, Qt::Key_PageUp);
    seen << f.PageNum->text();
    // "Vai a pagina...": a page past the last or no number keeps the page.
    for (const char* typed : {"7", "x", "0", " 2 "}) {
      // PageUp has left page 1 showing, so "7", "x" and "0" must all leave it there; " 2 " moves
      // to page 2, its spaces ignored.
      AntepAghiDialogs().ChiediPagina = [typed](QWidget*, QString& t) {
        t = QString::fromLatin1(typed);
        return true;
      };
      f.Vaiapagina1->trigger();
      seen << f.PageNum->text();
    }
    return int(QDialog::Rejected);
  };
  // The two flags choose the route: false, true opens the preview; true, false prints at once;
  // false, false goes straight to the pages dialog. The two zeros mean no pitch.
  EseguiStampaAghi(Righe(100), &e, 72, false, true, 0, 0);
  EXPECT_EQ(seen,
            (QStringList{"Pagina: 1 di 2", "Riga 1", "Pagina: 2 di 2", "Riga 73", "Pagina: 1 di 2", "Pagina: 2 di 2",
                         "Pagina: 1 di 2", "Pagina: 1 di 2", "Pagina: 1 di 2", "Pagina: 1 di 2", "Pagina: 2 di 2"}));
  EXPECT_TRUE(stato->Lavori.isEmpty()) << "closing the preview prints nothing";
}

// Rebuilds the full job for each choice of pages and compares it byte by byte, so a misplaced
// pitch code or line end fails.
TEST_F(DotMatrixPreviewTest, PrintedBytesPitchesAndPageRanges) {
  // Start pitch 2 (12 cpi), end pitch 1 (10 cpi); three rows a page.
  const QByteArray inizio("\x1bM"), fine("\x1b@\x1bP");
  struct Case {
    const char* nome;
    bool tutte, selezione;
    int da, a;
    int paginaMostrata;
    int primaRiga, ultimaRiga;
  };
  const Case cases[] = {
      {"all pages", true, false, 0, 0, 1, 1, 15},
      {"3 to 99 sends 3 to 5", false, false, 3, 99, 1, 7, 15},
      {"2 to 2", false, false, 2, 2, 1, 4, 6},
      {"the selection is the page shown", false, true, 0, 0, 4, 10, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nome);
    // Jobs pile up in stato, and each round expects exactly one.
    stato->Lavori.clear();
    Pagine(c.tutte, c.selezione, c.da, c.a);
    AntepAghiDialogs().Run = [&](TfXAntepAghi& f) {
      // Setting Pagina alone does not redraw; MostraPagina brings the text into line with it.
      f.Pagina = c.paginaMostrata;
      f.MostraPagina();
      f.sendprinter->click();
      return f.result();
    };
    // The end pitch comes before the start pitch: 1, 2 here ends in 10 cpi and starts in 12 cpi.
    EseguiStampaAghi(Righe(15), &e, 3, false, true, 1, 2);
    EXPECT_EQ(pagineOfferte, 5);
    EXPECT_TRUE(selezioneOfferta) << "a preview offers the selection";
    ASSERT_EQ(stato->Lavori.size(), 1);
    const TXRawPrinterFile::Lavoro& job = stato->Lavori.first();
    EXPECT_EQ(job.nome, QStringLiteral("ZT4Document"));
    EXPECT_EQ(job.coda, QStringLiteral("Aghi1"));
    QStringList attese;
    for (int i = c.primaRiga; i <= c.ultimaRiga; ++i) attese << QStringLiteral("Riga %1").arg(i);
    QByteArray atteso = Byte(attese);
    atteso.prepend(inizio);
    // The size is read after the prepend, so the position is right before the final CR LF. For "2
    // to 2" the job is ESC M, "Riga 4" CR LF, "Riga 5" CR LF, "Riga 6", ESC @, ESC P, CR LF.
    atteso.insert(atteso.size() - 2, fine);  // after the last line, before its CR LF
    EXPECT_EQ(job.dati, atteso);
  }

  // Printing at once with tags: no dialog, the codes replace the tags.
  stato->Lavori.clear();
  // Fails the test if it is called at all, and returns false so that nothing is printed by way of
  // it.
  AntepAghiDialogs().ScegliPagine = [](QWidget*, int, bool, TXPagineAghi&) -> bool {
    ADD_FAILURE() << "a direct print asks nothing";
    return false;
  };
  EseguiStampaAghi({QStringLiteral("Totale <G>123</g>"), QStringLiteral("<X>")}, &e, 72, true, false, 0, 0);
  ASSERT_EQ(stato->Lavori.size(), 1);
  QByteArray atteso(
      "Totale \x1b"
      "E123\x1b"
      "F\r\n<X>");
  // Two lines are padded to 72 rows. The first of the 70 line ends closes the "<X>" row, the other
  // 69 are rows 3 to 71, and row 72 holds only Reset before its CR LF. With pitch 0 no pitch code
  // follows.
  atteso += QByteArray("\r\n").repeated(70) + "\x1b@\r\n";
  EXPECT_EQ(stato->Lavori.first().dati, atteso);
}

// Covers the route with neither flag set, where the pages dialog is the only one to appear.
TEST_F(DotMatrixPreviewTest, PrintingThroughTheDialogWithoutPreview) {
  // Not a preview: the dialog offers no selection, and the chosen printer
  // becomes the current one.
  Pagine(true, false, 0, 0, QStringLiteral("Aghi2"));
  EseguiStampaAghi(Righe(2), &e, 2, false, false, 0, 0);
  EXPECT_FALSE(selezioneOfferta);
  ASSERT_EQ(stato->Lavori.size(), 1);
  EXPECT_EQ(stato->Lavori.first().coda, QStringLiteral("Aghi2"));
  // The choice outlives the print, since later jobs go to the current printer; TearDown puts the
  // old one back.
  EXPECT_EQ(StampanteAghiCorrente(), QStringLiteral("Aghi2"));

  // Cancelling the dialog prints nothing.
  AntepAghiDialogs().ScegliPagine = [](QWidget*, int, bool, TXPagineAghi&) { return false; };
  EseguiStampaAghi(Righe(2), &e, 2, false, false, 0, 0);
  // Still the one job from the first call; the list was not cleared in between.
  EXPECT_EQ(stato->Lavori.size(), 1);
}

// Fails once at opening and once in the middle of the data. Both must give one message, leave the
// form usable and record no job.
TEST_F(DotMatrixPreviewTest, FailuresAreSaidAndThePreviewStaysOpen) {
  struct Case {
    const char* nome;
    bool rifiuta;
    int scritture;
  };
  for (const Case& c : {Case{"printer refuses to open", true, -1}, Case{"write fails after two lines", false, 2}}) {
    SCOPED_TRACE(c.nome);
    messages->Clear();
    // Both settings are written in every round because stato is shared: the refusal of the first
    // case would otherwise hide the write failure of the second.
    stato->RifiutaApertura = c.rifiuta;
    stato->ScrittureConsentite = c.scritture;
    Pagine(true, false, 0, 0);
    bool aperta = false;
    AntepAghiDialogs().Run = [&](TfXAntepAghi& f) {
      f.show();
      f.sendprinter->click();
      // Must be read before reject(), which closes the form. A result of 0 is also what Rejected
      // gives, so visibility is needed to tell an open form from a cancelled one.
      aperta = f.isVisible() && f.result() == 0;
      f.reject();
      return f.result();
    };
    EseguiStampaAghi(Righe(5), &e, 72, false, true, 0, 0);
    EXPECT_TRUE(aperta);
    EXPECT_TRUE(stato->Lavori.isEmpty()) << "no job, not even half of one";
    // Stops here if there is no message, because first() and front() below need one.
    ASSERT_EQ(Texts().size(), 1);
    EXPECT_TRUE(Texts().first().startsWith(QStringLiteral("Impossibile inviare la stampa alla stampante Aghi1: ")))
        << Texts().first().toStdString();
    EXPECT_EQ(messages->Shown().front().icon, TMessageIcon::Exclamation);
  }
}

// An empty list still previews as one page of 10 blank rows, but neither the print button nor a
// direct print sends a job, and neither shows a message.
TEST_F(DotMatrixPreviewTest, APrintOfNoLines) {
  Pagine(true, false, 0, 0);
  QString numero;
  int lines = -1;
  AntepAghiDialogs().Run = [&](TfXAntepAghi& f) {
    numero = f.PageNum->text();
    lines = f.reAnteprima->document()->blockCount();
    f.sendprinter->click();
    return int(QDialog::Rejected);
  };
  EseguiStampaAghi({}, &e, 10, false, true, 0, 0);
  EXPECT_EQ(numero, QStringLiteral("Pagina: 1 di 1"));
  EXPECT_EQ(lines, 10);
  EXPECT_EQ(pagineOfferte, -1) << "the print action does nothing";
  EseguiStampaAghi({}, &e, 10, true, false, 0, 0);
  EXPECT_TRUE(stato->Lavori.isEmpty());
  EXPECT_TRUE(messages->Shown().empty());
}

// Follows one print through saving, reopening in another form, printing and opening from the spool
// list. The tags must survive in the stored text, since the codes are put in only when printing.
TEST_F(DotMatrixPreviewTest, SavedAndOpenedAgain) {
  const QString kpa = XSpool().PathPrivata + QStringLiteral("Bolla.kpa");
  QStringList pagine;
  AntepAghiDialogs().Run = [&](TfXAntepAghi& f) {
    Spool(QStringLiteral("Bolla"));
    f.Salvaconnome1->trigger();
    // Uses the form's own page field as the counter, so after the loop it stands one past the last
    // page.
    for (f.Pagina = 1; f.Pagina <= f.TotalePagine; ++f.Pagina) {
      f.MostraPagina();
      pagine << f.reAnteprima->toPlainText();
    }
    return int(QDialog::Rejected);
  };
  EseguiStampaAghi(Righe(100, QStringLiteral("Città <G>")), &e, 72, false, true, 1, 2);
  ASSERT_TRUE(QFile::exists(kpa));
  XIniText def;
  ASSERT_TRUE(def.LoadFromFile(FileDefinizioneAghi(kpa)));
  // The rows a page are stored beside the text; without them the reopened print could not be cut
  // into the same pages.
  EXPECT_EQ(def.ReadInteger(QStringLiteral("Definizione"), QStringLiteral("Righe"), 0), 72);
  struct Codice {
    const char* chiave;
    const char* valore;
  };
  for (const Codice& c : {Codice{"Set10CPI", "1B50"}, Codice{"Set12CPI", "1B4D"}, Codice{"Set17CPI", "0F"},
                          Codice{"Reset", "1B40"}, Codice{"SetGrassetto", "1B45"}, Codice{"ResetGrassetto", "1B46"},
                          Codice{"SetSottolineato", "1B2D31"}, Codice{"ResetSottolineato", "1B2D30"}})
    EXPECT_EQ(def.ReadString(QStringLiteral("Emulazione"), QLatin1String(c.chiave)), QLatin1String(c.valore))
        << c.chiave;

  // Opened in an empty preview: the same pages; printed with no pitch, so no
  // start code and Reset alone at the end.
  QStringList riaperte;
  // Gets neither lines nor emulation from the test, so what it shows and prints comes from the two
  // stored files.
  TfXAntepAghi vuota;
  Spool(QStringLiteral("Bolla"));
  vuota.mnuApri->trigger();
  for (vuota.Pagina = 1; vuota.Pagina <= vuota.TotalePagine; ++vuota.Pagina) {
    vuota.MostraPagina();
    riaperte << vuota.reAnteprima->toPlainText();
  }
  EXPECT_EQ(riaperte, pagine);
  EXPECT_TRUE(riaperte.first().startsWith(QStringLiteral("Città 1\n")));
  // The loop above left Pagina at TotalePagine + 1; this returns it to a real page before
  // printing.
  vuota.Pagina = 1;
  Pagine(false, false, 1, 1);
  vuota.sendprinter->click();
  ASSERT_EQ(stato->Lavori.size(), 1);
  const QByteArray dati = stato->Lavori.first().dati;
  // ESC E shows that both the <G> tag and its stored code came back from disk. The line starts
  // with its text, not with ESC M, although it was saved from a preview with a start pitch.
  EXPECT_TRUE(
      dati.startsWith("Citt\xe0 \x1b"
                      "E1\r\n"))
      << dati.left(20).toHex().constData();
  EXPECT_TRUE(dati.endsWith("\x1b@\r\n"));
  // One line end for each row of the single page asked for.
  EXPECT_EQ(dati.count("\r\n"), 72);

  // The stored print from the spool, as the main window opens it.
  SpoolDialogs().Run = [](TfXDlgSpool& d) {
    // "Bolla" is the only print saved in this test, so the first entry is the right one.
    d.ElencoFile->setCurrentItem(d.ElencoFile->topLevelItem(0));
    d.idOKClick();
    return d.result();
  };
  QString numero;
  AntepAghiDialogs().Run = [&](TfXAntepAghi& f) {
    numero = f.PageNum->text();
    return int(QDialog::Rejected);
  };
  ApriStampaSpool(nullptr);
  EXPECT_EQ(numero, QStringLiteral("Pagina: 1 di 2"));
}

// The same faults are met in two ways: AnteprimaFileSpool throws them to its caller, while the
// form's menu action turns them into a message.
TEST_F(DotMatrixPreviewTest, DefinitionFilesMissingOrInvalid) {
  const QString kpa = XSpool().PathPrivata + QStringLiteral("Vecchia.kpa");
  QFile f(kpa);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("Riga\r\n");
  f.close();
  struct Case {
    const char* definizione;  // nullptr: no file
    const char* messaggio;
  };
  // The order counts: the first case needs the definition file to be absent, and the second then
  // writes one, with zero rows a page, which cannot divide a print into pages.
  const Case cases[] = {
      {nullptr, "File di definizione della stampa non trovato!"},
      {"[Definizione]\r\nRighe=0\r\n", "File di definizione della stampa non valido!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.messaggio);
    if (c.definizione) {
      QFile d(FileDefinizioneAghi(kpa));
      ASSERT_TRUE(d.open(QIODevice::WriteOnly));
      d.write(c.definizione);
    }
    try {
      AnteprimaFileSpool(kpa);
      ADD_FAILURE() << "no error";
    } catch (const XException& ex) {
      EXPECT_EQ(ex.Message(), QString::fromUtf8(c.messaggio));
    }
    // The preview's "Apri" says it and keeps what it shows.
    messages->Clear();
    TfXAntepAghi form;
    // Gives the form something to lose, so a failed open that cleared or replaced the lines would
    // show.
    form.ImpostaRighe({QStringLiteral("prima")}, 5, true);
    Spool(QStringLiteral("Vecchia"));
    form.mnuApri->trigger();
    EXPECT_EQ(Texts(), QStringList{QString::fromUtf8(c.messaggio)});
    EXPECT_EQ(form.FFile.first(), QStringLiteral("prima"));
  }
}

// A stored print is a pair of files, the text and its definition, and deleting the single list
// entry must remove both.
TEST_F(DotMatrixPreviewTest, DeletingFromTheSpoolListRemovesBothFiles) {
  AntepAghiDialogs().Run = [&](TfXAntepAghi& f) {
    Spool(QStringLiteral("Da togliere"));
    f.Salvaconnome1->trigger();
    return int(QDialog::Rejected);
  };
  EseguiStampaAghi(Righe(3), &e, 72, false, true, 0, 0);
  const QString kpa = XSpool().PathPrivata + QStringLiteral("Da togliere.kpa");
  ASSERT_TRUE(QFile::exists(kpa));
  ASSERT_TRUE(QFile::exists(FileDefinizioneAghi(kpa)));
  // Queued before the deletion, which asks for confirmation through the message presenter.
  messages->QueueAnswer(mrYes);
  TfXDlgSpool d;
  d.Imposta(QString(), stApri, ptAghi, XSpool().PathPrivata, XSpool().PathPubblica);
  // Fills the list from the chosen folder; the pair of files appears as one entry.
  d.CambiaPath();
  ASSERT_EQ(d.ElencoFile->topLevelItemCount(), 1);
  d.ElencoFile->setCurrentItem(d.ElencoFile->topLevelItem(0));
  d.mnuEliminaStampaClick();
  EXPECT_FALSE(QFile::exists(kpa));
  EXPECT_FALSE(QFile::exists(FileDefinizioneAghi(kpa)));
  EXPECT_EQ(d.ElencoFile->topLevelItemCount(), 0);
}

TEST(DotMatrixSpoolFolder, ThePrivateFolderIsCreatedOwnerOnly) {
  QTemporaryDir home;
  const QString folder = home.filePath(QStringLiteral("spool/utente"));
  // Taken before the call because ImpostaSpoolPrivata works on the global folders and this test
  // has no fixture to restore them.
  const TXSpool saved = XSpool();
  EXPECT_EQ(ImpostaSpoolPrivata(folder, QString(), QString()), folder + QStringLiteral("/Spool/"));
  EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/Spool")).isDir());
  // Masks out the owner's bits and requires the six group and other bits to be clear, so a umask
  // that leaves any of them set would fail here.
  EXPECT_EQ(QFileInfo(folder + QStringLiteral("/Spool")).permissions() &
                (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther | QFile::ExeGroup |
                 QFile::ExeOther),
            QFile::Permissions());
  XSpool() = saved;
}

TEST(DotMatrixCups, NoServerFailsWithTheWarning) {
  // No CUPS server listens there: the open fails and is said.
  qputenv("CUPS_SERVER", "127.0.0.1:9");
  const auto saved = RawPrinterFactory();
  // Here the real CUPS printer is wanted, not the recording one.
  RawPrinterFactory() = [] { return CreaStampanteCups(); };
  try {
    // Called directly, the print throws; it is the preview that turns the exception into a
    // message.
    StampaRaw({QByteArray("x")}, QStringLiteral("NessunaCoda"));
    ADD_FAILURE() << "no error";
  } catch (const XException& ex) {
    EXPECT_TRUE(ex.Message().startsWith(QStringLiteral("Impossibile inviare la stampa alla stampante NessunaCoda: ")))
        << ex.Message().toStdString();
  }
  // A queue that cannot be found gives an empty port, not an exception.
  EXPECT_EQ(PortaStampante(QStringLiteral("NessunaCoda")), QString());
  RawPrinterFactory() = saved;
}

}  // namespace
