// The device list exported to a spreadsheet: each text in the column of the
// caption it falls under, check boxes as "X", read back from the workbook.
#include "AgentiViewsFixture.h"
#include "agents/views/XzqvAgentiViewDispositivi.h"
#include "agents/views/dlgRptParam.h"
#include "framework/printing/XPrintDevices.h"
#include "framework/printing/XReport.h"
#include "framework/printing/XStampaSu.h"
#include "support/TestLoginDatabase.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <zip.h>

namespace agentiviews {
namespace {

// Runs the device list's print command with both of its dialogs replaced, writes the report to a
// workbook and checks where each text landed. ZipEntry reads one part of the xlsx archive, and
// Cells joins the sheet with its shared strings into a map from reference to text. The fixture
// adds the login database and clears the two dialog hooks afterwards. An archive or part that
// cannot be opened yields no bytes, hence an empty map, which the test rejects before looking at
// single cells.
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

// The first sheet's cells by reference ("A2"), shared strings resolved.
QMap<QString, QString> Cells(const QString& xlsx) {
  // The position in this list is the index the sheet uses, which holds as long as each shared
  // string has one text element.
  QStringList strings;
  QXmlStreamReader s(ZipEntry(xlsx, "xl/sharedStrings.xml"));
  while (!s.atEnd())
    if (s.readNext() == QXmlStreamReader::StartElement && s.name() == u"t") strings << s.readElementText();
  QMap<QString, QString> cells;
  QXmlStreamReader x(ZipEntry(xlsx, "xl/worksheets/sheet1.xml"));
  // The reference and type are kept across iterations because a cell's value is a nested element,
  // met after the cell's own start tag.
  QString ref, type;
  while (!x.atEnd()) {
    if (x.readNext() != QXmlStreamReader::StartElement) continue;
    if (x.name() == u"c") {
      ref = x.attributes().value("r").toString();
      type = x.attributes().value("t").toString();
    } else if (x.name() == u"v") {
      const QString v = x.readElementText();
      // A cell of type "s" holds an index, so a value of 4 means the fifth shared string; other
      // values are taken as written.
      cells[ref] = type == u"s" ? strings.value(v.toInt()) : v;
    }
  }
  return cells;
}

class DeviceListXlsxTest : public AgentiViewsFixture {
 protected:
  const tavotest::DatabaseTemplate& Modello() const override { return tavotest::CompanyAgentsAndLoginTemplate(); }
  void SetUp() override {
    AgentiViewsFixture::SetUp();
    if (company) login = tavotest::ConnectLoginDatabase(*db);
  }
  void TearDown() override {
    login.reset();
    // The hooks outlive the test, and the output one captures the test's local path by reference,
    // so neither may stay installed.
    RptParamHooks().Run = nullptr;
    SetStampaSuDialogo(nullptr);
    AgentiViewsFixture::TearDown();
  }
  std::unique_ptr<TXDatabase> login;
};

TEST_P(DeviceListXlsxTest, EachTextUnderItsCaption) {
  // With device 003 flagged, the last column has one row expected to show "X" and one, 001,
  // expected to be blank.
  company->ExecSQL("UPDATE FVDispositivi SET FlUtilizzo = 1 WHERE IdDispositivo = '003'");
  Scegli("_XZQV2");
  auto* v = dynamic_cast<TFXzqvAgentiViewDispositivi*>(Attiva());
  ASSERT_TRUE(v);
  QTemporaryDir dir;
  const QString xlsx = dir.filePath("Dispositivi.xlsx");
  // Stands in for the output dialog: the report is rendered and exported at once to the temporary
  // folder.
  SetStampaSuDialogo([&](TXStampaSu& s, bool) { EsportaArchivioXlsx(s.Report->Render(), xlsx, 0, 0); });
  // Stands in for the parameter dialog: it picks the first print type, presses OK and hands back
  // the dialog's own result.
  RptParamHooks().Run = [](TFdlgRptParam& d) {
    d.cbTipoStampa->setCurrentIndex(0);
    d.btOk->click();
    return d.result();
  };
  v->XFormXStampa(false);
  const QMap<QString, QString> cells = Cells(xlsx);
  ASSERT_FALSE(cells.isEmpty());

  EXPECT_EQ(cells.value("A1"), "Dispositivi");
  EXPECT_EQ((QStringList{cells.value("A2"), cells.value("B2"), cells.value("C2"), cells.value("D2")}),
            (QStringList{"Dispositivo", "Matricola", "Agente", "Obs"}));
  // Each device on a row of its own, its four cells under the captions.
  QMap<QString, int> rows;
  int footers = 0;
  for (auto it = cells.begin(); it != cells.end(); ++it) {
    const QRegularExpressionMatch m = QRegularExpression("^([A-Z]+)(\\d+)$").match(it.key());
    ASSERT_TRUE(m.hasMatch()) << it.key().toStdString();
    EXPECT_LE(m.captured(1), QString("D")) << it.key().toStdString() << " " << it.value().toStdString();
    // A text such as "001 Palmare Rossi" in column A records under "001" the row it was found on.
    if (m.captured(1) == "A" && it.value().startsWith("00")) rows[it.value().left(3)] = m.captured(2).toInt();
    // The page footer in the first column, whatever caption is above it.
    if (it.value().contains("Pagina")) {
      EXPECT_EQ(m.captured(1), "A") << it.value().toStdString();
      EXPECT_TRUE(it.value().endsWith("Pagina: 1")) << it.value().toStdString();
      ++footers;
    }
  }
  EXPECT_EQ(footers, 1);
  ASSERT_TRUE(rows.contains("001") && rows.contains("003")) << QStringList(rows.keys()).join(",").toStdString();
  // If 001 is on row 3, at("B", "001") reads B3. An unknown device would give row 0 and an empty
  // text, so the assertion above must come first, or the blank check on column D would prove
  // nothing.
  const auto at = [&](const char* col, const QString& device) {
    return cells.value(col + QString::number(rows.value(device)));
  };
  EXPECT_EQ(at("A", "001"), "001 Palmare Rossi");
  EXPECT_EQ(at("B", "001"), "SN-4471-001");
  EXPECT_EQ(at("C", "001"), "A1 Rossi Mario");
  EXPECT_EQ(at("D", "001"), "");
  EXPECT_EQ(at("D", "003"), "X");
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
}

TAVO_INSTANTIATE_BACKENDS(DeviceListXlsxTest);

}  // namespace
}  // namespace agentiviews
