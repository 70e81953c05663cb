#include "framework/data/XReservations.h"
#include "framework/data/DataHelpers.h"
#include "framework/data/XLockWait.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTextStream>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <memory>
#include <mutex>
#include <sqlite3.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

// ---------------------------------------------------------------------------
// Waiting once for a locked SQLite file

namespace {

struct LockWaitOnce {
  int wait = 0;
  bool spent = false;
  QDeadlineTimer episode;
};

std::mutex lockWaitsMutex;
std::unordered_map<const TXDatabase*, std::unique_ptr<LockWaitOnce>>& lockWaits() {
  static std::unordered_map<const TXDatabase*, std::unique_ptr<LockWaitOnce>> map;
  return map;
}

// The connection's own wait, from its options (the driver's default else).
int ownLockWait(const QSqlDatabase& c) {
  for (const QString& option : c.connectOptions().split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const QString o = option.trimmed();
    if (o.startsWith(QLatin1String("QSQLITE_BUSY_TIMEOUT="))) return o.mid(21).toInt();
  }
  return 5000;
}

// Busy handler: a new busy episode (count 0) starts the deadline; one that
// runs out spends the wait for good.
int waitOnce(void* state, int count) {
  auto& w = *static_cast<LockWaitOnce*>(state);
  if (w.spent) return 0;
  if (count == 0) w.episode.setRemainingTime(w.wait);
  const qint64 left = w.episode.remainingTime();
  if (left <= 0) {
    w.spent = true;
    return 0;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(std::min<qint64>(left, count < 20 ? 1 : 5)));
  return 1;
}

}  // namespace

void SetSqliteLockWaitOnce(TXDatabase& db, int milliseconds) {
  {
    const std::lock_guard<std::mutex> lock(lockWaitsMutex);
    if (milliseconds < 0) {
      lockWaits().erase(&db);
    } else {
      auto w = std::make_unique<LockWaitOnce>();
      w->wait = milliseconds;
      lockWaits()[&db] = std::move(w);
    }
  }
  ApplySqliteLockWait(db);
}

void ApplySqliteLockWait(TXDatabase& db) {
  if (db.TipoDataBase() != tdbSQLite && db.TipoDataBase() != tdbLocale) return;
  sqlite3* h = db.Connection().isOpen() ? xdata::SqliteHandle(db.Connection()) : nullptr;
  if (!h) return;
  const std::lock_guard<std::mutex> lock(lockWaitsMutex);
  const auto it = lockWaits().find(&db);
  if (it != lockWaits().end()) {
    sqlite3_busy_handler(h, waitOnce, it->second.get());
  } else {
    sqlite3_busy_timeout(h, ownLockWait(db.Connection()));
  }
}

void ForgetSqliteLockWait(const TXDatabase* db) {
  const std::lock_guard<std::mutex> lock(lockWaitsMutex);
  lockWaits().erase(db);
}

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

std::atomic<int> counterLockWait{10000};

QSqlQuery runOn(QSqlDatabase& c, const QString& sql, const QVariantMap& params) {
  QSqlQuery q(c);
  q.setForwardOnly(true);
  bool ok = q.prepare(sql);
  if (ok) {
    for (auto it = params.cbegin(); it != params.cend(); ++it) q.bindValue(QLatin1Char(':') + it.key(), it.value());
    ok = q.exec();
  }
  if (!ok) {
    const QSqlError e = q.lastError();
    // Another program's write lock held past the wait: the user's text, not the driver's.
    const bool busy = (e.nativeErrorCode().toInt() & 0xFF) == SQLITE_BUSY;
    throw EXSQLError(busy ? TXDatabase::LockTimeoutText() : e.databaseText(), e.nativeErrorCode(), sql);
  }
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
  const QVariantMap key{
      {QStringLiteral("t"), a.value(0)}, {QStringLiteral("g"), a.value(1)}, {QStringLiteral("k"), a.value(2)}};
  QSqlDatabase& c = db.Connection();
  // A reservation held by another live session is refused by a read alone,
  // before the write lock is asked for: the holder may keep that lock for
  // its whole run, and the refusal must not wait for it.
  if (!db.InTransaction()) {
    QSqlQuery q = runOn(c,
                        QStringLiteral("SELECT Host, Processo, InizioSessione, Sessione FROM PrenotazioniRecord\n"
                                       "WHERE Tabella = :t AND Gruppo = :g AND Chiave = :k"),
                        key);
    if (q.next() && q.value(3).toString() != db.SessionToken() &&
        SqliteSessionAlive(q.value(0).toString(), q.value(1).toLongLong(), q.value(2).toString(),
                           q.value(3).toString()))
      return single(QStringLiteral("Risultato"), 0);
  }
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
      runOn(c, QStringLiteral("DELETE FROM PrenotazioniRecord WHERE Tabella = :t AND Gruppo = :g AND Chiave = :k"),
            key);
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
  // Only this connection writes rows of its session: with none (the usual
  // case at close) the delete would take the file's write lock, and wait for
  // another writer, for nothing.
  {
    QSqlQuery q = runOn(c, QStringLiteral("SELECT 1 FROM PrenotazioniRecord WHERE Sessione = :token LIMIT 1"),
                        {{QStringLiteral("token"), db.SessionToken()}});
    if (!q.next()) return {};
  }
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

// Counters live in the counters file, on a connection of their own. A draw is
// one short immediate transaction: the write lock is taken at its start, so
// two drawers never deadlock on lock upgrades, and the number is answered
// only once its COMMIT went through. A busy step within the wait is retried;
// any other failed step rolls back and raises, so a number the file did not
// keep is never handed out.
// A block of keys adds its size at once (?2; 1 for a single number) and
// answers the block's last number.
constexpr const char* kDrawSql =
    "INSERT INTO Contatori ( Tabella, Contatore ) VALUES( ?1, ?2 )\n"
    "ON CONFLICT( Tabella ) DO UPDATE SET Contatore = Contatore + ?2\n"
    "RETURNING Contatore";

bool isBusy(int code) {
  const int primary = code & 0xFF;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// Busy handler of a draw: looks at the lock again every millisecond or so
// until the draw's deadline. SQLite's own handler backs off to 100 ms naps,
// in which other drawers keep taking the lock: waits of seconds.
int waitForDeadline(void* deadline, int) {
  if (static_cast<const QDeadlineTimer*>(deadline)->hasExpired()) return 0;
  std::this_thread::sleep_for(std::chrono::microseconds(QRandomGenerator::global()->bounded(500, 1500)));
  return 1;
}

// The connection's own lock wait, put back after a draw.
int connectionLockWait(const QSqlDatabase& c) {
  for (const QString& option : c.connectOptions().split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const QString o = option.trimmed();
    if (o.startsWith(QLatin1String("QSQLITE_BUSY_TIMEOUT="))) return o.mid(21).toInt();
  }
  return 5000;  // the driver's default
}

struct DrawFailure {
  int code = 0;
  QString message;
  QString statement;
};

// What a counters connection keeps for its draws, made at its first draw
// and released before it closes: the three statements of a draw, prepared
// once, and the connection's own lock wait, put back after each draw.
struct CounterDrawState {
  sqlite3_stmt* begin = nullptr;
  sqlite3_stmt* draw = nullptr;
  sqlite3_stmt* commit = nullptr;
  int ownWait = 5000;
  QDeadlineTimer deadline;
  ~CounterDrawState() {
    for (sqlite3_stmt* st : {begin, draw, commit}) sqlite3_finalize(st);
  }
};

// Leaves a kept statement ready for its next use, whatever its last step
// answered: a statement left stepped holds its read of the file.
struct ResetAfter {
  sqlite3_stmt* st;
  ~ResetAfter() {
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
  }
};

CounterDrawState& counterDrawState(TXDatabase& db, sqlite3* h, QSqlDatabase& c) {
  std::shared_ptr<void>& slot = db.CounterDrawState();
  if (slot) return *static_cast<CounterDrawState*>(slot.get());
  auto state = std::make_shared<CounterDrawState>();
  auto prepare = [&](const char* sql, sqlite3_stmt** st) {
    if (sqlite3_prepare_v2(h, sql, -1, st, nullptr) != SQLITE_OK) {
      throw EXSQLError(QString::fromUtf8(sqlite3_errmsg(h)), QString::number(sqlite3_extended_errcode(h)),
                       QString::fromUtf8(sql));
    }
  };
  prepare("BEGIN IMMEDIATE", &state->begin);
  prepare(kDrawSql, &state->draw);
  prepare("COMMIT", &state->commit);
  state->ownWait = connectionLockWait(c);
  slot = state;
  return *state;
}

// One try of a draw; false (and the failure) when a step failed. The
// transaction may still be open then.
bool tryDraw(sqlite3* h, CounterDrawState& st, const QByteArray& table, qint64 count, qint64& value,
             DrawFailure& failure) {
  auto failed = [&](const char* statement) {
    failure = {sqlite3_extended_errcode(h), QString::fromUtf8(sqlite3_errmsg(h)), QString::fromUtf8(statement)};
    return false;
  };
  {
    const ResetAfter reset{st.begin};
    if (sqlite3_step(st.begin) != SQLITE_DONE) return failed("BEGIN IMMEDIATE");
  }
  {
    const ResetAfter reset{st.draw};
    sqlite3_bind_text(st.draw, 1, table.constData(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(st.draw, 2, count);
    const int first = sqlite3_step(st.draw);
    if (first == SQLITE_DONE) {
      failure = {SQLITE_ERROR, QStringLiteral("nessun valore restituito"), QString::fromUtf8(kDrawSql)};
      return false;
    }
    if (first != SQLITE_ROW) return failed(kDrawSql);
    value = sqlite3_column_int64(st.draw, 0);
    if (sqlite3_step(st.draw) != SQLITE_DONE) return failed(kDrawSql);
  }
  const ResetAfter reset{st.commit};
  if (sqlite3_step(st.commit) != SQLITE_DONE) return failed("COMMIT");
  return true;
}

// Busy handler of a draw: the draw's deadline, kept with its statements.
int waitForDrawDeadline(void* state, int count) {
  return waitForDeadline(&static_cast<CounterDrawState*>(state)->deadline, count);
}

XProcedureResult spGetContatore(TXDatabase& db, const QStringList& a) {
  QSqlDatabase& c = db.CounterConnection();
  sqlite3* h = xdata::SqliteHandle(c);
  if (!h) throw EXDatabaseError(QStringLiteral("Connessione dei contatori non disponibile!"));
  CounterDrawState& st = counterDrawState(db, h, c);
  const int wait = SqliteCounterLockWait();
  st.deadline = QDeadlineTimer(wait);
  sqlite3_busy_handler(h, waitForDrawDeadline, &st);
  const struct RestoreWait {
    sqlite3* h;
    int wait;
    ~RestoreWait() { sqlite3_busy_timeout(h, wait); }
  } restore{h, st.ownWait};
  const QByteArray table = a.value(0).toUtf8();
  const qint64 count = a.size() > 1 ? std::max<qint64>(1, a.value(1).toLongLong()) : 1;
  for (;;) {
    qint64 value = 0;
    DrawFailure failure;
    if (tryDraw(h, st, table, count, value, failure)) return single(QStringLiteral("Contatore"), value);
    // Undo the increment the file did not keep.
    if (!sqlite3_get_autocommit(h)) sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
    if (!isBusy(failure.code)) {
      // Prepared again at the next draw.
      db.CounterDrawState().reset();
      throw EXSQLError(failure.message, QString::number(failure.code), failure.statement);
    }
    if (st.deadline.hasExpired()) {
      throw EXSQLError(QStringLiteral("file dei contatori occupato da un'altra sessione oltre l'attesa di %1 ms (%2)")
                           .arg(wait)
                           .arg(failure.message),
                       QString::number(failure.code), failure.statement);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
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

int SqliteCounterLockWait() { return counterLockWait.load(); }

void SetSqliteCounterLockWait(int milliseconds) { counterLockWait.store(std::max(0, milliseconds)); }

void RegisterSqliteProcedure(const QString& name, XSqliteProcedure procedure) {
  procedures().insert(name.toUpper(), std::move(procedure));
}

const XSqliteProcedure* FindSqliteProcedure(const QString& name) {
  auto& map = procedures();
  auto it = map.constFind(name.toUpper());
  return it == map.cend() ? nullptr : &it.value();
}
