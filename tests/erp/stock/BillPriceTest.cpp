// The bill-of-materials price of a composite and the cost details of a
// production load, on technical sheets: P holds A x2 (standard cost 3.00) and
// the semi-finished S x1 (standard cost 2.50), whose sheet holds B x4 (0.50)
// and one phase of 30 minutes on a resource of 60.00 an hour. No load
// movements exist, so the load prices fall back to the standard cost.
#include <gtest/gtest.h>

#include "StockFixture.h"
#include "erp/stock/DMI_BClv.h"
#include "erp/stock/DistintaBase.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XClientDataSet.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XFields.h"
#include "erp/stock/StockMessages.h"

namespace {

using stocktest::Day;
using stocktest::Ts;

// Each test starts from the same two-level bill and asks mag to find it, price it or split a load
// into cost items. The costs are chosen so that each way of valuing S gives a different total: its
// own standard cost is 2.50, while its sheet adds up to 4 x 0.50 = 2.00 of material and 30.00 of
// labour. Tests change articles, cycles and options through SQL and rely on SetUp to seed them
// again.
class BillPriceTest : public stocktest::StockTest {
 protected:
  void SetUp() override {
    StockTest::SetUp();
    // Without a company database there is nothing to seed, and Config would dereference a null
    // pointer. TearDown still runs after this early return, where resetting the empty clv does
    // nothing.
    if (!company) return;
    Config("SPRB", "01", "DataAttivazione=01/01/2026");
    // P has a standard cost of 0, so a price found for it must come from its components.
    Articolo("P", 0, 1);
    Articolo("A", 3, 0);
    Articolo("S", 2.5, 1);
    Articolo("B", 0.5, 0);
    Articolo("Z", 1, 0);
    Exec("INSERT INTO CLVFasi (IdFase, DsFase, FlUtilizzo, FlFaseCapacita) VALUES ('L1', 'Lavoro', 0, 0)");
    Scheda(51, 61, "P", "CP");
    Scheda(52, 62, "S", "CS");
    Riga(51, 1, "A", 2, 1);
    Riga(51, 2, "S", 1, 1);
    Riga(52, 3, "B", 4, 1);
    // The phase's own costs are zero, so its labour comes from the hourly cost of R1: 30 minutes
    // at 60.00 an hour make 30.00 a piece.
    Exec(
        "INSERT INTO PRDCicliFasi (IdCiclo, IdFase, NumSequenza, IdUm, Quantita, Costo, CostoForfait, FlFaseEsterna, "
        "LavorazioneHH, LavorazioneMM, LavorazioneSS, LavorazioneMS, SetupHH, SetupMM, SetupSS, CostoAggiuntivo, "
        "IdRisorsaPref, CapacitaQta, CostoRisorsa, CostoOperatori) VALUES ('CS', 'L1', 1, 'NR', 1, 0, 0, 0, 0, 30, "
        "0, 0, 0, 0, 0, 0, 'R1', 0, 0, 0)");
    Exec(
        "INSERT INTO PRDRisorseCosti (IdRisorsa, DataInizio, DataFine, CostoOrario) VALUES ('R1', "
        "'2026-01-01 00:00:00.000', '2100-12-31 00:00:00.000', 60)");
    clv.reset(CreaDMIBClv(nullptr));
    clv->SetDatabase(company.get());
  }
  void TearDown() override {
    // clv was given the raw pointer of company, so it is released before the base class tears down
    // the database.
    clv.reset();
    DimenticaConfigDistintaBase();
    StockTest::TearDown();
  }
  // Replaces the whole option row of a module, so an option that a later call leaves out is gone.
  // Options are read through XZT4Config and the bill's own configuration, so both are emptied
  // after the write; otherwise values read earlier could still be in use.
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
  // Deletes the article first, so an id already present in the fixture's data is replaced and not
  // duplicated. The id also serves as the description.
  void Articolo(const char* id, double costo, int distinta) {
    company->ExecSQL("DELETE FROM Articoli WHERE IdProdotto = :P", {{"P", QString::fromLatin1(id)}});
    company->ExecSQL(
        "INSERT INTO Articoli (IdProdotto, DsProdotto, IdUm1, CostoStandard, Prezzo, FlDistintaBase) "
        "VALUES (:P, :P, 'NR', :C, 0, :D)",
        {{"P", QString::fromLatin1(id)}, {"C", costo}, {"D", distinta}});
  }
  // Writes the sheet with its cycle, then the row that ties the product to it. The sheet holds
  // from 1 January 2026 to 31 December 2100, limits on which the tests by date depend.
  void Scheda(int ksch, int kart, const char* prodotto, const char* ciclo) {
    company->ExecSQL("INSERT INTO PRDSchedaTecnicaT (KSchedaTecT, IdScheda, IndiceRev, IdCiclo) VALUES (:K, :P, 0, :C)",
                     {{"K", ksch}, {"P", QString::fromLatin1(prodotto)}, {"C", QString::fromLatin1(ciclo)}});
    company->ExecSQL(
        "INSERT INTO PRDArticoliSchedeT (KArtSktT, IdProdotto, IdVariante, IdAlternativa, DataInizio, DataFine, "
        "FlAltPref, KSchedaTecT, IdCostoProd) VALUES (:A, :P, '', 0, :I, :F, 1, :K, '')",
        {{"A", kart},
         {"P", QString::fromLatin1(prodotto)},
         {"I", Ts(2026, 1, 1)},
         {"F", Ts(2100, 12, 31)},
         {"K", ksch}});
  }
  // kd is both the key of the line and its order number, so it must be unique across sheets.
  // Markup, waste and extra consumption stay at zero, which keeps a line's cost at quantity times
  // price.
  void Riga(int ksch, int kd, const char* comp, double q, int tipoVal) {
    company->ExecSQL(
        "INSERT INTO PRDSchedaTecnicaD (KSchedaTecD, KSchedaTecT, NumOrdine, NumOrdineFase, IdFase, IdComponente, "
        "IdVarianteComp, IdUm, Quantita, FlTipoUtilizzoSL, FlTipoVal, IdListino, PercRicarico, FlSfrido, "
        "IdSegnaposto, PercConsAgg, TipoArrConsAgg, NumDecConsAgg) VALUES (:D, :K, :D, 1, '', :C, '', 'NR', :Q, 0, "
        ":T, '', 0, 0, '', 0, 0, 0)",
        {{"D", kd}, {"K", ksch}, {"C", QString::fromLatin1(comp)}, {"Q", q}, {"T", tipoVal}});
  }
  // Inizializza comes first because the assignments after it must survive. The default date lies
  // within the validity of the sheets and of R1's cost.
  TXParamValorizzaDBScalare Param(int tipoSL, double qta, DayNumber data = Day(2026, 6, 15)) {
    TXParamValorizzaDBScalare p;
    p.Inizializza();
    p.IdProdotto = "P";
    p.FlTipoValSL = tipoSL;
    p.FlTipoValore = 0;
    p.DataElab = data;
    p.QtaComposto = qta;
    return p;
  }

  std::unique_ptr<TDMIBClv> clv;
};

TEST_P(BillPriceTest, CompositePriceLevelByLevel) {
  // Starts at -1 so that a call which leaves the price unwritten cannot pass for a result.
  long double prezzo = -1;
  QStringList elenco;
  ASSERT_TRUE(mag->ValorizzaDBScalare(Param(1, 1), prezzo, elenco));
  // A gives 2 x 3.00 = 6.00 and S gives 1 x (4 x 0.50) = 2.00, so P costs 8.00. S's own 2.50 would
  // have made 8.50.
  EXPECT_NEAR(double(prezzo), 8.0, 1e-9);
  // The list holds unit prices, not amounts: A appears at 3 and not at 6, and S at the 2 computed
  // from its sheet.
  EXPECT_TRUE(elenco.contains("A##1=3")) << elenco.join(" ").toStdString();
  EXPECT_TRUE(elenco.contains("S##1=2")) << elenco.join(" ").toStdString();
  EXPECT_TRUE(elenco.contains("B##1=0.5")) << elenco.join(" ").toStdString();
  EXPECT_EQ(elenco.size(), 3);
  ASSERT_TRUE(mag->ValorizzaDBScalare(Param(1, 10), prezzo, elenco));
  // The price stays per unit: ten pieces still give 8.00, not 80.00.
  EXPECT_NEAR(double(prezzo), 8.0, 1e-9);
  ASSERT_TRUE(mag->ValorizzaDBScalare(Param(1, 0), prezzo, elenco));  // 0 values one unit
  EXPECT_NEAR(double(prezzo), 8.0, 1e-9);
  // S valued at its own price when it does not expand and its own price is asked for.
  Exec("UPDATE Articoli SET FlDistintaBase = 0 WHERE IdProdotto = 'S'");
  ASSERT_TRUE(mag->ValorizzaDBScalare(Param(0, 1), prezzo, elenco));
  // 6.00 for A plus S's own 2.50. B must be missing from the list because S's sheet is not opened.
  EXPECT_NEAR(double(prezzo), 8.5, 1e-9);
  EXPECT_FALSE(elenco.join(" ").contains("B##")) << elenco.join(" ").toStdString();
  // Labour of S's cycle (30 minutes at 60.00) with FlTipoValSL 2.
  TXParamValorizzaDBScalare p = Param(2, 1);
  // S still has FlDistintaBase at 0 from the update above, yet kind 2 opens its sheet: 6.00 + 2.00
  // of material + 30.00 of labour = 38.00. With S's own cost the total would be 38.50.
  p.AggCosti = true;
  ASSERT_TRUE(mag->ValorizzaDBScalare(p, prezzo, elenco));
  EXPECT_NEAR(double(prezzo), 38.0, 1e-9);
  // A product without a bill.
  TXParamValorizzaDBScalare z = Param(1, 1);
  z.IdProdotto = "Z";
  // A value other than zero shows that the failing call also sets the price to 0.
  prezzo = 5;
  EXPECT_FALSE(mag->ValorizzaDBScalare(z, prezzo, elenco));
  EXPECT_NEAR(double(prezzo), 0.0, 1e-9);
}

TEST_P(BillPriceTest, WithoutAStockYearEveryComponentIsZero) {
  long double prezzo = -1;
  QStringList elenco;
  // Standard costs stand in for load prices only within a stock year.
  ASSERT_TRUE(mag->ValorizzaDBScalare(Param(1, 1, Day(2035, 6, 15)), prezzo, elenco));
  // The sheets are still valid in 2035, so the structure is found and the call succeeds. What is
  // missing is the prices: they count as zero, no component enters the list, and the user is told
  // about the date.
  EXPECT_NEAR(double(prezzo), 0.0, 1e-9);
  EXPECT_TRUE(elenco.isEmpty()) << elenco.join(" ").toStdString();
  EXPECT_TRUE(Shown().contains(stockmsg::DataElaborazioneNonValida("15/06/2035"))) << Shown().join("|").toStdString();
}

TEST_P(BillPriceTest, StructureOfAProductAtADate) {
  int k = 0;
  mag->TrovaDistintaBase("P", Day(2026, 6, 15), k, "");
  EXPECT_EQ(k, 51);
  // k still holds 51 from the previous search, so a value of zero or less proves that a failed
  // search overwrites it.
  mag->TrovaDistintaBase("Z", Day(2026, 6, 15), k, "");
  EXPECT_LE(k, 0);
  EXPECT_TRUE(mag->ProdottoHasDB("P", Day(2026, 6, 15)));
  // The day before the sheet of P becomes valid.
  EXPECT_FALSE(mag->ProdottoHasDB("P", Day(2025, 12, 31)));
  EXPECT_FALSE(mag->ProdottoHasDB("Z", Day(2026, 6, 15)));
}

TEST_P(BillPriceTest, CostDetailsOfAProductionLoad) {
  Exec("INSERT INTO VociCosto (IdVoceCosto, DsVoceCosto, IdGruppoVoci) VALUES ('MAT', 'Materiali', 'G1')");
  Exec("INSERT INTO VociCosto (IdVoceCosto, DsVoceCosto, IdGruppoVoci) VALUES ('LAV', 'Lavorazioni', 'G1')");
  Exec("INSERT INTO VociCosto (IdVoceCosto, DsVoceCosto, IdGruppoVoci) VALUES ('RIC', 'Ricarichi', 'G1')");
  Config("BMAG", "01", "IdVoceCostoMat=MAT\nIdVoceCostoLav=LAV\nIdVoceCostoPrd=RIC");
  // Labour 5.00 a piece: the cycle of S's sheet, 5 minutes at 60.00.
  Exec("UPDATE PRDCicliFasi SET LavorazioneMM = 5 WHERE IdCiclo = 'CS'");
  // The movement is a row in memory with just the fields set here. Its key, 777, is the one under
  // which the details are later looked up.
  auto riga = std::make_unique<TXCustomClientDataSet>();
  riga->FieldDefs().Add("KMovMag", ftInteger, 0);
  riga->FieldDefs().Add("IdProdotto", ftWideString, 20);
  riga->FieldDefs().Add("DataMovimento", ftDateTime, 0);
  for (const char* f : {"Quantita", "PrezzoMov", "Valore"}) riga->FieldDefs().Add(f, ftFloat, 0);
  riga->CreateDataSet();
  riga->Append();
  riga->FieldByName("KMovMag")->SetAsInteger(777);
  riga->FieldByName("IdProdotto")->SetAsString("P");
  riga->FieldByName("DataMovimento")->SetAsDateTime(Ts(2026, 6, 15));
  riga->FieldByName("Quantita")->SetAsFloat(10);
  riga->FieldByName("PrezzoMov")->SetAsFloat(8);
  riga->FieldByName("Valore")->SetAsFloat(80);
  riga->Post();
  TXClientTable dett;
  dett.SetXTableName("MovMagazzinoD");
  // A condition that none of this test's rows meets, since the movement's key is 777.
  dett.SetXWhereVuoto("KMovMag = -1");
  dett.SetDBConnection(company.get());
  // The sheet is that of S although the movement is of P: labour comes from S's cycle, while
  // material comes from the price on the row. p keeps only the address of this list, so the list
  // must outlive the calls.
  const std::vector<TXDatiGenDetCostiMag> distinte{{52, "", 10}};
  TXParamGeneraDettCostiMagDaDistinta p;
  p.Inizializza();
  // The test leaves these two defaults as they are: markups are requested, and the load is not a
  // subcontractor's return.
  EXPECT_TRUE(p.FlGeneraRicarichi);
  EXPECT_FALSE(p.FlRientroCLV);
  p.IdGruppoCosti = "G1";
  p.tDettCosti = &dett;
  p.tMovMag = riga.get();
  p.ElencoDistinte = &distinte;
  ASSERT_TRUE(mag->GeneraDettCostiMagDaDistinta(p)) << Shown().join("|").toStdString();
  // Reads the amounts back with SQL instead of from dett, so the checks see what was written to
  // the database.
  auto importo = [&](const char* voce, const char* campo) {
    return company
        ->ScalarValue(QString("SELECT %1 FROM MovMagazzinoD WHERE KMovMag = 777 AND IdCosto = '%2'").arg(campo, voce))
        .toDouble();
  };
  // Material keeps the row's price, 8.00 x 10 = 80.00; sheet 52 alone would have given 2.00 a
  // piece. Labour adds 5.00 x 10 = 50.00.
  EXPECT_NEAR(importo("MAT", "PrezzoDivisa"), 8.0, 1e-9);
  EXPECT_NEAR(importo("MAT", "Importo"), 80.0, 1e-9);
  EXPECT_NEAR(importo("LAV", "PrezzoDivisa"), 5.0, 1e-9);
  EXPECT_NEAR(importo("LAV", "Importo"), 50.0, 1e-9);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovMagazzinoD WHERE KMovMag = 777"), 2);  // no markups: no markup row
  // The movement itself is revalued to the sum of its details: 80 + 50 = 130, or 13.00 for each of
  // the 10 pieces.
  EXPECT_NEAR(double(riga->FieldByName("Valore")->AsFloat()), 130.0, 1e-9);
  EXPECT_NEAR(double(riga->FieldByName("PrezzoMov")->AsFloat()), 13.0, 1e-9);
  // Again: the detail rows are edited, not doubled.
  riga->Post();
  // The row now carries the raised price of 13.00, yet labour must stay at 50.00 and the number of
  // details at two.
  ASSERT_TRUE(mag->GeneraDettCostiMagDaDistinta(p));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovMagazzinoD WHERE KMovMag = 777"), 2);
  EXPECT_NEAR(importo("LAV", "Importo"), 50.0, 1e-9);
  // Without the labour item nothing is written.
  Exec("DELETE FROM MovMagazzinoD");
  Config("BMAG", "01", "IdVoceCostoMat=MAT");
  // The new option row names the material item alone. The call still returns true, so success does
  // not mean that details were written.
  EXPECT_TRUE(mag->GeneraDettCostiMagDaDistinta(p));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovMagazzinoD"), 0);
}

// The cost details of a phase movement (keyed by KMagTR): a phase of S's
// real cycle is costed alone (L2, 10 minutes at 60.00: 10.00 a piece, L1
// left out); a subcontractor's return takes the caller's price instead.
TEST_P(BillPriceTest, CostDetailsOfAPhaseMovement) {
  Exec("INSERT INTO VociCosto (IdVoceCosto, DsVoceCosto, IdGruppoVoci) VALUES ('MAT', 'Materiali', 'G1')");
  Exec("INSERT INTO VociCosto (IdVoceCosto, DsVoceCosto, IdGruppoVoci) VALUES ('LAV', 'Lavorazioni', 'G1')");
  Config("BMAG", "01", "IdVoceCostoMat=MAT\nIdVoceCostoLav=LAV");
  Exec("INSERT INTO CLVFasi (IdFase, DsFase, FlUtilizzo, FlFaseCapacita) VALUES ('L2', 'Finitura', 0, 0)");
  // A second phase on the same cycle and resource: 10 minutes at 60.00 an hour make 10.00 a piece.
  // Were L1 counted too, ten pieces would cost 400 instead of 100.
  Exec(
      "INSERT INTO PRDCicliFasi (IdCiclo, IdFase, NumSequenza, IdUm, Quantita, Costo, CostoForfait, FlFaseEsterna, "
      "LavorazioneHH, LavorazioneMM, LavorazioneSS, LavorazioneMS, SetupHH, SetupMM, SetupSS, CostoAggiuntivo, "
      "IdRisorsaPref, CapacitaQta, CostoRisorsa, CostoOperatori) VALUES ('CS', 'L2', 2, 'NR', 1, 0, 0, 0, 0, 10, "
      "0, 0, 0, 0, 0, 0, 'R1', 0, 0, 0)");
  auto riga = std::make_unique<TXCustomClientDataSet>();
  riga->FieldDefs().Add("KMagTR", ftInteger, 0);
  riga->FieldDefs().Add("IdProdotto", ftWideString, 20);
  riga->FieldDefs().Add("DataMovimento", ftDateTime, 0);
  for (const char* f : {"Quantita", "PrezzoMov", "Valore"}) riga->FieldDefs().Add(f, ftFloat, 0);
  riga->CreateDataSet();
  TXClientTable dett;
  dett.SetXTableName("CLVMovMagazzinoD");
  dett.SetXWhereVuoto("KMagTR = -1");
  dett.SetDBConnection(company.get());
  const std::vector<TXDatiGenDetCostiMag> distinte{{52, "", 10}};
  auto importo = [&](const char* voce) {
    return company
        ->ScalarValue(QString("SELECT Importo FROM CLVMovMagazzinoD WHERE KMagTR = 888 AND IdCosto = '%1'").arg(voce))
        .toDouble();
  };
  // lavoro is the labour amount expected for the whole row of 10 pieces, not for one.
  struct Caso {
    const char* nome;
    bool rientro;
    double lavoro;
  };
  // Both cases receive the same price and value, and only the return flag differs. The first must
  // therefore ignore the 30 passed in and compute 10 x 10.00 = 100, while the second must use it.
  for (const Caso& c : {Caso{"fase del ciclo", false, 100}, Caso{"rientro dal terzista", true, 30}}) {
    SCOPED_TRACE(c.nome);
    // The previous case left its details and a revalued movement behind, so both are cleared; dett
    // itself is reused.
    Exec("DELETE FROM CLVMovMagazzinoD");
    riga->EmptyDataSet();
    riga->Append();
    riga->FieldByName("KMagTR")->SetAsInteger(888);
    riga->FieldByName("IdProdotto")->SetAsString("S");
    riga->FieldByName("DataMovimento")->SetAsDateTime(Ts(2026, 6, 15));
    riga->FieldByName("Quantita")->SetAsFloat(10);
    riga->FieldByName("PrezzoMov")->SetAsFloat(2);
    riga->FieldByName("Valore")->SetAsFloat(20);
    riga->Post();
    TXParamGeneraDettCostiMagDaDistinta p;
    p.Inizializza();
    p.IdGruppoCosti = "G1";
    p.tDettCosti = &dett;
    p.tMovMag = riga.get();
    p.ElencoDistinte = &distinte;
    p.IdFase = "L2";
    p.FlRientroCLV = c.rientro;
    // Valore is 3.00 x 10 pieces. ValoreMateriali equals the row's own 2.00 x 10, so the material
    // amount is 20 in both cases.
    p.Prezzo = 3;
    p.Valore = 30;
    p.ValoreMateriali = 20;
    ASSERT_TRUE(mag->GeneraDettCostiMagDaDistinta(p)) << Shown().join("|").toStdString();
    EXPECT_NEAR(importo("MAT"), 20, 1e-9);
    EXPECT_NEAR(importo("LAV"), c.lavoro, 1e-9);
    // The movement ends at 120 for the phase of the cycle and at 50 for the return.
    EXPECT_NEAR(double(riga->FieldByName("Valore")->AsFloat()), 20 + c.lavoro, 1e-9);
  }
}

// Supplies the parameters of the TEST_P bodies above, which would not run without it.
TAVO_INSTANTIATE_BACKENDS(BillPriceTest);

}  // namespace
