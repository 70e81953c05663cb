#pragma once
// The replication configuration file: which tables travel between the
// company database and the concentrator, under which keys and filters.
// "<custom>/Mobile/<company>_ReplicaConcentratoreConfig.ini", else
// "<custom>/Mobile/TavoServer_ReplicaConcentratoreConfig.ini"; read with the
// ini rules of XIniText (sections and keys without regard to case).
//
// The filter parts are SQL conditions written by the administrator who
// installs the file, and go into the statements as written; the values put
// in place of the placeholders come from the database and go in as literals
// of the connection.

#include "framework/data/XDatabase.h"

#include <QDate>
#include <QString>
#include <QStringList>

// One table line in memory.
struct TInfoTab {
  QString TabellaConcentratore;
  QString TabellaZT4;
  int TipoGestione = 0;
  int MetodologiaAllineamento = 0;
  QString Chiave;  // semicolon list
  QString EscludiCampi;
  QString Filtro;
};

// The values of one device for the placeholders of an ElencoTabelleOut source.
struct TValoriSegnaposto {
  QString Agente;
  QString ListaArticoli;
  QString Dispositivo;
  QDate DataLavoro;  // the current user's working date
};

class TXReplicaConfig {
 public:
  // Most parts a table line is cut into.
  static constexpr int kMaxParti = 21;

  static inline const QString kElencoTabelleIn = QStringLiteral("ElencoTabelleIn");
  static inline const QString kElencoTabelleOut = QStringLiteral("ElencoTabelleOut");
  static inline const QString kTabellaDispositivi = QStringLiteral("TabellaDispositivi");
  static inline const QString kTabellaConfigurazioneWS = QStringLiteral("TabellaConfigurazioneWS");
  static inline const QString kTabellaConfigurazione = QStringLiteral("TabellaConfigurazione");
  static inline const QString kSPZT4 = QStringLiteral("SPZT4");

  // The file of the company, else the common one; raises "File di
  // configurazione non trovato: " + the common path when neither exists.
  static QString TrovaFile(const QString& cartellaCustom, const QString& codiceDitta);

  // Reads the sections a run needs: ElencoTabelleIn always; the others
  // unless receive-only; SPZT4 only when the procedures are asked for too.
  // A missing section is empty. Raises when the file cannot be read.
  void Carica(const QString& path, bool soloRicezione, bool eseguiSP);
  // Same from a text (tests, tools).
  void CaricaTesto(const QString& text, bool soloRicezione, bool eseguiSP);

  // The "key=value" lines of each section, in file order.
  QStringList ListaTabIn, ListaTabOut, ListaSP, TabDispositivi, TabConfigWS, TabConfig;

  // Commas of a list part become semicolons.
  static QString ConvertiVirgole(const QString& testo);
  // The concentrator table of a line: the text before the first "=" (trimmed),
  // empty when the line has none.
  static QString ChiaveRiga(const QString& riga);

  // An ElencoTabelleIn line; false (and the record untouched beyond the
  // table name) when it has no key or fewer than two parts.
  static bool RiempiInfoTabIn(const QString& riga, TInfoTab& info);
  // An ElencoTabelleOut line, placeholders replaced for the device as
  // literals of `db` (the concentrator connection); false as above.
  static bool RiempiInfoTabOut(const QString& riga, const TXDatabase& db, const TValoriSegnaposto& valori,
                               TInfoTab& info);
  // A TabellaDispositivi line: used with any number of parts; key IdDispositivo.
  static bool RiempiInfoTabDispositivi(const QString& riga, TInfoTab& info);

  // "[Agente]", "[ListaArticoli]", "[Dispositivo]" as text literals of `db`,
  // "[GetDate]" as its date literal of the working date (every occurrence,
  // case-sensitive, in this order).
  static QString SostituisciSegnaposto(const QString& sorgente, const TXDatabase& db, const TValoriSegnaposto& valori);
  // " and " + the trimmed filter with "[P]" as the alias; empty for no filter.
  static QString CondizioneFiltroReplica(const QString& filtro, const QString& alias);
  // The excluded-column text: ";" + list + ";BRVRowVersion;".
  static QString IncorniciaEsclusi(const QString& escludiCampi);
  // Whether a column the server named is excluded. Matched case-sensitively
  // as written in the file; PostgreSQL answers unquoted names in lower case,
  // so there both sides are lowered first.
  static bool CampoEscluso(const QString& esclusiIncorniciati, const QString& campo, TTipoDataBase kind);
};
