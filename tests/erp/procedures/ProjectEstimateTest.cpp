// The estimate of project P1: rows of a quotation, an order or the project's
// own product valued by standard cost, a product with a preferred technical
// card valued from its production structure (P: A x2 at 3.00, one phase of
// 10 minutes on a resource of 36.00 an hour, a production cost of 10 %),
// and the estimated revenues from the quotation.
#include "ProjectValuationFixture.h"

#include "erp/procedures/ProcedureMessages.h"
#include "erp/base/CodiciDocumento.h"
#include "erp/stock/DMI_BClv.h"
#include "erp/stock/DMI_BMag.h"
#include "erp/stock/DMI_SDba.h"
#include "erp/stock/DistintaBase.h"
#include "support/DemoTipiRigo.h"

using namespace valprogtest;

namespace {

// A stock module whose unit "XX" converts to nothing.
class MagazzinoSenzaXX : public TDMIBMag {
 public:
  // The refusal comes before the base class is called, so Quantita keeps the value it came in
  // with. AUnitThatDoesNotConvertFailsTheRun relies on it; the unit CF of the other tests takes
  // the normal conversion.
  bool ConvQuantitaProdotto(const QString& IdProdotto, const QString& IdUM, long double FattConvProd,
                            long double& Quantita, bool FlDivisore) override {
    if (IdUM == "XX") return false;
    return TDMIBMag::ConvQuantitaProdotto(IdProdotto, IdUM, FattConvProd, Quantita, FlDivisore);
  }
};

class ProjectEstimateTest : public ProjectValuationTest {
 protected:
  // The base SetUp returns early when there is no company connection, but that return ends only
  // the base function. The test on company is therefore repeated here before the modules are
  // attached to it.
  void SetUp() override {
    ProjectValuationTest::SetUp();
    if (!company) return;
    mag = std::make_unique<MagazzinoSenzaXX>();
    // The valuation reaches the stock module through this global pointer, so it must point to the
    // replacement before the first run. The fixture keeps the ownership in mag.
    DMIBMag = mag.get();
    mag->SetDatabase(company.get());
    clv.reset(CreaDMIBClv(nullptr));
    clv->SetDatabase(company.get());
    sdba.reset(CreaDMISDba(nullptr));
    sdba->SetDatabase(company.get());
    sdba->SetDatabaseLocale(&locale);
    SetOption("SCOM", "01", "FlGesDetValori", "1");
    SetOption("SCOM", "01", "FlTipoValMatCP", "2");  // market cost, else the standard cost
    Articolo("SCA", 0, 2.50);
    // One CF is 6 base units, and the standard cost is per base unit. The 10 CF of row 9011
    // therefore cost 10 x 6 x 2.50 = 150.00.
    Exec("UPDATE Articoli SET IdUM2 = 'CF', FattConv12 = 6 WHERE IdProdotto = 'SCA'");
    Insert("OfferteCliTeste", {{"KOfferteCliT", 901},
                               {"IdClienteTp", "CL"},
                               {"IdCliente", "C0001"},
                               {"Anno", 2026},
                               {"Serie", 1},
                               {"Numero", 7},
                               {"IdCausale", "OFC"},
                               {"DataDocumento", Ts(2026, 3, 1)}});
    RigoOfferta(9011, "SCA", "CF", 6, 10, 200);
  }
  // The modules work on the company connection, so they are released before the base TearDown ends
  // it.
  void TearDown() override {
    sdba.reset();
    clv.reset();
    mag.reset();
    DimenticaConfigDistintaBase();
    ProjectValuationTest::TearDown();
  }
  // Prezzo is fixed at 20 and plays no part in the expected figures: the revenue comes from
  // valore, stored in ControvaloreNN. Row 9012 shows it, with quantity 0 and still 30.00 of
  // revenue. The header 901 has to exist already.
  void RigoOfferta(int k, const QString& prodotto, const QString& um, double fattore, double qta, double valore) {
    Insert("OfferteCliRighe", {{"KOfferteCliR", k},
                               {"KOfferteCliT", 901},
                               {"TipoRigo", tipirigodemo::kProdotto},
                               {"IdProdotto", prodotto},
                               {"IdUm", um},
                               {"FattConvProd", fattore},
                               {"QuantitaOrd", qta},
                               {"Prezzo", 20},
                               {"ControvaloreNN", valore},
                               {"DataDocumento", Ts(2026, 3, 1)},
                               {"IdProgetto", "P1"}});
  }
  // A customer order of 4 CF of SCA, whose cost is 4 x 6 x 2.50 = 60.00. Its ControvaloreNN of 80
  // differs from the 200 of the quotation, so a revenue taken from the wrong document would show.
  // The date goes on the header and on the row alike.
  void Ordine(const QDateTime& data) {
    Insert("OrdiniCliTeste", {{"KOrdiniCliT", 902},
                              {"IdClienteTp", "CL"},
                              {"IdCliente", "C0001"},
                              {"Anno", 2026},
                              {"Serie", 1},
                              {"Numero", 8},
                              {"IdCausale", "OC"},
                              {"DataDocumento", data}});
    Insert("OrdiniCliRighe", {{"KOrdiniCliR", 9021},
                              {"KOrdiniCliT", 902},
                              {"TipoRigo", tipirigodemo::kProdotto},
                              {"IdProdotto", "SCA"},
                              {"IdUm", "CF"},
                              {"FattConvProd", 6},
                              {"QuantitaOrd", 4},
                              {"Prezzo", 20},
                              {"ControvaloreNN", 80},
                              {"DataDocumento", data},
                              {"IdProgetto", "P1"}});
  }
  // Replaces a whole configuration: the old row is deleted first, so a second call with the same
  // module and number does not leave two.
  void Config(const char* modulo, const char* numero, const QString& righe) {
    company->ExecSQL("DELETE FROM Configurazioni WHERE Modulo = :M AND NumConfig = :N",
                     {{"M", QString::fromLatin1(modulo)}, {"N", QString::fromLatin1(numero)}});
    company->ExecSQL(
        "INSERT INTO Configurazioni (Modulo, NumConfig, Opzioni, FlStatoTrf, kPostIN, kTrasferimento)"
        " VALUES (:M, :N, :O, 0, 0, 0)",
        {{"M", QString::fromLatin1(modulo)}, {"N", QString::fromLatin1(numero)}, {"O", righe}});
    // The table is written directly, behind the back of the configuration objects. Both are told
    // to forget what they hold, or the next run could still work with the former settings.
    XZT4Config->Clear();
    DimenticaConfigDistintaBase();
  }
  // Product P with its technical card, as the costing tests build it.
  void ProdottoConScheda() {
    // Expected cost of one P: materials 2 x 3.00 = 6.00, resource 10 / 60 x 36.00 = 6.00,
    // production cost 10 % of the 12.00 so far = 1.20. The records are tied by their keys: card
    // 71, cycle CP, phase T1, resource R1 and production cost G1 must agree in all the inserts
    // below.
    Config("SPRB", "01", "DataAttivazione=01/01/2026");
    Articolo("P", 0, 0);
    Articolo("A", 0, 3);
    // P has a standard cost of 0, so a cost different from zero can come only from its structure.
    // The price of 19.80 must not turn up in any figure.
    Exec("UPDATE Articoli SET FlDistintaBase = 1, LottoProduzione = 0, Prezzo = 19.80 WHERE IdProdotto = 'P'");
    Exec("INSERT INTO CLVFasi (IdFase, DsFase, FlUtilizzo, FlFaseCapacita) VALUES ('T1', 'Taglio', 0, 0)");
    Exec(
        "INSERT INTO PRDSchedaTecnicaT (KSchedaTecT, IdScheda, IndiceRev, IndiceRevisione, Descrizione, IdCiclo) "
        "VALUES (71, 'SKP', 0, 2, 'Scheda di P', 'CP')");
    // The period has to contain the valuation day, 15 June 2026, for the card to apply. This row
    // also links P to the production cost G1.
    company->ExecSQL(
        "INSERT INTO PRDArticoliSchedeT (KArtSktT, IdProdotto, IdVariante, IdAlternativa, DataInizio, DataFine, "
        "FlAltPref, KSchedaTecT, IdCostoProd) VALUES (81, 'P', '', 0, :I, :F, 1, 71, 'G1')",
        {{"I", Ts(2026, 1, 1)}, {"F", Ts(2100, 12, 31)}});
    Exec(
        "INSERT INTO PRDSchedaTecnicaD (KSchedaTecD, KSchedaTecT, NumOrdine, NumOrdineFase, IdFase, IdComponente, "
        "IdVarianteComp, IdUm, Quantita, FlTipoUtilizzoSL, FlTipoVal, IdListino, PercRicarico, FlSfrido, "
        "IdSegnaposto, PercConsAgg, TipoArrConsAgg, NumDecConsAgg) VALUES (1, 71, 1, 1, 'T1', 'A', '', 'NR', 2, 0, 1, "
        "'', 0, 0, '', 0, 0, 0)");
    // The ten minutes are the only time given, with no setup, and the cost columns of the phase
    // are zero. The amount thus depends on the hourly cost of R1 inserted next.
    Exec(
        "INSERT INTO PRDCicliFasi (IdCiclo, IdFase, NumSequenza, IdUm, Quantita, Costo, CostoForfait, FlFaseEsterna, "
        "LavorazioneHH, LavorazioneMM, LavorazioneSS, LavorazioneMS, SetupHH, SetupMM, SetupSS, CostoAggiuntivo, "
        "IdRisorsaPref, CapacitaQta, CostoRisorsa, CostoOperatori, IdFornitorePref) VALUES ('CP', 'T1', 1, 'NR', 1, "
        "0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 'R1', 0, 0, 0, 'F001')");
    Exec(
        "INSERT INTO PRDRisorseCosti (IdRisorsa, DataInizio, DataFine, CostoOrario) VALUES ('R1', "
        "'2026-01-01 00:00:00.000', '2100-12-31 00:00:00.000', 36)");
    Exec(
        "INSERT INTO VociCostiProd (IdVoceCostoProd, DsVoceCostoProd, FlValoreCosto) VALUES ('V1', 'Spese generali', "
        "1)");
    company->ExecSQL(
        "INSERT INTO CostiProduzione (IdCostoProd, IdVoceCostoProd, IdStabilimento, DataInizio, "
        "DataFine, Livello, TipoCosto, Costo) VALUES ('G1', 'V1', '', :I, :F, 1, 0, 10)",
        {{"I", Ts(2026, 1, 1)}, {"F", Ts(2100, 12, 31)}});
    // The SCA row would add 150.00 to the materials, so the quotation is left with the row of P
    // alone. Its quantity is 0 on purpose: the structure is then valued for one piece, as the
    // detail rows and the sheet show.
    Exec("DELETE FROM OfferteCliRighe");
    RigoOfferta(9012, "P", "NR", 1, 0, 30);
  }

  // The estimate alone (the DEMO project has other documents too).
  TParamValorizzaProgetti Stima() {
    auto p = Param(false);
    p.FlPreventivi = true;
    return p;
  }

  // Declared with the base type but filled with MagazzinoSenzaXX; DMIBMag points to this same
  // object.
  std::unique_ptr<TDMIBMag> mag;
  std::unique_ptr<TDMIBClv> clv;
  std::unique_ptr<TDMISDba> sdba;
};

TEST_P(ProjectEstimateTest, QuotationRowAtStandardCost) {
  // A product of load type 14 belongs to no group.
  Articolo("FUORI", 14, 9);
  // The row is worth 9 both as cost and as revenue, so the totals would read 159 and 209 if it
  // were counted. It must leave no detail row either.
  RigoOfferta(9013, "FUORI", "NR", 1, 1, 9);
  ASSERT_TRUE(Valorizza(Stima())) << Shown().join("|").toStdString();
  EXPECT_DOUBLE_EQ(Valore("ValMaterialiPC"), 150.00);
  EXPECT_DOUBLE_EQ(Valore("ValMaterialiPR"), 200.00);
  for (const char* c : {"ValManodoperaPC", "ValLavorazioniPC", "ValVariePC", "ValVariePR"})
    EXPECT_EQ(Valore(c), 0) << c;
  EXPECT_EQ(Dettagli(), (QStringList{"4/0/0/1 q10.00 v150.00 OFC/1/7 k9011", "4/0/1/1 q10.00 v200.00 OFC/1/7 k9011"}));
  // The detail keeps the price per base unit next to the quantity in the unit of the document:
  // 2.50 and 10 CF. Multiplying the two gives 25 and not the 150.00 of the value, because the
  // factor 6 is missing.
  EXPECT_DOUBLE_EQ(Scalar("SELECT Prezzo FROM ValoriProgettiD WHERE FlCostoRicavo = 0").toDouble(), 2.50);

  // Three quantity details: three valued rows, each with its variant.
  int kDett = 0;
  // The details split the 10 CF of row 9011 into 2 + 3 + 5. Their costs are 2 x 15 = 30, 3 x 15 =
  // 45 and 5 x 15 = 75, so the total stays 150.00 while the number of rows changes.
  for (const auto& [variante, qta] : std::vector<std::pair<QString, double>>{{"V1", 2}, {"V2", 3}, {"V3", 5}})
    Insert("DettQtaDoc", {{"KDettQta", 7000 + ++kDett},
                          {"FlTipoDocumento", tipodoc::kOffertaCliente},
                          {"KTestaDoc", 901},
                          {"KRigoDoc", 9011},
                          {"IdVariante", variante},
                          {"IdProdotto", "SCA"},
                          {"Quantita", qta}});
  ASSERT_TRUE(Valorizza(Stima())) << Shown().join("|").toStdString();
  EXPECT_DOUBLE_EQ(Valore("ValMaterialiPC"), 150.00);
  EXPECT_EQ(Dettagli("FlCostoRicavo = 0"),
            (QStringList{"4/0/0/1 q2.00 v30.00 OFC/1/7 k9011", "4/0/0/2 q3.00 v45.00 OFC/1/7 k9011",
                         "4/0/0/3 q5.00 v75.00 OFC/1/7 k9011"}));
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM ValoriProgettiD WHERE FlCostoRicavo = 1"), 3);
}

TEST_P(ProjectEstimateTest, CostsByOriginRevenuesAlwaysFromTheQuotation) {
  Ordine(Ts(2026, 3, 10));
  Exec("UPDATE Progetti SET IdProdotto = 'SCA', Quantita = 3 WHERE IdProgetto = 'P1'");
  // Origin 0 takes the quotation, 1 the order and 2 the project's product. The last is 3 x 2.50 =
  // 7.50, with no factor 6, and its detail row has type 999, an empty reference and row key 0
  // because no document stands behind it.
  for (const auto& [origine, costo, riga] :
       std::vector<std::tuple<int, double, QString>>{{0, 150.00, "4/0/0/1 q10.00 v150.00 OFC/1/7 k9011"},
                                                     {1, 60.00, "2/0/0/1 q4.00 v60.00 OC/1/8 k9021"},
                                                     {2, 7.50, "999/0/0/1 q3.00 v7.50 /0/0 k0"}}) {
    SetOption("SPRC", "01", "FlDatiValCostiPrev", QString::number(origine));
    ASSERT_TRUE(Valorizza(Stima())) << Shown().join("|").toStdString();
    EXPECT_DOUBLE_EQ(Valore("ValMaterialiPC"), costo) << origine;
    EXPECT_DOUBLE_EQ(Valore("ValMaterialiPR"), 200.00) << origine;
    EXPECT_EQ(Dettagli("FlCostoRicavo = 0"), QStringList{riga}) << origine;
  }
}

TEST_P(ProjectEstimateTest, OrderAfterTheTemporaryDateDoesNotCount) {
  SetOption("SPRC", "01", "FlDatiValCostiPrev", "1");
  Ordine(Ts(2026, 5, 10));
  CreaTemporanee();
  auto p = Stima();
  // The limit and both datasets go together; with one dataset missing the run would write the
  // stored tables. The quotation of 1 March is inside the limit and keeps its 200 of revenue,
  // while the order of 10 May is left out.
  p.DataMaxElab = Day(2026, 4, 30);
  p.tTempValori = temp.get();
  p.tTempValoriD = tempD.get();
  ASSERT_TRUE(Valorizza(p)) << Shown().join("|").toStdString();
  temp->First();
  EXPECT_DOUBLE_EQ(double(temp->FieldByName("ValMaterialiPC")->AsFloat()), 0);
  EXPECT_DOUBLE_EQ(double(temp->FieldByName("ValMaterialiPR")->AsFloat()), 200);
  // The limit is inclusive: on the very day of the order its 60.00 are counted. The same datasets
  // are used again, and their first record must show the new figure.
  p.DataMaxElab = Day(2026, 5, 10);
  ASSERT_TRUE(Valorizza(p));
  temp->First();
  EXPECT_DOUBLE_EQ(double(temp->FieldByName("ValMaterialiPC")->AsFloat()), 60);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM ValoriProgetti"), 0);
}

TEST_P(ProjectEstimateTest, AUnitThatDoesNotConvertFailsTheRun) {
  ASSERT_TRUE(Valorizza(Stima()));
  // The snapshot follows a good run, so it holds real values. Comparing with it later proves that
  // the failed run neither changed nor emptied them.
  const QString prima = Fotografia();
  RigoOfferta(9014, "SCA", "XX", 0, 1, 5);
  presenter->Clear();
  EXPECT_FALSE(Valorizza(Stima()));
  EXPECT_EQ(Shown(), QStringList{proceduremsg::kQuantitaMaterialiNonConvertibile});
  EXPECT_EQ(Fotografia(), prima);
}

TEST_P(ProjectEstimateTest, ProductionStructureByTheLabourOptions) {
  ProdottoConScheda();
  // Resources as labour, processing or sundries; production costs as sundries.
  for (const auto& [scelta, colonna] :
       std::vector<std::pair<int, const char*>>{{0, "ValManodoperaPC"}, {1, "ValLavorazioniPC"}, {2, "ValVariePC"}}) {
    SetOption("SPRC", "01", "FlCostoLavInternaRisorse", QString::number(scelta));
    SetOption("SPRC", "01", "FlCostoProduzione", "2");
    ASSERT_TRUE(Valorizza(Stima())) << Shown().join("|").toStdString();
    EXPECT_DOUBLE_EQ(Valore("ValMaterialiPC"), 6.00) << scelta;
    // With choice 2 resources and production costs fall in the same column: 6.00 + 1.20 = 7.20.
    // With 0 and 1 the resources have a column of their own and the sundries keep just the 1.20.
    EXPECT_DOUBLE_EQ(Valore(colonna), scelta == 2 ? 7.20 : 6.00) << scelta;
    if (scelta != 2) {
      EXPECT_DOUBLE_EQ(Valore("ValVariePC"), 1.20) << scelta;
    }
    EXPECT_DOUBLE_EQ(Valore("ValMaterialiPR"), 30.00);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM PRDValoriSKProgettoT WHERE IdProgetto = 'P1'"), 1);
  }
  EXPECT_DOUBLE_EQ(Scalar("SELECT TotMateriali FROM PRDValoriSKProgettoT").toDouble(), 6.00);
  EXPECT_DOUBLE_EQ(Scalar("SELECT TotRisorse FROM PRDValoriSKProgettoT").toDouble(), 6.00);
  EXPECT_DOUBLE_EQ(Scalar("SELECT TotCostiProd FROM PRDValoriSKProgettoT").toDouble(), 1.20);
  // The quotation row has quantity 0, yet the sheet is made for one piece.
  EXPECT_DOUBLE_EQ(Scalar("SELECT Quantita FROM PRDValoriSKProgettoT").toDouble(), 1);
  EXPECT_EQ(StoredDay("SELECT DataValorizzazione FROM PRDValoriSKProgettoT"), Day(2026, 6, 15));
  const int righe = Conta("SELECT COUNT(*) FROM PRDValoriSKProgettoD");
  EXPECT_GT(righe, 0);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM PRDValoriSKProgettoD WHERE TipoRecord >= 11"), 0);
  // The detail rows of the structure: materials, resources, production costs.
  EXPECT_EQ(Dettagli("FlCostoRicavo = 0"),
            (QStringList{"4/0/0/1 q1.00 v6.00 OFC/1/7 k9012", "4/9/0/2 q0.17 v6.00 OFC/1/7 k9012",
                         "4/9/0/3 q1.00 v1.20 OFC/1/7 k9012"}));
  // The next run rewrites the sheet.
  ASSERT_TRUE(Valorizza(Stima()));
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM PRDValoriSKProgettoT"), 1);
  // An equal count after one more run shows that the old detail rows of the sheet were removed and
  // not added to.
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM PRDValoriSKProgettoD"), righe);
}

// A TEST_P has no runs of its own; this line gives the tests above their database backends.
TAVO_INSTANTIATE_BACKENDS(ProjectEstimateTest);

}  // namespace
