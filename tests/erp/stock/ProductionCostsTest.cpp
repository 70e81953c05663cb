// Production costs of a work cycle and subcontractors' prices, on product P
// whose sheet of 2026 (key 31) has the cycle CC: F1 internal, 30 minutes on
// resource R1 (60.00 an hour) with two operators at 50 % of 30.00 an hour and
// a setup of 10 minutes costing 20.00; F2 a capacity phase of 40 pieces with
// the same setup and no working time; F3 flat 12.00; FE external at 3.00.
#include <gtest/gtest.h>

#include "StockFixture.h"
#include "erp/base/Amounts.h"
#include "erp/base/Currencies.h"
#include "erp/stock/CostiProduzione.h"
#include "erp/stock/DMI_BClv.h"
#include "erp/stock/DMI_SClv.h"
#include "erp/stock/DistintaBase.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientDataSet.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"

namespace {

using stocktest::Day;
using stocktest::Ts;

// Decimals the application uses for a kind of number; expected values such as 20 / 3 are rounded
// with them, so the tests follow the configured precision.
int Dec(TFormatoNumero f) { return FormatiApplicazione().GetDecimali(f); }

// Stores product P with its sheet and cycle, and holds the data modules and the single cycle query
// that the tests share.
class ProductionCostsTest : public stocktest::StockTest {
 protected:
  void SetUp() override {
    StockTest::SetUp();
    if (!company) return;
    Config("SPRB", "01", "DataAttivazione=01/01/2026");
    // Removed first so that the two inserts cannot meet rows with the same keys. Z gets no sheet
    // and serves as the product without production costs.
    Exec("DELETE FROM Articoli WHERE IdProdotto IN ('P', 'Z')");
    Exec("INSERT INTO Articoli (IdProdotto, DsProdotto, IdUm1, FlTipoValFP) VALUES ('P', 'P', 'NR', 0)");
    Exec("INSERT INTO Articoli (IdProdotto, DsProdotto, IdUm1, FlTipoValFP) VALUES ('Z', 'Z', 'NR', 0)");
    for (const char* f : {"F1", "F3", "FE"})
      company->ExecSQL("INSERT INTO CLVFasi (IdFase, DsFase, FlUtilizzo, FlFaseCapacita) VALUES (:F, :F, 0, 0)",
                       {{"F", QString::fromLatin1(f)}});
    Exec("INSERT INTO CLVFasi (IdFase, DsFase, FlUtilizzo, FlFaseCapacita) VALUES ('F2', 'F2', 0, 1)");
    Exec("INSERT INTO PRDSchedaTecnicaT (KSchedaTecT, IdScheda, IndiceRev, IdCiclo) VALUES (31, 'P', 0, 'CC')");
    // Links P to sheet 31 for 2026 only and carries CP1, through which the markups are found when
    // they are asked by product.
    company->ExecSQL(
        "INSERT INTO PRDArticoliSchedeT (KArtSktT, IdProdotto, IdVariante, IdAlternativa, DataInizio, DataFine, "
        "FlAltPref, KSchedaTecT, IdCostoProd) VALUES (41, 'P', '', 0, :I, :F, 0, 31, 'CP1')",
        {{"I", Ts(2026, 1, 1)}, {"F", Ts(2026, 12, 31)}});
    Fase("F1", 1, 0, "R1", 30, 10, 20, 0, 0, 0, "");
    Fase("F2", 2, 0, "", 0, 10, 20, 0, 0, 40, "");
    // F3 has the resource and times of F1 besides its flat 12.00, so a calculation that added them
    // to the flat cost would show at once.
    Fase("F3", 3, 0, "R1", 30, 10, 20, 12, 0, 0, "");
    Fase("FE", 4, 1, "", 0, 0, 0, 0, 3, 0, "");
    Exec(
        "INSERT INTO PRDRisorseCosti (IdRisorsa, DataInizio, DataFine, CostoOrario) VALUES ('R1', "
        "'2026-01-01 00:00:00.000', '2100-12-31 00:00:00.000', 60)");
    Exec(
        "INSERT INTO PRDRisorseAttivita (IdRisorsa, IdTipoAttivita, NumAddetti, Percentuale) VALUES ('R1', 'OP', 2, "
        "50)");
    Exec(
        "INSERT INTO PRDTipiAttivitaD (IdTipoAttivita, IdFasciaOraria, DataInizio, DataFine, CostoOrario) VALUES "
        "('OP', 0, '2026-01-01 00:00:00.000', '2100-12-31 00:00:00.000', 30)");
    // A second time band whose rate must not enter: with 99 in place of 30, the half hour of F1
    // would cost 49.50 for the operators and not 15.00.
    Exec(
        "INSERT INTO PRDTipiAttivitaD (IdTipoAttivita, IdFasciaOraria, DataInizio, DataFine, CostoOrario) VALUES "
        "('OP', 1, '2026-01-01 00:00:00.000', '2100-12-31 00:00:00.000', 99)");
    clv.reset(CreaDMIBClv(nullptr));
    clv->SetDatabase(company.get());
    sclv.reset(CreaDMISClv(nullptr));
    sclv->SetDatabase(company.get());
    ciclo.SetSQLConnection(company.get());
  }
  void TearDown() override {
    // The query and both modules work on the company connection, so they let go of it before the
    // base class tears down.
    ciclo.Close();
    sclv.reset();
    clv.reset();
    DimenticaConfigDistintaBase();
    StockTest::TearDown();
  }
  // Replaces the whole option text of a section, so options set by an earlier call on it are gone.
  // Both caches are emptied afterwards, otherwise the calculations could go on with options
  // already read.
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
  // Adds a phase of one NR to cycle CC. Working and setup times are given in minutes, and the
  // other time columns stay 0.
  void Fase(const char* fase, int seq, int esterna, const char* risorsa, int lavMM, int setupMM, double aggiuntivo,
            double forfait, double costo, double capacita, const char* fornitore) {
    company->ExecSQL(
        "INSERT INTO PRDCicliFasi (IdCiclo, IdFase, NumSequenza, IdUm, Quantita, Costo, CostoForfait, "
        "IdFornitorePref, IdFasePrec, IdFaseSucc, FlFaseEsterna, LavorazioneHH, LavorazioneMM, LavorazioneSS, "
        "LavorazioneMS, SetupHH, SetupMM, SetupSS, CostoAggiuntivo, IdRisorsaPref, CapacitaQta, CostoRisorsa, "
        "CostoOperatori) VALUES ('CC', :F, :S, 'NR', 1, :C, :FF, :T, '', '', :E, 0, :LM, 0, 0, 0, :SM, 0, :A, :R, "
        ":CAP, 0, 0)",
        {{"F", QString::fromLatin1(fase)},
         {"S", seq},
         {"C", costo},
         {"FF", forfait},
         {"T", QString::fromLatin1(fornitore)},
         {"E", esterna},
         {"LM", lavMM},
         {"SM", setupMM},
         {"A", aggiuntivo},
         {"R", QString::fromLatin1(risorsa)},
         {"CAP", capacita}});
  }
  // The cycle query positioned on a phase.
  TDataSet* Riga(const char* fase) {
    // Runs the query again at each call, so changes made to the cycle in between are seen. The
    // result is the shared member: a later call moves the row that an earlier pointer refers to.
    clv->LeggiCicloPerProdotto(&ciclo, tlcfTutte, "P", "", Day(2026, 6, 15), 0, "C.NumSequenza");
    for (ciclo.First(); !ciclo.Eof(); ciclo.Next())
      if (ciclo.FieldByName("IdFase")->AsString() == QLatin1String(fase)) return &ciclo;
    ADD_FAILURE() << "phase " << fase;
    return &ciclo;
  }
  // Unit cost of a phase for 100 pieces, so F1 carries its setup of 20.00 as 0.20 each.
  long double Costo(const char* fase) { return mag->CalcolaCostoFase(Riga(fase), Day(2026, 6, 15), 0, 100); }

  std::unique_ptr<TDMIBClv> clv;
  std::unique_ptr<TDMISClv> sclv;
  TXQuery ciclo;
};

TEST_P(ProductionCostsTest, HoursOfWorkingAndSetupTimes) {
  // 1 h 30 min and 500 ms of work plus 10 min of setup: 1.5 + 0.000139 + 0.166667, given to six
  // decimals. With the last argument at 0 the setup is left out.
  EXPECT_NEAR(double(mag->GetTempoOre(1, 30, 0, 500, 0, 10, 0, 1)), 1.666806, 1e-9);
  EXPECT_NEAR(double(mag->GetTempoOre(1, 30, 0, 500, 0, 10, 0, 0)), 1.500139, 1e-9);
}

TEST_P(ProductionCostsTest, PhaseCosts) {
  const int p = Dec(fnPrezzoIT);
  // 30.00 resource + 15.00 operators (2 x 50 % of 30.00) + 20.00 / 100 setup.
  EXPECT_NEAR(double(Costo("F1")), 45.20, 1e-9);
  // 100 pieces at 40 a load make 2.5, taken as 3 loads, so the setup of 20.00 is divided by 3 and
  // not by 100.
  EXPECT_NEAR(double(Costo("F2")), double(ArrotondaValore(p, 20.0L / 3)), 1e-9);
  EXPECT_NEAR(double(Costo("F3")), 12.0, 1e-9);  // flat: no resource, operators or setup
  EXPECT_NEAR(double(Costo("FE")), 3.0, 1e-9);
  const long double perPezzo = ArrotondaValore(p, 20.0L / 3);
  // With 1 as the fourth argument the result is the amount for the quantity: the unit cost,
  // already rounded, times 3 loads. At two decimals that is 6.67 x 3 = 20.01, so a plain 20.00
  // cannot be expected.
  EXPECT_NEAR(double(mag->CalcolaCostoLavorazione(31, Day(2026, 6, 15), 100, 1, "F2")),
              double(ArrotondaValore(Dec(fnValoreIT), perPezzo * 3)), 1e-9);
  // Only the capacity phase turns pieces into loads; for F1 the 100 pieces come back unchanged.
  EXPECT_NEAR(double(mag->CalcolaQuantitaPerCapacita(Riga("F2"), 100)), 3.0, 1e-9);
  EXPECT_NEAR(double(mag->CalcolaQuantitaPerCapacita(Riga("F1"), 100)), 100.0, 1e-9);
  // Unit cost of the whole cycle: the four phases.
  EXPECT_NEAR(double(mag->CalcolaCostoLavorazione(31, Day(2026, 6, 15), 100, 0, "")),
              double(ArrotondaValore(p, 45.20L + perPezzo + 12 + 3)), 1e-9);
  EXPECT_NEAR(double(mag->CalcolaCostoLavorazione(99, Day(2026, 6, 15), 100, 0, "")), 0.0, 1e-9);

  // The loads are no longer rounded up: 100 / 40 stays 2.5, so the setup costs 20 / 2.5 = 8.00 a
  // load, and 8.00 x 2.5 gives back exactly 20.00.
  Config("SPRB", "02", "FlIgnoraCapVal=1");
  EXPECT_NEAR(double(Costo("F2")), 8.0, 1e-9);
  EXPECT_NEAR(double(mag->CalcolaQuantitaPerCapacita(Riga("F2"), 100)), 2.5, 1e-9);
  EXPECT_NEAR(double(mag->CalcolaCostoLavorazione(31, Day(2026, 6, 15), 100, 1, "F2")), 20.0, 1e-9);
}

TEST_P(ProductionCostsTest, FlatCostsAndTheCalculatorClass) {
  // With this option Calcola multiplies the flat cost by the quantity, 12.00 x 100 = 1200.00,
  // while CalcolaDaVersamento leaves it at 12.00.
  Config("SPRB", "02", "FlCostoForfXCap=1");
  auto c = TXCostiProduzione::CreateInstance("R1", "CC", "F3", Day(2026, 6, 15), 100);
  c->SetDatabase(company.get());
  c->Calcola();
  EXPECT_TRUE(c->IsForfait());
  EXPECT_NEAR(double(c->CostoForfait()), 1200.0, 1e-9);
  EXPECT_NEAR(double(c->CostoRisorsa()), 0.0, 1e-9);
  EXPECT_NEAR(double(c->CostoOperatori()), 0.0, 1e-9);
  auto v = TXCostiProduzione::CreateInstance("R1", "CC", "F3", Day(2026, 6, 15), 100);
  v->SetDatabase(company.get());
  v->CalcolaDaVersamento();
  EXPECT_NEAR(double(v->CostoForfait()), 12.0, 1e-9);
  auto f1 = TXCostiProduzione::CreateInstance("R1", "CC", "F1", Day(2026, 6, 15), 100);
  f1->SetDatabase(company.get());
  f1->Calcola();
  EXPECT_FALSE(f1->IsForfait());
  // The object holds hourly rates, not the amounts for the phase: 60.00 for R1 and 2 x 50 % x
  // 30.00 for the operators. CalcolaCostoFase applies the 30 minutes, giving 30.00 and 15.00.
  EXPECT_NEAR(double(f1->CostoRisorsa()), 60.0, 1e-9);
  EXPECT_NEAR(double(f1->CostoOperatori()), 30.0, 1e-9);  // the time band 1 does not count
  EXPECT_NEAR(double(f1->CostoSetup()), 20.0, 1e-9);
  // The setup time is in seconds: 10 minutes are 600.
  EXPECT_EQ(f1->TempoSetup(), 600);
  // The first argument chooses how the setup is charged: here 2 and 1 give the full 20.00, the
  // latter even with a quantity of 0, and 3 gives nothing.
  EXPECT_NEAR(double(mag->CalcolaCostoSetup(2, *f1, 0, 100, 0, 2)), 20.0, 1e-9);
  EXPECT_NEAR(double(mag->CalcolaCostoSetup(1, *f1, 0, 0, 0, 2)), 20.0, 1e-9);
  EXPECT_NEAR(double(mag->CalcolaCostoSetup(3, *f1, 0, 100, 0, 2)), 0.0, 1e-9);
  Config("SPRB", "02", "FlCostoSetupTempo=1");
  // Charged by time, 300 of the 600 seconds planned give half of the 20.00.
  EXPECT_NEAR(double(mag->CalcolaCostoSetup(2, *f1, 0, 100, 300, 2)), 10.0, 1e-9);

  // A registered descendant is what CreateInstance gives.
  struct Mio : TXCostiProduzione {
    using TXCostiProduzione::TXCostiProduzione;
    void CalcolaCosti(bool) override { FCostoForfait = 7; }
  };
  // The registration is static and outlives this test's objects. The 7.00 below shows that
  // CalcolaCostoFase, too, creates its calculator through CreateInstance.
  TXCostiProduzione::RegistraClasse([](const QString& r, const QString& c, const QString& f, DayNumber d,
                                       long double q) { return std::make_unique<Mio>(r, c, f, d, q); });
  EXPECT_NEAR(double(Costo("F1")), 7.0, 1e-9);
  // An empty factory puts the base class back; without this, tests run later in the same process
  // would go on getting 7.00.
  TXCostiProduzione::RegistraClasse({});
  EXPECT_NEAR(double(Costo("F1")), 45.20, 1e-9);
}

TEST_P(ProductionCostsTest, MarkupsCascadeByLevel) {
  Exec("INSERT INTO VociCostiProd (IdVoceCostoProd, DsVoceCostoProd, FlValoreCosto) VALUES ('V1', 'Generali', 1)");
  Exec("INSERT INTO VociCostiProd (IdVoceCostoProd, DsVoceCostoProd, FlValoreCosto) VALUES ('V2', 'Energia', 0)");
  Exec("INSERT INTO VociCostiProd (IdVoceCostoProd, DsVoceCostoProd, FlValoreCosto) VALUES ('V3', 'Utile', 1)");
  // A tipo of 0 is a percentage, 1 an amount per unit and 2 a divisor in percent. Items of one
  // livello share the same base, and the next livello starts from that base plus what they added.
  auto riga = [&](const char* cp, const char* voce, int livello, int tipo, double costo) {
    company->ExecSQL(
        "INSERT INTO CostiProduzione (IdCostoProd, IdVoceCostoProd, IdStabilimento, DataInizio, "
        "DataFine, Livello, TipoCosto, Costo) VALUES (:C, :V, '', :I, :F, :L, :T, :K)",
        {{"C", QString::fromLatin1(cp)},
         {"V", QString::fromLatin1(voce)},
         {"I", Ts(2026, 1, 1)},
         {"F", Ts(2100, 12, 31)},
         {"L", livello},
         {"T", tipo},
         {"K", costo}});
  };
  riga("CP1", "V1", 1, 0, 10);
  riga("CP1", "V2", 1, 0, 5);
  riga("CP1", "V3", 2, 0, 10);
  riga("CP1", "V4", 2, 2, 0);  // a divisor of 0 adds nothing
  // Level 1 adds 10 % and 5 % of 100, so level 2 takes 10 % of 115: 10 + 5 + 11.50 = 26.50.
  EXPECT_NEAR(double(mag->CalcolaRicarichiProduzione("CP1", "", Day(2026, 6, 15), 100, 1, -1)), 26.5, 1e-9);
  // Sums the items with FlValoreCosto 1, V1 and V3. V2 is left out of the sum but still raises the
  // base: V3 stays 11.50, where a base of 110 would give 11.00.
  EXPECT_NEAR(double(mag->CalcolaRicarichiProduzione("CP1", "", Day(2026, 6, 15), 100, 1, 1)), 21.5, 1e-9);
  // The rows start in 2026, so a day in 2025 finds none. Site S1 finds none either: rows stored
  // with an empty site are not used for a named one.
  EXPECT_NEAR(double(mag->CalcolaRicarichiProduzione("CP1", "", Day(2025, 6, 15), 100, 1, -1)), 0.0, 1e-9);
  EXPECT_NEAR(double(mag->CalcolaRicarichiProduzione("CP1", "S1", Day(2026, 6, 15), 100, 1, -1)), 0.0, 1e-9);
  riga("CP2", "V1", 1, 1, 2);   // 2.00 a unit, 3 units
  riga("CP2", "V2", 2, 2, 80);  // the base of 106 divided by 80 %
  // V1 gives 6.00 and V2 adds the quotient itself, 106 x 100 / 80 = 132.50, for 138.50 in all.
  EXPECT_NEAR(double(mag->CalcolaRicarichiProduzione("CP2", "", Day(2026, 6, 15), 100, 3, -1)),
              6 + double(ArrotondaValore(Dec(fnPrezzoIT), 106.0L * 100 / 80)), 1e-9);
  EXPECT_NEAR(double(mag->CalcolaRicarichiProduzioneProdotto("P", "", "", Day(2026, 6, 15), 100, 1, -1)), 26.5, 1e-9);
  EXPECT_NEAR(double(mag->CalcolaRicarichiProduzioneProdotto("Z", "", "", Day(2026, 6, 15), 100, 1, -1)), 0.0, 1e-9);
}

// Adds price lists for the external phase FE: one price for F001, two quantity breaks for F002,
// and for F003 a flat price that names no product.
class SubcontractorPricesTest : public ProductionCostsTest {
 protected:
  void SetUp() override {
    ProductionCostsTest::SetUp();
    if (!company) return;
    Listino("F001", "EUR", "P", "FE", 0, 2026, 1, 1, 2100, 12, 31, 10, 0);
    Listino("F002", "EUR", "P", "FE", 1, 2026, 1, 1, 2100, 12, 31, 5, 0);
    Listino("F002", "EUR", "P", "FE", 100, 2026, 1, 1, 2100, 12, 31, 4, 0);
    Listino("F003", "EUR", "", "FE", 0, 2026, 1, 1, 2100, 12, 31, 0, 50);
  }
  // The second and third units cost twice and three times the first, so the price returned tells
  // which column was read.
  void Listino(const char* fornitore, const char* divisa, const char* prodotto, const char* fase, int quantita, int y1,
               int m1, int d1, int y2, int m2, int d2, double costo, double forfait) {
    company->ExecSQL(
        "INSERT INTO CLVListini (IdFornitore, IdDivisa, IdProdotto, IdVariante, IdFase, IdUm, IdUm2, IdUm3, "
        "Quantita, DataInizio, DataFine, Costo, CostoUM2, CostoUM3, CostoForfait, Sconto1, Sconto2, Sconto3, Sconto4, "
        "Sconto5) VALUES (:F, :D, :P, '', :S, 'NR', 'KG', 'MT', :Q, :I, :E, :C, :C2, :C3, :FF, 1, 0, 0, 0, 0)",
        {{"F", QString::fromLatin1(fornitore)},
         {"D", QString::fromLatin1(divisa)},
         {"P", QString::fromLatin1(prodotto)},
         {"S", QString::fromLatin1(fase)},
         {"Q", quantita},
         {"I", Ts(y1, m1, d1)},
         {"E", Ts(y2, m2, d2)},
         {"C", costo},
         {"C2", costo * 2},
         {"C3", costo * 3},
         {"FF", forfait}});
  }
  TParamCLVListino Domanda(const char* fornitore, const char* divisa, const char* um, double quantita) {
    TParamCLVListino q;
    q.IdFornitore = fornitore;
    q.IdProdotto = "P";
    q.IdFase = "FE";
    q.IdDivisa = divisa;
    q.IdUm = um;
    q.DataTest = Day(2026, 6, 15);
    q.Cambio = 1.25;
    q.Quantita = quantita;
    return q;
  }
  int Righe(const char* fornitore) {
    return Int(QString("SELECT COUNT(*) FROM CLVListini WHERE IdFornitore = '%1'").arg(fornitore));
  }
  // The rows to register, in memory.
  std::unique_ptr<TXCustomClientDataSet> Nuove(const QList<std::pair<QDate, QDate>>& periodi) {
    // The fields must be defined before CreateDataSet. Each period gives one row of F009; its
    // second and third units are blank and its discounts stay unset.
    auto ds = std::make_unique<TXCustomClientDataSet>();
    for (const char* f : {"IdFornitore", "IdDivisa", "IdProdotto", "IdVariante", "IdFase", "IdUm", "IdUm2", "IdUm3"})
      ds->FieldDefs().Add(f, ftWideString, 30);
    ds->FieldDefs().Add("Quantita", ftInteger, 0);
    ds->FieldDefs().Add("DataInizio", ftDateTime, 0);
    ds->FieldDefs().Add("DataFine", ftDateTime, 0);
    for (const char* f :
         {"Costo", "CostoUM2", "CostoUM3", "CostoForfait", "Sconto1", "Sconto2", "Sconto3", "Sconto4", "Sconto5"})
      ds->FieldDefs().Add(f, ftFloat, 0);
    ds->CreateDataSet();
    for (const auto& [inizio, fine] : periodi) {
      ds->Append();
      for (const auto& [f, v] : QList<std::pair<const char*, const char*>>{{"IdFornitore", "F009"},
                                                                           {"IdDivisa", "EUR"},
                                                                           {"IdProdotto", "P"},
                                                                           {"IdVariante", ""},
                                                                           {"IdFase", "FE"},
                                                                           {"IdUm", "NR"},
                                                                           {"IdUm2", ""},
                                                                           {"IdUm3", ""}})
        ds->FieldByName(f)->SetAsString(v);
      ds->FieldByName("Quantita")->SetAsInteger(0);
      ds->FieldByName("DataInizio")->SetAsDateTime(inizio.startOfDay());
      ds->FieldByName("DataFine")->SetAsDateTime(fine.startOfDay());
      ds->FieldByName("Costo")->SetAsFloat(7.5);
      ds->Post();
    }
    return ds;
  }
};

TEST_P(SubcontractorPricesTest, PricesByUnitCurrencyAndBreak) {
  // MT is the third unit of the row, so the price is 10.00 x 3. KG below takes the second, and XX,
  // which is none of the three, gets 0.
  TDatiCLVListino d = clv->CLV_LeggiPrezzoTerzista(Domanda("F001", "EUR", "MT", 0));
  EXPECT_NEAR(double(d.Prezzo), 30.0, 1e-9);
  EXPECT_EQ(d.TipoPrezzo, 1);
  EXPECT_TRUE(d.FlagDivisa);
  EXPECT_NEAR(double(d.Sconto1), 1.0, 1e-9);
  EXPECT_NEAR(double(clv->CLV_LeggiPrezzoTerzista(Domanda("F001", "EUR", "NR", 0)).Prezzo), 10.0, 1e-9);
  EXPECT_NEAR(double(clv->CLV_LeggiPrezzoTerzista(Domanda("F001", "EUR", "KG", 0)).Prezzo), 20.0, 1e-9);
  EXPECT_NEAR(double(clv->CLV_LeggiPrezzoTerzista(Domanda("F001", "EUR", "XX", 0)).Prezzo), 0.0, 1e-9);
  // A row in the accounting currency asked in dollars.
  d = clv->CLV_LeggiPrezzoTerzista(Domanda("F001", "USD", "NR", 0));
  // FlagDivisa is false when the row's currency is not the one asked: IdDivisa then names the
  // row's, while the price is already converted and rounded to four decimals.
  EXPECT_FALSE(d.FlagDivisa);
  EXPECT_EQ(d.IdDivisa, "EUR");
  EXPECT_NEAR(double(d.Prezzo), double(ArrotondaValore(4, 10 / FattoreCambio("USD", 1.25, Day(2026, 6, 15)))), 1e-9);
  // Breaks: the lowest without FlListiniQta, else the highest not above.
  EXPECT_NEAR(double(clv->CLV_LeggiPrezzoTerzista(Domanda("F002", "EUR", "NR", 150)).Prezzo), 5.0, 1e-9);
  // Now 150 reaches the break of 100, priced 4.00, and 50 falls back on the break of 1. Quantita
  // returns the break used, not the quantity asked.
  Config("SCLV", "01", "FlListiniQta=1");
  d = clv->CLV_LeggiPrezzoTerzista(Domanda("F002", "EUR", "NR", 150));
  EXPECT_NEAR(double(d.Prezzo), 4.0, 1e-9);
  EXPECT_EQ(d.Quantita, 100);
  EXPECT_NEAR(double(clv->CLV_LeggiPrezzoTerzista(Domanda("F002", "EUR", "NR", 50)).Prezzo), 5.0, 1e-9);
  // No row; an unknown currency.
  d = clv->CLV_LeggiPrezzoTerzista(Domanda("F404", "EUR", "NR", 0));
  EXPECT_NEAR(double(d.Prezzo), 0.0, 1e-9);
  // A missing row raises no error: TipoPrezzo is 0, against the 1 of the row found above.
  EXPECT_EQ(d.TipoPrezzo, 0);
  try {
    sclv->LeggiPrezzoTerzista(Domanda("F001", "XYZ", "NR", 0));
    FAIL() << "no error";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), "Codice divisa <XYZ> non valido");
  }
}

TEST_P(SubcontractorPricesTest, ExternalPhaseValuation) {
  TParamValorizzazioneFaseEsterna p;
  // The parameter carries both the question and the answer, and DatiFase points to the shared
  // query, which must stand on FE when the call is made.
  p.DatiFase = Riga("FE");
  p.Quantita = 0;
  p.DataCalcolo = Day(2026, 6, 15);
  clv->GetCostoValorizzazioneFaseEsterna(p);
  EXPECT_NEAR(double(p.CostoFase), 3.0, 1e-9);
  EXPECT_FALSE(p.CostoFaseIsForfait);
  // From the preferred subcontractor's list: the flat price of F003.
  Exec("UPDATE PRDCicliFasi SET IdFornitorePref = 'F003' WHERE IdFase = 'FE'");
  Config("SPRB", "02", "FlValorizzaDaListinoTerzista=1");
  // Read again because the rows fetched before the UPDATE still hold the old supplier.
  p.DatiFase = Riga("FE");
  clv->GetCostoValorizzazioneFaseEsterna(p);
  EXPECT_NEAR(double(p.CostoFase), 50.0, 1e-9);
  EXPECT_TRUE(p.CostoFaseIsForfait);
  // With a quantity the product is asked too: F003 lists the phase for no product.
  EXPECT_NEAR(double(Costo("FE")), 3.0, 1e-9);
  // A flat phase cost without a list price.
  Exec("UPDATE PRDCicliFasi SET IdFornitorePref = '', CostoForfait = 9 WHERE IdFase = 'FE'");
  // The supplier is now blank, so the list option, still on, has nothing to look up; the flat 9.00
  // comes before the unit cost of 3.00.
  p.DatiFase = Riga("FE");
  clv->GetCostoValorizzazioneFaseEsterna(p);
  EXPECT_NEAR(double(p.CostoFase), 9.0, 1e-9);
  EXPECT_TRUE(p.CostoFaseIsForfait);
}

// A row that starts inside a period running to 31 December 2100 shortens it to the day before:
// with a start on 1 March the old row ends on 28 February 2026.
TEST_P(SubcontractorPricesTest, RegistrationClosesTheOpenPeriod) {
  Listino("F009", "EUR", "P", "FE", 0, 2026, 1, 1, 2100, 12, 31, 6, 0);
  auto ds = Nuove({{QDate(2026, 3, 1), QDate(2100, 12, 31)}});
  ASSERT_TRUE(sclv->RegistraVariazioniPrezzi(ds.get())) << Shown().join("|").toStdString();
  EXPECT_EQ(Righe("F009"), 2);
  EXPECT_EQ(company
                ->ScalarValue("SELECT DataFine FROM CLVListini WHERE IdFornitore = 'F009' AND DataInizio = :I",
                              {{"I", Ts(2026, 1, 1)}})
                .toDateTime()
                .date(),
            QDate(2026, 2, 28));
  EXPECT_NEAR(company
                  ->ScalarValue("SELECT Costo FROM CLVListini WHERE IdFornitore = 'F009' AND DataInizio = :I",
                                {{"I", Ts(2026, 3, 1)}})
                  .toDouble(),
              7.5, 1e-9);
  EXPECT_FALSE(company->InTransaction());
}

TEST_P(SubcontractorPricesTest, OverlappingPeriodsAreRefusedWithTheWholeBatch) {
  // This period ends on 30 June 2026 and so is not open: a start inside it is refused, where
  // RegistrationClosesTheOpenPeriod shortens the row.
  Listino("F009", "EUR", "P", "FE", 0, 2026, 1, 1, 2026, 6, 30, 6, 0);
  // The first row would be accepted, the second overlaps it: nothing remains.
  auto ds = Nuove({{QDate(2026, 7, 1), QDate(2026, 12, 31)}, {QDate(2026, 9, 1), QDate(2100, 12, 31)}});
  EXPECT_FALSE(sclv->RegistraVariazioniPrezzi(ds.get()));
  EXPECT_EQ(Righe("F009"), 1);
  // Drops the messages of the first refusal, so Shown holds just those of the next one: the
  // reason, then the general error.
  presenter->Clear();
  ds = Nuove({{QDate(2026, 3, 1), QDate(2100, 12, 31)}});
  EXPECT_FALSE(sclv->RegistraVariazioniPrezzi(ds.get()));
  EXPECT_EQ(Shown(), (QStringList{"Data inizio validità <01/03/2026> non valida: è già stato trovato l'articolo <P> "
                                  "valido dal 01/01/2026 al 30/06/2026",
                                  "Errore in scrittura dati listino"}));
  EXPECT_EQ(Righe("F009"), 1);
  // The same start day as the latest row: refused.
  ds = Nuove({{QDate(2026, 1, 1), QDate(2100, 12, 31)}});
  EXPECT_FALSE(sclv->RegistraVariazioniPrezzi(ds.get()));
  EXPECT_EQ(Righe("F009"), 1);
  // A refused batch must leave no transaction pending either, or later writes on the connection
  // would join it.
  EXPECT_FALSE(company->InTransaction());
}

TAVO_INSTANTIATE_BACKENDS(ProductionCostsTest);
// The derived fixture is a suite of its own, and its TEST_P bodies run only through their own
// instantiation.
TAVO_INSTANTIATE_BACKENDS(SubcontractorPricesTest);

}  // namespace
