// The export devices: which outputs row 0 of ExportDevices turns on, the
// page range of each output read back from the file, and the preview's
// export form.

#include "framework/printing/XPrintDevices.h"
#include "framework/printing/XPrintExport.h"
#include "framework/printing/XPrintPreview.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/XFolders.h"
#include "support/TestLoginDatabase.h"
#include "tests/framework/printing/PdfCheck.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>

using namespace tavotest;

namespace {

// Five pages; page n holds "Pagina n" and, on one line, "Riga", "n" and "fine".
TXPageArchive CinquePagine() {
  TXPageArchive a;
  a.documentName = QStringLiteral("Elenco agenti");
  for (int p = 1; p <= 5; ++p) {
    TXArchivePage page;
    TXDrawItem title;
    title.rect = QRectF(20, 20, 80, 6);
    title.text = QStringLiteral("Pagina %1").arg(p);
    // All three texts start as copies of the title item, so whatever fields are not set again
    // below, such as the kind, stay equal and only place and text differ.
    TXDrawItem left = title, middle = title, right = title;
    left.rect = QRectF(20, 40, 30, 5);
    left.text = QStringLiteral("Riga");
    right.rect = QRectF(120, 40.4, 30, 5);  // a little lower, still the same line
    right.text = QStringLiteral("fine");
    middle.rect = QRectF(70, 40, 30, 5);
    middle.text = QString::number(p);
    TXDrawItem line;
    line.kind = TXDrawKind::Line;
    line.rect = QRectF(20, 50, 170, 0);
    // The items go in out of reading order, right before middle before left, with a drawn line
    // among them. The text test still expects "Riga 4 fine", so it passes only if the export
    // orders items by position and not by their place in this list.
    page.items = {title, right, line, middle, left};
    a.pages.push_back(page);
  }
  return a;
}

// Gives back an empty array both when the archive cannot be opened and when it has no such entry.
// A check that some text is absent would therefore hold for a file that was never written, so pair
// it with a check that other text is present.
QByteArray ZipEntry(const QString& file, const char* name) {
  int err = 0;
  zip_t* z = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &err);
  if (!z) return {};
  QByteArray out;
  if (zip_file_t* f = zip_fopen(z, name, 0)) {
    char buf[4096];
    zip_int64_t n;
    while ((n = zip_fread(f, buf, sizeof buf)) > 0) out.append(buf, int(n));
    zip_fclose(f);
  }
  zip_close(z);
  return out;
}

// Swaps process-wide hooks for recording ones and puts them back in TearDown. Each test gets a
// connection to its own login database, a five-page archive on disk, and lists of the messages
// shown and the files opened.
class PrintDevicesTest : public DatabaseTest {
 protected:
  void SetUp() override {
    SetUpFromTemplate(LoginTemplate());
    // Without a database nothing below is changed. `login` stays null, the tests skip on `db`, and
    // TearDown takes the null `login` as the sign that there is nothing to put back.
    if (!db) return;
    login = ConnectLoginDatabase(*db);
    messages = std::make_shared<TRecordingMessagePresenter>();
    previous_ = SetMessagePresenter(messages);
    opened.clear();
    // Stands in for opening the finished file in another program: the name is recorded and success
    // reported. The lambda holds `this`, so TearDown has to clear the hook before the fixture
    // goes.
    PrintDevicesHooks().ApriFile = [this](const QString& f) {
      opened << f;
      return true;
    };
    // A failed assertion leaves only SetUp. TearDown still runs, and since `login` is set by now
    // it restores the presenter and the hook.
    ASSERT_TRUE(dir.isValid());
    raf = dir.filePath(QStringLiteral("stampa.raf"));
    CinquePagine().Save(raf);
  }
  void TearDown() override {
    if (login) {
      // Runs before `login` is reset, because CreaPrintDevices was given the bare pointer. It is
      // also called after tests that never created the shared devices, so it has to accept having
      // nothing to free.
      LiberaPrintDevices();
      PrintDevicesHooks().ApriFile = nullptr;
      SetMessagePresenter(previous_);
    }
    // This connection was made from `*db`, so it is closed before the base class takes the
    // database down.
    login.reset();
    DatabaseTest::TearDown();
  }
  // Each argument fills the column of one output; an empty string leaves that output without a
  // device. The id is fixed at 0, so call it once per test and before the devices are initialised.
  void Row0(const QString& pdf, const QString& excel, const QString& word, const QString& html, const QString& text) {
    login->ExecSQL(QStringLiteral("INSERT INTO ExportDevices (IdExportDevices, AcrobatLibrary, ExcelLibrary, "
                                  "WordLibrary, HTMLLibrary, TextLibrary) VALUES (0, :p, :x, :w, :h, :t)"),
                   {{"p", pdf}, {"x", excel}, {"w", word}, {"h", html}, {"t", text}});
  }

  std::unique_ptr<TXDatabase> login;
  std::shared_ptr<TRecordingMessagePresenter> messages;
  std::shared_ptr<IMessagePresenter> previous_;
  QStringList opened;
  QTemporaryDir dir;
  QString raf;
};

TEST_P(PrintDevicesTest, RowZeroTurnsOnTheOutputs) {
  if (!db) GTEST_SKIP();
  TXPrintDevices none;
  // Asking before Initialize is an error, while an initialised object over a table without row 0
  // simply has no devices.
  EXPECT_THROW(none.DevicesCount(), XException);  // not initialised yet
  none.Initialize(login.get());
  EXPECT_EQ(none.DevicesCount(), 0);
  for (TMornavoType t : {etPDF, etExcel, etWord, etHTML, etTXT}) EXPECT_FALSE(none.GetActive(t));
  try {
    none.Print(raf, dir.filePath(QStringLiteral("x.pdf")), etPDF, false, 0, 0);
    FAIL() << "no device";
  } catch (const XException& e) {
    // The message holds the enumerator's own name, so renaming etPDF changes a text the user sees.
    EXPECT_EQ(e.Message(), QStringLiteral("Il device indicato \"etPDF\" non è stato trovato nel \"Print Devices\"."));
  }

  // Four values are filled in, but "Esporta" and "ESPORTA" differ only in case and count as one,
  // which leaves three devices: Esporta, Word and Testo. Word is counted although its output is
  // not active.
  Row0(QStringLiteral("Esporta"), QStringLiteral("ESPORTA"), QStringLiteral("Word"), QString(),
       QStringLiteral("Testo"));
  // A new object is needed here: `none` was initialised before the row existed.
  TXPrintDevices d;
  d.Initialize(login.get());
  EXPECT_EQ(d.DevicesCount(), 3);
  EXPECT_TRUE(d.GetActive(etPDF));
  EXPECT_TRUE(d.GetActive(etExcel));
  EXPECT_FALSE(d.GetActive(etWord));  // no device writes the word processor's format
  EXPECT_FALSE(d.GetActive(etHTML));
  EXPECT_TRUE(d.GetActive(etTXT));
  EXPECT_EQ(d.Device(etPDF), d.Device(etExcel));  // one value, one device object
  EXPECT_NE(d.Device(etPDF), d.Device(etTXT));
}

TEST_P(PrintDevicesTest, EachOutputHoldsThePagesAsked) {
  if (!db) GTEST_SKIP();
  Row0(QStringLiteral("E"), QStringLiteral("E"), QString(), QStringLiteral("E"), QStringLiteral("E"));
  TXPrintDevices& d = CreaPrintDevices(login.get());

  const QString pdf = dir.filePath(QStringLiteral("pagine.pdf"));
  // The range is inclusive and counted from 1, so 2 to 3 gives two pages. The checks below look at
  // the neighbours 1 and 4 as well, which would catch a range shifted by one on either side.
  ASSERT_TRUE(d.Print(raf, pdf, etPDF, false, 2, 3));
  EXPECT_EQ(PdfPageCount(pdf), 2);
  const QString text = PdfText(pdf);
  EXPECT_TRUE(text.contains(QStringLiteral("Pagina 2")));
  EXPECT_TRUE(text.contains(QStringLiteral("Pagina 3")));
  EXPECT_FALSE(text.contains(QStringLiteral("Pagina 1")));
  EXPECT_FALSE(text.contains(QStringLiteral("Pagina 4")));
  // Page 2 of the file is page 3 of the print, since the numbering starts again in the output.
  EXPECT_FALSE(PdfPageImage(pdf, 2, 30).isNull());

  const QString txt = dir.filePath(QStringLiteral("pagine.txt"));
  ASSERT_TRUE(d.Print(raf, txt, etTXT, true, 4, 0));  // to the last page
  QFile f(txt);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // With 4 as the first page and 0 as the last, pages 4 and 5 come out. Texts on one line are
  // joined by a space, "fine" at 40.4 joins those at 40, every line ends in CR LF, and the drawn
  // line leaves no trace.
  EXPECT_EQ(QString::fromUtf8(f.readAll()), QStringLiteral("Pagina 4\r\nRiga 4 fine\r\nPagina 5\r\nRiga 5 fine\r\n"));
  // Only the text file is listed: the PDF before it was printed with the open flag false.
  EXPECT_EQ(opened, QStringList{txt});

  const QString xlsx = dir.filePath(QStringLiteral("pagine.xlsx"));
  ASSERT_TRUE(d.Print(raf, xlsx, etExcel, false, 1, 1));
  // A workbook is a zip archive that keeps its cell texts in this one entry, so the range can be
  // checked without reading the sheets. The two positive checks also prove that the entry was
  // found, which gives the negative one its meaning.
  const QByteArray strings = ZipEntry(xlsx, "xl/sharedStrings.xml");
  EXPECT_TRUE(strings.contains("Pagina 1"));
  EXPECT_TRUE(strings.contains("fine"));
  EXPECT_FALSE(strings.contains("Pagina 2"));

  const QString htm = dir.filePath(QStringLiteral("pagine.htm"));
  // Zero at both ends means the whole print, hence five page blocks below.
  ASSERT_TRUE(d.Print(raf, htm, etHTML, false, 0, 0));
  QFile h(htm);
  ASSERT_TRUE(h.open(QIODevice::ReadOnly));
  const QByteArray html = h.readAll();
  EXPECT_EQ(html.count("class=\"pagina\""), 5);
  EXPECT_TRUE(html.contains("Pagina 5"));

  // A range outside the print: a warning, false, no file.
  const QString bad = dir.filePath(QStringLiteral("vuoto.pdf"));
  EXPECT_FALSE(d.Print(raf, bad, etPDF, false, 7, 9));
  EXPECT_FALSE(QFile::exists(bad));
  ASSERT_FALSE(messages->Shown().empty());
  // Only the start is compared, because the cause follows after the two carriage returns.
  EXPECT_TRUE(messages->Shown().back().text.startsWith(QStringLiteral("Errore in esportazione stampa: \r\r")));
}

TEST_P(PrintDevicesTest, AReportPrintLeavesNoArchive) {
  if (!db) GTEST_SKIP();
  Row0(QStringLiteral("E"), QString(), QString(), QString(), QString());
  TXPrintDevices& d = CreaPrintDevices(login.get());
  // This is the ordinary temporary folder, which may already hold "raf" files of other runs. The
  // test therefore compares the list before and after instead of expecting it to be empty.
  const QString temp = CartelleSpeciali().Temp();
  auto rafFiles = [&] { return QDir(temp).entryList({QStringLiteral("raf*")}, QDir::Files); };
  const QStringList before = rafFiles();
  TXReport report;
  TXBand* title = report.AddBand(TXBandKind::Title, 20);
  title->Add<TXLabel>(QStringLiteral("Titolo"), QRectF(0, 2, 120, 8))->Caption = QStringLiteral("Titolo della prova");
  const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
  ASSERT_TRUE(d.Print(report, pdf, etPDF, 0, 0));
  EXPECT_TRUE(PdfText(pdf).contains(QStringLiteral("Titolo della prova")));
  EXPECT_EQ(report.DeviceType, QStringLiteral("Screen"));  // the report's own settings come back
  EXPECT_EQ(rafFiles(), before);
  // The text column of row 0 is empty, so this print fails. The list is compared again because the
  // failing way must leave no archive either.
  EXPECT_THROW(d.Print(report, pdf, etTXT, 0, 0), XException);  // no text device
  EXPECT_EQ(rafFiles(), before);
}

TEST_P(PrintDevicesTest, PreviewExportsTheRangeTyped) {
  if (!db) GTEST_SKIP();
  Row0(QStringLiteral("E"), QStringLiteral("E"), QStringLiteral("W"), QString(), QStringLiteral("T"));
  CreaPrintDevices(login.get());
  RegistraEsportazioneAnteprima();
  const auto savedRun = PreviewDialogs().Run;
  QString fileChosen = dir.filePath(QStringLiteral("da anteprima.pdf"));
  QStringList offered;
  // Plays the user in place of the dialog's own loop: it reads what the form proposes, fills it in
  // and accepts. It captures locals by reference, so the saved runner has to be back before the
  // test returns.
  PreviewDialogs().Run = [&](QDialog& dlg) {
    auto* form = qobject_cast<TFXPrintExport*>(&dlg);
    // Another dialog is turned down and `offered` stays empty, so the comparison of the list
    // further down fails.
    if (!form) return int(QDialog::Rejected);
    for (int i = 0; i < form->cbTipoExport->count(); ++i) offered << form->cbTipoExport->itemText(i);
    // The proposed name comes from the archive's documentName plus the ending of the first export
    // type.
    EXPECT_TRUE(form->edNomeFile->text().endsWith(QStringLiteral("Elenco agenti.pdf")));
    EXPECT_EQ(form->edDaPagina->value(), 1);
    EXPECT_EQ(form->edAPagina->value(), 5);
    form->cbTipoExport->setCurrentIndex(1);  // "Excel": the name follows
    EXPECT_TRUE(form->edNomeFile->text().endsWith(QStringLiteral(".xlsx")));
    form->cbTipoExport->setCurrentIndex(0);
    // Set after the last change of type, because choosing a type rewrites the name.
    form->edNomeFile->setText(fileChosen);
    form->edDaPagina->setValue(2);
    form->edAPagina->setValue(3);
    form->ckVisualizza->setChecked(false);
    return int(QDialog::Accepted);
  };
  {
    // The inner block destroys the preview while the runner and the export registration are still
    // in place.
    TppXPrintPreview preview;
    preview.Init(CinquePagine(), TXPreviewSource{});
    EXPECT_TRUE(preview.sbExport->isEnabled());
    preview.mnuEsportaClick();
  }
  PreviewDialogs().Run = savedRun;
  RimuoviEsportazioneAnteprima();
  // The Word column is filled in too, yet it is not offered: the list follows the active outputs,
  // not the filled columns.
  EXPECT_EQ(offered, (QStringList{"Acrobat", "Excel", "File di testo"}));
  EXPECT_EQ(PdfPageCount(fileChosen), 2);
  ASSERT_FALSE(messages->Shown().empty());
  EXPECT_EQ(messages->Shown().back().text, QStringLiteral("Esportazione terminata"));
  EXPECT_TRUE(opened.isEmpty());
}

TEST_P(PrintDevicesTest, WithoutDevicesThePreviewCannotExport) {
  if (!db) GTEST_SKIP();
  // No row 0 is inserted, so the devices exist but are empty. The export is registered all the
  // same, which shows that registration alone does not enable the button or the menu entry.
  CreaPrintDevices(login.get());
  RegistraEsportazioneAnteprima();
  TppXPrintPreview preview;
  preview.Init(CinquePagine(), TXPreviewSource{});
  EXPECT_FALSE(preview.sbExport->isEnabled());
  EXPECT_FALSE(preview.mnuEsporta->isEnabled());
  RimuoviEsportazioneAnteprima();
}

TAVO_INSTANTIATE_BACKENDS(PrintDevicesTest);

}  // namespace
