// Supplier offers following the orders made from them: the DEMO offer 701
// of F0001, row 711 (10 screws for 5.00).
#include "erp/documents/DocumentsFixture.h"

#include "erp/procedures/DMI_SOff.h"
#include "framework/data/XClientDataSet.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XQuery.h"

using namespace documentstest;

namespace {

class SupplierOffersTest : public DocumentsTest {
 protected:
  void SetUp() override {
    DocumentsTest::SetUp();
    if (!company) return;
    off.reset(CreaDMISOff(nullptr));
    off->SetDatabase(company.get());
    righe = Tabella("OfferteForRighe", "KOfferteForR = -1");
    teste = Tabella("OfferteForTeste", "KOfferteForT = -1");
    doc = std::make_unique<TXCustomClientDataSet>();
    for (const char* f : {"KOffertaR", "KOrdiniForT", "KOrdiniForR", "FlSaldoRigo"}) doc->FieldDefs().Add(f, ftInteger, 0);
    for (const char* f : {"Quantita", "QuantitaOrd", "QuantitaSaldo"}) doc->FieldDefs().Add(f, ftFloat, 0);
    doc->CreateDataSet();
  }
  void TearDown() override {
    doc.reset();
    off.reset();
    DocumentsTest::TearDown();
  }
  TXClientTable* Tabella(const QString& nome, const QString& vuoto) {
    auto t = std::make_unique<TXClientTable>();
    t->SetDBConnection(company.get());
    t->SetXTableName(nome);
    t->SetXWhereVuoto(vuoto);
    t->Open();
    TXClientTable* raw = t.get();
    datasets.push_back(std::move(t));
    return raw;
  }
  void Ordine(double quantita, int offerta = 711) {
    doc->EmptyDataSet();
    doc->Append();
    doc->FieldByName("KOffertaR")->SetAsInteger(offerta);
    doc->FieldByName("KOrdiniForT")->SetAsInteger(900);
    doc->FieldByName("KOrdiniForR")->SetAsInteger(901);
    doc->FieldByName("QuantitaOrd")->SetAsFloat(quantita);
    doc->FieldByName("Quantita")->SetAsFloat(quantita);
    doc->Post();
  }
  double Num(const char* campo, int k = 711) {
    return double(sqlrows::AmountOf(Scalar(QString("SELECT %1 FROM OfferteForRighe WHERE KOfferteForR = %2").arg(campo).arg(k))));
  }

  std::unique_ptr<TDMISOff> off;
  TXClientTable* righe = nullptr;
  TXClientTable* teste = nullptr;
  std::unique_ptr<TXCustomClientDataSet> doc;
};

TEST_P(SupplierOffersTest, AnOfferRowFollowsItsOrderRows) {
  const struct {
    int op;
    double qta, vecchia, spedita;
    int stato;
    double importo;
  } passi[] = {{2, 4, 0, 4, 1, 2}, {2, 6, 0, 10, 2, 5}, {3, 0, 4, 6, 1, 3}, {3, 0, 6, 0, 0, 0}};
  for (const auto& p : passi) {
    SCOPED_TRACE(testing::Message() << p.op << " " << p.qta << " -> " << p.spedita);
    Ordine(p.qta);
    ASSERT_TRUE(off->AggiornaRigoOfferta(p.op, 12, doc.get(), righe, p.vecchia, 0)) << Shown().join(" | ").toStdString();
    EXPECT_DOUBLE_EQ(Num("QuantitaSpe"), p.spedita);
    EXPECT_EQ(int(Num("FlStato")), p.stato);
    EXPECT_DOUBLE_EQ(Num("ImportoSpedito"), p.importo);
    EXPECT_DOUBLE_EQ(Num("ControvSpedito"), p.importo);
  }
  Ordine(1, 999);
  EXPECT_FALSE(off->AggiornaRigoOfferta(2, 12, doc.get(), righe, 0, 0));
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join(" | ").toStdString();
}

TEST_P(SupplierOffersTest, TheHeadStateOfAnOffer) {
  Insert("OfferteForRighe", {{"KOfferteForR", 712}, {"KOfferteForT", 701}, {"NumOrdine", 2048}, {"TipoRigo", 10},
                             {"QuantitaOrd", 5}, {"FlStato", 0}, {"FlDefinito", 0}});
  const struct {
    int r1, r2, testa;
  } casi[] = {{2, 3, 2}, {3, 3, 3}, {0, 3, 0}, {1, 0, 1}, {2, 0, 1}, {0, 0, 0}};
  for (const auto& c : casi) {
    SCOPED_TRACE(testing::Message() << c.r1 << " " << c.r2 << " -> " << c.testa);
    Exec(QString("UPDATE OfferteForTeste SET FlStato = %1 WHERE KOfferteForT = 701").arg(c.testa == 1 ? 0 : 1));
    Exec(QString("UPDATE OfferteForRighe SET FlStato = %1 WHERE KOfferteForR = 711").arg(c.r1));
    Exec(QString("UPDATE OfferteForRighe SET FlStato = %1 WHERE KOfferteForR = 712").arg(c.r2));
    ASSERT_TRUE(off->AggiornaStatoTestaOfferta(701, teste, false)) << Shown().join(" | ").toStdString();
    EXPECT_EQ(Scalar("SELECT FlStato FROM OfferteForTeste WHERE KOfferteForT = 701").toInt(), c.testa);
  }
  // Rows of an undefined offer (FlDefinito 3) do not count.
  Exec("UPDATE OfferteForRighe SET FlDefinito = 3");
  Exec("UPDATE OfferteForTeste SET FlStato = 2");
  ASSERT_TRUE(off->AggiornaStatoTestaOfferta(701, teste, false));
  EXPECT_EQ(Scalar("SELECT FlStato FROM OfferteForTeste WHERE KOfferteForT = 701").toInt(), 0);
}

TEST_P(SupplierOffersTest, TheOfferDetailsFollowTheOrderDetails) {
  auto dettaglio = [&](int k, int tipo, int testa, int rigo, double q, double saldo, int evaso) {
    Insert("DettQtaDoc", {{"KDettQta", k}, {"FlTipoDocumento", tipo}, {"KTestaDoc", testa}, {"KRigoDoc", rigo},
                          {"KDettDocEva", evaso}, {"Quantita", q}, {"QuantitaSaldo", saldo}, {"QuantitaSpe", 0},
                          {"QuantitaSal", 0}});
  };
  dettaglio(401, 14, 701, 711, 10, 0, 0);
  dettaglio(411, 12, 900, 901, 4, 1, 401);
  auto q = std::make_unique<TXQuery>();
  q->SetSQLConnection(company.get());
  q->SetSQLText("SELECT * FROM DettQtaDoc WHERE FlTipoDocumento = 12");
  q->Open();
  TDataSet* det = q.get();
  datasets.push_back(std::move(q));
  auto qta = [&](const char* campo) {
    return double(sqlrows::AmountOf(Scalar(QString("SELECT %1 FROM DettQtaDoc WHERE KDettQta = 401").arg(campo))));
  };
  Ordine(4);
  ASSERT_TRUE(off->AggiornaDettaglioRigoOfferta(0, 12, righe, doc.get(), det)) << Shown().join(" | ").toStdString();
  EXPECT_DOUBLE_EQ(qta("QuantitaSpe"), 4);
  EXPECT_DOUBLE_EQ(qta("QuantitaSal"), 1);
  ASSERT_TRUE(off->AggiornaDettaglioRigoOfferta(1, 12, righe, doc.get(), det));
  EXPECT_DOUBLE_EQ(qta("QuantitaSpe"), 0);
  EXPECT_DOUBLE_EQ(qta("QuantitaSal"), 0);
  EXPECT_FALSE(det->Filtered());
  EXPECT_TRUE(Shown().isEmpty());
}

TAVO_INSTANTIATE_BACKENDS(SupplierOffersTest);

}  // namespace
