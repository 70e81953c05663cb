#pragma once
// What the synchronisation view does, without its widgets: the parameters
// (memory table "TavoViewSincronizzazione"), the list of usable devices with
// their three ticks, the selection buttons and the tick rule, and the run
// over the ticked devices under the application-wide reservation
// "TavoAgenti", which also keeps the unattended program out. Each run ends
// with one events-log row "MOBIL" holding the run's messages and with the
// closing reports.

#include "agents/replication/ReplicaRealignment.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XMemTable.h"
#include "framework/data/XQuery.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class TXDatabase;

inline const QString kPrenotazioneTavoAgenti = QStringLiteral("TavoAgenti");
inline const QString kRiallineamentoInCorso =
    QStringLiteral("Esiste già attivo un processo di riallineamento Tavo Agenti Server. Riprovare più tardi");
inline const QString kRiallineamentoRiuscito = QStringLiteral("Riallineamento effettuato con successo.");
inline const QString kPremereEsegui = QStringLiteral("Premere il pulsante Esegui per effettuare il riallineamento");

// The three selection buttons and what they last wrote into every row.
enum class TPulsanteSelezione { Seleziona, SoloRicezione, Totale };
struct TFlagSelezione {
  bool FlSeleziona = false, FlRicezione = false, FlTotale = false;
};
TFlagSelezione PremiSelezione(TFlagSelezione flag, TPulsanteSelezione pulsante);

// A row's ticks after one was clicked: receive-only and total send exclude
// each other, and either selects the device.
struct TSpunteRiga {
  bool Selezionato = false, SoloRicezione = false, InvioTotale = false;
};
// `cliccataSoloRicezione`: the tick clicked is "Solo Ricezione" (else "Invio Totale").
TSpunteRiga SpuntaRiga(TSpunteRiga riga, bool cliccataSoloRicezione);

// The closing-report lists and prints of a run (the agents module's by default).
class TXStampeSincronizzazione {
 public:
  virtual ~TXStampeSincronizzazione() = default;
  virtual void Apri() = 0;
  virtual void Chiudi() = 0;
  virtual void Stampe(bool automatico) = 0;
  // The run's print switches (the view's ticks) over the configured ones.
  virtual void ImpostaStampe(bool incassi, bool clientiNuovi, bool documenti) {
    (void)incassi, (void)clientiNuovi, (void)documenti;
  }
  // What the lists hold after the run, as the summary's lines ("Elementi
  // importati:" and one line per document, new customer and collection;
  // "Nessun elemento importato." without any); none without lists.
  virtual QStringList Riepilogo() { return {}; }
};
// Over the program's agents module (nothing when it does not exist).
std::unique_ptr<TXStampeSincronizzazione> StampeSincronizzazioneAgenti();

class TXzqvSincronizzazione {
 public:
  // The company connection (it must outlive the object), the user's custom
  // folder and company code.
  TXzqvSincronizzazione(TXDatabase& ditta, QString cartellaCustom, QString codiceDitta);
  ~TXzqvSincronizzazione();

  TXMemTable tPars;
  TXCustomClientDataSet DispositiviFDMT;
  TXQuery qElenco;
  TFlagSelezione Flag;

  // The parameters' row: now as processing date, the print switches of SFVB 51.
  void ApriParametri();
  // The usable devices (state 0, with an agent in use), on the first one.
  void CaricaDispositivi();
  // A selection button: its new flags (the table of the three buttons),
  // then ImpostaSelezioneDispositivi.
  void Seleziona(TPulsanteSelezione pulsante);
  // The flags the buttons last wrote into every row's three ticks.
  void ImpostaSelezioneDispositivi();
  // A tick clicked on the current row ("FlSoloRicezione" or "FlInvioTotale").
  void SpuntaCliccata(const QString& campo);

  // The realignment call (the entry unless replaced), the closing reports,
  // the events-log writer (the base rules module's unless replaced).
  TXRiallineamento Riallineamento;
  // The import of what each device sent, handed to every call; empty: what
  // arrives stays staged.
  TXzqvImportaDati Importa;
  std::unique_ptr<TXStampeSincronizzazione> Stampe;
  std::function<bool(const QString& evento, int stato, const QStringList& testo)> RegistraLog;
  // The same for a row of an earlier moment (the queued rows of refused
  // unattended runs, written after the run).
  std::function<bool(const QString& evento, int stato, const QStringList& testo, const QDateTime& data)> RegistraLogDel;

  // One run over the ticked rows; the messages go into `memo` (emptied
  // first), the closing lists' summary after the last device. Answers the run's state, 0 or 2. Never raises: a failure
  // is in the memo and shown as a warning.
  int Esegui(QStringList& memo, QProgressBar* progressBar, QLabel* etichetta);
  bool InEsecuzione() const { return inEsecuzione_; }
  int NErrori = 0, NWarning = 0;

 private:
  TXDatabase& ditta_;
  QString cartellaCustom_, codiceDitta_;
  bool inEsecuzione_ = false;
};
