// The raw-data export of the print-to component (text, XLSX) and the XML data
// packet, on in-memory datasets.

#include "framework/data/XDBClient.h"
#include "framework/data/XErrors.h"
#include "framework/printing/XMLDataset.h"
#include "framework/printing/XStampaSu.h"
#include "framework/shell/KMessages.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Size matters for the string fields; the other types leave it at 0.
struct Campo {
  const char* name;
  TFieldType type;
  int size = 0;
};

// A client dataset with the given fields and rows (each value as text, null for QVariant()).
std::unique_ptr<TXCustomClientDataSet> Tabella(std::initializer_list<Campo> campi,
                                               std::initializer_list<std::vector<QVariant>> righe = {}) {
  auto ds = std::make_unique<TXCustomClientDataSet>();
  // All definitions must be in place before CreateDataSet, which builds the dataset from them.
  for (const Campo& c : campi) ds->FieldDefs().Add(QString::fromUtf8(c.name), c.type, c.size);
  ds->CreateDataSet();
  for (const auto& r : righe) {
    ds->Append();
    // A row may hold fewer values than there are fields: the remaining ones are not touched, just
    // like those given as QVariant(). The XML test leaves its last field out of both rows this
    // way.
    for (size_t i = 0; i < r.size(); ++i)
      if (r[i].isValid()) ds->Field(int(i))->SetAsVariant(r[i]);
    ds->Post();
  }
  // Appending leaves the cursor on the last row, so it goes back to the first; tests that need
  // another current record move it themselves.
  ds->First();
  return ds;
}

// A member of the XLSX (a ZIP) as text.
QString XlsxPart(const QString& xlsx, const QString& part) {
  // When unzip cannot be started the output is empty, and the workbook test takes an empty sheet
  // as its sign to skip.
  QProcess p;
  p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, part});
  p.waitForFinished();
  return QString::fromUtf8(p.readAllStandardOutput());
}

class DataExport : public ::testing::Test {
 protected:
  void SetUp() override {
    messages = std::make_shared<TRecordingMessagePresenter>();
    // The previous presenter is kept so that TearDown can put it back; the recording one serves a
    // single test.
    previous_ = SetMessagePresenter(messages);
  }
  void TearDown() override { SetMessagePresenter(previous_); }
  QString File(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
  QTemporaryDir dir;
  TXStampaSu stampaSu;
  std::shared_ptr<TRecordingMessagePresenter> messages;
  std::shared_ptr<IMessagePresenter> previous_;
};

TEST(DataExportRules, HeaderNames) {
  struct Case {
    const char* in;
    const char* out;
  };
  // One character is replaced by one underscore, and neighbours are not merged: the blank and the
  // bracket in "Prezzo (netto)" give two. The percent sign and accented letters stay.
  for (const Case& c : {Case{"Prezzo (netto)", "Prezzo__netto_"}, Case{"Sconto %", "Sconto_%"},
                        Case{"a!b\"c,d.e?f[g]h{i}", "a_b_c_d_e_f_g_h_i_"}, Case{"Città", "Città"}})
    EXPECT_EQ(NomeEsportazioneCampo(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST_F(DataExport, TextFileLinesAndTheCurrentRecordBack) {
  auto ds = Tabella({{"Codice", ftString, 10},
                     {"Prezzo (netto)", ftFloat},
                     {"Sconto %", ftInteger},
                     {"Attivo", ftBoolean},
                     {"Note", ftWideMemo}},
                    {{"A\"1", 1.5, 10, true, "riga1\r\nriga2"}, {"B2", QVariant(), 0, false, QVariant()}});
  // Moves to the second record, so that the check after the export can tell a restored position
  // from a cursor simply left on the first record.
  ds->Next();
  const QString cur = ds->FieldByName("Codice")->AsString();
  // The name is passed by reference because the export may change it; here it must come back as it
  // was.
  QString nome = File("dati.txt");
  stampaSu.EseguiEsportazioneDati(ds.get(), nome, tsTXT);
  EXPECT_EQ(nome, File("dati.txt"));
  EXPECT_EQ(ds->FieldByName("Codice")->AsString(), cur);
  EXPECT_FALSE(ds->ControlsDisabled());
  QFile f(nome);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = f.readAll().split('\n');
  // The boolean is not exported; the quote becomes a single quote; the memo keeps its lines in a text file.
  EXPECT_EQ(lines.value(0), QByteArray("Codice\tPrezzo__netto_\tSconto_%\tNote\r"));
  EXPECT_TRUE(lines.value(1).startsWith("A'1\t")) << lines.value(1).toStdString();
  EXPECT_TRUE(lines.value(1).endsWith("riga1\r")) << lines.value(1).toStdString();
}

TEST_F(DataExport, WorkbookColumnsAndMemo) {
  auto ds = Tabella({{"Nascosto", ftString, 10}, {"Codice", ftString, 10}, {"Numero", ftInteger}, {"Note", ftWideMemo}},
                    {{"x", "00123", 7, "prima\r\nseconda"}});
  // A hidden field takes no column, so the positions below count visible fields only: Codice is
  // field 1 of the dataset but column 0 of the export. The memo is not listed among the text
  // columns.
  ds->FieldByName("Nascosto")->SetVisible(false);
  EXPECT_EQ(ColonneTestoExcel(*ds), std::vector<int>{0});
  const QStringList righe = RigheEsportazione(*ds, tsExcel);
  ASSERT_EQ(righe.size(), 2);
  EXPECT_EQ(righe[0], QStringLiteral("Codice\tNumero\tNote"));
  // The memo is quoted and its CR LF reduced to a plain LF, which keeps both of its lines in one
  // cell. The leading zeros of "00123" must survive as well.
  EXPECT_EQ(righe[1], QStringLiteral("00123\t7\t\"prima\nseconda\""));

  QString nome = File("dati.xlsx");
  stampaSu.EseguiEsportazioneDati(ds.get(), nome, tsExcel);
  EXPECT_EQ(nome, File("dati.xlsx"));
  ASSERT_TRUE(QFile::exists(nome));
  const QString sheet = XlsxPart(nome, QStringLiteral("xl/worksheets/sheet1.xml"));
  const QString strings = XlsxPart(nome, QStringLiteral("xl/sharedStrings.xml"));
  // The checks above need no unzip and have already run; only the look inside the workbook is
  // skipped.
  if (sheet.isEmpty()) GTEST_SKIP() << "unzip not available";
  // Only the first column (the visible string) in the text format; the memo one cell with its line feed.
  EXPECT_TRUE(sheet.contains(QRegularExpression(QStringLiteral("<col min=\"1\" max=\"1\"[^>]*style=\"1\""))))
      << sheet.toStdString();
  // Column numbers in the sheet start at 1, so "1" is index 0 from ColonneTestoExcel and "2" is
  // the integer column, which must carry no style.
  EXPECT_FALSE(sheet.contains(QRegularExpression(QStringLiteral("<col min=\"2\" max=\"2\"[^>]*style="))));
  EXPECT_TRUE(strings.contains(QStringLiteral("prima\nseconda"))) << strings.toStdString();
  EXPECT_TRUE(strings.contains(QStringLiteral("00123")));
  EXPECT_FALSE(strings.contains(QLatin1Char('\r')));
}

TEST_F(DataExport, TooManyLinesGoToATextFile) {
  auto ds = Tabella({{"Numero", ftInteger}});
  // The header counts as a line: MaxRigheExcel - 1 records plus the header make exactly
  // MaxRigheExcel, the largest export that still becomes a workbook.
  for (int i = 0; i < MaxRigheExcel - 1; ++i) {
    ds->Append();
    ds->Field(0)->SetAsInteger(i);
    ds->Post();
  }
  // 64,000 lines with the header: a workbook.
  QString nome = File("righe.xlsx");
  stampaSu.EseguiEsportazioneDati(ds.get(), nome, tsExcel);
  EXPECT_EQ(nome, File("righe.xlsx"));
  EXPECT_TRUE(QFile::exists(nome));
  EXPECT_TRUE(messages->Shown().empty());
  // One more: a ".txt" of the same name, the message, and that name back.
  ds->Append();
  ds->Field(0)->SetAsInteger(-1);
  ds->Post();
  // A new name, because "righe.xlsx" already exists from the first export and would spoil the
  // check that no workbook is written.
  nome = File("altre.xlsx");
  stampaSu.EseguiEsportazioneDati(ds.get(), nome, tsExcel);
  // The changed name comes back through the reference, which is how the caller learns where the
  // data went.
  EXPECT_EQ(nome, File("altre.txt"));
  EXPECT_TRUE(QFile::exists(nome));
  EXPECT_FALSE(QFile::exists(File("altre.xlsx")));
  ASSERT_EQ(messages->Shown().size(), 1u);
  EXPECT_EQ(messages->Shown()[0].text, QStringLiteral("Attenzione: superato il numero di righe supportate da Excel. I "
                                                      "dati sono stati salvati su file di testo"));
}

TEST_F(DataExport, TooManyColumnsAndTheExportHandler) {
  auto wide = std::make_unique<TXCustomClientDataSet>();
  // The dataset has no records, so the 255 columns alone cause the refusal.
  for (int i = 0; i < 255; ++i) wide->FieldDefs().Add(QStringLiteral("C%1").arg(i), ftInteger);
  wide->CreateDataSet();
  QString nome = File("largo.xlsx");
  try {
    stampaSu.EseguiEsportazioneDati(wide.get(), nome, tsExcel);
    // Reached only when nothing was thrown; without it a missing exception would pass unnoticed.
    ADD_FAILURE();
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("La selezione contiene troppe colonne, impossibile esportarla su Excel."));
  }
  // The export must enable the controls again on the exception path too, or the caller's dataset
  // would stay disabled.
  EXPECT_FALSE(wide->ControlsDisabled());
  // The handler may replace the dataset, or take it away.
  auto ds = Tabella({{"Codice", ftString, 5}}, {{"Z"}});
  // The dataset is passed as a reference to a pointer, so assigning it redirects the export: the
  // file holds the column and record of ds, not the 255 columns of wide.
  stampaSu.OnExportDati = [&](QObject*, TDataSet*& d) { d = ds.get(); };
  nome = File("sostituito.txt");
  stampaSu.EseguiEsportazioneDati(wide.get(), nome, tsTXT);
  QFile f(nome);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("Codice\r\nZ\r\n"));
  stampaSu.OnExportDati = [&](QObject*, TDataSet*& d) { d = nullptr; };
  nome = File("niente.txt");
  stampaSu.EseguiEsportazioneDati(ds.get(), nome, tsTXT);
  // A null dataset ends the export quietly: no exception reaches the test and no file is created.
  EXPECT_FALSE(QFile::exists(nome));
}

TEST_F(DataExport, XmlPacket) {
  // Six types to cover the mapping: float becomes r8, smallint i2, string keeps its width, and the
  // date-time is declared as a date, so 15:30 is lost and the value is "20240131". The memo and
  // the boolean are left out.
  auto ds = Tabella({{"Prezzo netto", ftFloat},
                     {"Città", ftString, 30},
                     {"Data", ftDateTime},
                     {"Qta", ftSmallint},
                     {"Note", ftWideMemo},
                     {"Attivo", ftBoolean}},
                    {{2.5, QString::fromUtf8("Città di Forlì"), QDateTime(QDate(2024, 1, 31), QTime(15, 30)), 3, "x"},
                     {QVariant(), QString::fromUtf8("Àosta €"), QVariant(), 4, QVariant()}});
  QString nome = File("dati.xml");
  stampaSu.EseguiEsportazioneDati(ds.get(), nome, tsXML);
  QFile f(nome);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray xml = f.readAll();
  EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>"));
  EXPECT_TRUE(xml.contains("<datapacket version=\"2.0\"><metadata><fields>"));
  // A blank cannot stand in an XML attribute name, so it becomes an underscore both here and in
  // the row's attributes.
  EXPECT_TRUE(xml.contains("<field attrname=\"Prezzo_netto\" fieldtype=\"r8\"/>")) << xml.toStdString();
  EXPECT_TRUE(xml.contains("<field attrname=\"Citt\xe0\" fieldtype=\"string\" width=\"30\"/>"));
  EXPECT_TRUE(xml.contains("<field attrname=\"Data\" fieldtype=\"date\"/>"));
  EXPECT_TRUE(xml.contains("<field attrname=\"Qta\" fieldtype=\"i2\"/>"));
  EXPECT_FALSE(xml.contains("Note"));
  EXPECT_FALSE(xml.contains("Attivo"));
  EXPECT_TRUE(xml.contains("Citt\xe0=\"Citt\xe0 di Forl\xec\" Data=\"20240131\"")) << xml.toStdString();
  // A null is written as an empty attribute; the attribute is not dropped.
  EXPECT_TRUE(xml.contains("Prezzo_netto=\"\"")) << xml.toStdString();
  EXPECT_TRUE(xml.contains("Data=\"\""));
  // The bytes are Latin-1: 0xC0 is "À", while the euro sign is U+20AC, which is 8364 in decimal
  // and has no Latin-1 byte.
  EXPECT_TRUE(xml.contains("\xc0osta &#8364;"));  // beyond Latin-1: a character reference
  EXPECT_EQ(xml.count("<row "), 2);
  // The packet reads back as ISO-8859-1.
  QXmlStreamReader reader(xml);
  QStringList citta;
  while (!reader.atEnd())
    if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("row"))
      citta << reader.attributes().value(QString::fromUtf8("Città")).toString();
  EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
  EXPECT_EQ(citta, (QStringList{QString::fromUtf8("Città di Forlì"), QString::fromUtf8("Àosta €")}));
}

}  // namespace
