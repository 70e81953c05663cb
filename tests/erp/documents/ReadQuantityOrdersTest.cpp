// A quantity read by a barcode terminal spread over the open rows of the
// orders selected for a delivery note, with the order heads reserved once.
#include "DocumentsFixture.h"
#include "TextPrinters.h"

#include "erp/base/CodiciDocumento.h"
#include "erp/documents/DocumentMessages.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XQuery.h"
#include "framework/data/XSchema.h"
#include "framework/shell/KMessages.h"
#include "support/CompanyDatabase.h"
#include "support/TestConnections.h"

using namespace documentstest;

namespace {

// Each test puts order heads and rows into two work tables, has CheckOrdiniBC spread one read
// quantity over them and compares the list it fills. An entry reads row key#quantity#flag, the
// flag being 2 when the row is used up and 1 when part of it stays open. Leggi releases the heads
// that a reading reserved and listed, so the next reading in the same test starts without them.
class ReadQuantityOrdersTest : public DocumentsTest {
 protected:
  void SetUp() override {
    DocumentsTest::SetUp();
    if (!company) return;
    for (const char* t : {"t_SelOrdCliBT", "t_SelOrdCliBR"}) {
      TXTabellaDef def;
      ASSERT_TRUE(def.Apri(tavotest::DictionaryDir() + t + ".deft", ""));
      for (const QString& sql : SchemaTableDDL(def, t, company->TipoDataBase())) company->ExecSQL(sql);
    }
    // Order 7 is due first (20/03), order 8 later (01/04); order 9 is not selected.
    Exec(
        "INSERT INTO t_SelOrdCliBT (KOrdiniCliT, FlSelez, DataDocumento, DataConsegna, Anno, Serie, Numero, IdCausale) "
        "VALUES (7, 1, '2026-03-01 00:00:00.000', '2026-03-20 00:00:00.000', 2026, 1, 15, 'OC'), "
        "(8, 1, '2026-03-02 00:00:00.000', '2026-04-01 00:00:00.000', 2026, 1, 16, 'OC'), "
        "(9, 0, '2026-03-02 00:00:00.000', '2026-03-01 00:00:00.000', 2026, 1, 17, 'OC')");
    // The rows go in out of key order, so a result in key or date order cannot come from the
    // insertion order. Row 82 is left out by its state 2 and row 91 by its unselected head, which
    // leaves 71 with 4 to ship and 81 with 8.
    Righe({{81, 8, 0, 8}, {71, 7, 1, 4}, {82, 8, 2, 9}, {91, 9, 0, 9}});
    query = std::make_unique<TXQuery>();
    query->SetSQLConnection(company.get());
  }
  void TearDown() override {
    // The query works on the company connection, so it goes before the base fixture's TearDown.
    query.reset();
    DocumentsTest::TearDown();
  }
  struct Riga {
    int k, testa, stato;
    double daSpedire;
  };
  void Righe(const std::vector<Riga>& righe) {
    for (const Riga& r : righe)
      Insert("t_SelOrdCliBR", {{"KOrdiniCliR", r.k},
                               {"KOrdiniCliT", r.testa},
                               {"FlStato", r.stato},
                               {"IdProdotto", "VIT-M6X20"},
                               {"QtaDaSpedire", r.daSpedire}});
  }
  // By delivery date ascending, or no precedence at all.
  void Precedenza(bool perConsegna) {
    SetOption("MBAS", "01", "FlRicOrdine1", perConsegna ? "1" : "0");
    SetOption("MBAS", "01", "FlOrdRicOrdine1", "0");
    Init();
  }
  // One reading; every head it reserved released again.
  QStringList Leggi(double quantita, QStringList* teste, const QString& prodotto = "VIT-M6X20", bool* esito = nullptr) {
    QStringList elenco;
    const bool ok =
        sven->CheckOrdiniBC(prodotto, quantita, elenco, nullptr, nullptr, query.get(), tipodoc::kBollaCliente, teste);
    if (esito) *esito = ok;
    // A release has to name the same table, program and key as the reservation. With a null teste
    // there is no list of heads to go through.
    if (teste)
      for (const QString& k : *teste) company->Rilascia("OrdiniCliTeste", "SVEN0001F", k);
    return elenco;
  }

  std::unique_ptr<TXQuery> query;
};

TEST_P(ReadQuantityOrdersTest, TheReadQuantityGoesToTheRowsInTheirPrecedence) {
  Precedenza(true);
  QStringList teste;
  // 10 fills row 71 with its 4 (flag 2) and leaves 6 for row 81, which could take 8 (flag 1).
  EXPECT_EQ(Leggi(10, &teste), (QStringList{"71#4#2", "81#6#1"}));
  EXPECT_EQ(teste, (QStringList{"7", "8"}));
  // 15 - 4 - 8 leaves 3 that no row can take: they come back as a last entry under key 0.
  EXPECT_EQ(Leggi(15, nullptr), (QStringList{"71#4#2", "81#8#2", "0#3#0"}));
  EXPECT_EQ(Leggi(2.5, nullptr), (QStringList{"71#2.5#1"}));
  EXPECT_TRUE(Shown().isEmpty());

  // Order 7 in use by another session: the message, its row skipped.
  auto altro = tavotest::OpenCompanyDatabase(*db);
  ASSERT_TRUE(altro->Prenota("OrdiniCliTeste", "SVEN0001F", "7"));
  teste.clear();
  EXPECT_EQ(Leggi(10, &teste), (QStringList{"81#8#2", "0#2#0"}));
  EXPECT_EQ(teste, QStringList{"8"});
  EXPECT_EQ(Shown(), QStringList{documentmsg::OrdineInUso("OC", 15, "01/03/2026")});
  altro->Rilascia("OrdiniCliTeste", "SVEN0001F", "7");
}

TEST_P(ReadQuantityOrdersTest, WithoutPrecedenceTheRowsComeInKeyOrderAndAHeadIsReservedOnce) {
  Precedenza(false);
  Righe({{72, 7, 0, 3}});
  QStringList teste;
  // 4 + 3 + 8 takes 15 of the 20, so 5 are left over. Rows 71 and 72 share head 7, which is listed
  // once.
  EXPECT_EQ(Leggi(20, &teste), (QStringList{"71#4#2", "72#3#2", "81#8#2", "0#5#0"}));
  EXPECT_EQ(teste, (QStringList{"7", "8"}));
}

TEST_P(ReadQuantityOrdersTest, NothingToSpreadAnswersFalse) {
  Precedenza(true);
  const struct {
    const char* caso;
    QString prodotto;
    double quantita;
  } casi[] = {{"no product", "", 5}, {"no quantity", "VIT-M6X20", 0.0000001}, {"no open selected row", "DAD-M6", 5}};
  for (const auto& c : casi) {
    SCOPED_TRACE(c.caso);
    QStringList teste;
    // Starts as true, so that the false checked below must come from the call.
    bool esito = true;
    EXPECT_TRUE(Leggi(c.quantita, &teste, c.prodotto, &esito).isEmpty());
    EXPECT_FALSE(esito);
    EXPECT_TRUE(teste.isEmpty());
  }
}

TAVO_INSTANTIATE_BACKENDS(ReadQuantityOrdersTest);

}  // namespace
