#pragma once
// The realignment data module: a second connection to the company database
// (DBZT4, dirty reads) and the connection to the concentrator, whose
// database name is option "DBtransito" of configuration SFVB/01; the logs
// of the concentrator (LogExport, TavoLogImportExport), the device
// reservation, and the counting of the run's messages. One instance per
// realignment call (or per log view, or reservation reset).

#include "agents/replication/ReplicaConfig.h"
#include "framework/data/XDatabase.h"
#include "framework/shell/XDataModule.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>

class QLabel;
class QProgressBar;

enum TTipoSegnalazione { ttsNessuna = 0, ttsWarning = 1, ttsErrore = 2 };

// The state of one realignment call.
struct TInfoDispositivo {
  bool InvioTotale = false;
  bool InvioProtocolli = false;
  bool SoloRicezione = false;
  int FlTipoGestione = 0;
  int NErrori = 0;
  int NWarning = 0;
  QStringList* Info = nullptr;  // the caller's message lines
  QStringList ListaTabIn, ListaTabOut, ListaSP, TabDispositivi, TabConfigWS, TabConfig;
  QProgressBar* ProgressBar = nullptr;
  QLabel* Etichetta = nullptr;
  QString TestoEtichetta;
  QString CartellaDati;
  QDateTime DataElaborazione;
  QString CartellaCarico, CartellaScarico;
  QString IdDispositivo, DescrizioneDispositivo, IdAgente, IdListaArticoli;
  bool FlRiallineamentoAutomatico = false;
};

// One row of the devices to realign.
struct TXDispositivoDaAllineare {
  QString IdDispositivo, DsDispositivo, IdAgente, IdListaArticoli;
  int FlUtilizzo = 0;
  int FlTipoGestione = 0;
};

// One row of a device's import/export log (the device without rows gives one
// row with empty log columns).
struct TXRigaLogDispositivo {
  QString IdDispositivo, IdAgente;
  QDateTime DataOperazione;
  double OraOperazione = 0;
  QString Note;
};

class TFXzqvAgentiDMReplica : public TXDataModule {
 public:
  static inline const QString kNotaInCorso = QStringLiteral("Processo terminato inaspettatamente");

  explicit TFXzqvAgentiDMReplica(QObject* owner = nullptr);
  ~TFXzqvAgentiDMReplica() override;

  TXDatabase& DBConcentratore() { return *dbConcentratore_; }
  TXDatabase& DBZT4() { return *dbZT4_; }
  // The company database as statements on the concentrator name it
  // ("<name>.dbo.Table"): its logical database.
  QString NomeDBZT4() const { return dbZT4_->LogicalDatabase(); }

  // Where the concentrator's upgrade scripts are (the custom folder).
  void SetCartellaCustom(const QString& folder) { cartellaCustom_ = folder; }

  // Opens both connections like the company connection and upgrades the
  // concentrator's schema. Raises when "DBtransito" is not configured,
  // before anything is written.
  virtual void InitDB(TXDatabase& ditta);
  // Option "DBtransito" of SFVB/01 on the company connection; empty when it
  // is missing or cannot be read.
  virtual QString LeggiDBTransito();

  // Appends the run's LogExport row; its KTrasferimento, or -1 on failure.
  virtual int NewLogExport(const TInfoDispositivo& info);
  // Writes outcome and note on the run's LogExport row; failures ignored.
  virtual void SetEsitoLogExport(int kTrasferimento, int esito, const QString& note);
  // Reserves the device; raises the busy message when another session holds it.
  virtual void Prenota(const QString& dispositivo);
  virtual void Rilascia(const QString& dispositivo);
  virtual void CambiaTestoEtichetta(TInfoDispositivo& info, const QString& testo);
  virtual void AggiungiSegnalazione(TInfoDispositivo& info, TTipoSegnalazione tipo, const QString& testo);
  virtual bool ValidaUtilizzoDispositivo(int flUtilizzo);
  // Writes the device's TavoLogImportExport row of that kind of work; false,
  // silently, when it could not.
  virtual bool UpdateLogImportExport(int tipoLavoro, const QString& dispositivo, const QString& note);

  // The devices to realign (all with an active agent when the code is empty),
  // in order of code, on the company connection.
  QList<TXDispositivoDaAllineare> LeggiDispositivi(const QString& dispositivo);
  // The log of a device on the concentrator, newest first.
  QList<TXRigaLogDispositivo> LeggiLog(const QString& dispositivo);

  // The device reservation procedures of SQLite connections (registered once).
  static void RegistraProcedureSQLite();

 private:
  std::unique_ptr<TXDatabase> dbConcentratore_;
  std::unique_ptr<TXDatabase> dbZT4_;
  QString cartellaCustom_;
};
