// The built program as a child process on the offscreen platform: command
// lines, exit codes, texts, the events-log row and the application log.
#include "ReplicaFixture.h"

#include "support/CompanyDatabase.h"

#include "agents/replication/ReplicationTestSupport.h"
#include "agents/replication/EventiSospesi.h"
#include "agents/replication/XzqvDemoConcentratore.h"
#include "agents/views/XzqvAgentiDMEventiLog.h"
#include "framework/data/XFields.h"
#include "framework/data/XMemTable.h"
#include "framework/data/XQuery.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <cmath>
#include <sys/stat.h>

namespace tavotest {
namespace {

struct ProgramResult {
  int exitCode = -1;
  QString out;
  QString err;
};

class ReplicaProgramTest : public ReplicaFixture {
 protected:
  // The run upgrades the company first; these cases are about what follows.
  const DatabaseTemplate& Template() const override { return UpgradedCompanyTemplate(); }
  ProgramResult Start(const QStringList& arguments) const {
    QProcess process;
    process.setProcessEnvironment(ChildEnvironment());
    process.start(QStringLiteral(TAVO_REPLICA_PROGRAM), arguments);
    EXPECT_TRUE(process.waitForFinished(120000)) << "the program did not end";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
  }
};

TEST_P(ReplicaProgramTest, CommandLines) {
  const QString missing = db->filePath("manca");
  const struct {
    QStringList arguments;
    int exitCode;
    QString text;  // on standard error for a failure, on standard output for a run
    bool run;      // an events-log row is written
  } cases[] = {
      {{}, 2, "E' necessario specificare il codice della ditta ZT4 sulla linea di comando.", false},
      {{"DEMO", "0", missing}, 1, "Il valore della PathCustom specificato [" + missing + "] non è valido.", false},
      {{"DEMO", "0", ""}, 1, "Il valore della PathCustom specificato [] non è valido.", false},
      {{"ZT4X"}, 1, "Codice ditta ZT4 <ZT4X> non valido.", false},
      {{"demo"}, 1, "Codice ditta ZT4 <demo> non valido.", false},
      {{""}, 1, "Codice ditta ZT4 <> non valido.", false},
      // Without a concentrator configured every run's realignment answers
      // false: exit code 1 after a complete run.
      {{"DEMO", "7"}, 1, "Ditta DEMO: invio totale sì, invio protocolli sì, solo ricezione no", true},
      {{"DEMO", "x"}, 1, "Ditta DEMO: invio totale sì, invio protocolli sì, solo ricezione no", true},
      {{"DEMO", "1"}, 1, "Ditta DEMO: invio totale no, invio protocolli no, solo ricezione no", true},
      {{"DEMO", "2", customFolder}, 1, "Ditta DEMO: invio totale no, invio protocolli no, solo ricezione sì", true},
  };
  size_t rows = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const ProgramResult r = Start(c.arguments);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_TRUE((c.run ? r.out : r.err).contains(c.text)) << qPrintable(r.out) << qPrintable(r.err);
    if (c.run) {
      ++rows;
      EXPECT_TRUE(r.out.contains("Riallineamento automatico.")) << qPrintable(r.out);
    }
    EXPECT_EQ(Events().size(), rows);
    if (!c.run && c.exitCode == 1) {
      EXPECT_TRUE(ReadLog().contains(c.text)) << qPrintable(ReadLog());
    }
  }
  // Nothing of the syntax case reaches the log.
  EXPECT_FALSE(ReadLog().contains("E' necessario specificare"));
}

TEST_P(ReplicaProgramTest, SecondInstanceIsRefused) {
  auto holder = OtherCompanySession();
  ASSERT_TRUE(holder->Prenota("TavoAgenti", "TavoAgenti", "TavoAgenti"));
  const ProgramResult r = Start({"DEMO"});
  EXPECT_EQ(r.exitCode, 1);
  const auto events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].stato, 2);
  EXPECT_TRUE(
      events[0].log.startsWith("Riallineamento automatico.\r\nEsiste già attivo un processo di riallineamento "
                               "Tavo Agenti. Riprovare più tardi"))
      << qPrintable(events[0].log);
  auto third = OtherCompanySession();
  EXPECT_FALSE(third->Prenota("TavoAgenti", "TavoAgenti", "TavoAgenti"));
  holder->Rilascia("TavoAgenti", "TavoAgenti", "TavoAgenti");
}

// A company of an earlier release: the run's own upgrade meets the lock too.
class ReplicaProgramOlderCompanyTest : public ReplicaProgramTest {
 protected:
  const DatabaseTemplate& Template() const override { return ReplicaFixture::Template(); }
};

TEST_P(ReplicaProgramOlderCompanyTest, ARefusalWhileTheFirstHoldsTheWriteLockIsRecorded) {
  // The first program in its receive: its reservation and the company
  // file's write lock. PostgreSQL has no file lock.
  if (backend() != Backend::SQLite) return;
  const QString refusal = "Esiste già attivo un processo di riallineamento Tavo Agenti. Riprovare più tardi";
  auto holder = OtherCompanySession();
  ASSERT_TRUE(holder->Prenota("TavoAgenti", "TavoAgenti", "TavoAgenti"));

  // The lock held through the whole run: no row, the refusal on standard
  // error and in the application log, exit code 1. The start-up waits once
  // (here a short wait), not at each of its writes.
  WriteLogin("AttesaBlocco", "1000");
  holder->StartWriteTransaction();
  const ProgramResult r = Start({"DEMO"});
  holder->Rollback();
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Events().empty());
  EXPECT_TRUE(r.err.contains("Errore in registrazione log evento MOBIL")) << qPrintable(r.err);
  EXPECT_TRUE(r.err.contains("un altro programma sta scrivendo nel database", Qt::CaseInsensitive))
      << qPrintable(r.err);
  EXPECT_TRUE(ReadLog().contains("Errore in registrazione log evento MOBIL")) << qPrintable(ReadLog());
  EXPECT_TRUE(r.err.contains("L'esito sarà registrato dal prossimo riallineamento della ditta.")) << qPrintable(r.err);

  // The row waited beside the company's database: the next run writes it
  // before its own.
  holder->Rilascia("TavoAgenti", "TavoAgenti", "TavoAgenti");
  Start({"DEMO"});
  const auto events = Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].stato, 2);
  EXPECT_TRUE(events[0].log.startsWith("Riallineamento automatico.\r\n")) << qPrintable(events[0].log);
  EXPECT_TRUE(events[0].log.contains("un altro programma sta scrivendo nel database", Qt::CaseInsensitive))
      << qPrintable(events[0].log);
  EXPECT_TRUE(events[1].log.contains("Riallineamento completato")) << qPrintable(events[1].log);
}

// The office's synchronisation holds the SQLite company: its reservation
// and, in its receive, the file's write lock. An unattended run is refused
// without waiting for the lock: its row goes beside the company's database
// at once, and the next run that holds the company writes it with the
// moment of the refusal.
TEST_P(ReplicaProgramTest, ARefusalBesideTheSynchronisationEndsWithinSecondsAndIsWrittenLater) {
  if (backend() != Backend::SQLite) return;
  // A company the program ran on already: its start-up writes nothing.
  ASSERT_EQ(Start({"DEMO"}).exitCode, 1);
  company->ExecSQL("DELETE FROM EventiLog");
  auto holder = OtherCompanySession();
  ASSERT_TRUE(holder->Prenota("TavoAgenti", "TavoAgenti", "TavoAgenti"));
  holder->StartWriteTransaction();
  holder->ExecSQL("UPDATE FVDispositivi SET DsDispositivo = DsDispositivo");
  const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
  QElapsedTimer elapsed;
  elapsed.start();
  const ProgramResult r = Start({"DEMO"});
  const qint64 ms = elapsed.elapsed();
  const QDateTime after = QDateTime::currentDateTime().addSecs(1);
  holder->Rollback();
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_LT(ms, 5000) << qPrintable(r.err);
  EXPECT_TRUE(r.err.contains("Esiste già attivo un processo di riallineamento")) << qPrintable(r.err);
  EXPECT_TRUE(Events().empty());
  const QString side = QFileInfo(company->ParamValue("DataBase")).absoluteFilePath() + ".eventi-sospesi";
  EXPECT_GT(QFileInfo(side).size(), 0);

  holder->Rilascia("TavoAgenti", "TavoAgenti", "TavoAgenti");
  QThread::msleep(1500);  // the writing's moment differs from the refusal's
  Start({"DEMO"});
  const auto events = Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].stato, 2);
  EXPECT_TRUE(events[0].log.contains("Esiste già attivo un processo di riallineamento")) << qPrintable(events[0].log);
  const QDateTime logged =
      company->ScalarValue("SELECT Data FROM EventiLog WHERE IdEvento = 'MOBIL' ORDER BY KLogEvento").toDateTime();
  EXPECT_TRUE(logged >= before && logged <= after) << qPrintable(logged.toString(Qt::ISODateWithMs));
  EXPECT_EQ(QFileInfo(side).size(), 0);
}

// What stands in the side file's place is outside input: a FIFO neither
// hangs the run nor reaches the events log; of foreign lines only the
// program's own queued row is written, with its refusal's moment.
TEST_P(ReplicaProgramTest, TheSideFileGivesTheEventsLogOnlyTheProgramsOwnRow) {
  if (backend() != Backend::SQLite) return;
  const QString ditta = QFileInfo(company->ParamValue("DataBase")).absoluteFilePath();
  const QString side = ditta + ".eventi-sospesi";
  ASSERT_EQ(::mkfifo(QFile::encodeName(side).constData(), 0644), 0);
  const ProgramResult fifo = Start({"DEMO"});
  EXPECT_TRUE(fifo.err.contains("non è un file regolare")) << qPrintable(fifo.err);
  auto events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].log.contains("Riallineamento completato")) << qPrintable(events[0].log);

  company->ExecSQL("DELETE FROM EventiLog");
  const QDateTime refused(QDate::currentDate().addDays(-1), QTime(22, 15, 30));
  AccodaEventoSospeso(ditta, "MOBIL", 2, {"Riallineamento automatico.", "rifiutato"}, refused);
  {
    QFile f(side);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(
        "{\"evento\":\"HACKX\",\"stato\":2,\"testi\":[\"Riallineamento automatico.\"],\"data\":\"2026-01-01T00:00:00\","
        "\"ditta\":\"" +
        ditta.toUtf8() + "\"}\n");
    f.write("{\"evento\":\"" + QByteArray(400, 'M') + "\"}\n");
    f.write("non è una riga\n");
  }
  const ProgramResult r = Start({"DEMO"});
  EXPECT_TRUE(r.err.contains("Eventi in sospeso: riga 2 scartata")) << qPrintable(r.err);
  events = Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].log, "Riallineamento automatico.\r\nrifiutato\r\n");
  EXPECT_EQ(
      company->ScalarValue("SELECT Data FROM EventiLog WHERE IdEvento = 'MOBIL' ORDER BY KLogEvento").toDateTime(),
      refused);
  EXPECT_EQ(company->ScalarValue("SELECT COUNT(*) FROM EventiLog WHERE IdEvento <> 'MOBIL'").toInt(), 0);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(side).constData(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_P(ReplicaProgramTest, ACompanyRowWithoutItsOwnDatabaseIsRefused) {
  const bool pg = backend() == Backend::PostgreSQL;
  // No host: the login connection would have been taken for the company.
  AddCompany("NOHOST", pg ? "DataBase=ditta\r\nUser_Name=" + db->user : QString("DataBase="));
  const auto tables = [&] {
    return pg ? login->ScalarValue("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = 'login'")
                    .toInt()
              : login->ScalarValue("SELECT COUNT(*) FROM sqlite_master").toInt();
  };
  const int before = tables();
  const ProgramResult r = Start({"NOHOST"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains("Codice ditta ZT4 <NOHOST> non valido.")) << qPrintable(r.err);
  EXPECT_TRUE(ReadLog().contains(pg ? "HostName" : "DataBase")) << qPrintable(ReadLog());
  EXPECT_EQ(tables(), before) << "nothing is written to the login database";
  EXPECT_TRUE(Events().empty());
}

TEST_P(ReplicaProgramTest, WorkFilesStayInTheUsersOwnFolder) {
  // A runtime folder that others may write into is not the user's: the
  // program takes its private folder under the cache instead.
  const QString shared = db->filePath("condivisa");
  const QString cache = db->filePath("cache");
  QDir().mkpath(shared);
  ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
  QProcess process;
  QProcessEnvironment env = ChildEnvironment();
  env.insert("XDG_RUNTIME_DIR", shared);
  env.insert("XDG_CACHE_HOME", cache);
  process.setProcessEnvironment(env);
  process.start(QStringLiteral(TAVO_REPLICA_PROGRAM), {"DEMO", "1"});
  ASSERT_TRUE(process.waitForFinished(120000));
  EXPECT_TRUE(QDir(shared).isEmpty());
  const QFileInfo work(cache + "/tavo-runtime/TavoAgentiServerReplica.TempDB");
  EXPECT_TRUE(work.isFile()) << qPrintable(QString::fromUtf8(process.readAllStandardError()));
  EXPECT_EQ(work.permissions() & 0x0077, 0) << "the work database is its owner's alone";
  EXPECT_EQ(QFileInfo(cache + "/tavo-runtime").permissions() & 0x0077, 0);
  EXPECT_EQ(QFileInfo(logFile).permissions() & 0x0077, 0) << "the log is its owner's alone";
}

TAVO_INSTANTIATE_BACKENDS(ReplicaProgramTest);
TAVO_INSTANTIATE_BACKENDS(ReplicaProgramOlderCompanyTest);

// The demo concentrator beside the company: three devices, 001 with data
// sent and not yet received.
class ReplicaDemoTest : public ReplicaProgramTest {
 protected:
  const DatabaseTemplate& Template() const override { return ReplicaDemoTemplate(); }
  void SetUp() override {
    ReplicaProgramTest::SetUp();
    if (!db) return;
    TXDemoConcentratore::RegistraProcedureSQLite();
    WriteLogin("PathCustom", db->filePath("custom") + "/");
  }
  long long Scalar(const QString& sql) const { return company->ScalarValue(sql).toLongLong(); }
  QString Text(const QString& sql) const { return company->ScalarValue(sql).toString(); }
  // An amount or quantity in hundredths (the servers give numbers in their own forms).
  long long Cents(const QString& sql) const {
    long double v = 0;
    XTextToFloat(company->ScalarValue(sql).toString(), v);
    return std::llround(v * 100);
  }
  // The outcome of the device's last transfer in the concentrator's export log.
  int DeviceOutcome(const QString& device) const {
    TXDatabase conc;
    TXDemoConcentratore::ConfiguraConcentratore(*company, conc, TXDemoConcentratore::kNomeConcentratore);
    conc.Open();
    return conc
        .ScalarValue("SELECT Esito FROM LogExport WHERE IdDispositivo = :d ORDER BY KTrasferimento DESC",
                     {{"d", device}})
        .toInt();
  }
  // What device 001's data became in the company.
  void ExpectImported() const {
    // The order 0/15 of C0001 and the order of the new customer.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM OrdiniCliTeste"), 2);
    const QString order =
        "SELECT %1 FROM OrdiniCliTot T INNER JOIN OrdiniCliTeste H ON H.KOrdiniCliT = T.KOrdiniCliT "
        "WHERE H.IdCliente = 'C0001' AND H.Numero = 15 AND T.TipoRecord = '%2' AND T.Progressivo = 1";
    EXPECT_EQ(Cents(order.arg("T.Importo1", "TII")), 1235);
    EXPECT_EQ(Cents(order.arg("T.Importo2", "TII")), 272);
    EXPECT_EQ(Cents(order.arg("T.Importo1", "TDC")), 1507);
    const QString nuovo =
        Text("SELECT Riferimento FROM FVTavoImportati WHERE IdDispositivo = '001' AND TipoElemento = 2");
    EXPECT_FALSE(nuovo.isEmpty());
    EXPECT_EQ(Text("SELECT RagioneSociale FROM Clienti WHERE IdConto = '" + nuovo + "'"),
              "Bar Stazione di Gallo Pietro");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM OrdiniCliTeste WHERE IdCliente = '" + nuovo + "' AND Numero = 16"), 1);
    // The delivery note: one stock row of 10 DAD-M6 out of the van's warehouse.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM BolleCliTeste WHERE IdCliente = 'C0001' AND IdCausale = 'DV'"), 1);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM MovMagazzino"), 1);
    EXPECT_EQ(Text("SELECT IdProdotto FROM MovMagazzino"), "DAD-M6");
    EXPECT_EQ(Cents("SELECT Quantita FROM MovMagazzino"), 1000);
    EXPECT_EQ(Scalar("SELECT IdMagazzino1 FROM MovMagazzino"), 2);
    // Two restock rows.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM FVTMPTavoAgentiRicReintegro WHERE IdDispositivo = '001'"), 2);
    // The open item's collection and its movement of two rows.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Scadenze WHERE IdTipoMovimento = 'AC'"), 1);
    EXPECT_EQ(Cents("SELECT Avere - Dare FROM Scadenze WHERE IdTipoMovimento = 'AC'"), 1235);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM MovContabiliT"), 1);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM MovContabili"), 2);
    EXPECT_EQ(Cents("SELECT SUM( Dare ) FROM MovContabili"), 1235);
    EXPECT_EQ(Cents("SELECT SUM( Avere ) FROM MovContabili"), 1235);
    // C0002 renamed, its address kept.
    EXPECT_EQ(Text("SELECT RagioneSociale FROM Clienti WHERE IdConto = 'C0002'"), "Alimentari Sole di Neri");
    EXPECT_EQ(Text("SELECT Indirizzo FROM Clienti WHERE IdConto = 'C0002'"), "Via Roma 5");
    // Nothing staged for 001.
    for (const char* t :
         {"FVTMPDocumentiT", "FVTMPDocumentiR", "FVTMPDocumentiD", "FVTMPClienti", "FVTMPIncassi", "FVTMPIncassiDoc"})
      EXPECT_EQ(Scalar(QString("SELECT COUNT(*) FROM %1 WHERE IdDispositivo = '001'").arg(t)), 0) << t;
  }
};

TEST_P(ReplicaDemoTest, RunsOnTheDemoConcentrator) {
  const struct {
    const char* kind;
    int exitCode;
    int stato;
    const char* holds;
  } runs[] = {
      // A complete run refuses a device whose data are not received yet: the
      // realignment answers false.
      {"0", 1, 2, "Effettuare la sola ricezione dati"},
      // The import generated its documents and said nothing else: no warning.
      {"1", 0, 0, "Dispositivo 001: aggiornato con successo"},
      {"0", 0, 0, "Dispositivo 002: aggiornato con successo"},
  };
  size_t n = 0;
  for (const auto& run : runs) {
    SCOPED_TRACE(run.kind);
    const ProgramResult r = Start({"DEMO", run.kind});
    EXPECT_EQ(r.exitCode, run.exitCode) << qPrintable(r.out) << qPrintable(r.err);
    const auto events = Events();
    ASSERT_EQ(events.size(), ++n);
    EXPECT_EQ(events.back().stato, run.stato);
    EXPECT_TRUE(events.back().log.startsWith("Riallineamento automatico.\r\n")) << qPrintable(events.back().log);
    EXPECT_TRUE(events.back().log.endsWith("Riallineamento completato\r\n")) << qPrintable(events.back().log);
    EXPECT_TRUE(events.back().log.contains(run.holds)) << qPrintable(events.back().log);
  }
  // What the first receive brought was imported then; the complete run
  // found nothing new to receive or import.
  const QString second = Events()[1].log, third = Events()[2].log;
  for (const char* line :
       {"Generato ordine", "Generato ddt", "Generata Richiesta Reintegro Dispositivo <001> - Agente <A1>",
        "Generato incasso cliente C0001"})
    EXPECT_TRUE(second.contains(line)) << line << "\n" << qPrintable(second);
  EXPECT_FALSE(third.contains("Generat")) << qPrintable(third);
  EXPECT_TRUE(third.contains("Dispositivo 001: aggiornato con successo")) << qPrintable(third);
  ExpectImported();
}

// A second run while the first is inside its receive (the company file held
// for writing): refused within seconds, without waiting on the file; its row
// reaches the events log at the first run's end, whose outcome is its own.
TEST_P(ReplicaDemoTest, ASecondRunDuringTheFirstsReceiveIsRefusedAndLogged) {
  if (backend() != Backend::SQLite) return;
  QProcess first;
  QProcessEnvironment env = ChildEnvironment();
  env.insert("TAVO_REPLICA_PAUSA", "conferma");
  first.setProcessEnvironment(env);
  first.start(QStringLiteral(TAVO_REPLICA_PROGRAM), {"DEMO", "1"});
  QByteArray out;
  QElapsedTimer wait;
  wait.start();
  while (!out.contains("PAUSA conferma") && wait.elapsed() < 120000 && first.state() != QProcess::NotRunning) {
    first.waitForReadyRead(500);
    out += first.readAllStandardOutput();
  }
  ASSERT_TRUE(out.contains("PAUSA conferma")) << out.toStdString();

  QElapsedTimer second;
  second.start();
  const ProgramResult r = Start({"DEMO", "1"});
  EXPECT_LT(second.elapsed(), 5000);
  EXPECT_EQ(r.exitCode, 1);
  const QString refusal = "Esiste già attivo un processo di riallineamento Tavo Agenti. Riprovare più tardi";
  EXPECT_TRUE(r.err.contains(refusal)) << qPrintable(r.err);

  first.write("\n");
  first.closeWriteChannel();
  ASSERT_TRUE(first.waitForFinished(120000));
  EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
  const auto events = Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].stato, 0);
  EXPECT_TRUE(events[0].log.contains("Dispositivo 001: aggiornato con successo")) << qPrintable(events[0].log);
  EXPECT_EQ(events[1].stato, 2);
  EXPECT_TRUE(events[1].log.startsWith("Riallineamento automatico.\r\n" + refusal)) << qPrintable(events[1].log);
  ExpectImported();
}

// The causal of the collections' accounting entry is gone: the documents
// are imported, the collection stays staged, the device ends with errors
// and the program with exit code 1.
TEST_P(ReplicaDemoTest, WithoutTheCollectionsCausalThePaymentStaysStaged) {
  company->ExecSQL("DELETE FROM CausaliContab WHERE IdCausale = 'INC'");
  const ProgramResult r = Start({"DEMO", "1"});
  EXPECT_EQ(r.exitCode, 1) << qPrintable(r.out) << qPrintable(r.err);
  const auto events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].stato, 2);
  EXPECT_TRUE(events[0].log.contains("Dispositivo 001: aggiornamento terminato con errori"))
      << qPrintable(events[0].log);
  EXPECT_TRUE(events[0].log.contains("Generato ordine")) << qPrintable(events[0].log);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM FVTMPIncassi WHERE IdDispositivo = '001'"), 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM FVTMPDocumentiT WHERE IdDispositivo = '001'"), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM OrdiniCliTeste"), 2);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM MovContabiliT"), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Scadenze WHERE IdTipoMovimento = 'AC'"), 0);
  EXPECT_EQ(DeviceOutcome("001"), 3);
}

// Device 001's order arrives under a key the register holds for another
// order (a restarted counter): it stays staged with its rows, the other items
// go in, the run's "MOBIL" row has state errors and names device, key and
// reference, and the events selection on errors lists it.
TEST_P(ReplicaDemoTest, AnOrderUnderAUsedKeyStaysStagedAndTheRunIsAnError) {
  company->ExecSQL(
      "INSERT INTO FVTavoImportati ( IdDispositivo, TipoElemento, FlTipoDocumento, Chiave, Anno, Serie, "
      "Numero, DataDocumento, Riferimento, DataImportazione, Contenuto ) VALUES ( '001', 1, 2, '1', 2020, "
      "0, 99, :d, 'Ordine 99 di un altro ciclo', :d, '' )",
      {{"d", QDateTime(QDate(2020, 5, 4), QTime(0, 0))}});
  const ProgramResult r = Start({"DEMO", "1"});
  EXPECT_EQ(r.exitCode, 1) << qPrintable(r.out) << qPrintable(r.err);
  const auto events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].stato, 2);
  const QString& log = events[0].log;
  for (const char* said : {"Dispositivo 001: aggiornamento terminato con errori", "Attenzione Documento: Ordine",
                           "chiave <1> già usata da un altro documento", "Generato ddt"})
    EXPECT_TRUE(log.contains(QString::fromUtf8(said))) << said << "\n" << qPrintable(log);
  // The order stays staged with its rows; the register keeps the first one only.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM FVTMPDocumentiT WHERE IdDispositivo = '001' AND KDocumentoT = 1"), 1);
  EXPECT_GT(Scalar("SELECT COUNT(*) FROM FVTMPDocumentiR WHERE IdDispositivo = '001' AND KDocumentoT = 1"), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM FVTavoImportati WHERE IdDispositivo = '001' AND TipoElemento = 1 AND "
                   "FlTipoDocumento = 2 AND Chiave = '1'"),
            1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM OrdiniCliTeste WHERE IdCliente = 'C0001' AND Numero = 15"), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM BolleCliTeste WHERE IdCliente = 'C0001' AND IdCausale = 'DV'"), 1);

  // What the office selects on "Stato" errors.
  TDMXzqvAgentiEventiLog dm(nullptr, company.get());
  dm.ApriParametri();
  dm.tPars()->FieldByName("DataDa")->Clear();
  dm.tPars()->FieldByName("DataA")->Clear();
  dm.tPars()->FieldByName("FlStato")->SetAsInteger(2);
  ASSERT_TRUE(dm.Seleziona());
  TXQuery* q = dm.qSel();
  ASSERT_EQ(q->RecordCount(), 1);
  q->First();
  EXPECT_EQ(q->FieldByName("_DsStato")->AsString(), "Terminato con errori");
  EXPECT_TRUE(q->FieldByName("Log")->AsString().contains(QString::fromUtf8("chiave <1> già usata")));
}

// Device 001's collection stays staged with its payment 1; the device,
// restarted, sends payment 1 again with another collection. The receive
// keeps the new payment in the concentrator with its collection and says
// why; the first collection imports with its own payment, and the run
// after it brings and imports the second: that run ends well.
TEST_P(ReplicaDemoTest, APaymentKeyReusedWhileItsCollectionIsStagedWaitsForIt) {
  const QString blocco =
      "INSERT INTO FVTavoImportati ( IdDispositivo, TipoElemento, FlTipoDocumento, Chiave, Anno, Serie, "
      "Numero, Riferimento, DataImportazione, Contenuto ) VALUES ( '001', 3, -1, '1', 0, 0, 0, "
      "'Incasso di un altro ciclo', :d, 'altro' )";
  company->ExecSQL(blocco, {{"d", QDateTime::currentDateTime()}});
  ProgramResult r = Start({"DEMO", "1"});
  EXPECT_EQ(r.exitCode, 1) << qPrintable(r.out) << qPrintable(r.err);
  ASSERT_EQ(Scalar("SELECT COUNT(*) FROM FVTMPIncassiDoc WHERE IdDispositivo = '001' AND KIncassoDoc = 1 AND "
                   "NumDocIncasso = 'R001'"),
            1);
  ASSERT_EQ(Scalar("SELECT COUNT(*) FROM FVTMPIncassi WHERE IdDispositivo = '001' AND KIncasso = 1"), 1);

  TXDatabase conc;
  TXDemoConcentratore::ConfiguraConcentratore(*company, conc, TXDemoConcentratore::kNomeConcentratore);
  conc.Open();
  const QDateTime giorno(QDate::currentDate(), QTime(11, 0));
  conc.ExecSQL(
      "INSERT INTO FVCIncassiDoc ( IdDispositivo, KIncassoDoc, IdConto, NumDocIncasso, DataIncasso, ImportoAssegno, "
      "Note ) VALUES ( '001', 1, 'C0001', 'R002', :d, 0, '' )",
      {{"d", giorno}});
  conc.ExecSQL(
      "INSERT INTO FVCIncassi ( IdDispositivo, KIncasso, KIncassoDoc, FlTipoOrigine, KRigo, DataDocumento, "
      "DataScadenza, ImportoIncasso, IdTipoMovimento, FlTipoIncasso, NumDocumento, DsIncasso ) VALUES ( '001', 2, "
      "1, 0, 1, :dd, :ds, 61, 'RD', 0, '7', 'Incasso fattura 7' )",
      {{"dd", QDateTime(QDate(2026, 5, 29), QTime(0, 0))}, {"ds", QDateTime(QDate(2026, 6, 30), QTime(0, 0))}});
  conc.ExecSQL("UPDATE FVCDispositivi SET FlDatiDispositivoModificati = 1 WHERE IdDispositivo = '001'");
  company->ExecSQL("DELETE FROM FVTavoImportati WHERE TipoElemento = 3");

  r = Start({"DEMO", "1"});
  QString log = Events().back().log;
  EXPECT_TRUE(log.contains("Pagamento 1 del dispositivo 001: chiave già usata")) << qPrintable(log);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Scadenze WHERE IdTipoMovimento = 'AC'"), 1);
  EXPECT_EQ(Text("SELECT EstremiPag FROM Scadenze WHERE IdTipoMovimento = 'AC'"), "R001");
  EXPECT_EQ(Cents("SELECT Avere - Dare FROM Scadenze WHERE IdTipoMovimento = 'AC'"), 1235);
  EXPECT_EQ(conc.ScalarValue("SELECT COUNT(*) FROM FVCIncassi WHERE IdDispositivo = '001'").toInt(), 1);

  r = Start({"DEMO", "1"});
  EXPECT_EQ(r.exitCode, 0) << qPrintable(r.out) << qPrintable(r.err);
  log = Events().back().log;
  EXPECT_FALSE(log.contains("già usata")) << qPrintable(log);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM Scadenze WHERE IdTipoMovimento = 'AC'"), 2);
  EXPECT_EQ(Text("SELECT EstremiPag FROM Scadenze WHERE IdTipoMovimento = 'AC' AND Avere - Dare > 60"), "R002");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM FVTMPIncassi WHERE IdDispositivo = '001'") +
                Scalar("SELECT COUNT(*) FROM FVTMPIncassiDoc WHERE IdDispositivo = '001'"),
            0);
  EXPECT_EQ(conc.ScalarValue("SELECT COUNT(*) FROM FVCIncassiDoc WHERE IdDispositivo = '001'").toInt(), 0);
}

TAVO_INSTANTIATE_BACKENDS(ReplicaDemoTest);

}  // namespace
}  // namespace tavotest
