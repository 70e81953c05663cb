#pragma once
// The realignment data module: a second connection to the company database
// (DBZT4, dirty reads) and the connection to the concentrator, whose
// database name is option "DBtransito" of configuration SFVB/01; the logs
// of the concentrator (LogExport, TavoLogImportExport), the device
// reservation, and the counting of the run's messages. One instance per
// realignment call (or per log view, or reservation reset).

#include "agents/replication/ReplicaConfig.h"
#include "agents/replication/XzqvReplicaIstruzioni.h"
#include "framework/data/XDatabase.h"
#include "framework/shell/XDataModule.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QLabel;
class TXQuery;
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

// A device another session is realigning: ends the whole realignment call.
class EXDispositivoOccupato : public XException {
 public:
  using XException::XException;
};

// The import of a device's received data (see XzqvRiallineamento.h).
using TXzqvImportaDatiFn = std::function<bool(const QString& dispositivo, const QString& agente,
                                              const QDateTime& dataElaborazione, bool automatico)>;

// Whether the password typed on a device is the one whose hash the
// concentrator holds (FVCDispositivi.vPassword), in constant time.
bool VerificaPasswordDispositivo(const QString& hash, const QString& password);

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

  // Keeps the vPasswordHash of the given devices the salted Argon2id string
  // of their vPassword (as typed; empty for an empty password): a hash whose
  // keyed digest (vPasswordImpronta) still matches the password stays
  // without an Argon2id verification, so an unchanged device is neither
  // hashed again nor sent again. The values go only as bound parameters.
  void AggiornaHashPasswordDispositivi(const QList<TXDispositivoDaAllineare>& dispositivi);
  // Argon2id verifications and hashes made by that step in this process.
  static int OperazioniHashPassword();
  // The key of those digests: random bytes in an owner-only file of the
  // programs' own (made at the first run; by default "tavo/chiave-impronte"
  // in the user's configuration folder), never in a database, so a copy of
  // the company's rows gives no fast test of a guess. Empty restores the
  // default. Without the key every digest misses: each password gets its
  // Argon2id check.
  static QString FileChiaveImpronte();
  static void SetFileChiaveImpronte(const QString& path);

  // The devices to realign (all with an active agent when the code is empty),
  // in order of code, on the company connection.
  QList<TXDispositivoDaAllineare> LeggiDispositivi(const QString& dispositivo);
  // The log of a device on the concentrator, newest first.
  QList<TXRigaLogDispositivo> LeggiLog(const QString& dispositivo);
  // The same rows as a query of the concentrator connection for a grid
  // (parameter IdDispositivo; newest first), made at the first call.
  TXQuery& qLog();

  // The device reservation procedures of SQLite connections (registered once).
  static void RegistraProcedureSQLite();

  // --- row transfer (XzqvReplicaTrasferimento.cpp) ---
  // Every statement runs on the concentrator connection and reaches the
  // company database as "<company>..<object>", so the receive writes both
  // databases in the concentrator's one transaction.

  // Learns the columns of the concentrator table (QTabC) and of the company
  // source (QTabO, on the company connection).
  void ApriTabelle(const QString& tabellaConcentratore, const QString& sorgenteZT4);
  // The column lists of the probed tables: mode 0 names (with alias a1 when
  // given), mode 1 "a1.name = a2.name" for the non-key columns (without a1:
  // "name = a2.name", as PostgreSQL and SQLite want in SET), mode 2 the
  // difference condition of the non-key columns.
  QString ElencoCampiReplica(int modo, const QString& esclusi, const QString& alias1, const QString& alias2,
                             const QString& chiavi) const;
  // "a1.k = a2.k and ..." over the keys, or "a1.k IS NULL and ..." without a2.
  static QString CondizioneJoinReplica(const QString& chiavi, const QString& alias1, const QString& alias2);
  // Receives one ElencoTabelleIn table of the device; raises on failure.
  void ImportaTabellaConcentratore(const TInfoTab& tab, TInfoDispositivo& info);
  // The device's payments in the concentrator whose key is staged already.
  QList<int> PagamentiConChiaveInAttesa(const QString& dispositivo);
  // Copies the device's pending documents into the log tables, set-based on
  // the concentrator connection: inside the receive's transaction when one
  // is open, else in one of its own.
  bool GeneraLogDocumenti(TInfoDispositivo& info);
  bool AggiungiRigaLog(TInfoDispositivo& info, const QSqlRecord& riga, const QString& tabellaLog, const QString& id);
  // The receive of a device: the document log, every ElencoTabelleIn line and
  // the cleared device flag in one concentrator transaction, which takes the
  // write lock at its start; PostgreSQL tries once more on a serialisation
  // failure. Rolls back and raises on failure.
  void RiceviDatiDispositivo(TInfoDispositivo& info);
  // Sends one TabellaDispositivi / ElencoTabelleOut table; failures become
  // errors of the run.
  void EsportaTabellaDispositivo(const TInfoTab& tab, TInfoDispositivo& info);
  void EsportaTabellaAgente(const TInfoTab& tab, TInfoDispositivo& info);
  // Whether an ElencoTabelleOut line of that kind goes to an agent of that kind.
  static bool TabellaPerAgente(int tipoTabella, int tipoAgente);
  // The send of a device: its device tables, its configuration values and,
  // for an agent of a kind other than 0, the ElencoTabelleOut tables of its kind.
  void InviaDatiDispositivo(TInfoDispositivo& info);
  void SegnalaDatiZT4Modificati(const QString& dispositivo);
  bool EliminaDatiDispositiviObsoleti(TInfoDispositivo& info);

  // --- configuration tables and stored procedures ---
  void AggiornaConfigurazioneDispositivo(TInfoDispositivo& info);
  void AggiornaConfigurazioneConcentratore(TInfoDispositivo& info);
  bool EseguiSPZT4(TInfoDispositivo& info);

  // Called at named points of the receive (tests: a second connection, a
  // process killed in the middle). New modules take the default one.
  using PuntoDiPausa = std::function<void(const QString& punto)>;
  void SetPuntoDiPausa(PuntoDiPausa hook) { puntoDiPausa_ = std::move(hook); }
  static void SetPuntoDiPausaPredefinito(PuntoDiPausa hook);

  // --- per-device realignment ---
  // Receive, import and send of the device in `info`; the outcome goes to
  // the message list and the device's LogExport row. Raises
  // EXDispositivoOccupato when another session holds the device.
  void RiallineaDispositivo(TInfoDispositivo& info, const TXzqvImportaDatiFn& importa);
  // Deletes the mobile customer rows whose customer or destination is gone.
  void PuliziaOrfaniQuery();
  // The messages the import collected: line feeds as CR LF, a CR LF in
  // front; empty when there are none.
  static QString LeggiSegnalazioniImportazione(const QString& raccolte);
  // True when the collected text holds only the import's lines of what it
  // generated ("Generato ...", "Generata ..."): no warning then.
  static bool SoloEsitiImportazione(const QString& testo);
  // An option of configuration SFVB/01 ("name=value" lines); empty when missing.
  QString LeggiOpzioneSFVB(const QString& nome);

 private:
  QList<TXColonnaReplica> colonneC_, colonneO_;
  // While a receive runs, each table's columns are read from the catalogue
  // once: the log and the copy look at the same tables.
  QHash<QString, QList<TXColonnaReplica>> colonneRicezione_;
  QHash<QString, QString> erroriColonne_;
  // The keys of colonneRicezione_ the catalogue answered (those may be kept).
  QSet<QString> colonneDalCatalogo_;
  bool ricezioneInCorso_ = false;
  // The receive's condition that keeps in the concentrator the payments
  // whose key is still staged, with their collections (empty: none).
  QString pagamentiTenuti_;
  // The columns a receive read from the catalogue, kept for the next ones
  // with the version of the schema they were read from: a receive takes them
  // only while the version it reads is the same (any change of the table,
  // by any connection, gives a new one).
  struct ColonneTenute {
    QString versione;
    QList<TXColonnaReplica> colonne;
  };
  QHash<QString, ColonneTenute> colonneTenute_;
  // The schema version of each source, by the receive's key; a source
  // without one is read again at every receive.
  QHash<QString, QString> versioniSchema(TXDatabase& db, const QString& prefisso, const QStringList& sorgenti);
  QList<TXColonnaReplica> colonneDi(TXDatabase& db, const QString& sorgente);
  // Reads a source's columns into the receive's cache; a failure is kept
  // for the step that needs them.
  void precaricaColonne(TXDatabase& db, const QString& sorgente);
  PuntoDiPausa puntoDiPausa_;
  void pausa(const QString& punto) {
    if (puntoDiPausa_) puntoDiPausa_(punto);
  }
  int esegui(const QString& sql);
  void passo(TInfoDispositivo& info);
  TXIstruzioniReplica istruzioni() const;
  QString valoreFunzione(const QString& funzione, const QString& a, const QString& b, const QString& c);

 private:
  std::unique_ptr<TXDatabase> dbConcentratore_;
  std::unique_ptr<TXQuery> qLog_;
  std::unique_ptr<TXDatabase> dbZT4_;
  QString cartellaCustom_;
};
