// Plafond of a habitual exporter (fixed and rolling), business volume and
// the VAT credit taken out of the settlements.
#include "AccountingFixture.h"
#include "support/TestConnections.h"
#include "support/TestLoginDatabase.h"

namespace {

using accountingtest::At;

// Seeds VAT codes whose flags differ, then writes monthly progressives, settlements and VAT
// movements straight into the company database and compares what cge computes from them with
// totals worked out by hand. SetUp inserts the codes; Progressivo and Liquidazione add the
// figures, and Disponibile asks for the plafond left at a month of 2031. Config switches the
// calculation rule between assertions, so within a test the order matters: later expectations
// build on the rows and settings left by earlier ones.
class PlafondTest : public accountingtest::AccountingTest {
 protected:
  void SetUp() override {
    AccountingTest::SetUp();
    // The base SetUp can return with no company database; the inserts below would then dereference
    // a null pointer.
    if (!company) return;
    struct Codice {
      const char* id;
      int tipoPlafond, calcoloPlafond, volume;
      const char* margine;
    };
    // PL purchases under plafond, ES exports, VE sales under the margin
    // scheme whose VAT is carried by MA, NP a purchase not printed.
    for (const Codice& c : {Codice{"PL", 1, 0, 0, ""}, Codice{"ES", 0, 1, 1, ""}, Codice{"VE", 0, 0, 1, "MA"},
                            Codice{"MA", 0, 0, 0, ""}, Codice{"NP", 1, 0, 0, ""}})
      tavotest::InsertRow(*company, "AliquoteIVA",
                          {{"IdIva", c.id},
                           {"DsIva", c.id},
                           {"FlTipoPlafond", c.tipoPlafond},
                           {"FlCalcoloPlafond", c.calcoloPlafond},
                           {"FlVolumeAffari", c.volume},
                           {"IdIvaMargine", c.margine},
                           {"FlStampaRegistro", QString(c.id) == "NP" ? 0 : 1}});
  }
  // Adds one monthly total for a VAT code in one register. The tests use register type 4 for
  // purchases and types 1 and 3 for sales; imposta matters only to the margin scheme check.
  void Progressivo(int anno, int mese, const char* iva, int tipo, int numero, double imponibile, double imposta = 0) {
    tavotest::InsertRow(*company, "ProgressiviIva",
                        {{"Anno", anno},
                         {"Mese", mese},
                         {"IdIva", iva},
                         {"TipoRegistro", tipo},
                         {"NumRegistro", numero},
                         {"Imponibile", imponibile},
                         {"ImponibileInd", 0},
                         {"Imposta", imposta}});
  }
  // The map is taken by value and given its year and month here, so callers pass just the columns
  // under test.
  void Liquidazione(int mese, QVariantMap v) {
    v.insert("Anno", 2031);
    v.insert("Mese", mese);
    tavotest::InsertRow(*company, "LiquidazioniIVA", v);
  }
  // Asks for the plafond left at the start of the month, so purchases of that same month are not
  // yet deducted. The kind goes into a local and is dropped; the rolling test checks it through
  // CalcolaPlafondParametri.
  double Disponibile(int mese, const QString& attivita = {}, bool liquidazione = false) {
    int tipo = -1;
    return double(cge->CalcolaPlafondDisponibile(2031, mese, tipo, attivita, liquidazione));
  }
};

TEST_P(PlafondTest, FixedPlafondFromTheSettlementsAndTheActivities) {
  Config("BCGE", "01", "FlTipoLiqIva=0\r\nFlPlafondTipoCalcolo=0");
  tavotest::InsertRow(*company, "ProtIVABase", {{"Anno", 2031}, {"Plafond", 100000}});
  tavotest::InsertRow(*company, "AttivitaIvaD", {{"TipoRegistro", 4}, {"NumRegistro", 2}, {"IdAttivitaIva", "A1"}});
  tavotest::InsertRow(*company, "ProtIvaAttivita", {{"IdAttivitaIva", "A1"}, {"Anno", 2031}, {"Plafond", 40000}});
  // 10,000.00 in January and 5,000.00 in February, partly on A1's register.
  Progressivo(2031, 1, "PL", 4, 1, 9000);
  // Register 4/2 belongs to activity A1, so this row counts both in the company total and in A1's
  // own.
  Progressivo(2031, 1, "PL", 4, 2, 1000);
  Progressivo(2031, 2, "PL", 4, 1, 4500);
  Progressivo(2031, 2, "PL", 4, 2, 500);
  Progressivo(2031, 2, "NP", 4, 1, 777);  // not printed in the registers
  Progressivo(2031, 2, "ES", 4, 1, 888);  // not a purchase under plafond
  Progressivo(2031, 2, "PL", 1, 1, 999);  // not a purchase register
  Liquidazione(1, {{"PlafResiduo", 90000}});

  // 9,000 + 1,000 + 4,500 + 500 = 15,000; the NP, ES and register 1 rows add nothing. For A1 only
  // register 4/2 counts: 1,000 + 500 = 1,500.
  EXPECT_NEAR(double(cge->CalcolaPlafondUtilizzato(2031, 1, 2, "")), 15000, 1e-6);
  EXPECT_NEAR(double(cge->CalcolaPlafondUtilizzato(2031, 1, 2, "A1")), 1500, 1e-6);
  EXPECT_NEAR(Disponibile(1), 100000, 1e-6);
  EXPECT_NEAR(Disponibile(2), 90000, 1e-6);
  // February has no settlement yet, so its purchases come off January's remainder: 90,000 - 5,000
  // = 85,000.
  EXPECT_NEAR(Disponibile(3), 85000, 1e-6);
  // The activity starts from its own plafond: 40,000 - 1,500 = 38,500.
  EXPECT_NEAR(Disponibile(3, "A1"), 38500, 1e-6);
  EXPECT_NEAR(Disponibile(3, "A2"), 0, 1e-6) << "an activity without its plafond";
  // The stored 84,000 differs on purpose from the computed 85,000, which shows that a settled
  // remainder wins over the recalculation.
  Liquidazione(2, {{"PlafResiduo", 84000}});
  EXPECT_NEAR(Disponibile(3), 84000, 1e-6);

  // Quarterly settlement: May is not a quarter's end, so nothing is settled.
  Config("BCGE", "01", "FlTipoLiqIva=1\r\nFlPlafondTipoCalcolo=0");
  EXPECT_NEAR(Disponibile(5, "", true), 100000, 1e-6);
  // March does end a quarter, but no quarter of 2031 closes before it, so the monthly remainders
  // of January and February are passed over and the base plafond comes back.
  EXPECT_NEAR(Disponibile(3, "", true), 100000, 1e-6);
  EXPECT_NEAR(Disponibile(5, "", false), 84000 - 0, 1e-6) << "without the settlement rule: February's remainder";

  // By document date: the VAT rows signed by their document type.
  Config("BCGE", "01", "FlPlafondTipoData=1");
  // Deleting first makes the sign of type 12 certain, whether or not the row was there already.
  Exec("DELETE FROM TipiDocumento WHERE FlTipoDocumento = 12");
  Exec(
      "INSERT INTO TipiDocumento (FlTipoDocumento, DsTipoDocumento, FlFattura, FlNotaCredito, FlNotaDebito, FlSegno, "
      "FlDifferita, FlSplitPay, FlStorno, FlTrasformaIva, FlContabile) VALUES (12, 'Nota di credito da fornitore', 0, 1, 0, "
      "-1, 0, 0, 0, 0, 1)");
  // The dates sit on the edges of the period: 31 January, 1 and 28 February fall inside, 1 March
  // just outside.
  int k = 0;
  for (auto [giorno, mese, tipo, imponibile] :
       {std::tuple{31, 1, 11, 700.0}, {1, 2, 12, 200.0}, {28, 2, 11, 50.0}, {1, 3, 11, 9999.0}})
    tavotest::InsertRow(*company, "MovIva",
                        {{"KRegIva", ++k},
                         {"IdIva", "PL"},
                         {"Imponibile", imponibile},
                         {"TipoRegistro", 4},
                         {"NumRegistro", 1},
                         {"DataDocumento", At(2031, mese, giorno)},
                         {"FlTipoDocumento", tipo},
                         {"Anno", 2031}});
  // 700 - 200 + 50 = 550, the credit note entering with its negative sign. The 15,000 held in the
  // progressives plays no part under this setting.
  EXPECT_NEAR(double(cge->CalcolaPlafondUtilizzato(2031, 1, 2, "")), 550, 1e-6);
}

TEST_P(PlafondTest, RollingPlafondOverTwelveMonths) {
  tavotest::InsertRow(*company, "PlafondParametri", {{"DataValidita", At(2030, 1, 1)}, {"FlPlafondTipoCalcolo", 1}});
  for (int m = 1; m <= 12; ++m) {
    Progressivo(2030, m, "ES", 1, 1, 10000);
    Progressivo(2030, m, "PL", 4, 1, 2500);
  }
  int tipo = -1;
  DayNumber data = 0;
  ASSERT_TRUE(cge->CalcolaPlafondParametri(2031, 1, tipo, data));
  EXPECT_EQ(tipo, 1);
  EXPECT_EQ(dateFromDayNumber(data), QDate(2030, 1, 1));
  // Exports of the twelve months before, 12 x 10,000 = 120,000, less purchases under plafond, 12 x
  // 2,500 = 30,000.
  EXPECT_NEAR(Disponibile(1), 90000, 1e-6);
  // Exports of a year earlier lower the deduction, never below 0.
  for (int m = 1; m <= 12; ++m) Progressivo(2029, m, "ES", 3, 1, 5000);
  // The 60,000 exported in 2029 exceeds the 30,000 purchased, so the deduction stops at 0 and the
  // full 120,000 remains.
  EXPECT_NEAR(Disponibile(1), 120000, 1e-6);
  // A rule starting after the month before: the exports without deduction.
  Exec("DELETE FROM ProgressiviIva WHERE Anno = 2029");
  tavotest::InsertRow(*company, "PlafondParametri", {{"DataValidita", At(2031, 1, 1)}, {"FlPlafondTipoCalcolo", 1}});
  // With the 2029 rows gone the deduction would again give 90,000; 120,000 shows that the new
  // rule's start date suppresses it.
  EXPECT_NEAR(Disponibile(1), 120000, 1e-6);
  // Before any rule: the configuration's kind.
  Config("BCGE", "01", "FlPlafondTipoCalcolo=0");
  // The variable tipo still holds 1 from the first call, so reading 0 proves that it was
  // overwritten even though the call returned false.
  EXPECT_FALSE(cge->CalcolaPlafondParametri(2029, 6, tipo, data));
  EXPECT_EQ(tipo, 0);
}

TEST_P(PlafondTest, BusinessVolumeAndExcludedCredit) {
  Progressivo(2031, 3, "VE", 1, 1, 30000);
  Progressivo(2031, 4, "ES", 3, 1, 20000);
  Progressivo(2031, 4, "MA", 1, 1, 0, 1000);
  Progressivo(2031, 4, "PL", 4, 1, 5555);
  Progressivo(2031, 7, "VE", 1, 1, 1234);  // outside the months
  Config("BCGE", "01", "FlRegimeMargine=0");
  // VE 30,000 + ES 20,000. MA and PL lack the volume flag, and the VE row of July lies past the
  // last month.
  EXPECT_NEAR(double(cge->CalcolaVolumeAffari(2031, 1, 2031, 6)), 50000, 1e-6);
  Config("BCGE", "01", "FlRegimeMargine=1");
  // Under the margin scheme the VAT held by VE's linked code MA is taken off: 50,000 - 1,000.
  EXPECT_NEAR(double(cge->CalcolaVolumeAffari(2031, 1, 2031, 6)), 49000, 1e-6);
  // Plafond sales follow a different flag from the volume, so ES counts and VE does not.
  EXPECT_NEAR(double(cge->CalcolaPlafondVendite(2031, 1, 2031, 6, "")), 20000, 1e-6);

  // A credit is stored as a negative amount and comes back positive. March alone meets both
  // conditions, a negative CreditoCompArr and a CreditiIva row with FlTipoUtilizzo -1.
  Liquidazione(3, {{"CreditoCompArr", -300}});
  Liquidazione(4, {{"CreditoCompArr", -50}});  // its credit row is not taken out
  Liquidazione(5, {{"CreditoCompArr", 70}});   // not a credit
  tavotest::InsertRow(*company, "CreditiIva", {{"Anno", 2031}, {"Mese", 3}, {"FlTipoUtilizzo", -1}});
  tavotest::InsertRow(*company, "CreditiIva", {{"Anno", 2031}, {"Mese", 4}, {"FlTipoUtilizzo", 0}});
  tavotest::InsertRow(*company, "CreditiIva", {{"Anno", 2031}, {"Mese", 5}, {"FlTipoUtilizzo", -1}});
  Config("BCGE", "01", "FlCreditoIvaCompDaDich=1");
  EXPECT_NEAR(double(cge->CalcolaCreditoIvaEstromesso(2031, 1, 12)), 300, 1e-6);
  // Starting from April leaves March out, and neither of the other two months qualifies.
  EXPECT_NEAR(double(cge->CalcolaCreditoIvaEstromesso(2031, 4, 12)), 0, 1e-6);
  Config("BCGE", "01", "FlCreditoIvaCompDaDich=0");
  EXPECT_NEAR(double(cge->CalcolaCreditoIvaEstromesso(2031, 1, 12)), 0, 1e-6);
}

// GoogleTest runs the TEST_P bodies only for the parameters instantiated here.
TAVO_INSTANTIATE_BACKENDS(PlafondTest);

}  // namespace
