/*
 * Runs the realignment of the demo devices end to end and checks both databases, the logs and the
 * message lines. Device rows go from the concentrator to the staging tables, the import function
 * is called, and the company's data is then sent back. Run wraps the call and fills lines, errors
 * and warnings, while State condenses the tables into a list that is compared with the expected
 * counts. The fixture gives a test its own scratch database, and the parameterised tests run per
 * backend. Other cases cover busy devices, a raising import and a process killed during the
 * receive.
 */
#include "ReplicaFixture.h"
#include "agents/replication/ReplicationMessages.h"

#include "agents/replication/XzqvRiallineamento.h"

#include <QProcess>
#include <QThread>

using namespace tavotest;

namespace {

// The import the tests pass: records its arguments, says one thing through
// the message box and answers as told.
struct FakeImport {
  struct Call {
    QString device, agent;
    QDateTime date;
    bool automatic = false;
  };
  bool answer = true;
  QString message = "Documento 15 importato con una riga senza prezzo";
  QList<Call> calls;
  // The returned function captures this, so the FakeImport must outlive the run. Calls pile up
  // over several runs with the same object, which is why a second run is checked with a count of
  // 2.
  TXzqvImportaDati Function() {
    return [this](const QString& d, const QString& a, const QDateTime& dt, bool automatic) {
      calls.append({d, a, dt, automatic});
      if (!message.isEmpty()) MostraMessaggio(message, mtWarning, {mbOK});
      return answer;
    };
  }
};

// The defaults are an ordinary run: receive, import, procedures and send. Tests fill the members
// by position, so {true, false, true} is a total send and {false, true, true} a receive only; a
// new member in between would change their meaning.
struct Flags {
  bool total = false;
  bool receiveOnly = false;
  bool procedures = true;
};

}  // namespace

class RiallineamentoTest : public ReplicaFixture {
 protected:
  // Without an import an empty function is passed, and the realignment goes through without that
  // step. The lines are cleared first because they belong to the fixture and would otherwise mix
  // two runs.
  bool Run(const QString& device, Flags f, FakeImport* import = nullptr, bool automatic = false) {
    lines.clear();
    TXzqvImportaDati fn = import ? import->Function() : TXzqvImportaDati();
    return RiallineaDatiConcentratore(*ditta, custom, "DEMO", device, when, f.total, false, f.receiveOnly, f.procedures,
                                      lines, errors, warnings, nullptr, nullptr, fn, automatic);
  }
  QString Lines() const { return lines.join("\n"); }
  // Rows of the staging tables and of the documents of 001 on the concentrator.
  QList<long long> State() {
    // The order is fixed, as tests address entries by position: 0 to 4 are the staging tables, 5
    // to 9 the same tables of device 001 on the concentrator, and 10 its
    // FlDatiDispositivoModificati flag.
    QList<long long> out;
    for (const QString& t :
         QStringList{"FVTMPDocumentiT", "FVTMPDocumentiR", "FVTMPDocumentiD", "FVTMPClienti", "FVTMPIncassi"})
      out << Z("SELECT COUNT(*) FROM " + t);
    for (const QString& t : QStringList{"FVCDocumentiT", "FVCDocumentiR", "FVCDocumentiD", "FVCClienti", "FVCIncassi"})
      out << C("SELECT COUNT(*) FROM " + t + " WHERE IdDispositivo = '001'");
    out << C("SELECT FlDatiDispositivoModificati FROM FVCDispositivi WHERE IdDispositivo = '001'");
    return out;
  }
  const QList<long long> kBefore{0, 0, 0, 0, 0, 1, 2, 1, 2, 1, 1};
  // What a receive without a send leaves: the documents have moved to staging and the flag is
  // down. Both customers are staged too, yet one row of FVCClienti stays on the concentrator.
  const QList<long long> kAfter{1, 2, 1, 2, 1, 0, 0, 0, 1, 0, 0};
  QDateTime when = QDateTime(QDate(2026, 12, 17), QTime(9, 30));
  // No count can be -1, so a call that leaves these outputs unset fails the checks.
  int errors = -1, warnings = -1;
};

TEST_P(RiallineamentoTest, DeviceReceivedImportedAndSent) {
  ASSERT_EQ(State(), kBefore);
  FakeImport import;
  EXPECT_TRUE(Run("001", {}, &import)) << Lines().toStdString();
  EXPECT_EQ(errors, 0) << Lines().toStdString();
  // The message shown by the import counts as a warning even though the import answered true.
  EXPECT_EQ(warnings, 1);
  // The send puts the company's customers back beside the changed one.
  QList<long long> sent = kAfter;
  sent[8] = 3;  // C0001, C0002 and the vans' warehouse customer C0099
  EXPECT_EQ(State(), sent);

  ASSERT_EQ(import.calls.size(), 1);
  EXPECT_EQ(import.calls[0].device, "001");
  EXPECT_EQ(import.calls[0].agent, "A1");
  EXPECT_EQ(import.calls[0].date, when);
  EXPECT_FALSE(import.calls[0].automatic);
  EXPECT_FALSE(AccumuloMessaggiAttivo());

  EXPECT_EQ(C("SELECT FlTrasferimentoInCorso FROM FVCDispositivi WHERE IdDispositivo = '001'"), 0);
  EXPECT_EQ(C("SELECT FlDatiZT4Modificati FROM FVCDispositivi WHERE IdDispositivo = '001'"), 1);
  EXPECT_EQ(C("SELECT COUNT(*) FROM Prenotazioni"), 0);
  EXPECT_EQ(C("SELECT COUNT(*) FROM FVCArticoli WHERE IdDispositivo = '001'"), Z("SELECT COUNT(*) FROM Articoli"));
  EXPECT_EQ(C("SELECT COUNT(*) FROM FVCListeArticoli WHERE IdDispositivo = '001'"), 3);
  EXPECT_EQ(C("SELECT COUNT(*) FROM FVCConfigurazioneDispositivo WHERE IdDispositivo = '001'"), 2);
  EXPECT_EQ(
      C("SELECT COUNT(*) FROM FVCConfigurazioneWS WHERE IdConfigurazione IN ( 'ElencoTabelleOut', 'ElencoTabelleIn' )"),
      2);
  // Device 002's agent is of kind 0: nothing of ElencoTabelleOut; 003 is not in use.
  EXPECT_EQ(C("SELECT COUNT(*) FROM FVCArticoli WHERE IdDispositivo <> '001'"), 0);
  // The vanished device, the procedure, the orphan mobile customers.
  EXPECT_EQ(C("SELECT COUNT(*) FROM FVCDocumentiT WHERE IdDispositivo = '009'"), 0);
  EXPECT_EQ(C("SELECT COUNT(*) FROM FVCDispositivi WHERE IdDispositivo = '009'"), 0);
  // This row comes from the configured procedure; the receive-only scenario, which runs no
  // procedures, finds 0.
  EXPECT_EQ(Z("SELECT COUNT(*) FROM Configurazioni WHERE Modulo = 'SPZT'"), 1);
  EXPECT_EQ(Z("SELECT COUNT(*) FROM FVClienti WHERE IdConto = 'C9999' OR IdDestinazione = 7"), 0);
  // C0001, its destination 1, C0002, its destination 2 and the vans' warehouse customer C0099.
  EXPECT_EQ(Z("SELECT COUNT(*) FROM FVClienti"), 5);

  QSqlQuery q = conc.ExecSQL("SELECT Esito, Note, IdAgente FROM LogExport WHERE IdDispositivo = '001'");
  ASSERT_TRUE(q.next());
  // Esito is 1 for a run without messages, 2 for a success with messages and 3 for a failure, as
  // the scenarios further down show.
  EXPECT_EQ(q.value(0).toInt(), 2);
  EXPECT_TRUE(q.value(1).toString().contains(import.message)) << q.value(1).toString().toStdString();
  // The collected import text begins with a line break, which suits the message line but must not
  // open the note.
  EXPECT_FALSE(q.value(1).toString().startsWith('\r'));
  EXPECT_EQ(q.value(2).toString(), "A1");
  EXPECT_FALSE(q.next());
  EXPECT_EQ(C("SELECT COUNT(*) FROM TavoLogImportExport WHERE IdDispositivo = '001' AND FlTipoLavoro = 0 "
              "AND Note = 'Riallineamento dati zt4 -> concentratore'"),
            1);
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(lines.last(), replicamsg::DispositivoConSegnalazioni("001"));
  EXPECT_TRUE(lines.join("\n").contains(" - Importazione documenti : \r\n" + import.message)) << Lines().toStdString();

  // The same realignment again receives nothing more.
  const QList<long long> after = State();
  // The fake import leaves the staging rows where they are, so an unchanged State means that
  // nothing was staged twice. The import is called again even with nothing new to receive.
  EXPECT_TRUE(Run("001", {}, &import)) << Lines().toStdString();
  EXPECT_EQ(State(), after);
  EXPECT_EQ(import.calls.size(), 2);

  // Nothing pending any more: a total send goes through and marks the device's rows.
  EXPECT_TRUE(Run("001", {true, false, true}, &import)) << Lines().toStdString();
  EXPECT_EQ(C("SELECT FlInvioTotale FROM FVCDispositivi WHERE IdDispositivo = '001'"), 1);
  EXPECT_EQ(C("SELECT COUNT(*) FROM FVCArticoli WHERE IdDispositivo = '001' AND KTrasferimento <> 0"), 0);
}

// The customers the office sent are not staged again: a second run after
// one new document stages exactly that document.
TEST_P(RiallineamentoTest, ARerunAfterOneNewDocumentStagesOnlyThatDocument) {
  ASSERT_TRUE(Run("001", {})) << Lines().toStdString();
  ASSERT_EQ(C("SELECT COUNT(*) FROM FVCClienti WHERE IdDispositivo = '001' AND IdContoTp = 'CL'"), 3);
  // Emptying the staging tables by hand plays the part of an import that has used up its rows;
  // otherwise the counts below would include those of the first run.
  for (const QString& t :
       QStringList{"FVTMPDocumentiT", "FVTMPDocumentiR", "FVTMPDocumentiD", "FVTMPClienti", "FVTMPIncassi"})
    ditta->ExecSQL("DELETE FROM " + t);
  conc.ExecSQL(
      "INSERT INTO FVCDocumentiT ( IdDispositivo, KDocumentoT, FlTipoDocumento, Numero, IdCliente, IdClienteTp ) "
      "VALUES ( '001', 2, 2, 16, 'C0002', 'CL' )");
  conc.ExecSQL(
      "INSERT INTO FVCDocumentiR ( IdDispositivo, KDocumentoT, KDocumentoR, NumRiga, IdProdotto, Quantita ) "
      "VALUES ( '001', 2, 3, 1, 'DAD-M6', 4 )");
  // The rows were inserted directly, so the flag that announces new device data is raised
  // explicitly. The run has to bring it back to 0.
  conc.ExecSQL("UPDATE FVCDispositivi SET FlDatiDispositivoModificati = 1 WHERE IdDispositivo = '001'");
  ASSERT_TRUE(Run("001", {})) << Lines().toStdString();
  // One document head and one row are staged and gone from the concentrator. No customer is
  // staged, and the three that the office sent stay in place.
  EXPECT_EQ(State(), (QList<long long>{1, 1, 0, 0, 0, 0, 0, 0, 3, 0, 0}));
  EXPECT_EQ(Z("SELECT COUNT(*) FROM FVTMPDocumentiT WHERE KDocumentoT = 2 AND Numero = 16"), 1);
}

// The call ends before a device is touched: one error, one line, no import, no row in LogExport
// and unchanged tables.
TEST_P(RiallineamentoTest, AMissingConfigurationFileEndsTheCall) {
  QFile::remove(custom + "Mobile/TavoServer_ReplicaConcentratoreConfig.ini");
  FakeImport import;
  EXPECT_FALSE(Run("001", {}, &import));
  EXPECT_EQ(errors, 1);
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].startsWith("Inizializzazione: File di configurazione non trovato: ")) << Lines().toStdString();
  EXPECT_TRUE(import.calls.isEmpty());
  EXPECT_EQ(State(), kBefore);
  EXPECT_EQ(C("SELECT COUNT(*) FROM LogExport"), 0);
}

TEST_P(RiallineamentoTest, OutcomesOfOneDevice) {
  struct Scenario {
    const char* what;
    Flags flags;
    bool answer;
    const char* message;
    const char* inLine2;  // replaces the second ElencoTabelleIn line when set
    bool result;
    int esito;  // LogExport, 0 = no row
    const char* last;
    int calls;
    QList<long long> state;
  };
  const QList<long long> before{0, 0, 0, 0, 0, 1, 2, 1, 2, 1, 1};
  const QList<long long> after{1, 2, 1, 2, 1, 0, 0, 0, 1, 0, 0};
  // Differs from after just in the customers, 3 instead of 1, because the send adds those of the
  // company.
  const QList<long long> sent{1, 2, 1, 2, 1, 0, 0, 0, 3, 0, 0};
  // An import that answers false still lets the send go on, so its state is sent, while its Esito
  // is 3. A failing receive must leave the state as before, including whatever the other
  // configured tables had already staged, and must not reach the import.
  const Scenario scenarios[] = {
      {"updated", {}, true, "", nullptr, true, 1, "Dispositivo 001: aggiornato con successo", 1, sent},
      {"import fails",
       {},
       false,
       "Cliente N00001 senza partita IVA",
       nullptr,
       false,
       3,
       "Dispositivo 001: aggiornamento terminato con errori",
       1,
       sent},
      {"receive fails",
       {},
       true,
       "",
       "FVCDocumentiR=FVTMPMancante;IdDispositivo,KDocumentoR",
       false,
       3,
       "Dispositivo 001: aggiornamento terminato con errori",
       0,
       before},
      {"total send with pending data", {true, false, true}, true, "", nullptr, false, 0, nullptr, 0, before},
      {"receive only",
       {false, true, true},
       true,
       "",
       nullptr,
       true,
       1,
       "Dispositivo 001: aggiornato con successo",
       1,
       after},
  };
  bool first = true;
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.what);
    // The first scenario uses the database the fixture has just set up. For the others both
    // connections are let go before TearDown, since they belong to the old scratch database.
    if (!first) {
      // A fresh demo for every scenario.
      conc.Close();
      ditta.reset();
      DatabaseTest::TearDown();
      SetUp();
    }
    first = false;
    if (s.inLine2) {
      const QString file = custom + "Mobile/TavoServer_ReplicaConcentratoreConfig.ini";
      QString text = TXDemoConcentratore::TestoConfigurazione();
      // The searched line must match the demo configuration exactly. If its wording changes there,
      // nothing is replaced, the receive succeeds and this scenario fails for that reason.
      text.replace("FVCDocumentiR=FVTMPDocumentiR;IdDispositivo,KDocumentoR", s.inLine2);
      QFile f(file);
      // The file closes at the end of this block, so the changed text is on disk before Run reads
      // it.
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(text.toUtf8());
    }
    FakeImport import;
    import.answer = s.answer;
    import.message = s.message;
    EXPECT_EQ(Run("001", s.flags, &import), s.result) << Lines().toStdString();
    EXPECT_EQ(State(), s.state);
    EXPECT_EQ(int(import.calls.size()), s.calls);
    EXPECT_FALSE(AccumuloMessaggiAttivo());
    // Holds for success, failure and refusal alike: no reservation is left and the transfer flag
    // is down, or the device would stay busy for the next run.
    EXPECT_EQ(C("SELECT COUNT(*) FROM Prenotazioni"), 0);
    EXPECT_EQ(C("SELECT FlTrasferimentoInCorso FROM FVCDispositivi WHERE IdDispositivo = '001'"), 0);
    EXPECT_EQ(C("SELECT COUNT(*) FROM LogExport"), s.esito ? 1 : 0);
    if (s.esito) {
      EXPECT_EQ(C("SELECT Esito FROM LogExport"), s.esito);
    }
    if (s.last) {
      ASSERT_FALSE(lines.isEmpty());
      EXPECT_EQ(lines.last(), s.last);
    }
    if (!s.answer) {
      EXPECT_TRUE(Lines().contains(s.message)) << Lines().toStdString();
    }
    if (s.flags.total) {
      EXPECT_EQ(errors, 1);
      EXPECT_TRUE(
          Lines().endsWith("Attenzione. Esistono dati inviati dal dispositivo da aggiornare su ZT4 \r\n"
                           "Effettuare la sola ricezione dati  e successivamente l'invio totale."))
          << Lines().toStdString();
    }
    if (s.flags.receiveOnly) {
      // No obsolete clean-up, no procedures, no configuration tables, no send.
      EXPECT_EQ(C("SELECT COUNT(*) FROM FVCDocumentiT WHERE IdDispositivo = '009'"), 1);
      EXPECT_EQ(Z("SELECT COUNT(*) FROM Configurazioni WHERE Modulo = 'SPZT'"), 0);
      EXPECT_EQ(C("SELECT COUNT(*) FROM FVCConfigurazioneWS"), 0);
      EXPECT_EQ(C("SELECT COUNT(*) FROM FVCArticoli WHERE IdDispositivo = '001'"), 0);
      EXPECT_EQ(C("SELECT COUNT(*) FROM TavoLogImportExport WHERE IdDispositivo = '001'"), 1);
    }
  }
}

TEST_P(RiallineamentoTest, BusyUnknownAndAllDevices) {
  // Another session is realigning 001 (its reservation raises the flag): the
  // call ends at once.
  TXDatabase holder;
  TXDemoConcentratore::ConfiguraConcentratore(*ditta, holder, TXDemoConcentratore::kNomeConcentratore);
  holder.Open();
  // SQLite has no stored procedures, so they are registered before the holder calls one. An answer
  // of 0 means that the reservation was obtained.
  TFXzqvAgentiDMReplica::RegistraProcedureSQLite();
  ASSERT_EQ(holder.CallProcedure("spPrenotaDispositivo", {"001"}).FirstValue().toInt(), 0);
  FakeImport import;
  // An empty code means all devices. One busy device ends the whole call, so 002 is not imported
  // or logged either.
  EXPECT_FALSE(Run("", {}, &import));
  EXPECT_EQ(errors, 1) << Lines().toStdString();
  EXPECT_TRUE(Lines().contains(replicamsg::kAggiornamentoParallelo)) << Lines().toStdString();
  EXPECT_EQ(C("SELECT COUNT(*) FROM LogExport"), 0);
  EXPECT_TRUE(import.calls.isEmpty());

  // A total send with pending data is refused before any reservation: the
  // held device gives the pending-data error, not the busy one.
  EXPECT_FALSE(Run("001", {true, false, true}, &import));
  EXPECT_EQ(errors, 1) << Lines().toStdString();
  EXPECT_FALSE(Lines().contains(replicamsg::kAggiornamentoParallelo)) << Lines().toStdString();
  EXPECT_TRUE(Lines().contains("Effettuare la sola ricezione dati  e successivamente l'invio totale."))
      << Lines().toStdString();
  EXPECT_EQ(C("SELECT COUNT(*) FROM LogExport"), 0);
  EXPECT_TRUE(import.calls.isEmpty());
  // Released before the next step, so that the busy answer there can come from the transfer flag
  // alone.
  holder.CallProcedure("spRilasciaDispositivo", {"001"});

  // A transfer flag that no reservation of ours holds (set by the other side
  // of the concentrator) is busy too, until the reservations are reset.
  conc.ExecSQL("UPDATE FVCDispositivi SET FlTrasferimentoInCorso = 1 WHERE IdDispositivo = '001'");
  EXPECT_FALSE(Run("", {}, &import));
  EXPECT_TRUE(Lines().contains(replicamsg::kAggiornamentoParallelo)) << Lines().toStdString();
  EXPECT_EQ(C("SELECT COUNT(*) FROM LogExport"), 0);
  EXPECT_TRUE(import.calls.isEmpty());
  conc.ExecSQL("UPDATE FVCDispositivi SET FlTrasferimentoInCorso = 0 WHERE IdDispositivo = '001'");

  // An unknown device is not a failure: the call answers true with one warning and a single line.
  EXPECT_TRUE(Run("777", {}, &import));
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(lines, QStringList{"Inizializzazione: Nessun dispositivo da aggiornare!"});

  // All devices: 001 and 002 (003 is not in use), in order of code.
  import.message.clear();
  // The import message was emptied above, so both devices end with Esito 1; with a message it
  // would be 2.
  EXPECT_TRUE(Run(QString(), {}, &import)) << "a null code is all devices too: " << Lines().toStdString();
  ASSERT_EQ(import.calls.size(), 2);
  EXPECT_EQ(import.calls[0].device, "001");
  EXPECT_EQ(import.calls[1].device, "002");
  EXPECT_EQ(C("SELECT COUNT(*) FROM LogExport WHERE Esito = 1"), 2);
  EXPECT_EQ(C("SELECT COUNT(*) FROM TavoLogImportExport WHERE IdDispositivo = '003'"), 0);
}

TEST_P(RiallineamentoTest, TheExportedEntryAndAnImportThatRaises) {
  const QString device = "001";
  const QDateTime date = when;
  // Shows a message before throwing, so the exception arrives while messages are being collected.
  // Collecting must be off afterwards all the same.
  TXzqvImportaDati raising = [](const QString&, const QString&, const QDateTime&, bool) -> bool {
    MostraMessaggio("Prima del guasto", mtWarning, {mbOK});
    throw XException("Importazione interrotta");
  };
  int e = -1, w = -1;
  const bool ok =
      XzqvAgentiRiallineaDatiConcentratore(ditta.get(), &custom, &ditta->CodiceDitta(), &device, &date, false, false,
                                           false, true, &lines, &e, &w, nullptr, nullptr, &raising, true);
  // Unlike an import that answers false, one that throws also cancels the send, which is why the
  // state below is kAfter and not the one with three customers.
  EXPECT_FALSE(ok);
  EXPECT_EQ(e, 1) << Lines().toStdString();
  EXPECT_FALSE(AccumuloMessaggiAttivo());
  EXPECT_TRUE(Lines().contains("Importazione interrotta"));
  EXPECT_EQ(C("SELECT Esito FROM LogExport"), 3);
  EXPECT_EQ(C("SELECT COUNT(*) FROM Prenotazioni"), 0);
  // The failure ends the device: the receive stays committed, nothing is sent.
  EXPECT_EQ(C("SELECT COUNT(*) FROM FVCArticoli WHERE IdDispositivo = '001'"), 0);
  EXPECT_EQ(State(), kAfter);

  // Without a company connection the entry answers false with one error.
  lines.clear();
  // The missing company is reported through the same outputs as other errors, so lines and the
  // error count must still be passed.
  EXPECT_FALSE(XzqvAgentiRiallineaDatiConcentratore(nullptr, &custom, nullptr, &device, nullptr, false, false, false,
                                                    false, &lines, &e, &w, nullptr, nullptr, nullptr, true));
  EXPECT_EQ(e, 1);
  EXPECT_EQ(lines.size(), 1);
}

TEST_P(RiallineamentoTest, AProcessKilledInTheReceiveLeavesBothDatabasesAsTheyWere) {
  QProcess child;
  // The helper program gets the database kind as a number, then the custom folder, then the
  // connection parameters; it depends on this order.
  QStringList args{QString::number(ditta->TipoDataBase()), custom};
  args << ditta->Params();
  child.start(TAVO_REALIGN_HELPER, args);
  ASSERT_TRUE(child.waitForStarted());
  QByteArray out;
  // Output is gathered because the marker may arrive in pieces. The wait ends at the marker, when
  // the child exits, or after 20 seconds without output.
  while (!out.contains("PAUSA") && child.state() == QProcess::Running && child.waitForReadyRead(20000))
    out += child.readAll();
  ASSERT_TRUE(out.contains("PAUSA")) << out.toStdString();
  // A killed process runs no clean-up of its own, so undoing the half-done receive is left to the
  // databases.
  child.kill();
  child.waitForFinished();

  EXPECT_EQ(State(), kBefore);
  // The reservation of the dead process does not block the next run (a
  // server notices a lost session a moment after it ended).
  FakeImport import;
  bool done = false;
  // Up to 200 tries with pauses of 50 ms give the server about 10 seconds, plus the time of the
  // runs, to drop the dead session. The run is receive only, hence kAfter at the end.
  for (int i = 0; i < 200 && !done; ++i) {
    done = Run("001", {false, true, false}, &import);
    if (!done) QThread::msleep(50);
  }
  EXPECT_TRUE(done) << Lines().toStdString();
  EXPECT_EQ(State(), kAfter);
}

TAVO_INSTANTIATE_BACKENDS(RiallineamentoTest);

TEST(RiallineamentoTesto, ImportMessagesGetWindowsLineEnds) {
  EXPECT_EQ(TFXzqvAgentiDMReplica::LeggiSegnalazioniImportazione(""), "");
  // A lone \n becomes \r\n, an existing \r\n is not doubled, and a text that is not empty gets a
  // line break in front.
  EXPECT_EQ(TFXzqvAgentiDMReplica::LeggiSegnalazioniImportazione("uno\ndue\r\ntre"), "\r\nuno\r\ndue\r\ntre");
}
