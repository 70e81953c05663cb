#include "framework/data/XSingleStatement.h"

#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XSqlLexer.h"

#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <libpq-fe.h>

namespace {

// The text as Qt's PostgreSQL driver sends it: its ":Name" and "?" marks
// outside '...' become "$1", "$2"... (the driver knows no other quoting).
QString postgresDriverText(const QString& sql) {
  QString out;
  out.reserve(sql.size() + 8);
  bool quoted = false;
  int mark = 0;
  const qsizetype n = sql.size();
  auto nameChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = sql[i];
    if (c == QLatin1Char('\'')) {
      quoted = !quoted;
    } else if (!quoted && c == QLatin1Char('?')) {
      out += QLatin1Char('$') + QString::number(++mark);
      continue;
    } else if (!quoted && c == QLatin1Char(':') && (i == 0 || sql[i - 1] != QLatin1Char(':')) && i + 1 < n &&
               nameChar(sql[i + 1])) {
      qsizetype j = i + 1;
      while (j < n && nameChar(sql[j])) ++j;
      out += QLatin1Char('$') + QString::number(++mark);
      i = j - 1;
      continue;
    }
    out += c;
  }
  return out;
}

// A mark right after a "$" word: turned into "$n" it would open a dollar
// quote ("$?" becomes "$$1") that the text as written does not have.
bool markAfterDollar(const QString& sql) {
  static const QRegularExpression re(QStringLiteral("\\$[A-Za-z0-9_]*(\\?|:[A-Za-z0-9_])"));
  return re.match(sql).hasMatch();
}

PGconn* postgresHandle(const QSqlDatabase& c) {
  const QSqlDriver* driver = c.driver();
  if (!driver) return nullptr;
  const QVariant v = driver->handle();
  if (!v.isValid() || (qstrcmp(v.typeName(), "PGconn*") != 0 && qstrcmp(v.typeName(), "pg_conn*") != 0)) {
    return nullptr;
  }
  return *static_cast<PGconn* const*>(v.constData());
}

}  // namespace

QString TestoPiuIstruzioniSQL() {
  return QStringLiteral("Il testo SQL contiene più di un'istruzione e non è stato eseguito!");
}

void XControllaTestoSQLEsterno(const QString& sql, TTipoDataBase kind) {
  if (XSearchTextHasFurtherStatements(sql, kind)) throw XException(TestoPiuIstruzioniSQL());
}

void XControllaTestoSQLEsterno(const QString& sql, const TXDatabase* db) {
  XControllaTestoSQLEsterno(sql, db ? db->TipoDataBase() : tdbSQLServer);
}

void XCheckOneCommand(TXDatabase& db, const QString& sql, bool placeholders) {
  if (db.TipoDataBase() != tdbPostgreSQL) return;
  // Whether a text is one command depends on the text alone: one list for
  // every connection.
  static QMutex mutex;
  static QSet<QString> sound;
  const QString key = (placeholders ? QLatin1Char('1') : QLatin1Char('0')) + sql;
  {
    QMutexLocker lock(&mutex);
    if (sound.contains(key)) return;
  }
  PGconn* conn = postgresHandle(db.Connection());
  if (!conn) return;
  if (placeholders && markAfterDollar(sql)) {
    throw EXSQLError(TestoPiuIstruzioniSQL(), QStringLiteral("42601"), sql);
  }
  const QByteArray text = (placeholders ? postgresDriverText(sql) : sql).toUtf8();
  // The unnamed statement: parsed and planned, never run. libpq discards a
  // result the driver left unread, as the driver's own next statement would.
  PGresult* r = PQprepare(conn, "", text.constData(), 0, nullptr);
  const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK) {
    PQclear(r);
    QMutexLocker lock(&mutex);
    if (sound.size() >= 4096) sound.clear();
    sound.insert(key);
    return;
  }
  const QString code = r ? QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE)) : QString();
  const QString primary = r ? QString::fromUtf8(PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY)) : QString();
  QString message = QString::fromUtf8(r ? PQresultErrorMessage(r) : PQerrorMessage(conn)).trimmed();
  if (r) PQclear(r);
  if (code == QLatin1String("42601") && primary.contains(QLatin1String("multiple commands"))) {
    throw EXSQLError(TestoPiuIstruzioniSQL(), code, sql);
  }
  static const QRegularExpression severity(QStringLiteral("^(ERROR|FATAL|PANIC):\\s+"));
  message.remove(severity);
  throw EXSQLError(db.ServerErrorText(message, code), code, sql);
}

