// The actual, expected and invoiced values of project P1, one document of
// each source: a stock movement, a production deposit, a supplier invoice,
// a labour movement, an open supplier order, customer invoices and a credit
// note. The DEMO documents of the project are moved off it first.
#include "ProjectValuationFixture.h"

#include "erp/base/CodiciDocumento.h"
#include "erp/procedures/DMI_SPrb.h"
#include "erp/stock/DMI_BMag.h"
#include "support/DemoTipiRigo.h"

using namespace valprogtest;

namespace {

class ProjectActualsTest : public ProjectValuationTest {
 protected:
  // Without a company the set-up stops here, leaving mag and prb null; TearDown copes with that,
  // because resetting an empty unique_ptr does nothing.
  void SetUp() override {
    ProjectValuationTest::SetUp();
    if (!company) return;
    mag.reset(CreaDMIBMag(nullptr));
    mag->SetDatabase(company.get());
    prb.reset(CreaDMISPrb(nullptr));
    prb->SetDatabase(company.get());
    // The tests compare exact totals, so a demo row still carrying P1 in one of these tables could
    // add to them. A further source table read by IdProgetto would need its name in this list.
    for (const char* t : {"OrdiniForRighe", "OrdiniCliRighe", "OfferteCliRighe", "FattureCliRighe", "BolleCliRighe",
                          "FattureForRighe", "BolleForRighe", "MovMagazzino", "CLVMovMagazzino", "CLVFattureRighe",
                          "CLVOrdiniRighe", "MovManodoperaR", "PRDODP"})
      Exec(QString("UPDATE %1 SET IdProgetto = '' WHERE IdProgetto = 'P1'").arg(t));
    // The credit notes' type (NCV), with its sign, read again by the base module.
    Exec("DELETE FROM TipiDocumento WHERE FlTipoDocumento = 3");
    // FlSegno -1 is what the credit note test leans on: its NCV row is stored with a positive
    // 50.00 and must come out as -50.00. The row has to be in place before Init below.
    Insert("TipiDocumento", {{"FlTipoDocumento", 3},
                             {"DsTipoDocumento", "Nota di credito a cliente"},
                             {"FlFattura", 0},
                             {"FlNotaCredito", 1},
                             {"FlNotaDebito", 0},
                             {"FlSegno", -1},
                             {"FlDifferita", 0},
                             {"FlSplitPay", 0},
                             {"FlStorno", 0},
                             {"FlTrasformaIva", 0},
                             {"FlContabile", 1}});
    Init();
    SetOption("SCOM", "01", "FlGesDetValori", "1");
    // The articles steer the rows to different totals: a supplier invoice for LAV ends in
    // ValLavorazioniCC, a supplier order for MAT in ValMaterialiPrC. MAT's 12.50 is also the price
    // used by MovimentoMagazzino.
    Articolo("MAT", 0, 12.50);
    Articolo("LAV", 12);
    Articolo("ORE", 11, 0, "H");
    Articolo("VAR", 13);
  }
  // Both modules were handed the raw pointer from company.get(), so they are destroyed before the
  // base fixture takes down its own set-up.
  void TearDown() override {
    prb.reset();
    mag.reset();
    ProjectValuationTest::TearDown();
  }
  // Starts from Param(false) and raises the one flag named by the member pointer, so that a test
  // values a single group, for instance &TParamValorizzaProgetti::FlConsuntivi. The result is a
  // copy, which the caller may go on to change with a date limit or temporary tables.
  TParamValorizzaProgetti Solo(bool TParamValorizzaProgetti::*flag) {
    auto p = Param(false);
    p.*flag = true;
    return p;
  }
  // Replaces the cause, so an existing row with the same id cannot clash or leave its own settings
  // behind. fattore goes into FlCostiConsMat and multiplies the movement's cost: 1 keeps 50.00, -1
  // turns it into -50.00. Revenue is off (FlRicaviConsMat 0); a test that wants it must update the
  // row after this call, as a later call would reset it.
  void Causale(const QString& id, int fattore) {
    Exec("DELETE FROM CausaliMagaz WHERE IdCausale = '" + id + "'");
    Insert("CausaliMagaz", {{"IdCausale", id},
                            {"DsCausale", "Causale " + id},
                            {"FlGesProgetti", 1},
                            {"FlCostiConsMat", fattore},
                            {"FlTipoValMatCC", 99},
                            {"ModalitaValutaz", 1},
                            {"FlRicaviConsMat", 0}});
  }
  // The figures agree with one another: 4 pieces at 12.50 make 50. The protocol comes from the
  // last digit of the key, so k = 51 gives 40 + 1 = 41, the number seen in "PRJ/41 k51".
  void MovimentoMagazzino(int k, const QString& causale) {
    Insert("MovMagazzino", {{"KMovMag", k},
                            {"Esercizio", 2026},
                            {"Protocollo", 40 + k % 10},
                            {"DataMovimento", Ts(2026, 3, 2)},
                            {"IdCausale", causale},
                            {"IdMagazzino1", 1},
                            {"IdProdotto", "MAT"},
                            {"IdUm", "NR"},
                            {"Quantita", 4},
                            {"PrezzoMov", 12.50},
                            {"Valore", 50},
                            {"Prezzo", 12.50},
                            {"IdProgetto", "P1"}});
  }
  // Header and single row get their numbers from k: 801 gives invoice number 1 and row key 8010,
  // so k has to stay above 800 for a positive number. valore is passed positive for credit notes
  // too, as the sign comes from the document type. The price is half of valore because the
  // quantity is 2. kDefinitiva is the key of the final invoice replacing a pro-forma, 0 when there
  // is none.
  void FatturaCliente(int k, const QString& causale, double valore, int kDefinitiva = 0) {
    Insert("FattureCliTeste", {{"KFattCliT", k},
                               {"IdClienteTp", "CL"},
                               {"IdCliente", "C0001"},
                               {"Anno", 2026},
                               {"Serie", 1},
                               {"Numero", k - 800},
                               {"IdCausale", causale},
                               {"DataDocumento", Ts(2026, 3, 20)},
                               {"KFattPFDef", kDefinitiva}});
    Insert("FattureCliRighe", {{"KFattCliR", k * 10},
                               {"KFattCliT", k},
                               {"TipoRigo", tipirigodemo::kProdotto},
                               {"IdProdotto", "MAT"},
                               {"IdUm", "NR"},
                               {"Quantita", 2},
                               {"Prezzo", valore / 2},
                               {"ControvaloreNN", valore},
                               {"DataDocumento", Ts(2026, 3, 20)},
                               {"IdProgetto", "P1"}});
  }
  // Same scheme as FatturaCliente, counted from 700: k = 751 gives number 51 and row key 7510. The
  // one date serves as document date, external date and row date, so a date limit treats them
  // alike.
  void FatturaFornitore(int k, const QString& prodotto, double valore, const QDateTime& data,
                        const QVariant& fineCompetenza = QVariant()) {
    Insert("FattureForTeste", {{"KFattForT", k},
                               {"IdFornitoreTp", "FO"},
                               {"IdFornitore", "F0001"},
                               {"Anno", 2026},
                               {"Serie", 1},
                               {"Numero", k - 700},
                               {"IdCausale", "FTA"},
                               {"DataDocumento", data},
                               {"DataDocEsterno", data}});
    QVariantMap r{{"KFattForR", k * 10},
                  {"KFattForT", k},
                  {"TipoRigo", tipirigodemo::kProdotto},
                  {"IdProdotto", prodotto},
                  {"IdUm", "NR"},
                  {"Quantita", 1},
                  {"Prezzo", valore},
                  {"ControvaloreNN", valore},
                  {"DataDocumento", data},
                  {"IdProgetto", "P1"},
                  {"KMovManodoperaR", 0}};
    // Without an accrual end the column is left out of the insert altogether, and the row has only
    // its document date to be judged by.
    if (fineCompetenza.isValid()) r["DataFineComp"] = fineCompetenza;
    Insert("FattureForRighe", r);
  }
  // Only the hours vary; cost 80 and revenue 100 stay as written whatever ore is. With 2 hours the
  // tariff of 55 would make 110, not 100, and this gap lets the test tell the tariff from the
  // price net of discounts (100 / 2 = 50). The keys 61 and 611 are fixed, so call it once per
  // test.
  void MovimentoManodopera(double ore) {
    Insert("MovManodoperaT",
           {{"KMovManodoperaT", 61}, {"Esercizio", 2026}, {"Protocollo", 15}, {"DataMovimento", Ts(2026, 3, 4)}});
    Insert("MovManodoperaR", {{"KMovManodoperaR", 611},
                              {"KMovManodoperaT", 61},
                              {"IdProgetto", "P1"},
                              {"IdProdotto", "ORE"},
                              {"OreLavoro", ore},
                              {"Costo", 40},
                              {"ImportoCosto", 80},
                              {"Prezzo", 55},
                              {"Controvalore", 100},
                              {"DataMovimento", Ts(2026, 3, 4)},
                              {"FlGenFatFor", 0},
                              {"KFattCliR", 0}});
  }
  // The deposit carries no project of its own. It is tied to P1 through the chain of keys: deposit
  // 74 has KODL 73, the phase row links KODL 73 to KODP 71, and that order holds IdProgetto. Times
  // are in seconds: 5400 comes out as 1.50 hours and 900 as 0.25. The expected values are
  // ValoreOperatori 9, ValoreRisorsa 18 and CostoAggiuntivo 3; CostoOperatori and CostoRisorsa
  // differ from them, so taking the wrong column would show.
  void Versamento() {
    Insert("PRDODP", {{"KODP", 71}, {"IdProdotto", "MAT"}, {"IdProgetto", "P1"}, {"DataDocumento", Ts(2026, 3, 1)}});
    Insert("PRDODLFasi", {{"KODLFase", 72}, {"KODL", 73}, {"KODP", 71}, {"IdProdotto", "MAT"}});
    Insert("PRDVersamenti", {{"KVersamento", 74},
                             {"KODL", 73},
                             {"IdProdotto", "MAT"},
                             {"DataMovimento", Ts(2026, 3, 5)},
                             {"TempoLavorazione", 5400},
                             {"TempoSetup", 900},
                             {"CostoForfait", 0},
                             {"CostoAggiuntivo", 3},
                             {"CostoOperatori", 6},
                             {"CostoRisorsa", 12},
                             {"ValoreOperatori", 9},
                             {"ValoreRisorsa", 18}});
  }

  // Created in SetUp for each test and owned by the fixture; null when there is no company.
  std::unique_ptr<TDMIBMag> mag;
  std::unique_ptr<TDMISPrb> prb;
};

TEST_P(ProjectActualsTest, StockMovementsByTheCauseFactor) {
  Causale("PRJ", 1);
  Causale("PRN", -1);
  MovimentoMagazzino(51, "PRJ");
  auto p = Solo(&TParamValorizzaProgetti::FlConsuntivi);
  ASSERT_TRUE(Valorizza(p)) << Shown().join("|").toStdString();
  EXPECT_DOUBLE_EQ(Valore("ValMaterialiCC"), 50.00);
  EXPECT_EQ(Dettagli("FlVoce = 1"), QStringList{"99/1/0/1 q4.00 v50.00 PRJ/41 k51"});

  // The same movement now has a cause with factor -1, and the two variant rows below split its 4
  // pieces into 1 and 3. The valuation must write one detail row per variant, with quantity and
  // value both negated: 1 x 12.50 and 3 x 12.50, together -50.00.
  Exec("UPDATE MovMagazzino SET IdCausale = 'PRN' WHERE KMovMag = 51");
  int k = 0;
  for (double q : {1.0, 3.0})
    Insert("DettQtaDoc", {{"KDettQta", 7100 + ++k},
                          {"FlTipoDocumento", tipodoc::kMovimentoMagazzino},
                          {"KTestaDoc", 0},
                          {"KRigoDoc", 51},
                          {"IdVariante", QString("V%1").arg(k)},
                          {"IdProdotto", "MAT"},
                          {"Quantita", q}});
  ASSERT_TRUE(Valorizza(p)) << Shown().join("|").toStdString();
  EXPECT_DOUBLE_EQ(Valore("ValMaterialiCC"), -50.00);
  EXPECT_EQ(Dettagli("FlVoce = 1"),
            (QStringList{"99/1/0/1 q-1.00 v-12.50 PRN/41 k51", "99/1/0/2 q-3.00 v-37.50 PRN/41 k51"}));
}

TEST_P(ProjectActualsTest, DepositValuesByTheLabourOptions) {
  Versamento();
  // Each case holds the operators' option, the resources' option and the expected labour,
  // processing and sundries totals. Option 0 sends a value to labour, 1 to processing, 2 to
  // sundries. The additional cost of 3 follows the resources: with {0, 2} labour gets 9 and
  // sundries 18 + 3 = 21, with {1, 1} processing gets 9 + 18 + 3 = 30.
  for (const auto& [operatori, risorse, attesi] : std::vector<std::tuple<int, int, std::vector<double>>>{
           {0, 2, {9, 0, 21}}, {1, 1, {0, 30, 0}}, {2, 0, {18 + 3, 0, 9}}}) {
    SetOption("SPRC", "01", "FlCostoLavInternaOperatori", QString::number(operatori));
    SetOption("SPRC", "01", "FlCostoLavInternaRisorse", QString::number(risorse));
    ASSERT_TRUE(Valorizza(Solo(&TParamValorizzaProgetti::FlConsuntivi))) << Shown().join("|").toStdString();
    EXPECT_DOUBLE_EQ(Valore("ValManodoperaCC"), attesi[0]) << operatori << risorse;
    EXPECT_DOUBLE_EQ(Valore("ValLavorazioniCC"), attesi[1]) << operatori << risorse;
    EXPECT_DOUBLE_EQ(Valore("ValVarieCC"), attesi[2]) << operatori << risorse;
    // The options move the rows between totals but do not merge them: operators, resource and
    // additional cost keep a row each, and a repeated run replaces the earlier three instead of
    // adding to them.
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM ValoriProgettiD WHERE FlTipoDocumento = 32"), 3);
  }
  // Operators as labour, resources as processing: hours, prices and units.
  SetOption("SPRC", "01", "FlCostoLavInternaOperatori", "0");
  SetOption("SPRC", "01", "FlCostoLavInternaRisorse", "1");
  ASSERT_TRUE(Valorizza(Solo(&TParamValorizzaProgetti::FlConsuntivi)));
  // Operators and resource both take the 1.50 working hours, while the additional cost of 3.00
  // takes the 0.25 hours of set-up. Order numbers start again for labour, and the two processing
  // rows are 1 and 2.
  EXPECT_EQ(
      Dettagli("FlTipoDocumento = 32"),
      (QStringList{"32/4/0/1 q1.50 v9.00 73 k74", "32/7/0/1 q1.50 v18.00 73 k74", "32/7/0/2 q0.25 v3.00 73 k74"}));
  EXPECT_EQ(Scalar("SELECT IdUm FROM ValoriProgettiD WHERE FlVoce = 4").toString(), "H.");
  // A flat-rate resource cost has no unit and no quantity.
  Exec("UPDATE PRDVersamenti SET CostoForfait = 15 WHERE KVersamento = 74");
  ASSERT_TRUE(Valorizza(Solo(&TParamValorizzaProgetti::FlConsuntivi)));
  // COALESCE lets the check accept a unit stored as NULL as well as an empty one.
  EXPECT_EQ(Scalar("SELECT COALESCE(IdUm, '') FROM ValoriProgettiD WHERE FlVoce = 7 AND NumOrdine = 1").toString(), "");
  EXPECT_DOUBLE_EQ(Scalar("SELECT Quantita FROM ValoriProgettiD WHERE FlVoce = 7 AND NumOrdine = 1").toDouble(), 0);
  // With no quantity to divide by, the price is the whole resource value of 18, not the 15 written
  // into CostoForfait.
  EXPECT_DOUBLE_EQ(Scalar("SELECT Prezzo FROM ValoriProgettiD WHERE FlVoce = 7 AND NumOrdine = 1").toDouble(), 18);
}

TEST_P(ProjectActualsTest, SupplierInvoicesAndTheirAccrual) {
  FatturaFornitore(751, "LAV", 120.00, Ts(2026, 3, 10));
  ASSERT_TRUE(Valorizza(Solo(&TParamValorizzaProgetti::FlConsuntivi))) << Shown().join("|").toStdString();
  EXPECT_DOUBLE_EQ(Valore("ValLavorazioniCC"), 120.00);
  EXPECT_EQ(Dettagli("FlVoce = 7"), QStringList{"11/7/0/1 q1.00 v120.00 FTA/1/51 k7510"});

  // Dated after the limit, its accrual ending before it.
  FatturaFornitore(752, "LAV", 30.00, Ts(2026, 4, 15), Ts(2026, 3, 31));
  // The limit is 31 March. By document date only the invoice of 10 March counts, 120. By accrual
  // the one of 15 April comes in too, since its accrual ends on the 31st and the limit day is
  // included: 120 + 30 = 150.
  for (const auto& [competenza, atteso] : std::vector<std::pair<bool, double>>{{false, 120}, {true, 150}}) {
    // Fresh temporary tables for each pass, so the second result cannot contain rows of the first.
    CreaTemporanee();
    auto p = Solo(&TParamValorizzaProgetti::FlConsuntivi);
    p.DataMaxElab = Day(2026, 3, 31);
    p.FlDataCompetenza = competenza;
    p.tTempValori = temp.get();
    p.tTempValoriD = tempD.get();
    ASSERT_TRUE(Valorizza(p)) << Shown().join("|").toStdString();
    temp->First();
    EXPECT_DOUBLE_EQ(double(temp->FieldByName("ValLavorazioniCC")->AsFloat()), atteso) << competenza;
  }
  // Solo's parameters again, without the March limit: the April invoice counts by its own date and
  // both amounts reach the stored total.
  ASSERT_TRUE(Valorizza(Solo(&TParamValorizzaProgetti::FlConsuntivi)));
  EXPECT_DOUBLE_EQ(Valore("ValLavorazioniCC"), 150.00);
}

TEST_P(ProjectActualsTest, LabourMovementsGiveACostAndARevenueRow) {
  MovimentoManodopera(2);
  ASSERT_TRUE(Valorizza(Solo(&TParamValorizzaProgetti::FlConsuntivi))) << Shown().join("|").toStdString();
  EXPECT_DOUBLE_EQ(Valore("ValManodoperaCC"), 80.00);
  EXPECT_DOUBLE_EQ(Valore("ValManodoperaCR"), 100.00);
  // One movement gives two rows with the same key 611, told apart by the cost/revenue flag. They
  // share one run of order numbers, so the revenue row is number 2.
  EXPECT_EQ(Dettagli("FlVoce = 4"),
            (QStringList{"90/4/0/1 q2.00 v80.00 2026/15 k611", "90/4/1/2 q2.00 v100.00 2026/15 k611"}));
  EXPECT_DOUBLE_EQ(Scalar("SELECT Prezzo FROM ValoriProgettiD WHERE FlVoce = 4 AND FlCostoRicavo = 1").toDouble(), 55);
  // Net of discounts: the value over the hours; no hours, price 0.
  SetOption("SCOM", "01", "FlTrattaScontiTariffa", "1");
  // The option changes the revenue price only, from the tariff of 55 to value over hours: 100 / 2
  // = 50. With 0 hours the division must be avoided and the price is 0, yet the value of 100 is
  // still counted.
  for (const auto& [ore, prezzo] : std::vector<std::pair<double, double>>{{2, 50}, {0, 0}}) {
    Exec(QString("UPDATE MovManodoperaR SET OreLavoro = %1").arg(ore));
    ASSERT_TRUE(Valorizza(Solo(&TParamValorizzaProgetti::FlConsuntivi))) << Shown().join("|").toStdString();
    EXPECT_DOUBLE_EQ(Scalar("SELECT Prezzo FROM ValoriProgettiD WHERE FlVoce = 4 AND FlCostoRicavo = 1").toDouble(),
                     prezzo);
    EXPECT_DOUBLE_EQ(Scalar("SELECT Valore FROM ValoriProgettiD WHERE FlVoce = 4 AND FlCostoRicavo = 1").toDouble(),
                     100);
  }
}

// What counts is the part not yet delivered: 10 - 4 = 6 pieces at 7, or 70 - 28 = 42. Expected
// materials have FlVoce 2, where actual ones have 1.
TEST_P(ProjectActualsTest, OpenSupplierOrderIsAnExpectedCost) {
  Insert("OrdiniForTeste", {{"KOrdiniForT", 781},
                            {"IdFornitoreTp", "FO"},
                            {"IdFornitore", "F0001"},
                            {"Anno", 2026},
                            {"Serie", 1},
                            {"Numero", 9},
                            {"IdCausale", "OF"},
                            {"DataDocumento", Ts(2026, 3, 1)}});
  Insert("OrdiniForRighe", {{"KOrdiniForR", 7811},
                            {"KOrdiniForT", 781},
                            {"TipoRigo", tipirigodemo::kProdotto},
                            {"IdProdotto", "MAT"},
                            {"IdUm", "NR"},
                            {"QuantitaOrd", 10},
                            {"QuantitaSpe", 4},
                            {"Prezzo", 7},
                            {"ControvaloreNN", 70},
                            {"ControvSpedito", 28},
                            {"FlStato", 1},
                            {"DataDocumento", Ts(2026, 3, 1)},
                            {"IdProgetto", "P1"}});
  ASSERT_TRUE(Valorizza(Solo(&TParamValorizzaProgetti::FlPrevisti))) << Shown().join("|").toStdString();
  EXPECT_DOUBLE_EQ(Valore("ValMaterialiPrC"), 42.00);
  EXPECT_EQ(Dettagli("FlVoce = 2"), QStringList{"12/2/0/1 q6.00 v42.00 OF/1/9 k7811"});
  // Only the state changes; 6 pieces are still undelivered. The state alone must therefore take
  // the row out, and the new run must also remove the detail row written by the previous one.
  Exec("UPDATE OrdiniForRighe SET FlStato = 2 WHERE KOrdiniForR = 7811");
  ASSERT_TRUE(Valorizza(Solo(&TParamValorizzaProgetti::FlPrevisti)));
  EXPECT_DOUBLE_EQ(Valore("ValMaterialiPrC"), 0);
  EXPECT_TRUE(Dettagli("FlVoce = 2").isEmpty());
}

// An invoice of 300 less a credit note of 50 leaves 250, both as invoiced amount and as material
// revenue.
TEST_P(ProjectActualsTest, InvoicedAmountCreditNotesAndProForma) {
  FatturaCliente(801, "FTV", 300.00);
  FatturaCliente(802, "NCV", 50.00);
  ASSERT_TRUE(Valorizza(Param())) << Shown().join("|").toStdString();
  EXPECT_DOUBLE_EQ(Valore("ValFatturato"), 250.00);
  EXPECT_DOUBLE_EQ(Valore("ValMaterialiCR"), 250.00);
  EXPECT_EQ(Dettagli("FlVoce = 12"),
            (QStringList{"1/12/1/1 q2.00 v300.00 FTV/1/1 k8010", "1/12/1/2 q-2.00 v-50.00 NCV/1/2 k8020"}));
  // Valuing unchanged documents a second time must leave the stored rows as they were; rows added
  // instead of replaced would show up here.
  const QString prima = Fotografia();
  ASSERT_TRUE(Valorizza(Param()));
  EXPECT_EQ(Fotografia(), prima);

  // A pro-forma invoice counts until its final invoice exists.
  Exec("DELETE FROM CausaliFattCli WHERE IdCausale = 'FPF'");
  Insert("CausaliFattCli",
         {{"IdCausale", "FPF"}, {"DsCausale", "Proforma"}, {"FlTipoDocumento", 1}, {"FlProforma", 1}});
  // The pro-forma has no final invoice yet (KFattPFDef 0), so it adds its 40 to the 250.
  FatturaCliente(803, "FPF", 40.00);
  ASSERT_TRUE(Valorizza(Solo(&TParamValorizzaProgetti::FlFatturato)));
  EXPECT_DOUBLE_EQ(Valore("ValFatturato"), 290.00);
  FatturaCliente(804, "FTV", 40.00);
  // The link is set once invoice 804 exists. From then on 804 counts in place of 803 and the total
  // stays at 290; counting both would give 330.
  Exec("UPDATE FattureCliTeste SET KFattPFDef = 804 WHERE KFattCliT = 803");
  ASSERT_TRUE(Valorizza(Solo(&TParamValorizzaProgetti::FlFatturato)));
  EXPECT_DOUBLE_EQ(Valore("ValFatturato"), 290.00);
  // The two invoices have the same amount, so the total cannot tell which one was taken. The row
  // keys can: 8040 must be there and 8030 gone.
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM ValoriProgettiD WHERE FlVoce = 12 AND KRigoDoc = 8030"), 0);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM ValoriProgettiD WHERE FlVoce = 12 AND KRigoDoc = 8040"), 1);
}

// Source 2: the revenue of the materials is the stock movements' own, each
// a revenue detail row (the cost rows of the same movement stay costs).
TEST_P(ProjectActualsTest, MaterialRevenueFromTheStockMovements) {
  Causale("PRJ", 1);
  // This has to follow Causale, which writes the cause with revenue switched off.
  Exec("UPDATE CausaliMagaz SET FlRicaviConsMat = 1, FlTipoValMatRC = 99 WHERE IdCausale = 'PRJ'");
  MovimentoMagazzino(51, "PRJ");
  SetOption("SCOM", "01", "FlTipoCalcRCM", "2");
  ASSERT_TRUE(Valorizza(Solo(&TParamValorizzaProgetti::FlConsuntivi))) << Shown().join("|").toStdString();
  EXPECT_DOUBLE_EQ(Valore("ValMaterialiCC"), 50.00);
  EXPECT_DOUBLE_EQ(Valore("ValMaterialiCR"), 50.00);
  // Cost and revenue rows each begin at order number 1 here, unlike the labour rows, which share
  // one run.
  EXPECT_EQ(Dettagli("FlVoce = 1"),
            (QStringList{"99/1/0/1 q4.00 v50.00 PRJ/41 k51", "99/1/1/1 q4.00 v50.00 PRJ/41 k51"}));
}

TEST_P(ProjectActualsTest, MaterialRevenueSourceOutOfRangeLeavesTheOldRows) {
  FatturaCliente(801, "FTV", 300.00);
  // This first run takes the material revenue from the customer invoice and stores the one detail
  // row that the last check looks for again.
  ASSERT_TRUE(Valorizza(Solo(&TParamValorizzaProgetti::FlConsuntivi)));
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM ValoriProgettiD WHERE FlVoce = 1 AND FlCostoRicavo = 1"), 1);
  // Source 5 matches no calculation: the total drops to 0, but the revenue row of the first run is
  // not deleted. Total and details disagree after such a run, and the test pins exactly that.
  SetOption("SCOM", "01", "FlTipoCalcRCM", "5");
  ASSERT_TRUE(Valorizza(Solo(&TParamValorizzaProgetti::FlConsuntivi)));
  EXPECT_DOUBLE_EQ(Valore("ValMaterialiCR"), 0);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM ValoriProgettiD WHERE FlVoce = 1 AND FlCostoRicavo = 1"), 1);
}

TEST_P(ProjectActualsTest, SubcontractCostsOnlyWithTheProjectActivity) {
  // The valuation picks out cost rows by this item, so it must be the same as IdCosto "LE" in the
  // CLVMovMagazzinoD row below.
  SetOption("BMAG", "01", "IdVoceCostoLav", "LE");
  Insert("CLVMovMagazzinoT", {{"KMagT", 91},
                              {"Esercizio", 2026},
                              {"Protocollo", 5},
                              {"FlEsterna", 1},
                              {"DataMovimento", Ts(2026, 3, 6)},
                              {"DataDocumento", Ts(2026, 3, 6)}});
  Insert("CLVMovMagazzino", {{"KMagTR", 911},
                             {"KMagT", 91},
                             {"Esercizio", 2026},
                             {"Protocollo", 5},
                             {"IdProdotto", "MAT"},
                             {"IdFase", "F1"},
                             {"Quantita", 3},
                             {"KMovMag", 0},
                             {"DataMovimento", Ts(2026, 3, 6)},
                             {"DataDocumento", Ts(2026, 3, 6)},
                             {"RifDocumento", "DDT 5"},
                             {"IdProgetto", "P1"}});
  Insert("CLVMovMagazzinoD", {{"KMovMagD", 912},
                              {"KMagTR", 911},
                              {"IdCosto", "LE"},
                              {"Importo", 33},
                              {"PrezzoDivisa", 11},
                              {"IdDivisa", "EUR"},
                              {"Cambio", 1},
                              {"DataCambio", Ts(2026, 3, 6)}});
  auto p = Solo(&TParamValorizzaProgetti::FlConsuntivi);
  ASSERT_TRUE(Valorizza(p)) << Shown().join("|").toStdString();
  EXPECT_DOUBLE_EQ(Valore("ValLavorazioniCC"), 0);
  // Neither the documents nor p change between the two runs. Only the option does, and it is
  // enough to bring in the 33 (3 pieces at 11), so the option is read again at each valuation.
  SetOption("SCLV", "01", "FlAttProgetto", "1");
  ASSERT_TRUE(Valorizza(p)) << Shown().join("|").toStdString();
  EXPECT_DOUBLE_EQ(Valore("ValLavorazioniCC"), 33);
  EXPECT_EQ(Dettagli("FlTipoDocumento = 23"), QStringList{"23/7/0/1 q3.00 v33.00 DDT 5 k911"});

  // The open residue of a subcontractor order: 5 ordered, 1 cancelled, 1
  // returned, at 4.00 less 10 %.
  Insert("CLVOrdiniTeste", {{"KOrdTT", 95},
                            {"Anno", 2026},
                            {"Serie", 1},
                            {"Numero", 3},
                            {"IdCausale", "OT"},
                            {"DataDocumento", Ts(2026, 3, 7)},
                            {"IdDivisa", "EUR"},
                            {"Cambio", 1},
                            {"Sconto1", 0},
                            {"Sconto2", 0},
                            {"Sconto3", 0},
                            {"Sconto4", 0},
                            {"Sconto5", 0},
                            {"ScontoPagamento", 0}});
  Insert("CLVOrdiniRighe", {{"KOrdTR", 951},
                            {"KOrdTT", 95},
                            {"NumOrdine", 1024},
                            {"IdProdotto", "LAV"},
                            {"QuantitaOrd", 5},
                            {"QuantitaAnn", 1},
                            {"QuantitaRie", 1},
                            {"QuantitaRieSal", 0},
                            {"FlstatoRie", 1},
                            {"Prezzo", 4},
                            {"Sconto1", 10},
                            {"Sconto2", 0},
                            {"Sconto3", 0},
                            {"Sconto4", 0},
                            {"Sconto5", 0},
                            {"FlPrezzoForf", 0},
                            {"DataDocumento", Ts(2026, 3, 7)},
                            {"IdProgetto", "P1"}});
  auto previsti = Solo(&TParamValorizzaProgetti::FlPrevisti);
  ASSERT_TRUE(Valorizza(previsti)) << Shown().join("|").toStdString();
  // 5 - 1 - 1 = 3 pieces are open, and 4.00 less 10 % is 3.60, so 3 x 3.60 = 10.80. The row has
  // FlVoce 8, expected processing, against 7 for the actual cost above.
  EXPECT_DOUBLE_EQ(Valore("ValLavorazioniPrC"), 10.80);
  EXPECT_EQ(Dettagli("FlTipoDocumento = 22"), QStringList{"22/8/0/1 q3.00 v10.80 OT/1/3 k951"});
  // The same option governs the expected costs: switched off, the open order no longer counts.
  SetOption("SCLV", "01", "FlAttProgetto", "0");
  ASSERT_TRUE(Valorizza(previsti));
  EXPECT_DOUBLE_EQ(Valore("ValLavorazioniPrC"), 0);
}

TEST_P(ProjectActualsTest, ProductionCostsAndJobEventsRunByTheirOptions) {
  Versamento();
  SetOption("SPRC", "01", "FlIncludiEventi", "1");
  // Must match IdCosto "CP" of the cost row inserted below.
  SetOption("BMAG", "01", "IdVoceCostoPrd", "CP");
  Causale("PRD", 1);
  // Causale does not write FlClasse, so the class is added once the cause exists.
  Exec("UPDATE CausaliMagaz SET FlClasse = 3 WHERE IdCausale = 'PRD'");
  Insert("CLVMovMagazzino", {{"KMagTR", 921},
                             {"KMagT", 0},
                             {"Esercizio", 2026},
                             {"Protocollo", 6},
                             {"IdCausale", "PRD"},
                             {"IdProdotto", "MAT"},
                             {"IdFase", ""},
                             {"Quantita", 2},
                             {"KMovMag", 0},
                             {"DataMovimento", Ts(2026, 3, 8)},
                             {"IdProgetto", "P1"}});
  Insert("CLVMovMagazzinoD",
         {{"KMovMagD", 922}, {"KMagTR", 921}, {"IdCosto", "CP"}, {"Importo", 14}, {"PrezzoDivisa", 7}});
  SetOption("SPRC", "01", "FlCostoProduzione", "1");
  ASSERT_TRUE(Valorizza(Solo(&TParamValorizzaProgetti::FlConsuntivi))) << Shown().join("|").toStdString();
  // The deposit (operators as labour, resources as sundries) and the production cost as processing;
  // processing and sundries share one run of order numbers.
  EXPECT_DOUBLE_EQ(Valore("ValManodoperaCC"), 9);
  EXPECT_DOUBLE_EQ(Valore("ValVarieCC"), 21);
  EXPECT_DOUBLE_EQ(Valore("ValLavorazioniCC"), 14);
  // The deposit's two sundry rows, 18 and 3, take order numbers 1 and 2, so the production cost is
  // number 3 although it is the only processing row. Its value is 2 x 7 = 14.
  EXPECT_EQ(Dettagli("FlTipoDocumento = 199"), QStringList{"199/7/0/3 q2.00 v14.00 2026/6 k921"});
}

TEST_P(ProjectActualsTest, TemporaryModeWritesNothingStored) {
  Causale("PRJ", 1);
  MovimentoMagazzino(51, "PRJ");
  MovimentoManodopera(2);
  FatturaCliente(801, "FTV", 300.00);
  ASSERT_TRUE(Valorizza(Param())) << Shown().join("|").toStdString();
  const QString prima = Fotografia();
  // Makes the next valuation differ from the stored one. Without this change a run that wrongly
  // rewrote the stored tables would leave the same figures, and the comparison with prima would
  // notice nothing.
  Exec("UPDATE MovMagazzino SET Valore = 60 WHERE KMovMag = 51");
  CreaTemporanee();
  auto p = Param();
  // Late enough to take in all the March documents, so the temporary run covers the same rows as
  // the stored one.
  p.DataMaxElab = Day(2026, 12, 31);
  p.tTempValori = temp.get();
  p.tTempValoriD = tempD.get();
  ASSERT_TRUE(Valorizza(p)) << Shown().join("|").toStdString();
  EXPECT_EQ(Fotografia(), prima);
  temp->First();
  EXPECT_DOUBLE_EQ(double(temp->FieldByName("ValMaterialiCC")->AsFloat()), 60);
  EXPECT_DOUBLE_EQ(double(temp->FieldByName("ValFatturato")->AsFloat()), 300);
  // The temporary details must be complete too: as many rows as the stored run wrote for the
  // project.
  EXPECT_EQ(tempD->RecordCount(), Conta("SELECT COUNT(*) FROM ValoriProgettiD WHERE KProgetto = 1"));
}

// Runs every test above once for each database backend, so the SQL in the helpers has to be valid
// on all of them.
TAVO_INSTANTIATE_BACKENDS(ProjectActualsTest);

}  // namespace
