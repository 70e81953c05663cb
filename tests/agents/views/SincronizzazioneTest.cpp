// The synchronisation view and the other operator views of the realignment:
// the selection rules and the concentrator creation rules without widgets,
// then the views on the demo concentrator of both backends, driven as a user
// would (the grid through its model, the buttons clicked).
#include "agents/replication/EventiSospesi.h"
#include "agents/replication/XzqvAgentiDMConcentratore.h"
#include "agents/replication/XzqvAgentiDMReplica.h"
#include "agents/replication/ReplicaRealignment.h"
#include "agents/replication/XzqvSincronizzazione.h"
#include "agents/views/XzqvAgentiScelte.h"
#include "agents/views/XzqvAgentiScelteSincronizzazione.h"
#include "agents/views/XzqvAgentiViewCreaConcentratore.h"
#include "agents/views/XzqvAgentiViewDispositiviIELog.h"
#include "agents/views/XzqvAgentiViewSincronizzazione.h"
#include "agents/replication/ReplicaFixture.h"
#include "erp/base/DMI_BBas.h"
#include "framework/controls/KDBGridModel.h"
#include "framework/controls/KDBEdit.h"
#include "framework/controls/KDBFieldControls.h"
#include "framework/controls/KDBGriglia.h"
#include "framework/controls/KPageControl.h"
#include "framework/data/XFields.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/XPasswordHash.h"
#include "tests/framework/printing/PdfCheck.h"

#include <QApplication>
#include <QFileInfo>
#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <sodium.h>

namespace {

using tavotest::ReplicaFixture;

TEST(SincronizzazioneRulesTest, SelectionButtonsAndTicks) {
  // The flags start off and are handed from one press to the next, so each expectation depends on
  // the presses before it and their order must be kept.
  TFlagSelezione f;
  f = PremiSelezione(f, TPulsanteSelezione::SoloRicezione);
  EXPECT_TRUE(f.FlSeleziona && f.FlRicezione && !f.FlTotale);
  f = PremiSelezione(f, TPulsanteSelezione::SoloRicezione);  // twice: everything off
  EXPECT_FALSE(f.FlSeleziona || f.FlRicezione || f.FlTotale);
  // Starts from the cleared state the double press left; the selection it switches on is the one
  // the next press toggles off again.
  f = PremiSelezione(f, TPulsanteSelezione::Totale);
  EXPECT_TRUE(f.FlSeleziona && f.FlTotale && !f.FlRicezione);
  f = PremiSelezione(f, TPulsanteSelezione::Seleziona);  // toggles the selection, clears the rest
  EXPECT_FALSE(f.FlSeleziona || f.FlRicezione || f.FlTotale);

  // The members are the selection, the total send and the receive-only flag. The second argument
  // says which box was clicked: with both on, false keeps the total send and true keeps
  // receive-only, and either way the device becomes selected.
  TSpunteRiga r = SpuntaRiga({false, true, true}, false);  // "Invio Totale" ticked beside "Solo Ricezione"
  EXPECT_TRUE(r.Selezionato && r.InvioTotale && !r.SoloRicezione);
  r = SpuntaRiga({false, true, true}, true);
  EXPECT_TRUE(r.Selezionato && r.SoloRicezione && !r.InvioTotale);
  r = SpuntaRiga({true, false, false}, true);  // a tick taken off: the selection stays as it was
  EXPECT_TRUE(r.Selezionato);
}

TEST(SincronizzazioneRulesTest, ConcentratorNameScriptAndOptions) {
  for (const char* good : {"DEMO_Concentratore", "a", "Conc2"}) EXPECT_TRUE(NomeConcentratoreValido(good)) << good;
  // The name is put without quotes into the CREATE DATABASE text checked below, so a blank, a
  // quote, a semicolon or a dot would change the statement. Each of them is refused here, and so
  // is the empty name.
  for (const char* bad : {"", "a;b", "a b", "x'y", "dbo.Conc", "DROP TABLE--"})
    EXPECT_FALSE(NomeConcentratoreValido(bad)) << bad;
  // Made of an allowed letter alone, so it is the length of 51 characters that gets this name
  // refused.
  EXPECT_FALSE(NomeConcentratoreValido(QString(51, 'a')));
  EXPECT_EQ(NomeConcentratorePredefinito("DEMO"), "DEMO_Concentratore");

  // An option already present is replaced where it stands, whatever the case of its name, and
  // takes the new spelling; the other options keep their order and the empty line is dropped. When
  // the option is missing, it is added.
  EXPECT_EQ(ImpostaOpzione({"FlGestioneGiriVisita=1", "dbtransito=Vecchio", "Altro=2", ""}, "DBTransito", "Nuovo"),
            (QStringList{"FlGestioneGiriVisita=1", "DBTransito=Nuovo", "Altro=2"}));
  EXPECT_EQ(ImpostaOpzione({}, "DBTransito", "Nuovo"), QStringList{"DBTransito=Nuovo"});

  // The folder comes with its closing backslash, since the file names are formed by plain joining:
  // folder, database name and extension. Creation and settings are two separate statements, in
  // this order.
  const QStringList sql = TestiCreazioneSQLServer("DEMO_Concentratore", "D:\\Dati\\");
  ASSERT_EQ(sql.size(), 2);
  EXPECT_EQ(sql[0],
            "CREATE DATABASE DEMO_Concentratore\r\nON ( NAME = 'DEMO_Concentratore_dat', FILENAME = "
            "'D:\\Dati\\DEMO_Concentratore.MDF' )\r\nLOG ON ( NAME = 'DEMO_Concentratore_log', FILENAME = "
            "'D:\\Dati\\DEMO_Concentratore.LDF' )");
  EXPECT_EQ(sql[1],
            "ALTER DATABASE DEMO_Concentratore SET AUTO_CREATE_STATISTICS ON, AUTO_UPDATE_STATISTICS ON, "
            "RECOVERY SIMPLE, AUTO_CLOSE OFF");

  QTemporaryDir dir;
  // The catch is written out because the text of the error is compared too: it must name the full
  // path of the general script, not of the company's own.
  try {
    ScriptCreazioneConcentratore(dir.path(), "DEMO");
    ADD_FAILURE() << "no script, no error";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), "Impossibile trovare lo script per la generazione del database. <" + dir.path() +
                               "/Mobile/TavoServer_DBConcentratore.sql>");
  }
  QDir().mkpath(dir.filePath("Mobile"));
  // The general and the company's own script both exist now. They are empty, which is enough
  // because the lookup returns a path and does not judge the contents.
  for (const char* f : {"Mobile/TavoServer_DBConcentratore.sql", "Mobile/DEMO_TavoServer_DBConcentratore.sql"}) {
    QFile file(dir.filePath(f));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  // The company's own script, with its code before the file name, is preferred to the general one;
  // a company without such a script, like ALTRA, gets the general one.
  EXPECT_EQ(ScriptCreazioneConcentratore(dir.path(), "DEMO"),
            dir.filePath("Mobile/DEMO_TavoServer_DBConcentratore.sql"));
  EXPECT_EQ(ScriptCreazioneConcentratore(dir.path(), "ALTRA"), dir.filePath("Mobile/TavoServer_DBConcentratore.sql"));
}

// A realignment stand-in: records each call, answers from a list.
struct Chiamata {
  QString dispositivo;
  // The order of these members has to match the braces in StandIn that fill them: four flags of
  // the same type would be swapped without a word from the compiler.
  bool invioTotale, soloRicezione, eseguiSP, automatico;
};

// Fixture for the view with a replaceable realignment. It needs fewer modules than the import
// cases, just the base rules, and the cases replace the view's function members to record calls,
// to act in the middle of a run or to skip the import and the prints.
class SincronizzazioneTest : public ReplicaFixture {
 protected:
  void SetUp() override {
    ReplicaFixture::SetUp();
    if (!ditta) return;
    ditta->SetDatabaseName("GlobalDatabase");
    UtenteCorrente().Cartelle.Custom = custom;
    UtenteCorrente().DatiDitta.Id = "DEMO";
    UtenteCorrente().Admin = true;
    rules.reset(CreaDMIBbas(nullptr));
    rules->SetDatabase(ditta.get());
    // The global borrows the object owned by rules; TearDown clears it before that object is
    // released.
    DMIBbas = rules.get();
  }
  void TearDown() override {
    // The view is deleted while the database and the rules still exist; the pointer is already
    // null if the case closed the view itself.
    if (view) delete view.data();
    DMIBbas = nullptr;
    rules.reset();
    UtenteCorrente() = TUtenteCorrente{};
    ReplicaFixture::TearDown();
  }
  TFXzqvAgentiViewSincronizzazione* Apri() {
    auto* v = XCreaVista<TFXzqvAgentiViewSincronizzazione>(ditta.get());
    v->InitProtezioni(0, 0, QString(), taNessuno);
    v->Show();
    QApplication::processEvents();
    view = v;
    return v;
  }
  // Ticks a box of a device's row through the grid's model.
  void Spunta(const QString& dispositivo, const QString& campo) {
    TXCustomClientDataSet& d = view->Dati().DispositiviFDMT;
    // Moving the dataset to the device also moves the grid's current row, which the cell is built
    // from below.
    ASSERT_TRUE(d.Locate("IdDispositivo", dispositivo));
    TKDBGridModel* model = view->ElencoDatiGrid->Model();
    int colonna = -1;
    for (int c = 0; c < model->columnCount(); ++c)
      if (model->FieldOf(c) && model->FieldOf(c)->FieldName() == campo) colonna = c;
    const QModelIndex cell = model->index(model->CurrentRow(), colonna);
    ASSERT_TRUE(model->setData(cell, Qt::Checked, Qt::CheckStateRole));
    QApplication::processEvents();
  }
  // Reads the flag from the dataset after moving it to the device's row; a device that is not in
  // the list counts as not flagged.
  bool Flag(const QString& dispositivo, const QString& campo) {
    TXCustomClientDataSet& d = view->Dati().DispositiviFDMT;
    if (!d.Locate("IdDispositivo", dispositivo)) return false;
    return d.FieldByName(campo)->AsBoolean();
  }
  // The identifiers in the dataset's order. The walk ends past the last row, so Spunta and Flag
  // locate their device themselves.
  QStringList Dispositivi() {
    QStringList out;
    TXCustomClientDataSet& d = view->Dati().DispositiviFDMT;
    for (d.First(); !d.Eof(); d.Next()) out << d.FieldByName("IdDispositivo")->AsString();
    return out;
  }
  void StandIn(QList<bool> risposte) {
    // The answers are used up one for each call, and once the list is empty the calls succeed: an
    // empty list means that no device fails. The lambda is mutable because it takes the answers
    // out of its own copy.
    view->Dati().Riallineamento = [this, risposte](TXRichiestaRiallineamento& r) mutable {
      chiamate.append({r.Dispositivo, r.InvioTotale, r.SoloRicezione, r.EseguiSP, r.Automatico});
      // Runs after the call is recorded and before it returns, that is, while the view still
      // considers its run in progress.
      if (duranteChiamata) duranteChiamata();
      return risposte.isEmpty() ? true : risposte.takeFirst();
    };
  }
  void Riallinea() {
    QTest::mouseClick(view->btEsegui, Qt::LeftButton);
    QApplication::processEvents();
  }
  struct Evento {
    int stato;
    QString log;
  };
  // State and text of the logged runs, ordered by key, so the last element belongs to the latest
  // row.
  std::vector<Evento> Eventi() {
    std::vector<Evento> out;
    QSqlQuery q = ditta->ExecSQL("SELECT FlStato, Log FROM EventiLog WHERE IdEvento = 'MOBIL' ORDER BY KLogEvento");
    while (q.next()) out.push_back({q.value(0).toInt(), q.value(1).toString()});
    return out;
  }
  // Tries the reservation from a second connection, as another program would, and gives it back at
  // once if it was obtained, so asking does not change the outcome of later steps.
  bool PrenotazioneLibera() {
    auto other = tavotest::OpenCompanyDatabase(*db);
    const bool libera = other->Prenota("TavoAgenti", "TavoAgenti", "TavoAgenti");
    if (libera) other->Rilascia("TavoAgenti", "TavoAgenti", "TavoAgenti");
    return libera;
  }

  std::unique_ptr<TDMIBbas> rules;
  QPointer<TFXzqvAgentiViewSincronizzazione> view;
  QList<Chiamata> chiamate;
  // Empty unless a case sets it; StandIn tests it before calling it.
  std::function<void()> duranteChiamata;
};

TEST_P(SincronizzazioneTest, ListsTheUsableDevicesAndFollowsTheTicks) {
  ditta->ExecSQL("DELETE FROM Configurazioni WHERE Modulo = 'SFVB' AND NumConfig = '51'");
  // The option is written in lower case on purpose of the check below: its box must come out
  // ticked all the same. The option for the collections' print is left out, so that its default
  // can be seen.
  ditta->ExecSQL(
      "INSERT INTO Configurazioni ( Modulo, NumConfig, Opzioni ) VALUES ( 'SFVB', '51', "
      "'flstampaclientinuovi=1\r\nFlTipoLav=0\r\n' )");
  ditta->ExecSQL("UPDATE FVDispositivi SET FlUtilizzo = 2 WHERE IdDispositivo = '002'");
  ditta->ExecSQL(
      "INSERT INTO FVDispositivi ( IdDispositivo, DsDispositivo, IdAgente, FlUtilizzo ) "
      "VALUES ( '004', 'Senza agente in uso', 'A3', 0 )");
  // Device 004 is in use, but its agent A3 is not, and that has to keep it out of the list; 002 is
  // kept out by its own FlUtilizzo of 2.
  ditta->ExecSQL("UPDATE FVAgenti SET FlUtilizzo = 1 WHERE IdAgente = 'A3'");
  ditta->ExecSQL("UPDATE FVDispositivi SET FlUtilizzo = 0 WHERE IdDispositivo = '003'");
  Apri();
  EXPECT_EQ(Dispositivi(), QStringList{"001"});
  // Every device column in view at the opening size, the last heading whole.
  {
    TKDBGriglia* g = view->ElencoDatiGrid;
    int larghezza = 0;
    for (int i = 0; i < g->ColumnCount(); ++i) larghezza += g->columnWidth(i);
    EXPECT_LE(larghezza, g->viewport()->width());
  }
  ditta->ExecSQL("UPDATE FVDispositivi SET FlUtilizzo = 0 WHERE IdDispositivo = '002'");
  // The view keeps the list it loaded on opening, so the change made in the database shows after a
  // reload.
  view->Dati().CaricaDispositivi();
  EXPECT_EQ(Dispositivi(), (QStringList{"001", "002"}));
  EXPECT_EQ(view->lblStato->text(), kPremereEsegui);
  EXPECT_EQ(view->Dati().tPars.FieldByName("FlStampaIncassi")->AsInteger(), 1);
  EXPECT_TRUE(view->cbStampaIncassi->isChecked());  // the default of a missing option
  EXPECT_TRUE(view->cbStampaClientiNuovi->isChecked());
  EXPECT_FALSE(view->cbStampaElencoDocumenti->isChecked());

  QTest::mouseClick(view->btSoloRicezione, Qt::LeftButton);
  QTest::mouseClick(view->btSoloRicezione, Qt::LeftButton);
  for (const QString& d : Dispositivi())
    for (const char* c : {"FlSelezionato", "FlSoloRicezione", "FlInvioTotale"}) EXPECT_FALSE(Flag(d, c)) << c;
  QTest::mouseClick(view->btTotale, Qt::LeftButton);
  EXPECT_TRUE(Flag("002", "FlInvioTotale") && Flag("002", "FlSelezionato"));
  // The second press takes the ticks off again, so the single ticks tested next start from a clear
  // row.
  QTest::mouseClick(view->btTotale, Qt::LeftButton);

  Spunta("001", "FlSoloRicezione");
  EXPECT_TRUE(Flag("001", "FlSoloRicezione") && Flag("001", "FlSelezionato"));
  // With "Solo Ricezione" already on, ticking the other box must switch it off: the two exclude
  // each other, the last one ticked wins and the device stays selected.
  Spunta("001", "FlInvioTotale");
  EXPECT_TRUE(Flag("001", "FlInvioTotale"));
  EXPECT_FALSE(Flag("001", "FlSoloRicezione"));
  EXPECT_TRUE(Flag("001", "FlSelezionato"));
}

TEST_P(SincronizzazioneTest, RealignsTheTickedDeviceAndLogsTheRun) {
  Apri();
  view->Dati().Stampe.reset();  // no closing prints in this case
  // An import that leaves what arrived staged: the realignment alone.
  QStringList importati;
  // The word "automatico" is added when the run passes itself off as unattended, so the plain
  // "001/A1" expected below also proves that the view declares an attended run.
  view->Dati().Importa = [&](const QString& d, const QString& a, const QDateTime&, bool automatico) {
    importati << d + "/" + a + (automatico ? " automatico" : "");
    return true;
  };
  Spunta("001", "FlSelezionato");
  Riallinea();
  // The document received from the device is still staged, because the replaced import reports
  // success without touching it.
  EXPECT_EQ(Z("SELECT COUNT(*) FROM FVTMPDocumentiT"), 1) << view->Memo->toPlainText().toStdString();
  EXPECT_EQ(importati, QStringList{"001/A1"});
  const QStringList memo = view->Memo->toPlainText().split('\n');
  ASSERT_FALSE(memo.isEmpty());
  EXPECT_EQ(memo.last(), kRiallineamentoRiuscito);
  const auto eventi = Eventi();
  ASSERT_EQ(eventi.size(), 1u);
  EXPECT_EQ(eventi[0].stato, 0);
  // The log row must contain every line the user saw, so the memo can be reconstructed from it
  // afterwards.
  for (const QString& riga : memo) EXPECT_TRUE(eventi[0].log.contains(riga)) << riga.toStdString();
  // The run took the reservation for itself; another connection can get it now, so it was given
  // back at the end.
  EXPECT_TRUE(PrenotazioneLibera());
  EXPECT_EQ(view->lblStato->text(), kPremereEsegui);
  EXPECT_TRUE(view->btEsegui->isEnabled() && view->btChiudi->isEnabled());
  EXPECT_EQ(view->PageControl->currentWidget(), view->tsRiepilogo);
}

// An unattended run refused while this synchronisation held the SQLite
// company queued its row beside the company's database: the synchronisation
// writes it after its run, dated when the refusal happened.
TEST_P(SincronizzazioneTest, TheRowOfARunRefusedMeanwhileIsWrittenAfterTheRun) {
  if (backend() != tavotest::Backend::SQLite) GTEST_SKIP() << "no side file beside a server's database";
  Apri();
  view->Dati().Stampe.reset();
  StandIn({true});
  // The queue's file is found from the absolute path of the company's database, so the same path
  // has to be used for adding the row and for checking the file.
  const QString file = QFileInfo(ditta->ParamValue("DataBase")).absoluteFilePath();
  // An hour back, so that the date of the refusal cannot be confused with the time at which the
  // row gets written.
  const QDateTime refused = QDateTime::currentDateTime().addSecs(-3600);
  // A number of rows that this case cannot produce: if the hook did not run, the value would stay
  // 99 and the check below would fail.
  size_t during = 99;
  duranteChiamata = [&] {
    AccodaEventoSospeso(file, "MOBIL", 2, {"Riallineamento automatico.", "Esiste già attivo un processo"}, refused);
    // Counted inside the run. The expected 0 shows that neither the queued row nor the run's own
    // is written before the realignment returns.
    during = Eventi().size();
  };
  Spunta("001", "FlSelezionato");
  Riallinea();
  EXPECT_EQ(during, 0u);
  const auto eventi = Eventi();
  // One row for this run and one for the refused one. Their order is left open, which is why the
  // text is looked for in both.
  ASSERT_EQ(eventi.size(), 2u) << view->Memo->toPlainText().toStdString();
  EXPECT_EQ(ditta
                ->ScalarValue("SELECT COUNT(*) FROM EventiLog WHERE IdEvento = 'MOBIL' AND FlStato = 2 AND Data = :d",
                              {{"d", refused}})
                .toInt(),
            1);
  EXPECT_TRUE(eventi[0].log.contains("Esiste già attivo un processo") ||
              eventi[1].log.contains("Esiste già attivo un processo"));
  // Once the row is written the queue has to be empty, or the next run would write it again; a
  // file that no longer exists has size 0 as well.
  EXPECT_EQ(QFileInfo(FileEventiSospesi(file)).size(), 0);
}

// The view realigns each ticked device by its own call: 40 ticked devices
// whose hashes an earlier release made cost one Argon2id verification each
// (each call used to verify every device's hash).
TEST_P(SincronizzazioneTest, FortyTickedDevicesVerifyAtMostFortyHashes) {
  // The lowest cost keeps the many hash operations of this case quick; what is tested is how many
  // there are, not how long they take.
  SetPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
  // A shared pointer calls its deleter even when it holds null, so this restores the normal cost
  // however the case ends.
  const std::shared_ptr<void> costo(nullptr, [](void*) { ResetPasswordHashCost(); });
  // Device 001 alone is left, to serve as the model from which the others copy their description
  // and agent.
  ditta->ExecSQL("DELETE FROM FVDispositivi WHERE IdDispositivo <> '001'");
  ditta->ExecSQL("UPDATE FVDispositivi SET vPassword = 'Pw-001', vPasswordHash = :h WHERE IdDispositivo = '001'",
                 {{"h", HashPasswordAsTyped("Pw-001")}});
  // From 1 to 39, which together with 001 makes 40 devices; the identifiers are padded to two
  // digits, X01 to X39. Each gets its own password and hash, so a check made for one cannot serve
  // another.
  for (int i = 1; i < 40; ++i) {
    const QString pw = QString("Pw-%1").arg(i);
    ditta->ExecSQL(
        "INSERT INTO FVDispositivi ( IdDispositivo, DsDispositivo, IdAgente, FlUtilizzo, vPassword, "
        "vPasswordHash ) SELECT :Id, DsDispositivo, IdAgente, 0, :Pw, :Hash FROM FVDispositivi "
        "WHERE IdDispositivo = '001'",
        {{"Id", QString("X%1").arg(i, 2, 10, QChar('0'))}, {"Pw", pw}, {"Hash", HashPasswordAsTyped(pw)}});
  }
  Apri();
  view->Dati().Stampe.reset();
  view->Dati().Importa = [](const QString&, const QString&, const QDateTime&, bool) { return true; };
  // Each call receive-only: the password step runs all the same, the send of
  // 40 new devices' tables would only cost time here.
  view->Dati().Riallineamento = [](TXRichiestaRiallineamento& r) {
    r.SoloRicezione = true;
    return RiallineamentoConcentratore()(r);
  };
  ASSERT_EQ(Dispositivi().size(), 40);
  // The counter goes on through the whole process, and making the hashes above may have moved it,
  // so the case compares the difference and not the value.
  const int before = TFXzqvAgentiDMReplica::OperazioniHashPassword();
  QTest::mouseClick(view->btSeleziona, Qt::LeftButton);
  Riallinea();
  // One operation for each device. If each of the 40 calls verified the hashes of the whole list,
  // the difference would be 40 times 40, that is 1600.
  EXPECT_EQ(TFXzqvAgentiDMReplica::OperazioniHashPassword() - before, 40);
  EXPECT_EQ(Z("SELECT COUNT(*) FROM FVDispositivi WHERE vPasswordImpronta <> ''"), 40);
}

TEST_P(SincronizzazioneTest, AFailedDeviceStopsTheProceduresOfTheNextOnes) {
  Apri();
  view->Dati().Stampe.reset();
  view->Dati().tPars.FieldByName("FlEseguiSP")->SetAsInteger(1);
  // The first device fails and the second succeeds, with the stored procedures asked for by the
  // parameter set above.
  StandIn({false, true});
  QTest::mouseClick(view->btSeleziona, Qt::LeftButton);
  Riallinea();
  // A failure does not end the run: the second device is still realigned, but its request no
  // longer asks for the procedures.
  ASSERT_EQ(chiamate.size(), 2);
  EXPECT_EQ(chiamate[0].dispositivo, "001");
  EXPECT_TRUE(chiamate[0].eseguiSP);
  EXPECT_FALSE(chiamate[1].eseguiSP);
  EXPECT_FALSE(chiamate[0].automatico);
  // The whole run has one log row, and its state stays 2 although the last device went well.
  ASSERT_EQ(Eventi().size(), 1u);
  EXPECT_EQ(Eventi()[0].stato, 2);

  // Nothing ticked: no call, the closing line, state 0.
  chiamate.clear();
  // The ticks outlive the run, so one more press of the same button takes them off and leaves
  // nothing selected.
  QTest::mouseClick(view->btSeleziona, Qt::LeftButton);
  Riallinea();
  EXPECT_TRUE(chiamate.isEmpty());
  EXPECT_EQ(view->Memo->toPlainText(), kRiallineamentoRiuscito);
  EXPECT_EQ(Eventi().back().stato, 0);
}

TEST_P(SincronizzazioneTest, AReservationHeldElsewhereStopsTheRunAndStays) {
  // A separate connection plays the other program; it has to stay open through the case, because
  // the reservation belongs to its session.
  auto other = tavotest::OpenCompanyDatabase(*db);
  ASSERT_TRUE(other->Prenota("TavoAgenti", "TavoAgenti", "TavoAgenti"));
  Apri();
  view->Dati().Stampe.reset();
  StandIn({});
  Spunta("001", "FlSelezionato");
  Riallinea();
  EXPECT_TRUE(chiamate.isEmpty());
  EXPECT_TRUE(view->Memo->toPlainText().contains(kRiallineamentoInCorso));
  EXPECT_TRUE(messages.Texts().contains(kRiallineamentoInCorso));
  EXPECT_EQ(messages.presenter->Shown().back().icon, TMessageIcon::Exclamation);
  // A refused run is logged too, with the state of an error.
  ASSERT_EQ(Eventi().size(), 1u);
  EXPECT_EQ(Eventi()[0].stato, 2);
  EXPECT_FALSE(PrenotazioneLibera());  // the holder's reservation is intact
  other->Rilascia("TavoAgenti", "TavoAgenti", "TavoAgenti");
}

TEST_P(SincronizzazioneTest, TheViewCannotCloseDuringARun) {
  Apri();
  view->Dati().Stampe.reset();
  StandIn({});
  duranteChiamata = [this] {
    // Asks to close from inside the run and processes the events at once, so a close that slipped
    // through would act before the run is over.
    view->Chiudi();
    QApplication::processEvents();
  };
  Spunta("001", "FlSelezionato");
  Riallinea();
  ASSERT_EQ(chiamate.size(), 1);
  // Delivers deletions that might have been put off during the run; the view has to survive this
  // as well.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(view);
  EXPECT_FALSE(view->IsClosed);
  view->Chiudi();  // idle again: it closes
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(view);
}

TEST_P(SincronizzazioneTest, CreatesTheConcentratorAndRecordsItsName) {
  // The option has another spelling than the one the program writes, and another option stands
  // before it, to see what happens to both when the new name is recorded.
  ditta->ExecSQL(
      "UPDATE Configurazioni SET Opzioni = 'FlGestioneGiriVisita=1\r\nDBtransito=DemoConc\r\n' "
      "WHERE Modulo = 'SFVB' AND NumConfig = '01'");
  QPointer<TFXzqvAgentiViewCreaConcentratore> v = XCreaVista<TFXzqvAgentiViewCreaConcentratore>(ditta.get());
  v->InitProtezioni(0, 0, QString(), taNessuno);
  v->Show();
  EXPECT_EQ(v->tPars.FieldByName("NomeDB")->AsString(), "DEMO_Concentratore");
  EXPECT_FALSE(v->edPassword->isEnabled());  // 'sa' is SQL Server's only
  // One attempt with a given name: it clears the messages first, so what it returns belongs to
  // this attempt, and delivers deferred deletions, so after a success the guarded pointer is
  // already null.
  const auto prova = [&](const QString& nome) {
    v->tPars.FieldByName("NomeDB")->SetAsString(nome);
    messages.presenter->Clear();
    QTest::mouseClick(v->btEsegui, Qt::LeftButton);
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return messages.Texts();
  };
  EXPECT_EQ(prova(""), QStringList{"E' necessario indicare il nome del database del concentratore."});
  ASSERT_EQ(prova("a;b").size(), 1);
  EXPECT_TRUE(messages.Texts()[0].startsWith("Il nome del database del concentratore può contenere"));
  // Both refusals must leave the view open, as the next attempt uses it again.
  ASSERT_TRUE(v);
  EXPECT_EQ(prova("Nuovo_Conc"), QStringList{"Creazione database concentratore terminata con successo."});
  EXPECT_FALSE(v);  // closed after the creation

  // The options are read if there is exactly one row for the module; with none or a duplicate the
  // text stays empty and the comparison below fails.
  const QString opzioni =
      Z("SELECT COUNT(*) FROM Configurazioni WHERE Modulo = 'SFVB' AND NumConfig = '01'") == 1
          ? ditta->ScalarValue("SELECT Opzioni FROM Configurazioni WHERE Modulo = 'SFVB' AND NumConfig = '01'")
                .toString()
          : QString();
  // The value is replaced in place and the name respelled, while the other option and the final
  // line break are kept.
  EXPECT_EQ(opzioni, "FlGestioneGiriVisita=1\r\nDBTransito=Nuovo_Conc\r\n");
  if (backend() == tavotest::Backend::SQLite) {
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(ditta->ParamValue("DataBase")).absolutePath() + "/Nuovo_Conc.sqlite"));
  }
  // The next realignment's module opens it, with the script's tables.
  TFXzqvAgentiDMReplica m;
  m.SetCartellaCustom(custom);
  m.InitDB(*ditta);
  // Compared in lower case, so the letter case in which a backend reports the name does not
  // matter.
  EXPECT_EQ(m.DBConcentratore().LogicalDatabase().toLower(), "nuovo_conc");
  // The query would fail if the table were missing, so a count of 0 says that the script's table
  // is there and empty.
  EXPECT_EQ(tavotest::Count(m.DBConcentratore(), "SELECT COUNT(*) FROM FVCDispositivi"), 0);
}

TEST_P(SincronizzazioneTest, ACreationScriptThatFailsStops) {
  QFile script(custom + "Mobile/DEMO_TavoServer_DBConcentratore.sql");
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  // The separating line has a blank before its GO, and the creation with this script is expected
  // to end in an exception.
  script.write("CREATE TABLE Prova ( X integer )\r\n GO\r\nCREATE TABLE Altra ( Y integer )\r\n");
  script.close();
  EXPECT_ANY_THROW(CreaDatabaseConcentratore(*ditta, "Conc_Go", script.fileName(), QString()));
  // Nothing was recorded.
  EXPECT_TRUE(ditta->ScalarValue("SELECT Opzioni FROM Configurazioni WHERE Modulo = 'SFVB' AND NumConfig = '01'")
                  .toString()
                  .contains("DBtransito=DemoConc"));
  // Both scripts are removed, the company's own and the general one, because the lookup falls back
  // from the first to the second.
  QFile::remove(script.fileName());
  QFile::remove(custom + "Mobile/TavoServer_DBConcentratore.sql");
  // The view has to report the missing script as a message; an exception that gets out of the
  // click is turned into a failure here.
  try {
    QPointer<TFXzqvAgentiViewCreaConcentratore> v = XCreaVista<TFXzqvAgentiViewCreaConcentratore>(ditta.get());
    v->InitProtezioni(0, 0, QString(), taNessuno);
    v->Show();
    QTest::mouseClick(v->btEsegui, Qt::LeftButton);
    ASSERT_EQ(messages.Texts().size(), 1);
    EXPECT_TRUE(messages.Texts()[0].startsWith("Impossibile trovare lo script per la generazione del database. <"));
    EXPECT_TRUE(messages.Texts()[0].contains("TavoServer_DBConcentratore.sql>"));
    // The failed attempt leaves the view open and the guarded pointer does not own it, so it is
    // deleted by hand.
    delete v.data();
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
}

TEST_P(SincronizzazioneTest, ResetClearsWhatABrokenRunLeftButNotALiveOne) {
  // Recreates what an interrupted run leaves in the concentrator: the transfer flag on the devices
  // and a reservation row.
  conc.ExecSQL("UPDATE FVCDispositivi SET FlTrasferimentoInCorso = 1");
  conc.ExecSQL("INSERT INTO Prenotazioni ( IdDispositivo, Processo ) VALUES ( '001', 1 )");
  TFXzqvAgentiDMConcetratore reset;
  // Answered "No", the reset reports that it was cancelled and the reservation row stays.
  messages.presenter->QueueAnswer(mrNo);
  EXPECT_EQ(reset.RipuliscePrenotazioni(*ditta, custom), TEsitoPulizia::Annullata);
  EXPECT_EQ(C("SELECT COUNT(*) FROM Prenotazioni"), 1);
  EXPECT_EQ(messages.presenter->Shown().back().text, TFXzqvAgentiDMConcetratore::kDomanda);

  // A live realignment holds "TavoAgenti": everything stays, and the user is told.
  auto live = tavotest::OpenCompanyDatabase(*db);
  // Held through its own connection, so to the reset it looks like a realignment running in
  // another program. The "Yes" that follows must not be enough to get past it.
  ASSERT_TRUE(live->Prenota("TavoAgenti", "TavoAgenti", "TavoAgenti"));
  messages.presenter->QueueAnswer(mrYes);
  EXPECT_EQ(reset.RipuliscePrenotazioni(*ditta, custom), TEsitoPulizia::InCorso);
  EXPECT_EQ(messages.Texts().back(), TFXzqvAgentiDMConcetratore::kInCorso);
  EXPECT_EQ(C("SELECT COUNT(*) FROM Prenotazioni"), 1);
  // Its session gone, the reset goes through.
  live->Close();
  live.reset();
  messages.presenter->QueueAnswer(mrYes);
  EXPECT_EQ(reset.RipuliscePrenotazioni(*ditta, custom), TEsitoPulizia::Eseguita);
  EXPECT_EQ(C("SELECT COUNT(*) FROM Prenotazioni"), 0);
  EXPECT_EQ(C("SELECT COUNT(*) FROM FVCDispositivi WHERE FlTrasferimentoInCorso <> 0"), 0);
  // The reset checks the company's reservation but must not keep it, or the next realignment would
  // be refused.
  EXPECT_TRUE(PrenotazioneLibera());
}

TEST_P(SincronizzazioneTest, TheLogViewShowsADeviceWithoutRowsAndReopens) {
  conc.ExecSQL("DELETE FROM TavoLogImportExport");
  // Two rounds, because the second one shows that closing the view leaves nothing behind that
  // prevents it from opening again.
  for (int volta = 0; volta < 2; ++volta) {
    QPointer<TFXzqvAgentiViewDispositiviIELog> v = XCreaVista<TFXzqvAgentiViewDispositiviIELog>(ditta.get());
    v->InitProtezioni(0, 0, QString(), taNessuno);
    v->Show();
    QApplication::processEvents();
    ASSERT_NE(v->DMReplica(), nullptr) << messages.Texts().join("|").toStdString();
    EXPECT_FALSE(v->btEsegui->isVisible());
    TXQuery& log = v->DMReplica()->qLog();
    ASSERT_TRUE(log.Active());
    // The log table is empty, yet device 001 gets its row: the devices lead the query and the
    // log's columns stay without a value.
    EXPECT_EQ(log.RecordCount(), 1);
    EXPECT_EQ(log.FieldByName("IdDispositivo")->AsString(), "001");
    EXPECT_TRUE(log.FieldByName("Note")->IsNull() || log.FieldByName("Note")->AsString().isEmpty());
    v->Chiudi();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(v);
  }
  // A logged transfer: its time as a time (the log keeps 2.55 for 02:55);
  // Esc closes the view from its log's grid.
  conc.ExecSQL(
      "INSERT INTO TavoLogImportExport ( IdDispositivo, FlTipoLavoro, DataOperazione, OraOperazione, Note ) "
      "VALUES ( '001', 0, :D, 2.55, 'Riallineamento totale del dispositivo' )",
      {{"D", QDateTime(QDate(2026, 12, 28), QTime(14, 25))}});
  QPointer<TFXzqvAgentiViewDispositiviIELog> v = XCreaVista<TFXzqvAgentiViewDispositiviIELog>(ditta.get());
  v->InitProtezioni(0, 0, QString(), taNessuno);
  v->Show();
  QApplication::processEvents();
  ASSERT_NE(v->DMReplica(), nullptr);
  EXPECT_EQ(v->DMReplica()->qLog().FieldByName("OraOperazione")->DisplayText(), "02:55");
  // Each column wide enough for its heading and its value (a date with its time, the note).
  TKDBGriglia* g = v->GrigliaLog;
  for (int i = 0; i < g->ColumnCount(); ++i) {
    // A hidden column has a width of 0 in Qt and would fail the comparisons although the user does
    // not see it.
    if (g->isColumnHidden(i)) continue;
    const QString titolo = g->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
    const QString valore = g->model()->data(g->model()->index(0, i), Qt::DisplayRole).toString();
    EXPECT_GT(g->columnWidth(i), g->horizontalHeader()->fontMetrics().horizontalAdvance(titolo))
        << titolo.toStdString();
    EXPECT_GT(g->columnWidth(i), g->fontMetrics().horizontalAdvance(valore)) << valore.toStdString();
  }
  // The key goes to the grid and not to the view, so the case covers Esc on its way from the
  // focused control up to the window.
  v->GrigliaLog->setFocus();
  QApplication::processEvents();
  QTest::keyClick(v->GrigliaLog, Qt::Key_Escape);
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(v);
  if (v) v->Chiudi();
}

TEST_P(SincronizzazioneTest, TheFirstAgentsChoiceUpgradesTheCompanyOnce) {
  // Forgets the modules and the upgrade of earlier cases, so the next choice counts as the first
  // of the program.
  RipristinaModuliAgenti();
  int aggiornamenti = 0;
  // The upgrade is a function kept for the whole process; the copy taken here is put back after
  // each replacement, or later cases would run the counting one.
  const auto standard = AggiornamentoDittaAgenti();
  AggiornamentoDittaAgenti() = [&] { ++aggiornamenti; };
  // Choices of no entry match nothing, after the first choice's work.
  EXPECT_FALSE(EseguiSceltaAgenti(nullptr, "XZQV99"));
  EXPECT_FALSE(EseguiSceltaAgenti(nullptr, "XZQV98"));
  // Two choices and one upgrade: the work is tied to the first choice, not to whether the choice
  // matches an entry.
  EXPECT_EQ(aggiornamenti, 1);
  EXPECT_NE(FXzqvAgentiDMConcetratore, nullptr);
  // A failed upgrade is no upgrade: the next choice tries again.
  RipristinaModuliAgenti();
  AggiornamentoDittaAgenti() = [&] {
    ++aggiornamenti;
    throw XException("schema");
  };
  EXPECT_THROW(EseguiSceltaAgenti(nullptr, "XZQV1"), XException);
  EXPECT_THROW(EseguiSceltaAgenti(nullptr, "XZQV1"), XException);
  // The count was 1, and each of the two failed attempts adds one, since the counter goes up
  // before the exception is thrown.
  EXPECT_EQ(aggiornamenti, 3);
  AggiornamentoDittaAgenti() = standard;
  RipristinaModuliAgenti();
  // The sync choice opens its view.
  AggiornamentoDittaAgenti() = [] {};
  EXPECT_TRUE(EseguiSceltaAgenti(nullptr, "XZQV0"));
  ASSERT_NE(FXzqvAgentiViewSincronizzazione, nullptr);
  // Handing the view over to the fixture lets TearDown delete it, as this case did not open it
  // through Apri.
  view = dynamic_cast<TFXzqvAgentiViewSincronizzazione*>(FXzqvAgentiViewSincronizzazione);
  AggiornamentoDittaAgenti() = standard;
  RipristinaModuliAgenti();
}

// The page of refused collections: the unsettled ones of the demo listed,
// "Segna come gestito" answered "No" changing nothing and "Sì" storing who
// and when and hiding the row, the print listing the rows shown.
TEST_P(SincronizzazioneTest, RefusedCollectionsAreListedSettledAndPrinted) {
  const QString cliente = ditta->ScalarValue("SELECT MIN(IdConto) FROM Clienti").toString();
  const QString ragione =
      ditta->ScalarValue("SELECT RagioneSociale FROM Clienti WHERE IdConto = :C", {{"C", cliente}}).toString();
  ASSERT_FALSE(cliente.isEmpty());
  const QDateTime rifiuto(QDate(2026, 3, 2), QTime(9, 30));
  // Rows 11 and 12 are open and 13 is settled from the start, so it must be missing from the list.
  // The document number of row 12 holds a quote and SQL wildcards, which have to come through as
  // plain text.
  const struct {
    const char* dispositivo;
    int k;
    const char* documento;
    double importo;
    const char* motivo;
    int gestito;
  } righe[] = {{"001", 11, "F-11", 120.5, "Scadenza non indicata", 0},
               {"002", 12, "F-'12%_", 80.25, "Documento già fatturato", 0},
               {"001", 13, "F-13", 9.99, "Documento già contabilizzato", 1}};
  for (const auto& r : righe) {
    // The key is bound twice, as collection and as collection document, and the refusal time is
    // moved by as many seconds, so the three rows have distinct times: row 11 is refused at
    // 09:30:11.
    ditta->ExecSQL(
        "INSERT INTO FVIncassiRifiutati ( IdDispositivo, KIncasso, KIncassoDoc, NumDocumento, "
        "DataDocumento, ImportoIncasso, Motivo, DataRifiuto, FlGestito, IdConto ) VALUES ( :D, :K, :K, :N, "
        ":Dt, :I, :M, :R, :G, :C )",
        {{"D", r.dispositivo},
         {"K", r.k},
         {"N", r.documento},
         {"Dt", QDateTime(QDate(2026, 3, 1), QTime())},
         {"I", r.importo},
         {"M", QString::fromUtf8(r.motivo)},
         {"R", rifiuto.addSecs(r.k)},
         {"G", r.gestito},
         {"C", cliente}});
  }
  // This name is what the settling is expected to store, so it is set before the view is opened.
  UtenteCorrente().Nome = "Ufficio";
  Apri();
  ASSERT_EQ(view->PageControl->indexOf(view->tsRifiutati) >= 0, true);
  EXPECT_EQ(view->PageControl->tabText(view->PageControl->indexOf(view->tsRifiutati)), "Incassi rifiutati");
  // A reference to the view's own query, so elenco sees each refresh the view makes without
  // fetching it again.
  TXQuery& q = view->Rifiutati().qElenco;
  const auto elenco = [&] {
    QStringList out;
    for (q.First(); !q.Eof(); q.Next())
      out << q.FieldByName("IdDispositivo")->AsString() + "/" + q.FieldByName("KIncasso")->AsString() + " " +
                 q.FieldByName("IdCliente")->AsString() + " " + q.FieldByName("RagioneSociale")->AsString() + " " +
                 q.FieldByName("NumDocumento")->AsString() + " " + q.FieldByName("Motivo")->AsString();
    // Going back to the first row matters beyond tidiness: the button settles the current row, and
    // the clicks below count on that being collection 11.
    q.First();
    return out;
  };
  const QString riga11 = "001/11 " + cliente + " " + ragione + " F-11 Scadenza non indicata";
  const QString riga12 = "002/12 " + cliente + " " + ragione + " F-'12%_ Documento già fatturato";
  EXPECT_EQ(elenco(), (QStringList{riga11, riga12}));
  EXPECT_EQ(view->RifiutatiGrid->Model()->rowCount(), 2);
  QStringList titoli;
  for (int c = 0; c < view->RifiutatiGrid->ColumnCount(); ++c) titoli << view->RifiutatiGrid->TitoloColonna(c);
  for (const char* t : {"Dispositivo", "Agente", "Cliente", "Documento", "Importo", "Motivo", "Data Rifiuto"})
    EXPECT_TRUE(titoli.contains(t)) << t << " in " << titoli.join("|").toStdString();

  // Gives 1 when the collection is settled with the user's name and a date, and 0 when any of the
  // three is lacking.
  const auto stato = [&](int k) {
    return Z(
        "SELECT COUNT(*) FROM FVIncassiRifiutati WHERE KIncasso = :K AND FlGestito = 1 AND "
        "IdUtenteGestione = 'Ufficio' AND DataGestione IS NOT NULL",
        {{"K", k}});
  };
  // Answered "No": nothing changes.
  messages.presenter->QueueAnswer(mrNo);
  QTest::mouseClick(view->btSegnaGestito, Qt::LeftButton);
  // Rows 11 and 12 have to be untouched in all three columns; row 13 is already settled and so is
  // not counted.
  EXPECT_EQ(Z("SELECT COUNT(*) FROM FVIncassiRifiutati WHERE FlGestito = 0 AND IdUtenteGestione = '' AND "
              "DataGestione IS NULL"),
            2);
  EXPECT_EQ(elenco(), (QStringList{riga11, riga12}));
  ASSERT_FALSE(messages.presenter->Shown().empty());
  EXPECT_TRUE(
      messages.presenter->Shown().back().text.startsWith("Segnare come gestito l'incasso 11 del dispositivo 001?"));

  // Answered "Sì": who and when stored, the row gone from the list.
  const QDateTime prima = QDateTime::currentDateTime().addSecs(-2);
  messages.presenter->QueueAnswer(mrYes);
  QTest::mouseClick(view->btSegnaGestito, Qt::LeftButton);
  EXPECT_EQ(stato(11), 1);
  EXPECT_EQ(stato(12), 0);
  const QDateTime quando =
      ditta->ScalarValue("SELECT DataGestione FROM FVIncassiRifiutati WHERE KIncasso = 11").toDateTime();
  EXPECT_GE(quando, prima);
  EXPECT_LE(quando, QDateTime::currentDateTime().addSecs(2));
  EXPECT_EQ(elenco(), QStringList{riga12});
  EXPECT_EQ(view->RifiutatiGrid->Model()->rowCount(), 1);
  // A row already settled is not settled again by another user.
  EXPECT_FALSE(view->Rifiutati().SegnaGestito("001", 11, "Altro"));
  EXPECT_EQ(stato(11), 1);

  // The print lists the rows shown, and only those.
  QTemporaryDir dir;
  const QString pdf = dir.filePath("rifiutati.pdf");
  view->StampaRifiutati(pdf);
  const QString testo = tavotest::PdfText(pdf);
  EXPECT_TRUE(testo.contains("Incassi Rifiutati")) << testo.toStdString();
  EXPECT_TRUE(testo.contains("F-'12%_")) << testo.toStdString();
  EXPECT_TRUE(testo.contains(QString::fromUtf8("Documento già fatturato"))) << testo.toStdString();
  // The amount may be printed with either decimal sign, depending on the locale in force.
  EXPECT_TRUE(testo.contains("80,25") || testo.contains("80.25")) << testo.toStdString();
  // Texts that belong to rows 11 and 13 alone. "contabilizzato" is taken from the reason of row
  // 13, because the words before it also occur in the reason of row 12, which is printed.
  for (const char* assente : {"F-11", "F-13", "Scadenza non indicata", "contabilizzato"})
    EXPECT_FALSE(testo.contains(assente)) << assente;

  // Showing the settled ones too brings every row back, the settled with who settled it.
  view->cbAncheGestiti->setChecked(true);
  QApplication::processEvents();
  EXPECT_EQ(elenco().size(), 3);
  view->cbAncheGestiti->setChecked(false);
  QApplication::processEvents();
  EXPECT_EQ(elenco(), QStringList{riga12});
}

// Runs the fixture's cases on both backends; the two rule tests at the top are plain tests without
// a database and run once.
TAVO_INSTANTIATE_BACKENDS(SincronizzazioneTest);

}  // namespace
