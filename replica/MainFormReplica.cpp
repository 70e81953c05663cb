#include "replica/MainFormReplica.h"
#include "replica/ReplicaSettings.h"
#include "framework/shell/XFormGridsAndPosManager.h"

#include "agents/import/XzqvAgentiDMElaborazioni.h"
#include "agents/replication/XzqvAgentiDMAgenti.h"
#include "agents/replication/XzqvDMDBUpdate.h"
#include "agents/replication/XzqvSchemaDizionario.h"
#include "agents/replication/XzqvDemoConcentratore.h"
#include "agents/views/AvvioProgramma.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/BusinessRecords.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/ProgramStop.h"
#include "framework/data/XErrors.h"
#include "framework/data/XLockWait.h"
#include "framework/printing/ReportB.h"
#include "framework/shell/ConnectionsModule.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/XCfgRegistry.h"
#include "framework/shell/XFolders.h"
#include "framework/shell/kIMainFN.h"
#include "replica/ReplicaModules.h"
#include "replica/ReplicaSettings.h"
#include "replica/xdlgDitta.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

namespace {

void printLine(FILE* stream, const QString& text) {
  std::fputs(qUtf8Printable(text + QLatin1Char('\n')), stream);
  std::fflush(stream);
}

QString loginKey() { return kReplicaRegPathBase + QStringLiteral("Login"); }

// The start-up's wait for a locked company file: short, so that a run
// refused by another program's write lock says so within seconds.
constexpr int kAttesaBloccoPredefinita = 3000;

const QString kEsitoInSospeso = QStringLiteral("L'esito sarà registrato dal prossimo riallineamento della ditta.");
const QString kRifiuto =
    QStringLiteral("Esiste già attivo un processo di riallineamento Tavo Agenti. Riprovare più tardi");

QString messageOf(const std::exception& e) {
  if (const auto* x = dynamic_cast<const XException*>(&e)) return x->Message();
  return QString::fromUtf8(e.what());
}

// The test's pause points of the upgrade, as those of the realignment.
void InstallaPausaAggiornamento() {
  const QString punto = qEnvironmentVariable("TAVO_REPLICA_PAUSA");
  if (punto.isEmpty()) return;
  TXzqvDMDBUpdate::SetPuntoDiPausa([punto](const QString& p) {
    if (p != punto) return;
    std::printf("PAUSA %s\n", qPrintable(p));
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin)) return;
  });
}

// The company upgrade of a run, under the company's reservation (taken by
// the caller): raises with its one-line summary when it did not end, so that
// no device is realigned on a half-upgraded company.
void AggiornaDitta(TXDatabase& base, const QString& codiceDitta) {
  TXzqvDMDBUpdate update;
  update.SetCartellaCustom(UtenteCorrente().Cartelle.Custom);
  if (update.UpdateDBDitta(base)) return;
  const QString riepilogo = update.Riepilogo(QStringLiteral("della ditta ") + codiceDitta);
  printLine(stderr, riepilogo);
  ScriviLogApplicazione(riepilogo);
  throw XException(riepilogo);
}

}  // namespace

void RegistraClassiReplica() {
  // The agents' base module in the base module's place, as in the interactive program.
  InizializzaModuliProgramma();
  // On SQLite the configuration function and the preparation procedure that
  // the replication configuration names are procedures of the connection.
  TXDemoConcentratore::RegistraProcedureSQLite();
  XRegisterDMClass(QString::fromLatin1(kDMIDataBasesClass),
                   DataModuleClassOf<TDMIDataBasesUnattended>(QString::fromLatin1(kDMIDataBasesClass)), true, false);
}

int TReplicaMessagePresenter::Show(const TMessageRequest& request) {
  printLine(stderr, request.text);
  ScriviLogApplicazione(request.text);
  return TRecordingMessagePresenter::Show(request);
}

bool ReplicaSenzaDisplay() {
  const QString platform = QGuiApplication::platformName();
  return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

TFMainFormReplica::TFMainFormReplica(QWidget* parent)
    : QWidget(parent), riallineamento_(RiallineamentoConcentratore()) {
  setObjectName(QStringLiteral("MainFormReplica"));
  setWindowTitle(kReplicaCaption);
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint);
  setFixedSize(400, 78);
  lblElab = new QLabel(QStringLiteral("Inizializzazione"), this);
  lblElab->setObjectName(QStringLiteral("lblElab"));
  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setFixedWidth(385);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblElab);
  layout->addWidget(ProgressBar);
  layout->addStretch(1);
  KDBLogon.SetDatabaseName(QStringLiteral("DBLogon"));
  Timer = new QTimer(this);
  Timer->setObjectName(QStringLiteral("Timer"));
  Timer->setInterval(AttesaAvvio());
  connect(Timer, &QTimer::timeout, this, &TFMainFormReplica::TimerTimer);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

TFMainFormReplica::~TFMainFormReplica() {
  // Reverse order of creation: the business modules go before their connection.
  SetIDatiINI(nullptr);
  if (ragioneSocialeReport_) ReportSession().RagioneSocialeDitta = nullptr;
  moduli_.reset();
  dataBases_.reset();
  KDBLogon.Close();
}

TXDatabase* TFMainFormReplica::KDBBase() const { return dataBases_ ? &dataBases_->KDBBase : nullptr; }

TFXzqvAgentiDMElaborazioni* TFMainFormReplica::Elaborazioni() const {
  return moduli_ ? &moduli_->Elaborazioni() : nullptr;
}

void TFMainFormReplica::SetEcoProgressi(bool eco) {
  eco_ = eco;
  if (!eco_) return;
  // The realignment writes the label and lets events run: each wake of the
  // event loop is the moment to echo a new text.
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
    connect(dispatcher, &QAbstractEventDispatcher::awake, this, &TFMainFormReplica::EcoEtichetta, Qt::UniqueConnection);
}

void TFMainFormReplica::EcoEtichetta() {
  if (!eco_ || lblElab->text() == ultimaEco_) return;
  ultimaEco_ = lblElab->text();
  if (!ultimaEco_.isEmpty()) printLine(stdout, ultimaEco_);
}

void TFMainFormReplica::ImpostaEtichetta(const QString& text) {
  lblElab->setText(text);
  EcoEtichetta();
}

void TFMainFormReplica::FormCreate(const QStringList& arguments) {
  InstallaPausaDiProva();
  InstallaPausaAggiornamento();
  FFlTipoSincro = tnTotale;
  const QString program = PercorsoProgramma();
  const TArgomentiReplica args = LeggiArgomentiReplica(arguments, program);
  CodiceDitta = args.CodiceDitta;
  FFlTipoSincro = args.TipoSincro;
  cartellaCustom_ = args.CartellaCustom;
  EcoEtichetta();

  UtenteCorrente().Cartelle.TempDB = CartelleSpeciali().CartellaPrivata();  // never a shared folder

  XConnectionInputs& in = DatiConnessioni();
  in.codiceDitta = CodiceDitta;
  in.cartellaTempDB = UtenteCorrente().Cartelle.TempDB;
  in.cartellaProgramma = QFileInfo(program).absolutePath();
  in.argomenti = arguments;
  in.abilitaLogAccessi = false;
  dataBases_.reset(XCreaDataModule<TDMIDataBases>(QString::fromLatin1(kDMIDataBasesClass), nullptr));
  if (!dataBases_) throw XException(QStringLiteral("Impossibile creare il modulo delle connessioni."));
  TXDatabase& base = dataBases_->KDBBase;
  // Unattended: a start-up that finds the company file locked by another
  // program (the first in its receive) waits for it once; once that wait ran
  // out, every later write fails at once and the refusal is reported, instead
  // of each start-up write waiting again. "AttesaBlocco" (milliseconds) sets
  // the wait; by default the connections' own.
  bool attesaLetta = false;
  const int attesa = LeggiValoreMacchina(loginKey(), QStringLiteral("AttesaBlocco")).toInt(&attesaLetta);
  SetSqliteLockWaitOnce(base, attesaLetta && attesa >= 0 ? attesa : kAttesaBloccoPredefinita);

  // An empty code would open the list of companies and wait for a user.
  QString motivo;
  if (CodiceDitta.isEmpty() || !SelezionaDitta(this, base, CodiceDitta, kReplicaRegPathBase, false, &motivo)) {
    // The reason goes to the log; the message stays the one the callers know.
    if (!motivo.isEmpty())
      ScriviLogApplicazione(QStringLiteral("Ditta <") + CodiceDitta + QStringLiteral(">: ") + motivo);
    throw XException(QStringLiteral("Codice ditta ZT4 <") + CodiceDitta + QStringLiteral("> non valido."));
  }

  const QString programFolder = in.cartellaProgramma;
  cartellaDizionario_ = LeggiValoreMacchina(loginKey(), QStringLiteral("Dizionario"));
  if (cartellaCustom_.isEmpty()) cartellaCustom_ = LeggiValoreMacchina(loginKey(), QStringLiteral("PathCustom"));
  if (cartellaDizionario_.isEmpty()) cartellaDizionario_ = UnisciPercorso(programFolder, QStringLiteral("Dizionario/"));
  if (cartellaCustom_.isEmpty()) cartellaCustom_ = UnisciPercorso(programFolder, QStringLiteral("Custom/"));
  base.SetPathDizionario(cartellaDizionario_ + QLatin1Char(';') +
                         UnisciPercorso(cartellaCustom_, QStringLiteral("Dizionario/")));
  base.SetCodiceDitta(CodiceDitta);
  // Another run of this company in progress: refused before anything waits
  // on the company file; its row waits beside it for the first run's end.
  if (base.TipoDataBase() == tdbSQLite && !base.ParamValue(QStringLiteral("DataBase")).isEmpty()) {
    fileDitta_ = QFileInfo(base.ParamValue(QStringLiteral("DataBase"))).absoluteFilePath();
    if (!blocco_.Prendi(fileDitta_)) {
      AccodaEvento({QStringLiteral("Riallineamento automatico."), kRifiuto});
      throw XException(kRifiuto);
    }
  }

  // The business modules, in the program's order; one that cannot be created
  // ends the start-up.
  moduli_ = std::make_unique<TXModuliReplica>();
  // Here every imported document takes the agent's vehicle.
  moduli_->Elaborazioni().SetAlwaysAgentVehicle(true);
  // The agents module's options: the closing reports, their account.
  moduli_->Agenti().LeggeConfigurazione();

  SetIDatiINI(std::make_unique<TIDatiINI>(arguments, program));

  TUtenteCorrente& user = UtenteCorrente();
  user.DatiDitta.Id = CodiceDitta;
  user.Data = QDateTime(QDate::currentDate(), QTime(0, 0));
  user.Cartelle.Custom = cartellaCustom_;
  user.Cartelle.Dizionario = cartellaDizionario_;

  try {
    // A company whose system views are missing (an upgrade of an earlier
    // release killed on its way) cannot be initialised: upgraded first.
    if (!DictionaryFoldersOf(base).standard.isEmpty() && OggettiSistemaMancanti(base)) {
      if (!base.Prenota(kReplicaPrenotazione, kReplicaPrenotazione, kReplicaPrenotazione)) throw XException(kRifiuto);
      try {
        AggiornaDitta(base, CodiceDitta);
      } catch (...) {
        base.Rilascia(kReplicaPrenotazione, kReplicaPrenotazione, kReplicaPrenotazione);
        throw;
      }
      base.Rilascia(kReplicaPrenotazione, kReplicaPrenotazione, kReplicaPrenotazione);
    }
    Inizializza();
  } catch (const std::exception& e) {
    // A company initialisation refused by another program's write lock (the
    // first in its receive): the refusal gets its "MOBIL" row, which waits
    // once for the lock; where it cannot, the main reports both on standard
    // error and in the application log and ends with exit code 1.
    QString testo = messageOf(e);
    try {
      moduli_->Bbas().ScriviLogEventi(kReplicaEvento, 2, {QStringLiteral("Riallineamento automatico."), testo});
    } catch (const std::exception& log) {
      AccodaEvento({QStringLiteral("Riallineamento automatico."), testo});
      testo +=
          QStringLiteral("\nErrore in registrazione log evento ") + kReplicaEvento + QLatin1Char('\n') + messageOf(log);
      if (!fileDitta_.isEmpty()) testo += QLatin1Char('\n') + kEsitoInSospeso;
    }
    throw XException(testo);
  }
  // The run waits for locks as every connection does.
  SetSqliteLockWaitOnce(base, -1);
  Timer->start();
}

void TFMainFormReplica::AccodaEvento(const QStringList& testi, int stato) {
  if (fileDitta_.isEmpty()) return;
  // The row keeps this moment: written later, it still tells when.
  const QDateTime adesso = QDateTime::currentDateTime();
  QStringList righe = testi;
  righe << QStringLiteral("Data/Ora: ") + adesso.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
  try {
    AccodaEventoSospeso(fileDitta_, kReplicaEvento, stato, righe, adesso);
  } catch (const std::exception& e) {
    printLine(stderr, messageOf(e));
    ScriviLogApplicazione(messageOf(e));
  }
}

void TFMainFormReplica::ScaricaEventi() {
  if (fileDitta_.isEmpty() || !moduli_) return;
  try {
    ScaricaEventiSospesi(
        fileDitta_,
        [this](const TEventoSospeso& r) {
          return moduli_->Bbas().RegistraLogEventiDel(r.evento, r.stato, r.testi, r.data);
        },
        [](const QString& avviso) {
          printLine(stderr, avviso);
          ScriviLogApplicazione(avviso);
        });
  } catch (const std::exception& e) {
    ScriviLogApplicazione(messageOf(e));
  }
}

void TFMainFormReplica::Inizializza() {
  TIDatiINI* dati = IDatiINI();
  dati->IdApplicazione = 1;
  dati->REG_PATH_BASE = kReplicaRegPathBase;
  ConfiguraConnessioneDaRegistro(KDBLogon, loginKey(), tdbSconosciuto);
  // This program keeps window positions and grid layouts on the company: its
  // company initialisation gives the layout manager the connection.
  DMIBaseHooks().InizializzaFormGridsAndPos = [](TXDatabase& db) {
    TXFormGridsAndPosManager::Instance().Initialize(&db);
  };
  moduli_->Base().InitDatiDitta(false);
  // No main window shows the company: the closing reports name it from its
  // Ditta row, as the initialisation read it.
  if (!ReportSession().RagioneSocialeDitta) {
    ReportSession().RagioneSocialeDitta = [] {
      return (ApplConfig.RagioneDitta + QLatin1Char(' ') + ApplConfig.DatiAggDitta).trimmed();
    };
    ragioneSocialeReport_ = true;
  }
  // A stop policy that only records still ends the start-up here.
  if (ProgramStop().Terminating())
    throw XException(QStringLiteral("Inizializzazione della ditta ") + CodiceDitta + QStringLiteral(" non riuscita."));
}

void TFMainFormReplica::StampeChiusura(QStringList& messaggi) {
  if (!moduli_) return;
  // What the reports and their mails tell (a refused send) joins the run's
  // messages, and so its events-log row; nothing waits for a user.
  auto recorder = std::dynamic_pointer_cast<TRecordingMessagePresenter>(MessagePresenter());
  const size_t prima = recorder ? recorder->Shown().size() : 0;
  ImpostaEtichetta(QStringLiteral("Stampe di chiusura"));
  // The login database opens when first needed: the reports read their
  // layouts from it.
  if (!KDBLogon.Connected()) {
    try {
      KDBLogon.Open();
      // One of an earlier release gains the tables and columns of this one.
      if (dataBases_) TXzqvDMDBUpdate().UpdateDBLogin(KDBLogon, DictionaryFoldersOf(dataBases_->KDBBase));
    } catch (const std::exception& e) {
      messaggi.append(messageOf(e));
    }
  }
  moduli_->Agenti().StampeChiusura(true);
  if (recorder)
    for (size_t i = prima; i < recorder->Shown().size(); ++i) messaggi.append(recorder->Shown()[i].text);
}

void TFMainFormReplica::TimerTimer() {
  Timer->stop();
  // Only after a start-up that went through; otherwise end, never wait.
  if (!dataBases_ || !moduli_) {
    exitCode_ = 1;
    QCoreApplication::exit(exitCode_);
    return;
  }
  esito_ = 0;
  exitCode_ = 0;
  const TFlagsSincronizzazione flags = Flags();
  QStringList messaggi;
  TXDatabase& base = dataBases_->KDBBase;
  bool prenotato = false;
  if (eco_) {
    const auto yesNo = [](bool v) { return v ? QStringLiteral("sì") : QStringLiteral("no"); };
    printLine(stdout, QStringLiteral("Ditta ") + CodiceDitta + QStringLiteral(": invio totale ") +
                          yesNo(flags.InvioTotale) + QStringLiteral(", invio protocolli ") +
                          yesNo(flags.InvioProtocolli) + QStringLiteral(", solo ricezione ") +
                          yesNo(flags.SoloRicezione));
  }
  try {
    // The reservation first: one program at a time upgrades the company.
    prenotato = base.Prenota(kReplicaPrenotazione, kReplicaPrenotazione, kReplicaPrenotazione);
    // The rows of runs refused while the company file was locked.
    if (prenotato) ScaricaEventi();
    if (!prenotato) {
      const QString& rifiuto = kRifiuto;
      // Said at once: the events-log row that follows may wait for the
      // holder's write lock, and a scheduler's log must show the reason first.
      printLine(stderr, rifiuto);
      ScriviLogApplicazione(rifiuto);
      throw XException(rifiuto);
    }
    ImpostaEtichetta(QStringLiteral("Aggiornamento database ditta"));
    AggiornaDitta(base, CodiceDitta);
    // The closing reports' lists start empty for this run.
    moduli_->Agenti().AproTabelleStampa();
    TXRichiestaRiallineamento request;
    request.Ditta = &base;
    request.CartellaCustom = UtenteCorrente().Cartelle.Custom;
    request.CodiceDitta = CodiceDitta;
    request.DataElaborazione = UtenteCorrente().Data;
    request.InvioTotale = flags.InvioTotale;
    request.InvioProtocolli = flags.InvioProtocolli;
    request.SoloRicezione = flags.SoloRicezione;
    request.EseguiSP = true;
    request.Info = &messaggi;
    request.ProgressBar = ProgressBar;
    request.Etichetta = lblElab;
    request.Importa = ImportCallback(moduli_->Elaborazioni());
    request.Automatico = true;
    // The entry catches its own errors and answers false; a stand-in that
    // raises is taken the same way, so the run still ends with its closing line.
    bool ok = false;
    const QDateTime inizio = QDateTime::currentDateTime();
    try {
      ok = riallineamento_(request);
    } catch (const std::exception& e) {
      messaggi.append(messageOf(e));
    }
    EcoEtichetta();
    if (!ok) esito_ = 2;
    // The collections refused in this run, which the office must settle.
    int rifiutati = 0;
    base.RunIgnoringErrors([&] {
      rifiutati =
          base.ScalarValue(QStringLiteral("SELECT COUNT(*) FROM FVIncassiRifiutati WHERE DataRifiuto >= :Inizio"),
                           {{QStringLiteral("Inizio"), inizio}})
              .toInt();
    });
    if (rifiutati > 0) messaggi.append(QStringLiteral("Incassi rifiutati: %1").arg(rifiutati));
    messaggi.append(QStringLiteral("Riallineamento completato"));
    StampeChiusura(messaggi);
  } catch (const std::exception& e) {
    EcoEtichetta();
    esito_ = 2;
    messaggi.append(messageOf(e));
  }
  // A refused run holds nothing to free: its release would only wait for
  // the holder's write lock once more.
  if (prenotato) {
    try {
      base.Rilascia(kReplicaPrenotazione, kReplicaPrenotazione, kReplicaPrenotazione);
    } catch (const std::exception& e) {
      messaggi.append(messageOf(e));
    }
  }
  messaggi.prepend(QStringLiteral("Riallineamento automatico."));
  QString erroreLog;
  // A refused run never waits for the holder's write lock: its row is
  // written now or waits beside the company's database for the holder's end.
  if (!prenotato && !fileDitta_.isEmpty()) SetSqliteLockWaitOnce(base, 0);
  const bool registrato = moduli_->Bbas().RegistraLogEventi(kReplicaEvento, esito_, messaggi, &erroreLog);
  if (!prenotato && !fileDitta_.isEmpty()) SetSqliteLockWaitOnce(base, -1);
  if (esito_ > 0) exitCode_ = 1;
  if (eco_) {
    for (const QString& line : messaggi) printLine(stdout, line);
  }
  if (!registrato) {
    // The run's outcome is not in the events log yet: a scheduler must not
    // see success. The row waits beside the company's database for the
    // next run that can write.
    exitCode_ = 1;
    QString testo = QStringLiteral("Esito del riallineamento non registrato nel log eventi: ") +
                    (erroreLog.isEmpty() ? QStringLiteral("evento ") + kReplicaEvento : erroreLog);
    if (!fileDitta_.isEmpty()) {
      AccodaEvento(messaggi, esito_);
      testo += QLatin1Char('\n') + kEsitoInSospeso;
    }
    printLine(stderr, testo);
    ScriviLogApplicazione(testo);
  } else if (prenotato) {
    // Rows of runs refused meanwhile: written now that this run's lock goes.
    ScaricaEventi();
  }
  ScriviLogApplicazione(QStringLiteral("Riallineamento ditta ") + CodiceDitta +
                        (esito_ > 0 ? QStringLiteral(" terminato con errori.") : QStringLiteral(" terminato.")));
  close();
  QCoreApplication::exit(exitCode_);
}
