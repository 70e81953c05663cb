// Work cycles and phases, technical sheets and alternatives, production
// periods and work-order questions of the subcontracting base module, on a
// product P whose sheet of 2026 has the cycle C1: phase 10 internal, 20
// external (subcontractor F001), 30 obsolete, 40 missing from the phase master.
// Alternative 1 of P has the cycle C2 with phase 50 alone.
#include <gtest/gtest.h>

#include "StockFixture.h"
#include "erp/stock/DMI_BClv.h"
#include "erp/stock/DistintaBase.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XQuery.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/shell/KUTFunctions.h"

#include <QWidget>

namespace {

using stocktest::Day;
using stocktest::Ts;

// Checks the answers of the TDMIBClv module against a few products, sheets and cycles written
// straight into the company database. SetUp stores configuration and data first and then creates
// the module on that database; the tests change options through Config, call the module and
// compare return values, output arguments and the messages the presenter recorded. Options are
// cached outside the database, so a changed one counts once the caches are emptied. A derived
// fixture adds closures and a period configuration for generating PRDDatePeriodi.
class WorkCyclesTest : public stocktest::StockTest {
 protected:
  // Without a company the rest is left out, because the inserts go through that pointer; clv then
  // stays empty.
  void SetUp() override {
    StockTest::SetUp();
    if (!company) return;
    // DataAttivazione is the day DataAttivatione() answers later, and FlTipoValFP=2 is the
    // fallback for products that carry 0 there, as those inserted below do.
    Config("SPRB", "01", "DataAttivazione=01/01/2026\nFlTipoValFP=2");
    // Each product is deleted before it is inserted, so a row already present in the company data
    // cannot collide with it. Z gets no sheet and serves as the product without a cycle.
    for (const char* p : {"P", "Z", "A", "S"}) {
      Exec(QString("DELETE FROM Articoli WHERE IdProdotto = '%1'").arg(p));
      company->ExecSQL(
          "INSERT INTO Articoli (IdProdotto, DsProdotto, IdUm1, FlTipoValFP, FlTipoCarico) "
          "VALUES (:P, :P, 'NR', 0, 0)",
          {{"P", QString::fromLatin1(p)}});
    }
    // S differs from A in this value alone, which is what makes EscludiComponente exclude the one
    // and keep the other.
    Exec("UPDATE Articoli SET FlTipoCarico = 10 WHERE IdProdotto = 'S'");
    Exec("INSERT INTO CLVFasi (IdFase, DsFase, FlUtilizzo, FlFaseCapacita) VALUES ('10', 'Taglio', 0, 0)");
    Exec("INSERT INTO CLVFasi (IdFase, DsFase, FlUtilizzo, FlFaseCapacita) VALUES ('20', 'Verniciatura', 0, 0)");
    // FlUtilizzo 1 makes phase 30 obsolete: cycle lists leave it out, while Locate still finds it
    // and flags it.
    Exec("INSERT INTO CLVFasi (IdFase, DsFase, FlUtilizzo, FlFaseCapacita) VALUES ('30', 'Vecchia', 1, 0)");
    Exec("INSERT INTO CLVFasi (IdFase, DsFase, FlUtilizzo, FlFaseCapacita) VALUES ('50', 'Montaggio', 0, 1)");
    // Keys 21 and 22 are two revisions of the same sheet P with different cycles. The links stored
    // by Foglio point at these keys.
    Exec("INSERT INTO PRDSchedaTecnicaT (KSchedaTecT, IdScheda, IndiceRev, IdCiclo) VALUES (21, 'P', 0, 'C1')");
    Exec("INSERT INTO PRDSchedaTecnicaT (KSchedaTecT, IdScheda, IndiceRev, IdCiclo) VALUES (22, 'P', 1, 'C2')");
    // The keys 11 and 12 belong to the link between product and sheet, not to the sheet.
    // Alternative 1 is the preferred one, which TrovaAlternativa falls back on when the customer
    // has none of its own.
    Foglio(11, 0, 0, 21);
    Foglio(12, 1, 1, 22);
    Fase("C1", "10", 1, 0, "", "", "20");
    Fase("C1", "20", 2, 1, "F001", "10", "30");
    Fase("C1", "30", 3, 0, "", "20", "40");
    Fase("C1", "40", 4, 0, "", "30", "");
    Fase("C2", "50", 1, 0, "", "", "");
    // The module is created after the data and the configuration are in place, and is then pointed
    // at the company under test.
    clv.reset(CreaDMIBClv(nullptr));
    clv->SetDatabase(company.get());
  }
  // The module goes first because it was given a plain pointer to the company that the base
  // fixture takes down. The cached configuration is forgotten too, so the next test does not start
  // with this one's options.
  void TearDown() override {
    clv.reset();
    DimenticaConfigDistintaBase();
    StockTest::TearDown();
  }

  // Replaces one configuration row as a whole: options are given as Name=Value lines separated by
  // line breaks, and those not repeated in righe are gone afterwards.
  void Config(const char* modulo, const char* numero, const QString& righe) {
    company->ExecSQL("DELETE FROM Configurazioni WHERE Modulo = :M AND NumConfig = :N",
                     {{"M", QString::fromLatin1(modulo)}, {"N", QString::fromLatin1(numero)}});
    company->ExecSQL(
        "INSERT INTO Configurazioni (Modulo, NumConfig, Opzioni, FlStatoTrf, kPostIN, kTrasferimento)"
        " VALUES (:M, :N, :O, 0, 0, 0)",
        {{"M", QString::fromLatin1(modulo)}, {"N", QString::fromLatin1(numero)}, {"O", righe}});
    // Both caches are emptied after the write; otherwise a value read earlier in the test could
    // still be answered in place of the new one.
    XZT4Config->Clear();
    DimenticaConfigDistintaBase();
  }
  // Links P, without a variant, to sheet ksch for the whole of 2026. The last day counts as valid,
  // so tests use 31/12/2026 and 01/01/2027 as the two sides of the limit.
  void Foglio(int k, int alternativa, int preferita, int ksch) {
    company->ExecSQL(
        "INSERT INTO PRDArticoliSchedeT (KArtSktT, IdProdotto, IdVariante, IdAlternativa, DataInizio, DataFine, "
        "FlAltPref, KSchedaTecT, IdCostoProd) VALUES (:A, 'P', '', :L, :I, :F, :R, :K, '')",
        {{"A", k}, {"L", alternativa}, {"I", Ts(2026, 1, 1)}, {"F", Ts(2026, 12, 31)}, {"R", preferita}, {"K", ksch}});
  }
  // The neighbours are stored as given and not derived from seq, so a caller must keep them in
  // step with the sequence. Quantity 1 and cost 2.5 are the same for each phase.
  void Fase(const char* ciclo, const char* fase, int seq, int esterna, const char* fornitore, const char* prec,
            const char* succ) {
    company->ExecSQL(
        "INSERT INTO PRDCicliFasi (IdCiclo, IdFase, NumSequenza, IdUm, Quantita, Costo, CostoForfait, "
        "IdFornitorePref, IdFasePrec, IdFaseSucc, FlFaseEsterna, CostoAggiuntivo, CapacitaQta) "
        "VALUES (:C, :F, :S, 'NR', 1, 2.5, 0, :T, :P, :N, :E, 0, 0)",
        {{"C", QString::fromLatin1(ciclo)},
         {"F", QString::fromLatin1(fase)},
         {"S", seq},
         {"E", esterna},
         {"T", QString::fromLatin1(fornitore)},
         {"P", QString::fromLatin1(prec)},
         {"N", QString::fromLatin1(succ)}});
  }
  // Rewinds the query and collects the phases in result order, so comparing the list checks the
  // sorting as well as the content. The query is left at its end.
  QStringList Fasi(TXQuery& q) {
    QStringList out;
    for (q.First(); !q.Eof(); q.Next()) out << q.FieldByName("IdFase")->AsString();
    return out;
  }

  std::unique_ptr<TDMIBClv> clv;
};

TEST_P(WorkCyclesTest, CycleOfAProductListsThePhasesInUse) {
  TXQuery q;
  q.SetSQLConnection(company.get());
  struct Caso {
    TXTipoLetturaCiclo tipo;
    int alternativa;
    QStringList fasi;
  } casi[] = {{tlcfTutte, 0, {"10", "20"}}, {tlcfEsterne, 0, {"20"}}, {tlcfInterne, 0, {"10"}}, {tlcfTutte, 1, {"50"}}};
  // C1 has four rows but gives two phases: 30 is obsolete and 40 has no row in CLVFasi.
  // Alternative 1 leads to C2 and its phase 50.
  for (const Caso& c : casi) {
    // The trace number packs both inputs, for example type value times 10 plus alternative 1 for
    // the last case.
    SCOPED_TRACE(int(c.tipo) * 10 + c.alternativa);
    // The return value is the number of phases read. The last argument is sort text for the query
    // itself, hence the alias C in it.
    EXPECT_EQ(clv->LeggiCicloPerProdotto(&q, c.tipo, "P", "", Day(2026, 6, 15), c.alternativa, "C.NumSequenza"),
              c.fasi.size());
    EXPECT_EQ(Fasi(q), c.fasi);
  }
  // Out of the sheet's validity nothing; by the sheet's key its cycle.
  EXPECT_EQ(clv->LeggiCicloPerProdotto(&q, tlcfTutte, "P", "", Day(2027, 1, 1), 0, ""), 0);
  EXPECT_EQ(clv->LeggiCicloPerKScheda(&q, tlcfTutte, 21, Day(2026, 3, 1), "C.NumSequenza"), 2);
  EXPECT_EQ(Fasi(q), (QStringList{"10", "20"}));
  // The sort text becomes part of the statement, so text that carries a second statement must
  // raise an XException instead of being run.
  EXPECT_THROW(clv->LeggiCicloPerProdotto(&q, tlcfTutte, "P", "", Day(2026, 6, 15), 0, "1; DELETE FROM Articoli"),
               XException);
  // The validity includes its last day: true on 31/12/2026, false one day later. Z has no sheet
  // and answers false as well.
  EXPECT_TRUE(clv->CLV_CheckCicloLav("P", "", Day(2026, 12, 31), 0));
  EXPECT_FALSE(clv->CLV_CheckCicloLav("P", "", Day(2027, 1, 1), 0));
  EXPECT_FALSE(clv->CLV_CheckCicloLav("Z", "", Day(2026, 6, 1), 0));
}

TEST_P(WorkCyclesTest, LocateReadsOnePhaseWithinTheSheetValidity) {
  // The reader belongs to the module and is borrowed here, so it must not be deleted or used after
  // clv is gone.
  TXDatiCicloFase* f = clv->DatiCicloFase();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->DataAttivatione(), Day(2026, 1, 1));
  ASSERT_TRUE(f->Locate("P", "", "20", Day(2026, 6, 15), 0));
  EXPECT_EQ(f->NumSequenza(), 2);
  EXPECT_EQ(f->IdFornitorePref(), "F001");
  EXPECT_EQ(f->IdFasePrec(), "10");
  EXPECT_EQ(f->IdFaseSucc(), "30");
  EXPECT_EQ(f->FlControllaFase(), 1);
  EXPECT_EQ(f->IdUm(), "NR");
  EXPECT_NEAR(double(f->Costo()), 2.5, 1e-9);
  EXPECT_EQ(f->FlTipoValFP(), 2);  // the product's 0 takes the production configuration's
  EXPECT_FALSE(f->Obsoleto());
  // The day after the sheet's end: not found, fields cleared.
  EXPECT_FALSE(f->Locate("P", "", "20", Day(2027, 1, 1), 0));
  // After a failed Locate the requested phase stays in IdFase while the other values checked here
  // are reset. A caller has to go by the return value, not by a filled IdFase.
  EXPECT_EQ(f->IdFase(), "20");
  EXPECT_EQ(f->NumSequenza(), 0);
  EXPECT_TRUE(f->IdFornitorePref().isEmpty());
  EXPECT_TRUE(f->IdFasePrec().isEmpty());
  // The configured fallback of 2 is not applied when nothing was found.
  EXPECT_EQ(f->FlTipoValFP(), 0);
  EXPECT_NEAR(double(f->Costo()), 0, 1e-9);
  // Alternatives: -1 any, otherwise exactly.
  EXPECT_TRUE(f->Locate("P", "", "50", Day(2026, 6, 15), -1));
  EXPECT_TRUE(f->Locate("P", "", "50", Day(2026, 6, 15), 1));
  EXPECT_FALSE(f->Locate("P", "", "50", Day(2026, 6, 15), 0));
  // Unlike the cycle lists, Locate does return an obsolete phase, and leaves the decision to the
  // caller through Obsoleto.
  ASSERT_TRUE(f->Locate("P", "", "30", Day(2026, 6, 15), 0));
  EXPECT_TRUE(f->Obsoleto());
}

TEST_P(WorkCyclesTest, PhaseCheckAsksAndGivesTheNeighbours) {
  // The starting values are ones the module would not give, so an output argument left untouched
  // shows up in the checks.
  QString prec = "x", succ = "x";
  int cf = 9;
  // Obsolete: the question, answered No (the default) by the recording box.
  EXPECT_FALSE(clv->CLV_ControllaDatiFase(true, "P", "", "30", prec, succ, cf, Day(2026, 6, 15), 0, 0));
  EXPECT_EQ(Shown(), (QStringList{"La fase <30> risulta obsoleta e non utilizzabile. Proseguo ?"}));
  // Phase 30 has 20 before it in the cycle, yet a refused question hands back no neighbours.
  EXPECT_TRUE(prec.isEmpty());
  presenter->Clear();
  // Not in the cycle, without the check: false, silent, empty neighbours.
  EXPECT_FALSE(clv->CLV_ControllaDatiFase(false, "P", "", "99", prec, succ, cf, Day(2026, 6, 15), 0, 0));
  EXPECT_TRUE(Shown().isEmpty());
  EXPECT_TRUE(prec.isEmpty());
  EXPECT_TRUE(succ.isEmpty());
  EXPECT_EQ(cf, 0);
  // The same missing phase 99 as before, now with the check on: the answer is still false, but a
  // message says why.
  EXPECT_FALSE(clv->CLV_ControllaDatiFase(true, "P", "", "99", prec, succ, cf, Day(2026, 6, 15), 0, 0));
  EXPECT_EQ(Shown(), (QStringList{"Fase <99> non presente nel ciclo di lavorazione del prodotto <P>"}));
  presenter->Clear();
  EXPECT_TRUE(clv->CLV_ControllaDatiFase(true, "P", "", "20", prec, succ, cf, Day(2026, 6, 15), 0, 0));
  EXPECT_EQ(prec, "10");
  EXPECT_EQ(succ, "30");
  EXPECT_EQ(cf, 1);
  EXPECT_TRUE(Shown().isEmpty());
}

TEST_P(WorkCyclesTest, SheetsAndAlternatives) {
  // The answer is the key of the sheet, 21 or 22, and not that of the product link, 11 or 12.
  // Without a sheet it is -1.
  EXPECT_EQ(clv->TrovaSchedaTecnica("P", "", 0, Day(2026, 6, 15)), 21);
  EXPECT_EQ(clv->TrovaSchedaTecnica("P", "", 1, Day(2026, 6, 15)), 22);
  EXPECT_EQ(clv->TrovaSchedaTecnica("Z", "", 0, Day(2026, 6, 15)), -1);

  TXSQLDataSet ds;
  EXPECT_TRUE(clv->GetDatiTestaDBSKByKScheda(&ds, 21, Day(2026, 6, 15)));
  EXPECT_EQ(ds.FieldByName("IdCiclo")->AsString(), "C1");
  // An existing key is not enough: the day must also lie within the validity of the product link.
  EXPECT_FALSE(clv->GetDatiTestaDBSKByKScheda(&ds, 21, Day(2027, 6, 15)));
  EXPECT_TRUE(clv->GetDatiTestaDBSKByProdotto(&ds, "P", "", Day(2026, 6, 15)));
  EXPECT_FALSE(clv->GetDatiTestaDBSKByProdotto(&ds, "Z", "", Day(2026, 6, 15)));
  ds.Close();

  // C001 gets alternative 3 from 2025 and alternative 2 from March 2026, so the date of the
  // question decides between them.
  Exec(
      "INSERT INTO PRDAltClienti (KAltCliente, IdCliente, IdProdotto, IdVariante, DataInizio, IdAlternativa) "
      "VALUES (1, 'C001', 'P', '', '2025-01-01 00:00:00.000', 3)");
  Exec(
      "INSERT INTO PRDAltClienti (KAltCliente, IdCliente, IdProdotto, IdVariante, DataInizio, IdAlternativa) "
      "VALUES (2, 'C001', 'P', '', '2026-03-01 00:00:00.000', 2)");
  Exec("INSERT INTO CLVOrdiniRighe (KOrdTR, KOrdTT, IdProdotto, IdAlternativa, KRicLav) VALUES (500, 1, 'P', 4, 1)");
  // Alternatives off: always 0.
  EXPECT_EQ(clv->TrovaAlternativa("P", "", Day(2026, 6, 15), "C001"), 0);
  EXPECT_EQ(clv->LeggiIdAlternativaDaRigoOT(500), 0);
  // FlGesAlternative=1 turns on what the two calls above answered with 0 although the rows were
  // already stored.
  Config("SPRB", "02", "FlGesAlternative=1\nFlTipoAltPref=1");
  // In June 2026 both rows have started and the later start wins, giving 2; in June 2025 just the
  // first has, giving 3, even though the sheets begin in 2026. C002 and the empty customer get the
  // preferred alternative 1, and Z, without sheets, gets 0.
  EXPECT_EQ(clv->TrovaAlternativa("P", "", Day(2026, 6, 15), "C001"), 2);
  EXPECT_EQ(clv->TrovaAlternativa("P", "", Day(2025, 6, 15), "C001"), 3);
  EXPECT_EQ(clv->TrovaAlternativa("P", "", Day(2026, 6, 15), "C002"), 1);
  EXPECT_EQ(clv->TrovaAlternativa("P", "", Day(2026, 6, 15), ""), 1);
  EXPECT_EQ(clv->TrovaAlternativa("Z", "", Day(2026, 6, 15), ""), 0);
  EXPECT_EQ(clv->LeggiIdAlternativaDaRigoOT(500), 4);
  EXPECT_EQ(clv->LeggiIdAlternativaDaRigoOT(501), 0);
  EXPECT_EQ(clv->LeggiIdAlternativaDaRigoOT(0), 0);
  EXPECT_EQ(clv->RicercaFase_NomeDescrittore(), "SPRB|PRDFasiProdottoAlt");
  // The condition is plain text without parameters, so the quote in O'P has to come out doubled.
  // The extra condition is appended as passed and must bring its own leading AND.
  const QString w = clv->RicercaFase_ImpostaWHERE("O'P", "", Day(2026, 6, 15), 1, " AND 1 = 1");
  EXPECT_TRUE(w.startsWith(" PRDArticoliSchedeT.IdProdotto = 'O''P' AND PRDArticoliSchedeT.IdAlternativa = 1 AND "))
      << w.toStdString();
  EXPECT_TRUE(w.endsWith("BETWEEN PRDArticoliSchedeT.DataInizio AND PRDArticoliSchedeT.DataFine AND 1 = 1"))
      << w.toStdString();
  // Every parameter bound: the product is not glued into the text.
  EXPECT_FALSE(clv->DatiTestaDBSK_SetCommandText(0).contains("'"));
}

TEST_P(WorkCyclesTest, ComponentsThatMoveNoStock) {
  // With FlScartaPrestazioni not yet set, even S is kept.
  EXPECT_FALSE(clv->EscludiComponente("S", "", true));
  Config("SPRB", "03", "FlScartaPrestazioni=1");
  EXPECT_FALSE(clv->EscludiComponente("A", "", true));
  EXPECT_TRUE(Shown().isEmpty());
  EXPECT_TRUE(clv->EscludiComponente("S", "", true));
  EXPECT_EQ(Shown(), (QStringList{"Articolo <S> non movimenta magazzino"}));
  presenter->Clear();
  // The last argument governs the message alone; the component is excluded either way.
  EXPECT_TRUE(clv->EscludiComponente("S", "", false));
  EXPECT_TRUE(Shown().isEmpty());
}

// Adds to the cycles what the period generation reads: the closures, which fix the range of years,
// and one row of ten period definitions. PRDDatePeriodi is the table being filled.
class ProductionPeriodsTest : public WorkCyclesTest {
 protected:
  // The company is tested again because the early return in the base SetUp leaves that function
  // and not this one.
  void SetUp() override {
    WorkCyclesTest::SetUp();
    if (!company) return;
    // Existing closures are removed first, since a closure in another year would widen the range
    // and change the number of days.
    Exec("DELETE FROM PRDCalendariChiusure");
    Exec(
        "INSERT INTO PRDCalendariChiusure (KChiusura, Data, OreChiusura, FlTipoChiusura, IdCalendario) "
        "VALUES (1, '2024-04-25 00:00:00.000', 8, 0, '')");
    Exec(
        "INSERT INTO PRDCalendariChiusure (KChiusura, Data, OreChiusura, FlTipoChiusura, IdCalendario) "
        "VALUES (2, '2024-08-15 00:00:00.000', 8, 0, '')");
    Exec("DELETE FROM PRDCfgPeriodi");
    // The values after the key are ten pairs of type and repetitions. Type 0 counts days, type 1
    // weeks and type 4 months; 4 with 3 repetitions therefore gives quarters. Period 04 has type 9
    // with 0 repetitions, which is accepted and yields -1.
    Exec(
        "INSERT INTO PRDCfgPeriodi (KConfigurazione, FlTipo01, NRipetizioni01, FlTipo02, NRipetizioni02, FlTipo03, "
        "NRipetizioni03, FlTipo04, NRipetizioni04, FlTipo05, NRipetizioni05, FlTipo06, NRipetizioni06, FlTipo07, "
        "NRipetizioni07, FlTipo08, NRipetizioni08, FlTipo09, NRipetizioni09, FlTipo10, NRipetizioni10) VALUES "
        "(1, 1, 1, 2, 3, 3, 2, 9, 0, 0, 1, 0, 7, 4, 1, 4, 3, 1, 2, 0, 1)");
  }
  // The column number is padded to two digits, so 5 reads Periodo05; i has to lie between 1 and
  // 10.
  int Periodo(int y, int m, int d, int i) {
    return company
        ->ScalarValue(QString("SELECT Periodo%1 FROM PRDDatePeriodi WHERE Data = :D").arg(i, 2, 10, QChar('0')),
                      {{"D", Ts(y, m, d)}})
        .toInt();
  }
};

TEST_P(ProductionPeriodsTest, EveryDayOfTheClosuresYearsGetsItsPeriods) {
  int inizio = 0, fine = 0;
  // The closures lie in 2024 and the range takes one more year on both sides.
  clv->PRD_LeggiAnniChiusure(inizio, fine);
  EXPECT_EQ(inizio, 2023);
  EXPECT_EQ(fine, 2025);
  clv->PRD_GenerazioneDatePeriodi();
  // 365 + 366 + 365 days for 2023 to 2025.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM PRDDatePeriodi"), 1096);
  // ISO places 31/12/2024 in week 1 of 2025, but the expected number is 53, so the weeks do not
  // fall back to 1 at the end of a year. The start of a year does keep the ISO week, as 01/01/2023
  // shows.
  EXPECT_EQ(Periodo(2024, 12, 31, 1), 53);
  EXPECT_EQ(Periodo(2024, 1, 1, 1), 1);
  EXPECT_EQ(Periodo(2023, 1, 1, 1), 52);  // ISO week 52 of 2022
  EXPECT_EQ(Periodo(2024, 2, 5, 2), 2);
  EXPECT_EQ(Periodo(2024, 3, 16, 3), 3);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM PRDDatePeriodi WHERE Periodo04 <> -1"), 0);
  EXPECT_EQ(Periodo(2024, 12, 31, 5), 366);
  EXPECT_EQ(Periodo(2024, 12, 31, 6), 53);  // ceil(366 / 7)
  EXPECT_EQ(Periodo(2025, 5, 20, 7), 5);
  // May is month 5, and ceil(5 / 3) is 2.
  EXPECT_EQ(Periodo(2025, 5, 20, 8), 2);
  // A second run rebuilds the table whole.
  clv->PRD_GenerazioneDatePeriodi();
  EXPECT_EQ(Int("SELECT COUNT(*) FROM PRDDatePeriodi"), 1096);
}

TEST_P(ProductionPeriodsTest, ZeroRepetitionsAreRefusedAndNothingChanges) {
  // This row of 2020 lies outside the generated years. It is a marker: a rebuild removes it, and a
  // refused run must leave it.
  Exec("INSERT INTO PRDDatePeriodi (Data, Periodo01) VALUES ('2020-01-01 00:00:00.000', 7)");
  Exec("UPDATE PRDCfgPeriodi SET NRipetizioni03 = 0");
  try {
    clv->PRD_GenerazioneDatePeriodi();
    FAIL() << "no error";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), "Numero ripetizioni non valido per il periodo <03>");
  }
  EXPECT_EQ(Int("SELECT COUNT(*) FROM PRDDatePeriodi"), 1);
  // The failed run must not leave a transaction open on the shared connection.
  EXPECT_FALSE(company->InTransaction());
}

TEST_P(ProductionPeriodsTest, InsideTheCallersTransactionNothingIsCommitted) {
  Exec("INSERT INTO PRDDatePeriodi (Data, Periodo01) VALUES ('2020-01-01 00:00:00.000', 7)");
  company->StartTransaction();
  clv->PRD_GenerazioneDatePeriodi();
  // The generation joins a transaction it finds open and leaves commit or rollback to whoever
  // started it.
  EXPECT_TRUE(company->InTransaction());
  EXPECT_EQ(Int("SELECT COUNT(*) FROM PRDDatePeriodi"), 1096);
  company->Rollback();
  // The rollback drops the 1096 new rows and also brings back the marker that the rebuild had
  // deleted.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM PRDDatePeriodi"), 1);
  // Without closures nothing is done.
  Exec("DELETE FROM PRDCalendariChiusure");
  clv->PRD_GenerazioneDatePeriodi();
  EXPECT_EQ(Int("SELECT COUNT(*) FROM PRDDatePeriodi"), 1);
}

TEST_P(WorkCyclesTest, WorkOrdersOfOneProductionOrder) {
  // Makes work orders 101, 102 and 103 of production order 7, with sequences 1 to 3 and phases 10,
  // 20 and 30.
  for (int i = 1; i <= 3; ++i)
    company->ExecSQL(
        "INSERT INTO PRDODLFasi (KODLFase, KODL, KODP, IdProdotto, NumSequenza, IdFase, FlStato) "
        "VALUES (:K, :L, 7, 'P', :S, :F, 0)",
        {{"K", i}, {"L", 100 + i}, {"S", i}, {"F", QString::number(i * 10)}});
  Exec("INSERT INTO CLVRichiesteLav (KRicLav, KOrdTR, FlTipoDoc, KTestaDoc, KRigoDoc) VALUES (1, 500, 32, 7, 102)");
  Exec("INSERT INTO CLVRichiesteLav (KRicLav, KOrdTR, FlTipoDoc, KTestaDoc, KRigoDoc) VALUES (2, 501, 30, 7, 103)");
  Exec("INSERT INTO CLVOrdiniRighe (KOrdTR, KOrdTT, IdProdotto, KRicLav) VALUES (500, 1, 'P', 1)");
  Exec("INSERT INTO CLVOrdiniDet (KOrdTD, KOrdTR, IdComponente, IdUm) VALUES (900, 500, 'A', 'NR')");
  Exec(
      "INSERT INTO PRDODLComponenti (KODLC, KODL, IdComponente, IdVarianteComp, FlMaterialeDaCliente) "
      "VALUES (1, 102, 'A', '', 1)");

  EXPECT_FALSE(clv->UltimaFaseODP(101));
  EXPECT_FALSE(clv->UltimaFaseODP(102));
  // The last phase is judged within the production order: 103 has the highest sequence. The
  // unknown order 999 answers false, the same as a phase that is not the last.
  EXPECT_TRUE(clv->UltimaFaseODP(103));
  EXPECT_FALSE(clv->UltimaFaseODP(999));
  EXPECT_EQ(clv->CalcolaFaseSuccessivaODL(101), "20");
  EXPECT_EQ(clv->CalcolaFaseSuccessivaODL(103), "");
  QString p = "x", s = "x";
  int cf = 0;
  EXPECT_TRUE(clv->CalcolaDatiFaseODL(102, p, s, cf));
  EXPECT_EQ(p, "10");
  EXPECT_EQ(s, "30");
  EXPECT_EQ(cf, 1);
  cf = 5;
  EXPECT_TRUE(clv->CalcolaDatiFaseODL(101, p, s, cf));
  EXPECT_EQ(p, "");
  EXPECT_EQ(s, "20");
  EXPECT_EQ(cf, 5);  // left as it was without a previous phase
  p = s = "x";
  // For an unknown work order the outputs keep what the caller had in them, unlike
  // CLV_ControllaDatiFase, which empties them.
  EXPECT_FALSE(clv->CalcolaDatiFaseODL(999, p, s, cf));
  EXPECT_EQ(p, "x");
  EXPECT_EQ(clv->CalcolaKODLOrdineTerzista(500), 102);
  EXPECT_EQ(clv->CalcolaKODLOrdineTerzista(501), -1);
  EXPECT_EQ(clv->CalcolaKODLOrdineTerzista(502), -1);
  EXPECT_EQ(clv->LeggiFlMatDaCliODLDaOrdiniTerD(900, "A", ""), 1);
  EXPECT_EQ(clv->LeggiFlMatDaCliODLDaOrdiniTerD(900, "B", ""), 0);
  EXPECT_EQ(clv->LeggiFlMatDaCliODLDaOrdiniTerD(901, "A", ""), 0);
  // A work order's own phases decide the phase check.
  EXPECT_TRUE(clv->CLV_ControllaDatiFase(true, "P", "", "99", p, s, cf, Day(2026, 6, 15), 0, 102));
  // Phase 99 was refused when no work order was passed. With 102 the neighbours come from that
  // order's place in the production order, so the cycle of P is not what counts.
  EXPECT_EQ(p, "10");
  EXPECT_TRUE(Shown().isEmpty());
}

TEST_P(WorkCyclesTest, ARegisteredSubclassAndItsPhaseReader) {
  struct Lettore : TXDatiCicloFase {
    using TXDatiCicloFase::TXDatiCicloFase;
  };
  struct Modulo : TDMIBClv {
    using TDMIBClv::TDMIBClv;
    // Supplies the factory for the phase reader. As a virtual call it reaches this class once
    // construction is over, so the reader cannot be made in the TDMIBClv constructor.
    TXClasseDatiCicloFase GetClasseDatiCicloFase() override {
      return [](TXDatabase* db) { return std::make_unique<Lettore>(db); };
    }
  };
  XRegisterDMClass(kDMIBClvClassName, DataModuleClassOf<Modulo>(kDMIBClvClassName), true, false);
  std::unique_ptr<TDMIBClv> m(CreaDMIBClv(nullptr));
  // The standard class is registered again at once, before an assertion can end the test, so later
  // tests create the plain module.
  XRegisterDMClass(kDMIBClvClassName, DataModuleClassOf<TDMIBClv>(kDMIBClvClassName), true, false);
  ASSERT_NE(dynamic_cast<Modulo*>(m.get()), nullptr);
  EXPECT_EQ(DMIBClv, m.get());
  EXPECT_NE(dynamic_cast<Lettore*>(m->DatiCicloFase()), nullptr);
  m.reset();
  // The global pointer follows the module created last and is cleared with it; it does not return
  // to the fixture's clv, which still exists.
  EXPECT_EQ(DMIBClv, nullptr);
}

TEST_P(WorkCyclesTest, ValueFieldsHiddenByTheUsersOption) {
  QWidget form;
  auto* prezzo = new QWidget(&form);
  prezzo->setProperty("Tag", 1);
  auto* altro = new QWidget(&form);
  // A child of a window that is not shown reports isVisible() as false, so without this the checks
  // would say nothing about hiding.
  form.show();
  // The current user is shared by the whole test program, so its options are kept here and put
  // back at the end.
  const QStringList prima = UtenteCorrente().Opzioni;
  UtenteCorrente().Opzioni = QStringList{"FlPrezzoProduzione=S"};
  clv->NascondoCampiValore(&form);
  EXPECT_TRUE(prezzo->isVisible());
  UtenteCorrente().Opzioni = QStringList{"FlPrezzoProduzione=N"};
  clv->NascondoCampiValore(&form);
  EXPECT_FALSE(prezzo->isVisible());
  EXPECT_TRUE(altro->isVisible());
  UtenteCorrente().Opzioni = prima;
}

TAVO_INSTANTIATE_BACKENDS(WorkCyclesTest);
// The derived fixture needs its own instantiation and runs the tests written for it, not those of
// WorkCyclesTest again.
TAVO_INSTANTIATE_BACKENDS(ProductionPeriodsTest);

}  // namespace
