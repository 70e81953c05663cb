// The costing sheet of bills of materials: product P (semi-finished, sale
// price 19.80, markup range 30-40) holds A x2 at 3.00, its cycle one internal
// phase of 10 minutes on a resource of 36.00 an hour, its cost group one
// level-1 item of 10 %. The sheet is a work table of the local work database.
#include <gtest/gtest.h>

#include "StockFixture.h"
#include "erp/base/Amounts.h"
#include "erp/base/DMI_Base.h"
#include "erp/stock/DMI_BClv.h"
#include "erp/stock/DMI_SDba.h"
#include "erp/stock/DistintaBase.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientDataSet.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XTable.h"
#include "support/TestConnections.h"
#include "erp/stock/StockMessages.h"

namespace {

using stocktest::Day;
using stocktest::Ts;

// One sheet row as Righe reads it. The field order matters, because the expected rows are written
// as plain brace lists. The record types met here are 0 for a component, 1 for a phase, 2 for a
// cost item, 7 for the markup, 8 for the sale price, 9 for totals and blank rows, and 10 for the
// closing row of the product.
struct RigaCosto {
  QString ds;
  double importo;
  int tipoRecord;
};

// Two databases work together here. The company one, on the backend under test, holds articles,
// sheets, cycles and costs; the local one takes the costing sheet. A test adjusts the company
// data, takes fresh parameters from Param, runs sdba and then reads t_ValDistintaBase with Righe,
// Valore or Conta. Refusals are read from the messages shown.
class BillCostingTest : public stocktest::StockTest {
 protected:
  void SetUp() override {
    StockTest::SetUp();
    if (!company) return;
    Config("SPRB", "01", "DataAttivazione=01/01/2026");
    Articolo("P", 0, 19.80, 1);
    Articolo("A", 3, 0, 0);
    Articolo("Q", 0, 10, 1);
    // The range is only printed on the markup row. The markup worked out in the first test, 50 %,
    // lies outside 30-40 and the run still succeeds.
    Exec("UPDATE Articoli SET RicaricoMin = 30, RicaricoMax = 40 WHERE IdProdotto = 'P'");
    Exec("INSERT INTO CLVFasi (IdFase, DsFase, FlUtilizzo, FlFaseCapacita) VALUES ('T1', 'Taglio', 0, 0)");
    Exec(
        "INSERT INTO PRDSchedaTecnicaT (KSchedaTecT, IdScheda, IndiceRev, IndiceRevisione, Descrizione, IdCiclo) "
        "VALUES (71, 'SKP', 0, 2, 'Scheda di P', 'CP')");
    // This row ties P to sheet 71 and to cost group G1. Its validity, like that of the other dated
    // rows below, must cover the processing date set in Param, 15 June 2026.
    company->ExecSQL(
        "INSERT INTO PRDArticoliSchedeT (KArtSktT, IdProdotto, IdVariante, IdAlternativa, DataInizio, DataFine, "
        "FlAltPref, KSchedaTecT, IdCostoProd) VALUES (81, 'P', '', 0, :I, :F, 1, 71, 'G1')",
        {{"I", Ts(2026, 1, 1)}, {"F", Ts(2100, 12, 31)}});
    Exec(
        "INSERT INTO PRDSchedaTecnicaD (KSchedaTecD, KSchedaTecT, NumOrdine, NumOrdineFase, IdFase, IdComponente, "
        "IdVarianteComp, IdUm, Quantita, FlTipoUtilizzoSL, FlTipoVal, IdListino, PercRicarico, FlSfrido, "
        "IdSegnaposto, PercConsAgg, TipoArrConsAgg, NumDecConsAgg) VALUES (1, 71, 1, 1, 'T1', 'A', '', 'NR', 2, 0, 1, "
        "'', 0, 0, '', 0, 0, 0)");
    // The ten minutes are in LavorazioneMM. F001 is already the preferred supplier, but the phase
    // is internal; the subcontractor test only has to switch FlFaseEsterna on.
    Exec(
        "INSERT INTO PRDCicliFasi (IdCiclo, IdFase, NumSequenza, IdUm, Quantita, Costo, CostoForfait, FlFaseEsterna, "
        "LavorazioneHH, LavorazioneMM, LavorazioneSS, LavorazioneMS, SetupHH, SetupMM, SetupSS, CostoAggiuntivo, "
        "IdRisorsaPref, CapacitaQta, CostoRisorsa, CostoOperatori, IdFornitorePref) VALUES ('CP', 'T1', 1, 'NR', 1, "
        "0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 'R1', 0, 0, 0, 'F001')");
    // 36.00 an hour for 10 minutes makes 6.00, the same figure as the materials (2 x 3.00). Tests
    // that must tell the two apart change one of them.
    Exec(
        "INSERT INTO PRDRisorseCosti (IdRisorsa, DataInizio, DataFine, CostoOrario) VALUES ('R1', "
        "'2026-01-01 00:00:00.000', '2100-12-31 00:00:00.000', 36)");
    Exec(
        "INSERT INTO VociCostiProd (IdVoceCostoProd, DsVoceCostoProd, FlValoreCosto) VALUES ('V1', 'Spese generali', "
        "1)");
    // Level 1, type 0, 10: a percentage of 10 on the total reached before that level.
    Costo("G1", "V1", 1, 0, 10);

    // The work database is SQLite whichever backend the company data is on, so SQL sent to locale
    // may use SQLite syntax, such as LIMIT or RAISE in a trigger.
    scratch = tavotest::CreateScratch(tavotest::Backend::SQLite);
    ASSERT_TRUE(scratch);
    tavotest::ConfigureConnection(locale, *scratch, "locale", tdbLocale);
    locale.SetDatabaseName("LocaleCosting");
    locale.SetPathDizionario(tavotest::DictionaryDir());
    locale.Open();
    // The table is only named here. An ordinary costing run makes it available for reading; a test
    // that starts with a run writing no rows creates it itself.
    foglio.SetTableName("t_ValDistintaBase");
    foglio.SetDatabase(&locale);

    clv.reset(CreaDMIBClv(nullptr));
    clv->SetDatabase(company.get());
    // The costing module needs both connections: it reads from company and writes to locale.
    sdba.reset(CreaDMISDba(nullptr));
    sdba->SetDatabase(company.get());
    sdba->SetDatabaseLocale(&locale);
  }
  // The modules point at company and locale, and foglio at locale, so the modules go first, then
  // the table is closed, then its database. The checks on Active and Connected cover a SetUp that
  // stopped early. The cached bill configuration is forgotten so that the next test does not start
  // with this one's settings.
  void TearDown() override {
    sdba.reset();
    clv.reset();
    if (foglio.Active()) foglio.Close();
    if (locale.Connected()) locale.Close();
    DimenticaConfigDistintaBase();
    StockTest::TearDown();
  }
  // Replaces the whole configuration entry, so options from an earlier call do not add up. Both
  // caches are dropped afterwards; otherwise a value already read could hide the new one.
  void Config(const char* modulo, const char* numero, const QString& righe) {
    company->ExecSQL("DELETE FROM Configurazioni WHERE Modulo = :M AND NumConfig = :N",
                     {{"M", QString::fromLatin1(modulo)}, {"N", QString::fromLatin1(numero)}});
    company->ExecSQL(
        "INSERT INTO Configurazioni (Modulo, NumConfig, Opzioni, FlStatoTrf, kPostIN, kTrasferimento)"
        " VALUES (:M, :N, :O, 0, 0, 0)",
        {{"M", QString::fromLatin1(modulo)}, {"N", QString::fromLatin1(numero)}, {"O", righe}});
    XZT4Config->Clear();
    DimenticaConfigDistintaBase();
  }
  // Deleting first lets a test redefine an article that SetUp or the base fixture has already
  // made, as the tests that need another cost or price do.
  void Articolo(const char* id, double costo, double prezzo, int distinta) {
    company->ExecSQL("DELETE FROM Articoli WHERE IdProdotto = :P", {{"P", QString::fromLatin1(id)}});
    company->ExecSQL(
        "INSERT INTO Articoli (IdProdotto, DsProdotto, IdUm1, CostoStandard, Prezzo, FlDistintaBase, "
        "LottoProduzione) VALUES (:P, :D, 'NR', :C, :V, :B, 0)",
        {{"P", QString::fromLatin1(id)},
         {"D", QString("Articolo ") + id},
         {"C", costo},
         {"V", prezzo},
         {"B", distinta}});
  }
  // The level sets the order in which costs are applied, each on the total of the level before. Of
  // the types used here, 0 is a percentage and 2 a divisor.
  void Costo(const char* gruppo, const char* voce, int livello, int tipo, double costo) {
    company->ExecSQL(
        "INSERT INTO CostiProduzione (IdCostoProd, IdVoceCostoProd, IdStabilimento, DataInizio, "
        "DataFine, Livello, TipoCosto, Costo) VALUES (:G, :V, '', :I, :F, :L, :T, :C)",
        {{"G", QString::fromLatin1(gruppo)},
         {"V", QString::fromLatin1(voce)},
         {"I", Ts(2026, 1, 1)},
         {"F", Ts(2100, 12, 31)},
         {"L", livello},
         {"T", tipo},
         {"C", costo}});
  }
  // A technical sheet of the product, valid through 2100.
  void Scheda(int ksch, int kart, const char* prodotto) {
    // The cycle is empty here and the cost group is empty in the link below, so a product made
    // this way costs its materials alone.
    company->ExecSQL(
        "INSERT INTO PRDSchedaTecnicaT (KSchedaTecT, IdScheda, IndiceRev, IndiceRevisione, IdCiclo) "
        "VALUES (:K, :P, 0, 0, '')",
        {{"K", ksch}, {"P", QString::fromLatin1(prodotto)}});
    company->ExecSQL(
        "INSERT INTO PRDArticoliSchedeT (KArtSktT, IdProdotto, IdVariante, IdAlternativa, DataInizio, DataFine, "
        "FlAltPref, KSchedaTecT, IdCostoProd) VALUES (:A, :P, '', 0, :I, :F, 1, :K, '')",
        {{"A", kart},
         {"P", QString::fromLatin1(prodotto)},
         {"I", Ts(2026, 1, 1)},
         {"F", Ts(2100, 12, 31)},
         {"K", ksch}});
  }
  // A component row of the sheet.
  void RigaScheda(int kd, int ksch, const char* comp, double q) {
    // The row key also serves as the order number, so rows are ordered as their keys are. The
    // phase is empty, which keeps the component clear of any subcontractor's phase.
    company->ExecSQL(
        "INSERT INTO PRDSchedaTecnicaD (KSchedaTecD, KSchedaTecT, NumOrdine, NumOrdineFase, IdFase, IdComponente, "
        "IdVarianteComp, IdUm, Quantita, FlTipoUtilizzoSL, FlTipoVal, IdListino, PercRicarico, FlSfrido, "
        "IdSegnaposto, PercConsAgg, TipoArrConsAgg, NumDecConsAgg) VALUES (:D, :K, :D, 1, '', :C, '', 'NR', :Q, 0, 1, "
        "'', 0, 0, '', 0, 0, 0)",
        {{"D", kd}, {"K", ksch}, {"C", QString::fromLatin1(comp)}, {"Q", q}});
  }
  // Both ends of the range are P, so a single product is costed. The tests take a new set before
  // almost every run because ValorizzaDistinta writes results back into it, such as the quantity
  // and, for internal runs, the price.
  TValorizzaDB_Parametri Param() {
    TValorizzaDB_Parametri p;
    InitValorizzaDBParametri(p);
    p.IdProdottoDa = "P";
    p.IdProdottoA = "P";
    p.DataElaborazione = Day(2026, 6, 15);
    p.tDati = &foglio;
    p.TipoElemento = tdbiSemilavorato;
    return p;
  }
  // Contatore follows the order of writing, so the list has the rows in the order of the printed
  // sheet.
  QList<RigaCosto> Righe() {
    QList<RigaCosto> out;
    QSqlQuery q = locale.ExecSQL("SELECT DsRigo, Importo, TipoRecord FROM t_ValDistintaBase ORDER BY Contatore");
    while (q.next()) out.append({q.value(0).toString(), q.value(1).toDouble(), q.value(2).toInt()});
    return out;
  }
  // The column is pasted into the text and may therefore be an expression such as a COALESCE. Only
  // the first row with that description is read; a description that occurs more than once, like
  // TOTALE, needs a query that also names the level.
  QVariant Valore(const QString& colonna, const QString& ds) {
    return locale.ScalarValue(
        QString("SELECT %1 FROM t_ValDistintaBase WHERE DsRigo = :D ORDER BY Contatore LIMIT 1").arg(colonna),
        {{"D", ds}});
  }
  int Conta(const QString& condizione = "1 = 1") {
    return locale.ScalarValue("SELECT COUNT(*) FROM t_ValDistintaBase WHERE " + condizione).toInt();
  }

  std::unique_ptr<tavotest::ScratchDatabase> scratch;
  TXDatabase locale;
  TXTable foglio;
  std::unique_ptr<TDMIBClv> clv;
  std::unique_ptr<TDMISDba> sdba;
};

TEST_P(BillCostingTest, TheCostingSheetOfAProduct) {
  TValorizzaDB_Parametri p = Param();
  ASSERT_TRUE(sdba->ValorizzaDistinta(p, false)) << Shown().join("|").toStdString();
  // The quantity was left at 0, and the run costs one piece and reports that 1 back.
  EXPECT_NEAR(double(p.QtaSvl), 1.0, 1e-9);
  EXPECT_EQ(sdba->DataElaborazione, Day(2026, 6, 15));
  const QList<RigaCosto> righe = Righe();
  // Materials 2 x 3.00 = 6.00 and the phase 36.00 x 10 / 60 = 6.00 make 12.00. Ten per cent adds
  // 1.20, for 13.20. The markup is what the sale price leaves over the cost: (19.80 - 13.20) /
  // 13.20 = 50 %.
  const QList<RigaCosto> attese = {{"Articolo A", 6.00, 0},
                                   {"TOTALE MATERIE PRIME", 6.00, 9},
                                   {"Taglio - (RIS) - 00:10:00:000", 6.00, 1},
                                   {"TOTALE LAVORAZIONI", 6.00, 9},
                                   {"TOTALE", 12.00, 9},
                                   {"Spese generali - 10,00%", 1.20, 2},
                                   {"TOTALE", 13.20, 9},
                                   {"PREZZO DI VENDITA", 19.80, 8},
                                   {"", 0, 9},
                                   {"RICARICO - Minimo: 30,00 / Massimo 40,00", 50.00, 7},
                                   {"", 0, 10}};
  // An assertion rather than an expectation, because the loop below indexes both lists with the
  // same counter.
  ASSERT_EQ(righe.size(), attese.size());
  for (int i = 0; i < righe.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(righe[i].ds, attese[i].ds);
    EXPECT_NEAR(righe[i].importo, attese[i].importo, 1e-9);
    EXPECT_EQ(righe[i].tipoRecord, attese[i].tipoRecord);
  }
  EXPECT_NEAR(Valore("Quantita", "Articolo A").toDouble(), 2, 1e-9);
  EXPECT_NEAR(Valore("Prezzo", "Articolo A").toDouble(), 3, 1e-9);
  // For a single piece the total carries no unit price; the run for two pieces further down does
  // fill it.
  EXPECT_NEAR(Valore("COALESCE( Prezzo, 0 )", "TOTALE MATERIE PRIME").toDouble(), 0, 1e-9);
  // Ten minutes are 0.166667 hours, stored with the decimals configured for quantities, so the
  // expected value is rounded the same way. The amount does not come from the rounded figure: with
  // two decimals, 0.17 x 36 would give 6.12 and not 6.00.
  const int decQ = FormatiApplicazione().GetDecimali(fnQuantita);
  EXPECT_NEAR(Valore("Quantita", "Taglio - (RIS) - 00:10:00:000").toDouble(), double(ArrotondaValore(decQ, 0.166667L)),
              1e-9);
  EXPECT_EQ(Valore("IdUmRigo", "Taglio - (RIS) - 00:10:00:000").toString(), "H.");
  EXPECT_NEAR(Valore("Prezzo", "Taglio - (RIS) - 00:10:00:000").toDouble(), 36, 1e-9);
  EXPECT_EQ(Valore("FlTipoCosto", "Taglio - (RIS) - 00:10:00:000").toInt(), 1);
  EXPECT_EQ(locale.ScalarValue("SELECT FlFormato FROM t_ValDistintaBase WHERE TipoRecord = 7").toInt(), 6);
  // The closing row has an amount of 0 and keeps the cost of the product in Prezzo, 13.20 with the
  // level costs included.
  EXPECT_NEAR(locale.ScalarValue("SELECT Prezzo FROM t_ValDistintaBase WHERE TipoRecord = 10").toDouble(), 13.2, 1e-9);
  EXPECT_EQ(locale.ScalarValue("SELECT IdProdotto FROM t_ValDistintaBase WHERE TipoRecord = 10").toString(), "P");

  // Two pieces: the totals carry their unit prices.
  p = Param();
  // Two pieces take 2 x 2 x 3.00 = 12.00 of materials, or 6.00 each. The phase doubles in the same
  // way.
  p.QtaSvl = 2;
  ASSERT_TRUE(sdba->ValorizzaDistinta(p, false));
  EXPECT_NEAR(Valore("Prezzo", "TOTALE MATERIE PRIME").toDouble(), 6.0, 1e-9);
  EXPECT_NEAR(Valore("Importo", "TOTALE MATERIE PRIME").toDouble(), 12.0, 1e-9);
  EXPECT_NEAR(Valore("Prezzo", "TOTALE LAVORAZIONI").toDouble(), 6.0, 1e-9);
}

TEST_P(BillCostingTest, InternalRunsAndRebuilds) {
  // An internal run writes no rows, so the table is created here to give the count below something
  // to read.
  foglio.CreaTabella();
  TValorizzaDB_Parametri p = Param();
  p.ValInterna = true;
  ASSERT_TRUE(sdba->ValorizzaDistinta(p, false)) << Shown().join("|").toStdString();
  // The result comes back in the parameters instead of in a sheet: the price is the full cost, and
  // no row is written.
  EXPECT_NEAR(double(p.Prezzo), 13.2, 1e-9);
  EXPECT_EQ(Conta(), 0);
  p = Param();
  p.ValInterna = true;
  p.ValScalare = 1;
  ASSERT_TRUE(sdba->ValorizzaDistinta(p, false));
  // With ValScalare 1 the price no longer includes everything: 6.0 against the 13.2 of the run
  // before.
  EXPECT_NEAR(double(p.Prezzo), 6.0, 1e-9);

  // LivelloVal 1: the component rows stay, the rest is rebuilt from their sum.
  p = Param();
  ASSERT_TRUE(sdba->ValorizzaDistinta(p, false));
  // The amount is changed by hand to a figure the articles cannot give (2 x 3.00 is 6.00). A
  // materials total of 8 therefore proves that the stored row was summed and not costed again.
  locale.ExecSQL("UPDATE t_ValDistintaBase SET Importo = 8 WHERE TipoRecord = 0");
  p = Param();
  p.LivelloVal = 1;
  ASSERT_TRUE(sdba->ValorizzaDistinta(p, false)) << Shown().join("|").toStdString();
  EXPECT_EQ(Conta("TipoRecord = 0"), 1);
  EXPECT_NEAR(Valore("Importo", "TOTALE MATERIE PRIME").toDouble(), 8.0, 1e-9);
  // Eleven rows, as many as in a complete sheet: the old totals were replaced, not joined by a
  // second set.
  EXPECT_EQ(Conta(), 11);

  // Filed under a base product: no component row, the codes 11 to 100.
  Config("SPRB", "02", "FlValCostiPreventivi=1");
  // The option is set in the configuration and the base product in the parameters; together they
  // file the sheet of P under TOP.
  p = Param();
  p.IdProdottoBase = "TOP";
  p.IdAlternativaBase = 0;
  ASSERT_TRUE(sdba->ValorizzaDistinta(p, false));
  EXPECT_EQ(Conta("TipoRecord = 0"), 0);
  EXPECT_EQ(Conta("IdProdotto <> 'TOP'"), 0);
  QSqlQuery qq = locale.ExecSQL("SELECT DISTINCT TipoRecord FROM t_ValDistintaBase ORDER BY TipoRecord");
  QList<int> codici;
  while (qq.next()) codici << qq.value(0).toInt();
  // These six codes stand where an ordinary sheet has 1, 2, 7, 8, 9 and 10. A query written for
  // the ordinary codes finds nothing in rows filed this way.
  EXPECT_EQ(codici, (QList<int>{11, 12, 77, 88, 99, 100}));
}

TEST_P(BillCostingTest, TheCasesOfTheCosts) {
  // Levels 1 and 2 on 200 (two pieces): 220, then 231; a divisor of 80 on 200: 250.
  Exec("DELETE FROM CostiProduzione");
  Costo("G1", "V1", 1, 0, 10);
  Costo("G1", "V2", 2, 0, 5);
  // Two pieces x 2 x 50 = 200. With the phase time set to zero below, the cost levels work on
  // materials alone.
  Exec("UPDATE Articoli SET CostoStandard = 50 WHERE IdProdotto = 'A'");
  Exec("UPDATE PRDCicliFasi SET LavorazioneMM = 0");  // a zero-cost phase is skipped
  TValorizzaDB_Parametri p = Param();
  p.QtaSvl = 2;
  ASSERT_TRUE(sdba->ValorizzaDistinta(p, false)) << Shown().join("|").toStdString();
  EXPECT_NEAR(Valore("Importo", "TOTALE MATERIE PRIME").toDouble(), 200, 1e-9);
  EXPECT_EQ(Conta("TipoRecord = 1"), 0);
  // Both level totals are called TOTALE, so the level is part of the condition.
  EXPECT_NEAR(
      locale.ScalarValue("SELECT Importo FROM t_ValDistintaBase WHERE DsRigo = 'TOTALE' AND Livello = 1").toDouble(),
      220, 1e-9);
  // The levels compound: 200 x 1.10 = 220 and 220 x 1.05 = 231. Adding the percentages first would
  // give 230.
  EXPECT_NEAR(
      locale.ScalarValue("SELECT Importo FROM t_ValDistintaBase WHERE DsRigo = 'TOTALE' AND Livello = 2").toDouble(),
      231, 1e-9);
  p = Param();
  p.QtaSvl = 2;
  // With this flag a phase that costs nothing keeps its row, where the run above left it out.
  p.FasiValoreZero = true;
  ASSERT_TRUE(sdba->ValorizzaDistinta(p, false));
  EXPECT_EQ(Conta("TipoRecord = 1"), 1);

  Exec("DELETE FROM CostiProduzione");
  // V3 has no entry in VociCostiProd, which is why the description expected below starts with an
  // empty name.
  Costo("G1", "V3", 1, 2, 80);
  p = Param();
  p.QtaSvl = 2;
  ASSERT_TRUE(sdba->ValorizzaDistinta(p, false));
  EXPECT_EQ(locale.ScalarValue("SELECT DsRigo FROM t_ValDistintaBase WHERE TipoRecord = 2").toString(),
            " - Divisore: 80,00");
  // The divisor is a percentage: 200 / 0.80 = 250. The row shows the new total, unlike a
  // percentage row, which shows only the amount added.
  EXPECT_NEAR(locale.ScalarValue("SELECT Importo FROM t_ValDistintaBase WHERE TipoRecord = 2").toDouble(), 250, 1e-9);
  // A divisor of 0 costs nothing and the sheet is still written.
  Exec("UPDATE CostiProduzione SET Costo = 0");
  p = Param();
  ASSERT_TRUE(sdba->ValorizzaDistinta(p, false));
  // The zero is handled before any division, so the row is there with an amount of 0.
  EXPECT_NEAR(locale.ScalarValue("SELECT Importo FROM t_ValDistintaBase WHERE TipoRecord = 2").toDouble(), 0, 1e-9);
  // A level outside 0 to 10 is refused.
  Exec("UPDATE CostiProduzione SET Livello = 11");
  // The messages are cleared so that the list compared below can only come from this run.
  presenter->Clear();
  p = Param();
  EXPECT_FALSE(sdba->ValorizzaDistinta(p, false));
  // The run returns false and names both the level and the cost group, so the wrong row of
  // CostiProduzione can be found.
  EXPECT_EQ(Shown(), (QStringList{"Livello costo <11> non valido per il gruppo <G1>"}));
}

TEST_P(BillCostingTest, SubcontractorMaterialsPriceListsAndRefusals) {
  // A comes from the subcontractor F001 of the phase T1 (made external).
  Exec("UPDATE PRDCicliFasi SET FlFaseEsterna = 1");
  Exec(
      "INSERT INTO PRDMaterialiTerzista (IdFornitore, IdProdotto, IdVariante, FlUtilizzo) VALUES ('F001', 'A', '', 0)");
  // The answer depends on the phase being external, on its preferred supplier and on that
  // supplier's list of materials. B is not in the list, so it is refused for the same phase.
  EXPECT_TRUE(sdba->IsMaterialeTerzista("CP", "T1", "A", ""));
  EXPECT_FALSE(sdba->IsMaterialeTerzista("CP", "T1", "B", ""));
  TValorizzaDB_Parametri p = Param();
  ASSERT_TRUE(sdba->ValorizzaDistinta(p, false)) << Shown().join("|").toStdString();
  // A material the subcontractor supplies is priced 0 instead of 3, but its row stays in the sheet
  // with the flag set.
  EXPECT_NEAR(Valore("Prezzo", "Articolo A").toDouble(), 0, 1e-9);
  EXPECT_EQ(Valore("FlMaterialeTerzista", "Articolo A").toInt(), 1);

  // FlTipoValore 5: each row's own type (stored 1-based: 4 is the sale price) and markup.
  Exec("DELETE FROM PRDMaterialiTerzista");
  Exec("UPDATE PRDSchedaTecnicaD SET FlTipoVal = 4, PercRicarico = 10");
  Exec("UPDATE Articoli SET Prezzo = 7 WHERE IdProdotto = 'A'");
  DMIBase->lkArticoli->Close();  // the components are read from the base module's look-up
  p = Param();
  // The price is 7 x 1.10 = 7.7, from the row's own markup. The sheet shows the type as 3, one
  // less than the 4 stored on the bill row, so the two columns must not be compared directly.
  p.FlTipoValore = 5;
  ASSERT_TRUE(sdba->ValorizzaDistinta(p, false)) << Shown().join("|").toStdString();
  EXPECT_NEAR(Valore("Prezzo", "Articolo A").toDouble(), 7.7, 1e-9);
  EXPECT_EQ(Valore("FlTipoVal", "Articolo A").toInt(), 3);

  // By sheet: code "/" revision.
  p = Param();
  p.FlUsaScheda = true;
  p.IdSchedaDa = "SKP";
  p.IdSchedaA = "SKP";
  // With -1 no particular revision is asked for, and the sheet is still found. The 2 in SKP/2 is
  // IndiceRevisione; IndiceRev of the same sheet is 0.
  p.IndiceRevDa = -1;
  p.IndiceRevA = -1;
  ASSERT_TRUE(sdba->ValorizzaDistinta(p, false)) << Shown().join("|").toStdString();
  EXPECT_EQ(locale.ScalarValue("SELECT IdProdotto FROM t_ValDistintaBase WHERE TipoRecord = 0").toString(), "SKP/2");

  presenter->Clear();
  p = Param();
  // A range with no bill in it is a failure with a message, not an empty sheet.
  p.IdProdottoDa = "ZZZ";
  p.IdProdottoA = "ZZZ";
  EXPECT_FALSE(sdba->ValorizzaDistinta(p, false));
  EXPECT_EQ(Shown(), (QStringList{stockmsg::kNessunaDistinta}));
  presenter->Clear();
  auto memoria = std::make_unique<TXCustomClientDataSet>();
  p = Param();
  // The parameter accepts a more general data set type, so the wrong kind is only found while
  // running; the run then refuses before costing.
  p.tDati = memoria.get();
  EXPECT_FALSE(sdba->ValorizzaDistinta(p, false));
  EXPECT_EQ(Shown(), (QStringList{"Il parametro \"ParamValor.tDati\" deve essere di tipo TXTable"}));
  // An empty upper bound: every product from the lower one on.
  p = Param();
  // Q also falls in this open range and has no technical sheet. That does not make the whole run
  // fail.
  p.IdProdottoA = "";
  ASSERT_TRUE(sdba->ValorizzaDistinta(p, false));
  EXPECT_GT(Conta(), 0);
}

TEST_P(BillCostingTest, PriceUpdatesFromTheCosting) {
  // The kind chooses the column: 4 writes the standard cost and 1 the sale price. The checks below
  // read both, so a mix-up of the two would show.
  sdba->AggiornaPrezzoArticolo("P", 4, 12.5);
  sdba->AggiornaPrezzoArticolo("P", 1, 20);
  EXPECT_NEAR(company->ScalarValue("SELECT CostoStandard FROM Articoli WHERE IdProdotto = 'P'").toDouble(), 12.5, 1e-9);
  EXPECT_NEAR(company->ScalarValue("SELECT Prezzo FROM Articoli WHERE IdProdotto = 'P'").toDouble(), 20, 1e-9);
  try {
    // A missing product raises an exception here, where the costing runs show a message and return
    // false. Callers must be ready to catch it.
    sdba->AggiornaPrezzoArticolo("ZZ", 4, 1);
    FAIL() << "no error";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), "Prodotto <ZZ> non esistente");
  }

  company->ExecSQL(
      "INSERT INTO ListiniD (KListino, IdProdotto, IdUm, DataInizio, DataFine, Prezzo) VALUES (905, 'P', "
      "'NR', :I, :F, 10)",
      {{"I", Ts(2026, 1, 1)}, {"F", Ts(2026, 12, 31)}});
  // The new price starts inside the existing period, so that period is cut to the day before, 28
  // February 2026, and a second row begins on 1 March at 12. The earlier months keep their price
  // of 10.
  sdba->AggiornaPrezzoListino("P", 905, Day(2026, 3, 1), Day(2026, 12, 31), 12);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM ListiniD WHERE KListino = 905 AND IdProdotto = 'P'"), 2);
  EXPECT_EQ(
      company
          ->ScalarValue("SELECT DataFine FROM ListiniD WHERE KListino = 905 AND IdProdotto = 'P' AND DataInizio = :I",
                        {{"I", Ts(2026, 1, 1)}})
          .toDateTime()
          .date(),
      QDate(2026, 2, 28));
  EXPECT_NEAR(
      company
          ->ScalarValue("SELECT Prezzo FROM ListiniD WHERE KListino = 905 AND IdProdotto = 'P' AND DataInizio = :I",
                        {{"I", Ts(2026, 3, 1)}})
          .toDouble(),
      12, 1e-9);
  // A row already starts on 1 March, so it is changed in place: still two rows, now at 13.
  sdba->AggiornaPrezzoListino("P", 905, Day(2026, 3, 1), Day(2026, 12, 31), 13);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM ListiniD WHERE KListino = 905 AND IdProdotto = 'P'"), 2);
  EXPECT_NEAR(
      company
          ->ScalarValue("SELECT Prezzo FROM ListiniD WHERE KListino = 905 AND IdProdotto = 'P' AND DataInizio = :I",
                        {{"I", Ts(2026, 3, 1)}})
          .toDouble(),
      13, 1e-9);
}

TEST_P(BillCostingTest, ValuationCriteriaOfBillRowsAndOpenRequests) {
  // The apostrophe checks that the code goes on matching when the product contains a quote; the
  // literals below double it.
  const QString p = "O'BRIEN";
  company->ExecSQL(
      "INSERT INTO DistintaBase (KDistintaB, IdProdotto, IdVariante, DataInizio, DataFine, KDistintaRif) "
      "VALUES (1, :P, '', :I, :F, 2)",
      {{"P", p}, {"I", Ts(2026, 1, 1)}, {"F", Ts(2026, 12, 31)}});
  // This bill ended in 2020 and belongs to another product. It can be reached only because the
  // bill of the product refers to it through KDistintaRif.
  company->ExecSQL(
      "INSERT INTO DistintaBase (KDistintaB, IdProdotto, IdVariante, DataInizio, DataFine, KDistintaRif) "
      "VALUES (2, 'BASE', '', :I, :F, 0)",
      {{"I", Ts(2020, 1, 1)}, {"F", Ts(2020, 12, 31)}});
  // Valid on the date used below, but tied to the product in no way, so it must stay as it is.
  company->ExecSQL(
      "INSERT INTO DistintaBase (KDistintaB, IdProdotto, IdVariante, DataInizio, DataFine, KDistintaRif) "
      "VALUES (3, 'ALTRO', '', :I, :F, 0)",
      {{"I", Ts(2026, 1, 1)}, {"F", Ts(2026, 12, 31)}});
  // The three bills get identical rows with type 1 and a markup of 5, so a change, including the
  // markup going to 0, is easy to see.
  for (int k : {1, 2, 3})
    company->ExecSQL(
        "INSERT INTO DistintaBaseD (KDistintaB, KDistintaD, NumOrdine, IdComponente, FlTipoVal, IdListino, "
        "PercRicarico) VALUES (:K, 1, 1, 'A', 1, '', 5)",
        {{"K", k}});
  // Rows 10 and 12 are open and 11 is closed. Row 12 belongs to another request, the one whose
  // details are given a variant below.
  Exec("INSERT INTO PrevProduzRighe (KPrevR, KPrevT, IdProdotto, FlStato) VALUES (10, 1, 'O''BRIEN', 0)");
  Exec("INSERT INTO PrevProduzRighe (KPrevR, KPrevT, IdProdotto, FlStato) VALUES (11, 1, 'O''BRIEN', 1)");
  Exec("INSERT INTO PrevProduzRighe (KPrevR, KPrevT, IdProdotto, FlStato) VALUES (12, 2, 'O''BRIEN', 0)");
  for (int k : {10, 11, 12})
    company->ExecSQL(
        "INSERT INTO PrevProduzDett (KPrevD, KPrevR, IdComponente, FlTipoVal, IdListino, PercRicarico) "
        "VALUES (:D, :K, 'A', 1, '', 5)",
        {{"D", k * 10}, {"K", k}});
  // Ties variant V1 to row 12 of request 2. Row 10 has no such detail, which is what the call with
  // a variant relies on.
  Exec(
      "INSERT INTO DettQtaDoc (KDettQta, FlTipoDocumento, KTestaDoc, KRigoDoc, IdVariante, Gruppo, IdLotto, "
      "IdDimensioneD) VALUES (900, 5, 2, 12, 'V1', '', '', '')");

  // Kind 3 updates both the bills and the open requests.
  sdba->AggiornaCriteriValutazione(3, 5, p, "", "L1", Day(2026, 6, 15));
  // The two rows are those of bills 1 and 2: the reference is followed even though the period of
  // bill 2 does not include the date.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM DistintaBaseD WHERE FlTipoVal = 5 AND IdListino = 'L1' AND PercRicarico = 0"), 2);
  EXPECT_EQ(Int("SELECT FlTipoVal FROM DistintaBaseD WHERE KDistintaB = 3"), 1);
  EXPECT_EQ(Int("SELECT FlTipoVal FROM PrevProduzDett WHERE KPrevR = 10"), 5);
  EXPECT_EQ(Int("SELECT FlTipoVal FROM PrevProduzDett WHERE KPrevR = 11"), 1);  // closed
  // With no variant given, a request whose details do carry one is updated too.
  EXPECT_EQ(Int("SELECT FlTipoVal FROM PrevProduzDett WHERE KPrevR = 12"), 5);
  // With a variant only the requests whose details carry it.
  sdba->AggiornaCriteriValutazione(2, 2, p, "V1", "L2", Day(2026, 6, 15));
  EXPECT_EQ(Int("SELECT FlTipoVal FROM PrevProduzDett WHERE KPrevR = 12"), 2);
  EXPECT_EQ(Int("SELECT FlTipoVal FROM PrevProduzDett WHERE KPrevR = 10"), 5);
  // Any other kind: nothing.
  sdba->AggiornaCriteriValutazione(4, 9, p, "", "L9", Day(2026, 6, 15));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM DistintaBaseD WHERE FlTipoVal = 9"), 0);
}

TEST_P(BillCostingTest, CascadedCostingRollsUpTheSemiFinished) {
  Articolo("SP", 0, 50, 1);
  // SS has FlDistintaBase 0 and is broken down all the same, because it has a technical sheet.
  Articolo("SS", 0, 0, 0);
  Articolo("SC", 1.5, 0, 0);
  Scheda(91, 191, "SP");
  Scheda(92, 192, "SS");
  RigaScheda(901, 91, "SS", 2);
  RigaScheda(902, 92, "SC", 3);
  {
    // The same semi-finished product in a second branch: rows of its own.
    Articolo("ST", 0, 0, 0);
    // ST holds one SS, so SP now reaches SS by two paths: directly, twice, and once through ST.
    Scheda(93, 193, "ST");
    RigaScheda(903, 91, "ST", 1);
    RigaScheda(904, 93, "SS", 1);
    TValorizzaDB_Parametri p = Param();
    p.IdProdottoDa = p.IdProdottoA = "SP";
    ASSERT_TRUE(sdba->ValorizzaDistintaScalare(p, false)) << Shown().join("|").toStdString();
    EXPECT_EQ(Conta("IdRigo = 'SS' AND TipoRecord = 0"), 2);
    EXPECT_EQ(Conta("IdRigo = 'SC' AND TipoRecord = 0"), 2);
    // One SS costs 3 x 1.5 = 4.5, and ST holds just one. SP then totals 2 x 4.5 + 1 x 4.5 = 13.5.
    EXPECT_NEAR(locale.ScalarValue("SELECT Prezzo FROM t_ValDistintaBase WHERE IdRigo = 'ST'").toDouble(), 4.5, 1e-9);
    EXPECT_NEAR(Valore("Importo", "TOTALE MATERIE PRIME").toDouble(), 13.5, 1e-9);
    // This takes the second branch off SP. The queries that follow look a row up by its code alone
    // and need each code to occur once.
    Exec("DELETE FROM PRDSchedaTecnicaD WHERE KSchedaTecD = 903");
  }
  TValorizzaDB_Parametri p = Param();
  p.IdProdottoDa = p.IdProdottoA = "SP";
  p.TipoElemento = tdbiComponente;  // phases are costed in any case
  ASSERT_TRUE(sdba->ValorizzaDistintaScalare(p, false)) << Shown().join("|").toStdString();
  auto campo = [&](const char* colonna, const char* rigo) {
    return locale
        .ScalarValue(
            QString("SELECT %1 FROM t_ValDistintaBase WHERE IdRigo = '%2' AND TipoRecord = 0").arg(colonna, rigo))
        .toDouble();
  };
  // Quantities multiply down the levels: 2 SS x 3 SC = 6, at 1.5 makes 9.
  EXPECT_NEAR(campo("Quantita", "SC"), 6, 1e-9);
  EXPECT_NEAR(campo("Importo", "SC"), 9, 1e-9);
  // The cost of the lower level becomes the price of the upper one: 3 x 1.5 = 4.5 for one SS, and
  // 9 for the two.
  EXPECT_NEAR(campo("Prezzo", "SS"), 4.5, 1e-9);
  EXPECT_NEAR(campo("Importo", "SS"), 9, 1e-9);
  // The total is 9 and not 18: SC is listed in the sheet, but its amount is already inside that of
  // SS.
  EXPECT_NEAR(Valore("Importo", "TOTALE MATERIE PRIME").toDouble(), 9, 1e-9);
  EXPECT_NEAR(Valore("COALESCE( Prezzo, 0 )", "TOTALE MATERIE PRIME").toDouble(), 0, 1e-9);
  EXPECT_EQ(Conta("IdProdotto <> 'SP'"), 0);
  EXPECT_EQ(Conta("TipoRecord = 10"), 1);
  EXPECT_NEAR(locale.ScalarValue("SELECT Prezzo FROM t_ValDistintaBase WHERE TipoRecord = 10").toDouble(), 9, 1e-9);
  // The working rows of the cascade are cleared by the end of a good run, so the next one starts
  // from an empty table.
  EXPECT_EQ(locale.ScalarValue("SELECT COUNT(*) FROM t_AppValDBScalare").toInt(), 0);
  // The read-only parameters come back as they were.
  EXPECT_NEAR(double(p.QtaSvl), 0, 1e-9);

  presenter->Clear();
  p.IdProdottoDa = p.IdProdottoA = "ZZZ";
  EXPECT_FALSE(sdba->ValorizzaDistintaScalare(p, false));
  EXPECT_EQ(Shown(), (QStringList{stockmsg::kNessunaDistinta}));
}

// The work table is emptied between two bills: when that fails the run
// stops with the failure shown, rather than costing the next bill on the
// rows the first one left there.
TEST_P(BillCostingTest, CascadedCostingStopsWhenTheWorkTableCannotBeEmptied) {
  Articolo("SP", 0, 50, 1);
  Articolo("SQ", 0, 50, 1);
  Articolo("SC", 1.5, 0, 0);
  Scheda(91, 191, "SP");
  Scheda(92, 192, "SQ");
  RigaScheda(901, 91, "SC", 2);
  RigaScheda(902, 92, "SC", 3);
  TValorizzaDB_Parametri p = Param();
  // The range takes in both bills, SP and SQ, so the work table has to be emptied between them.
  p.IdProdottoDa = "SP";
  p.IdProdottoA = "SQ";
  ASSERT_TRUE(sdba->ValorizzaDistintaScalare(p, false)) << Shown().join("|").toStdString();
  // A first run without the trigger shows that this data gives two closing rows; otherwise a
  // missing second bill would prove nothing.
  EXPECT_EQ(Conta("TipoRecord = 10"), 2);

  // Once the first bill is written its work rows can no longer be deleted.
  locale.ExecSQL(
      "CREATE TRIGGER t_AppValDBScalare_bloccata BEFORE DELETE ON t_AppValDBScalare "
      "WHEN ( SELECT COUNT(*) FROM t_ValDistintaBase ) > 0 BEGIN SELECT RAISE(ABORT, 'bloccata'); END");
  presenter->Clear();
  // SQLite fires such a trigger once for each row deleted, so clearing a table that is already
  // empty still works. The delete fails only when there are working rows to remove and the sheet
  // already has rows of its own.
  EXPECT_FALSE(sdba->ValorizzaDistintaScalare(p, false));
  ASSERT_FALSE(Shown().isEmpty());
  // Only the fixed beginning of the message is compared.
  EXPECT_TRUE(Shown().first().startsWith("Errore in pulizia tabella <")) << Shown().join("|").toStdString();
  EXPECT_EQ(Conta("IdProdotto = 'SQ'"), 0) << "the second bill is not costed on the first one's rows";
}

// SP's external phase T2 has its subcontractor F001 supply the
// semi-finished SS (itself C x3 at 1.50 and the internal phase T1 of cycle
// CP, 6.00 a piece): SS costs SP nothing and its subtree is not written;
// with ValScalare 2 it is valued again like every semi-finished row, its
// materials at the price found (0) and its own phase. The components are
// read from the base module's open look-ups.
TEST_P(BillCostingTest, CascadedCostingOfASemiFinishedTheSubcontractorSupplies) {
  ASSERT_NE(DMIBase, nullptr);
  Articolo("SP", 0, 50, 1);
  Articolo("SS", 0, 0, 1);
  Articolo("SC", 1.5, 0, 0);
  Exec("INSERT INTO CLVFasi (IdFase, DsFase, FlUtilizzo, FlFaseCapacita) VALUES ('T2', 'Verniciatura', 0, 0)");
  // The phase is external with F001 as its supplier, and all its times and costs are 0. Whatever
  // SP costs in this test therefore comes from SS.
  Exec(
      "INSERT INTO PRDCicliFasi (IdCiclo, IdFase, NumSequenza, IdUm, Quantita, Costo, CostoForfait, FlFaseEsterna, "
      "LavorazioneHH, LavorazioneMM, LavorazioneSS, LavorazioneMS, SetupHH, SetupMM, SetupSS, CostoAggiuntivo, "
      "IdRisorsaPref, CapacitaQta, CostoRisorsa, CostoOperatori, IdFornitorePref) VALUES ('CS', 'T2', 1, 'NR', 1, "
      "0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, '', 0, 0, 0, 'F001')");
  Exec(
      "INSERT INTO PRDMaterialiTerzista (IdFornitore, IdProdotto, IdVariante, FlUtilizzo) VALUES ('F001', 'SS', '', 0)");
  const struct {
    int ksch, kart;
    const char* prodotto;
    const char* ciclo;
  } schede[] = {{95, 195, "SP", "CS"}, {96, 196, "SS", "CP"}};
  // Written out here because Scheda leaves the cycle empty, and each product needs its own: CS for
  // SP, and CP for SS with the internal phase from SetUp.
  for (const auto& k : schede) {
    company->ExecSQL(
        "INSERT INTO PRDSchedaTecnicaT (KSchedaTecT, IdScheda, IndiceRev, IndiceRevisione, IdCiclo) "
        "VALUES (:K, :P, 0, 0, :C)",
        {{"K", k.ksch}, {"P", QString::fromLatin1(k.prodotto)}, {"C", QString::fromLatin1(k.ciclo)}});
    company->ExecSQL(
        "INSERT INTO PRDArticoliSchedeT (KArtSktT, IdProdotto, IdVariante, IdAlternativa, DataInizio, DataFine, "
        "FlAltPref, KSchedaTecT, IdCostoProd) VALUES (:A, :P, '', 0, :I, :F, 1, :K, '')",
        {{"A", k.kart},
         {"P", QString::fromLatin1(k.prodotto)},
         {"I", Ts(2026, 1, 1)},
         {"F", Ts(2100, 12, 31)},
         {"K", k.ksch}});
  }
  const struct {
    int kd, ksch;
    const char *fase, *comp;
    double q;
  } righe[] = {{951, 95, "T2", "SS", 2}, {961, 96, "T1", "SC", 3}};
  // RigaScheda leaves the phase empty. Here the phase is the point: it is T2 on the row of SS that
  // makes the component one the subcontractor supplies.
  for (const auto& r : righe)
    company->ExecSQL(
        "INSERT INTO PRDSchedaTecnicaD (KSchedaTecD, KSchedaTecT, NumOrdine, NumOrdineFase, IdFase, IdComponente, "
        "IdVarianteComp, IdUm, Quantita, FlTipoUtilizzoSL, FlTipoVal, IdListino, PercRicarico, FlSfrido, "
        "IdSegnaposto, PercConsAgg, TipoArrConsAgg, NumDecConsAgg) VALUES (:D, :K, :D, 1, :Fa, :C, '', 'NR', :Q, 0, 1, "
        "'', 0, 0, '', 0, 0, 0)",
        {{"D", r.kd},
         {"K", r.ksch},
         {"Fa", QString::fromLatin1(r.fase)},
         {"C", QString::fromLatin1(r.comp)},
         {"Q", r.q}});
  // Checks the data before the costing: if this failed, the prices below would say nothing about
  // the subcontractor's case.
  EXPECT_TRUE(sdba->IsMaterialeTerzista("CS", "T2", "SS", ""));
  auto campo = [&](const char* colonna, const char* rigo) {
    return locale
        .ScalarValue(
            QString("SELECT %1 FROM t_ValDistintaBase WHERE IdRigo = '%2' AND TipoRecord = 0").arg(colonna, rigo))
        .toDouble();
  };
  // The same data is costed both ways; only the price and the amount of SS may differ between the
  // two.
  for (const int scalare : {0, 2}) {
    SCOPED_TRACE(scalare);
    TValorizzaDB_Parametri p = Param();
    p.IdProdottoDa = p.IdProdottoA = "SP";
    p.ValScalare = scalare;
    ASSERT_TRUE(sdba->ValorizzaDistintaScalare(p, false)) << Shown().join("|").toStdString();
    // SC stays out of the sheet in both cases, even when SS is valued again.
    EXPECT_EQ(Conta("IdRigo = 'SC'"), 0);
    EXPECT_EQ(Conta("IdRigo = 'SS' AND TipoRecord = 0"), 1);
    EXPECT_EQ(int(campo("FlMaterialeTerzista", "SS")), 1);
    EXPECT_EQ(locale.ScalarValue("SELECT DsRigo FROM t_ValDistintaBase WHERE IdRigo = 'SS'").toString(), "Articolo SS");
    // With 2 the price is the phase of SS alone, 36.00 x 10 / 60 = 6, with nothing for its
    // materials. SP takes two of them, hence 12; with 0 both figures are 0.
    EXPECT_NEAR(campo("Prezzo", "SS"), scalare > 1 ? 6 : 0, 1e-9);
    EXPECT_NEAR(campo("Importo", "SS"), scalare > 1 ? 12 : 0, 1e-9);
  }
}

// The backend changes only where the company data is kept; the sheet is written to SQLite in each
// run.
TAVO_INSTANTIATE_BACKENDS(BillCostingTest);

}  // namespace
