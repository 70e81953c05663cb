#pragma once
// The replication program's only window: its creation prepares the
// connections, the company and the business data modules; a one-shot timer
// then runs one realignment of every device, writes the events-log row
// "MOBIL" and sets the exit code. It has no buttons and waits for nobody:
// a start-up failure raises (the program block reports it and ends with
// exit code 1) instead of a dialog.
#include "framework/data/XDatabase.h"
#include "framework/shell/KMessages.h"
#include "replica/ReplicaCommandLine.h"
#include "replica/ReplicaRunLock.h"
#include "agents/replication/ReplicaRealignment.h"
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

class QLabel;
class QProgressBar;
class QTimer;
class TDMIDataBases;
class TFXzqvAgentiDMElaborazioni;
class TXModuliReplica;

inline const QString kReplicaTitolo = QStringLiteral("Replica dati concentratore Tavo Agenti");
inline const QString kReplicaCaption = QStringLiteral("Sincronizzazione dati concentratore Tavo Agenti");
inline const QString kReplicaPrenotazione = QStringLiteral("TavoAgenti");
inline const QString kReplicaEvento = QStringLiteral("MOBIL");

// The module registrations of the program block: the agents' base module
// and the connections module of the unattended program.
void RegistraClassiReplica();

// Never blocks: records each message, writes it on standard error and in the
// application log, and answers the default button.
class TReplicaMessagePresenter : public TRecordingMessagePresenter {
 public:
  int Show(const TMessageRequest& request) override;
};

// True on a platform without a screen (offscreen, minimal).
bool ReplicaSenzaDisplay();

class TFMainFormReplica : public QWidget {
  Q_OBJECT
 public:
  explicit TFMainFormReplica(QWidget* parent = nullptr);
  ~TFMainFormReplica() override;

  QString CodiceDitta;
  TNXZQVAgentiFlSincronizzazione FFlTipoSincro = tnTotale;

  QLabel* lblElab = nullptr;
  QProgressBar* ProgressBar = nullptr;
  TXDatabase KDBLogon;
  QTimer* Timer = nullptr;

  // The start-up, with the command line without the program. Raises
  // EReplicaSintassi without arguments and XException with the message of
  // any other start-up failure; on success the timer is armed.
  void FormCreate(const QStringList& arguments);
  virtual void Inizializza();
  // The closing reports of the run; what they report joins `messaggi`.
  void StampeChiusura(QStringList& messaggi);
  // The run: the first and only tick of the timer.
  void TimerTimer();

  // 0, or 2 when the run ended with an error; and the process exit code.
  int Esito() const { return esito_; }
  int ExitCode() const { return exitCode_; }
  // The folders the start-up settled on.
  const QString& CartellaCustom() const { return cartellaCustom_; }
  const QString& CartellaDizionario() const { return cartellaDizionario_; }
  TFlagsSincronizzazione Flags() const { return FlagsSincronizzazione(FFlTipoSincro); }

  void SetRiallineamento(TXRiallineamento riallineamento) { riallineamento_ = std::move(riallineamento); }
  // Headless: every text of lblElab goes on standard output, one line each.
  void SetEcoProgressi(bool eco);
  // The company connection (null before the start-up created it).
  TXDatabase* KDBBase() const;
  // The import module whose EseguiImportazione is the realignment's callback
  // (null before the start-up created it).
  TFXzqvAgentiDMElaborazioni* Elaborazioni() const;

 private:
  void EcoEtichetta();
  void ImpostaEtichetta(const QString& text);

  TXRiallineamento riallineamento_;
  std::unique_ptr<TDMIDataBases> dataBases_;
  // The business data modules, created after the company is selected.
  std::unique_ptr<TXModuliReplica> moduli_;
  QString cartellaCustom_;
  QString cartellaDizionario_;
  int esito_ = 0;
  int exitCode_ = 0;
  bool eco_ = false;
  // The reports' company name is this program's (set at the initialisation).
  bool ragioneSocialeReport_ = false;
  QString ultimaEco_;
  // SQLite: the company's database file, and this run's lock beside it.
  QString fileDitta_;
  TXBloccoRiallineamento blocco_;
  // A row that could not be written waits beside the company's database.
  void AccodaEvento(const QStringList& testi, int stato = 2);
  void ScaricaEventi();
};
