/*
 * Holds the database helpers for module versions, existence checks, script files and added columns
 * on SQL Server, PostgreSQL and SQLite, plus a string splitter. Scripts go from a file to lines,
 * from lines to batches ended by "GO", and from batches to the statements the connected database
 * takes per call. The strict runner lets the first error out to its caller, while the tolerant one
 * reports a failed batch and goes on. What persists is in the database, such as the version rows
 * of TavoVersione.
 */
#include "agents/replication/TavoDBFunzioni.h"

#include "framework/data/XSqlLexer.h"

#include "framework/data/XDizionario.h"
#include "framework/shell/KMessages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <sqlite3.h>

namespace {

bool isSqlite(TTipoDataBase kind) { return kind == tdbSQLite || kind == tdbLocale; }

// Object names cannot be bound as parameters and are pasted into the statement text, so they are
// held to letters, digits and underscores, with no digit first.
void requireIdentifier(const QString& name) {
  static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  if (!re.match(name).hasMatch())
    throw XException(QStringLiteral("Nome di oggetto database non valido: '") + name + "'");
}

void showInformation(const QString& text) { MostraMessaggio(text, mtInformation, {mbOK}); }

// Each string is one statement, to be run in this order: on SQL Server the later ones alter the
// table the first one creates. The citext and NOCASE columns compare module names without regard
// to case.
QStringList createVersionTable(TTipoDataBase kind) {
  switch (kind) {
    case tdbSQLServer:
      return {QStringLiteral("CREATE TABLE [dbo].[TavoVersione] ( [IdModulo] [NVarchar](20) NOT NULL, "
                             "[IdVersione] [integer] NOT NULL, [DsVersione] [NVarchar](50) NULL, "
                             "[Data] [datetime] NULL ) ON [PRIMARY] "),
              QStringLiteral(
                  "ALTER TABLE [dbo].[TavoVersione] WITH NOCHECK ADD "
                  "CONSTRAINT [PK_TavoVersione] PRIMARY KEY CLUSTERED ( [IdModulo], [IdVersione] ) ON [PRIMARY] "),
              QStringLiteral("ALTER TABLE [dbo].[TavoVersione] WITH NOCHECK ADD "
                             "CONSTRAINT [DF_TavoVersione_IdModulo] DEFAULT( N'' ) FOR [IdModulo], "
                             "CONSTRAINT [DF_TavoVersione_IdVersione] DEFAULT( 0 ) FOR [IdVersione], "
                             "CONSTRAINT [DF_TavoVersione_DsVersione] DEFAULT( N'' ) FOR [DsVersione]")};
    case tdbPostgreSQL:
      return {
          QStringLiteral("CREATE TABLE TavoVersione ( IdModulo citext NOT NULL DEFAULT '', "
                         "IdVersione integer NOT NULL DEFAULT 0, DsVersione citext NULL DEFAULT '', "
                         "Data timestamp NULL, CONSTRAINT PK_TavoVersione PRIMARY KEY ( IdModulo, IdVersione ) )")};
    default:
      return {
          QStringLiteral("CREATE TABLE TavoVersione ( IdModulo TEXT COLLATE NOCASE NOT NULL DEFAULT '', "
                         "IdVersione INTEGER NOT NULL DEFAULT 0, DsVersione TEXT COLLATE NOCASE NULL DEFAULT '', "
                         "Data TEXT NULL, CONSTRAINT PK_TavoVersione PRIMARY KEY ( IdModulo, IdVersione ) )")};
  }
}

}  // namespace

TXDatabase& TFTavoDMDBFunzioni::Connessione(const QString& databaseName) {
  TXDatabase* db = BRVSession().GetDatabaseByName(databaseName);
  if (!db) throw XException(QStringLiteral("Database '") + databaseName + QStringLiteral("' non trovato!"));
  return *db;
}

// Creates the table on first use, then returns the module's highest version: with rows 1, 2 and 5
// it is 5. A module without rows gets version 1, which is recorded and returned.
TRTavoVersione TFTavoDMDBFunzioni::RecuperaVersione(TXDatabase& db, const QString& modulo) {
  if (!TestEsistenzaOggettoDB(db, 0, QStringLiteral("TavoVersione"))) {
    for (const QString& sql : createVersionTable(db.TipoDataBase())) db.ExecSQL(sql);
  }
  QSqlQuery q = db.ExecSQL(
      QStringLiteral("SELECT IdModulo, IdVersione, DsVersione, Data FROM TavoVersione WHERE IdModulo = :Modulo "
                     "ORDER BY IdVersione DESC"),
      {{QStringLiteral("Modulo"), modulo}});
  TRTavoVersione v;
  if (q.next()) {
    v.IdModulo = q.value(0).toString();
    v.IdVersione = q.value(1).toInt();
    v.DsVersione = q.value(2).toString();
    v.Data = q.value(3).toDateTime();
    return v;
  }
  v.IdModulo = modulo;
  v.IdVersione = 1;
  v.DsVersione = QStringLiteral("Versione iniziale");
  v.Data = QDateTime::currentDateTime();
  AggiornaVersione(db, v);
  return v;
}

// Adds a row and changes none, so a module's earlier versions stay in the table. The same module
// and version a second time breaks the primary key: the error is shown and the result is false.
bool TFTavoDMDBFunzioni::AggiornaVersione(TXDatabase& db, const TRTavoVersione& versione) {
  QString error;
  const bool ok = db.RunIgnoringErrors(
      [&] {
        db.ExecSQL(QStringLiteral("INSERT INTO TavoVersione ( IdModulo, IdVersione, DsVersione, Data ) "
                                  "VALUES ( :IdModulo, :IdVersione, :DsVersione, :Data )"),
                   {{QStringLiteral("IdModulo"), versione.IdModulo},
                    {QStringLiteral("IdVersione"), versione.IdVersione},
                    {QStringLiteral("DsVersione"), versione.DsVersione.left(kLunghezzaDsVersione)},
                    {QStringLiteral("Data"), versione.Data.isValid() ? QVariant(versione.Data) : QVariant()}});
      },
      &error);
  if (!ok) showInformation(error);
  return ok;
}

// Looks for this exact version, not for one at least as high. False also covers a query that
// failed, after its error was shown.
bool TFTavoDMDBFunzioni::TestVersione(TXDatabase& db, const QString& modulo, int versione) {
  bool found = false;
  QString error;
  const bool ok = db.RunIgnoringErrors(
      [&] {
        found = db.ScalarValue(QStringLiteral("SELECT COUNT(*) FROM TavoVersione WHERE IdModulo = :IdModulo "
                                              "AND IdVersione = :IdVersione"),
                               {{QStringLiteral("IdModulo"), modulo}, {QStringLiteral("IdVersione"), versione}})
                    .toLongLong() > 0;
      },
      &error);
  if (!ok) {
    showInformation(error);
    return false;
  }
  return found;
}

bool TFTavoDMDBFunzioni::TestEsistenzaOggettoDB(TXDatabase& db, int, const QString& nome) {
  return db.ScalarValue(db.Dialect().SqlTableOrViewExists(), {{QStringLiteral("Nome"), nome}}).toLongLong() == 1;
}

// What counts as a database depends on the connection: a database on SQL Server, a schema on
// PostgreSQL, otherwise a file "<nome>.sqlite" in the main file's folder.
bool TFTavoDMDBFunzioni::TestEsistenzaDataBase(TXDatabase& db, const QString& nome) {
  switch (db.TipoDataBase()) {
    case tdbSQLServer:
      return db
          .ExecSQL(QStringLiteral("SELECT name FROM master.sys.databases WHERE name = ") + db.LetteraleSQLUnicode(nome))
          .next();
    case tdbPostgreSQL:
      // PostgreSQL stores unquoted names in lower case, hence lower() on the name asked for.
      return db
          .ExecSQL(QStringLiteral("SELECT nspname FROM pg_namespace WHERE nspname = lower( :Nome )"),
                   {{QStringLiteral("Nome"), nome}})
          .next();
    default: {
      // A separator would lead the search out of the main file's folder.
      if (nome.isEmpty() || nome.contains(QLatin1Char('/')) || nome.contains(QLatin1Char('\\'))) return false;
      const QString main = db.ParamValue(QStringLiteral("DataBase"));
      return !FindFileNoCase(QFileInfo(main).absolutePath() + QLatin1Char('/') + nome + QStringLiteral(".sqlite"))
                  .isEmpty();
    }
  }
}

bool TFTavoDMDBFunzioni::TestEsistenzaColonna(TXDatabase& db, const QString& tabella, const QString& campo) {
  return db.ScalarValue(db.Dialect().SqlColumnExists(),
                        {{QStringLiteral("Tabella"), tabella}, {QStringLiteral("Campo"), campo}})
             .toLongLong() > 0;
}

// An absolute name, or an empty `cartella`, leaves the name on its own; otherwise it is put under
// `cartella`. Backslashes become slashes first, so a path written the Windows way also works
// elsewhere. A folder of that name does not count and gives an empty result.
QString TFTavoDMDBFunzioni::TrovaFile(const QString& cartella, const QString& nomeFile) {
  QString file = QString(nomeFile).replace(QLatin1Char('\\'), QLatin1Char('/'));
  QString path;
  if (QDir::isAbsolutePath(file) || cartella.isEmpty()) {
    path = file;
  } else {
    QString folder = QString(cartella).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    path = folder + file;
  }
  const QString found = FindFileNoCase(path);
  return !found.isEmpty() && QFileInfo(found).isFile() ? found : QString();
}

QStringList TFTavoDMDBFunzioni::CaricaScript(const QString& path) {
  QFile f(path);
  if (path.isEmpty() || !f.open(QIODevice::ReadOnly)) {
    throw XException(QStringLiteral("Impossibile caricare lo script ") + path);
  }
  const QString text = QString::fromUtf8(f.readAll());
  if (text.isEmpty()) return {};
  QStringList lines = text.split(QLatin1Char('\n'));
  // Without this a file with CRLF endings would give "GO" plus a carriage return, which the
  // runners do not recognise as the end of a batch.
  for (QString& line : lines) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
  }
  // Text ending in a newline splits into one empty piece too many.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// Stops at the first failing statement, whose exception reaches the caller; EseguiScript is the
// variant that goes on.
void TFTavoDMDBFunzioni::EseguiScriptCreazione(TXDatabase& db, const QStringList& righe) {
  QStringList batch;
  auto run = [&] {
    if (batch.isEmpty()) return;
    const QString text = batch.join(QLatin1Char('\n'));
    batch.clear();
    for (const QString& sql : StatementsOfBatch(db.TipoDataBase(), text)) db.ExecSQL(sql);
  };
  for (const QString& line : righe) {
    if (line.compare(QLatin1String("GO"), Qt::CaseInsensitive) == 0) {
      run();
    } else {
      batch << line;
    }
  }
  run();
}

// A missing file, an empty one, a failed batch and an exception all give false.
bool TFTavoDMDBFunzioni::CreazioneOggettoDB(TXDatabase& db, const QString& cartella, const QString& nomeFile) {
  try {
    const QString path = TrovaFile(cartella, nomeFile);
    if (path.isEmpty()) return false;
    const QStringList lines = CaricaScript(path);
    if (lines.isEmpty()) return false;
    return EseguiScript(db, lines);
  } catch (...) {
    return false;
  }
}

QStringList TFTavoDMDBFunzioni::StatementsOfBatch(TTipoDataBase kind, const QString& batch) {
  // PostgreSQL runs one command per text: the batch's statements one by one.
  if (kind == tdbPostgreSQL) return XSplitStatements(batch, XSqlLexer::PostgreSQL);
  if (!isSqlite(kind)) return {batch};
  // One statement per call: cut after each ";" that completes a statement
  // (sqlite3_complete knows literals, comments and trigger bodies).
  QStringList out;
  int start = 0;
  for (int i = 0; i < batch.size(); ++i) {
    if (batch[i] != QLatin1Char(';')) continue;
    const QString candidate = batch.mid(start, i - start + 1);
    // In "INSERT INTO t VALUES (';'); DELETE FROM u;" the first ";" lies inside a literal, so the
    // candidate is not complete and `start` stays; the second closes the INSERT and the third the
    // DELETE.
    if (sqlite3_complete(candidate.toUtf8().constData())) {
      out << candidate;
      start = i + 1;
    }
  }
  const QString rest = batch.mid(start);
  // A tail of blanks and comments is no statement.
  QString code = rest;
  // Only a copy is stripped, to see whether anything is left; the tail itself is returned with its
  // comments, so a last statement without ";" is still run.
  code.remove(QRegularExpression(QStringLiteral("--[^\n]*")));
  code.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption));
  if (!code.trimmed().isEmpty()) out << rest;
  return out;
}

bool TFTavoDMDBFunzioni::ColonnaGiaPresente(TXDatabase& db, const QString& sql) {
  // After any comment lines; not "ADD COLUMN IF NOT EXISTS" nor a constraint.
  static const QRegularExpression aggiunta(
      QStringLiteral("^\\s*(?:--[^\\n]*\\n\\s*)*ALTER\\s+TABLE\\s+(\\w+)\\s+ADD\\s+(?:COLUMN\\s+)?"
                     "(?!(?:IF|CONSTRAINT|PRIMARY|FOREIGN|UNIQUE|CHECK)\\b)\\[?(\\w+)\\]?\\s"),
      QRegularExpression::CaseInsensitiveOption);
  // "ALTER TABLE Clienti ADD [Note] TEXT" gives Clienti and Note. A statement that does not match
  // gives false without asking the database.
  const QRegularExpressionMatch m = aggiunta.match(sql);
  return m.hasMatch() && TestEsistenzaColonna(db, m.captured(1), m.captured(2));
}

// Each batch runs on its own: a failure skips the rest of that batch, shows the error and leaves
// the following ones to run. The result is true only when none failed.
bool TFTavoDMDBFunzioni::EseguiScript(TXDatabase& db, const QStringList& righe) {
  bool all = true;
  QStringList batch;
  auto run = [&] {
    if (batch.isEmpty()) return;
    const QString text = batch.join(QLatin1Char('\n'));
    batch.clear();
    QString error;
    const bool ok = db.RunIgnoringErrors(
        [&] {
          // A column a step adds that is there (a base table of this
          // release has it, the step's row went missing) is done.
          for (const QString& sql : StatementsOfBatch(db.TipoDataBase(), text))
            if (!ColonnaGiaPresente(db, sql)) db.ExecSQL(sql);
        },
        &error);
    if (!ok) {
      all = false;
      showInformation(error);
    }
  };
  for (const QString& line : righe) {
    // Blank lines are dropped, so a batch made of nothing else stays empty and run() skips it.
    if (line.trimmed().isEmpty()) continue;
    if (line.compare(QLatin1String("GO"), Qt::CaseInsensitive) == 0) {
      run();
    } else {
      batch << line;
    }
  }
  run();
  return all;
}

// The result is the only sign of failure: the error text is not asked for, and an exception that
// gets through RunIgnoringErrors becomes false as well.
bool TFTavoDMDBFunzioni::UpdateColumn(TXDatabase& db, const QString& sql) {
  if (sql.trimmed().isEmpty()) return false;
  try {
    return db.RunIgnoringErrors([&] { db.ExecSQL(sql); });
  } catch (...) {
    return false;
  }
}

bool TFTavoDMDBFunzioni::AggiornoCampo(TXDatabase& db, const TRTavoDBCampo& campo) {
  requireIdentifier(campo.Tabella);
  requireIdentifier(campo.Campo);
  if (TestEsistenzaColonna(db, campo.Tabella, campo.Campo)) return true;
  if (campo.TipoCampo != 0) return true;
  const QString t = campo.Tabella;
  const QString c = campo.Campo;
  // The default goes into DDL, where parameters cannot be bound, so it is written as a literal of
  // this connection.
  const QString def = db.LetteraleSQLUnicode(campo.DefaultVal.toString());
  // A length of 0 or less becomes 1, as SQL Server refuses NVarchar(0); the other branches do not
  // use it.
  const int len = campo.Lunghezza > 0 ? campo.Lunghezza : 1;
  switch (db.TipoDataBase()) {
    case tdbSQLServer:
      db.ExecSQL(QStringLiteral("ALTER TABLE %1 ADD [%2] [NVarchar](%3) NULL").arg(t, c).arg(len));
      db.ExecSQL(QStringLiteral("ALTER TABLE [dbo].[%1] WITH NOCHECK ADD CONSTRAINT [DF_%1_%2] DEFAULT( %3 ) FOR [%2]")
                     .arg(t, c, def));
      break;
    case tdbPostgreSQL:
      db.ExecSQL(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 citext NULL DEFAULT %3").arg(t, c, def));
      break;
    default:
      db.ExecSQL(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 TEXT COLLATE NOCASE NULL DEFAULT %3").arg(t, c, def));
      break;
  }
  // SQL Server leaves NULL in the existing rows when a nullable column is added, so they get the
  // default here.
  db.ExecSQL(QStringLiteral("UPDATE %1 SET %2 = %3").arg(t, c, def));
  return true;
}

// Fills `parti` to exactly `numeroParti` entries and returns how many came from the text, each
// trimmed. "A; B;;D" with 5 gives "A", "B", "", "D", "" and returns 4; "A;" returns 1, as nothing
// follows the separator. Text beyond the last part allowed is dropped.
int TFTavoDMDBFunzioni::DividiStringa(const QString& testo, QChar separatore, QStringList& parti, int numeroParti) {
  parti.clear();
  for (int i = 0; i < numeroParti; ++i) parti << QString();
  int count = 0;
  QString rest = testo;
  while (!rest.isEmpty() && count < numeroParti) {
    const int at = rest.indexOf(separatore);
    QString part;
    if (at < 0) {
      part = rest;
      rest.clear();
    } else {
      part = rest.left(at);
      rest = rest.mid(at + 1);
    }
    parti[count++] = part.trimmed();
  }
  return count;
}
