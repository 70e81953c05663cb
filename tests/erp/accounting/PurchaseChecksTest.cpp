// Checks of a purchase document around its posting and the repair of the
// VAT protocol counters.
#include "AccountingFixture.h"
#include "erp/accounting/DMI_SAcq.h"
#include "erp/base/CodiciDocumento.h"
#include "framework/data/XClientDataSet.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XErrors.h"
#include "framework/data/XQuery.h"
#include "support/TestConnections.h"
#include "support/TestLoginDatabase.h"

namespace {

using accountingtest::Day;

// Exercises a purchase data module against rows inserted by each test: whether an edited document
// still has the VAT data stored for it, whether two causals may replace each other, which
// competence date applies, and how protocol counters are brought back to the registrations
// present. SetUp creates the module and attaches it to the company database. TearDown must destroy
// it before the base class tears down, because the module works through that connection.
class PurchaseChecksTest : public accountingtest::AccountingTest {
 protected:
  void SetUp() override {
    AccountingTest::SetUp();
    if (!company) return;
    acq.reset(CreaDMISAcq(nullptr));
    acq->SetDatabase(company.get());
  }
  void TearDown() override {
    acq.reset();
    AccountingTest::TearDown();
  }
  std::unique_ptr<TDMISAcq> acq;
};

TEST_P(PurchaseChecksTest, StoredVatDataComparedWithTheEditedDocument) {
  tavotest::InsertRow(*company, "FattureForTeste", {{"KFattForT", 41}, {"Cambio", 1}, {"SpeseTrasporto", 10}});
  for (auto [n, iva, importo] : {std::tuple{1, "22", 100.0}, {2, "10", 50.0}})
    tavotest::InsertRow(
        *company, "FattureForRighe",
        {{"KFattForR", 410 + n}, {"KFattForT", 41}, {"NumOrdine", n}, {"IdIva", iva}, {"ImportoNN", importo}});
  // Here the condition selects a real key, so Open loads the stored header, and Locate confirms
  // that the cursor is on it.
  TXClientTable testa;
  testa.SetDBConnection(company.get());
  testa.SetXTableName("FattureForTeste");
  testa.SetXWhereVuoto("KFattForT = 41");
  testa.Open();
  ASSERT_TRUE(testa.Locate("KFattForT", 41));
  struct Caso {
    const char* nome;
    std::vector<std::pair<const char*, double>> righe;
    double cambio, trasporto;
    bool cambiato;
  };
  // Amounts are compared to six decimals: 10.000001 differs from 10 in the sixth and counts as a
  // change, while 50.0000004 rounds to 50.000000 and does not.
  for (const Caso& c :
       {Caso{"same", {{"22", 100}, {"10", 50}}, 1, 10, false}, Caso{"a row less", {{"22", 100}}, 1, 10, true},
        Caso{"exchange rate", {{"22", 100}, {"10", 50}}, 1.1, 10, true},
        Caso{"header expense", {{"22", 100}, {"10", 50}}, 1, 10.000001, true},
        Caso{"below six decimals", {{"22", 100}, {"10", 50.0000004}}, 1, 10, false},
        Caso{"VAT code", {{"22", 100}, {"04", 50}}, 1, 10, true},
        Caso{"amount", {{"22", 100}, {"10", 50.01}}, 1, 10, true}}) {
    SCOPED_TRACE(c.nome);
    // The edited rows live in memory only and carry just the VAT code and the amount, the two
    // columns the comparison needs from them.
    TXCustomClientDataSet righe;
    righe.FieldDefs().Add("IdIva", ftWideString, 4);
    righe.FieldDefs().Add("ImportoNN", ftFloat);
    righe.CreateDataSet();
    for (auto [iva, importo] : c.righe) {
      righe.Append();
      righe.FieldByName("IdIva")->SetAsString(iva);
      righe.FieldByName("ImportoNN")->SetAsFloat(importo);
      righe.Post();
    }
    // The header is edited but not posted, so the check sees the new values while the database
    // keeps the old ones. Cancel then restores the stored header for the next case.
    testa.Edit();
    testa.FieldByName("Cambio")->SetAsFloat(c.cambio);
    testa.FieldByName("SpeseTrasporto")->SetAsFloat(c.trasporto);
    EXPECT_EQ(acq->CheckDatiIvaModificati(tipodoc::kFatturaFornitore, &testa, &righe), c.cambiato);
    testa.Cancel();
  }
}

TEST_P(PurchaseChecksTest, CausalsCompetenceDatesAndProtocolRepair) {
  for (auto [id, tipo, registro, scorporo] : {std::tuple{"FA1", 11, 4, 0}, {"FA2", 11, 4, 0}, {"FA3", 11, 2, 0}})
    tavotest::InsertRow(
        *company, "CausaliFattFor",
        {{"IdCausale", id}, {"FlTipoDocumento", tipo}, {"FlTipoRegistro", registro}, {"FlScorporo", scorporo}});
  EXPECT_TRUE(acq->CheckCoerenzaCausaliFattura(tipodoc::kFatturaFornitore, "FA1", "FA2"));
  // FA3 differs from FA1 only in its register type, 2 against 4, and that is enough to refuse the
  // pair.
  EXPECT_FALSE(acq->CheckCoerenzaCausaliFattura(tipodoc::kFatturaFornitore, "FA1", "FA3"));
  // The causals were inserted in CausaliFattFor only; the same two codes are refused for another
  // kind of document.
  EXPECT_FALSE(acq->CheckCoerenzaCausaliFattura(tipodoc::kFatturaContoLavoro, "FA1", "FA2"));
  try {
    acq->CheckCoerenzaCausaliFattura(tipodoc::kAutofattura, "FA1", "FA2");
    // Reached only if the call returns normally, which must count as a failure.
    ADD_FAILURE() << "no exception";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), "Tipo documento <13> non previsto");
  }
  EXPECT_EQ(acq->DataCompetenzaDoc(0, Day(2031, 2, 10), nullptr), Day(2031, 2, 10));
  // Kind 1 moves the date to the end of its month, 28 February in 2031; kind 0 above leaves it as
  // it is.
  EXPECT_EQ(acq->DataCompetenzaDoc(1, Day(2031, 2, 10), nullptr), Day(2031, 2, 28));

  // Register 4/1 of 2031: registrations up to 7; register 4/2 none.
  for (auto [serie, contatore] : {std::pair{1, 9}, {2, 5}, {3, 7}})
    tavotest::InsertRow(*company, "ProtIva",
                        {{"Anno", 2031}, {"Serie", serie}, {"TipoRegistro", 4}, {"NumUltFatturaA", contatore}});
  // The highest protocol is 7, so the counter of series 1, set to 9, has to come down. A series is
  // matched to the register of the same number.
  for (auto [k, prot] : {std::pair{1, 5}, {2, 7}})
    tavotest::InsertRow(
        *company, "MovIvaT",
        {{"KRegIvaT", k}, {"Anno", 2031}, {"TipoRegistro", 4}, {"NumRegistro", 1}, {"Protocollo", prot}});
  tavotest::InsertRow(*company, "MovIvaT",
                      {{"KRegIvaT", 3}, {"Anno", 2031}, {"TipoRegistro", 4}, {"NumRegistro", 3}, {"Protocollo", 7}});
  TXQuery q;
  q.SetSQLConnection(company.get());
  q.SetSQLText(
      "SELECT Anno, TipoRegistro, Serie, NumUltFatturaA AS UltimoProt FROM ProtIva WHERE Anno = 2031 ORDER BY Serie");
  // The query supplies the counters to examine, and its column names, UltimoProt included, are
  // part of what the method expects.
  acq->AggiornaProtocolliIva("", &q);
  EXPECT_EQ(Int("SELECT NumUltFatturaA FROM ProtIva WHERE Anno = 2031 AND Serie = 1"), 7);
  // With no registration in register 4/2 the counter returns to 0 and does not keep its 5.
  EXPECT_EQ(Int("SELECT NumUltFatturaA FROM ProtIva WHERE Anno = 2031 AND Serie = 2"), 0);
  EXPECT_EQ(Int("SELECT NumUltFatturaA FROM ProtIva WHERE Anno = 2031 AND Serie = 3"), 7)
      << "equal to the highest: unchanged";

  // A constant row naming series 99, for which ProtIva has no counter, must end in an exception
  // instead of passing silently.
  TXQuery mancante;
  mancante.SetSQLConnection(company.get());
  mancante.SetSQLText("SELECT 2031 AS Anno, 4 AS TipoRegistro, 99 AS Serie, 3 AS UltimoProt");
  try {
    acq->AggiornaProtocolliIva("", &mancante);
    ADD_FAILURE() << "no exception";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), "Nessuna fattura trovata per l'anno e la serie forniti.");
  }
}

TAVO_INSTANTIATE_BACKENDS(PurchaseChecksTest);

}  // namespace
