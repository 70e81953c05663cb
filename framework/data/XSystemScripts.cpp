/*
 * Reads the SQL scripts built into the library, cuts them into statements and runs them on a
 * company database. The Script functions only answer the statements, by way of readScript and
 * SplitScript, and the matching Applica functions run them through runAll. ApplicaCartellaSQL
 * instead takes files from a disk folder and runs them through the database object, inside one
 * transaction that it opens and closes itself.
 */
#include "framework/data/XSystemScripts.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace {

QString folderOf(TTipoDataBase kind) {
  switch (kind) {
    case tdbSQLServer: return QStringLiteral("sqlserver");
    case tdbPostgreSQL: return QStringLiteral("postgresql");
    case tdbSQLite: return QStringLiteral("sqlite");
    // An empty folder means that the kind has no scripts; ScriptSistema and ScriptViste then
    // answer an empty list, and nothing is run.
    default: return {};
  }
}

QString readScript(const QString& folder, const QString& name) {
  QFile f(QStringLiteral(":/sql/%1/%2").arg(folder, name));
  if (!f.open(QIODevice::ReadOnly)) {
    throw XException(QStringLiteral("Script di sistema mancante: ") + folder + QLatin1Char('/') + name);
  }
  return QString::fromUtf8(f.readAll());
}

// Stops at the first failure and opens no transaction of its own, so undoing the statements
// already run is up to the caller.
void runAll(QSqlDatabase& c, const QStringList& statements) {
  for (const QString& sql : statements) {
    QSqlQuery q(c);
    if (!q.exec(sql)) {
      throw EXSQLError(QStringLiteral("Errore nello script di sistema: ") + q.lastError().text(),
                       q.lastError().nativeErrorCode(), sql);
    }
  }
}

}  // namespace

QStringList SplitScript(const QString& script, TTipoDataBase kind) {
  QStringList out;
  QString current;
  auto push = [&] {
    const QString s = current.trimmed();
    // A piece made only of comments is no statement.
    QString code = s;
    // Comments are removed only to test for emptiness; the statement is kept with its comments.
    code.remove(QRegularExpression(QStringLiteral("--[^\n]*")));
    if (!code.trimmed().isEmpty()) out.append(s);
    current.clear();
  };
  const QStringList lines = script.split(QLatin1Char('\n'));
  bool inBody = false;
  for (const QString& line : lines) {
    const QString t = line.trimmed();
    if (kind == tdbSQLServer) {
      // The GO line itself is dropped, since it is a separator of the client tools and not T-SQL
      // the server understands.
      if (t.compare(QLatin1String("GO"), Qt::CaseInsensitive) == 0) {
        push();
      } else {
        current += line + QLatin1Char('\n');
      }
      continue;
    }
    current += line + QLatin1Char('\n');
    // An odd count of "$$" opens or closes a body: "AS $$" opens it, the ";" lines within do not
    // cut, and "$$ LANGUAGE plpgsql;" closes it and, tested just after, ends the statement. A line
    // with both marks changes nothing. Tagged quotes such as "$body$" are not recognised.
    if (line.count(QLatin1String("$$")) % 2 == 1) inBody = !inBody;
    // The ";" must be the last thing on the line: with a comment after it, the statement runs on
    // into the next line.
    if (!inBody && t.endsWith(QLatin1Char(';')) && !t.startsWith(QLatin1String("--"))) push();
  }
  // Keeps a last statement that has no closing ";" or GO.
  push();
  return out;
}

QStringList ScriptContatoriSQLite() {
  return SplitScript(readScript(QStringLiteral("sqlite"), QStringLiteral("contatori.sql")), tdbSQLite);
}

QStringList ScriptSistema(TTipoDataBase kind) {
  const QString folder = folderOf(kind);
  if (folder.isEmpty()) return {};
  QStringList statements = SplitScript(readScript(folder, QStringLiteral("company.sql")), kind);
  // The price look-up procedures; SQLite's are C++ (erp/base/PriceProcedures.h).
  if (kind != tdbSQLite) statements += SplitScript(readScript(folder, QStringLiteral("prices.sql")), kind);
  // The stock procedures; SQLite's are C++ (erp/stock/StockProcedures.h).
  if (kind != tdbSQLite) statements += SplitScript(readScript(folder, QStringLiteral("stock.sql")), kind);
  // The production procedures; SQLite's are C++ (erp/procedures/ProductionProcedures.h),
  // SQL Server's the ERP's own.
  if (kind == tdbPostgreSQL) statements += SplitScript(readScript(folder, QStringLiteral("procedures.sql")), kind);
  return statements;
}

void ApplicaScriptSistema(TXDatabase& db) {
  switch (db.TipoDataBase()) {
    case tdbPostgreSQL:
    case tdbSQLServer: runAll(db.Connection(), ScriptSistema(db.TipoDataBase())); break;
    // An SQLite company has its counters in a second file with its own connection, so each script
    // goes to its own.
    case tdbSQLite:
      runAll(db.Connection(), ScriptSistema(tdbSQLite));
      runAll(db.CounterConnection(), ScriptContatoriSQLite());
      break;
    default: break;
  }
}

QStringList ScriptViste(TTipoDataBase kind) {
  const QString folder = folderOf(kind);
  if (folder.isEmpty()) return {};
  return SplitScript(readScript(folder, QStringLiteral("views.sql")), kind);
}

void ApplicaScriptViste(TXDatabase& db) { runAll(db.Connection(), ScriptViste(db.TipoDataBase())); }

int ApplicaCartellaSQL(TXDatabase& db, const QString& folder) {
  const QDir dir(folder);
  if (!dir.exists()) throw XException(QStringLiteral("Cartella degli script SQL non trovata: ") + folder);
  // Names sort as text, so "10.sql" runs before "2.sql"; numbered files need leading zeros.
  const QStringList files = dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
  int count = 0;
  // Multiline matching lets "^" find the INSERT below comment lines, which SplitScript leaves in
  // the statement. "INSERT INTO Conti (" captures "Conti".
  static const QRegularExpression insertInto(
      QStringLiteral("^\\s*INSERT\\s+INTO\\s+([A-Za-z_][A-Za-z0-9_]*)"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
  QStringList tables;
  // Stands outside the try, so a transaction that fails to start is not rolled back.
  db.StartWriteTransaction();
  try {
    for (const QString& name : files) {
      QFile f(dir.filePath(name));
      if (!f.open(QIODevice::ReadOnly)) throw XException(QStringLiteral("Impossibile leggere il file ") + f.fileName());
      const QString text = QString::fromUtf8(f.readAll());
      try {
        for (const QString& sql : SplitScript(text, db.TipoDataBase())) {
          db.ExecSQL(sql);
          ++count;
          const QRegularExpressionMatch m = insertInto.match(sql);
          if (m.hasMatch() && !tables.contains(m.captured(1), Qt::CaseInsensitive)) tables << m.captured(1);
        }
      } catch (const XException& e) {
        // Adds the file's name to the message, then the outer handler rolls back the work of all
        // the files.
        throw XException(QStringLiteral("Errore nel file %1: %2").arg(name, e.Message()));
      }
    }
    // Rows written with their own keys move the tables' counters past them,
    // so the first key drawn later is not one already taken.
    for (const QString& table : tables) db.CheckContatoreTabella(table);
    db.Commit();
  } catch (...) {
    try {
      db.Rollback();
    } catch (const XException&) {
      // the first error is the one to report
    }
    throw;
  }
  return count;
}
