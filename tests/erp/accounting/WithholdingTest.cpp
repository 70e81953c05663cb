// Withholding taxes: payees' progressives, year-to-date compensation, the
// totals of a document, the pension fund and the minimum contribution.
#include "AccountingFixture.h"
#include "erp/accounting/DMI_Brda.h"
#include "framework/data/XClientDataSet.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XlkTable.h"

namespace {

using accountingtest::Day;

// Checks the withholding module `rda` on figures small enough to add up by hand. SetUp creates the
// module once the company database is there and binds it to it; TearDown releases it before the
// base fixture ends. Most figures come from MovRitenute rows written by Movimento, while the
// progressives test passes an in-memory movement instead. The tests then compare what the module
// returns, or what it wrote to the progressive tables, with sums worked out from those rows.
class WithholdingTest : public accountingtest::AccountingTest {
 protected:
  void SetUp() override {
    AccountingTest::SetUp();
    if (!company) return;
    rda.reset(CreaDMIBrda(nullptr));
    rda->SetDatabase(company.get());
  }
  void TearDown() override {
    // The module was given the company connection in SetUp, so it is destroyed while the base
    // fixture is still standing.
    rda.reset();
    AccountingTest::TearDown();
  }
  // One withholding movement of supplier F0001.
  void Movimento(const char* doc, const char* data, int tipo, double netto, double totale, double rda_, double inpsC,
                 double inpsA = 0, const char* codice = "GS", const char* fine = nullptr) {
    // `totale` fills both TotaleDocumento and CompensoInps, so one argument serves the document
    // totals and the compensation sums. Without `fine` the end date of the work equals the
    // document date.
    company->ExecSQL(
        "INSERT INTO MovRitenute (KMovRitenute, IdContoTp, IdConto, NumDocumento, DataDocumento, FlTipoMovimento, "
        "NettoDaPagare, TotaleDocumento, ImportoRda, ImportoInpsC, ImportoInpsA, ImportoInailC, IdCodiceInps, "
        "CompensoInps, DataFineComp) VALUES (:K, 'FO', 'F0001', :D, :Data, :T, :N, :Tot, :R, :IC, :IA, 0, :C, :Comp, "
        ":Fine)",
        {{"K", ++key},
         {"D", doc},
         {"Data", QDateTime(QDate::fromString(data, "yyyy-MM-dd"), QTime(0, 0))},
         {"T", tipo},
         {"N", netto},
         {"Tot", totale},
         {"R", rda_},
         {"IC", inpsC},
         {"IA", inpsA},
         {"C", codice},
         {"Comp", totale},
         {"Fine", QDateTime(QDate::fromString(fine ? fine : data, "yyyy-MM-dd"), QTime(0, 0))}});
  }
  std::unique_ptr<TDMIBrda> rda;
  // Incremented before use, so the first movement gets key 101. GoogleTest builds a new fixture
  // object for each test, which restarts the count.
  int key = 100;
};

TEST_P(WithholdingTest, AReversalLeavesTheProgressiveItCreatedAtZero) {
  TXCustomClientDataSet mov;
  for (const char* f : {"IdConto", "IdTipoCollab", "IdQuadro", "IdTributoMin", "IdCausalePag", "IdTributoInps",
                        "IdAttivitaInps", "IdSede", "IdPosInail", "IdCodiceInail"})
    mov.FieldDefs().Add(f, ftWideString, 10);
  mov.FieldDefs().Add("Anno", ftInteger);
  const std::vector<const char*> amounts = {"PercSoggIrpef",   "AliquotaIrpef",  "PercSoggInps",   "AliquotaInps",
                                            "ImpSoggetto",     "NonSoggetto",    "ImponibileSogg", "ImportoRda",
                                            "CompensoInps",    "ImponibileInps", "ImportoInps",    "ImportoInpsC",
                                            "ImportoInpsA",    "PercSoggInail",  "AliquotaInail",  "CompensoInail",
                                            "ImponibileInail", "ImportoInail",   "ImportoInailC",  "ImportoInailA"};
  for (const char* f : amounts) mov.FieldDefs().Add(f, ftFloat);
  mov.CreateDataSet();
  // Values are matched to fields by position: ten strings, then Anno, in the order the field
  // definitions were added. A field added above needs its value at the same place here.
  QVariantList v{"F0001", "PR", "SC", "1040", "A", "", "", "", "P1", "C1", 2026};
  // Gives each amount its own value, position times 10.5, so a figure written to the wrong column
  // shows up. ImponibileSogg is seventh and becomes 73.5, CompensoInail is sixteenth and becomes
  // 168.
  for (size_t i = 0; i < amounts.size(); ++i) v << double(i + 1) * 10.5;
  mov.AppendRecord(v);

  TXClientTable prog, inail;
  prog.SetXTableName("ProgrPercepente");
  // No row has year -1, so the table opens empty and the module has to find or create the
  // progressive itself.
  prog.SetXWhereVuoto("Anno = -1");
  prog.SetDBConnection(company.get());
  inail.SetXTableName("ProgrINAIL");
  inail.SetXWhereVuoto("Anno = -1");
  inail.SetDBConnection(company.get());
  ASSERT_TRUE(rda->AggiornaProgPerc(1, &mov, &prog, &inail));
  // The names differ between movement and progressive: ImponibileSogg feeds ImponibileIrpef,
  // ImportoRda feeds ImpRitenute and CompensoInps feeds SoggettoInps.
  EXPECT_NEAR(double(Amount("SELECT ImponibileIrpef FROM ProgrPercepente WHERE IdConto = 'F0001'")), 7 * 10.5, 1e-9);
  EXPECT_NEAR(double(Amount("SELECT ImpRitenute FROM ProgrPercepente WHERE IdConto = 'F0001'")), 8 * 10.5, 1e-9);
  EXPECT_NEAR(double(Amount("SELECT SoggettoInps FROM ProgrPercepente WHERE IdConto = 'F0001'")), 9 * 10.5, 1e-9);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM ProgrPercepente WHERE IdQuadro = 'SC' AND IdTributoMin = '1040'"), 1);
  EXPECT_NEAR(double(Amount("SELECT CompensoInail FROM ProgrINAIL WHERE IdPosInail = 'P1'")), 16 * 10.5, 1e-9);
  // The sign -1 takes the same movement off again. The row created by the first call stays, with
  // its amounts at zero, rather than being deleted.
  ASSERT_TRUE(rda->AggiornaProgPerc(-1, &mov, &prog, &inail));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM ProgrPercepente"), 1);
  for (const char* c : {"ImpSoggetto", "NonSoggetto", "ImponibileIrpef", "ImpRitenute", "SoggettoInps",
                        "ImponibileInps", "ImportoInps", "ImportoInpsC", "ImportoInpsA"})
    EXPECT_EQ(Amount(QString("SELECT %1 FROM ProgrPercepente").arg(c)), 0) << c;
  for (const char* c : {"CompensoInail", "ImponibileInail", "ImportoInail", "ImportoInailC", "ImportoInailA"})
    EXPECT_EQ(Amount(QString("SELECT %1 FROM ProgrINAIL").arg(c)), 0) << c;
  EXPECT_TRUE(Shown().isEmpty());
  // Without a table for the progressive: a warning and false.
  EXPECT_FALSE(rda->AggiornaProgPerc(1, &mov, nullptr, &inail));
  EXPECT_EQ(Shown().size(), 1);
}

TEST_P(WithholdingTest, MinimumContributionOfThePeriod) {
  struct Case {
    // `periodicita` is the number of periods in a year, so a period lasts 12 / periodicita months:
    // 4 gives quarters, 12 single months, 1 the whole year.
    int periodicita, mese;
    double atteso;
  };
  // Minimum 1200 a year; 100 paid in April and 50 in February.
  Movimento("1", "2026-04-10", 0, 0, 0, 0, 60, 40);
  // The two contribution shares count together: 30 + 20 = 50 here, 60 + 40 = 100 for April.
  Movimento("2", "2026-02-10", 0, 0, 0, 0, 30, 20);
  // The result is 1200 / periodicita, less what the period already paid, less the 6 + 4 of the
  // call. The second quarter gives 300 - 100 - 10 = 190. April alone gives 100 - 100 - 10 = -10,
  // which is returned as 0. A month that does not close its period also gives 0.
  const std::vector<Case> cases = {
      {4, 5, 0},                 // May closes no quarter
      {4, 6, 300 - 100 - 10},    // April to June, with the 10 of the call
      {12, 4, 0},                // April alone: 100 paid and 10 of the call
      {12, 2, 100 - 50 - 10},    // every month on its own
      {1, 11, 0},                // yearly: only December
      {1, 12, 1200 - 150 - 10},  // from January
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.periodicita) + "/" + std::to_string(c.mese));
    Exec(QString("UPDATE AliquoteInps SET PeriodicitaMinimale = %1 WHERE IdCodiceInps = 'GS'").arg(c.periodicita));
    EXPECT_NEAR(double(rda->VerificaMinimale("F0001", "GS", 2026, c.mese, 1000, 6, 4)), c.atteso, 1e-9);
  }
  // No minimum for the code.
  EXPECT_EQ(rda->VerificaMinimale("F0001", "ENA", 2026, 12, 1000, 0, 0), 0);
  // The minimum belongs to a year as well as a code: GS has one for 2026 but none for 2025.
  EXPECT_EQ(rda->VerificaMinimale("F0001", "GS", 2025, 12, 1000, 0, 0), 0);
}

TEST_P(WithholdingTest, TotalsOfADocument) {
  // An invoice and its reversal: the net is 0, the totals are filled all the same.
  Movimento("7", "2026-03-05", 0, 800, 1000, 200, 40);
  // A reversal carries the same positive amounts; type 1 is what makes it count against the
  // invoice.
  Movimento("7", "2026-03-05", 1, 800, 1000, 200, 40);
  Movimento("8", "2026-03-06", 0, 780, 1000, 200, 30);
  TDatiDocumentoRit d;
  d.IdFornitore = "F0001";
  d.NumDocumento = "7";
  d.DataDocumento = Day(2026, 3, 5);
  // TipoLettura is still at its default, so invoice and reversal cancel out: the total is 0 and
  // the call returns false.
  EXPECT_FALSE(rda->CalcolaImportiDocumento(d));
  EXPECT_EQ(d.TotaleDocumento, 0);
  // With reading type 0 the figures are those of the type 0 movement alone, and the reversal no
  // longer cancels them.
  d.TipoLettura = 0;
  EXPECT_TRUE(rda->CalcolaImportiDocumento(d));
  EXPECT_EQ(
      std::tuple(double(d.NettoDaPagare), double(d.TotaleDocumento), double(d.ImportoRDA), double(d.ImportoInpsC)),
      std::tuple(800.0, 1000.0, 200.0, 40.0));
  d.NumDocumento = "9";
  EXPECT_FALSE(rda->CalcolaImportiDocumento(d));

  // Document 8 posted with a pension-fund share of 50 for the agent, 30 for the company.
  company->ExecSQL(
      "INSERT INTO MovContabili (KMovCon, KMovConT, Esercizio, Protocollo, IdContoTp, IdConto, NumDocumento, "
      "DataDocumento, Dare, Avere, FlOrigine) VALUES (801, 80, 2026, 80, 'FO', 'F0001', '8', :D, 50, 0, 9), "
      "(802, 80, 2026, 80, 'SC', '20059999', '8', :D, 0, 50, 9), "
      "(803, 80, 2026, 80, 'SC', '30020009', '8', :D, 30, 0, 9)",
      {{"D", QDateTime(QDate(2026, 3, 6), QTime(0, 0))}});
  // Ledger account 30020009 carries the company's 30; its chart row has to exist before the
  // calculation below.
  Exec("INSERT INTO PianoConti (IdContoTp, IdConto, FlTipoConto) VALUES ('SC', '30020009', 3)");
  long double c = 0, a = 0;
  EXPECT_TRUE(rda->CalcolaImportoEnasarco("F0001", "8", Day(2026, 3, 6), c, a));
  EXPECT_EQ(std::pair(double(c), double(a)), std::pair(50.0, 30.0));
  // Document 7 has withholding movements but no accounting postings, and the fund shares come from
  // the postings.
  EXPECT_FALSE(rda->CalcolaImportoEnasarco("F0001", "7", Day(2026, 3, 5), c, a));
  // Reuses `d`, so TipoLettura is still 0. The agent's share comes off the total, 1000 - 50 = 950,
  // and off the contribution, 30 - 50, which stops at 0.
  d.NumDocumento = "8";
  d.DataDocumento = Day(2026, 3, 6);
  EXPECT_TRUE(rda->CalcolaImportiDocumento(d));
  EXPECT_TRUE(d.FlEnasarco);
  EXPECT_EQ(double(d.TotaleDocumento), 950.0);
  EXPECT_EQ(double(d.ImportoInpsC), 0.0);  // 30 less a share of 50: never below 0
  EXPECT_EQ(double(d.EnasarcoA), 30.0);
}

TEST_P(WithholdingTest, YearToDateCompensationAndExistence) {
  Movimento("1", "2026-02-10", 0, 0, 300, 0, 0, 0, "ENA");
  Movimento("2", "2026-05-10", 0, 0, 200, 0, 0, 0, "ENA");
  Movimento("3", "2025-12-10", 0, 0, 999, 0, 0, 0, "ENA");
  // 1234.5 differs from the movements' 300 + 200, so the result tells which source was read.
  // Collaborator type PR without a contribution code reads this progressive; type AG, or PR with
  // code ENA, sums the movements of the document's year, leaving out the 999 of 2025.
  Exec("INSERT INTO ProgrPercepente (IdConto, Anno, IdTipoCollab, SoggettoInps) VALUES ('F0001', 2026, 'PR', 1234.5)");
  TXCustomClientDataSet riga;
  for (const char* f : {"IdConto", "IdTipoCollab", "IdCodiceInps"}) riga.FieldDefs().Add(f, ftWideString, 10);
  riga.FieldDefs().Add("DataDocumento", ftDateTime);
  riga.CreateDataSet();
  riga.AppendRecord({"F0001", "AG", "", QDateTime(QDate(2026, 6, 1), QTime(0, 0))});
  EXPECT_NEAR(double(rda->LeggiTotaleCompensi(&riga)), 500, 1e-9);
  // A dataset takes field changes only between Edit and Post, so each variation of the row goes
  // through both.
  riga.Edit();
  riga.FieldByName("IdTipoCollab")->SetAsString("PR");
  riga.Post();
  EXPECT_NEAR(double(rda->LeggiTotaleCompensi(&riga)), 1234.5, 1e-9);
  riga.Edit();
  riga.FieldByName("IdCodiceInps")->SetAsString("ENA");
  riga.Post();
  EXPECT_NEAR(double(rda->LeggiTotaleCompensi(&riga)), 500, 1e-9);
  EXPECT_TRUE(rda->EsisteMovRitenuteFornitore("F0001"));
  EXPECT_FALSE(rda->EsisteMovRitenuteFornitore("F0002"));
}

TEST_P(WithholdingTest, TheModulesLookUpsOpenOnTheCompanyDatabase) {
  for (TXlkTable* lk :
       {rda->lkCodiciTributo, rda->lkDatiPercepenti, rda->lkSezioniDelega, rda->lkSediInps,        rda->lkQuadriT,
        rda->lkQuadriR,       rda->lkTributiMin,     rda->lkMatricoleInps, rda->lkAliquoteTributo, rda->lkCodiciInps,
        rda->lkAliquoteInps,  rda->lkAttivitaInps,   rda->lkTributiInps,   rda->lkTipiCollab,      rda->lkMovPercepenti,
        rda->lkProgrPerc,     rda->lkProtRitenute,   rda->lkCodiciInail,   rda->lkAliquoteInail,   rda->lkSediInail,
        rda->lkPosizioniInail}) {
    // A null pointer ends the test here, before the trace line dereferences it.
    ASSERT_TRUE(lk);
    SCOPED_TRACE(lk->TableName().toStdString());
    // Opening runs the look-up's query, so a table or column the company database lacks would
    // raise here.
    EXPECT_NO_THROW(lk->Open());
    EXPECT_TRUE(lk->Active());
    lk->Close();
  }
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join(" | ").toStdString();
}

TAVO_INSTANTIATE_BACKENDS(WithholdingTest);

}  // namespace
