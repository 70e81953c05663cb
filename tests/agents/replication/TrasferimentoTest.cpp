/*
 * Runs the transfer of one device's data in both directions and compares the two databases
 * afterwards: `conc` and C() reach the concentrator, `ditta` and Z() the company. A receive copies
 * the tables named in ListaTabIn to the company's staging tables, logs the documents and deletes
 * from the concentrator what it copied. A send first turns a configuration line into a TInfoTab
 * and then exports that table. Errors are counted in the TInfoDispositivo passed in, and the
 * messages gather in `lines`. The last tests compare generated SQL text and open no database.
 */
#include "ReplicaFixture.h"
#include "agents/replication/ReplicationMessages.h"

#include "agents/replication/XzqvReplicaIstruzioni.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace tavotest;

namespace {

// The staging tables the default receive can fill. Two tests loop over them, to find rows of
// another device and to see that a rollback left nothing, so a table added to the default receive
// has to be added here or those checks pass it by.
const QStringList kStaging{"FVTMPDocumentiT", "FVTMPDocumentiR", "FVTMPDocumentiD",
                           "FVTMPClienti",    "FVTMPIncassi",    "FVTMPIncassiDoc"};

}  // namespace

// Adds a starting point for the tests that change a table between two receives. The helper hands
// back the module it used, because what matters there is how the same object, having read the
// columns once, copes with tables that look different at the next receive.
class TrasferimentoTest : public ReplicaFixture {
 protected:
  // A staging and a device table of two columns, one row of 001 received
  // through `line`: the module that received it.
  std::unique_ptr<TFXzqvAgentiDMReplica> FirstReceive(const QString& line) {
    ditta->ExecSQL("CREATE TABLE FVTMPProva ( IdDispositivo varchar(3), KIncasso integer )");
    conc.ExecSQL("CREATE TABLE FVCProva ( IdDispositivo varchar(3), KIncasso integer )");
    conc.ExecSQL("INSERT INTO FVCProva ( IdDispositivo, KIncasso ) VALUES ( '001', 1 )");
    auto m = Module();
    TInfoDispositivo info = Info();
    info.ListaTabIn = QStringList{line};
    m->RiceviDatiDispositivo(info);
    // A gtest ASSERT cannot be used here, since it returns void and this method returns the
    // module. The failure is only recorded, so callers follow up with ASSERT_FALSE(HasFailure())
    // to stop.
    EXPECT_EQ(Z("SELECT COUNT(*) FROM FVTMPProva WHERE KIncasso = 1"), 1);
    return m;
  }
};

// Follows one default receive to its end: staging first, then what is left in the concentrator,
// the device's flag and finally the document log. Device 002 has rows of its own in the same
// tables, which makes a forgotten device condition visible on either side.
TEST_P(TrasferimentoTest, ReceiveMovesOneDeviceAndLogsItsDocuments) {
  auto m = Module();
  TInfoDispositivo info = Info();
  try {
    m->RiceviDatiDispositivo(info);
  } catch (const XException& e) {
    // FAIL leaves the test, so the counts below are not reported on top of a receive that threw.
    // The collected messages are printed because they tell how far it got.
    FAIL() << e.Message().toStdString() << "\n" << lines.join("\n").toStdString();
  }
  EXPECT_EQ(info.NErrori, 0) << lines.join("\n").toStdString();

  EXPECT_EQ(Z("SELECT COUNT(*) FROM FVTMPDocumentiT WHERE IdDispositivo = '001'"), 1);
  EXPECT_EQ(ditta->ScalarValue("SELECT Firma FROM FVTMPDocumentiT WHERE IdDispositivo = '001'").toByteArray(),
            QByteArray("firma-001"));
  EXPECT_EQ(Z("SELECT COUNT(*) FROM FVTMPDocumentiR WHERE IdDispositivo = '001'"), 2);
  EXPECT_EQ(Z("SELECT COUNT(*) FROM FVTMPDocumentiD WHERE IdDispositivo = '001'"), 1);
  EXPECT_EQ(Z("SELECT COUNT(*) FROM FVTMPClienti WHERE IdDispositivo = '001' AND IdConto IN ( 'N00001', 'C0002' )"), 2);
  EXPECT_EQ(Z("SELECT COUNT(*) FROM FVTMPIncassi WHERE IdDispositivo = '001' AND ImportoIncasso = 12.35"), 1);
  // The price goes through text before it becomes a number, so the check does not depend on the
  // type in which a driver returns a decimal column.
  EXPECT_EQ(ditta->ScalarValue("SELECT Prezzo FROM FVTMPDocumentiR WHERE KDocumentoR = 2").toString().toDouble(),
            10.25);
  for (const QString& t : kStaging)
    EXPECT_EQ(Z("SELECT COUNT(*) FROM " + t + " WHERE IdDispositivo <> '001'"), 0) << t.toStdString();

  for (const QString& t : QStringList{"FVCDocumentiT", "FVCDocumentiR", "FVCDocumentiD", "FVCIncassi"}) {
    EXPECT_EQ(C("SELECT COUNT(*) FROM " + t + " WHERE IdDispositivo = '001'"), 0) << t.toStdString();
  }
  EXPECT_EQ(C("SELECT COUNT(*) FROM FVCDocumentiT WHERE IdDispositivo = '002'"), 1);
  EXPECT_EQ(C("SELECT COUNT(*) FROM FVCDocumentiR WHERE IdDispositivo = '002'"), 1);
  // New customers leave the concentrator, changed ones stay marked unchanged.
  EXPECT_EQ(C("SELECT COUNT(*) FROM FVCClienti WHERE IdDispositivo = '001' AND IdContoTp = 'CN'"), 0);
  EXPECT_EQ(C("SELECT COUNT(*) FROM FVCClienti WHERE IdDispositivo = '001' AND IdContoTp = 'CL' AND FlModificato = 0"),
            1);
  // The flag goes down because nothing of the device waits any more. When a payment is held back
  // it stays at 1, as a later test checks.
  EXPECT_EQ(C("SELECT FlDatiDispositivoModificati FROM FVCDispositivi WHERE IdDispositivo = '001'"), 0);

  // The ID is the device, a six-digit number and a date with time, for example
  // 001_000001_20240131-140509. The pattern is anchored at both ends, so extra text before or
  // after fails.
  const QRegularExpression layout("^001_000001_\\d{8}-\\d{6}$");
  const QStringList logs{"FVTavoDocumentiT_Log", "FVTavoDocumentiR_Log", "FVTavoDocumentiD_Log"};
  const QList<int> expected{1, 2, 1};
  for (int i = 0; i < logs.size(); ++i) {
    EXPECT_EQ(Z("SELECT COUNT(*) FROM " + logs[i]), expected[i]) << logs[i].toStdString();
    QSqlQuery q = ditta->ExecSQL("SELECT ID FROM " + logs[i]);
    while (q.next()) EXPECT_TRUE(layout.match(q.value(0).toString()).hasMatch()) << q.value(0).toString().toStdString();
  }
  // Header and lines must carry the same ID. If each table took its own time, a receive that
  // crosses a second would leave lines without their header, and this join would find fewer than
  // 2.
  EXPECT_EQ(Z("SELECT COUNT(*) FROM FVTavoDocumentiR_Log R INNER JOIN FVTavoDocumentiT_Log T ON T.ID = R.ID"), 2);
  EXPECT_EQ(ditta->ScalarValue("SELECT Firma FROM FVTavoDocumentiT_Log").toByteArray(), QByteArray("firma-001"));
}

TEST_P(TrasferimentoTest, AFailingInLineRollsBackBothDatabasesAndTheLog) {
  auto m = Module();
  TInfoDispositivo info = Info();
  // The broken line replaces the last one, so the tables before it have already been copied when
  // the error comes and the rollback has real work to undo. A failure on the first line would
  // prove little.
  info.ListaTabIn.last() = "FVCIncassiDoc=FVTMPMancante;IdDispositivo,KIncassoDoc";
  EXPECT_THROW(m->RiceviDatiDispositivo(info), XException);
  // The exception must not leave a transaction open: the same module receives again below, and it
  // has to start from a clean state.
  EXPECT_FALSE(m->DBConcentratore().InTransaction());
  for (const QString& t : kStaging) EXPECT_EQ(Z("SELECT COUNT(*) FROM " + t), 0) << t.toStdString();
  EXPECT_EQ(C("SELECT COUNT(*) FROM FVCDocumentiT WHERE IdDispositivo = '001'"), 1);
  EXPECT_EQ(C("SELECT COUNT(*) FROM FVCDocumentiR WHERE IdDispositivo = '001'"), 2);
  EXPECT_EQ(C("SELECT COUNT(*) FROM FVCClienti WHERE IdDispositivo = '001'"), 2);
  // Still 1, so the device counts as pending and a later run picks it up again.
  EXPECT_EQ(C("SELECT FlDatiDispositivoModificati FROM FVCDispositivi WHERE IdDispositivo = '001'"), 1);
  // The document log is written in the receive's transaction: nothing stays.
  for (const QString& t : QStringList{"FVTavoDocumentiT_Log", "FVTavoDocumentiR_Log", "FVTavoDocumentiD_Log"})
    EXPECT_EQ(Z("SELECT COUNT(*) FROM " + t), 0) << t.toStdString();

  // The next run receives everything, and logs it once.
  TInfoDispositivo again = Info();
  // Same module, new TInfoDispositivo: the broken table list and the error count belong to the old
  // one. The log then holds 2 lines and not 4, since the failed attempt left none behind.
  m->RiceviDatiDispositivo(again);
  EXPECT_EQ(Z("SELECT COUNT(*) FROM FVTMPDocumentiR"), 2);
  EXPECT_EQ(Z("SELECT COUNT(*) FROM FVTavoDocumentiR_Log"), 2);
  EXPECT_EQ(C("SELECT COUNT(*) FROM FVCDocumentiR WHERE IdDispositivo = '001'"), 0);
}

// A restarted device sends payment 1 again while the company still has a
// collection of the first payment 1 staged: the new payment and its
// collections stay in the concentrator (the device stays pending) and arrive
// once the staged one is gone; nothing of the rest waits.
TEST_P(TrasferimentoTest, APaymentUnderAStagedKeyWaitsInTheConcentratorWithItsCollections) {
  // The company already holds payment 1 of customer C0002, with collection 50 that refers to it.
  // The device then sends its own payment 1, of customer C0001, so the two share device and key
  // but are different payments.
  ditta->ExecSQL(
      "INSERT INTO FVTMPIncassiDoc ( IdDispositivo, KIncassoDoc, IdConto, NumDocIncasso ) "
      "VALUES ( '001', 1, 'C0002', 'R900' )");
  ditta->ExecSQL(
      "INSERT INTO FVTMPIncassi ( IdDispositivo, KIncasso, KIncassoDoc, ImportoIncasso ) VALUES ( '001', 50, 1, 7 )");
  // Clears the device's payments so that the one inserted next is the only one. The collection
  // that refers to it comes from the fixture, which the ASSERT below confirms before the receive
  // runs.
  conc.ExecSQL("DELETE FROM FVCIncassiDoc WHERE IdDispositivo = '001'");
  conc.ExecSQL(
      "INSERT INTO FVCIncassiDoc ( IdDispositivo, KIncassoDoc, IdConto, NumDocIncasso ) VALUES ( '001', 1, 'C0001', 'R001' )");
  ASSERT_EQ(C("SELECT COUNT(*) FROM FVCIncassi WHERE IdDispositivo = '001' AND KIncassoDoc = 1"), 1);
  auto m = Module();
  TInfoDispositivo info = Info();
  m->RiceviDatiDispositivo(info);
  // A payment held back is reported in a message but is not an error of the run.
  EXPECT_EQ(info.NErrori, 0) << lines.join("\n").toStdString();
  EXPECT_TRUE(lines.join("\n").contains(replicamsg::PagamentoChiaveUsata(1, "001"))) << lines.join("\n").toStdString();
  EXPECT_EQ(Z("SELECT COUNT(*) FROM FVTMPIncassiDoc"), 1);
  EXPECT_EQ(Z("SELECT COUNT(*) FROM FVTMPIncassiDoc WHERE IdConto = 'C0002'"), 1);
  // Only collection 50 is staged. Had the new collection travelled without its payment, its
  // KIncassoDoc of 1 would have tied it to the payment of C0002.
  EXPECT_EQ(Z("SELECT COUNT(*) FROM FVTMPIncassi"), 1);
  EXPECT_EQ(C("SELECT COUNT(*) FROM FVCIncassiDoc WHERE IdDispositivo = '001'"), 1);
  EXPECT_EQ(C("SELECT COUNT(*) FROM FVCIncassi WHERE IdDispositivo = '001'"), 1);
  // The documents of the same receive arrive all the same; only the payment and its collection
  // wait.
  EXPECT_EQ(Z("SELECT COUNT(*) FROM FVTMPDocumentiT WHERE IdDispositivo = '001'"), 1);
  EXPECT_EQ(C("SELECT COUNT(*) FROM FVCDocumentiT WHERE IdDispositivo = '001'"), 0);
  // The flag stays up although the documents went through: the waiting payment must bring the
  // device back in a later run.
  EXPECT_EQ(C("SELECT FlDatiDispositivoModificati FROM FVCDispositivi WHERE IdDispositivo = '001'"), 1);
  // The staging refuses a second payment under the key.
  EXPECT_THROW(ditta->ExecSQL(
                   "INSERT INTO FVTMPIncassiDoc ( IdDispositivo, KIncassoDoc, IdConto ) VALUES ( '001', 1, 'C0001' )"),
               std::exception);

  // The first payment imported: the next receive brings the second.
  ditta->ExecSQL("DELETE FROM FVTMPIncassi");
  ditta->ExecSQL("DELETE FROM FVTMPIncassiDoc");
  // Emptied so that the check for the message below looks at the second receive alone.
  lines.clear();
  TInfoDispositivo again = Info();
  m->RiceviDatiDispositivo(again);
  EXPECT_FALSE(lines.join("\n").contains("già usata")) << lines.join("\n").toStdString();
  EXPECT_EQ(Z("SELECT COUNT(*) FROM FVTMPIncassiDoc WHERE KIncassoDoc = 1 AND IdConto = 'C0001'"), 1);
  EXPECT_EQ(Z("SELECT COUNT(*) FROM FVTMPIncassi WHERE KIncassoDoc = 1 AND ImportoIncasso = 12.35"), 1);
  EXPECT_EQ(C("SELECT COUNT(*) FROM FVCIncassiDoc WHERE IdDispositivo = '001'"), 0);
  EXPECT_EQ(C("SELECT COUNT(*) FROM FVCIncassi WHERE IdDispositivo = '001'"), 0);
  EXPECT_EQ(C("SELECT FlDatiDispositivoModificati FROM FVCDispositivi WHERE IdDispositivo = '001'"), 0);
}

// The rows a filter keeps out stay in the concentrator for a later run.
TEST_P(TrasferimentoTest, AFilteredInLineDeletesOnlyWhatItCopied) {
  // Device 001 now has collections of 12.35 and 250, and 002 gets one of 300. The filter takes
  // amounts above 100 or below 0, so 250 travels and 12.35 stays. The 300 meets the filter as well
  // and is kept out by the device condition alone.
  conc.ExecSQL(
      "INSERT INTO FVCIncassi ( IdDispositivo, KIncasso, KIncassoDoc, ImportoIncasso, DsIncasso ) "
      "VALUES ( '001', 2, 2, 250, 'Incasso fattura 16' )");
  conc.ExecSQL(
      "INSERT INTO FVCIncassi ( IdDispositivo, KIncasso, KIncassoDoc, ImportoIncasso ) VALUES ( '002', 1, 1, 300 )");
  auto m = Module();
  TInfoDispositivo info = Info();
  // The parts of a line are separated by semicolons: the two tables, a column list, a part left
  // empty here, then the filter. The filter contains an OR, and AND binds more tightly in SQL, so
  // it has to be put in brackets beside the device condition in the copy as well as in the delete.
  info.ListaTabIn =
      QStringList{"FVCIncassi=FVTMPIncassi;IdDispositivo,KIncasso;;ImportoIncasso > 100 OR ImportoIncasso < 0"};
  m->RiceviDatiDispositivo(info);
  EXPECT_EQ(Z("SELECT COUNT(*) FROM FVTMPIncassi"), 1);
  EXPECT_EQ(Z("SELECT COUNT(*) FROM FVTMPIncassi WHERE KIncasso = 2 AND ImportoIncasso = 250"), 1);
  EXPECT_EQ(C("SELECT COUNT(*) FROM FVCIncassi WHERE IdDispositivo = '001'"), 1);
  EXPECT_EQ(C("SELECT COUNT(*) FROM FVCIncassi WHERE IdDispositivo = '001' AND ImportoIncasso = 12.35"), 1);
  // The filter's OR reaches no other device.
  EXPECT_EQ(C("SELECT COUNT(*) FROM FVCIncassi WHERE IdDispositivo = '002'"), 1);

  // Without a filter the row left behind follows: 12.35 joins the 250 already staged, which makes
  // 2, and the device has no collection left in the concentrator.
  TInfoDispositivo later = Info();
  later.ListaTabIn = QStringList{"FVCIncassi=FVTMPIncassi;IdDispositivo,KIncasso"};
  m->RiceviDatiDispositivo(later);
  EXPECT_EQ(Z("SELECT COUNT(*) FROM FVTMPIncassi WHERE KIncasso = 1 AND ImportoIncasso = 12.35"), 1);
  EXPECT_EQ(Z("SELECT COUNT(*) FROM FVTMPIncassi"), 2);
  EXPECT_EQ(C("SELECT COUNT(*) FROM FVCIncassi WHERE IdDispositivo = '001'"), 0);

  // Customers: only the new and changed ones travel, the office's own stay.
  conc.ExecSQL(
      "INSERT INTO FVCClienti ( IdDispositivo, IdContoTp, IdConto, IdDestinazione, FlModificato ) "
      "VALUES ( '001', 'CL', 'C0001', 0, 0 )");
  TInfoDispositivo clienti = Info();
  clienti.ListaTabIn =
      QStringList{"FVCClienti=FVTMPClienti;IdDispositivo,IdContoTp,IdConto,IdDestinazione;;FlModificato = 1"};
  m->RiceviDatiDispositivo(clienti);
  EXPECT_EQ(Z("SELECT COUNT(*) FROM FVTMPClienti"), 2);
  EXPECT_EQ(Z("SELECT COUNT(*) FROM FVTMPClienti WHERE IdConto = 'C0001'"), 0);
  // Two rows now have the flag at 0: C0002, reset after it was copied, and C0001, which had 0 from
  // the start and did not travel. The new customer is not among them, having type CN.
  EXPECT_EQ(C("SELECT COUNT(*) FROM FVCClienti WHERE IdDispositivo = '001' AND IdContoTp = 'CL' AND FlModificato = 0"),
            2);
}

// Enough rows that the receive's transaction spills to the company file and
// holds its write lock: the company connection must read nothing meanwhile.
// A failed receive leaves the log as it was.
TEST_P(TrasferimentoTest, ALargeDeviceIsReceivedAndAFailedOneLeavesNoLog) {
  constexpr int kRows = 25000;
  conc.ExecSQL(
      QString("INSERT INTO FVCDocumentiR ( IdDispositivo, KDocumentoT, KDocumentoR, NumRiga, IdProdotto, Descrizione, "
              "Quantita, Prezzo ) WITH RECURSIVE n ( k ) AS ( SELECT 3 UNION ALL SELECT k + 1 FROM n WHERE k < %1 ) "
              "SELECT '001', 1, k, k, 'VIT-M6X20', 'Vite TE M6x20 zincata, confezione da cento pezzi', 6, 0.35 FROM n")
          .arg(kRows + 2));
  ASSERT_EQ(C("SELECT COUNT(*) FROM FVCDocumentiR WHERE IdDispositivo = '001'"), kRows + 2);
  auto m = Module();
  TInfoDispositivo failing = Info();
  // The error is in the last table again, after the 25002 lines were copied, so a large
  // transaction is rolled back and not an empty one.
  failing.ListaTabIn.last() = "FVCIncassiDoc=FVTMPMancante;IdDispositivo,KIncassoDoc";
  EXPECT_THROW(m->RiceviDatiDispositivo(failing), XException);
  EXPECT_EQ(Z("SELECT COUNT(*) FROM FVTavoDocumentiR_Log"), 0);
  EXPECT_EQ(Z("SELECT COUNT(*) FROM FVTMPDocumentiR"), 0);
  EXPECT_EQ(C("SELECT COUNT(*) FROM FVCDocumentiR WHERE IdDispositivo = '001'"), kRows + 2);

  TInfoDispositivo info = Info();
  try {
    m->RiceviDatiDispositivo(info);
  } catch (const XException& e) {
    FAIL() << e.Message().toStdString() << "\n" << lines.join("\n").toStdString();
  }
  EXPECT_EQ(info.NErrori, 0) << lines.join("\n").toStdString();
  EXPECT_EQ(Z("SELECT COUNT(*) FROM FVTMPDocumentiR"), kRows + 2);
  EXPECT_EQ(Z("SELECT COUNT(*) FROM FVTavoDocumentiR_Log"), kRows + 2);
  EXPECT_EQ(C("SELECT COUNT(*) FROM FVCDocumentiR WHERE IdDispositivo = '001'"), 0);
}

// The log is part of the receive and not an extra: if it cannot be written, the documents must
// stay in the concentrator, or they would be staged with no trace in the log.
TEST_P(TrasferimentoTest, ADocumentLogFailureStopsTheReceive) {
  ditta->ExecSQL("DROP TABLE FVTavoDocumentiR_Log");
  auto m = Module();
  TInfoDispositivo info = Info();
  try {
    m->RiceviDatiDispositivo(info);
    // Reached only when the call did not throw. ADD_FAILURE records it and lets the checks below
    // run too.
    ADD_FAILURE() << "receive went on without the document log";
  } catch (const XException& e) {
    // The caller gets the message about the document log, not the text of the database error
    // behind it.
    EXPECT_EQ(e.Message(), replicamsg::kErroreLogDocumenti);
  }
  EXPECT_EQ(info.NErrori, 2);
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines.last().endsWith(": Operation aborted")) << lines.last().toStdString();
  // Neither side has moved: the document is still in the concentrator and the staging is empty.
  EXPECT_EQ(C("SELECT COUNT(*) FROM FVCDocumentiT WHERE IdDispositivo = '001'"), 1);
  EXPECT_EQ(Z("SELECT COUNT(*) FROM FVTMPDocumentiT"), 0);
}

// PostgreSQL numbers a column by identity or by a sequence default (serial);
// a generated column is the server's on both.
TEST_P(TrasferimentoTest, NumberingColumnsOfTheStagingTableAreNeverCopied) {
  // The two servers need different CREATE statements for KRiga and KSerie. KSerie is a plain
  // column on SQLite, so its value is copied there, while on PostgreSQL it is a bigserial that the
  // server numbers. KDoppio is computed on both.
  const bool sqlite = backend() == Backend::SQLite;
  ditta->ExecSQL(QString(sqlite
                             ? "CREATE TABLE FVTMPProva ( KRiga INTEGER PRIMARY KEY AUTOINCREMENT, IdDispositivo TEXT, "
                               "KIncasso INTEGER, KSerie INTEGER, "
                             : "CREATE TABLE FVTMPProva ( KRiga integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY, "
                               "IdDispositivo text, KIncasso integer, KSerie bigserial, ") +
                 "KDoppio integer GENERATED ALWAYS AS ( KIncasso * 2 ) STORED )");
  conc.ExecSQL(
      "CREATE TABLE FVCProva ( IdDispositivo varchar(3), KIncasso integer, KRiga integer, KSerie integer, KDoppio integer )");
  // The values for the columns the server fills are chosen so that a copy would show: 99 against
  // its own numbering, and 3 where 5 * 2 gives 10. PostgreSQL refuses an explicit value for an
  // identity column that is GENERATED ALWAYS, but SQLite accepts one for its AUTOINCREMENT key, so
  // there the check for 99 is what finds it.
  conc.ExecSQL(
      "INSERT INTO FVCProva ( IdDispositivo, KIncasso, KRiga, KSerie, KDoppio ) VALUES ( '001', 5, 99, 77, 3 )");
  auto m = Module();
  TInfoDispositivo info = Info();
  info.ListaTabIn = QStringList{"FVCProva=FVTMPProva;IdDispositivo,KIncasso"};
  m->RiceviDatiDispositivo(info);
  EXPECT_EQ(Z("SELECT COUNT(*) FROM FVTMPProva WHERE KIncasso = 5 AND KRiga <> 99"), 1);
  // A plain integer column of SQLite is copied; the serial one is not.
  EXPECT_EQ(Z("SELECT COUNT(*) FROM FVTMPProva WHERE KSerie = 77"), sqlite ? 1 : 0);
  EXPECT_EQ(Z("SELECT KDoppio FROM FVTMPProva"), 10);
  EXPECT_EQ(C("SELECT COUNT(*) FROM FVCProva"), 0);
}

// One receive reads each table's columns once; the next receive (also after
// a failed one) sees a column added in between.
TEST_P(TrasferimentoTest, EachReceiveLearnsTheColumnsAnew) {
  auto m = FirstReceive("FVCProva=FVTMPProva;IdDispositivo,KIncasso");
  ASSERT_FALSE(HasFailure());

  ditta->ExecSQL("ALTER TABLE FVTMPProva ADD COLUMN Nota varchar(20)");
  conc.ExecSQL("ALTER TABLE FVCProva ADD COLUMN Nota varchar(20)");
  conc.ExecSQL("INSERT INTO FVCProva ( IdDispositivo, KIncasso, Nota ) VALUES ( '001', 2, 'seconda' )");
  // The first line works and reads the tables with their new column; the second names a staging
  // table that does not exist and makes the receive fail. What was learned in that failed run must
  // not disturb the next one.
  TInfoDispositivo failing = Info();
  failing.ListaTabIn =
      QStringList{"FVCProva=FVTMPProva;IdDispositivo,KIncasso", "FVCProva=FVTMPMancante;IdDispositivo"};
  EXPECT_THROW(m->RiceviDatiDispositivo(failing), XException);
  // Row 2 had been copied when the second line failed, and the rollback put it back.
  EXPECT_EQ(C("SELECT COUNT(*) FROM FVCProva"), 1);

  TInfoDispositivo again = Info();
  again.ListaTabIn = QStringList{"FVCProva=FVTMPProva;IdDispositivo,KIncasso"};
  m->RiceviDatiDispositivo(again);
  // Checking Nota and not just the row matters: with the old column list the receive would succeed
  // and silently lose the note.
  EXPECT_EQ(Z("SELECT COUNT(*) FROM FVTMPProva WHERE KIncasso = 2 AND Nota = 'seconda'"), 1);
  EXPECT_EQ(C("SELECT COUNT(*) FROM FVCProva"), 0);
}

// The columns a receive read serve the next receives only while neither
// table changed: a change through the program's own connections or through
// another program's is seen by the next receive.
TEST_P(TrasferimentoTest, TheNextReceiveSeesAChangedTable) {
  // One change made between two receives. With ownConnections the statements run on the module's
  // two connections, otherwise on the fixture's, which to the module look like another program.
  // `company` and `concentrator` say which database gets them, and `staged` is a condition that
  // exactly one staging row must meet afterwards.
  struct Case {
    const char* name;
    bool ownConnections;
    QStringList company, concentrator;
    const char* staged;  // the second row, as the staging table holds it
  };
  // In the second case KIncasso is gone from the staging, so an insert that still names it would
  // fail. In the third the value has to arrive in KRiga. In the fourth the server numbers
  // KIncasso, so the row with 2 in the concentrator is staged with 1. PostgreSQL wants the column
  // NOT NULL before it becomes an identity, and the old rows are deleted first because the
  // numbering starts at 1.
  const QList<Case> cases{
      {"a column added by the program itself",
       true,
       {"ALTER TABLE FVTMPProva ADD COLUMN Nota varchar(20)"},
       {"ALTER TABLE FVCProva ADD COLUMN Nota varchar(20)"},
       "KIncasso = 2 AND Nota = 'seconda'"},
      {"a staging table made again without a column",
       false,
       {"DROP TABLE FVTMPProva", "CREATE TABLE FVTMPProva ( IdDispositivo varchar(3), Nota varchar(20) )"},
       {"ALTER TABLE FVCProva ADD COLUMN Nota varchar(20)"},
       "Nota = 'seconda'"},
      {"a staging column renamed",
       false,
       {"ALTER TABLE FVTMPProva RENAME COLUMN KIncasso TO KRiga"},
       {"ALTER TABLE FVCProva ADD COLUMN Nota varchar(20)", "ALTER TABLE FVCProva ADD COLUMN KRiga integer"},
       "KRiga = 20"},
      {"a staging column the server numbers now",
       false,
       backend() == Backend::SQLite
           ? QStringList{"DROP TABLE FVTMPProva",
                         "CREATE TABLE FVTMPProva ( KIncasso INTEGER PRIMARY KEY AUTOINCREMENT, "
                         "IdDispositivo varchar(3), Nota varchar(20) )"}
           : QStringList{"DELETE FROM FVTMPProva", "ALTER TABLE FVTMPProva ADD COLUMN Nota varchar(20)",
                         "ALTER TABLE FVTMPProva ALTER COLUMN KIncasso SET NOT NULL",
                         "ALTER TABLE FVTMPProva ALTER COLUMN KIncasso ADD GENERATED ALWAYS AS IDENTITY"},
       {"ALTER TABLE FVCProva ADD COLUMN Nota varchar(20)"},
       "KIncasso = 1 AND Nota = 'seconda'"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Each case starts from nothing: FirstReceive creates both tables again, and a leftover from
    // the case before would make its CREATE fail.
    ditta->ExecSQL("DROP TABLE IF EXISTS FVTMPProva");
    conc.ExecSQL("DROP TABLE IF EXISTS FVCProva");
    // Only IdDispositivo is named, because some cases take KIncasso away from the staging or hand
    // it to the server.
    const QString line = "FVCProva=FVTMPProva;IdDispositivo";
    auto m = FirstReceive(line);
    ASSERT_FALSE(HasFailure());

    for (const QString& sql : k.company) (k.ownConnections ? m->DBZT4() : *ditta).ExecSQL(sql);
    for (const QString& sql : k.concentrator) (k.ownConnections ? m->DBConcentratore() : conc).ExecSQL(sql);
    conc.ExecSQL("INSERT INTO FVCProva ( IdDispositivo, KIncasso, Nota ) VALUES ( '001', 2, 'seconda' )");
    // More than one concentrator statement marks the renamed column, the only case in which the
    // concentrator has KRiga. The 20 differs from the 2 in KIncasso, so the check tells which of
    // the two columns was copied.
    if (k.concentrator.size() > 1) conc.ExecSQL("UPDATE FVCProva SET KRiga = 20");
    TInfoDispositivo again = Info();
    again.ListaTabIn = QStringList{line};
    // An exception is recorded and the loop goes on, so one broken case does not hide the others.
    try {
      m->RiceviDatiDispositivo(again);
    } catch (const XException& e) {
      ADD_FAILURE() << e.Message().toStdString();
    }
    EXPECT_EQ(Z(QStringLiteral("SELECT COUNT(*) FROM FVTMPProva WHERE ") + QLatin1String(k.staged)), 1);
    EXPECT_EQ(C("SELECT COUNT(*) FROM FVCProva"), 0);
  }
}

TEST_P(TrasferimentoTest, RowsWrittenDuringTheReceiveAreNeverLost) {
  TXDatabase other;
  TXDemoConcentratore::ConfiguraConcentratore(*ditta, other, TXDemoConcentratore::kNomeConcentratore);
  other.Open();
  // The insert below runs inside the receive's own callback. With a timeout it would wait for a
  // lock that the receive cannot give back until the callback returns; with 0 it fails at once and
  // the receive continues.
  if (backend() == Backend::SQLite) other.ExecSQL("PRAGMA busy_timeout = 0");
  auto m = Module();
  bool written = false;
  m->SetPuntoDiPausa([&](const QString& punto) {
    if (punto != "copia FVCDocumentiR") return;
    written = other.RunIgnoringErrors([&] {
      other.ExecSQL(
          "INSERT INTO FVCDocumentiR ( IdDispositivo, KDocumentoT, KDocumentoR, NumRiga ) VALUES ( '001', 1, 9, 3 )");
    });
  });
  TInfoDispositivo info = Info();
  try {
    m->RiceviDatiDispositivo(info);
  } catch (const XException&) {
    // A server may refuse the receive instead: then nothing moved.
  }
  const long long staged = Z("SELECT COUNT(*) FROM FVTMPDocumentiR WHERE KDocumentoR = 9");
  const long long left = C("SELECT COUNT(*) FROM FVCDocumentiR WHERE KDocumentoR = 9");
  EXPECT_EQ(staged + left, written ? 1 : 0);
  // The receive as a whole is consistent: copied rows left the concentrator.
  EXPECT_EQ(Z("SELECT COUNT(*) FROM FVTMPDocumentiR WHERE KDocumentoR IN ( 1, 2 )") +
                C("SELECT COUNT(*) FROM FVCDocumentiR WHERE IdDispositivo = '001' AND KDocumentoR IN ( 1, 2 )"),
            2);
}

namespace {

// The devices' carrier on the concentrator: on its own thread and
// connection, row after row of 001, each with the device's flag in one
// transaction, until stopped.
class ConcentratorWriter {
 public:
  ConcentratorWriter(TXDatabase& conc, bool sqlite) : sqlite_(sqlite) {
    // Only the parameters are taken from `conc`, as values. A Qt database connection may be used
    // only in the thread that created it, so the writer opens its own.
    for (const char* key : {"DataBase", "HostName", "Port", "User_Name", "Password", "Catalog"})
      params_.insert(key, conc.ParamValue(key));
    // Started in the body, when every member has been constructed: Run uses the mutex, the flags
    // and the list right away.
    thread_ = std::thread([this] { Run(); });
  }
  // Needed when an ASSERT leaves the test early: destroying a std::thread that was not joined ends
  // the program.
  ~ConcentratorWriter() { Stop(); }
  void Stop() {
    stop_ = true;
    // After the first join the thread is no longer joinable, so the explicit call in the test and
    // the one in the destructor can follow each other.
    if (thread_.joinable()) thread_.join();
  }
  // Waits until `more` rows beyond those committed now are committed.
  void WaitForMore(size_t more) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The target counts from now: with 5 rows committed and `more` at 3 it waits for 8. The wait
    // also ends with `ended_`, since a writer that could not open its connection would otherwise
    // block the test for good.
    const size_t target = committed_.size() + more;
    changed_.wait(lock, [&] { return committed_.size() >= target || ended_; });
  }
  std::vector<int> Committed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return committed_;
  }
  bool Opened() const { return opened_; }

 private:
  void Run() {
    const QString name = QStringLiteral("concentrator_writer");
    {
      // The inner block exists for `c` and `q`: both must be gone before removeDatabase is called,
      // or Qt complains that the connection is still in use.
      QSqlDatabase c = QSqlDatabase::addDatabase(sqlite_ ? "QSQLITE" : "QPSQL", name);
      if (sqlite_) {
        c.setDatabaseName(params_["DataBase"]);
        // Lets the writer wait up to 20 seconds for the write lock while the receive holds it, so
        // that its insert is delayed and does not fail at once.
        c.setConnectOptions("QSQLITE_BUSY_TIMEOUT=20000");
      } else {
        c.setHostName(params_["HostName"]);
        c.setPort(params_["Port"].toInt());
        c.setUserName(params_["User_Name"]);
        c.setPassword(params_["Password"]);
        c.setDatabaseName(params_["Catalog"]);
      }
      opened_ = c.open();
      if (opened_) {
        QSqlQuery q(c);
        // On PostgreSQL the parameter "DataBase" names the schema and "Catalog" the database, so
        // the tables are found only after this setting.
        if (!sqlite_) q.exec("SET search_path TO " + params_["DataBase"]);
        for (int k = 1000; !stop_; ++k) {
          // BEGIN IMMEDIATE takes SQLite's write lock at the start, so any waiting happens there
          // and not halfway through. The chain stops at the first statement that fails, and the
          // row and the device's flag are committed together or not at all.
          const bool ok =
              q.exec(sqlite_ ? "BEGIN IMMEDIATE" : "BEGIN") &&
              q.exec(QString("INSERT INTO FVCDocumentiR ( IdDispositivo, KDocumentoT, KDocumentoR, NumRiga ) "
                             "VALUES ( '001', 1, %1, %1 )")
                         .arg(k)) &&
              q.exec("UPDATE FVCDispositivi SET FlDatiDispositivoModificati = 1 WHERE IdDispositivo = '001'") &&
              q.exec("COMMIT");
          if (!ok) {
            q.exec("ROLLBACK");
            continue;
          }
          {
            std::lock_guard<std::mutex> lock(mutex_);
            // Recorded only after the COMMIT. For a moment a row may be in the database and not
            // yet in the list, which is why the test reads the list after Stop.
            committed_.push_back(k);
            changed_.notify_all();
          }
          // A carrier writes upload by upload, not in a loop without a
          // breath: SQLite grants a lock to whoever asks when it is free.
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      }
    }
    QSqlDatabase::removeDatabase(name);
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex, so that a thread about to wait either sees it or is woken by the
    // notification.
    ended_ = true;
    changed_.notify_all();
  }

  bool sqlite_;
  QHash<QString, QString> params_;
  // stop_ and opened_ are atomic because they are read and written without the mutex; ended_ and
  // committed_ are touched only while holding it.
  std::atomic<bool> stop_{false};
  std::atomic<bool> opened_{false};
  bool ended_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> committed_;
  std::thread thread_;
};

}  // namespace

// Another connection writes rows of the device before, during and after the
// receive: the receive waits for it (SQLite) or works on one snapshot and
// tries once more on a conflict (PostgreSQL); every committed row is staged
// exactly once or still in the concentrator.
TEST_P(TrasferimentoTest, AConcurrentWriterIsWaitedFor) {
  auto m = Module();
  int tentativi = 0;
  // The module announces a second attempt under this name. Counting the calls allows the single
  // retry after a conflict and makes a longer series fail.
  m->SetPuntoDiPausa([&](const QString& punto) {
    if (punto == "nuovo tentativo") ++tentativi;
  });
  ConcentratorWriter writer(conc, backend() == Backend::SQLite);
  // At least three rows are committed before the receive begins. Together with the three awaited
  // after it this gives the minimum of 6 below, and the writer is active all the while.
  writer.WaitForMore(3);
  // Checked after the wait, which also returns when the connection could not be opened; before it,
  // the thread might not have got that far.
  ASSERT_TRUE(writer.Opened());
  TInfoDispositivo info = Info();
  try {
    m->RiceviDatiDispositivo(info);
  } catch (const XException& e) {
    ADD_FAILURE() << e.Message().toStdString();
  }
  writer.WaitForMore(3);
  writer.Stop();
  EXPECT_EQ(info.NErrori, 0) << lines.join("\n").toStdString();
  EXPECT_LE(tentativi, 1);
  const std::vector<int> committed = writer.Committed();
  ASSERT_GE(committed.size(), 6u);
  long long staged = 0;
  for (int k : committed) {
    const QVariantMap p{{"K", k}};
    const long long z = Z("SELECT COUNT(*) FROM FVTMPDocumentiR WHERE KDocumentoR = :K", p);
    const long long c = C("SELECT COUNT(*) FROM FVCDocumentiR WHERE KDocumentoR = :K", p);
    // 0 means a committed row was lost, 2 that it was copied and not deleted, or staged twice.
    EXPECT_EQ(z + c, 1) << k;
    staged += z;
  }
  // Looks from the other side: no row of the writer is staged beyond those it reported as
  // committed.
  EXPECT_EQ(Z("SELECT COUNT(*) FROM FVTMPDocumentiR WHERE KDocumentoR >= 1000"), staged);
  EXPECT_EQ(Z("SELECT COUNT(*) FROM FVTMPDocumentiR WHERE KDocumentoR IN ( 1, 2 )"), 2);
  // The three rows committed before the receive started must have been part of it; those written
  // later may still be in the concentrator.
  EXPECT_GE(staged, 3);
}

// One table is sent seven times, each step building on the state the one before left, so their
// order cannot be changed. Before each send all rows get KTrasferimento 5: a row that still has 5
// was left alone, one with 0 was written.
TEST_P(TrasferimentoTest, SendOfAnAgentTableStepByStep) {
  auto m = Module();
  const QString line = "FVCArticoli=vFVTavoDemoArticoli;3;0;IdProdotto;;";
  struct Step {
    const char* what;
    const char* company;  // statement on the company before the send
    bool total;
    const char* product;
    int present;    // the concentrator row exists
    int ktrasf;     // its KTrasferimento (5 = untouched since the step began)
    int eliminato;  // its FLRecEliminato
    int flagZT4;    // FlDatiZT4Modificati after the send
  };
  // TRP-18V shows the life of a removed row: it stays in the concentrator with FLRecEliminato 1,
  // the next send does not touch it and leaves the flag for the device at 0, and when the article
  // returns the mark goes back to 0. With a total send a removed row such as DAD-M6 is deleted
  // instead of marked.
  const Step steps[] = {
      {"new", "", false, "VIT-M6X20", 1, 0, 0, 1},
      {"unchanged", "", false, "VIT-M6X20", 1, 5, 0, 0},
      {"changed", "UPDATE Articoli SET DsProdotto = 'Vite TE M6x20 inox' WHERE IdProdotto = 'VIT-M6X20'", false,
       "VIT-M6X20", 1, 0, 0, 1},
      {"removed",
       "CREATE TABLE ArticoliTolti AS SELECT * FROM Articoli WHERE IdProdotto = 'TRP-18V';"
       "DELETE FROM Articoli WHERE IdProdotto = 'TRP-18V'",
       false, "TRP-18V", 1, 0, 1, 1},
      {"removed, next send", "", false, "TRP-18V", 1, 5, 1, 0},
      {"back again", "INSERT INTO Articoli SELECT * FROM ArticoliTolti", false, "TRP-18V", 1, 0, 0, 1},
      {"removed, total send", "DELETE FROM Articoli WHERE IdProdotto = 'DAD-M6'", true, "DAD-M6", 0, 0, 0, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // A step may have several statements, cut at each semicolon, so none of them may contain one
    // in a text. An empty string gives no statement at all.
    for (const QString& sql : QString(s.company).split(';', Qt::SkipEmptyParts)) ditta->ExecSQL(sql);
    conc.ExecSQL("UPDATE FVCArticoli SET KTrasferimento = 5");
    // Lowered before the send, so that 1 afterwards can only come from this step.
    conc.ExecSQL("UPDATE FVCDispositivi SET FlDatiZT4Modificati = 0");
    TInfoDispositivo info = Info();
    info.InvioTotale = s.total;
    TInfoTab tab;
    ASSERT_TRUE(TXReplicaConfig::RiempiInfoTabOut(line, m->DBConcentratore(), {"A1", "L1", "001", {}}, tab));
    m->EsportaTabellaAgente(tab, info);
    EXPECT_EQ(info.NErrori, 0) << lines.join("\n").toStdString();
    const QVariantMap p{{"P", QString(s.product)}};
    EXPECT_EQ(C("SELECT COUNT(*) FROM FVCArticoli WHERE IdDispositivo = '001' AND IdProdotto = :P", p), s.present);
    if (s.present) {
      EXPECT_EQ(C("SELECT KTrasferimento FROM FVCArticoli WHERE IdDispositivo = '001' AND IdProdotto = :P", p),
                s.ktrasf);
      EXPECT_EQ(C("SELECT FLRecEliminato FROM FVCArticoli WHERE IdDispositivo = '001' AND IdProdotto = :P", p),
                s.eliminato);
    }
    EXPECT_EQ(C("SELECT FlDatiZT4Modificati FROM FVCDispositivi WHERE IdDispositivo = '001'"), s.flagZT4);
    // A total send sets KTrasferimento to 0 on all rows of the device, also those that did not
    // change, so none may keep the 5.
    if (s.total) {
      EXPECT_EQ(C("SELECT COUNT(*) FROM FVCArticoli WHERE IdDispositivo = '001' AND KTrasferimento <> 0"), 0);
    }
  }
  EXPECT_EQ(
      conc.ScalarValue("SELECT DsProdotto FROM FVCArticoli WHERE IdProdotto = 'VIT-M6X20' AND IdDispositivo = '001'")
          .toString(),
      "Vite TE M6x20 inox");
  // The other devices' rows are never touched.
  EXPECT_EQ(C("SELECT COUNT(*) FROM FVCArticoli WHERE IdDispositivo = '009'"), 1);
}

TEST_P(TrasferimentoTest, ADateThatBecomesNullIsAChangeAPlainColumnIsNot) {
  const bool pg = backend() == Backend::PostgreSQL;
  // Three kinds of column are in play: text keys, a date and a number. The types differ by server
  // but give the same roles, and the send treats a date differently from a plain column when NULL
  // is involved.
  ditta->ExecSQL(QString("CREATE TABLE ListiniProva ( IdListino %1, IdProdotto %1, IdUm %1, DataFine %2, Prezzo %3 )")
                     .arg(pg ? "citext" : "TEXT COLLATE NOCASE", pg ? "timestamp" : "TIMESTAMP",
                          pg ? "numeric(19,6)" : "DECIMAL(19,6)"));
  ditta->ExecSQL(
      "INSERT INTO ListiniProva ( IdListino, IdProdotto, IdUm, DataFine, Prezzo ) VALUES ( 'L1', 'VIT-M6X20', 'NR', :D, 0.085 )",
      {{"D", QDateTime(QDate(2026, 12, 31), QTime(0, 0))}});
  auto m = Module();
  struct Step {
    const char* what;
    const char* company;
    int ktrasf;  // 5 = not updated
  };
  // The date is compared in a way that sees NULL as a value, so its loss is sent once and then
  // counts as equal. The price is compared with <>, which gives no true result when one side is
  // NULL, so the row is not updated and keeps 5.
  const Step steps[] = {
      {"first send", "", 0},
      {"date to NULL", "UPDATE ListiniProva SET DataFine = NULL", 0},
      {"NULL date again", "", 5},
      {"plain column to NULL", "UPDATE ListiniProva SET Prezzo = NULL", 5},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // Tests the first character: a step with an empty statement changes nothing in the company.
    if (*s.company) ditta->ExecSQL(s.company);
    conc.ExecSQL("UPDATE FVCListini SET KTrasferimento = 5");
    TInfoDispositivo info = Info();
    TInfoTab tab;
    ASSERT_TRUE(TXReplicaConfig::RiempiInfoTabOut("FVCListini=ListiniProva;3;0;IdListino,IdProdotto,IdUm;;",
                                                  m->DBConcentratore(), {}, tab));
    m->EsportaTabellaAgente(tab, info);
    EXPECT_EQ(info.NErrori, 0) << lines.join("\n").toStdString();
    EXPECT_EQ(C("SELECT KTrasferimento FROM FVCListini WHERE IdDispositivo = '001'"), s.ktrasf);
  }
  EXPECT_TRUE(conc.ScalarValue("SELECT DataFine FROM FVCListini WHERE IdDispositivo = '001'").isNull());
  // The concentrator still has the earlier price: a NULL in a plain column alone does not cause an
  // update.
  EXPECT_FALSE(conc.ScalarValue("SELECT Prezzo FROM FVCListini WHERE IdDispositivo = '001'").isNull());
}

// A memo that changes from NULL to a text or back is a change.
TEST_P(TrasferimentoTest, AMemoThatBecomesATextIsAChange) {
  ditta->ExecSQL("CREATE TABLE NoteProva ( IdProdotto varchar(20), Note text )");
  ditta->ExecSQL("INSERT INTO NoteProva ( IdProdotto ) VALUES ( 'VIT-M6X20' )");
  // Besides the data columns the table needs KTrasferimento and FLRecEliminato, which the send
  // writes, and IdDispositivo, which keeps the devices apart.
  conc.ExecSQL(
      "CREATE TABLE FVCNoteProva ( IdDispositivo varchar(3), IdProdotto varchar(20), Note text, "
      "KTrasferimento integer DEFAULT 0, FLRecEliminato smallint DEFAULT 0 )");
  auto m = Module();
  struct Step {
    const char* what;
    const char* company;
    int ktrasf;  // 5 = not updated
    const char* note;
  };
  // A memo is compared with NULL turned into an empty text, so NULL against "Testo nuovo" is a
  // difference in either direction. It follows that NULL and an empty memo count as equal.
  const Step steps[] = {
      {"first send", "", 0, nullptr},
      {"NULL to a text", "UPDATE NoteProva SET Note = 'Testo nuovo'", 0, "Testo nuovo"},
      {"unchanged", "", 5, "Testo nuovo"},
      {"back to NULL", "UPDATE NoteProva SET Note = NULL", 0, nullptr},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (*s.company) ditta->ExecSQL(s.company);
    conc.ExecSQL("UPDATE FVCNoteProva SET KTrasferimento = 5");
    TInfoDispositivo info = Info();
    TInfoTab tab;
    ASSERT_TRUE(
        TXReplicaConfig::RiempiInfoTabOut("FVCNoteProva=NoteProva;3;0;IdProdotto;;", m->DBConcentratore(), {}, tab));
    m->EsportaTabellaAgente(tab, info);
    EXPECT_EQ(info.NErrori, 0) << lines.join("\n").toStdString();
    EXPECT_EQ(C("SELECT KTrasferimento FROM FVCNoteProva WHERE IdDispositivo = '001'"), s.ktrasf);
    const QVariant note = conc.ScalarValue("SELECT Note FROM FVCNoteProva WHERE IdDispositivo = '001'");
    // A null pointer in the step stands for NULL expected in the column, which is not the same as
    // an empty text.
    if (s.note) {
      EXPECT_EQ(note.toString(), s.note);
    } else {
      EXPECT_TRUE(note.isNull()) << note.toString().toStdString();
    }
  }
}

TEST_P(TrasferimentoTest, OneLogRowAtATime) {
  auto m = Module();
  TInfoDispositivo info = Info();
  QSqlQuery q = conc.ExecSQL("SELECT * FROM FVCDocumentiR WHERE IdDispositivo = '001' AND KDocumentoR = 2");
  ASSERT_TRUE(q.next());
  const QSqlRecord row = q.record();
  // The record comes from the concentrator and goes to the company's log under the ID passed in.
  // The result tells whether the row was written.
  EXPECT_TRUE(m->AggiungiRigaLog(info, row, "FVTavoDocumentiR_Log", "001_000001_x"));
  EXPECT_EQ(
      Z("SELECT COUNT(*) FROM FVTavoDocumentiR_Log WHERE ID = '001_000001_x' AND KDocumentoR = 2 AND IdProdotto = 'DAD-M6'"),
      1);
  // A log table that does not exist is no exception here: the method returns false and counts one
  // error. That the count is exactly 1 also shows that the first call added none.
  EXPECT_FALSE(m->AggiungiRigaLog(info, row, "FVTavoMancante_Log", "x"));
  EXPECT_EQ(info.NErrori, 1);
}

TEST_P(TrasferimentoTest, TheDeviceSendFollowsTheAgentsKind) {
  auto m = Module();
  struct Case {
    const char* device;
    const char* agent;
    int kind;
    long long articles;
  };
  const long long articles = Z("SELECT COUNT(*) FROM Articoli");
  // With an empty article table both devices would be expected to get 0, and the test could not
  // tell the two kinds of agent apart.
  ASSERT_GT(articles, 0);
  // The agent with kind 3 gets every article, the one with kind 0 none. The device's own row and
  // its configuration do not depend on the kind, as the checks in the loop show for both.
  for (const Case& c : {Case{"001", "A1", 3, articles}, Case{"002", "A2", 0, 0}}) {
    SCOPED_TRACE(c.device);
    TInfoDispositivo info = Info(c.device, c.agent, c.kind);
    m->InviaDatiDispositivo(info);
    EXPECT_EQ(info.NErrori, 0) << lines.join("\n").toStdString();
    const QVariantMap p{{"D", QString(c.device)}};
    EXPECT_EQ(C("SELECT COUNT(*) FROM FVCArticoli WHERE IdDispositivo = :D", p), c.articles);
    // The device row and its configuration go to every device.
    EXPECT_EQ(C("SELECT COUNT(*) FROM FVCDispositivi WHERE IdDispositivo = :D AND DsDispositivo <> ''", p), 1);
    EXPECT_EQ(C("SELECT COUNT(*) FROM FVCConfigurazioneDispositivo WHERE IdDispositivo = :D", p), 2);
  }
  EXPECT_EQ(C("SELECT COUNT(*) FROM FVCListeArticoli WHERE IdDispositivo = '001' AND IdListaArticoli = 'L1'"), 3);
  // C0001, C0002 and the vans' warehouse customer C0099.
  EXPECT_EQ(C("SELECT COUNT(*) FROM FVCClienti WHERE IdDispositivo = '001' AND IdContoTp = 'CL'"), 3);
  EXPECT_EQ(C("SELECT FlDatiZT4Modificati FROM FVCDispositivi WHERE IdDispositivo = '001'"), 1);

  // The cases agree with a test on common bits: 1 and 3 share one, so the table is sent; 1 and 2
  // share none, and 0 shares none with any kind.
  const std::tuple<int, int, bool> kinds[] = {{3, 1, true}, {3, 2, true},  {1, 1, true},  {1, 2, false},
                                              {1, 3, true}, {2, 1, false}, {3, 0, false}, {0, 0, false}};
  for (const auto& [table, agent, sent] : kinds) {
    EXPECT_EQ(TFXzqvAgentiDMReplica::TabellaPerAgente(table, agent), sent) << table << "/" << agent;
  }
}

// The document numbering goes to the device only when the run asks for it.
TEST_P(TrasferimentoTest, ProtocolsOnlyWithTheProtocolSend) {
  ditta->ExecSQL("CREATE TABLE ProtProva ( FlTipoDocumento integer, Anno integer, Serie integer, Numero integer )");
  ditta->ExecSQL("INSERT INTO ProtProva VALUES ( 1, 2026, 0, 15 )");
  auto m = Module();
  const struct {
    bool protocolli;
    long long rows;
  } cases[] = {{false, 0}, {true, 1}};
  // The case without protocols comes first on purpose: after the other one the row would already
  // be in the concentrator and a count of 0 impossible. The refusal is silent, with no error
  // counted.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.protocolli);
    TInfoDispositivo info = Info();
    info.InvioProtocolli = c.protocolli;
    TInfoTab tab;
    ASSERT_TRUE(TXReplicaConfig::RiempiInfoTabOut("FVCDocumentiProt=ProtProva;3;0;FlTipoDocumento,Anno,Serie",
                                                  m->DBConcentratore(), {"A1", "L1", "001", {}}, tab));
    m->EsportaTabellaAgente(tab, info);
    EXPECT_EQ(info.NErrori, 0) << lines.join("\n").toStdString();
    EXPECT_EQ(C("SELECT COUNT(*) FROM FVCDocumentiProt WHERE IdDispositivo = '001' AND Numero = 15"), c.rows);
  }
}

// A delete-and-reload table keeps nothing of the device's old rows, not even
// as deletion marks; other devices keep theirs.
TEST_P(TrasferimentoTest, ReloadTablesAreEmptiedFirst) {
  ditta->ExecSQL("CREATE TABLE ConfProva ( IdConfigurazione varchar(40), Valore varchar(40) )");
  ditta->ExecSQL("INSERT INTO ConfProva VALUES ( 'Nuova', '1' )");
  auto m = Module();
  // The name is tried in two spellings because a table must be recognised as one to reload
  // whatever its case; otherwise it would be compared row by row like the others.
  for (const char* name : {"FVCConfigurazioni", "fvcconfigurazioni"}) {
    SCOPED_TRACE(name);
    // Clears both devices, so that the second pass does not find what the first one left.
    conc.ExecSQL("DELETE FROM FVCConfigurazioni");
    conc.ExecSQL(
        "INSERT INTO FVCConfigurazioni ( IdDispositivo, IdConfigurazione, Valore ) VALUES ( '001', 'Vecchia', 'x' )");
    conc.ExecSQL(
        "INSERT INTO FVCConfigurazioni ( IdDispositivo, IdConfigurazione, Valore ) VALUES ( '002', 'Altra', 'y' )");
    TInfoDispositivo info = Info();
    TInfoTab tab;
    ASSERT_TRUE(TXReplicaConfig::RiempiInfoTabOut(QString(name) + "=ConfProva;3;0;IdConfigurazione",
                                                  m->DBConcentratore(), {"A1", "L1", "001", {}}, tab));
    m->EsportaTabellaAgente(tab, info);
    EXPECT_EQ(info.NErrori, 0) << lines.join("\n").toStdString();
    EXPECT_EQ(conc.ScalarValue("SELECT IdConfigurazione FROM FVCConfigurazioni WHERE IdDispositivo = '001'").toString(),
              "Nuova");
    // Exactly one row: an ordinary table would still have "Vecchia", marked as deleted, next to
    // "Nuova".
    EXPECT_EQ(C("SELECT COUNT(*) FROM FVCConfigurazioni WHERE IdDispositivo = '001'"), 1);
    EXPECT_EQ(C("SELECT COUNT(*) FROM FVCConfigurazioni WHERE IdDispositivo = '002' AND IdConfigurazione = 'Altra'"),
              1);
  }
}

TEST_P(TrasferimentoTest, AMissingConcentratorTableIsAnErrorOfTheRun) {
  auto m = Module();
  TInfoDispositivo info = Info();
  // The label is set by the caller and becomes the start of the message, so the exact text below
  // depends on it.
  info.TestoEtichetta = "Riallineamento Concentratore: Dispositivo 001 ( Tabella FVCMancante )";
  TInfoTab tab;
  // The line is accepted although the table does not exist. The export notices it, counts one
  // error and returns without an exception, so a run can go on with its other tables.
  ASSERT_TRUE(TXReplicaConfig::RiempiInfoTabOut("FVCMancante=vFVTavoDemoArticoli;3;0;IdProdotto", m->DBConcentratore(),
                                                {}, tab));
  m->EsportaTabellaAgente(tab, info);
  EXPECT_EQ(info.NErrori, 1);
  EXPECT_EQ(
      lines,
      QStringList{
          "Riallineamento Concentratore: Dispositivo 001 ( Tabella FVCMancante ): non presente sul concentratore"});
}

// Goes through the two configuration tables in turn: one for the concentrator as a whole, then one
// per device, where unchanged, removed and invalid items are each handled differently. Later parts
// reuse the rows and the `info` of the earlier ones.
TEST_P(TrasferimentoTest, ConfigurationTables) {
  auto m = Module();
  TInfoDispositivo info = Info();
  m->AggiornaConfigurazioneConcentratore(info);
  m->AggiornaConfigurazioneDispositivo(info);
  ASSERT_EQ(info.NErrori, 0) << lines.join("\n").toStdString();
  auto ws = [&](const QString& id) {
    return conc.ScalarValue("SELECT Valore FROM FVCConfigurazioneWS WHERE IdConfigurazione = :Id", {{"Id", id}})
        .toString();
  };
  // The value contains a comma and an apostrophe. It must arrive whole, although commas separate
  // the items of a line and an apostrophe ends a text in SQL.
  EXPECT_EQ(ws("Messaggio"), "Buongiorno, l'agenda è aggiornata");
  EXPECT_EQ(ws("Versione"), "Agenti.Generale.Versione");
  // Besides the items of the line, the table gets the names of the tables sent and received,
  // joined by semicolons in the order of the run. These two rows are left out of the count further
  // down.
  EXPECT_EQ(ws("ElencoTabelleOut"),
            "FVCDispositivi;FVCArticoli;FVCClienti;FVCListeArticoli;FVCConfigurazioneDispositivo");
  EXPECT_EQ(ws("ElencoTabelleIn"), "FVCDocumentiT;FVCDocumentiR;FVCDocumentiD;FVCClienti;FVCIncassi;FVCIncassiDoc");
  // The column is joined into the statement because a name cannot be a bound parameter; the item's
  // id is bound.
  auto dev = [&](const QString& column, const QString& id) {
    return conc.ScalarValue(
        "SELECT " + column +
            " FROM FVCConfigurazioneDispositivo WHERE IdDispositivo = '001' AND IdConfigurazione = :Id",
        {{"Id", id}});
  };
  // The item Ditta..RagioneSociale is read from the company's own row in Ditta and stored under
  // the id DITTAD.RagioneSociale.
  EXPECT_EQ(dev("Valore", "DITTAD.RagioneSociale").toString().toStdString(),
            ditta->ScalarValue("SELECT RagioneSociale FROM Ditta WHERE IdDitta = 'DEMO'").toString().toStdString());
  EXPECT_EQ(dev("Valore", "AgentiDispositivo.Stampante").toString(), "Agenti.Dispositivo.Stampante");

  // Blanks separate the items as commas do.
  TInfoDispositivo blanks = Info();
  // The two items are separated by two blanks, so the empty piece between them must not count as
  // an item.
  blanks.TabConfigWS =
      QStringList{"FVCConfigurazioneWS=fnTavoValoreConfigurazione;Agenti.Generale.Versione  Agenti.Generale.Messaggio"};
  m->AggiornaConfigurazioneConcentratore(blanks);
  ASSERT_EQ(blanks.NErrori, 0) << lines.join("\n").toStdString();
  EXPECT_EQ(
      C("SELECT COUNT(*) FROM FVCConfigurazioneWS WHERE IdConfigurazione NOT IN ( 'ElencoTabelleOut', 'ElencoTabelleIn' )"),
      2);
  EXPECT_EQ(ws("Messaggio"), "Buongiorno, l'agenda è aggiornata");
  EXPECT_EQ(ws("Versione"), "Agenti.Generale.Versione");

  // An unchanged value is not written again; a removed item is marked, and
  // deleted with a total send.
  conc.ExecSQL("UPDATE FVCConfigurazioneDispositivo SET KTrasferimento = 5");
  // Only one of the items is left in the line. Its value is unchanged and it keeps the 5, while
  // the printer's row, no longer named, gets 0 and the deletion mark so that the device learns of
  // it.
  info.TabConfig = QStringList{"FVCConfigurazioneDispositivo=fnTavoValoreConfigurazione;Ditta..RagioneSociale"};
  m->AggiornaConfigurazioneDispositivo(info);
  EXPECT_EQ(dev("KTrasferimento", "DITTAD.RagioneSociale").toInt(), 5);
  EXPECT_EQ(dev("KTrasferimento", "AgentiDispositivo.Stampante").toInt(), 0);
  EXPECT_EQ(dev("FlRecEliminato", "AgentiDispositivo.Stampante").toInt(), 1);
  info.InvioTotale = true;
  m->AggiornaConfigurazioneDispositivo(info);
  // The total send deletes the marked row, which leaves the one item of the line.
  EXPECT_EQ(C("SELECT COUNT(*) FROM FVCConfigurazioneDispositivo WHERE IdDispositivo = '001'"), 1);

  // A missing column of Ditta and an item of two parts are errors of the step.
  for (const QString& bad :
       {QString("FVCConfigurazioneDispositivo=f;Ditta..Mancante"), QString("FVCConfigurazioneDispositivo=f;a.b")}) {
    lines.clear();
    TInfoDispositivo i = Info();
    i.TabConfig = QStringList{bad};
    m->AggiornaConfigurazioneDispositivo(i);
    EXPECT_EQ(i.NErrori, 1) << bad.toStdString();
  }
  // `lines` was emptied on each pass, so this looks at the message for "a.b", the last of the two
  // bad items.
  EXPECT_TRUE(lines.first().contains("non valida")) << lines.first().toStdString();
}

TEST_P(TrasferimentoTest, ObsoleteDevicesAndStoredProcedures) {
  auto m = Module();
  TInfoDispositivo info = Info();
  ASSERT_TRUE(m->EliminaDatiDispositiviObsoleti(info)) << lines.join("\n").toStdString();
  // Device 009 has rows in the concentrator but is not among the company's devices, so its data
  // goes from the document and article tables and from the device table itself.
  for (const QString& t : QStringList{"FVCDocumentiT", "FVCDocumentiR", "FVCArticoli", "FVCDispositivi"}) {
    EXPECT_EQ(C("SELECT COUNT(*) FROM " + t + " WHERE IdDispositivo = '009'"), 0) << t.toStdString();
  }
  EXPECT_EQ(C("SELECT COUNT(*) FROM FVCDocumentiT WHERE IdDispositivo IN ( '001', '002' )"), 2);

  ASSERT_TRUE(m->EseguiSPZT4(info)) << lines.join("\n").toStdString();
  EXPECT_EQ(Z("SELECT COUNT(*) FROM Configurazioni WHERE Modulo = 'SPZT'"), 1);
  // The missing procedure comes first and the existing one second. The row written by the earlier
  // run is deleted beforehand, so a count of 0 at the end shows that the list stops at the first
  // failure.
  info.ListaSP = QStringList{"Uno=spTavoMancante", "Due=spTavoPreparaDatiAgenti"};
  ditta->ExecSQL("DELETE FROM Configurazioni WHERE Modulo = 'SPZT'");
  EXPECT_FALSE(m->EseguiSPZT4(info));
  EXPECT_EQ(info.NErrori, 1);
  EXPECT_EQ(Z("SELECT COUNT(*) FROM Configurazioni WHERE Modulo = 'SPZT'"), 0);
}

// Runs the TEST_P tests above for the backends the macro supplies. The tests after it are plain
// TESTs: they compare text only.
TAVO_INSTANTIATE_BACKENDS(TrasferimentoTest);

// The SQL Server texts, which no server here runs.
TEST(ReplicaIstruzioniTest, SqlServerTextsAreTheSystemsOwn) {
  // "DittaDB" is put before the company's objects as DittaDB..name, the SQL Server form for an
  // object in another database under the default schema. The concentrator's tables have no prefix,
  // since the statements run there.
  const TXIstruzioniReplica s(tdbSQLServer, "DittaDB");
  // Only columns present on both sides are used, so IdDispositivo and SoloConc drop out. The names
  // match whatever their case and are written as the company spells them, IDPRODOTTO.
  // BRVRowVersion is in both lists and still left out.
  const QList<TXColonnaReplica> c{{"IdDispositivo"}, {"IdProdotto"}, {"DsProdotto"},   {"DataFine"},
                                  {"Note"},          {"SoloConc"},   {"BRVRowVersion"}};
  const QList<TXColonnaReplica> o{{"IDPRODOTTO"},
                                  {"DsProdotto"},
                                  {"DataFine", TXColonnaReplica::Data},
                                  {"Note", TXColonnaReplica::Memo},
                                  {"BRVRowVersion"}};
  const QString ex = TXReplicaConfig::IncorniciaEsclusi("");
  // The third argument of ElencoCampi picks the form: 0 lists names, 1 writes assignments, 2
  // writes the condition that finds a difference. The last two leave out the key columns, also
  // when the key has a blank before it. A semicolon at the end of a key list adds no condition,
  // and without a second alias the join condition becomes IS NULL. Quotes in a device id are
  // doubled: 0'1 becomes N'0''1'.
  const QList<std::pair<QString, QString>> cases{
      {s.ElencoCampi(c, o, 0, ex, "", "", ""), "IDPRODOTTO, DsProdotto, DataFine, Note"},
      {s.ElencoCampi(c, o, 0, ex, "O", "", ""), "O.IDPRODOTTO, O.DsProdotto, O.DataFine, O.Note"},
      {s.ElencoCampi(c, o, 1, ex, "C", "O", "IdProdotto"),
       "C.DsProdotto = O.DsProdotto, C.DataFine = O.DataFine, C.Note = O.Note"},
      {s.ElencoCampi(c, o, 2, ex, "C", "O", " IdProdotto"),
       "C.DsProdotto <> O.DsProdotto or ISNULL( C.DataFine, '') <> ISNULL( O.DataFine, '' ) or "
       "CONVERT( Nvarchar( 4000 ), ISNULL( C.Note, '')) <> CONVERT( Nvarchar( 4000 ), ISNULL( O.Note, '' ))"},
      {TXIstruzioniReplica::CondizioneJoin("IdListino;IdProdotto", "C", "O"),
       "C.IdListino = O.IdListino and C.IdProdotto = O.IdProdotto"},
      {TXIstruzioniReplica::CondizioneJoin("IdProdotto;", "O", ""), "O.IdProdotto IS NULL"},
      {s.CopiaRicezione("FVCDocumentiT", "FVTMPDocumentiT", "A, B", "0'1", "FlTipoDocumento = 2"),
       "INSERT INTO DittaDB..FVTMPDocumentiT (A, B) (SELECT A, B FROM FVCDocumentiT WHERE IdDispositivo=N'0''1' AND ( FlTipoDocumento = 2 ))"},
      {s.CopiaFirme("FVCDocumentiT", "FVTMPDocumentiT"),
       "UPDATE DittaDB..FVTMPDocumentiT SET Firma = TT.Firma FROM DittaDB..FVTMPDocumentiT T JOIN FVCDocumentiT TT ON "
       "TT.IdDispositivo = T.IdDispositivo AND TT.FlTipoDocumento = T.FlTipoDocumento AND TT.KDocumentoT = T.KDocumentoT"},
      {s.EliminaClientiNuovi("FVCClienti", "001"), "DELETE FVCClienti WHERE IdContoTp='CN' AND IdDispositivo=N'001'"},
      {s.AzzeraClientiModificati("FVCClienti", "001"),
       "UPDATE FVCClienti Set FlModificato = 0 WHERE IdContoTp='CL' AND FlModificato = 1 AND IdDispositivo=N'001'"},
      {s.AggiornaDispositivo("FVCDispositivi", "vFVTavoDispositivi", "C.A = O.A", "C.A <> O.A", "001"),
       "UPDATE C SET C.KTrasferimento = 0, C.FLRecEliminato = 0 , C.A = O.A FROM FVCDispositivi C INNER JOIN "
       "DittaDB..vFVTavoDispositivi O ON O.IdDispositivo=C.IdDispositivo AND O.IdDispositivo=N'001' WHERE C.A <> O.A"},
      {s.InserisciDispositivo("FVCDispositivi", "vFVTavoDispositivi", "A", "O.A", "001"),
       "INSERT INTO FVCDispositivi (A) SELECT O.A FROM DittaDB..vFVTavoDispositivi O LEFT JOIN FVCDispositivi C ON "
       "O.IdDispositivo=C.IdDispositivo WHERE C.IdDispositivo IS NULL AND O.IdDispositivo=N'001'"},
      {s.AggiornaAgente("FVCArticoli", "Articoli", "C.A = O.A", "C.K = O.K", " and O.X = 1", "C.A <> O.A", "001"),
       "UPDATE C SET C.KTrasferimento = 0, C.FLRecEliminato = 0 , C.A = O.A FROM FVCArticoli C INNER JOIN DittaDB..Articoli O "
       "ON C.K = O.K and O.X = 1 AND C.IdDispositivo=N'001' WHERE ( C.A <> O.A ) OR ( C.FLRecEliminato = 1 )"},
      {s.InserisciAgente("FVCArticoli", "Articoli", "K, A", "O.K, O.A", "C.K = O.K", "C.K IS NULL", " and O.X = 1",
                         "001"),
       "INSERT INTO FVCArticoli (K, A, IdDispositivo) SELECT O.K, O.A, '001' as IdDispositivo FROM DittaDB..Articoli O "
       "LEFT JOIN FVCArticoli C ON C.K = O.K AND C.IdDispositivo=N'001' WHERE C.K IS NULL and O.X = 1"},
      {s.MarcaEliminati("FVCArticoli", "Articoli", "C.K = O.K", "O.K IS NULL", "", "001"),
       "UPDATE C SET C.KTrasferimento = 0, FLRecEliminato = 1 FROM FVCArticoli C LEFT JOIN DittaDB..Articoli O ON C.K = O.K "
       "WHERE O.K IS NULL and C.IdDispositivo=N'001' and C.FLRecEliminato <> 1"},
      {s.EliminaMarcati("FVCArticoli", "001"), "DELETE FVCArticoli WHERE FLRecEliminato = 1 and IdDispositivo=N'001'"},
      {s.AzzeraTrasferimento("FVCArticoli", "001"),
       "UPDATE FVCArticoli SET KTrasferimento=0 WHERE IdDispositivo=N'001' AND KTrasferimento<>0"},
      {s.InvioTotaleDispositivo("FVCDispositivi", "001"),
       "UPDATE FVCDispositivi SET KTrasferimento=0, FlInvioTotale = 1 WHERE IdDispositivo=N'001'"},
      {s.SegnalaDatiZT4Modificati("001"), "UPDATE FVCDispositivi SET FlDatiZT4Modificati=1 WHERE IdDispositivo=N'001'"},
      {s.EliminaObsoleti("FVCArticoli"),
       "DELETE C FROM FVCArticoli C LEFT JOIN DittaDB..vFVTavoDispositivi O ON O.IdDispositivo=C.IdDispositivo WHERE O.IdDispositivo IS NULL"},
      {s.Sonda("FVCArticoli"), "SELECT TOP 1 * FROM FVCArticoli"},
  };
  // The comparison is exact, blanks included, so any change in how a statement is put together has
  // to be repeated in the table above.
  for (const auto& [got, expected] : cases) EXPECT_EQ(got.toStdString(), expected.toStdString());

  // The placeholders of a source are the device's values, as literals.
  TXDatabase sqlServer;
  // Only the kind of server is set and the connection is not opened; the kind alone decides how
  // literals are written.
  sqlServer.SetTipoDataBase(tdbSQLServer);
  TInfoTab tab;
  // [Agente] becomes N'A''1', with the apostrophe doubled, and [ListaArticoli] becomes N'L1'. The
  // replaced text is then used as the source of the insert, behind the company's prefix.
  ASSERT_TRUE(TXReplicaConfig::RiempiInfoTabOut("FVCArticoli=fnArticoliAgente([Agente],[ListaArticoli]);1;0;IdProdotto",
                                                sqlServer, {"A'1", "L1", "001", {}}, tab));
  EXPECT_EQ(
      s.InserisciAgente("FVCArticoli", tab.TabellaZT4, "K", "O.K", "C.K = O.K", "C.K IS NULL", "", "001").toStdString(),
      "INSERT INTO FVCArticoli (K, IdDispositivo) SELECT O.K, '001' as IdDispositivo FROM "
      "DittaDB..fnArticoliAgente(N'A''1',N'L1') O LEFT JOIN FVCArticoli C ON C.K = O.K AND C.IdDispositivo=N'001' "
      "WHERE C.K IS NULL");
}

// A date that becomes NULL is a difference; a plain column to or from NULL is not.
TEST(ReplicaIstruzioniTest, DifferenceConditionsOfTheOtherServers) {
  // One column of each sort: key, date, memo and plain. The key is left out of the condition. For
  // the date PostgreSQL uses IS DISTINCT FROM and SQLite IS NOT, both of which treat NULL as a
  // value; the memo turns NULL into an empty text and the plain column uses <>.
  const QList<TXColonnaReplica> c{{"IdProdotto"}, {"DataFine"}, {"Note"}, {"Ds"}};
  const QList<TXColonnaReplica> o{
      {"IdProdotto"}, {"DataFine", TXColonnaReplica::Data}, {"Note", TXColonnaReplica::Memo}, {"Ds"}};
  EXPECT_EQ(
      TXIstruzioniReplica(tdbPostgreSQL, "d").ElencoCampi(c, o, 2, ";", "C", "O", "IdProdotto").toStdString(),
      "C.DataFine IS DISTINCT FROM O.DataFine or COALESCE( C.Note, '') <> COALESCE( O.Note, '' ) or C.Ds <> O.Ds");
  EXPECT_EQ(TXIstruzioniReplica(tdbSQLite, "d").ElencoCampi(c, o, 2, ";", "C", "O", "IdProdotto").toStdString(),
            "C.DataFine IS NOT O.DataFine or COALESCE( C.Note, '') <> COALESCE( O.Note, '' ) or C.Ds <> O.Ds");
  // With an empty first alias the assigned columns stand without a prefix. PostgreSQL and SQLite
  // do not allow an alias before the column in SET, whereas the SQL Server form above writes
  // C.DsProdotto.
  EXPECT_EQ(TXIstruzioniReplica(tdbSQLite, "d").ElencoCampi(c, o, 1, ";", "", "O", "IdProdotto").toStdString(),
            "DataFine = O.DataFine, Note = O.Note, Ds = O.Ds");
}
