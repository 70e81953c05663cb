// A report in code on the company database, printed to PDF and to the page
// archive, read back with poppler.

#include "PdfCheck.h"
#include "framework/data/XErrors.h"
#include "framework/printing/ZT4ReportB.h"
#include "framework/shell/KUTFunctions.h"
#include "support/CompanyDatabase.h"
#include "support/TestLoginDatabase.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavotest;

namespace {

// Prints a grouped sales report, laid out entirely in its constructor, and checks paging, sums,
// positions and pixels of what comes out. The fixture creates and fills TmpVendite, fixes the
// user's date and supplies the company name, so the expected texts are known in advance. The
// report cases open qMain first, then call InitReport, then print or render. The last case needs
// no database and checks how a page archive deals with files it cannot read.
class TfXzqvStampaVendite : public TfZT4ReportB {
  Q_OBJECT
 public:
  explicit TfXzqvStampaVendite(QObject* owner = nullptr) : TfZT4ReportB(owner) {
    ppTitolo->Caption = QStringLiteral("Vendite per dispositivo");
    // The rows must arrive sorted by device: the group breaks when the field changes, so mixed
    // rows would give several headers and partial sums for one device.
    qMain->SetSQL({QStringLiteral("SELECT Dispositivo, Riga, Importo FROM TmpVendite ORDER BY Dispositivo, Riga")});
    // Heights are in millimetres. The 45 rows take 247.5 and three groups of 6 + 6 add 36,
    // together 283.5; with title and footer this exceeds the 284.3 printable on A4, hence the two
    // pages expected below.
    ppDetailBand->Height = 5.5;
    auto* riga = ppDetailBand->Add<TXDBText>(QStringLiteral("Riga"), QRectF(10, 0.5, 20, 4.5));
    riga->DataField = QStringLiteral("Riga");
    auto* importo = ppDetailBand->Add<TXDBText>(QStringLiteral("Importo"), QRectF(120, 0.5, 40, 4.5));
    importo->DataField = QStringLiteral("Importo");
    // Positive and negative patterns, separated by the semicolon. The output uses Italian
    // separators, so 1234.5 prints as 1.234,50.
    importo->DisplayFormat = QStringLiteral("#,0.00;-#,0.00");
    importo->Alignment = Qt::AlignRight | Qt::AlignTop;
    gruppo = ppReport->AddGroup(QStringLiteral("Dispositivo"), 6, 6);
    auto* intestazione = gruppo->Header->Add<TXLabel>(QString(), QRectF(0, 0.5, 30, 5));
    intestazione->Caption = QStringLiteral("Dispositivo");
    intestazione->Font.bold = true;
    auto* codice = gruppo->Header->Add<TXDBText>(QStringLiteral("Codice"), QRectF(30, 0.5, 30, 5));
    codice->DataField = QStringLiteral("Dispositivo");
    codice->Font.bold = true;
    auto* totale = gruppo->Footer->Add<TXLabel>(QString(), QRectF(80, 0.5, 30, 5));
    totale->Caption = QStringLiteral("Totale");
    auto* somma = gruppo->Footer->Add<TXDBCalc>(QStringLiteral("Somma"), QRectF(120, 0.5, 40, 5));
    somma->DataField = QStringLiteral("Importo");
    somma->DisplayFormat = QStringLiteral("#,0.00;-#,0.00");
    // Restarts the sum for each device. Without it the footer of D02 would carry on from D01 and
    // show 1.384,50 instead of 150,00.
    somma->ResetGroup = gruppo;
    somma->Alignment = Qt::AlignRight | Qt::AlignTop;
  }
  TXReportGroup* gruppo = nullptr;
};

class ReportPdfTest : public CompanyDatabaseTest {
 protected:
  void SetUp() override {
    CompanyDatabaseTest::SetUp();
    if (!company) return;
    company->ExecSQL(
        QStringLiteral("CREATE TABLE TmpVendite (Dispositivo VARCHAR(10), Riga INTEGER, Importo NUMERIC(18, 6))"));
    // D01: 14 x 80 + 114.50 = 1234.50; D02 and D03 15 rows of 10.
    for (int i = 1; i <= 45; ++i) {
      // Integer division gives 15 rows per device: i = 15 still yields D01, 16 yields D02 and 45
      // yields D03. Riga runs on from 1 to 45 without restarting.
      const QString device = QStringLiteral("D0%1").arg((i - 1) / 15 + 1);
      // Only the last row of D01 differs, which makes its total uneven and large enough to need a
      // thousands separator.
      const QString amount = device == QLatin1String("D01") ? (i == 15 ? QStringLiteral("114.5") : QStringLiteral("80"))
                                                            : QStringLiteral("10");
      company->ExecSQL(QStringLiteral("INSERT INTO TmpVendite (Dispositivo, Riga, Importo) VALUES (:D, :R, :I)"),
                       {{"D", device}, {"R", i}, {"I", amount}});
    }
    login_ = OpenLoginDatabase(*db);
    savedUser_ = UtenteCorrente();
    // A fixed date keeps the "Stampa del" line in the footer the same on every run.
    UtenteCorrente().Data = QDateTime(QDate(2026, 3, 15), QTime(0, 0));
    const QString ragione =
        company->ScalarValue(QStringLiteral("SELECT RagioneSociale FROM Ditta WHERE IdDitta = 'DEMO'")).toString();
    // Captures the name by value, because the callback is used long after SetUp has returned.
    ReportSession().RagioneSocialeDitta = [ragione] { return ragione; };
  }
  void TearDown() override {
    ReportSession().RagioneSocialeDitta = nullptr;
    UtenteCorrente() = savedUser_;
    login_.reset();
    CompanyDatabaseTest::TearDown();
  }
  TUtenteCorrente savedUser_;
  std::unique_ptr<TXDatabase> login_;
};

TEST_P(ReportPdfTest, GroupsAndSumsOverTwoPages) {
  if (!company) return;
  TfXzqvStampaVendite report;
  report.qMain->Open();
  const QString pdf = db->filePath(QStringLiteral("vendite.pdf"));
  report.ppReport->DeviceType = QStringLiteral("PDF");
  report.ppReport->TextFileName = pdf;
  report.InitReport(nullptr);
  report.ppReport->Print();

  ASSERT_EQ(PdfPageCount(pdf), 2);
  const QString text = PdfText(pdf);
  for (const char* device : {"D01", "D02", "D03"})
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Dispositivo\\s+") + QLatin1String(device)))) << device;
  for (const QString& t :
       {QStringLiteral("Vendite per dispositivo"), QStringLiteral("1.234,50"), QStringLiteral("150,00"),
        QStringLiteral("Stampa del"), QStringLiteral("15/03/2026"), QStringLiteral("Ferramenta Demo S.r.l.")})
    EXPECT_TRUE(text.contains(t)) << t.toStdString() << "\n" << text.toStdString();
  // The word boundary keeps page 1 from being matched by a longer number starting with 1.
  EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Pagina:\\s+1\\b")))) << text.toStdString();
  EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Pagina:\\s+2\\b")))) << text.toStdString();
  // The sum of each device sits in its own footer, after its rows.
  EXPECT_LT(text.indexOf(QStringLiteral("1.234,50")), text.indexOf(QStringLiteral("D02")));

  // Page 1 in pixels: the title's two lines are ink across the page at their
  // heights, and nothing is drawn outside the margins.
  const int dpi = 100;
  const QImage page = PdfPageImage(pdf, 1, dpi);
  ASSERT_FALSE(page.isNull());
  // Setting this variable to a file name keeps the rendered page for looking at by eye.
  if (!qEnvironmentVariableIsEmpty("TAVO_KEEP_PAGE")) page.save(qEnvironmentVariable("TAVO_KEEP_PAGE"));
  // Millimetres to the nearest pixel: the 6.35 mm margin is 6.35 * 100 / 25.4 = 25 pixels.
  auto px = [&](double mm) { return int(mm * dpi / 25.4 + 0.5); };
  auto darkInRow = [&](int y) {
    int dark = 0;
    for (int x = 0; x < page.width(); ++x) dark += qGray(page.pixel(x, y)) < 128;
    return dark;
  };
  // Takes the darkest of five neighbouring pixel rows, so a line that rounding has moved by up to
  // two pixels is still found.
  auto lineNear = [&](double mm) {
    int best = 0;
    for (int y = px(mm) - 2; y <= px(mm) + 2; ++y) best = std::max(best, darkInRow(y));
    return best;
  };
  // A4 width less both margins is 197.3 mm, or 777 pixels. A line must darken more than 699 of
  // them, while the title's text must stay under 388.
  const int printable = px(210 - 2 * 6.35);
  EXPECT_GT(lineNear(6.35 + report.ppLineaU->Bounds.top()), printable * 9 / 10);
  EXPECT_GT(lineNear(6.35 + report.ppLineaD->Bounds.top()), printable * 9 / 10);
  EXPECT_LT(lineNear(6.35 + 5.5), printable / 2);  // the title's text, not a line
  int outside = 0;
  // Slightly larger than the printable area, so that softened edge pixels of lines on the margin
  // do not count as stray ink.
  const QRect inside(px(6.35) - 1, px(6.35) - 1, px(210 - 12.7) + 3, px(297 - 12.7) + 3);
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x)
      if (!inside.contains(x, y) && qGray(page.pixel(x, y)) < 250) ++outside;
  EXPECT_EQ(outside, 0);

  // The words of the title and the footer at their heights.
  double titleY = -1, footerY = -1;
  // Word boxes are in points, 72 to the inch, and are converted to millimetres. A word that is not
  // found leaves -1, which fails the comparison below.
  for (const PdfWord& w : PdfWords(pdf)) {
    if (w.page == 1 && w.text == QLatin1String("Vendite")) titleY = w.box.center().y() * 25.4 / 72;
    if (w.page == 1 && w.text == QLatin1String("Stampa")) footerY = w.box.center().y() * 25.4 / 72;
  }
  EXPECT_NEAR(titleY, 6.35 + 5.6, 1.5);
  // Measured up from the bottom edge: 297 less the margin and the footer band, plus 3.9 inside
  // that band, gives about 287.1 mm.
  EXPECT_NEAR(footerY, 297 - 6.35 - 7.408 + 3.9, 1.5);

  // The archive read back renders the same texts.
  const QString raf = db->filePath(QStringLiteral("vendite.raf"));
  // Prints the same module a second time, so the group sums must also start afresh for a new run.
  report.ppReport->DeviceType = QStringLiteral("ArchiveFile");
  report.ppReport->ArchiveFileName = raf;
  report.ppReport->Print();
  TXPageArchive archive;
  archive.Load(raf);
  ASSERT_EQ(archive.PageCount(), 2);
  const QString again = db->filePath(QStringLiteral("archivio.pdf"));
  PrintArchiveToPdf(archive, again);
  EXPECT_EQ(PdfText(again), text);
}

TEST_P(ReportPdfTest, EmptyQueryPrintsOneFramedPage) {
  if (!company) return;
  TfXzqvStampaVendite report;
  // Replaces the SQL before the query is opened; no row has a negative Riga, so the result is
  // empty but has the same columns.
  report.qMain->SetSQL({QStringLiteral("SELECT Dispositivo, Riga, Importo FROM TmpVendite WHERE Riga < 0")});
  report.qMain->Open();
  report.InitReport(nullptr);
  const TXPageArchive archive = report.ppReport->Render();
  ASSERT_EQ(archive.PageCount(), 1);
  const QStringList texts = archive.Texts(0);
  EXPECT_TRUE(texts.contains(QStringLiteral("Vendite per dispositivo")));
  // This is the page number. Title and footer are printed without data, while the group footer
  // with its "Totale" is not.
  EXPECT_TRUE(texts.contains(QStringLiteral("1")));
  EXPECT_FALSE(texts.contains(QStringLiteral("Totale")));
}

TAVO_INSTANTIATE_BACKENDS(ReportPdfTest);

TEST(PageArchive, RefusesAFileThatIsNotAnArchive) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("x.raf"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not an archive at all");
  // Closed before loading, so that the text has left the buffer and is really in the file.
  f.close();
  TXPageArchive archive;
  // Starts with one page in memory, so the count afterwards shows that a refused file does not
  // wipe what the archive already held.
  archive.pages.push_back({});
  EXPECT_THROW(archive.Load(path), XException);
  EXPECT_EQ(archive.PageCount(), 1);  // unchanged
  EXPECT_THROW(archive.Load(dir.filePath(QStringLiteral("missing.raf"))), XException);
}

}  // namespace

#include "ReportPdfTest.moc"
