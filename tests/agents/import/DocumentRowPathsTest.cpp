// The row paths of the document import that show only on some data or
// options: the durability check of invoices, the packaging mapping of
// "FlAbilitaBeVi", the zero-price message and a device customer without its
// Guid.

#include "DocumentImportFixture.h"
#include "agents/import/ImportMessages.h"
#include "erp/base/CodiciDocumento.h"
#include "erp/base/DMI_Base.h"
#include "framework/data/XlkTable.h"

#include <QRegularExpression>

using namespace importtest;

class DocumentRowPathsTest : public DocumentImportFixture {
 protected:
  void TearDown() override {
    FlAbilitaBeVi = 0;
    DocumentImportFixture::TearDown();
  }
  bool Import() {
    TFXzqvAgentiDMElaborazioni m(nullptr, company.get());
    return m.EseguiImportazioneDocumenti("001", "A1");
  }
  // One option of a configuration record set, the record's others kept.
  void SetOption(const QString& module, const QString& number, const QString& name, const QString& value) {
    QStringList lines = company
                            ->ScalarValue("SELECT Opzioni FROM Configurazioni WHERE Modulo = :m AND NumConfig = :n",
                                          {{"m", module}, {"n", number}})
                            .toString()
                            .split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts);
    lines.removeIf(
        [&](const QString& l) { return l.section('=', 0, 0).trimmed().compare(name, Qt::CaseInsensitive) == 0; });
    Options(module, number, (lines << name + "=" + value).join("\r\n"));
  }
  // The base rules keep the articles in a lookup read at their start.
  void ReloadArticles() {
    DMIBase->lkArticoli->SetActive(false);
    DMIBase->lkArticoli->SetActive(true);
  }
  int MessagesWith(const QString& text) {
    int n = 0;
    for (const QString& m : messages.Texts()) n += int(m.count(text));
    return n;
  }
};

// Durability classes 1, 1, 2 on an Italian customer's invoice under article
// 62: one warning, at the third row; the head takes the first class.
// Classes 1, 1, 1: no warning. Without article 62: no check at all.
TEST_P(DocumentRowPathsTest, AnInvoiceWithProductsOfDifferentDurabilityIsFlaggedOnce) {
  const struct {
    bool article62;
    int third;
    int warnings;
    int headClass;
  } cases[] = {{true, 2, 1, 1}, {true, 1, 0, 1}, {false, 2, 0, 0}};
  int key = 70;
  for (const auto& c : cases) {
    SCOPED_TRACE(QString("art. 62 %1, third class %2").arg(c.article62).arg(c.third).toStdString());
    SetOption("BBAS", "00", "FlNormativaArt62", c.article62 ? "1" : "0");
    Exec("UPDATE Articoli SET FlDurata = 1 WHERE IdProdotto IN ( 'DAD-M6', 'TRP-18V' )");
    Exec("UPDATE Articoli SET FlDurata = :c WHERE IdProdotto = 'VIT-M6X20'", {{"c", c.third}});
    ReloadArticles();
    messages.presenter->Clear();
    ++key;
    StageDocument(key, tipodoc::kFatturaCliente, 0, key, "C0001");
    StageLine(key, key * 10 + 1, "DAD-M6", 1, 5);
    StageLine(key, key * 10 + 2, "TRP-18V", 1, 5);
    StageLine(key, key * 10 + 3, "VIT-M6X20", 1, 5);
    ASSERT_TRUE(Import()) << Messages().toStdString();
    EXPECT_EQ(MessagesWith(QString::fromUtf8(importmsg::kDurataNonCoerente)), c.warnings) << Messages().toStdString();
    if (c.warnings) {
      EXPECT_TRUE(Messages().contains("Attenzione: fattura: ")) << Messages().toStdString();
    }
    EXPECT_EQ(company
                  ->ScalarValue("SELECT FlDurata FROM FattureCliTeste WHERE KFattCliT = ( SELECT MAX( KFattCliT ) FROM "
                                "FattureCliTeste )")
                  .toInt(),
              c.headClass);
  }
}

// "FlAbilitaBeVi" 1: the row's length becomes its second quantity and its
// packages' number its length; the packaging comes from the article, its
// second and third packaging as the row's first and second. 0: the staged
// measures stay as sent (the staged second quantity lands by name where the
// row has a column of that name) and only the engine's default packaging of
// the article is set. The packages' number stays as staged.
TEST_P(DocumentRowPathsTest, ThePackagingMappingShiftsTheMeasuresAndTakesTheArticlesPackaging) {
  Exec(
      "UPDATE Articoli SET IdImballo = 'CRT', UT_VIN_IdImballo2 = 'PAL', UT_VIN_IdImballo3 = 'BOX' WHERE "
      "IdProdotto = 'DAD-M6'");
  ReloadArticles();
  // Causals that move stock.
  Exec("UPDATE FVAgentiCausali SET IdCausale = 'DV' WHERE IdAgente = 'A1' AND FlTipoDocumento = 0");
  Exec("UPDATE FVAgentiCausali SET IdCausale = 'FTA' WHERE IdAgente = 'A1' AND FlTipoDocumento = 1");
  const struct {
    int type;
    const char *rows, *heads, *key, *rowKey, *quantity2;
    const char* quantity2Unmapped;  // staged 9 by name, or nothing
  } kinds[] = {{0, "BolleCliRighe", "BolleCliTeste", "KBolleCliT", "KBolleCliR", "Quantita2", "9"},
               {1, "FattureCliRighe", "FattureCliTeste", "KFattCliT", "KFattCliR", "Quantita2", "9"},
               {2, "OrdiniCliRighe", "OrdiniCliTeste", "KOrdiniCliT", "KOrdiniCliR", "Quantita2Ord", "0"},
               {4, "OfferteCliRighe", "OfferteCliTeste", "KOfferteCliT", "KOfferteCliR", "Quantita2Ord", "0"}};
  int key = 80;
  for (const int flag : {0, 1}) {
    for (const auto& k : kinds) {
      SCOPED_TRACE(QString("flag %1, type %2").arg(flag).arg(k.type).toStdString());
      FlAbilitaBeVi = flag;
      ++key;
      StageDocument(key, k.type, 0, key, "C0001");
      StageLine(key, key * 10 + 1, "DAD-M6", 3, 5,
                {{"Lunghezza", 4.5}, {"NumeroImballi", 2}, {"Quantita2", 9}, {"Larghezza", 7}});
      ASSERT_TRUE(Import()) << Messages().toStdString();
      QSqlQuery q = company->ExecSQL(
          QString("SELECT R.NumeroImballi, COALESCE( R.IdImballo, '' ), COALESCE( R.UT_VIN_IdImballo1, '' ), "
                  "COALESCE( R.UT_VIN_IdImballo2, '' ), R.Lunghezza, R.%4, R.Larghezza, R.%5 FROM %1 R WHERE R.%2 = "
                  "( SELECT MAX( %2 ) FROM %3 ) AND R.IdProdotto = 'DAD-M6'")
              .arg(k.rows, k.key, k.heads, k.quantity2, k.rowKey));
      ASSERT_TRUE(q.next());
      QStringList got;
      for (int i = 0; i < 7; ++i)
        got << (i >= 1 && i <= 3 ? q.value(i).toString() : QString::number(q.value(i).toDouble()));
      EXPECT_EQ(got, flag ? (QStringList{"2", "CRT", "PAL", "BOX", "2", "4.5", "7"})
                          : (QStringList{"2", "CRT", "", "", "4.5", k.quantity2Unmapped, "7"}));
      // Delivery notes and invoices move the goods with their second quantity.
      if (k.type == 0 || k.type == 1) {
        QSqlQuery m = company->ExecSQL(
            "SELECT Quantita, Quantita2 FROM MovMagazzino WHERE FlTipoDocum = :t AND "
            "KRigoDoc = :r AND SubNumOrdine = 0",
            {{"t", k.type}, {"r", q.value(7)}});
        ASSERT_TRUE(m.next());
        EXPECT_EQ(QString::number(m.value(0).toDouble()), "3");
        EXPECT_EQ(QString::number(m.value(1).toDouble()), got[5]);
      }
    }
  }
}

// A row priced 0 is imported with a message naming the product; a priced
// row says nothing.
TEST_P(DocumentRowPathsTest, AZeroPricedRowIsNamed) {
  StageDocument(91, tipodoc::kOrdineCliente, 0, 91, "C0001");
  StageLine(91, 911, "DAD-M6", 3, 0);
  StageLine(91, 912, "TRP-18V", 1, 0.000001);
  ASSERT_TRUE(Import()) << Messages().toStdString();
  EXPECT_EQ(MessagesWith(importmsg::PrezzoZero("", "DAD-M6")), 1) << Messages().toStdString();
  EXPECT_EQ(MessagesWith("TRP-18V> ha prezzo zero"), 0) << Messages().toStdString();
  EXPECT_TRUE(Messages().contains("Ordine ")) << Messages().toStdString();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM OrdiniCliRighe WHERE IdProdotto = 'DAD-M6' AND KOrdiniCliT = ( SELECT MAX( "
                  "KOrdiniCliT ) FROM OrdiniCliTeste )"),
            1);
}

// A head of a customer made on the device: without its Guid, or with one
// the customer import never linked, the document stays staged and says why.
TEST_P(DocumentRowPathsTest, ADeviceCustomerWithoutItsGuidKeepsTheDocumentStaged) {
  const struct {
    const char* guid;
    const char* said;
  } cases[] = {{"", "> manca di Guid"}, {"   ", "> manca di Guid"}, {"{SCONOSCIUTO}", "> non trovato"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.guid);
    Exec("DELETE FROM FVTMPDocumentiR");
    Exec("DELETE FROM FVTMPDocumentiT");
    messages.presenter->Clear();
    StageDocument(95, tipodoc::kOrdineCliente, 0, 95, "N0007", {{"IdClienteTp", "CN"}, {"IdUGCN", c.guid}});
    StageLine(95, 951, "DAD-M6", 1, 5);
    const long long heads = Count("SELECT COUNT(*) FROM OrdiniCliTeste");
    EXPECT_FALSE(Import());
    EXPECT_TRUE(Messages().contains(QString(" - Cliente: <N0007") + c.said)) << Messages().toStdString();
    EXPECT_EQ(Staged(), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM OrdiniCliTeste"), heads);
  }
}

TAVO_INSTANTIATE_BACKENDS(DocumentRowPathsTest);
