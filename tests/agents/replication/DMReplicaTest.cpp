/*
 * Runs TFXzqvAgentiDMReplica against two scratch databases, a company that holds the configuration
 * table and a concentrator called conc. InitDB takes the concentrator's name from the DBtransito
 * entry in Opzioni, so a test calls Configure before it asks Module for an opened module. What the
 * module did is then read back through its own methods or by plain SQL on either database.
 * Reservations belong to a session, so those tests set two modules, or a module and a separate
 * process, against each other.
 */
#include "agents/replication/ReplicationMessages.h"
#include "agents/replication/TavoDBFunzioni.h"
#include "agents/replication/XzqvAgentiDMReplica.h"
#include "ReplicationTestSupport.h"
#include "support/TestConnections.h"

#include "agents/replication/XzqvDMDBUpdate.h"

#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

using namespace tavotest;
using F = TFTavoDMDBFunzioni;

namespace {

// A server notices a lost session a moment after it ended: try for a while.
bool ReservedSoon(TFXzqvAgentiDMReplica& m, const QString& device) {
  // 400 tries with a pause of 25 ms make about 10 seconds of waiting, plus the time the calls
  // take.
  for (int i = 0; i < 400; ++i) {
    try {
      // On success the reservation stays with m; the caller has to release it or let its
      // connection end.
      m.Prenota(device);
      return true;
    } catch (const XException&) {
      // Any XException counts as "still reserved", so a failure of another kind also ends as a
      // plain false after the last try.
      QThread::msleep(25);
    }
  }
  return false;
}

// A company with only its configuration table, and the concentrator made by
// its creation script with one device.
const DatabaseTemplate& ScriptConcentratorTemplate() {
  // Built at the first call and shared from then on; the returned reference stays valid until the
  // program ends.
  static const DatabaseTemplate recipe{
      QStringLiteral("concentratore-script"),
      {QStringLiteral("sql"), QStringLiteral("custom")},
      {},
      [](const ScratchDatabase& s) {
        auto ditta = OpenCompany(s);
        ditta->ExecSQL(
            "CREATE TABLE Configurazioni ( Modulo varchar(4) NOT NULL, NumConfig varchar(2) NOT NULL, Opzioni text )");
        // The concentrator's database has to exist before a connection to it can be opened and the
        // script run on it.
        PrepareCompanyDatabase(s, "conc");
        TXDatabase c;
        ConfigureConnection(c, s, "conc");
        c.Open();
        F::EseguiScriptCreazione(
            c, F::CaricaScript(ShippedCustomFolder(s.backend) + "Mobile/TavoServer_DBConcentratore.sql"));
        // Device 001 of agent A1 is what the log and reservation tests work on. They find no other
        // device unless they insert one.
        c.ExecSQL("INSERT INTO FVCDispositivi ( IdDispositivo, IdAgente ) VALUES ( '001', 'A1' )");
      }};
  return recipe;
}

TAVO_REGISTER_TEMPLATE(ScriptConcentratorTemplate);

}  // namespace

class DMReplicaTest : public DatabaseTest {
 protected:
  void SetUp() override {
    SetUpFromTemplate(ScriptConcentratorTemplate());
    // GTEST_SKIP returns from SetUp, so the lines below can rely on db, and the test body does not
    // run without a database.
    if (!db) GTEST_SKIP();
    ditta = std::make_unique<TXDatabase>();
    ConfigureConnection(*ditta, *db);
    ditta->Open();
  }

  // Each call adds a row and the table has no key to refuse a second one, so call it once per test
  // and change the text with an UPDATE.
  void Configure(const QString& opzioni) {
    ditta->ExecSQL("INSERT INTO Configurazioni ( Modulo, NumConfig, Opzioni ) VALUES ( 'SFVB', '01', :Opzioni )",
                   {{"Opzioni", opzioni}});
  }

  // An exception from InitDB passes through to the test. Tests that expect a refusal therefore
  // build the module themselves.
  std::unique_ptr<TFXzqvAgentiDMReplica> Module() {
    auto m = std::make_unique<TFXzqvAgentiDMReplica>();
    m->SetCartellaCustom(ShippedCustomFolder(backend()));
    m->InitDB(*ditta);
    return m;
  }

  std::unique_ptr<TXDatabase> ditta;
  RecordingMessages messages;
};

TEST_P(DMReplicaTest, WithoutDBtransitoNothingIsOpenedOrWritten) {
  // The first round leaves Configurazioni without a row, the second stores a DBtransito entry with
  // no value. Both must fail with a message naming the entry.
  for (const QString& opzioni : {QString(), QString("Altro=1\r\nDBtransito=\r\n")}) {
    if (!opzioni.isEmpty()) Configure(opzioni);
    TFXzqvAgentiDMReplica m;
    m.SetCartellaCustom(ShippedCustomFolder(backend()));
    try {
      m.InitDB(*ditta);
      ADD_FAILURE() << "InitDB accepted a missing concentrator name";
    } catch (const XException& e) {
      EXPECT_TRUE(e.Message().contains("DBtransito")) << e.Message().toStdString();
    }
    EXPECT_FALSE(m.DBConcentratore().Connected());
  }
  // conc itself exists and opens, so the missing TavoVersione shows that no upgrade touched it.
  TXDatabase c;
  ConfigureConnection(c, *db, "conc");
  c.Open();
  EXPECT_FALSE(F::TestEsistenzaOggettoDB(c, 0, "TavoVersione"));
}

TEST_P(DMReplicaTest, InitDBOpensTheConcentratorAndUpgradesIt) {
  // The entry is found whatever its case and with blanks around the equals sign.
  Configure("Altro=x\r\ndbTRANSITO = conc\r\n");
  auto m = Module();
  EXPECT_TRUE(m->DBZT4().Connected());
  EXPECT_EQ(m->DBZT4().TransIsolation(), tiDirtyRead);
  EXPECT_TRUE(F::TestVersione(m->DBConcentratore(), "TavoAgentiServer", 240612));
  EXPECT_TRUE(F::TestEsistenzaColonna(m->DBConcentratore(), "FVCDispositivi", "IdListino"));
  // The upgrade of the concentrator leaves no version table in the company.
  EXPECT_FALSE(F::TestEsistenzaOggettoDB(*ditta, 0, "TavoVersione"));
  // Two modules at once have connections of their own.
  auto other = Module();
  // Both modules reach the same conc, yet the names differ: DatabaseName tells connections apart
  // here, not databases.
  EXPECT_NE(other->DBConcentratore().DatabaseName(), m->DBConcentratore().DatabaseName());
}

TEST_P(DMReplicaTest, AnUnknownConcentratorIsRefused) {
  Configure("DBtransito=nessuno\r\n");
  TFXzqvAgentiDMReplica m;
  EXPECT_THROW(m.InitDB(*ditta), XException);
  EXPECT_FALSE(QFile::exists(db->filePath("nessuno.sqlite")));  // no empty file made in passing
  // No WHERE is needed, as Configure has put in a single row.
  ditta->ExecSQL("UPDATE Configurazioni SET Opzioni = :Opzioni", {{"Opzioni", "DBtransito=conc; DROP"}});
  TFXzqvAgentiDMReplica m2;
  try {
    m2.InitDB(*ditta);
    ADD_FAILURE() << "a name that is no plain identifier was used";
  } catch (const XException& e) {
    // The message carries the whole value after the equals sign, so the semicolon does not cut it
    // down to the valid name conc.
    EXPECT_EQ(e.Message(), replicamsg::NomeConcentratoreNonValido("conc; DROP"));
  }
}

TEST_P(DMReplicaTest, TheLogsOfARun) {
  Configure("DBtransito=conc");
  auto m = Module();
  TXDatabase& c = m->DBConcentratore();
  TInfoDispositivo info;
  info.IdDispositivo = "001";
  info.IdAgente = "A1";
  EXPECT_EQ(m->NewLogExport(info), 1);
  // A new row starts with Esito 0 and the note of an unexpected end. A run that dies before
  // SetEsitoLogExport thus leaves a row that already says so.
  EXPECT_EQ(c.ScalarValue("SELECT Esito FROM LogExport WHERE KTrasferimento = 1").toInt(), 0);
  EXPECT_EQ(c.ScalarValue("SELECT Note FROM LogExport WHERE KTrasferimento = 1").toString(),
            "Processo terminato inaspettatamente");
  EXPECT_EQ(c.ScalarValue("SELECT IdDispositivo FROM LogExport WHERE KTrasferimento = 1").toString(), "001");
  EXPECT_EQ(m->NewLogExport(info), 2);
  // The outcome reaches its own run's row, also when a newer row exists.
  m->SetEsitoLogExport(1, 3, "Dispositivo 001: aggiornamento terminato con errori");
  EXPECT_EQ(c.ScalarValue("SELECT Esito FROM LogExport WHERE KTrasferimento = 1").toInt(), 3);
  EXPECT_EQ(c.ScalarValue("SELECT Esito FROM LogExport WHERE KTrasferimento = 2").toInt(), 0);

  EXPECT_TRUE(m->UpdateLogImportExport(0, "001", "prima"));
  EXPECT_TRUE(m->UpdateLogImportExport(0, "001", "Riallineamento dati zt4 -> concentratore"));
  EXPECT_TRUE(m->UpdateLogImportExport(1, "001", "altro lavoro"));
  // The second note for work type 0 replaced the first, and the call for type 1 left that row
  // alone.
  EXPECT_EQ(Count(c, "SELECT COUNT(*) FROM TavoLogImportExport WHERE FlTipoLavoro = 0"), 1);
  EXPECT_EQ(c.ScalarValue("SELECT Note FROM TavoLogImportExport WHERE FlTipoLavoro = 0").toString(),
            "Riallineamento dati zt4 -> concentratore");
  const auto log = m->LeggiLog("001");
  ASSERT_EQ(log.size(), 2);
  EXPECT_EQ(log[0].IdAgente, "A1");
  c.ExecSQL("INSERT INTO FVCDispositivi ( IdDispositivo, IdAgente ) VALUES ( '002', 'A2' )");
  const auto empty = m->LeggiLog("002");
  // A device without any log still yields one entry, with an empty note, so the size alone does
  // not tell whether something was logged.
  ASSERT_EQ(empty.size(), 1);
  EXPECT_TRUE(empty[0].Note.isEmpty());

  // A failing log write answers -1 / false instead of raising.
  c.ExecSQL("DROP TABLE TavoLogImportExport");
  EXPECT_FALSE(m->UpdateLogImportExport(0, "001", "x"));
  c.ExecSQL("DROP TABLE LogExport");
  EXPECT_EQ(m->NewLogExport(info), -1);
  // There is no result to compare; the test fails here only if the call raises.
  m->SetEsitoLogExport(1, 1, "x");
}

TEST_P(DMReplicaTest, TheDevicesToRealignAndTheCompanyFromTheConcentrator) {
  // The template gives the company only Configurazioni, so Agenti is added by hand; the FV tables
  // filled below come from the upgrade.
  ditta->ExecSQL("CREATE TABLE Agenti ( IdAgente varchar(3) NOT NULL PRIMARY KEY, DsAgente varchar(50) )");
  TXzqvDMDBUpdate update;
  update.SetCartellaCustom(ShippedCustomFolder(backend()));
  update.UpdateDBDitta(*ditta);
  Configure("DBtransito=conc");
  // 002 goes in before 001 to show that the list is sorted. A2 has FlUtilizzo 1, which makes its
  // device 003 the one left out.
  for (
      const char* sql :
      {"INSERT INTO FVAgenti ( IdAgente, FlTipoGestione, IdListaArticoli, FlUtilizzo ) VALUES ( 'A1', 3, 'L1', 0 )",
       "INSERT INTO FVAgenti ( IdAgente, FlTipoGestione, FlUtilizzo ) VALUES ( 'A2', 1, 1 )",
       "INSERT INTO FVDispositivi ( IdDispositivo, DsDispositivo, IdAgente, FlUtilizzo ) VALUES ( '002', 'Due', 'A1', 2 )",
       "INSERT INTO FVDispositivi ( IdDispositivo, DsDispositivo, IdAgente, FlUtilizzo ) VALUES ( '001', 'Uno', 'A1', 1 )",
       "INSERT INTO FVDispositivi ( IdDispositivo, DsDispositivo, IdAgente, FlUtilizzo ) VALUES ( '003', 'Tre', 'A2', 0 )"}) {
    ditta->ExecSQL(sql);
  }
  auto m = Module();
  const auto all = m->LeggiDispositivi("");
  ASSERT_EQ(all.size(), 2);  // the device of an inactive agent is left out
  EXPECT_EQ(all[0].IdDispositivo, "001");
  EXPECT_EQ(all[1].IdDispositivo, "002");
  EXPECT_EQ(all[1].FlTipoGestione, 3);
  EXPECT_EQ(all[1].IdListaArticoli, "L1");
  // Device 001 is listed although its own FlUtilizzo is 1: the list filters on the agent's flag,
  // and the device's flag is checked separately.
  EXPECT_FALSE(m->ValidaUtilizzoDispositivo(all[0].FlUtilizzo));
  EXPECT_EQ(m->LeggiDispositivi("002").size(), 1);
  EXPECT_TRUE(m->LeggiDispositivi("009").isEmpty());
  // Statements on the concentrator reach the company by its logical name.
  EXPECT_EQ(Count(m->DBConcentratore(), "SELECT COUNT(*) FROM " + m->NomeDBZT4() + ".dbo.vFVTavoDispositivi"), 3);
}

TEST_P(DMReplicaTest, MessagesAndCounters) {
  Configure("DBtransito=conc");
  auto m = Module();
  QStringList lines;
  TInfoDispositivo info;
  // info holds only a pointer, so lines must outlive every call that reports through it.
  info.Info = &lines;
  m->CambiaTestoEtichetta(info, "Inizializzazione");
  struct Case {
    TTipoSegnalazione kind;
    int errors;
    int warnings;
  };
  // The totals are running ones: the error raises NErrori to 1 and leaves NWarning at 1, then the
  // last warning makes it 2.
  const Case cases[] = {{ttsNessuna, 0, 0}, {ttsWarning, 0, 1}, {ttsErrore, 1, 1}, {ttsWarning, 1, 2}};
  for (const Case& c : cases) {
    m->AggiungiSegnalazione(info, c.kind, "messaggio");
    EXPECT_EQ(info.NErrori, c.errors);
    EXPECT_EQ(info.NWarning, c.warnings);
  }
  // Four messages give four lines, so setting the label adds none; it only becomes the prefix of
  // what follows.
  EXPECT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0], "Inizializzazione: messaggio");
  EXPECT_TRUE(m->ValidaUtilizzoDispositivo(0));
  EXPECT_TRUE(m->ValidaUtilizzoDispositivo(2));
  EXPECT_FALSE(m->ValidaUtilizzoDispositivo(1));
}

TEST_P(DMReplicaTest, ADeviceIsReservedForOneSessionAtATime) {
  Configure("DBtransito=conc");
  auto a = Module();
  auto b = Module();
  a->Prenota("001");
  a->Prenota("001");  // the holder asking again
  EXPECT_EQ(a->DBConcentratore()
                .ScalarValue("SELECT FlTrasferimentoInCorso FROM FVCDispositivi WHERE IdDispositivo = '001'")
                .toInt(),
            1);
  try {
    b->Prenota("001");
    ADD_FAILURE() << "a reserved device was reserved again";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), replicamsg::DispositivoOccupato("001"));
  }
  b->Rilascia("001");  // another session's release leaves the reservation
  EXPECT_THROW(b->Prenota("001"), XException);
  // The template has no row for 002, so a reservation does not depend on one being there.
  b->Prenota("002");  // another device is free
  a->Rilascia("001");
  EXPECT_EQ(a->DBConcentratore()
                .ScalarValue("SELECT FlTrasferimentoInCorso FROM FVCDispositivi WHERE IdDispositivo = '001'")
                .toInt(),
            0);
  b->Prenota("001");
  // A closed connection's reservation does not block.
  b->DBConcentratore().Close();
  EXPECT_TRUE(ReservedSoon(*a, "001"));
}

TEST_P(DMReplicaTest, AReservationOfAKilledProcessIsTakenOver) {
  Configure("DBtransito=conc");
  auto m = Module();
  TXDatabase c;
  ConfigureConnection(c, *db, "conc");
  // The helper takes the backend type, the device and then the connection parameters, in this
  // order. c only supplies them and is not opened.
  QStringList args{QString::number(c.TipoDataBase()), "001"};
  args += c.Params();
  QProcess helper;
  helper.start(TAVO_RESERVE_HELPER, args);
  ASSERT_TRUE(helper.waitForStarted());
  ASSERT_TRUE(helper.waitForReadyRead(20000));
  // Waiting for this line makes sure the helper has finished its attempt; otherwise the Prenota
  // below could get there first.
  ASSERT_EQ(helper.readLine().trimmed().toStdString(), "STATO 0");
  EXPECT_THROW(m->Prenota("001"), XException);

  // A killed process cannot release anything itself, so only the loss of its session can free the
  // device.
  helper.kill();
  ASSERT_TRUE(helper.waitForFinished());
  EXPECT_TRUE(ReservedSoon(*m, "001"));
}

TAVO_INSTANTIATE_BACKENDS(DMReplicaTest);
