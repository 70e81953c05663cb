// Customer offers following the orders made from them, as the procedure
// that turns offers into orders drives them: the row, the head with the
// offer's acceptance, and the detail quantities.
#include "DocumentsFixture.h"

#include "erp/base/CodiciDocumento.h"
#include "erp/documents/DMI_SCon.h"
#include "erp/documents/DMI_SOfc.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/shell/KMessages.h"

using namespace documentstest;

namespace {

// Sets up one offer with one row of 10 pieces worth 250, that is 25 a piece, and an order row held
// in memory. The checks read the database, so they see what the rules have written and not what
// their datasets hold.
class OfferStatesTest : public DocumentsTest {
 protected:
  void SetUp() override {
    DocumentsTest::SetUp();
    // The base set-up can end without a company database; the rest needs one.
    if (!company) return;
    con.reset(CreaDMISCon(nullptr));
    con->SetDatabase(company.get());
    ofc.reset(CreaDMISOfc(nullptr));
    ofc->SetDatabase(company.get());
    // This user and date are what the module is expected to stamp on the offer when it is
    // accepted.
    user.IdUtente = 7;
    user.Data = QDate(2026, 6, 12);
    Insert("OfferteCliTeste", {{"KOfferteCliT", 1},
                               {"Anno", 2026},
                               {"Serie", 1},
                               {"Numero", 4},
                               {"IdCausale", "OF"},
                               {"DataDocumento", QDateTime(QDate(2026, 3, 2), QTime())},
                               {"IdClienteTp", "CL"},
                               {"IdCliente", "C0001"},
                               {"IdDivisa", "EUR"},
                               {"Cambio", 1},
                               {"IdPagamento", "RD"},
                               {"FlStato", 0},
                               {"FlAccettazione", 0}});
    Rigo(1, 10, 10, 250);
    // Both tables are opened with a condition that matches no key, so they start empty. The rules
    // have to load the row or head they work on themselves.
    righe = Tabella("OfferteCliRighe", "KOfferteCliR = -1");
    teste = Tabella("OfferteCliTeste", "KOfferteCliT = -1");
    doc = std::make_unique<TXCustomClientDataSet>();
    for (const char* f : {"KOffertaR", "KOrdiniCliT", "KOrdiniCliR", "FlSaldoRigo"})
      doc->FieldDefs().Add(f, ftInteger, 0);
    for (const char* f : {"Quantita", "QuantitaOrd", "QuantitaSaldo"}) doc->FieldDefs().Add(f, ftFloat, 0);
    doc->CreateDataSet();
  }
  void TearDown() override {
    // The modules hold the company connection, so they are released before the base class takes
    // its own parts down.
    doc.reset();
    ofc.reset();
    con.reset();
    DocumentsTest::TearDown();
  }
  // `k` is also the base of the row's position, in steps of 1024. Ordered and current quantity
  // start equal, and nothing is fulfilled yet.
  void Rigo(int k, int tipo, double quantita, double importo) {
    Insert("OfferteCliRighe", {{"KOfferteCliR", k},
                               {"KOfferteCliT", 1},
                               {"NumOrdine", k * 1024},
                               {"TipoRigo", tipo},
                               {"IdProdotto", "VIT-M6X20"},
                               {"QuantitaOrd", quantita},
                               {"Quantita", quantita},
                               {"ImportoNN", importo},
                               {"ControvaloreNN", importo},
                               {"IdIva", "22"},
                               {"QuantitaSpe", 0},
                               {"QuantitaSal", 0},
                               {"ImportoSpedito", 0},
                               {"FlStato", 0}});
  }
  // The returned pointer is borrowed: ownership passes to `datasets`, so it stays valid as long as
  // the fixture keeps that list and must not be deleted by the caller.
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
  // An order row of `quantita` made from offer row 1.
  void Ordine(double quantita) {
    // Emptied first, so the document has exactly one row and the cursor stands on it after the
    // post. The rules read that current record.
    doc->EmptyDataSet();
    doc->Append();
    doc->FieldByName("KOffertaR")->SetAsInteger(1);
    doc->FieldByName("KOrdiniCliT")->SetAsInteger(900);
    doc->FieldByName("KOrdiniCliR")->SetAsInteger(901);
    doc->FieldByName("QuantitaOrd")->SetAsFloat(quantita);
    doc->FieldByName("Quantita")->SetAsFloat(quantita);
    doc->Post();
  }
  double Num(const char* campo) {
    return double(
        sqlrows::AmountOf(Scalar(QString("SELECT %1 FROM OfferteCliRighe WHERE KOfferteCliR = 1").arg(campo))));
  }
  QVariant Testa(const char* campo) {
    return Scalar(QString("SELECT %1 FROM OfferteCliTeste WHERE KOfferteCliT = 1").arg(campo));
  }
  // The row is updated before the head, because the head's state is worked out from the stored
  // states of its rows. The assertions leave this helper only, not the test that called it.
  void Evadi(double quantita, int tipoDoc = 2) {
    Ordine(quantita);
    ASSERT_TRUE(ofc->AggiornaRigoOfferta(2, tipoDoc, doc.get(), righe, 0, 0)) << Shown().join(" | ").toStdString();
    ASSERT_TRUE(ofc->AggiornaStatoTestaOfferta(1, teste, false)) << Shown().join(" | ").toStdString();
  }

  std::unique_ptr<TDMISCon> con;
  std::unique_ptr<TDMISOfc> ofc;
  TXClientTable* righe = nullptr;
  TXClientTable* teste = nullptr;
  std::unique_ptr<TXCustomClientDataSet> doc;
};

// Row and head use the same states: 0 open, 1 partly fulfilled, 2 closed. The acceptance is
// stamped on the way into state 1, so an offer that goes straight from 0 to 2 does not get it.
TEST_P(OfferStatesTest, AnOfferIsAcceptedWhenItIsFirstPartlyFulfilled) {
  // An order of the whole offer: closed at once, not marked accepted.
  Evadi(10);
  EXPECT_EQ(int(Num("FlStato")), 2);
  EXPECT_NEAR(Num("ImportoSpedito"), 250, 1e-9);
  EXPECT_EQ(Testa("FlStato").toInt(), 2);
  EXPECT_EQ(Testa("FlAccettazione").toInt(), 0);

  // Back to nothing, then an order of 4: partly fulfilled and accepted.
  Ordine(0);
  // Operation 3 replaces an earlier quantity: the old 10 is passed in, the document row now holds
  // 0, and 10 - 10 + 0 leaves nothing fulfilled.
  ASSERT_TRUE(ofc->AggiornaRigoOfferta(3, tipodoc::kOrdineCliente, doc.get(), righe, 10, 0));
  ASSERT_TRUE(ofc->AggiornaStatoTestaOfferta(1, teste, false));
  EXPECT_EQ(Testa("FlStato").toInt(), 0);
  Evadi(4);
  EXPECT_EQ(int(Num("FlStato")), 1);
  // 4 of 10 pieces at 250 for the row make 100.
  EXPECT_NEAR(Num("ImportoSpedito"), 100, 1e-9);
  EXPECT_EQ(Testa("FlStato").toInt(), 1);
  EXPECT_EQ(Testa("FlAccettazione").toInt(), 1);
  EXPECT_EQ(sqlrows::DayOf(Testa("DataAccettazione")), Day(2026, 6, 12));
  EXPECT_EQ(Testa("IdOpeAccettazione").toInt(), 7);
  // A later order of 6 closes it; the acceptance stays as it was.
  user.IdUtente = 8;
  // The user and date are changed so that a second stamping would be visible. The quantity adds
  // up, 4 + 6 = 10, and closes the row.
  user.Data = QDate(2026, 6, 20);
  Evadi(6);
  EXPECT_EQ(int(Num("FlStato")), 2);
  EXPECT_EQ(Testa("FlStato").toInt(), 2);
  EXPECT_EQ(sqlrows::DayOf(Testa("DataAccettazione")), Day(2026, 6, 12));
  EXPECT_EQ(Testa("IdOpeAccettazione").toInt(), 7);
  // The residual totals of the offer are written with the head.
  EXPECT_GT(Scalar("SELECT COUNT(*) FROM OfferteCliTot WHERE KOfferteCliT = 1 AND Progressivo = 101").toInt(), 0);
  // A packing list fulfils nothing of an offer.
  Exec("UPDATE OfferteCliRighe SET QuantitaSpe = 0, FlStato = 0");
  Ordine(5);
  // The call still succeeds for a packing list, so callers need no special case; it just leaves
  // quantity and state alone.
  ASSERT_TRUE(ofc->AggiornaRigoOfferta(2, tipodoc::kPackingList, doc.get(), righe, 0, 0));
  EXPECT_NEAR(Num("QuantitaSpe"), 0, 1e-9);
  EXPECT_EQ(int(Num("FlStato")), 0);
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join(" | ").toStdString();
}

// A row in state 3 is ignored as long as another row is in a different state, which then decides:
// 0 with 3 gives 0, and 2 with 3 gives 2. The head takes state 3 when both rows have it.
TEST_P(OfferStatesTest, RowsInStateThreeDoNotMakeTheOfferPartlyFulfilled) {
  Rigo(2, 10, 5, 50);
  const struct { int r1, r2, testa; } casi[] = {{0, 3, 0}, {2, 3, 2}, {3, 3, 3}, {0, 0, 0}, {1, 3, 1}};
  for (const auto& c : casi) {
    SCOPED_TRACE(testing::Message() << c.r1 << " " << c.r2 << " -> " << c.testa);
    // The head first gets a state other than the expected one, 1 where 0 is expected and 0
    // otherwise, so a rule that wrote nothing could not pass.
    Exec(QString("UPDATE OfferteCliTeste SET FlStato = %1, FlAccettazione = 1").arg(c.testa == 0 ? 1 : 0));
    Exec(QString("UPDATE OfferteCliRighe SET FlStato = %1 WHERE KOfferteCliR = 1").arg(c.r1));
    Exec(QString("UPDATE OfferteCliRighe SET FlStato = %1 WHERE KOfferteCliR = 2").arg(c.r2));
    ASSERT_TRUE(ofc->AggiornaStatoTestaOfferta(1, teste, false)) << Shown().join(" | ").toStdString();
    EXPECT_EQ(Testa("FlStato").toInt(), c.testa);
  }
}

// An order's detail names the offer's detail it came from in KDettDocEva. Its quantity and balance
// are added to that detail by operation 0 and taken away again by operation 1.
TEST_P(OfferStatesTest, TheOffersDetailsFollowTheOrdersDetails) {
  auto dettaglio = [&](int k, int tipo, int testa, int rigo, double q, double saldo, int evaso) {
    Insert("DettQtaDoc", {{"KDettQta", k},
                          {"FlTipoDocumento", tipo},
                          {"KTestaDoc", testa},
                          {"KRigoDoc", rigo},
                          {"KDettDocEva", evaso},
                          {"Quantita", q},
                          {"QuantitaSaldo", saldo},
                          {"QuantitaSpe", 0},
                          {"QuantitaSal", 0}});
  };
  // Details 101 and 102 share head and row numbers and differ in document type, 4 for the offer
  // and 2 for an order. Keys repeat between document types, so the type has to be part of the
  // search.
  dettaglio(101, 4, 1, 1, 6, 0, 0);
  dettaglio(102, 2, 1, 1, 6, 0, 0);  // an order's own detail
  dettaglio(201, 2, 900, 901, 4, 1, 101);
  dettaglio(202, 2, 900, 901, 4, 0, 102);
  auto q = std::make_unique<TXQuery>();
  q->SetSQLConnection(company.get());
  q->SetSQLText("SELECT * FROM DettQtaDoc WHERE KTestaDoc = 900");
  q->Open();
  // The plain pointer is taken before the move, since `q` is empty afterwards.
  TDataSet* det = q.get();
  datasets.push_back(std::move(q));
  auto qta = [&](const char* campo, int k) {
    return double(
        sqlrows::AmountOf(Scalar(QString("SELECT %1 FROM DettQtaDoc WHERE KDettQta = %2").arg(campo).arg(k))));
  };
  Ordine(4);
  ASSERT_TRUE(ofc->AggiornaDettaglioRigoOfferta(0, tipodoc::kOrdineCliente, righe, doc.get(), det));
  EXPECT_NEAR(qta("QuantitaSpe", 101), 4, 1e-9);
  EXPECT_NEAR(qta("QuantitaSal", 101), 1, 1e-9);
  EXPECT_NEAR(qta("QuantitaSpe", 102), 0, 1e-9) << "a detail of another document type is left alone";
  // Same input with operation 1: 4 - 4 and 1 - 1 bring both quantities back to zero.
  ASSERT_TRUE(ofc->AggiornaDettaglioRigoOfferta(1, tipodoc::kOrdineCliente, righe, doc.get(), det));
  EXPECT_NEAR(qta("QuantitaSpe", 101), 0, 1e-9);
  EXPECT_NEAR(qta("QuantitaSal", 101), 0, 1e-9);
  // The rule may narrow the caller's dataset to one row while it works, but has to hand it back
  // without a filter, or the caller's later loops would miss records.
  EXPECT_FALSE(det->Filtered());
}

TAVO_INSTANTIATE_BACKENDS(OfferStatesTest);

}  // namespace
