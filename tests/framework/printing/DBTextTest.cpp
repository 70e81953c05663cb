// The data text's number format from the dictionary and its value-list captions.

#include "framework/data/XDataSet.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XFields.h"
#include "framework/data/XMemTable.h"
#include "framework/printing/XDBText.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The memory table has one record and refuses to move: the pipeline prints it once.
class OneRowPipeline : public TXDBPipeline {
 public:
  // A loop of First, Eof and Next sees exactly one record: the flag is down after First and up
  // after Next. First lowers it again, so one pipeline can serve several Render calls, as the
  // caption test needs.
  void First() override { done_ = false; }
  void Next() override { done_ = true; }
  bool Eof() const override { return done_; }

 private:
  bool done_ = false;
};

class DBTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    QFile f(dir.filePath("Prova.defm"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The three number fields differ, besides name and label, only in their ninth value: 3, 5 and
    // 0. The format test expects fnPrezzoIT for the first, fnCambio for the second and no number
    // type for the third.
    f.write(
        "\xef\xbb\xbf_VERSIONE_=1\n"
        "Prezzo=5|0|6|1|1|0|||3|0|0|0|0|||||Prezzo unitario\n"
        "Cambio=5|0|6|1|1|0|||5|0|0|0|0|||||Cambio\n"
        "Quantita=5|0|6|1|1|0|||0|0|0|0|0|||||Quantita\n"
        "Stato=0|10|0|1|1|0|||0|0|0|0|0|||||Stato\n"
        "Stato.ElencoValori=A=Aperto|C=Chiuso|senza\n");
    // Closed before table.Open(), so that the buffered text is on disk when the definition is
    // read.
    f.close();
    table.SetDatabase(&database);
    table.SetTableName(dir.filePath("Prova"));
    table.Open();
    source = std::make_unique<TXDataSource>(&table);
    pipeline.DataSource = source.get();
    report.DataPipeline = &pipeline;
    detail = report.AddBand(TXBandKind::Detail, 5);
  }
  // Texts come out in the order they were added, so the first one a test adds is read back as
  // Texts(0).value(0).
  TXDBText* Text(const QString& field) {
    auto* t = detail->Add<TXDBText>(field, QRectF(0, 0, 40, 4));
    t->DataField = field;
    return t;
  }
  QTemporaryDir dir;
  // Members are destroyed in reverse order: the report goes before the pipeline, the pipeline
  // before the source, and the table before its database.
  TXDatabase database;
  TXMemTable table;
  std::unique_ptr<TXDataSource> source;
  OneRowPipeline pipeline;
  TXReport report;
  TXBand* detail = nullptr;
};

TEST_F(DBTextTest, FormatFromTheDictionaryNumberType) {
  TKFormati formati;
  formati.SetDisplay(fnPrezzoIT, "#,##0.000");
  formati.SetDisplay(fnCambio, "0.000000");
  TXDBText* prezzo = Text("Prezzo");
  prezzo->ImpostaFormato(formati);
  EXPECT_EQ(prezzo->Formato(), fnPrezzoIT);
  EXPECT_EQ(prezzo->DisplayFormat, "#,##0.000");
  TXDBText* cambio = Text("Cambio");
  cambio->ImpostaFormato(formati);
  EXPECT_EQ(cambio->Formato(), fnCambio);
  EXPECT_EQ(cambio->DisplayFormat, "0.000000");
  // No number type: the layout's kind stays (with its mask of the formats);
  // without a kind, the layout's display format stays.
  formati.SetDisplay(fnQuantita, "0.00");
  TXDBText* quantita = Text("Quantita");
  // The kind is set before ImpostaFormato, which finds no number type in the dictionary and so
  // must leave it alone and only fetch its mask, "0.00".
  quantita->SetFormato(fnQuantita);
  quantita->ImpostaFormato(formati);
  EXPECT_EQ(quantita->Formato(), fnQuantita);
  EXPECT_EQ(quantita->DisplayFormat, "0.00");
  TXDBText* libero = Text("Quantita");
  libero->DisplayFormat = "0.0";
  libero->ImpostaFormato(formati);
  EXPECT_EQ(libero->Formato(), fnNessuno);
  EXPECT_EQ(libero->DisplayFormat, "0.0");

  table.FieldByName("Prezzo")->SetAsFloat(1234.5L);
  const QStringList texts = report.Render().Texts(0);
  // The mask is written with "," for thousands and "." for decimals, but the text comes out in
  // Italian form: 1234.5 under "#,##0.000" gives "1.234,500".
  EXPECT_EQ(texts.value(0), "1.234,500");
}

TEST_F(DBTextTest, CodedValuesPrintTheirCaption) {
  Text("Stato");
  struct Case {
    const char* value;
    const char* printed;
  };
  // The match is case-sensitive: "C" prints "Chiuso" while "c" prints itself. Values outside the
  // list, and the entry without "=", print unchanged.
  for (const Case& c : {Case{"A", "Aperto"}, Case{"C", "Chiuso"}, Case{"c", "c"}, Case{"X", "X"}, Case{"", ""},
                        Case{"senza", "senza"}}) {
    table.FieldByName("Stato")->SetAsString(c.value);
    EXPECT_EQ(report.Render().Texts(0).value(0), QString::fromUtf8(c.printed)) << c.value;
  }
}

TEST_F(DBTextTest, LayoutsFindFieldsByName) {
  EXPECT_EQ(pipeline.FieldByAlias("Prezzo"), table.FieldByName("Prezzo"));
  TXDBPipelineBase labels;
  labels.DataSource = source.get();
  table.FieldByName("Prezzo")->SetDisplayLabel("Prezzo unitario");
  // With a label that differs from the field name, the base class does not find "Prezzo", while
  // TXDBPipeline still does. Layouts depend on that difference.
  EXPECT_EQ(labels.FieldByAlias("Prezzo"), nullptr);
  EXPECT_EQ(pipeline.FieldByAlias("Prezzo"), table.FieldByName("Prezzo"));
}

}  // namespace
