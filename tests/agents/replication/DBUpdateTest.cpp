/*
 * Upgrades a company database and a concentrator database through TXzqvDMDBUpdate, then compares
 * the version rows left in TavoVersione with the expected lists. The fixture opens a nearly empty
 * company database, points the updater at a folder of scripts and records the messages raised;
 * tests that need a concentrator create it themselves. Several tests first bring a database to the
 * last version, then take away objects or version rows so that part of the upgrade is due again.
 * Others hide, remove or damage a script in a private copy of the folder. The closing test opens
 * no database and inspects the list of SQL Server steps.
 */
#include "agents/replication/XzqvDMDBUpdate.h"
#include "agents/replication/XzqvSchemaDizionario.h"
#include "ReplicationTestSupport.h"
#include "support/CompanyDatabase.h"
#include "support/TestConnections.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace tavotest;
using F = TFTavoDMDBFunzioni;

namespace {

// Duplicates are kept and the query sorts the rows, so comparing the result with an expected list
// catches a missing, an extra and a repeated version alike.
QList<int> Versions(TXDatabase& db) {
  QList<int> out;
  QSqlQuery q =
      db.ExecSQL("SELECT IdVersione FROM TavoVersione WHERE IdModulo = 'TavoAgentiServer' ORDER BY IdVersione");
  while (q.next()) out << q.value(0).toInt();
  return out;
}

// Both ends are included: Range(1, 3) gives 1, 2, 3. A start above the end gives an empty list.
QList<int> Range(int from, int to) {
  QList<int> out;
  for (int i = from; i <= to; ++i) out << i;
  return out;
}

// Versions of the company's dated steps; 240613, for instance, belongs to the script
// 20240613_update.sql. The list must stay in ascending order, as Versions() returns it, and a new
// dated step needs its number here or every comparison with the full list fails.
const QList<int> kDateCompany{201010, 201011, 210115, 210218, 210714, 210831, 220630, 220720, 220830, 230623,
                              231001, 240201, 240301, 240307, 240326, 240613, 261217, 261218, 261219, 261220,
                              261221, 261222, 261223, 261224, 261225, 261226, 261227, 261228, 270101, 270102,
                              270103, 270104, 270105, 270106, 270107, 270108, 270109, 270115, 270116};
// The concentrator has its own dated steps: 231108, 240202 and 240612 occur only here, so the two
// lists can't be merged.
const QList<int> kDateConc{201010, 201011, 210115, 210831, 220630, 220720, 231001,
                           231108, 240202, 240301, 240307, 240326, 240612, 261224};

}  // namespace

// Each test gets a company database that has not been upgraded yet. A test therefore decides
// itself when the first upgrade runs, and can replace the script folder before it.
class DBUpdateTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // Skipping here leaves SetUp before db is dereferenced and keeps the test body from running,
    // so the bodies use db and ditta without a null check.
    if (!db) GTEST_SKIP();
    ditta = OpenCompany(*db);
    // No dictionary: an agents-only database, whose upgrade derived from the
    // dictionary does nothing (SchemaUpgradeTest has the company's).
    // The ERP's agents, which the module's views read.
    ditta->ExecSQL("CREATE TABLE Agenti ( IdAgente varchar(3) NOT NULL PRIMARY KEY, DsAgente varchar(50) )");
    // And the banks of accounts, which the view of step 270103 reads.
    ditta->ExecSQL(
        "CREATE TABLE BancheCliFor ( IdContoTp varchar(2), IdConto varchar(8), ProgRifBanca integer, "
        "IdBanca varchar(5), IdAgenzia varchar(5), FlPreferenziale smallint )");
    // The scripts differ by backend. Tests that alter a script call this setter again with a copy,
    // and must do so before they upgrade.
    update.SetCartellaCustom(ShippedCustomFolder(backend()));
  }

  // Creates a second database beside the company's and runs the creation script on it, but not the
  // upgrade. The script is read from the updater's current folder, so a folder set earlier counts
  // here too. The caller owns the connection.
  std::unique_ptr<TXDatabase> OpenConcentrator() {
    PrepareCompanyDatabase(*db, "conc");
    auto c = std::make_unique<TXDatabase>();
    ConfigureConnection(*c, *db, "conc");
    c->Open();
    F::EseguiScriptCreazione(*c, F::CaricaScript(update.CartellaCustom() + "Mobile/TavoServer_DBConcentratore.sql"));
    return c;
  }

  std::unique_ptr<TXDatabase> ditta;
  TXzqvDMDBUpdate update;
  // Collects the messages raised during a test. The texts pile up across several upgrades until
  // the presenter is cleared, so a count covers the whole test so far.
  RecordingMessages messages;
};

TEST_P(DBUpdateTest, AnEmptyCompanyDatabaseGetsEveryStep) {
  update.UpdateDBDitta(*ditta);
  EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
  // Twenty numbered versions followed by 39 dated ones, 59 rows in all. The numbered ones sort
  // first because the dated ones have six digits.
  EXPECT_EQ(Versions(*ditta), Range(1, 20) + kDateCompany);
  EXPECT_EQ(ditta->ScalarValue("SELECT DsVersione FROM TavoVersione WHERE IdVersione = 16").toString(),
            "Update Funzioni DB Ditta - causali documento");
  EXPECT_EQ(ditta->ScalarValue("SELECT DsVersione FROM TavoVersione WHERE IdVersione = 1").toString(),
            "Versione iniziale");

  // The columns the steps add, and objects the scripts create.
  const QList<QPair<QString, QString>> columns{
      {"FVAgenti", "UT_IdListino"},      {"FVTMPClienti", "EMailPEC"},
      {"FVTMPDocumentiT", "IdPorto"},    {"FVAgenti", "UT_IdPagamento"},
      {"FVAgenti", "UT_IdLingua"},       {"FVClienti", "UT_GiorniScadenza"},
      {"FVTMPDocumentiT", "Firma"},      {"FVTavoDocumentiT_Log", "ID"},
      {"FVTavoDocumentiT_Log", "Firma"}, {"vFVTavoDispositivi", "IdDispositivo"},
      {"vFVDispositivi", "DsAutomezzo"}};
  // EXPECT rather than ASSERT lets the loop go on, so one run reports all the missing columns by
  // table and name.
  for (const auto& [table, column] : columns) {
    EXPECT_TRUE(F::TestEsistenzaColonna(*ditta, table, column)) << (table + "." + column).toStdString();
  }
  for (const QString t : {"FVDispositivi", "FVClienti", "FVTMPDocumentiR", "FVTMPDocumentiD", "FVTMPIncassi",
                          "FVTMPIncassiDoc", "FVDocumentiElab", "FVTavoDocumentiD_Log", "FVTavoAgentiFirmeDoc",
                          "FVTMPTavoAgentiRicReintegro", "FVTavoKitProdottiR", "FVTavoImportati"}) {
    EXPECT_TRUE(F::TestEsistenzaOggettoDB(*ditta, 0, t)) << t.toStdString();
  }
  // The rows' and details' logs lose their ID index; the heads' log keeps both.
  const QString indexes =
      backend() == Backend::SQLite
          ? "SELECT lower( name ) FROM sqlite_master WHERE type = 'index' AND tbl_name LIKE 'FVTavoDocumenti%_Log' "
            "ORDER BY 1"
          : "SELECT lower( indexname ) FROM pg_indexes WHERE tablename LIKE 'fvtavodocumenti%_log' ORDER BY 1";
  // PostgreSQL folds unquoted names to lower case and its LIKE is case sensitive, hence the
  // lower-case pattern there; SQLite keeps the case as written and its LIKE ignores it for ASCII
  // letters. Lowering the names in both queries lets one expected list serve both.
  QStringList found;
  // The query lives in the loop header so that it ends with the loop and leaves no open cursor on
  // the connection for the statements that follow.
  for (QSqlQuery q = ditta->ExecSQL(indexes); q.next();) found << q.value(0).toString();
  EXPECT_EQ(found, QStringList({"ix_fvtavodocumentit_log_1", "ix_fvtavodocumentit_log_2"}));

  // Defaults of the added columns reach rows written afterwards and before.
  ditta->ExecSQL("INSERT INTO FVAgenti ( IdAgente ) VALUES ( 'A1' )");
  EXPECT_EQ(ditta->ScalarValue("SELECT UT_IdLingua FROM FVAgenti").toInt(), 0);
  EXPECT_EQ(ditta->ScalarValue("SELECT UT_IdPagamento FROM FVAgenti").toString(), "");

  // At the last version nothing runs.
  const long long rows = Count(*ditta, "SELECT COUNT(*) FROM TavoVersione");
  // A step that runs records a version row, so an unchanged row count after this second call shows
  // that none ran.
  update.UpdateDBDitta(*ditta);
  EXPECT_EQ(Count(*ditta, "SELECT COUNT(*) FROM TavoVersione"), rows);
  EXPECT_TRUE(messages.Texts().isEmpty());
}

TEST_P(DBUpdateTest, ADatedStepWithoutItsScriptRunsAtTheNextUpgrade) {
  // The tests rename, edit or delete scripts, so they work on a copy and leave the shipped folder
  // as it is for the others.
  const QString custom = CopyCustomFolder(backend(), db->folder + "/custom");
  update.SetCartellaCustom(custom);
  const QString script = custom + "Mobile/DittaScript/20240613_update.sql";
  // A rename that failed would leave the script in place and make the checks below meaningless, so
  // the test stops here.
  ASSERT_TRUE(QFile::rename(script, script + ".off"));
  update.UpdateDBDitta(*ditta);
  // A dated step whose script can't be found leaves no version row, and the step before it keeps
  // its own.
  EXPECT_FALSE(F::TestVersione(*ditta, "TavoAgentiServer", 240613));
  EXPECT_TRUE(F::TestVersione(*ditta, "TavoAgentiServer", 240326));

  // Asserted because the next line reads element 0, which an empty list does not have.
  ASSERT_EQ(messages.Texts().size(), 1);
  EXPECT_TRUE(messages.Texts()[0].contains("240613")) << messages.Texts()[0].toStdString();

  ASSERT_TRUE(QFile::rename(script + ".off", script));
  // With the script back, the step runs although an earlier upgrade passed it by, and the list
  // ends up the same as after an undisturbed upgrade.
  update.UpdateDBDitta(*ditta);
  EXPECT_TRUE(F::TestVersione(*ditta, "TavoAgentiServer", 240613));
  EXPECT_EQ(Versions(*ditta), Range(1, 20) + kDateCompany);
}

// A company made before the refused collections were kept: the dated step
// adds both tables and the data already there stays.
TEST_P(DBUpdateTest, AnOlderCompanyGainsTheRefusedCollectionsTablesAndKeepsItsData) {
  update.UpdateDBDitta(*ditta);
  ditta->ExecSQL("DROP TABLE FVIncassiRifiutatiDoc");
  ditta->ExecSQL("DROP TABLE FVIncassiRifiutati");
  // Leaves a gap at 261228 while higher versions such as 270101 stay recorded. A dated step is due
  // when its own row is missing, not when its number exceeds the highest one, so this alone makes
  // it run again.
  ditta->ExecSQL("DELETE FROM TavoVersione WHERE IdModulo = 'TavoAgentiServer' AND IdVersione = 261228");
  // The doubled quote is SQL escaping: the stored text is l'incasso, which is compared after the
  // upgrade. The row goes in before the step runs, so it stands for data the company already had.
  ditta->ExecSQL(
      "INSERT INTO FVTMPIncassi ( IdDispositivo, KIncasso, KIncassoDoc, DsIncasso ) VALUES ( '001', 7, 7, "
      "'l''incasso' )");
  update.UpdateDBDitta(*ditta);
  EXPECT_EQ(Versions(*ditta), Range(1, 20) + kDateCompany);
  EXPECT_EQ(ditta->ScalarValue("SELECT DsIncasso FROM FVTMPIncassi WHERE KIncasso = 7").toString(), "l'incasso");
  // These inserts name columns the recreated tables must have; without one of them ExecSQL would
  // throw and fail the test.
  ditta->ExecSQL(
      "INSERT INTO FVIncassiRifiutati ( IdDispositivo, KIncasso, Motivo, FlGestito ) VALUES ( '001', 7, "
      "'Scadenza non indicata', 0 )");
  ditta->ExecSQL("INSERT INTO FVIncassiRifiutatiDoc ( IdDispositivo, KIncassoDoc, Note ) VALUES ( '001', 7, 'x' )");
  // The join pairs KIncassoDoc with KIncasso. Both inserts use device 001 and key 7, so exactly
  // one pair is found.
  EXPECT_EQ(ditta
                ->ScalarValue("SELECT COUNT(*) FROM FVIncassiRifiutati r JOIN FVIncassiRifiutatiDoc d ON "
                              "d.IdDispositivo = r.IdDispositivo AND d.KIncassoDoc = r.KIncasso")
                .toInt(),
            1);
  EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("|").toStdString();
}

// A company whose refused collections point at their payment by device and
// payment key alone: the upgrade gives each refused collection the columns of
// its payment, once, and a second run changes nothing.
TEST_P(DBUpdateTest, RefusedCollectionsOfAnOlderCompanyGetTheirOwnPayment) {
  update.UpdateDBDitta(*ditta);
  // Takes the table back to its older shape. Each column has its own ALTER TABLE because SQLite
  // drops one column per statement.
  for (const char* c : {"IdConto", "NumDocIncasso", "DataIncasso", "ImportoAssegno", "Note"})
    ditta->ExecSQL(QString("ALTER TABLE FVIncassiRifiutati DROP COLUMN %1").arg(c));
  ditta->ExecSQL("DELETE FROM TavoVersione WHERE IdModulo = 'TavoAgentiServer' AND IdVersione = 270108");
  // Refused collections 31 and 32 share payment key 3, so the step has to give both the values of
  // the same payment row.
  for (int k : {31, 32})
    ditta->ExecSQL(
        "INSERT INTO FVIncassiRifiutati ( IdDispositivo, KIncasso, KIncassoDoc, Motivo, FlGestito ) VALUES ( "
        "'001', :k, 3, 'Documento già contabilizzato', 0 )",
        {{"k", k}});
  // Collection 40 points at payment 4, for which no row is inserted: the case where the step finds
  // nothing to copy.
  ditta->ExecSQL(
      "INSERT INTO FVIncassiRifiutati ( IdDispositivo, KIncasso, KIncassoDoc, Motivo, FlGestito ) VALUES ( "
      "'001', 40, 4, 'Scadenza non indicata', 0 )");
  // The quote and the trailing blank in Note, the time of day and the decimal amount are there to
  // show that the values are copied without being trimmed or rounded.
  ditta->ExecSQL(
      "INSERT INTO FVIncassiRifiutatiDoc ( IdDispositivo, KIncassoDoc, IdConto, NumDocIncasso, DataIncasso, "
      "ImportoAssegno, Note ) VALUES ( '001', 3, 'C0001', 'R-3', :d, 12.5, 'l''assegno ' )",
      {{"d", QDateTime(QDate(2026, 3, 1), QTime(10, 0))}});
  update.UpdateDBDitta(*ditta);
  EXPECT_EQ(Versions(*ditta), Range(1, 20) + kDateCompany);
  EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("|").toStdString();
  const auto row = [&](int k) {
    QSqlQuery q = ditta->ExecSQL(
        "SELECT IdConto, NumDocIncasso, DataIncasso, ImportoAssegno, Note FROM "
        "FVIncassiRifiutati WHERE IdDispositivo = '001' AND KIncasso = :k",
        {{"k", k}});
    QStringList out;
    if (q.next())
      out << q.value(0).toString() << q.value(1).toString() << q.value(2).toDateTime().toString(Qt::ISODate)
          << QString::number(q.value(3).toDouble()) << q.value(4).toString();
    return out;
  };
  // The payment stored above as the row helper shows it: 1 March 2026 at 10:00 becomes
  // 2026-03-01T10:00:00, and the trailing blank of the note remains.
  const QStringList payment{"C0001", "R-3", "2026-03-01T10:00:00", "12.5", "l'assegno "};
  EXPECT_EQ(row(31), payment);
  EXPECT_EQ(row(32), payment);
  EXPECT_EQ(row(40).value(0), "");  // no payment kept: nothing to copy
  // Again: the rows keep what they have.
  ditta->ExecSQL("UPDATE FVIncassiRifiutatiDoc SET IdConto = 'C0009'");
  // Makes step 270108 due again on a table that already has the columns. The source payment now
  // says C0009, so a second copy would be visible in row 31, which must still say C0001.
  ditta->ExecSQL("DELETE FROM TavoVersione WHERE IdModulo = 'TavoAgentiServer' AND IdVersione = 270108");
  update.UpdateDBDitta(*ditta);
  EXPECT_EQ(row(31), payment);
}

// A company staged under the earlier index: an exact copy of a payment goes,
// then the key refuses a second payment under a staged device key. Two
// different payments under one key fail the step, which runs again once the
// office settled them.
TEST_P(DBUpdateTest, StagedPaymentsOfAnOlderCompanyGetTheirUniqueKey) {
  update.UpdateDBDitta(*ditta);
  // The unique index has to go before the inserts below, which would otherwise be refused.
  ditta->ExecSQL("DROP INDEX UX_FVTMPIncassiDoc");
  ditta->ExecSQL("DELETE FROM TavoVersione WHERE IdModulo = 'TavoAgentiServer' AND IdVersione = 270115");
  const QString insert =
      "INSERT INTO FVTMPIncassiDoc ( IdDispositivo, KIncassoDoc, IdConto, NumDocIncasso, Note ) "
      "VALUES ( '001', :k, :c, 'R1', 'nota' )";
  // The loop visits the same code twice on purpose: key 1 gets two identical rows, which the step
  // can reduce to one by itself.
  for (const char* c : {"C0001", "C0001"}) ditta->ExecSQL(insert, {{"k", 1}, {"c", c}});
  // Key 2 gets two rows that differ in IdConto, so neither is a copy of the other and the step
  // can't choose between them.
  for (const char* c : {"C0001", "C0002"}) ditta->ExecSQL(insert, {{"k", 2}, {"c", c}});
  update.UpdateDBDitta(*ditta);
  // Two different payments under one key: the step stops whole, the exact
  // copies of key 1 included, and says so.
  EXPECT_FALSE(F::TestVersione(*ditta, "TavoAgentiServer", 270115));
  // Taken alone, key 1 could have been settled. Both rows are still there, so the removal was
  // undone together with the rest of the failed step.
  EXPECT_EQ(ditta->ScalarValue("SELECT COUNT(*) FROM FVTMPIncassiDoc WHERE KIncassoDoc = 1").toInt(), 2);
  EXPECT_EQ(ditta->ScalarValue("SELECT COUNT(*) FROM FVTMPIncassiDoc WHERE KIncassoDoc = 2").toInt(), 2);
  ASSERT_FALSE(messages.Texts().isEmpty());
  EXPECT_TRUE(messages.Texts().join("|").contains("270115")) << messages.Texts().join("|").toStdString();

  // Settles only key 2, as the office would. The two copies under key 1 are left for the step to
  // reduce.
  ditta->ExecSQL("DELETE FROM FVTMPIncassiDoc WHERE KIncassoDoc = 2 AND IdConto = 'C0002'");
  // Drops the messages of the failed run, so that the emptiness check below speaks for the next
  // upgrade alone.
  messages.presenter->Clear();
  update.UpdateDBDitta(*ditta);
  EXPECT_TRUE(F::TestVersione(*ditta, "TavoAgentiServer", 270115));
  EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("|").toStdString();
  // The account C0003 is new, so this row is no copy of the staged one; it is refused because
  // device 001 and key 1 are already taken.
  EXPECT_THROW(ditta->ExecSQL(insert, {{"k", 1}, {"c", "C0003"}}), std::exception);
  // Four rows were inserted, the test deleted one and the step removed one copy, which leaves one
  // row for each key.
  EXPECT_EQ(ditta->ScalarValue("SELECT COUNT(*) FROM FVTMPIncassiDoc").toInt(), 2);
}

// A numbered step that fails is reported and not recorded; the upgrade stops
// there (the later steps build on it) and the step runs again next time,
// its columns added by the first attempt taken as done.
TEST_P(DBUpdateTest, AFailingNumberedStepIsNotRecordedAndRunsAgain) {
  const QString custom = CopyCustomFolder(backend(), db->folder + "/custom");
  update.SetCartellaCustom(custom);
  const QString script = custom + "Mobile/DittaScript/20200831_update.SQL";
  // Keeps the path TrovaFile returns, so that moving the file away and back uses exactly the name
  // it has on disk, whatever its letter case.
  const QString found = F::TrovaFile(custom + "Mobile/DittaScript/", "20200831_update.SQL");
  ASSERT_FALSE(found.isEmpty());
  ASSERT_TRUE(QFile::rename(found, script + ".off"));
  update.UpdateDBDitta(*ditta);
  // Neither 20 nor any dated version is there: a failing numbered step ends the whole upgrade,
  // whereas a failing dated step lets later ones run.
  EXPECT_EQ(Versions(*ditta), Range(1, 19));
  // The step is all or nothing: its column went back with it.
  EXPECT_FALSE(F::TestEsistenzaColonna(*ditta, "FVTMPDocumentiT", "Firma"));
  ASSERT_EQ(messages.Texts().size(), 1);
  EXPECT_TRUE(messages.Texts()[0].contains("Dati Firma Documenti")) << messages.Texts()[0].toStdString();

  ASSERT_TRUE(QFile::rename(script + ".off", found));
  update.UpdateDBDitta(*ditta);
  // The recorder was not cleared, so the one message is that of the first attempt and this upgrade
  // added none.
  EXPECT_EQ(messages.Texts().size(), 1) << messages.Texts().join("\n").toStdString();
  // At version 19 the step listed under 19 runs once more, as for any
  // database at that version.
  EXPECT_EQ(Versions(*ditta), Range(1, 21) + kDateCompany);
}

TEST_P(DBUpdateTest, AFailingOnSuccessScriptIsRetried) {
  const QString custom = CopyCustomFolder(backend(), db->folder + "/custom");
  update.SetCartellaCustom(custom);
  // Append keeps the shipped batches and puts a failing one after them, so the script is found and
  // starts but does not end well.
  QFile broken(custom + "Mobile/DittaScript/20240307_update.sql");
  ASSERT_TRUE(broken.open(QIODevice::Append));
  broken.write("SELECT * FROM NonEsiste\nGO\n");
  // Closing flushes the added text to disk before the updater reads the file.
  broken.close();
  update.UpdateDBDitta(*ditta);
  // The failing batch, then the step left to do.
  ASSERT_EQ(messages.Texts().size(), 2);
  EXPECT_TRUE(messages.Texts()[1].contains("240307")) << messages.Texts()[1].toStdString();
  // The failed script leaves no row for its own version, yet 240613 is recorded: dated steps don't
  // wait for one another.
  EXPECT_FALSE(F::TestVersione(*ditta, "TavoAgentiServer", 240307));
  EXPECT_TRUE(F::TestVersione(*ditta, "TavoAgentiServer", 240613));
}

TEST_P(DBUpdateTest, ACompanyAtVersion15RunsTheStepListedUnder16) {
  update.UpdateDBDitta(*ditta);
  // Every dated version is above 15 too, so this removes them along with 16 to 20. The upgrade
  // then repeats all those steps on a schema that already holds their results, which they have to
  // tolerate.
  ditta->ExecSQL("DELETE FROM TavoVersione WHERE IdVersione > 15");
  update.UpdateDBDitta(*ditta);
  EXPECT_EQ(Versions(*ditta), Range(1, 20) + kDateCompany);
}

TEST_P(DBUpdateTest, AMissingBaseScriptRollsBackAndRaises) {
  const QString custom = CopyCustomFolder(backend(), db->folder + "/custom");
  update.SetCartellaCustom(custom);
  ASSERT_TRUE(QFile::remove(custom + "Mobile/DittaScript/01_TavoServer_OggettiServer.sql"));
  // A missing base script raises an exception, unlike a missing dated script, which only gives a
  // message and leaves its step for later.
  EXPECT_THROW(update.UpdateDBDitta(*ditta), XException);
  EXPECT_FALSE(ditta->InTransaction());
  EXPECT_FALSE(F::TestEsistenzaOggettoDB(*ditta, 0, "FVTavoAgentiDispositivi"));
  // Even the version table is gone, so it is created inside the same transaction as the base
  // objects and a failed first upgrade leaves nothing half made.
  EXPECT_FALSE(F::TestEsistenzaOggettoDB(*ditta, 0, "TavoVersione"));
}

TEST_P(DBUpdateTest, TheConcentratorGetsItsOwnSteps) {
  auto conc = OpenConcentrator();
  // Checked before any upgrade, so these tables can only come from the creation script.
  for (const QString t : {"FVCDispositivi", "FVCDocumentiT", "FVCDocumentiR", "FVCDocumentiD", "FVCClienti",
                          "FVCConfigurazioni", "LogExport", "TavoLogImportExport", "Prenotazioni", "FVCArticoli",
                          "FVCScadenze", "FVCIncassi", "FVCContatti", "FVCAgenti"}) {
    EXPECT_TRUE(F::TestEsistenzaOggettoDB(*conc, 0, t)) << t.toStdString();
  }
  update.UpdateDBConcentratore(*conc);
  EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
  // Versions 2 to 13 are twelve numbers, as many as the concentrator's numbered steps counted in
  // the closing test.
  EXPECT_EQ(Versions(*conc), QList<int>{1} + Range(2, 13) + kDateConc);
  const QList<QPair<QString, QString>> columns{
      {"FVCDispositivi", "IdListino"},        {"FVCClienti", "EMailPEC"},     {"FVCDocumentiT", "IdPorto"},
      {"FVCDispositivi", "IdPagamento"},      {"FVCDispositivi", "IdLingua"}, {"FVCClienti", "IdPorto"},
      {"FVCClienti", "GiorniTolleranzaScad"}, {"FVCDocumentiT", "Firma"}};
  for (const auto& [table, column] : columns) {
    EXPECT_TRUE(F::TestEsistenzaColonna(*conc, table, column)) << (table + "." + column).toStdString();
  }
  // The company database is untouched by the concentrator's upgrade.
  EXPECT_FALSE(F::TestEsistenzaOggettoDB(*ditta, 0, "TavoVersione"));
  const long long rows = Count(*conc, "SELECT COUNT(*) FROM TavoVersione");
  update.UpdateDBConcentratore(*conc);
  EXPECT_EQ(Count(*conc, "SELECT COUNT(*) FROM TavoVersione"), rows);
}

// A concentrator of an earlier release lacking a table, an index and
// columns of the creation script gets them back with its rows; a second
// upgrade runs nothing.
TEST_P(DBUpdateTest, AnOlderConcentratorGainsTheTablesAndColumnsOfTheCreationScript) {
  auto conc = OpenConcentrator();
  update.UpdateDBConcentratore(*conc);
  // Snapshot of the schema after a complete upgrade; it is the reference the repaired database
  // must match.
  const TXSchemaDatabase fresh = LeggiSchemaDatabase(*conc);
  // No version row is deleted in this test, so the recorded versions still look complete. What is
  // missing can only be noticed by comparing the database with the creation script.
  conc->ExecSQL("DROP TABLE TavoLogImportExport");
  conc->ExecSQL("DROP INDEX IX_FVCDocumentiR_1");
  // Inserted before the columns are dropped, so the row has to live through both the loss of
  // DsAgente and its return.
  conc->ExecSQL("INSERT INTO FVCAgenti ( IdDispositivo, IdAgente ) VALUES ( '001', 'A1' )");
  for (const char* c : {"DsAgente", "IdCap"}) conc->ExecSQL(QString("ALTER TABLE FVCAgenti DROP COLUMN %1").arg(c));
  const QStringList lines = F::CaricaScript(update.CartellaCustom() + "Mobile/TavoServer_DBConcentratore.sql");
  // The first pass repairs the schema; the second must find it complete and leave it alone. The
  // pass number is printed with a failure.
  for (int run = 0; run < 2; ++run) {
    update.UpdateDBConcentratore(*conc);
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
    const TXSchemaDatabase got = LeggiSchemaDatabase(*conc);
    EXPECT_EQ(got.colonne, fresh.colonne) << run;
    EXPECT_EQ(got.indici, fresh.indici) << run;
    EXPECT_EQ(got.chiavePrimaria, fresh.chiavePrimaria) << run;
  }
  // An empty list of statements means that the script asks for nothing the database lacks.
  EXPECT_TRUE(AllineaSchemaScript(*conc, lines).istruzioni.isEmpty());
  // The row stayed and the added text column took the script's default.
  EXPECT_EQ(Count(*conc, "SELECT COUNT(*) FROM FVCAgenti WHERE IdAgente = 'A1' AND DsAgente = ''"), 1);
}

TEST_P(DBUpdateTest, TheCompanyTablesHoldWhatTheConcentratorSends) {
  update.UpdateDBDitta(*ditta);
  auto conc = OpenConcentrator();
  update.UpdateDBConcentratore(*conc);
  // Names are lowered because the backends may return them in different case, and the lists below
  // are compared as plain text.
  auto columns = [](TXDatabase& d, const QString& table) {
    QStringList list;
    d.GetFieldNames(table, list);
    for (QString& c : list) c = c.toLower();
    return list;
  };
  // Columns that the staging tables may lack. The log tables get no such exemption: the loop looks
  // for every sent column there.
  const QStringList bookkeeping{"ktrasferimento", "flreceliminato", "flinviototale", "brvrowversion"};
  for (const QString kind : {"T", "R", "D"}) {
    const QStringList sent = columns(*conc, "FVCDocumenti" + kind);
    // With an empty list the inner loop would check nothing and the test would pass without
    // meaning.
    ASSERT_FALSE(sent.isEmpty());
    const QStringList staged = columns(*ditta, "FVTMPDocumenti" + kind);
    const QStringList logged = columns(*ditta, "FVTavoDocumenti" + kind + "_Log");
    EXPECT_TRUE(logged.contains("id"));
    for (const QString& c : sent) {
      EXPECT_TRUE(logged.contains(c)) << (kind + ": " + c).toStdString();
      if (!bookkeeping.contains(c)) {
        EXPECT_TRUE(staged.contains(c)) << (kind + ": " + c).toStdString();
      }
    }
  }
}

TEST_P(DBUpdateTest, TheCreationScriptStopsAtTheFirstFailingBatch) {
  // Prepares a bare database instead of calling OpenConcentrator, which would already run a
  // creation script.
  PrepareCompanyDatabase(*db, "conc");
  TXDatabase c;
  ConfigureConnection(c, *db, "conc");
  c.Open();
  c.ExecSQL("CREATE TABLE T ( N integer )");
  EXPECT_THROW(F::EseguiScriptCreazione(c, {"INSERT INTO T ( N ) VALUES ( 1 )", "GO", "SELECT * FROM NonEsiste", "GO",
                                            "INSERT INTO T ( N ) VALUES ( 2 )"}),
               EXSQLError);
  // The first batch stays committed, the second fails and the third is never reached. One row
  // therefore means no rollback and no carrying on.
  EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM T"), 1);
}

// Supplies the backends on which the TEST_P cases run; the plain TEST below stays outside and runs
// once.
TAVO_INSTANTIATE_BACKENDS(DBUpdateTest);

TEST(DBUpdateSteps, TheSqlServerStatementsAreTheSystemsOwn) {
  const auto steps = TXzqvDMDBUpdate::PassiNumeratiDitta(tdbSQLServer);
  // Asserted because steps are read by index further down.
  ASSERT_EQ(steps.size(), 19);
  QStringList all;
  for (const auto& s : steps)
    for (const auto& a : s.azioni) all << a.testo;
  // The texts are compared whole, so brackets, letter case and even the trailing blank after int
  // have to match.
  for (
      const QString expected :
      {"ALTER TABLE FVTMPIncassi ALTER COLUMN NumDocumento nvarchar(20)",
       "ALTER TABLE FVTMPClienti ADD EMailPEC nvarchar(80)", "ALTER TABLE FVTMPDocumentiT ADD IdPorto nvarchar(3)",
       "ALTER TABLE FVTMPDocumentiR ALTER COLUMN NumRiga int ",
       "ALTER TABLE FVClienti ADD [UT_GiorniScadenza] [smallint] NULL", "ALTER TABLE FVTMPDocumentiT ADD Firma IMAGE",
       "ALTER TABLE [dbo].[FVAgenti] WITH NOCHECK ADD CONSTRAINT [DF_FVAgenti_UT_IdPagamento] DEFAULT( N'' ) FOR [UT_IdPagamento]"}) {
    EXPECT_TRUE(all.contains(expected)) << expected.toStdString();
  }
  // The fixed version is the index plus 2 for these two steps: steps[0] holds 2 and steps[3] holds
  // 5. From steps[4], which holds 0 and not 6, this relation no longer applies.
  EXPECT_EQ(steps[0].versioneFissa, 2);
  EXPECT_EQ(steps[3].versioneFissa, 5);
  EXPECT_EQ(steps[4].versioneFissa, 0);
  EXPECT_EQ(TXzqvDMDBUpdate::PassiNumeratiConcentratore(tdbSQLServer).size(), 12);
}
