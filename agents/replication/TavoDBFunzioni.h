#pragma once
// The schema version store of a database (table TavoVersione, one row per
// applied upgrade step and module), existence tests of tables, columns and
// databases, the column adder and the runner of "GO"-separated script files.
// Every operation works on the connection it is given, so the same code
// serves the company and the concentrator database. On PostgreSQL every
// existence test looks only at the connection's own schema (its logical
// database), comparing names without regard to case.

#include "framework/data/XDatabase.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

// One version row.
struct TRTavoVersione {
  QString IdModulo;
  int IdVersione = 0;
  QString DsVersione;  // at most 50 characters are stored
  QDateTime Data;
};

// A column to add (kind 0, the only one: NVarchar of Lunghezza).
struct TRTavoDBCampo {
  QString Tabella;
  QString Campo;
  int TipoCampo = 0;
  QVariant DefaultVal;
  int Lunghezza = 0;
};

class TFTavoDMDBFunzioni {
 public:
  TFTavoDMDBFunzioni() = delete;

  // Longest DsVersione stored.
  static constexpr int kLunghezzaDsVersione = 50;

  // The live connection of the session registered under the name; raises
  // "Database '<name>' non trovato!" when there is none.
  static TXDatabase& Connessione(const QString& databaseName);

  // Creates TavoVersione when missing; the module's highest row, or a new
  // row 1 "Versione iniziale" (stored at once) when it has none. Database
  // errors rise.
  static TRTavoVersione RecuperaVersione(TXDatabase& db, const QString& modulo);
  // Appends the row; on failure shows the error (information, OK) and answers false.
  static bool AggiornaVersione(TXDatabase& db, const TRTavoVersione& versione);
  // Whether the row (module, version) exists; on failure shows the error and answers false.
  static bool TestVersione(TXDatabase& db, const QString& modulo, int versione);

  // Whether exactly one table or view of the name exists in the
  // connection's database. The kind is not used.
  static bool TestEsistenzaOggettoDB(TXDatabase& db, int tipo, const QString& nome);
  // Whether a database of the name exists on the server (PostgreSQL: a
  // schema of the server database; SQLite: the file "<name>.sqlite" beside
  // the connection's file).
  static bool TestEsistenzaDataBase(TXDatabase& db, const QString& nome);
  // Whether the table of the connection's database has the column.
  static bool TestEsistenzaColonna(TXDatabase& db, const QString& tabella, const QString& campo);

  // Runs a script file (folder + file name, found without regard to case);
  // false, silently, when it is missing, empty or cannot be read; otherwise
  // the result of EseguiScript.
  static bool CreazioneOggettoDB(TXDatabase& db, const QString& cartella, const QString& nomeFile);
  // Runs the lines as batches separated by lines that read "GO" (case
  // ignored, no blanks around it). Blank lines are skipped. A failing batch
  // is shown (information, OK) and the next one runs; true when every batch
  // ran. Inside a transaction each batch runs under a savepoint. A statement
  // that adds a column the table has already ("ALTER TABLE t ADD [COLUMN] c
  // ...") is skipped: a step that runs again finds its columns done.
  static bool EseguiScript(TXDatabase& db, const QStringList& righe);
  // Whether `sql` adds to a table a column that it has already.
  static bool ColonnaGiaPresente(TXDatabase& db, const QString& sql);
  // Executes a statement when it is not empty; any failure answers false
  // with no message.
  static bool UpdateColumn(TXDatabase& db, const QString& sql);
  // Adds the column when missing, with its default on the existing rows.
  // Always true; database errors rise.
  static bool AggiornoCampo(TXDatabase& db, const TRTavoDBCampo& campo);

  // Splits at the separator into trimmed parts stored in `parti`, which is
  // resized to `numeroParti` empty slots first. A trailing separator adds no
  // part, a leading one an empty first part; parts beyond the slots are
  // ignored. Answers the number of parts stored.
  static int DividiStringa(const QString& testo, QChar separatore, QStringList& parti, int numeroParti);

  // The lines of a script file (UTF-8, line ends CR LF or LF); raises
  // "Impossibile caricare lo script <path>" when it cannot be read.
  static QStringList CaricaScript(const QString& path);
  // Runs a creation script: a line reading "GO" (case ignored, blanks not
  // removed) closes a batch, every other line joins it; the first batch that
  // fails stops the script with its error.
  static void EseguiScriptCreazione(TXDatabase& db, const QStringList& righe);

  // The file the path names, found without regard to case (backslashes are
  // folder separators); empty when there is none.
  static QString TrovaFile(const QString& cartella, const QString& nomeFile);
  // The statements of one batch as the server must receive them one by one
  // (SQLite runs one statement per call: a batch is split at the ends of its
  // complete statements; other servers take the batch whole).
  static QStringList StatementsOfBatch(TTipoDataBase kind, const QString& batch);
};
