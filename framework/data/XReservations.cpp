#include "framework/data/XReservations.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTextStream>
#include <cerrno>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// Temporary-table lock list

TXLockTmpTable& LockTmpTable() {
  static TXLockTmpTable list;
  return list;
}

QString TXLockTmpTable::key(const QString& dataBaseName, const QString& tableName) {
  return (dataBaseName + QLatin1Char('.') + tableName).toUpper();
}

void TXLockTmpTable::AddInstance(const QString& dataBaseName, const QString& tableName) {
  const QString k = key(dataBaseName, tableName);
  if (!counts_.contains(k)) order_.append(k);
  counts_[k] += 1;
}

void TXLockTmpTable::RemoveInstance(const QString& dataBaseName, const QString& tableName) {
  const QString k = key(dataBaseName, tableName);
  if (!counts_.contains(k)) order_.append(k);
  counts_[k] -= 1;
}

int TXLockTmpTable::GetInstances(const QString& dataBaseName, const QString& tableName) const {
  return counts_.value(key(dataBaseName, tableName), 0);
}

void TXLockTmpTable::Clear(const QString& dataBaseName) {
  const QString prefix = dataBaseName.toUpper() + QLatin1Char('.');
  for (auto it = counts_.begin(); it != counts_.end(); ++it) {
    if (it.key().startsWith(prefix)) it.value() = 0;
  }
}

void TXLockTmpTable::SaveToFile(const QString& dataBaseName, const QString& fileName) const {
  const QString prefix = dataBaseName.toUpper() + QLatin1Char('.');
  QStringList lines;
  for (const QString& k : order_) {
    if (k.startsWith(prefix)) lines.append(k + QLatin1Char(';') + QString::number(counts_.value(k)));
  }
  if (lines.isEmpty()) return;
  QFile file(fileName);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
    throw XException(QStringLiteral("Impossibile scrivere il file '") + fileName + QStringLiteral("'"));
  }
  QTextStream out(&file);
  for (const QString& line : lines) out << line << '\n';
}

// ---------------------------------------------------------------------------
// Sessions of SQLite reservations

namespace {

// Field 22 of /proc/<pid>/stat: the process start time in clock ticks.
QString processStart(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return {};
  const QByteArray text = stat.readAll();
  const qsizetype close = text.lastIndexOf(')');
  if (close < 0) return {};
  const QList<QByteArray> fields = text.mid(close + 2).split(' ');
  // fields[0] is field 3 (state): field 22 is fields[19]
  return fields.size() > 19 ? QString::fromLatin1(fields.at(19)) : QString();
}

}  // namespace

QString CurrentProcessStart() {
  static const QString start = processStart(getpid());
  return start;
}

bool SqliteSessionAlive(const QString& host, qint64 pid, const QString& start, const QString& token) {
  // A session on another machine cannot be checked from here: it holds.
  if (host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) != 0) return true;
  if (pid == getpid() && start == CurrentProcessStart()) {
    const TBRVSession& session = BRVSession();
    for (int i = 0; i < session.Count(); ++i) {
      const TXDatabase* db = session.GetDatabaseByIndex(i);
      if (db->Connected() && db->SessionToken() == token) return true;
    }
    return false;
  }
  if (pid <= 0) return false;
  if (kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
  return processStart(pid) == start;
}

// ---------------------------------------------------------------------------
// SQLite procedures

namespace {

QHash<QString, XSqliteProcedure>& procedures();

QSqlQuery runOn(QSqlDatabase& c, const QString& sql, const QVariantMap& params) {
  QSqlQuery q(c);
  q.setForwardOnly(true);
  bool ok = q.prepare(sql);
  if (ok) {
    for (auto it = params.cbegin(); it != params.cend(); ++it) q.bindValue(QLatin1Char(':') + it.key(), it.value());
    ok = q.exec();
  }
  if (!ok) throw EXSQLError(q.lastError().databaseText(), q.lastError().nativeErrorCode(), sql);
  return q;
}

XProcedureResult single(const QString& column, const QVariant& value) {
  XProcedureResult r;
  r.columns = QStringList{column};
  r.rows.append(QVariantList{value});
  return r;
}

// Runs a step in a transaction of its own unless the connection is already
// inside one (then the step belongs to it).
template <class F>
auto inOwnTransaction(TXDatabase& db, QSqlDatabase& c, bool mainConnection, F step) {
  const bool own = !mainConnection || !db.InTransaction();
  if (own) runOn(c, QStringLiteral("BEGIN IMMEDIATE"), {});
  try {
    auto result = step();
    if (own) runOn(c, QStringLiteral("COMMIT"), {});
    return result;
  } catch (...) {
    if (own) {
      QSqlQuery q(c);
      q.exec(QStringLiteral("ROLLBACK"));
    }
    throw;
  }
}

XProcedureResult spPrenota(TXDatabase& db, const QStringList& a) {
  const QVariantMap key{{QStringLiteral("t"), a.value(0)}, {QStringLiteral("g"), a.value(1)}, {QStringLiteral("k"), a.value(2)}};
  QSqlDatabase& c = db.Connection();
  const int granted = inOwnTransaction(db, c, true, [&] {
    QSqlQuery q = runOn(c,
                        QStringLiteral("SELECT Host, Processo, InizioSessione, Sessione FROM PrenotazioniRecord\n"
                                       "WHERE Tabella = :t AND Gruppo = :g AND Chiave = :k"),
                        key);
    if (q.next()) {
      const QString host = q.value(0).toString();
      const qint64 pid = q.value(1).toLongLong();
      const QString start = q.value(2).toString();
      const QString token = q.value(3).toString();
      q = QSqlQuery();
      if (token == db.SessionToken()) return 1;
      if (SqliteSessionAlive(host, pid, start, token)) return 0;
      runOn(c, QStringLiteral("DELETE FROM PrenotazioniRecord WHERE Tabella = :t AND Gruppo = :g AND Chiave = :k"), key);
    }
    QVariantMap row = key;
    row.insert(QStringLiteral("host"), QSysInfo::machineHostName());
    row.insert(QStringLiteral("pid"), static_cast<qint64>(getpid()));
    row.insert(QStringLiteral("start"), CurrentProcessStart());
    row.insert(QStringLiteral("token"), db.SessionToken());
    row.insert(QStringLiteral("now"), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
    runOn(c,
          QStringLiteral("INSERT INTO PrenotazioniRecord\n"
                         "( Tabella, Gruppo, Chiave, Host, Processo, InizioSessione, Sessione, DataOra )\n"
                         "VALUES( :t, :g, :k, :host, :pid, :start, :token, :now )"),
          row);
    return 1;
  });
  return single(QStringLiteral("Risultato"), granted);
}

XProcedureResult spRilascia(TXDatabase& db, const QStringList& a) {
  QSqlDatabase& c = db.Connection();
  if (a.value(0).isEmpty() && a.value(1).isEmpty() && a.value(2).isEmpty()) {
    runOn(c, QStringLiteral("DELETE FROM PrenotazioniRecord WHERE Sessione = :token"),
          {{QStringLiteral("token"), db.SessionToken()}});
  } else {
    runOn(c,
          QStringLiteral("DELETE FROM PrenotazioniRecord\n"
                         "WHERE Tabella = :t AND Gruppo = :g AND Chiave = :k AND Sessione = :token"),
          {{QStringLiteral("t"), a.value(0)},
           {QStringLiteral("g"), a.value(1)},
           {QStringLiteral("k"), a.value(2)},
           {QStringLiteral("token"), db.SessionToken()}});
  }
  return {};
}

// Counters live in the counters file and are drawn there in one statement,
// committed at once: a number is never handed out twice.
XProcedureResult spGetContatore(TXDatabase& db, const QStringList& a) {
  QSqlDatabase& c = db.CounterConnection();
  QSqlQuery q = runOn(c,
                      QStringLiteral("INSERT INTO Contatori ( Tabella, Contatore ) VALUES( :t, 1 )\n"
                                     "ON CONFLICT( Tabella ) DO UPDATE SET Contatore = Contatore + 1\n"
                                     "RETURNING Contatore"),
                      {{QStringLiteral("t"), a.value(0)}});
  if (!q.next()) throw EXDatabaseError(QStringLiteral("nessun valore restituito"));
  const QVariant value = q.value(0);
  while (q.next()) {
  }  // run the statement to its end, which commits it
  return single(QStringLiteral("Contatore"), value);
}

QHash<QString, XSqliteProcedure>& procedures() {
  static QHash<QString, XSqliteProcedure> map{
      {QStringLiteral("SPPRENOTA"), spPrenota},
      {QStringLiteral("SPRILASCIA"), spRilascia},
      {QStringLiteral("SPGETCONTATORE"), spGetContatore},
  };
  return map;
}

}  // namespace

void RegisterSqliteProcedure(const QString& name, XSqliteProcedure procedure) {
  procedures().insert(name.toUpper(), std::move(procedure));
}

const XSqliteProcedure* FindSqliteProcedure(const QString& name) {
  auto& map = procedures();
  auto it = map.constFind(name.toUpper());
  return it == map.cend() ? nullptr : &it.value();
}
