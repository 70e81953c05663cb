// The run of the replication window in this process, with a stand-in for
// the realignment.
#include "ReplicaFixture.h"

#include "erp/base/ProgramStop.h"
#include "framework/data/XErrors.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/XCfgRegistry.h"
#include "agents/replication/XzqvAgentiDMAgenti.h"
#include "agents/replication/XzqvDMDBUpdate.h"
#include "erp/base/DMI_BMin.h"
#include "erp/base/DMI_BNam.h"
#include "replica/MainFormReplica.h"
#include "support/SmtpTestServer.h"
#include "agents/import/XzqvAgentiDMElaborazioni.h"
#include "erp/base/DMI_Base.h"

#include "framework/shell/XDataModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QTimer>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

namespace tavotest {
namespace {

class ReplicaRunTest : public ReplicaFixture {
 protected:
  // The run upgrades the company first; these cases are about what follows.
  const DatabaseTemplate& Template() const override { return UpgradedCompanyTemplate(); }
  void SetUp() override {
    ReplicaFixture::SetUp();
    if (!db) return;
    SetPercorsoProgramma(QStringLiteral(TAVO_REPLICA_PROGRAM));
    scoped = std::make_unique<ScopedMessagePresenter>(presenter);
    SetProgramStopPolicy(std::make_shared<RecordingProgramStop>(true));
    RegistraClassiReplica();
  }
  void TearDown() override {
    scoped.reset();
    SetProgramStopPolicy(nullptr);
    SetPercorsoProgramma(QString());
    XClearDMClasses();
    ReplicaFixture::TearDown();
  }
  // One run with the stand-in; answers the form's exit code.
  int Run(const QStringList& arguments, TXRiallineamento fake, TXRichiestaRiallineamento* seen = nullptr) {
    TFMainFormReplica form;
    form.SetRiallineamento([&](TXRichiestaRiallineamento& r) {
      if (seen) *seen = r;
      r.Info->append("Dispositivo T01: ricevuto");
      return fake(r);
    });
    form.FormCreate(arguments);
    EXPECT_TRUE(form.Timer->isActive());
    form.TimerTimer();
    EXPECT_FALSE(form.Timer->isActive());
    return form.ExitCode();
  }
  std::shared_ptr<TRecordingMessagePresenter> presenter = std::make_shared<TRecordingMessagePresenter>();
  std::unique_ptr<ScopedMessagePresenter> scoped;
};

TEST_P(ReplicaRunTest, OutcomeOfTheRealignmentIsLoggedAndReturned) {
  const struct {
    const char* name;
    std::function<bool()> fake;
    int stato;
    int exitCode;
    const char* extraLine;
  } cases[] = {
      {"riuscito", [] { return true; }, 0, 0, nullptr},
      {"falso", [] { return false; }, 2, 1, nullptr},
      {"eccezione", []() -> bool { throw XException("Errore di prova"); }, 2, 1, "Errore di prova"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    company->ExecSQL("DELETE FROM EventiLog");
    EXPECT_EQ(Run({"DEMO"}, [&](TXRichiestaRiallineamento&) { return c.fake(); }), c.exitCode);
    const auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].stato, c.stato);
    QStringList expected{"Riallineamento automatico.", "Dispositivo T01: ricevuto"};
    if (c.extraLine) expected << c.extraLine;
    expected << "Riallineamento completato";
    EXPECT_EQ(events[0].log, expected.join("\r\n") + "\r\n");
    // Released in every case: another session can take it at once.
    auto other = OtherCompanySession();
    EXPECT_TRUE(other->Prenota("TavoAgenti", "TavoAgenti", "TavoAgenti"));
    other->Rilascia("TavoAgenti", "TavoAgenti", "TavoAgenti");
  }
}

// A company of an earlier release: the run's own upgrade makes it current.
class ReplicaRunOlderCompanyTest : public ReplicaRunTest {
 protected:
  const DatabaseTemplate& Template() const override { return ReplicaFixture::Template(); }
};

// The collections the run refused are counted in its summary (those of an
// earlier run are not); a refusal is no failure: the exit code stays 0. A
// company not yet upgraded (no table of refused collections) runs as before.
TEST_P(ReplicaRunOlderCompanyTest, TheSummaryCountsTheRunsRefusedCollections) {
  company->ExecSQL("DELETE FROM EventiLog");
  EXPECT_EQ(Run({"DEMO"}, [](TXRichiestaRiallineamento&) { return true; }), 0);
  auto events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].log, "Riallineamento automatico.\r\nDispositivo T01: ricevuto\r\nRiallineamento completato\r\n");

  TXzqvDMDBUpdate upgrade;
  upgrade.SetCartellaCustom(customFolder);
  upgrade.UpdateDBDitta(*company);
  company->ExecSQL("DELETE FROM EventiLog");
  const auto refuse = [&](int k, const QDateTime& when) {
    company->ExecSQL(
        "INSERT INTO FVIncassiRifiutati ( IdDispositivo, KIncasso, Motivo, DataRifiuto, FlGestito ) "
        "VALUES ( 'T01', :k, 'Scadenza non indicata', :d, 0 )",
        {{"k", k}, {"d", when}});
  };
  refuse(1, QDateTime::currentDateTime().addDays(-1));
  EXPECT_EQ(Run({"DEMO"},
                [&](TXRichiestaRiallineamento&) {
                  refuse(2, QDateTime::currentDateTime());
                  refuse(3, QDateTime::currentDateTime());
                  return true;
                }),
            0);
  events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].stato, 0);
  EXPECT_EQ(events[0].log,
            "Riallineamento automatico.\r\nDispositivo T01: ricevuto\r\nIncassi rifiutati: 2\r\n"
            "Riallineamento completato\r\n");
  // A run that refuses nothing says nothing of them.
  company->ExecSQL("DELETE FROM EventiLog");
  EXPECT_EQ(Run({"DEMO"}, [](TXRichiestaRiallineamento&) { return true; }), 0);
  events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_FALSE(events[0].log.contains("Incassi rifiutati")) << events[0].log.toStdString();
}

// A successful run whose "MOBIL" row cannot be written ends with 1: its
// outcome would be recorded nowhere.
TEST_P(ReplicaRunTest, UnloggedOutcomeEndsWithOne) {
  company->ExecSQL("ALTER TABLE EventiLog RENAME TO EventiLogChiuso");
  const int exitCode = Run({"DEMO"}, [](TXRichiestaRiallineamento&) { return true; });
  company->ExecSQL("ALTER TABLE EventiLogChiuso RENAME TO EventiLog");
  EXPECT_EQ(exitCode, 1);
  bool said = false;
  for (const auto& r : presenter->Shown()) said = said || r.text.startsWith("Errore in registrazione log evento MOBIL");
  EXPECT_TRUE(said);
}

TEST_P(ReplicaRunTest, RequestCarriesTheRunsSettings) {
  const struct {
    const char* kind;
    bool totale, protocolli, ricezione;
  } cases[] = {
      {"0", true, true, false}, {"1", false, false, false}, {"2", false, false, true}, {"x", true, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    TXRichiestaRiallineamento seen;
    Run(
        {"DEMO", c.kind}, [](TXRichiestaRiallineamento&) { return true; }, &seen);
    EXPECT_EQ(seen.InvioTotale, c.totale);
    EXPECT_EQ(seen.InvioProtocolli, c.protocolli);
    EXPECT_EQ(seen.SoloRicezione, c.ricezione);
    EXPECT_TRUE(seen.EseguiSP);
    EXPECT_TRUE(seen.Automatico);
    EXPECT_TRUE(seen.Dispositivo.isEmpty());
    EXPECT_EQ(seen.CodiceDitta, "DEMO");
    EXPECT_EQ(seen.CartellaCustom, customFolder);
    EXPECT_EQ(seen.DataElaborazione, QDateTime(QDate::currentDate(), QTime(0, 0)));
    EXPECT_NE(seen.Etichetta, nullptr);
    EXPECT_NE(seen.ProgressBar, nullptr);
  }
}

TEST_P(ReplicaRunTest, CustomFolderFromCommandLineWins) {
  TXRichiestaRiallineamento seen;
  const QString own = SourceDir() + (backend() == Backend::SQLite ? "/custom/sqlite" : "/custom/postgresql");
  Run(
      {"DEMO", "0", own}, [](TXRichiestaRiallineamento&) { return true; }, &seen);
  EXPECT_EQ(seen.CartellaCustom, own);

  // Neither given: the program's folder joined with "Custom/".
  {
    QSettings store(QSettings::IniFormat, QSettings::SystemScope, "Brevanta", "Registry");
    store.remove("SOFTWARE/Brevanta/ZT4/Login/PathCustom");
  }
  TFMainFormReplica form;
  form.FormCreate({"DEMO"});
  EXPECT_EQ(form.CartellaCustom(), QFileInfo(QStringLiteral(TAVO_REPLICA_PROGRAM)).absolutePath() + "/Custom/");
  EXPECT_EQ(UtenteCorrente().Cartelle.Custom, form.CartellaCustom());
}

TEST_P(ReplicaRunTest, HeldReservationRefusesTheRunAndStaysHeld) {
  auto holder = OtherCompanySession();
  ASSERT_TRUE(holder->Prenota("TavoAgenti", "TavoAgenti", "TavoAgenti"));
  bool called = false;
  EXPECT_EQ(Run({"DEMO"}, [&](TXRichiestaRiallineamento&) { return called = true; }), 1);
  EXPECT_FALSE(called);
  const auto events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].stato, 2);
  EXPECT_EQ(events[0].log,
            "Riallineamento automatico.\r\nEsiste già attivo un processo di riallineamento Tavo Agenti. Riprovare più "
            "tardi\r\n");
  // The refused run's release freed nothing of the holder's.
  auto third = OtherCompanySession();
  EXPECT_FALSE(third->Prenota("TavoAgenti", "TavoAgenti", "TavoAgenti"));
  holder->Rilascia("TavoAgenti", "TavoAgenti", "TavoAgenti");
  EXPECT_TRUE(third->Prenota("TavoAgenti", "TavoAgenti", "TavoAgenti"));
  third->Rilascia("TavoAgenti", "TavoAgenti", "TavoAgenti");
}

TEST_P(ReplicaRunTest, StartupFailuresRaiseTheirText) {
  const struct {
    QStringList arguments;
    QString text;
  } cases[] = {
      {{"ZZZ"}, "Codice ditta ZT4 <ZZZ> non valido."},
      {{"demo"}, "Codice ditta ZT4 <demo> non valido."},
      {{"DEMO", "0", db->filePath("manca")},
       "Il valore della PathCustom specificato [" + db->filePath("manca") + "] non è valido."},
  };
  for (const auto& c : cases) {
    TFMainFormReplica form;
    try {
      form.FormCreate(c.arguments);
      ADD_FAILURE() << "no error for " << qPrintable(c.arguments.join(' '));
    } catch (const XException& e) {
      EXPECT_EQ(e.Message(), c.text);
    }
    EXPECT_FALSE(form.Timer->isActive());
  }
  EXPECT_TRUE(Events().empty());
}

// The closing mail refused by the server (a password, and no STARTTLS to
// carry it): the run goes on to its usual end, the refusal is in its
// events-log row, and the password is nowhere.
TEST_P(ReplicaRunTest, ARefusedClosingMailIsLoggedAndTheRunEndsAsUsual) {
  SmtpTestServer server(SmtpTestServer::Mode::Plain);
  // The PDFs go to a documents folder of this case only.
  QTemporaryDir home;
  const QByteArray savedHome = qgetenv("HOME"), savedConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("HOME", home.path().toLocal8Bit());
  qunsetenv("XDG_CONFIG_HOME");
  const QString password = QStringLiteral("SegretaSMTP-71");
  company->ExecSQL("DELETE FROM Configurazioni WHERE Modulo = 'SFVB' AND NumConfig = '51'");
  company->ExecSQL(
      "INSERT INTO Configurazioni (Modulo, NumConfig, Opzioni) VALUES ('SFVB', '51', :O)",
      {{"O", QStringLiteral("FlTipoLav=1\r\nHostSMTP=127.0.0.1\r\nPortaSMTP=%1\r\nUserIdSMTP=agenti\r\n"
                            "PasswordSMTP=%2\r\nFromAddressSMTP=agenti@demo.it\r\nAAddressSMTP=ufficio@demo.it")
                 .arg(server.Port())
                 .arg(password)}});
  company->ExecSQL("DELETE FROM EventiLog");
  const int exitCode = Run({"DEMO"}, [](TXRichiestaRiallineamento&) {
    // A collection imported by the run.
    TRStampaIncasso r;
    r.IdDispositivo = "001";
    r.IdAgente1 = "A1";
    r.IdCliente = "C0001";
    r.TipoDoc = "Fattura";
    r.NumDocumento = "FT/12";
    r.DataDocumento = QDateTime(QDate(2026, 12, 10), QTime(0, 0));
    r.DataMovimento = QDateTime(QDate(2026, 12, 17), QTime(0, 0));
    r.Incasso = 12.35L;
    EXPECT_NE(FXzqvAgentiDMAgenti, nullptr);
    if (FXzqvAgentiDMAgenti) FXzqvAgentiDMAgenti->PostIncasso(r);
    return true;
  });
  qputenv("HOME", savedHome);
  if (!savedConfig.isEmpty()) qputenv("XDG_CONFIG_HOME", savedConfig);
  EXPECT_EQ(exitCode, 0);
  EXPECT_TRUE(server.Messages().empty());
  for (const QString& c : server.Commands()) EXPECT_FALSE(c.startsWith("AUTH")) << c.toStdString();
  const auto events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].stato, 0);
  EXPECT_TRUE(events[0].log.contains("Errore in invio email/fax: ")) << events[0].log.toStdString();
  EXPECT_TRUE(
      events[0].log.startsWith("Riallineamento automatico.\r\nDispositivo T01: ricevuto\r\nRiallineamento "
                               "completato\r\n"))
      << events[0].log.toStdString();
  EXPECT_FALSE(events[0].log.contains(password));
  EXPECT_FALSE(ReadLog().contains(password));
  for (const auto& r : presenter->Shown()) EXPECT_FALSE(r.text.contains(password)) << r.text.toStdString();
  EXPECT_TRUE(QFile::exists(QDir(home.path()).filePath("Documents/Incassi.pdf")));
}

// A business module the class registry cannot make ends the start-up with
// its name; nothing is left behind and nothing is logged.
TEST_P(ReplicaRunTest, AModuleThatCannotBeCreatedEndsTheStartUp) {
  // Each module's own refusal where it has one, else the start-up's.
  const struct {
    const char* name;
    QString text;
  } cases[] = {
      {"TDMIBbas", "La classe registrata per TDMIBbas non deriva da TDMIBbas!"},
      {"TDMISOfc", "Impossibile creare il modulo dati TDMISOfc."},
      {"TDMISVed", "Impossibile creare il modulo dati TDMISVed."},
      {"TDMIBNam", "Impossibile creare il modulo dati TDMIBNam."},
      {"TFXzqvAgentiDMElaborazioni", "Impossibile creare il modulo di importazione dei dati dei dispositivi!"},
      {"TFXzqvAgentiDMAgenti", "Impossibile creare il modulo dati degli agenti!"},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    XClearDMClasses();
    RegistraClassiReplica();
    // A class of another kind under the name: the typed creation gives nothing.
    XRegisterDMClass(QLatin1String(name), DataModuleClassOf<TXDataModule>(QLatin1String(name)), true, false);
    TFMainFormReplica form;
    try {
      form.FormCreate({"DEMO"});
      ADD_FAILURE() << "no error";
    } catch (const XException& e) {
      EXPECT_EQ(e.Message(), text) << qPrintable(e.Message());
    }
    EXPECT_FALSE(form.Timer->isActive());
    EXPECT_EQ(form.Elaborazioni(), nullptr);
  }
  EXPECT_EQ(DMIBase, nullptr);
  EXPECT_EQ(DMIBMin, nullptr);
  EXPECT_EQ(FXzqvAgentiDMElaborazioni, nullptr);
  EXPECT_TRUE(Events().empty());
}

// The realignment gets the import module's callback, the module the agent's
// vehicle rule.
TEST_P(ReplicaRunTest, TheRealignmentGetsTheImportCallback) {
  TFMainFormReplica form;
  bool withImport = false;
  form.SetRiallineamento([&](TXRichiestaRiallineamento& r) {
    withImport = static_cast<bool>(r.Importa);
    return true;
  });
  form.FormCreate({"DEMO", "1"});
  ASSERT_NE(form.Elaborazioni(), nullptr);
  EXPECT_EQ(form.Elaborazioni(), FXzqvAgentiDMElaborazioni);
  EXPECT_TRUE(form.Elaborazioni()->AlwaysAgentVehicle());
  // The Intrastat and public-contract rules are made with the others.
  ASSERT_TRUE(DMIBMin && DMIBNam);
  EXPECT_EQ(DMIBMin->ControllaPaeseOrigine("EL"), "GR");
  form.TimerTimer();
  EXPECT_TRUE(withImport);
  EXPECT_EQ(form.ExitCode(), 0);
}

TEST_P(ReplicaRunTest, HeadlessRunPrintsEachLabelText) {
  TFMainFormReplica form;
  form.SetEcoProgressi(true);
  form.SetRiallineamento([](TXRichiestaRiallineamento& r) {
    // As the realignment does: a new text, then the events may run.
    for (const char* text : {"Dispositivo T01: ricezione", "Dispositivo T01: ricezione", "Dispositivo T01: invio"}) {
      r.Etichetta->setText(text);
      QCoreApplication::processEvents();
    }
    return true;
  });
  form.FormCreate({"DEMO"});
  testing::internal::CaptureStdout();
  form.TimerTimer();
  const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
  EXPECT_EQ(out.count("Dispositivo T01: ricezione\n"), 1) << qPrintable(out);
  EXPECT_LT(out.indexOf("Dispositivo T01: ricezione"), out.indexOf("Dispositivo T01: invio"));
  EXPECT_TRUE(out.endsWith("Riallineamento automatico.\nRiallineamento completato\n")) << qPrintable(out);
}

TAVO_INSTANTIATE_BACKENDS(ReplicaRunTest);
TAVO_INSTANTIATE_BACKENDS(ReplicaRunOlderCompanyTest);

}  // namespace
}  // namespace tavotest
