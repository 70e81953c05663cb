// The dated company steps of the procedure tables on an existing DEMO
// company: what is missing is added once, a second run finds nothing to do.
// One company is upgraded once; each step is then undone on it ("a company of
// before") and run again twice.
#include "agents/replication/XzqvDMDBUpdate.h"
#include "ReplicationTestSupport.h"
#include "support/CompanyDatabase.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace tavotest;
using F = TFTavoDMDBFunzioni;

namespace {

class ProcedureTablesUpgradeTest : public CompanyDatabaseTest {};

// One upgrade step, or several taken together, with the way to undo it. The loop at the end of the
// test calls undo, deletes the version rows, upgrades twice with checkEachRun after each run, then
// calls checkAfter.
struct StepCase {
  const char* name;
  QList<int> versions;                  // the steps taken back
  std::function<void()> undo;           // what a company of before lacks
  std::function<void()> checkEachRun;   // after each of the two runs
  std::function<void()> checkAfter;     // once, after both
};

TEST_P(ProcedureTablesUpgradeTest, AnExistingCompanyGainsWhatEachStepAddsOnce) {
  RecordingMessages messages;
  TXzqvDMDBUpdate update;
  update.SetCartellaCustom(ShippedCustomFolder(backend()));
  // Brings the company fully up to date first, so that each case starts from a complete schema and
  // lacks only what its own undo removes.
  update.UpdateDBDitta(*company);
  ASSERT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
  for (int v : {270101, 270102, 270103, 270104, 270105})
    ASSERT_TRUE(F::TestVersione(*company, "TavoAgentiServer", v)) << v;

  // The lambdas capture these by reference: undo stores the row counts and the checks compare with
  // them after the upgrade.
  long long attivita = 0, scadenze = 0, versamenti = 0;
  const struct {
    const char *table, *column;
  } rows[] = {{"BolleCliRighe", "Quantita2"},
              {"FattureCliRighe", "Quantita2"},
              {"OrdiniCliRighe", "Quantita2Ord"},
              {"OfferteCliRighe", "Quantita2Ord"}};
  // Filled in the order of rows, so kept[i] is the count of rows[i].table.
  QList<long long> kept;

  const std::vector<StepCase> cases = {
      {"procedure tables: two tables and two columns missing",
       {270101},
       [&] {
         company->ExecSQL("DROP TABLE PRDRisorseGruppi");
         company->ExecSQL("DROP TABLE RDACronologia");
         company->ExecSQL("ALTER TABLE OrdiniForRighe DROP COLUMN ImportoSpeditoL");
         company->ExecSQL("ALTER TABLE PRDODLFasi DROP COLUMN DataFineSk");
         // The DEMO rows of the tables kept stay.
         attivita = Count(*company, "SELECT COUNT(*) FROM PRDODLFasiSK");
         // With an empty table the later comparison of counts would prove nothing. A failed ASSERT
         // leaves only this lambda, which is why the loop looks for fatal failures after undo.
         ASSERT_GT(attivita, 0);
       },
       [&] {
         for (const char* t : {"PRDRisorseGruppi", "RDACronologia"})
           EXPECT_TRUE(F::TestEsistenzaOggettoDB(*company, 0, t)) << t;
         EXPECT_TRUE(F::TestEsistenzaColonna(*company, "OrdiniForRighe", "ImportoSpeditoL"));
         EXPECT_TRUE(F::TestEsistenzaColonna(*company, "PRDODLFasi", "DataFineSk"));
         EXPECT_EQ(Count(*company, "SELECT COUNT(*) FROM PRDODLFasiSK"), attivita);
       },
       [&] {
         // The new table takes rows with its key.
         company->ExecSQL(
             "INSERT INTO RDACronologia ( KCronologia, KRDAR, KRDAT, FlTipoMovCrono ) VALUES ( 1, 611, 601, 5 )");
         EXPECT_EQ(Count(*company, "SELECT COUNT(*) FROM RDACronologia"), 1);
       }},
      {"banks of accounts and the movement currency of the open items",
       {270102, 270103},
       [&] {
         // The view goes before the table it reads from, and both have to come back.
         company->ExecSQL("DROP VIEW vBancheCF");
         company->ExecSQL("DROP TABLE BancheCliFor");
         for (const char* c : {"IdDivisaMov", "CambioMov", "ImportoMov"})
           company->ExecSQL(QString("ALTER TABLE Scadenze DROP COLUMN %1").arg(c));
         scadenze = Count(*company, "SELECT COUNT(*) FROM Scadenze");
       },
       [&] {
         for (const char* c : {"IdDivisaMov", "CambioMov", "ImportoMov"})
           EXPECT_TRUE(F::TestEsistenzaColonna(*company, "Scadenze", c)) << c;
         EXPECT_EQ(Count(*company, "SELECT COUNT(*) FROM Scadenze"), scadenze);
       },
       [&] {
         company->ExecSQL(
             "INSERT INTO BancheCliFor ( IdContoTp, IdConto, ProgRifBanca, IdBanca, IdAgenzia, FlPreferenziale ) "
             "VALUES ( 'FO', 'F0001', 1, '03069', '01', 1 )");
         // Finding the inserted row through vBancheCF shows that the view was made again too, not
         // just the table.
         EXPECT_EQ(Count(*company, "SELECT COUNT(*) FROM vBancheCF WHERE IdConto = 'F0001' AND FlPreferenziale = 1"), 1);
       }},
      {"second quantity of the customer rows",
       {270104},
       [&] {
         for (const auto& r : rows) {
           company->ExecSQL(QString("ALTER TABLE %1 DROP COLUMN %2").arg(r.table, r.column));
           kept << Count(*company, QString("SELECT COUNT(*) FROM %1").arg(r.table));
         }
       },
       [&] {
         for (int i = 0; i < int(std::size(rows)); ++i) {
           EXPECT_TRUE(F::TestEsistenzaColonna(*company, rows[i].table, rows[i].column)) << rows[i].table;
           EXPECT_EQ(Count(*company, QString("SELECT COUNT(*) FROM %1").arg(rows[i].table)), kept[i]) << rows[i].table;
         }
       },
       [&] {
         // The added column takes exact decimals.
         company->ExecSQL("UPDATE OrdiniCliRighe SET Quantita2Ord = 1.125");
         // kept[2] belongs to OrdiniCliRighe. Without rows the UPDATE changes nothing and MIN
         // gives null, so there is no value to compare.
         if (kept[2] > 0) {
           EXPECT_EQ(company->ScalarValue("SELECT MIN( Quantita2Ord ) FROM OrdiniCliRighe").toString().toDouble(), 1.125);
         }
       }},
      {"production, subcontracting and project tables grown later",
       {270105},
       [&] {
         company->ExecSQL("DROP TABLE PRDMovimentiBM");
         for (const char* c : {"TempoLavorazione", "TempoSetup"})
           company->ExecSQL(QString("ALTER TABLE PRDVersamenti DROP COLUMN %1").arg(c));
         company->ExecSQL("ALTER TABLE MovProgetti DROP COLUMN FlTipoCarico");
         // Counted after the columns are dropped, which removes no rows; the upgrade must give the
         // same number back.
         versamenti = Count(*company, "SELECT COUNT(*) FROM PRDVersamenti");
       },
       [&] {
         EXPECT_TRUE(F::TestEsistenzaOggettoDB(*company, 0, "PRDMovimentiBM"));
         for (const char* c : {"TempoLavorazione", "TempoSetup"})
           EXPECT_TRUE(F::TestEsistenzaColonna(*company, "PRDVersamenti", c)) << c;
         EXPECT_TRUE(F::TestEsistenzaColonna(*company, "MovProgetti", "FlTipoCarico"));
         EXPECT_EQ(Count(*company, "SELECT COUNT(*) FROM PRDVersamenti"), versamenti);
       },
       [] {}},
  };

  // The cases share one company and run in order, so each must leave the schema whole for the
  // next.
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.undo();
    if (HasFatalFailure()) return;
    // The steps are recorded by version number. Deleting only this case's numbers makes them due
    // again while the others still count as done.
    for (int v : c.versions)
      company->ExecSQL("DELETE FROM TavoVersione WHERE IdModulo = 'TavoAgentiServer' AND IdVersione = :v", {{"v", v}});
    // The first run has to add what is missing. The second finds the versions recorded and must
    // change nothing and raise no message.
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE(run);
      update.UpdateDBDitta(*company);
      EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
      for (int v : c.versions) EXPECT_TRUE(F::TestVersione(*company, "TavoAgentiServer", v)) << v;
      c.checkEachRun();
    }
    // Called once, because these checks write rows: a second insert of the same key could fail. A
    // case with nothing to check passes an empty lambda, since calling an empty std::function
    // throws.
    c.checkAfter();
  }
}

TAVO_INSTANTIATE_BACKENDS(ProcedureTablesUpgradeTest);

}  // namespace
