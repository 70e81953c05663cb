// The residual totals (band 101) of a customer order: the unshipped quantity
// of each open row valued as the row itself is, rounded once after its row
// discounts; a failed computation answered false, so that the caller's
// rollback leaves nothing of it.
#include "DocumentsFixture.h"

#include "erp/base/Amounts.h"
#include "erp/base/CodiciDocumento.h"
#include "erp/base/RowValues.h"
#include "framework/shell/KMessages.h"
#include "support/DemoTipiRigo.h"

using namespace documentstest;

namespace {

class ResidualTotalsTest : public DocumentsTest {
 protected:
  // Order k (header discount 10 %) with one open row of 10 at Prezzo, 4
  // shipped or cancelled (annullata of them cancelled), and a closed row that
  // must not count.
  void Ordine(int k, double prezzo, double sconto1, double sconto2, double annullata = 0) {
    Insert("OrdiniCliTeste", {{"KOrdiniCliT", k},
                              {"Anno", 2026},
                              {"Serie", 1},
                              {"Numero", k},
                              {"IdCausale", "OC"},
                              {"DataDocumento", QDateTime(QDate(2026, 3, 1), QTime())},
                              {"IdClienteTp", "CL"},
                              {"IdCliente", "C0001"},
                              {"IdDivisa", "EUR"},
                              {"Cambio", 1},
                              {"IdPagamento", "RD"},
                              {"Sconto1", 10},
                              {"FlStato", 1}});
    auto rigo = [&](int r, double ordinata, double spedita, double annullata, double p, double s1, double s2,
                    int stato) {
      Insert("OrdiniCliRighe", {{"KOrdiniCliR", k * 10 + r},
                                {"KOrdiniCliT", k},
                                {"NumOrdine", r * 1024},
                                {"TipoRigo", tipirigodemo::kProdotto},
                                {"IdProdotto", "VIT-M6X20"},
                                {"QuantitaOrd", ordinata},
                                {"Quantita", ordinata},
                                {"QuantitaSpe", spedita},
                                {"QuantitaAnn", annullata},
                                {"QuantitaSal", 0},
                                {"Prezzo", p},
                                {"Sconto1", s1},
                                {"Sconto2", s2},
                                {"IdIva", "22"},
                                {"FlStato", stato}});
    };
    rigo(1, 10, 4 - annullata, annullata, prezzo, sconto1, sconto2, 1);
    rigo(2, 3, 3, 0, 77, 0, 0, 2);  // fully shipped: skipped
    // A band-1 row the residual computation must leave alone.
    Insert("OrdiniCliTot", {{"KOrdiniCliT", k}, {"TipoRecord", "TDC"}, {"Progressivo", 1}, {"Importo1", 999}});
  }
  double Importo(int k, const char* tipo, int prog, const char* campo) {
    return double(sqlrows::AmountOf(
        Scalar(QString("SELECT %1 FROM OrdiniCliTot WHERE KOrdiniCliT = :k AND TipoRecord = :t AND Progressivo = :p")
                   .arg(campo),
               {{"k", k}, {"t", tipo}, {"p", prog}})));
  }
  int Righe101(int k) {
    return Scalar("SELECT COUNT(*) FROM OrdiniCliTot WHERE KOrdiniCliT = :k AND Progressivo > 100", {{"k", k}}).toInt();
  }
  // What the row-value routine gives for the unshipped 6 in mode 2, as the
  // other callers ask it.
  long double ValoreModo2(double prezzo, double sconto1, double sconto2) {
    TKRigoDoc r;
    r.FlTipoDocumento = tipodoc::kOrdineCliente;
    r.Quantita = 6;
    r.Prezzo = prezzo;
    r.Sconto1R = sconto1;
    r.Sconto2R = sconto2;
    r.IdDivisa = "EUR";
    r.Cambio = 1;
    r.DecPrezzo = -1;
    r.DecValore = 2;
    return CalcolaValoreRigoDoc(ContestoValoriRigoDitta(), r, 2, false, QString(), false, false, false, false);
  }
  // A trigger that refuses every residual VAT row of the totals table.
  void RifiutaIVD() {
    if (backend() == tavotest::Backend::PostgreSQL) {
      company->ExecSQL(
          "CREATE FUNCTION rifiuta_ivd() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'rigo rifiutato'; "
          "END $$ LANGUAGE plpgsql");
      company->ExecSQL(
          "CREATE TRIGGER rifiuta_ivd BEFORE INSERT ON OrdiniCliTot FOR EACH ROW WHEN (NEW.TipoRecord = "
          "'IVD') EXECUTE FUNCTION rifiuta_ivd()");
    } else {
      company->ExecSQL(
          "CREATE TRIGGER rifiuta_ivd BEFORE INSERT ON OrdiniCliTot WHEN NEW.TipoRecord = 'IVD' BEGIN "
          "SELECT RAISE(ABORT, 'rigo rifiutato'); END");
    }
  }
};

TEST_P(ResidualTotalsTest, TheUnshippedQuantityIsValuedToTheCent) {
  // 6 unshipped at 1.03 = 6.18; less 25 % = 4.635 (a half cent), less 10 % =
  // 4.1715 -> 4.17 (rounding after the first discount would give 4.18).
  // Then the header's 10 %: 3.753 -> 3.75; VAT 22 %: 0.825 -> 0.83.
  const struct {
    const char* caso;
    double prezzo, sconto1, sconto2, annullata;
    double netto, imponibile, iva;
  } casi[] = {
      {"two row discounts", 1.03, 25, 10, 0, 4.17, 3.75, 0.83},
      // 6.18 less 10 % = 5.562 -> 5.56; VAT 1.2232 -> 1.22.
      {"no row discount", 1.03, 0, 0, 0, 6.18, 5.56, 1.22},
      // 2 shipped and 2 cancelled leave the same 6 open.
      {"cancelled quantity", 1.03, 0, 0, 2, 6.18, 5.56, 1.22},
  };
  int k = 0;
  for (const auto& c : casi) {
    SCOPED_TRACE(c.caso);
    Ordine(++k, c.prezzo, c.sconto1, c.sconto2, c.annullata);
    EXPECT_NEAR(double(ValoreModo2(c.prezzo, c.sconto1, c.sconto2)), c.netto, 1e-9);
    company->StartTransaction();
    TDataSet* testa = Rows(QString("SELECT * FROM OrdiniCliTeste WHERE KOrdiniCliT = %1").arg(k));
    EXPECT_TRUE(sbas->AggiornaTotDocDaEvadere(tipodoc::kOrdineCliente, testa)) << Shown().join(" | ").toStdString();
    company->Commit();
    EXPECT_NEAR(Importo(k, "IVD", 101, "Importo1"), c.imponibile, 1e-9);
    EXPECT_NEAR(Importo(k, "IVD", 101, "Importo2"), c.iva, 1e-9);
    EXPECT_NEAR(Importo(k, "TII", 101, "Importo1"), c.imponibile, 1e-9);
    EXPECT_NEAR(Importo(k, "TDC", 101, "Importo1"), c.imponibile + c.iva, 1e-9);
    EXPECT_NEAR(Importo(k, "TDC", 1, "Importo1"), 999, 1e-9) << "band 1 untouched";
    EXPECT_TRUE(Shown().isEmpty()) << Shown().join(" | ").toStdString();
  }
}

TEST_P(ResidualTotalsTest, AFailedComputationAnswersFalseAndTheRollbackLeavesNoResidualRow) {
  Ordine(1, 1.03, 25, 10);
  RifiutaIVD();
  company->StartTransaction();
  TDataSet* testa = Rows("SELECT * FROM OrdiniCliTeste WHERE KOrdiniCliT = 1");
  EXPECT_FALSE(sbas->AggiornaTotDocDaEvadere(tipodoc::kOrdineCliente, testa));
  // The new rows go in one statement with the refused one: none of them is
  // left even inside the transaction (PostgreSQL refuses every statement of
  // it after the error).
  if (backend() == tavotest::Backend::SQLite) {
    EXPECT_EQ(Righe101(1), 0);
  }
  company->Rollback();
  EXPECT_EQ(Righe101(1), 0);
  EXPECT_NEAR(Importo(1, "TDC", 1, "Importo1"), 999, 1e-9);
  // The engine's warning went through the message box.
  ASSERT_FALSE(Shown().isEmpty());
  EXPECT_TRUE(Shown().last().contains("rigo rifiutato")) << Shown().join(" | ").toStdString();
  // A type without residual totals has nothing to fail.
  EXPECT_TRUE(sbas->AggiornaTotDocDaEvadere(tipodoc::kFatturaCliente, testa));
}

TAVO_INSTANTIATE_BACKENDS(ResidualTotalsTest);

}  // namespace
