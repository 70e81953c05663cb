// The print-to component on a report of the company database: which way a
// print goes, the temporary archive that every laser print passes through, the
// archiving hook and the printer without printers.

#include "PdfCheck.h"
#include "framework/data/XErrors.h"
#include "framework/printing/XCancelDialog.h"
#include "framework/printing/ZT4ReportB.h"
#include "framework/shell/KMessages.h"
#include "support/CompanyDatabase.h"

#include <QDir>
#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavotest;

namespace {

// The smallest report that fills several pages: a title and two columns over TmpRighe. The fixture
// creates that table, and the query runs only when a test opens `qMain`, so open it before
// printing.
class TfXzqvStampaRighe : public TfZT4ReportB {
  Q_OBJECT
 public:
  explicit TfXzqvStampaRighe(QObject* owner = nullptr) : TfZT4ReportB(owner) {
    ppTitolo->Caption = QStringLiteral("Righe di prova");
    qMain->SetSQL({QStringLiteral("SELECT Riga, Descrizione FROM TmpRighe ORDER BY Riga")});
    auto* riga = ppDetailBand->Add<TXDBText>(QStringLiteral("Riga"), QRectF(0, 0, 20, 4.2));
    riga->DataField = QStringLiteral("Riga");
    auto* descr = ppDetailBand->Add<TXDBText>(QStringLiteral("Descrizione"), QRectF(25, 0, 100, 4.2));
    descr->DataField = QStringLiteral("Descrizione");
  }
};

class Stampanti : public IXPrinterList {
 public:
  explicit Stampanti(QStringList n) : names(std::move(n)) {}
  QStringList names;
  QStringList Names() const override { return names; }
  // With no printers `value(0)` gives an empty name instead of reading past the end, which the
  // test without printers relies on.
  QString DefaultName() const override { return names.value(0); }
};

// The archiving object of a document print, as a stand-in.
class Archivio : public TXVirtualStampaArchDoc {
 public:
  bool attivo = true;
  QString ricevuto;
  int pagine = 0;
  // Loads the archive during the call, because the print deletes the file before Esegui returns.
  // Afterwards `ricevuto` is just a name and `pagine` the only trace of the content.
  void EseguiArchiviazione(const QString& raf) override {
    ricevuto = raf;
    TXPageArchive a;
    a.Load(raf);
    pagine = a.PageCount();
  }

 protected:
  bool GetAttivo() const override { return attivo; }
  void SetAttivo(bool v) override { attivo = v; }
};

// What reached the devices.
struct Devices {
  // The print tests tell by these counters which way a print went: a preview raises one, printer
  // output the other, and archiving neither.
  int previews = 0, printed = 0;
  QStringList previewTexts;
  QString previewArchive;
  bool dialogShown = false;
  QString pdf;
};

class PrintToTest : public CompanyDatabaseTest {
 protected:
  void SetUp() override {
    CompanyDatabaseTest::SetUp();
    if (!company) return;
    company->ExecSQL(QStringLiteral("CREATE TABLE TmpRighe (Riga INTEGER, Descrizione VARCHAR(40))"));
    // With fields 4.2 high, 150 rows need 630 of height, so the report runs on to further pages.
    // The tests that ask for at least two pages depend on it.
    for (int i = 1; i <= 150; ++i)
      company->ExecSQL(QStringLiteral("INSERT INTO TmpRighe (Riga, Descrizione) VALUES (:R, :D)"),
                       {{"R", i}, {"D", QStringLiteral("Articolo %1").arg(i)}});
    previousTmp_ = qgetenv("TMPDIR");
    // Temporary archives now land in this test's own folder, so Rimasti can demand an empty list
    // without meeting the files of other programs.
    qputenv("TMPDIR", tmp_.path().toLocal8Bit());
    // "Laser" is first and so the default; "Ufficio", at index 1, lets a test show that the chosen
    // printer is used and not the default.
    Printers().SetList(std::make_shared<Stampanti>(QStringList{QStringLiteral("Laser"), QStringLiteral("Ufficio")}));
    messages_ = std::make_shared<TRecordingMessagePresenter>();
    previousMessages_ = SetMessagePresenter(messages_);
    // A copy of the whole set of hooks. TearDown assigns it back in one go, so a test may replace
    // any of them without cleaning up itself.
    saved_ = ReportDevices();
    d_.pdf = tmp_.filePath(QStringLiteral("stampante.pdf"));
    ReportDevices().Preview = [this](const TXPageArchive& a, const TXPreviewSource& s) {
      ++d_.previews;
      // Keeps the texts of the first page only, which is where the title is looked for.
      d_.previewTexts = a.Texts(0);
      d_.previewArchive = s.archiveFileName;
    };
    ReportDevices().PrintDialog = [this](QPrinter&) {
      d_.dialogShown = true;
      return true;
    };
    ReportDevices().PrintOut = [this](const TXPageArchive& a, QPrinter& p) {
      ++d_.printed;
      // The real drawing code runs, only its target changes. Format and file name must be set
      // before drawing starts, since QPrinter does not take such changes while it is active.
      p.setOutputFormat(QPrinter::PdfFormat);
      p.setOutputFileName(d_.pdf);
      PrintArchiveToPrinter(a, p);
    };
  }
  void TearDown() override {
    if (company) {
      // The hooks capture `this`, so they are taken out before the fixture is destroyed.
      ReportDevices() = saved_;
      SetMessagePresenter(previousMessages_);
      Printers().SetList(std::make_shared<TQtPrinterList>());
      qputenv("TMPDIR", previousTmp_);
    }
    CompanyDatabaseTest::TearDown();
  }
  // The "raf" files left in the temporary folder.
  QStringList Rimasti() const { return QDir(tmp_.path()).entryList({QStringLiteral("raf*")}, QDir::Files); }

  QTemporaryDir tmp_;
  QByteArray previousTmp_;
  std::shared_ptr<TRecordingMessagePresenter> messages_;
  std::shared_ptr<IMessagePresenter> previousMessages_;
  TXReportDevices saved_;
  Devices d_;
};

TEST_P(PrintToTest, PreviewEvenWhenTheAssociationPrintsDirectly) {
  if (!company) return;
  TfXzqvStampaRighe m;
  m.qMain->Open();
  m.StampaSu->StampaDiretta = true;
  m.InitReport(nullptr);
  // The first argument asks for a preview and wins over StampaDiretta. The flag itself must
  // survive the call, as checked below.
  m.StampaSu->Esegui(true, false);
  EXPECT_EQ(d_.previews, 1);
  EXPECT_EQ(d_.printed, 0);
  EXPECT_TRUE(m.StampaSu->StampaDiretta);
  EXPECT_TRUE(d_.previewTexts.contains(QStringLiteral("Righe di prova")));
  // Only the name can be tested: the preview was handed a "raf" file, and that file is already
  // gone when Esegui returns.
  EXPECT_TRUE(QFileInfo(d_.previewArchive).fileName().startsWith(QLatin1String("raf")));
  EXPECT_TRUE(Rimasti().isEmpty()) << Rimasti().join(' ').toStdString();
  // The report's own device settings are given back.
  EXPECT_EQ(m.ppReport->DeviceType, QStringLiteral("Screen"));
}

TEST_P(PrintToTest, WithoutTheDialogAPrintPreviewsAndTheDialogTakesOverWhenInstalled) {
  if (!company) return;
  TfXzqvStampaRighe m;
  m.qMain->Open();
  // Neither a preview nor a direct print is asked for and no dialog is installed, so the call
  // falls back to the preview. InitReport is not needed beforehand.
  m.StampaSu->Esegui(false, false);
  EXPECT_EQ(d_.previews, 1);
  bool dialogo = false, anteprimaDef = false;
  SetStampaSuDialogo([&](TXStampaSu&, bool def) {
    dialogo = true;
    anteprimaDef = def;
  });
  // The second argument reaches the dialog as its preview default. The installed dialog decides
  // alone what happens, so the preview count stays at 1.
  m.StampaSu->Esegui(false, true);
  // The dialog is set apart from the hooks that TearDown restores and refers to locals of this
  // test, so it is removed here.
  SetStampaSuDialogo(nullptr);
  EXPECT_TRUE(dialogo);
  EXPECT_TRUE(anteprimaDef);
  EXPECT_EQ(d_.previews, 1);
}

TEST_P(PrintToTest, DirectPrintGoesToThePrinterWithoutDialog) {
  if (!company) return;
  TfXzqvStampaRighe m;
  m.qMain->Open();
  m.InitReport(nullptr);
  // The choice counts from 0, so 1 is "Ufficio", the name expected in the printer set-up after the
  // print.
  Printers().SetCurrentIndex(1);
  m.StampaSu->StampaDiretta = true;
  m.StampaSu->Esegui(false, false);
  EXPECT_EQ(d_.printed, 1);
  EXPECT_FALSE(d_.dialogShown);
  EXPECT_EQ(m.ppReport->PrinterSetup.PrinterName, QStringLiteral("Ufficio"));
  EXPECT_TRUE(Rimasti().isEmpty());
  // The report's pages through QPrinter into a PDF: 150 rows, texts and ink.
  ASSERT_GE(PdfPageCount(d_.pdf), 2);
  const QString text = PdfText(d_.pdf);
  // "Articolo 150" is the last row and shows that the print ran to its end. "Articolo 1" alone
  // would also be found inside "Articolo 10". "Pagina:" is not set by this report and comes from
  // its base class.
  for (const char* t : {"Righe di prova", "Articolo 1", "Articolo 150", "Pagina:"})
    EXPECT_TRUE(text.contains(QLatin1String(t))) << t;
  const QImage page = PdfPageImage(d_.pdf, 1, 50);
  ASSERT_FALSE(page.isNull());
  int ink = 0;
  // Counts the pixels darker than mid grey. Text can be found in a PDF whose page looks blank, so
  // this checks that something was really drawn; an empty page would give 0.
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) ink += qGray(page.pixel(x, y)) < 128;
  EXPECT_GT(ink, 200);
}

TEST_P(PrintToTest, ArchivingTakesTheArchiveAndNoWindowOpens) {
  if (!company) return;
  TfXzqvStampaRighe m;
  m.qMain->Open();
  Archivio archivio;
  // An active archiving object takes the print before the choice between preview and printer, so
  // both counters stay at 0.
  m.StampaSu->XStampaArchDoc = &archivio;
  m.StampaSu->Esegui(false, false);
  EXPECT_EQ(d_.previews, 0);
  EXPECT_EQ(d_.printed, 0);
  EXPECT_GE(archivio.pagine, 2);
  EXPECT_TRUE(QFileInfo(archivio.ricevuto).fileName().startsWith(QLatin1String("raf")));
  EXPECT_TRUE(Rimasti().isEmpty());
  // Inactive: the ordinary way again.
  archivio.attivo = false;
  // The object is still attached but now inactive, and the same call ends in the preview as if it
  // were not there.
  m.StampaSu->Esegui(false, false);
  EXPECT_EQ(d_.previews, 1);
}

TEST_P(PrintToTest, NoPrinterStopsOnlyThePrinter) {
  if (!company) return;
  Printers().SetList(std::make_shared<Stampanti>(QStringList{}));
  TfXzqvStampaRighe m;
  m.qMain->Open();
  // A preview needs no printer, so the empty list does not stop it.
  m.StampaSu->Esegui(true, false);
  EXPECT_EQ(d_.previews, 1);
  m.StampaSu->StampaDiretta = true;
  try {
    m.StampaSu->Esegui(false, false);
    ADD_FAILURE() << "no exception";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Nessuna stampante installata: per stampare su file PDF sceglierlo in "
                                          "\"Imposta stampante...\" del menu File."));
  }
  EXPECT_EQ(d_.printed, 0);
  // The direct print flag must also survive a print that ends in an exception.
  EXPECT_TRUE(m.StampaSu->StampaDiretta);
  // The printer output itself, without the test's output, says the same.
  ReportDevices().PrintOut = nullptr;
  TXPageArchive one;
  one.pages.push_back({});
  try {
    PrintArchiveOnPrinter(one, TXPrinterSetup(), false, false);
    ADD_FAILURE() << "no exception";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), MessaggioStampanteNonTrovata());
  }
  EXPECT_TRUE(Rimasti().isEmpty());
}

TEST_P(PrintToTest, FailuresAndCancelsLeaveNoArchive) {
  if (!company) return;
  TfXzqvStampaRighe m;
  m.qMain->Open();
  // A preview that fails.
  ReportDevices().Preview = [](const TXPageArchive&, const TXPreviewSource&) {
    throw XException(QStringLiteral("anteprima rotta"));
  };
  // The error has to reach the caller, and the archive made for the preview must be deleted on
  // this way out too.
  EXPECT_THROW(m.StampaSu->Esegui(true, false), XException);
  EXPECT_TRUE(Rimasti().isEmpty());
  // The base archiving object fails on every use.
  TXVirtualStampaArchDoc base;
  m.StampaSu->XStampaArchDoc = &base;
  try {
    // The message names "Attivo", so reading that property is what fails first. Archiving is never
    // reached from here, which is why it is called directly afterwards.
    m.StampaSu->Esegui(false, false);
    ADD_FAILURE();
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Proprietà virtuale \"Attivo\" non valida o non implementata."));
  }
  EXPECT_THROW(base.EseguiArchiviazione(QStringLiteral("x")), XException);
  // Left attached, the base object would make the next print fail on "Attivo" before it could be
  // cancelled.
  m.StampaSu->XStampaArchDoc = nullptr;
  // A print the user stops in the cancel dialog: a silent abort, nothing left.
  struct Stop : IXPrintProgress {
    // The list belongs to the test, because the progress object is handed over to the print and
    // the texts are read after it.
    QStringList* texts;
    void Progress(const QString& t) override { texts->push_back(t); }
    // With one text the print goes on, with two it counts as cancelled: "Stampo la pagina 1" is
    // shown first and the stop comes at the text after it.
    bool Cancelled() const override { return texts->size() >= 2; }
  };
  QStringList texts;
  ReportDevices().CancelDialog = [&](const QString&, bool) -> std::unique_ptr<IXPrintProgress> {
    auto s = std::make_unique<Stop>();
    s->texts = &texts;
    return s;
  };
  // Replaces the failing preview from above with one that counts, so a count of 0 shows that the
  // cancelled print never got as far as the preview.
  ReportDevices().Preview = [this](const TXPageArchive&, const TXPreviewSource&) { ++d_.previews; };
  // A cancel arrives as EAbort, not as the XException of a real failure, so callers can keep
  // silent about it.
  EXPECT_THROW(m.StampaSu->Esegui(true, false), EAbort);
  EXPECT_EQ(d_.previews, 0);
  EXPECT_EQ(texts.value(0), QStringLiteral("Stampo la pagina 1"));
  EXPECT_TRUE(Rimasti().isEmpty());
}

TEST_P(PrintToTest, DotMatrixModeRefuses) {
  if (!company) return;
  TfXzqvStampaRighe m;
  // The refusal comes even though a preview is asked for, and `qMain` can stay closed because no
  // page is produced.
  m.StampaSu->Aghi = true;
  try {
    m.StampaSu->Esegui(true, false);
    ADD_FAILURE();
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Oggetto StampaAghi non assegnato!"));
  }
  EXPECT_EQ(d_.previews, 0);
  // 4095 is 2 to the 12th minus 1, so the twelve lowest bits are all set. A print type added to
  // the full set changes this number.
  EXPECT_EQ(TXTipiStampa::Tutti().Bits(), 4095);
  EXPECT_TRUE(m.StampaSu->TipiStampa.Contains(tsXML));
  EXPECT_TRUE(m.StampaSu->EsportaDati);
}

TAVO_INSTANTIATE_BACKENDS(PrintToTest);

}  // namespace

#include "PrintToTest.moc"
