// The company upgrade of the replication program, interrupted: the program
// as a child process, killed (SIGKILL) while it waits at a pause point of
// the upgrade (between phases and inside a step's transaction), then run
// again: the company opens and ends with the schema of a fresh one and every
// row. And a user's object in the way of the upgrade: exit 1 with one line,
// nothing realigned, and the next run completes once it is gone.
#include "ReplicaFixture.h"

#include "support/CompanyDatabase.h"

#include "agents/replication/ReplicationTestSupport.h"
#include "agents/replication/XzqvSchemaDizionario.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <csignal>

namespace tavotest {
namespace {

struct Result {
  int exitCode = -1;
  QString out;
  QString err;
};

class ReplicaUpgradeTest : public ReplicaFixture {
 protected:
  // The company as this release's upgrade leaves it: the fresh schema.
  const DatabaseTemplate& Template() const override { return UpgradedCompanyTemplate(); }

  Result Run() const {
    QProcess process;
    process.setProcessEnvironment(ChildEnvironment());
    process.start(QStringLiteral(TAVO_REPLICA_PROGRAM), {"DEMO", "1"});
    EXPECT_TRUE(process.waitForFinished(180000)) << "the program did not end";
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
  }

  // A run started and waiting where the upgrade reaches `point`.
  void StartPaused(QProcess& process, const QString& point) const {
    QProcessEnvironment env = ChildEnvironment();
    env.insert("TAVO_REPLICA_PAUSA", point);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TAVO_REPLICA_PROGRAM), {"DEMO", "1"});
    QByteArray out;
    QElapsedTimer wait;
    wait.start();
    const QByteArray mark = "PAUSA " + point.toUtf8();
    while (!out.contains(mark) && wait.elapsed() < 180000 && process.state() != QProcess::NotRunning) {
      process.waitForReadyRead(200);
      out += process.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains(mark)) << out.toStdString() << process.readAllStandardError().toStdString();
  }

  // A run killed where the upgrade reaches `point`.
  void RunKilledAt(const QString& point) const {
    QProcess process;
    StartPaused(process, point);
    if (testing::Test::HasFatalFailure()) return;
    ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
  }

  QStringList Rows(const QString& sql) const {
    QStringList out;
    QSqlQuery q = company->ExecSQL(sql);
    while (q.next()) {
      QStringList values;
      for (int i = 0; i < q.record().count(); ++i) values << q.value(i).toString();
      out << values.join('|');
    }
    return out;
  }

  // The tables with the rows this case looks at, in their current form.
  QHash<QString, QStringList> Data() const {
    return {
        {"FattureCliTot",
         Rows("SELECT KFattCliT, TipoRecord, Progressivo, Codice, CAST( Importo1 * 1000 AS INTEGER ) FROM "
              "FattureCliTot "
              "ORDER BY 1, 2, 3")},
        {"CLVMovMagazzinoT", Rows("SELECT KMagT, Esercizio, Protocollo FROM CLVMovMagazzinoT ORDER BY 1")},
        {"FVIncassiRifiutati", Rows("SELECT IdDispositivo, KIncasso, IdConto, NumDocIncasso, CAST( "
                                    "ImportoAssegno * 100 AS INTEGER ), Note FROM FVIncassiRifiutati ORDER BY 1, 2")},
        {"Clienti", Rows("SELECT IdConto FROM Clienti ORDER BY 1")},
        {"Articoli", Rows("SELECT IdProdotto FROM Articoli ORDER BY 1")}};
  }

  // Rows in the tables the earlier release changes.
  void Seed() const {
    company->ExecSQL(
        "INSERT INTO FattureCliTot ( KFattCliT, TipoRecord, Progressivo, Codice, Importo1 ) VALUES "
        "( 1, 'IVA', 1, '22', 100.125 ), ( 1, 'IVA', 2, '10', 20.5 ), ( 2, 'IVA', 1, '22', 3 )");
    company->ExecSQL(
        "INSERT INTO CLVMovMagazzinoT ( KMagT, Esercizio, Protocollo ) VALUES ( 1, 2026, 5 ), ( 2, 2026, 6 )");
    company->ExecSQL(
        "INSERT INTO FVIncassiRifiutatiDoc ( IdDispositivo, KIncassoDoc, IdConto, NumDocIncasso, ImportoAssegno, Note ) "
        "VALUES ( '001', 7, 'C0001', 'A12', 55.5, 'assegno' )");
    company->ExecSQL(
        "INSERT INTO FVIncassiRifiutati ( IdDispositivo, KIncasso, KIncassoDoc, ImportoIncasso, Motivo ) VALUES "
        "( '001', 1, 7, 55.5, 'doppio' ), ( '001', 2, 8, 10, 'senza documento' )");
  }

  // The company as the releases of 2026-12-17/18 left it: the steps since
  // then unrecorded, the refused collections without their payment's
  // columns, a dictionary column and index and a table missing, the totals
  // keyed by code without their number and the system views of an earlier
  // digest.
  void Older() const {
    const bool sqlite = backend() == Backend::SQLite;
    company->StartTransaction();
    company->ExecSQL(
        "DELETE FROM TavoVersione WHERE ( IdModulo = 'TavoAgentiServer' AND IdVersione > 261218 ) "
        "OR IdModulo = 'TavoOggettiDB'");
    for (const char* c : {"IdConto", "NumDocIncasso", "DataIncasso", "ImportoAssegno", "Note"})
      company->ExecSQL(QString("ALTER TABLE FVIncassiRifiutati DROP COLUMN %1").arg(c));
    company->ExecSQL("DROP INDEX IDXCLVMovMagazzinoT2");
    company->ExecSQL("ALTER TABLE CLVMovMagazzinoT DROP COLUMN AnnoCompetenza");
    company->ExecSQL("DROP TABLE TileValues");
    // The totals keyed by code, without their number: the table made again
    // so (as before 2026-12-17).
    const QString columns =
        "KFattCliT, TipoRecord, Codice, Importo1, Importo2, Importo3, Controvalore1, "
        "Controvalore2, Controvalore3, Data, NumRata, DataInizio, DataFine";
    company->ExecSQL("CREATE TABLE xprev AS SELECT * FROM FattureCliTot");
    company->ExecSQL("DROP TABLE FattureCliTot");
    const QString text = sqlite ? "TEXT COLLATE NOCASE" : "citext";
    const QString number = sqlite ? "DECIMAL(18,6)" : "numeric(18,6)";
    const QString date = sqlite ? "TIMESTAMP" : "timestamp";
    company->ExecSQL(QString("CREATE TABLE FattureCliTot ( KFattCliT INTEGER NOT NULL, TipoRecord %1 NOT NULL, "
                             "Codice %1 NOT NULL, Importo1 %2 DEFAULT 0, Importo2 %2 "
                             "DEFAULT 0, Importo3 %2 DEFAULT 0, Controvalore1 %2 DEFAULT 0, Controvalore2 %2 DEFAULT "
                             "0, Controvalore3 %2 DEFAULT 0, Data %3, NumRata INTEGER DEFAULT 0, DataInizio %3, "
                             "DataFine %3, CONSTRAINT PK_FattureCliTot PRIMARY KEY ( KFattCliT, TipoRecord, Codice ) )")
                         .arg(text, number, date));
    company->ExecSQL("CREATE INDEX IDXFattureCliTot2 ON FattureCliTot ( Codice )");
    company->ExecSQL(QString("INSERT INTO FattureCliTot ( %1 ) SELECT %1 FROM xprev").arg(columns));
    company->ExecSQL("DROP TABLE xprev");
    company->Commit();
  }

  // What `fresh` has and the company lacks or has otherwise.
  QStringList Differences(const TXSchemaDatabase& fresh) const {
    const TXSchemaDatabase got = LeggiSchemaDatabase(*company);
    QStringList out;
    for (auto t = fresh.colonne.begin(); t != fresh.colonne.end(); ++t) {
      if (got.colonne.value(t.key()) != t.value()) out << "columns of " + t.key();
      if (got.chiavePrimaria.value(t.key()) != fresh.chiavePrimaria.value(t.key())) out << "key of " + t.key();
      for (const QString& i : fresh.indici.value(t.key()))
        if (!got.indici.value(t.key()).contains(i) || got.colonneIndice.value(i) != fresh.colonneIndice.value(i))
          out << "index " + i;
    }
    for (const QString& v : fresh.viste)
      if (!got.viste.contains(v)) out << "view " + v;
    for (const QString& p : fresh.procedure)
      if (!got.procedure.contains(p)) out << "function " + p;
    return out;
  }

  QStringList Versions() const {
    return Rows("SELECT IdModulo, IdVersione FROM TavoVersione WHERE IdModulo <> 'TavoOggettiDB' ORDER BY 1, 2");
  }
};

const QString kSummary = "Aggiornamento del database della ditta DEMO non completato";

TEST_P(ReplicaUpgradeTest, AKilledUpgradeIsFinishedByTheNextRun) {
  Seed();
  const TXSchemaDatabase fresh = LeggiSchemaDatabase(*company);
  const QStringList versions = Versions();
  QHash<QString, QStringList> data = Data();
  // The totals numbered in the order of their code (step 270109).
  data["FattureCliTot"] = QStringList{"1|IVA|1|10|20500", "1|IVA|2|22|100125", "2|IVA|1|22|3000"};
  // What the step of 2027-01-08 copies onto the refused collection.
  data["FVIncassiRifiutati"] = QStringList{"001|1|C0001|A12|5550|assegno", "001|2|||0|"};
  for (const QString point : {"aggiornamento tabelle", "aggiornamento passo 261226", "aggiornamento passo 270108",
                              "aggiornamento passo 270109", "aggiornamento passi", "aggiornamento viste eliminate",
                              "aggiornamento colonne", "aggiornamento viste"}) {
    SCOPED_TRACE(point.toStdString());
    Older();
    RunKilledAt(point);
    if (HasFatalFailure()) return;
    company->Close();
    company->Open();
    // What the company initialisation reads is there; the step of
    // 2027-01-08 is whole or not at all.
    EXPECT_FALSE(OggettiSistemaMancanti(*company));
    const bool recorded = company
                              ->ScalarValue(
                                  "SELECT COUNT(*) FROM TavoVersione WHERE IdModulo = 'TavoAgentiServer' AND "
                                  "IdVersione = 270108")
                              .toInt() == 1;
    const TXSchemaDatabase killed = LeggiSchemaDatabase(*company);
    for (const char* c : {"IdConto", "NumDocIncasso", "DataIncasso", "ImportoAssegno", "Note"})
      EXPECT_EQ(killed.HaColonna("FVIncassiRifiutati", c), recorded) << c;
    const Result r = Run();
    // Without a concentrator the realignment answers false (exit 1); the
    // upgrade before it came to its end.
    EXPECT_FALSE(r.err.contains(kSummary)) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Riallineamento automatico.")) << r.out.toStdString() << r.err.toStdString();
    const QStringList differences = Differences(fresh);
    EXPECT_TRUE(differences.isEmpty()) << differences.join("\n").toStdString();
    EXPECT_EQ(Versions(), versions);
    const QHash<QString, QStringList> now = Data();
    for (auto it = data.begin(); it != data.end(); ++it)
      EXPECT_EQ(now.value(it.key()), it.value()) << it.key().toStdString();
  }
}

TEST_P(ReplicaUpgradeTest, AUsersObjectInTheWayFailsTheRunUntilItIsGone) {
  // A view of the user's named like the table the upgrade makes again.
  company->ExecSQL("DROP TABLE TileValues");
  company->ExecSQL("CREATE VIEW TileValues AS SELECT IdConto FROM Clienti");
  company->ExecSQL("DELETE FROM TavoVersione WHERE IdModulo = 'TavoOggettiDB'");
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    const Result r = Run();
    EXPECT_EQ(r.exitCode, 1);
    // One line that says what and what to do, before any device.
    EXPECT_EQ(r.err.count(kSummary), 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("TileValues")) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains("Dispositivo")) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("Riallineamento completato")) << r.out.toStdString();
    // The views the initialisation reads are there.
    EXPECT_FALSE(OggettiSistemaMancanti(*company));
  }
  company->ExecSQL("DROP VIEW TileValues");
  const Result r = Run();
  EXPECT_FALSE(r.err.contains(kSummary)) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains("Riallineamento completato")) << r.out.toStdString() << r.err.toStdString();
  EXPECT_TRUE(LeggiSchemaDatabase(*company).HaTabella("TileValues"));
  EXPECT_EQ(company->ScalarValue("SELECT COUNT(*) FROM TavoVersione WHERE IdModulo = 'TavoOggettiDB'").toInt(), 1);
}

// One program at a time upgrades a company: a second one started while the
// first is inside its upgrade is refused before upgrading anything.
TEST_P(ReplicaUpgradeTest, ASecondProgramDoesNotUpgradeBesideTheFirst) {
  const TXSchemaDatabase fresh = LeggiSchemaDatabase(*company);
  Older();
  QProcess first;
  StartPaused(first, "aggiornamento tabelle");
  if (HasFatalFailure()) return;
  const Result second = Run();
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_TRUE(second.err.contains("Esiste già attivo un processo di riallineamento Tavo Agenti"))
      << second.err.toStdString();
  EXPECT_FALSE(second.err.contains("Aggiornamento del database")) << second.err.toStdString();
  first.write("\n");
  first.closeWriteChannel();
  ASSERT_TRUE(first.waitForFinished(180000));
  EXPECT_FALSE(QString::fromUtf8(first.readAllStandardError()).contains(kSummary));
  const QStringList differences = Differences(fresh);
  EXPECT_TRUE(differences.isEmpty()) << differences.join("\n").toStdString();
}

TAVO_INSTANTIATE_BACKENDS(ReplicaUpgradeTest);

}  // namespace
}  // namespace tavotest
