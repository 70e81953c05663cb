// The account, balance and lot rules on the DEMO company after its
// initialisation: what a user of the demo sees.
#include "DMIBaseTestSupport.h"
#include "erp/base/CodiciDocumento.h"
#include "erp/base/DMI_BBas.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDecimalText.h"

namespace {

// Adds to the base fixture an initialised company and a TDMIBbas on the same connection. When the
// backend is missing the test is skipped with rules still null, which TearDown accepts.
class DemoAccountsTest : public basetest::DMIBaseTest {
 protected:
  void SetUp() override {
    DMIBaseTest::SetUp();
    if (!company) GTEST_SKIP() << "backend not available";
    Init();
    rules = std::make_unique<TDMIBbas>();
    rules->SetDatabase(company.get());
    // Messages shown during Init are dropped here, so the empty Shown() the tests expect at their
    // end speaks only of the rules they called.
    presenter->Clear();
  }
  void TearDown() override {
    rules.reset();
    DMIBaseTest::TearDown();
  }
  // Reads one amount through its decimal text, not through a double. A null result comes back as
  // -999, so a missing balance fails the comparison instead of passing for zero, and text that
  // does not parse adds a failure of its own.
  long double Amount(const QString& sql) {
    const QVariant v = company->ScalarValue(sql);
    long double x = -999;
    if (!v.isNull()) {
      EXPECT_TRUE(parseDecimalText(v.toString().toStdString(), x)) << v.toString().toStdString();
    }
    return x;
  }
  std::unique_ptr<TDMIBbas> rules;
};

// Each row fills in only the account type and code, and GetTipoCliFor completes the same record.
// In these cases FlTipoMastro moves with FlEstero: customers give 1, or 2 when it is set, and
// suppliers 3, or 4. FlPercipiente is -1 on the customer rows and 0 or 1 on the supplier rows.
TEST_P(DemoAccountsTest, CustomersSuppliersAndCounterparts) {
  const struct {
    const char* tipo;
    const char* conto;
    int mastro, estero, privato, ente, percipiente;
  } cases[] = {
      {"CL", "C0001", 1, 0, -1, 0, -1}, {"CL", "C0003", 1, 0, -1, 1, -1}, {"CL", "C0004", 1, 0, 1, 0, -1},
      {"CL", "C0005", 2, 1, -1, 0, -1}, {"FO", "F0002", 4, 1, -1, 0, 0},  {"FO", "F0003", 3, 0, -1, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.conto);
    TXTipoCliFor t;
    t.IdContoTp = c.tipo;
    t.IdConto = c.conto;
    ASSERT_TRUE(rules->GetTipoCliFor(t));
    EXPECT_EQ(t.FlTipoMastro, c.mastro);
    EXPECT_EQ(t.FlEstero, c.estero);
    EXPECT_EQ(t.FlPrivato, c.privato);
    EXPECT_EQ(t.FlEntePubblico, c.ente);
    EXPECT_EQ(t.FlPercipiente, c.percipiente);
  }
  // The four outputs are shared by both calls, but only the revenue account is compared.
  QString ricavo, ccr, voce, commessa;
  ASSERT_TRUE(rules->TrovaContropartita("MER", "CL", "C0005", 1, ricavo, ccr, voce, commessa, 0, false));
  EXPECT_EQ(ricavo, "40010003");
  ASSERT_TRUE(rules->TrovaContropartita("SER", "FO", "F0003", 1, ricavo, ccr, voce, commessa, 1, false));
  EXPECT_EQ(ricavo, "30010002");
  EXPECT_EQ(rules->AssegnaTipoConto(nullptr, "40010001"), "SC");
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
}

// A credit note's causal: the counterpart's reversal account, through the
// invoice types the company initialisation listed.
class DemoCreditNoteTest : public basetest::DMIBaseTest {};

// Both turns pass the same document type, customer and line, so the causal alone decides the
// account. NC leads to type 7, which has FlNotaCredito set, and must give IdContoStorno, 40010002.
// FV leads to type 1 and must give IdConto, 40010001.
TEST_P(DemoCreditNoteTest, CreditNoteCausalTakesTheReversalAccount) {
  Exec(
      "INSERT INTO TipiDocumento ( FlTipoDocumento, DsTipoDocumento, FlFattura, FlNotaCredito, FlNotaDebito, FlSegno, "
      "FlDifferita, FlSplitPay, FlStorno, FlTrasformaIva, FlContabile ) "
      "VALUES ( 7, 'Nota di credito a cliente', 0, 1, 0, -1, 0, 0, 0, 0, 1 )");
  Exec(
      "INSERT INTO CausaliFattCli ( IdCausale, DsCausale, FlTipoDocumento ) VALUES ( 'NC', 'Nota di credito', 7 ), "
      "( 'FV', 'Fattura', 1 )");
  Exec(
      "INSERT INTO Contropartite ( IdTipo, IdMastro, IdAttivita, IdMagazzino, IdConto, IdContoStorno ) "
      "VALUES ( 'RES', 'CLIT', '', 0, '40010001', '40010002' )");
  // Modulo and NumConfig are the primary key, so a row already there would make the insert below
  // fail.
  Exec("DELETE FROM Configurazioni WHERE Modulo = 'SVEN' AND NumConfig = '01'");
  Exec(
      "INSERT INTO Configurazioni ( Modulo, NumConfig, Opzioni, FlStatoTrf, kPostIN, kTrasferimento ) "
      "VALUES ( 'SVEN', '01', 'FlGesContropart=1', 0, 0, 0 )");
  Exec("INSERT INTO TipiRigo ( TipoRigo, DsTipoRigo ) VALUES ( 1, 'Prodotto' )");
  Exec(
      "INSERT INTO TipiRigoCfg ( FlTipoDocumento, IdCausale, TipoRigo, FlClasseRigo, FlProdotto ) "
      "VALUES ( 1, '', 1, 0, 1 )");
  // Runs after the inserts, because the initialisation has to find document type 7 when it lists
  // the types.
  Init();
  TDMIBbas rules;
  rules.SetDatabase(company.get());
  for (const auto& [causale, expected] : {std::pair{"NC", "40010002"}, {"FV", "40010001"}}) {
    SCOPED_TRACE(causale);
    // New datasets on each turn, so the row of the first causal is not there for the second.
    TXCustomClientDataSet testa, rigo;
    for (const char* f : {"IdClienteTp", "IdCliente", "IdCausale"}) testa.FieldDefs().Add(f, ftWideString, 10);
    testa.FieldDefs().Add("DataDocumento", ftDateTime);
    testa.CreateDataSet();
    testa.AppendRecord({"CL", "C0001", causale, QDateTime(QDate(2026, 6, 15), QTime(0, 0))});
    rigo.FieldDefs().Add("TipoRigo", ftInteger);
    rigo.FieldDefs().Add("IdTipoRicavo", ftWideString, 10);
    rigo.FieldDefs().Add("IdMagazzino", ftInteger);
    rigo.CreateDataSet();
    rigo.AppendRecord({1, "RES", 1});
    rigo.Edit();
    QString conto, ccr, voce, commessa;
    EXPECT_TRUE(rules.CalcolaContiRigo(tipodoc::kFatturaCliente, &testa, &rigo, conto, ccr, voce, commessa));
    EXPECT_EQ(conto, expected);
  }
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
}

TAVO_INSTANTIATE_BACKENDS(DemoCreditNoteTest);

TEST_P(DemoAccountsTest, BalancesOfTheDemoCustomerAndSupplier) {
  // The amounts below hold for this setting, so the test stops here if the company has another.
  ASSERT_EQ(ApplConfig.FlGesSaldiCliFor, 2);
  // The updates must come before the queries: they write the SaldiCliFor rows that the amounts are
  // then read back from.
  ASSERT_TRUE(rules->AggiornaSaldiCFDoc("CL", "C0001", "", tipodoc::kFatturaCliente, 0));
  ASSERT_TRUE(rules->AggiornaSaldiCF("FO", "F0001", tipodoc::kFatturaFornitore));
  EXPECT_EQ(Amount("SELECT Fatturato FROM SaldiCliFor WHERE IdContoTp = 'CL' AND IdConto = 'C0001'"), 1830);
  EXPECT_EQ(Amount("SELECT Scoperto FROM SaldiCliFor WHERE IdContoTp = 'CL' AND IdConto = 'C0001'"), 610);
  EXPECT_EQ(Amount("SELECT DaFatturare FROM SaldiCliFor WHERE IdContoTp = 'CL' AND IdConto = 'C0001'"), 183);
  EXPECT_EQ(Amount("SELECT Fatturato FROM SaldiCliFor WHERE IdContoTp = 'FO' AND IdConto = 'F0001'"), 915);
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
}

// Generates a lot code and then stores it, as two separate steps. For 15 June 2026 the code is
// C26060003: 2606 agrees with the year and month, and 0003 with the protocol number 3 returned
// beside it.
TEST_P(DemoAccountsTest, NextCableReelLot) {
  TXParamGeneraCodiceLotto p;
  p.Inizializza();
  p.IdProdotto = "CAV-3G15";
  p.DataCreazione = dayNumberFromDate(QDate(2026, 6, 15));
  rules->GeneraCodiceLotto(p);
  EXPECT_EQ(p.IdLotto, "C26060003");
  EXPECT_EQ(p.UltProtolloLotto, 3);
  TXClientTable lotti;
  lotti.SetDBConnection(company.get());
  lotti.SetXTableName("Lotti");
  lotti.SetXWhereVuoto("IdProdotto = ''");
  EXPECT_TRUE(rules->InserisciNuovoLotto(&lotti, p.IdProdotto, p.IdLotto, "", tipodoc::kBollaFornitore, p.DataCreazione,
                                         p.DataCreazione, true));
  // The count takes in the lot just added, so the product had two before, in line with the new
  // number 3.
  EXPECT_EQ(company->ScalarValue("SELECT COUNT(*) FROM Lotti WHERE IdProdotto = 'CAV-3G15'").toInt(), 3);
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
}

// The TEST_P bodies above run only through this instantiation, once for each backend it supplies.
TAVO_INSTANTIATE_BACKENDS(DemoAccountsTest);

}  // namespace
