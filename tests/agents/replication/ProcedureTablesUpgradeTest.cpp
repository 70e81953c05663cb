// The dated company step of the procedure tables on an existing DEMO
// company: what is missing is added once, a second run finds nothing to do.
#include "agents/replication/XzqvDMDBUpdate.h"
#include "ReplicationTestSupport.h"
#include "support/CompanyDatabase.h"

#include <gtest/gtest.h>

using namespace tavotest;
using F = TFTavoDMDBFunzioni;

namespace {

class ProcedureTablesUpgradeTest : public CompanyDatabaseTest {};

TEST_P(ProcedureTablesUpgradeTest, AnExistingCompanyGainsTheProcedureTablesOnce) {
  RecordingMessages messages;
  TXzqvDMDBUpdate update;
  update.SetCartellaCustom(ShippedCustomFolder(backend()));
  update.UpdateDBDitta(*company);
  ASSERT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
  ASSERT_TRUE(F::TestVersione(*company, "TavoAgentiServer", 270101));

  // A company of before: two tables and two columns missing, the step not run.
  company->ExecSQL("DROP TABLE PRDRisorseGruppi");
  company->ExecSQL("DROP TABLE RDACronologia");
  company->ExecSQL("ALTER TABLE OrdiniForRighe DROP COLUMN ImportoSpeditoL");
  company->ExecSQL("ALTER TABLE PRDODLFasi DROP COLUMN DataFineSk");
  company->ExecSQL("DELETE FROM TavoVersione WHERE IdModulo = 'TavoAgentiServer' AND IdVersione = 270101");
  // The DEMO rows of the tables kept stay.
  const long long attivita = Count(*company, "SELECT COUNT(*) FROM PRDODLFasiSK");
  ASSERT_GT(attivita, 0);

  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    update.UpdateDBDitta(*company);
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
    EXPECT_TRUE(F::TestVersione(*company, "TavoAgentiServer", 270101));
    for (const char* t : {"PRDRisorseGruppi", "RDACronologia"}) EXPECT_TRUE(F::TestEsistenzaOggettoDB(*company, 0, t)) << t;
    EXPECT_TRUE(F::TestEsistenzaColonna(*company, "OrdiniForRighe", "ImportoSpeditoL"));
    EXPECT_TRUE(F::TestEsistenzaColonna(*company, "PRDODLFasi", "DataFineSk"));
    EXPECT_EQ(Count(*company, "SELECT COUNT(*) FROM PRDODLFasiSK"), attivita);
  }
  // The new table takes rows with its key.
  company->ExecSQL("INSERT INTO RDACronologia ( KCronologia, KRDAR, KRDAT, FlTipoMovCrono ) VALUES ( 1, 611, 601, 5 )");
  EXPECT_EQ(Count(*company, "SELECT COUNT(*) FROM RDACronologia"), 1);
}

// The banks of customers and suppliers (table and view) and the movement
// currency columns of the open items, on a company of before.
TEST_P(ProcedureTablesUpgradeTest, AnExistingCompanyGainsTheBanksOfAccountsAndTheMovementCurrency) {
  RecordingMessages messages;
  TXzqvDMDBUpdate update;
  update.SetCartellaCustom(ShippedCustomFolder(backend()));
  update.UpdateDBDitta(*company);
  ASSERT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
  ASSERT_TRUE(F::TestVersione(*company, "TavoAgentiServer", 270103));

  company->ExecSQL("DROP VIEW vBancheCF");
  company->ExecSQL("DROP TABLE BancheCliFor");
  for (const char* c : {"IdDivisaMov", "CambioMov", "ImportoMov"})
    company->ExecSQL(QString("ALTER TABLE Scadenze DROP COLUMN %1").arg(c));
  company->ExecSQL("DELETE FROM TavoVersione WHERE IdModulo = 'TavoAgentiServer' AND IdVersione IN ( 270102, 270103 )");
  const long long scadenze = Count(*company, "SELECT COUNT(*) FROM Scadenze");

  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    update.UpdateDBDitta(*company);
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
    EXPECT_TRUE(F::TestVersione(*company, "TavoAgentiServer", 270102));
    EXPECT_TRUE(F::TestVersione(*company, "TavoAgentiServer", 270103));
    for (const char* c : {"IdDivisaMov", "CambioMov", "ImportoMov"})
      EXPECT_TRUE(F::TestEsistenzaColonna(*company, "Scadenze", c)) << c;
    EXPECT_EQ(Count(*company, "SELECT COUNT(*) FROM Scadenze"), scadenze);
  }
  company->ExecSQL("INSERT INTO BancheCliFor ( IdContoTp, IdConto, ProgRifBanca, IdBanca, IdAgenzia, FlPreferenziale ) "
                   "VALUES ( 'FO', 'F0001', 1, '03069', '01', 1 )");
  EXPECT_EQ(Count(*company, "SELECT COUNT(*) FROM vBancheCF WHERE IdConto = 'F0001' AND FlPreferenziale = 1"), 1);
}

// The production, subcontracting and project tables of a company upgraded
// before they were extended: a missing table is created, the missing
// columns are added, the rows stay; twice changes nothing.
TEST_P(ProcedureTablesUpgradeTest, AnExistingCompanyGainsTheProductionAndProjectColumns) {
  RecordingMessages messages;
  TXzqvDMDBUpdate update;
  update.SetCartellaCustom(ShippedCustomFolder(backend()));
  update.UpdateDBDitta(*company);
  ASSERT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
  ASSERT_TRUE(F::TestVersione(*company, "TavoAgentiServer", 270105));

  company->ExecSQL("DROP TABLE PRDMovimentiBM");
  for (const char* c : {"TempoLavorazione", "TempoSetup"})
    company->ExecSQL(QString("ALTER TABLE PRDVersamenti DROP COLUMN %1").arg(c));
  company->ExecSQL("ALTER TABLE MovProgetti DROP COLUMN FlTipoCarico");
  company->ExecSQL("DELETE FROM TavoVersione WHERE IdModulo = 'TavoAgentiServer' AND IdVersione = 270105");
  const long long versamenti = Count(*company, "SELECT COUNT(*) FROM PRDVersamenti");

  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    update.UpdateDBDitta(*company);
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
    EXPECT_TRUE(F::TestVersione(*company, "TavoAgentiServer", 270105));
    EXPECT_TRUE(F::TestEsistenzaOggettoDB(*company, 0, "PRDMovimentiBM"));
    for (const char* c : {"TempoLavorazione", "TempoSetup"})
      EXPECT_TRUE(F::TestEsistenzaColonna(*company, "PRDVersamenti", c)) << c;
    EXPECT_TRUE(F::TestEsistenzaColonna(*company, "MovProgetti", "FlTipoCarico"));
    EXPECT_EQ(Count(*company, "SELECT COUNT(*) FROM PRDVersamenti"), versamenti);
  }
}

// The second quantity of the customer document rows, on a company of
// before: added once to each table, the rows kept.
TEST_P(ProcedureTablesUpgradeTest, AnExistingCompanyGainsTheSecondQuantityOfTheCustomerRows) {
  RecordingMessages messages;
  TXzqvDMDBUpdate update;
  update.SetCartellaCustom(ShippedCustomFolder(backend()));
  update.UpdateDBDitta(*company);
  ASSERT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
  ASSERT_TRUE(F::TestVersione(*company, "TavoAgentiServer", 270104));

  const struct {
    const char *table, *column;
  } rows[] = {{"BolleCliRighe", "Quantita2"},
              {"FattureCliRighe", "Quantita2"},
              {"OrdiniCliRighe", "Quantita2Ord"},
              {"OfferteCliRighe", "Quantita2Ord"}};
  QList<long long> kept;
  for (const auto& r : rows) {
    company->ExecSQL(QString("ALTER TABLE %1 DROP COLUMN %2").arg(r.table, r.column));
    kept << Count(*company, QString("SELECT COUNT(*) FROM %1").arg(r.table));
  }
  company->ExecSQL("DELETE FROM TavoVersione WHERE IdModulo = 'TavoAgentiServer' AND IdVersione = 270104");

  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    update.UpdateDBDitta(*company);
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
    EXPECT_TRUE(F::TestVersione(*company, "TavoAgentiServer", 270104));
    for (int i = 0; i < int(std::size(rows)); ++i) {
      EXPECT_TRUE(F::TestEsistenzaColonna(*company, rows[i].table, rows[i].column)) << rows[i].table;
      EXPECT_EQ(Count(*company, QString("SELECT COUNT(*) FROM %1").arg(rows[i].table)), kept[i]) << rows[i].table;
    }
  }
  // The added column takes exact decimals.
  company->ExecSQL("UPDATE OrdiniCliRighe SET Quantita2Ord = 1.125");
  if (kept[2] > 0)
    EXPECT_EQ(company->ScalarValue("SELECT MIN( Quantita2Ord ) FROM OrdiniCliRighe").toString().toDouble(), 1.125);
}

TAVO_INSTANTIATE_BACKENDS(ProcedureTablesUpgradeTest);

}  // namespace
