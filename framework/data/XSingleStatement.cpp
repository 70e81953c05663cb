#include "framework/data/XSingleStatement.h"

#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XSqlLexer.h"

#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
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
  if (XHasFurtherStatements(sql)) throw XException(TestoPiuIstruzioniSQL());
  if (kind != tdbSQLServer) return;
  const QString word = XTSqlStatementKeyword(sql);
  if (!word.isEmpty()) throw XException(TestoSoloSelectSQL(word, sql));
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

int XTimeoutTestoEsterno(const TXDatabase& db) {
  bool ok = false;
  const int seconds = db.ParamValue(QStringLiteral("TimeoutRicerca")).trimmed().toInt(&ok);
  return ok && seconds > 0 ? seconds : 5;
}

QString TestoTempoScadutoSQL(int seconds) {
  return QStringLiteral("La ricerca ha superato il tempo massimo di %1 secondi ed è stata interrotta.").arg(seconds);
}

QString TestoSoloLetturaSQL() {
  return QStringLiteral("Il testo SQL della ricerca può solo leggere i dati: la modifica non è stata eseguita.");
}

namespace {

// One control statement of the guard on the company's own connection,
// through the driver (which finishes any result it still streams).
void controllo(TXDatabase& db, const QString& sql) {
  QSqlQuery q(db.Connection());
  if (!q.exec(sql)) {
    const QSqlError e = q.lastError();
    const QString text = e.databaseText().trimmed().isEmpty() ? e.text().trimmed() : e.databaseText().trimmed();
    throw EXSQLError(db.ServerErrorText(text, e.nativeErrorCode()), e.nativeErrorCode(), sql);
  }
}

}  // namespace

void XLeggiTestoEsterno(TXDatabase& db, const std::function<void()>& run) {
  const TTipoDataBase kind = db.TipoDataBase();
  const bool postgres = kind == tdbPostgreSQL;
  const bool sqlite = kind == tdbSQLite || kind == tdbLocale;
  if ((!postgres && !sqlite) || !db.EnsureConnected()) {
    run();
    return;
  }
  // How to undo: a transaction of our own, or a savepoint in the caller's.
  bool savepoint = false;
  bool queryOnly = false;
  if (postgres) {
    PGconn* conn = postgresHandle(db.Connection());
    PGTransactionStatusType status = conn ? PQtransactionStatus(conn) : PQTRANS_UNKNOWN;
    if (status == PQTRANS_ACTIVE) {
      // A result the driver still streams: its next statement ends it first.
      controllo(db, QStringLiteral("SELECT 1"));
      status = PQtransactionStatus(conn);
    }
    if (status == PQTRANS_INERROR || status == PQTRANS_UNKNOWN) {
      // Nothing runs in an aborted transaction: the text fails on its own.
      run();
      return;
    }
    savepoint = status != PQTRANS_IDLE;
    if (savepoint) {
      controllo(db, QStringLiteral("SAVEPOINT xtesto_esterno"));
      controllo(db, QStringLiteral("SET LOCAL transaction_read_only = on"));
    } else {
      controllo(db, QStringLiteral("BEGIN READ ONLY"));
    }
  } else {
    QSqlQuery q(db.Connection());
    queryOnly = q.exec(QStringLiteral("PRAGMA query_only")) && q.next() && q.value(0).toInt() != 0;
    q.finish();
    if (!queryOnly) controllo(db, QStringLiteral("PRAGMA query_only = 1"));
  }
  const auto restore = [&] {
    if (postgres) {
      if (savepoint) {
        controllo(db, QStringLiteral("ROLLBACK TO SAVEPOINT xtesto_esterno"));
        controllo(db, QStringLiteral("RELEASE SAVEPOINT xtesto_esterno"));
      } else {
        controllo(db, QStringLiteral("ROLLBACK"));
      }
    } else if (!queryOnly) {
      controllo(db, QStringLiteral("PRAGMA query_only = 0"));
    }
  };
  const int seconds = XTimeoutTestoEsterno(db);
  try {
    if (postgres) controllo(db, QStringLiteral("SET LOCAL statement_timeout = %1").arg(qint64(seconds) * 1000));
    run();
  } catch (const EXSQLError& e) {
    try {
      restore();
    } catch (...) {
      // The statement's own error is the one thrown on.
    }
    if (postgres && e.NativeCode() == QLatin1String("57014")) {
      throw EXSQLError(TestoTempoScadutoSQL(seconds), e.NativeCode(), e.Statement());
    }
    if (db.Dialect().IsReadOnlyError(e.NativeCode())) {
      throw EXSQLError(TestoSoloLetturaSQL(), e.NativeCode(), e.Statement());
    }
    throw;
  } catch (...) {
    try {
      restore();
    } catch (...) {
      // The statement's own error is the one thrown on.
    }
    throw;
  }
  restore();
}
