/*
 * Runs a database connection through Qt's SQL drivers for PostgreSQL, SQLite and SQL Server:
 * opening and closing, statements, transactions, reservations and counters. Text given to ExecSQL
 * or WithStatement passes through PrepareSQL, where the dialect adapts it and SQLite files it
 * names are attached; then the parameters are bound and a failure becomes an EXSQLError. Prepared
 * statements are kept by text in two maps, emptied on a schema change and on closing. Counters can
 * use a second connection, opened at first need and closed with the main one. Datasets and holders
 * register themselves so that the connection can make them let go when it goes away.
 */
#include "framework/data/XDatabase.h"
#include "framework/data/XLettureCorsa.h"

#include "framework/data/DataHelpers.h"
#include <algorithm>
#include <utility>

#include "framework/data/XNotifier.h"
#include "framework/data/XReservations.h"
#include "framework/data/XLockWait.h"
#include "framework/data/XSQLStatement.h"
#include "framework/data/XSingleStatement.h"
#include "framework/data/XSystemScripts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QSysInfo>
#include <QTimeZone>
#include <QUuid>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

const QChar CR = QLatin1Char('\r');

// Makes each Qt connection name unique, since those names are shared by the whole process. Atomic
// because connections may be made on several threads.
std::atomic<int> connectionSerial{0};

// One lookup for the whole process, built at the first call, so it can be set before any
// connection exists.
TXDatabase::CounterFieldLookup& counterFieldLookup() {
  static TXDatabase::CounterFieldLookup lookup;
  return lookup;
}

// getpwuid_r into a buffer of the call: connections open on several threads.
QString loginName() {
  // sysconf may answer -1 for "no limit known"; the buffer then starts at 16384 bytes.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
  passwd record{};
  passwd* found = nullptr;
  // ERANGE means the buffer is too small: it doubles until it reaches 1048576 bytes. After that,
  // or when the user is unknown, found stays null and the name is empty.
  while (getpwuid_r(geteuid(), &record, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  return found ? QString::fromLocal8Bit(found->pw_name) : QString();
}

// Both kinds are files opened by the SQLite driver. Reservations and counters test for tdbSQLite
// alone, so tdbLocale takes other paths there.
bool isSqliteKind(TTipoDataBase kind) { return kind == tdbSQLite || kind == tdbLocale; }

// A read-only SQLite handle opens the files it attaches read-only too.
QString sqliteConnectOptions(bool readOnly) {
  // The timeout is in milliseconds: a statement waits up to 10 seconds for a lock held by another
  // connection before it fails.
  return readOnly ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000;QSQLITE_OPEN_READONLY")
                  : QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000");
}

// An ODBC connection-string value, braced so that ';' and '}' stay data.
QString odbcValue(const QString& value) {
  // p}w;x becomes {p}}w;x}: the closing brace is doubled, and the braces around the value keep the
  // semicolon from ending it.
  QString v = value;
  v.replace(QLatin1Char('}'), QLatin1String("}}"));
  return QLatin1Char('{') + v + QLatin1Char('}');
}

}  // namespace

// ---------------------------------------------------------------------------
// TBRVSession

TBRVSession& BRVSession() {
  // Built at the first call. Connections on different threads share it, so the methods below take
  // the mutex before they touch the list.
  static TBRVSession session;
  return session;
}

void TBRVSession::AddDatabase(TXDatabase* db) {
  QMutexLocker lock(&mutex_);
  lista_.append(db);
}
void TBRVSession::RemoveDatabase(TXDatabase* db) {
  QMutexLocker lock(&mutex_);
  lista_.removeAll(db);
}
// The index must be below Count(). The lock covers the lookup only: the caller has to know that
// the connection stays alive while it uses the pointer.
TXDatabase* TBRVSession::GetDatabaseByIndex(int index) const {
  QMutexLocker lock(&mutex_);
  return lista_.at(index);
}
// Compares addresses without reading the object, so it can be asked about a pointer whose
// connection may have gone.
bool TBRVSession::Contains(const TXDatabase* db) const {
  QMutexLocker lock(&mutex_);
  return lista_.contains(const_cast<TXDatabase*>(db));
}
int TBRVSession::Count() const {
  QMutexLocker lock(&mutex_);
  return static_cast<int>(lista_.size());
}

TXDatabase* TBRVSession::GetDatabaseByName(const QString& name) const {
  QMutexLocker lock(&mutex_);
  for (TXDatabase* db : lista_) {
    if (db->DatabaseName().compare(name, Qt::CaseInsensitive) == 0) return db;
  }
  return nullptr;
}

// Connections without a name are left out.
void TBRVSession::GetListaDatabases(QStringList& lista) const {
  lista.clear();
  QMutexLocker lock(&mutex_);
  for (TXDatabase* db : lista_) {
    if (!db->DatabaseName().isEmpty()) lista.append(db->DatabaseName());
  }
  lista.sort();
}

// ---------------------------------------------------------------------------
// TXDatabase: construction and properties

TXDatabase::TXDatabase() {
  connectionName_ = QStringLiteral("tavo_xdb_%1").arg(++connectionSerial);
  // Registered from construction on, before it has a name or is open.
  BRVSession().AddDatabase(this);
}

TXDatabase::~TXDatabase() {
  // Whatever still holds the connection lets go of it now, its statements
  // finished while the handle is open.
  while (!holders_.empty()) {
    // Taken out of the set before the call, so a holder that removes itself in ConnectionGone
    // finds nothing to erase. The loop starts again from begin() because the call may change the
    // set.
    XConnectionHolder* holder = *holders_.begin();
    holders_.erase(holders_.begin());
    holder->ConnectionGone();
  }
  descrittoriCache_.reset();
  listaViews_.clear();
  closeCounterConnection();
  if (connected_) {
    try {
      Rilascia(QString(), QString(), QString());
    } catch (...) {
      // Going away: a reservation left behind is taken over once its session is gone.
    }
  }
  // Off the list before closing, so that a lookup by name no longer finds a connection that is
  // being taken down.
  BRVSession().RemoveDatabase(this);
  ForgetSqliteLockWait(this);
  if (connected_) {
    try {
      Close();
    } catch (...) {
      // Going away: a destructor must not throw; the server ends the session.
    }
  }
  // A dataset still registered (the connection not open) forgets it too.
  while (!datasets_.isEmpty()) {
    try {
      // takeFirst removes the dataset before the call, so one that throws is not met again and the
      // loop ends.
      datasets_.takeFirst()->CloseForDisconnect();
    } catch (...) {
      // Going away: each dataset lets go, one that fails does not keep the others.
    }
  }
  // Qt wants no query and no QSqlDatabase copy left on a connection when its name is removed: the
  // statements go first, then db_, then the name.
  clearStatementCache();
  db_ = QSqlDatabase();
  if (QSqlDatabase::contains(connectionName_)) QSqlDatabase::removeDatabase(connectionName_);
}

void TXDatabase::SetDatabaseName(const QString& name) {
  if (name == databaseName_) return;
  // Names are unique among the connections, whatever their case. Changing only the case of this
  // connection's own name finds itself and is allowed.
  TXDatabase* other = BRVSession().GetDatabaseByName(name);
  if (other && other != this) {
    throw XException(QStringLiteral("Il database '") + name + QStringLiteral("' è già presente!"));
  }
  databaseName_ = name;
}

QString TXDatabase::PathDizionario() const {
  return pathCustom_.isEmpty() ? pathDizionario_ : pathDizionario_ + QLatin1Char(';') + pathCustom_;
}

// Splits at the semicolon that PathDizionario puts back: "dati;mio" is stored as "dati/" and
// "mio/". The check for a third path comes before any assignment, so a refused value leaves the
// old paths.
void TXDatabase::SetPathDizionario(const QString& value) {
  const qsizetype sep = value.indexOf(QLatin1Char(';'));
  const QString standard = sep < 0 ? value : value.left(sep);
  const QString custom = sep < 0 ? QString() : value.mid(sep + 1);
  if (custom.contains(QLatin1Char(';'))) {
    throw XException(QStringLiteral("Impossibile indicare più di due path per il dizionario!"));
  }
  auto withSlash = [](const QString& p) {
    // An empty path stays empty: with a slash added it would mean the root folder.
    if (p.isEmpty() || p.endsWith(QLatin1Char('/')) || p.endsWith(QLatin1Char('\\'))) return p;
    return p + QLatin1Char('/');
  };
  pathDizionario_ = withSlash(standard);
  pathCustom_ = withSlash(custom);
}

void TXDatabase::SetTipoDataBase(TTipoDataBase value) {
  // Ignored without an error while connected, because the dialect and the open handle belong to
  // the kind chosen before Open.
  if (!connected_) tipoDataBase_ = value;
}

void TXDatabase::SetUsoMaiuscole(TUsoMaiuscole value) {
  if (!connected_) usoMaiuscole_ = value;
}

// Gives the first line of the server's answer, cut at the first CR or LF, and an empty text when
// not connected or when the dialect has no such query.
QString TXDatabase::VersioneDBServer() {
  if (!connected_) return {};
  const QString sql = Dialect().SqlServerVersion();
  if (sql.isEmpty()) return {};
  QString v = ScalarValue(sql).toString();
  const qsizetype cr = v.indexOf(CR);
  if (cr >= 0) v = v.left(cr);
  const qsizetype lf = v.indexOf(QLatin1Char('\n'));
  if (lf >= 0) v = v.left(lf);
  return v.trimmed();
}

// ---------------------------------------------------------------------------
// Parameters

QString TXDatabase::ParamValue(const QString& name) const {
  // The lines have the form Name=Value. With the equals sign in the prefix, a search for Data does
  // not stop at DataBase=.
  const QString prefix = name + QLatin1Char('=');
  for (const QString& line : params_) {
    if (line.startsWith(prefix, Qt::CaseInsensitive)) return line.mid(prefix.size());
  }
  return {};
}

void TXDatabase::SetParamValue(const QString& name, const QString& value) {
  const QString prefix = name + QLatin1Char('=');
  for (QString& line : params_) {
    if (line.startsWith(prefix, Qt::CaseInsensitive)) {
      // Keeps the name as it was first written and replaces only what follows the equals sign.
      line = line.left(prefix.size()) + value;
      return;
    }
  }
  params_.append(prefix + value);
}

QString TXDatabase::GetParametro(TTipoParametro tipo) const {
  const QString name = Dialect().ParameterName(tipo);
  return name.isEmpty() ? QString() : ParamValue(name);
}

void TXDatabase::SetParametro(TTipoParametro tipo, const QString& value) {
  // Unlike the kind, which is silently kept, a parameter set while connected is an error: it would
  // have no effect on the open handle.
  if (connected_) throw EXDatabaseError(QStringLiteral("Il database è già connesso!"));
  const QString name = Dialect().ParameterName(tipo);
  // The dialect gives an empty name for a parameter its kind does not have; the value is then
  // dropped.
  if (!name.isEmpty()) SetParamValue(name, value);
}

void TXDatabase::GetConnectionParameters(QStringList& params, TTipoDataBase kind) {
  params = XSqlDialect::ForKind(kind).DefaultParameters();
}

QString TXDatabase::LogicalDatabase() const {
  const QString value = ParamValue(QStringLiteral("DataBase"));
  // A file has no logical name of its own, so the file name without folder and last suffix serves:
  // /dati/azienda.sqlite gives azienda.
  if (isSqliteKind(tipoDataBase_)) return QFileInfo(value).completeBaseName();
  return value;
}

void TXDatabase::SetAttachedDatabaseFile(const QString& logicalName, const QString& path) {
  // Stored in upper case, the form attachDatabases looks up.
  attachFiles_.insert(logicalName.toUpper(), path);
}

QString TXDatabase::postgresSchema() const {
  // Lower case because PostgreSQL folds unquoted names that way. The name also goes into the text
  // of the search path, hence the check.
  const QString schema = ParamValue(QStringLiteral("DataBase")).toLower();
  if (!xdata::IsSqlName(schema)) {
    throw EXDatabaseError(QStringLiteral("Nome di database non valido: '") + schema + QStringLiteral("'"));
  }
  return schema;
}

// ---------------------------------------------------------------------------
// Connecting

QString TXDatabase::ProgramName() {
  QString path;
  if (QCoreApplication::instance()) path = QCoreApplication::applicationFilePath();
  // Without an application object the path comes from the link Linux keeps for the running
  // program.
  if (path.isEmpty()) path = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
  return QFileInfo(path).completeBaseName();
}

QString TXDatabase::ConnectionTag() const {
  if (!tagOverride_.isEmpty()) return tagOverride_;
  return ComponiTagConnessione(ProgramName(), QSysInfo::machineHostName(), loginName(),
                               qEnvironmentVariable("SESSIONNAME"));
}

namespace {

// A database file that SQLite would create is made first, readable by its
// owner only (SQLite's own mode is 0644, and its journals copy the file's).
void createPrivateDatabaseFile(const QString& file) {
  // Nothing is made for an empty name, an in-memory database or a URI, nor for a file that is
  // already there, whose permissions stay as they are.
  if (file.isEmpty() || file == QLatin1String(":memory:") || file.startsWith(QLatin1String("file:")) ||
      QFileInfo::exists(file))
    return;
  // O_EXCL leaves alone a file that another process makes after the check above. A failure is not
  // reported here: the open that follows meets the same obstacle. SQLite takes an empty file as a
  // new database.
  const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

}  // namespace

// Recognises the cause by English words in the driver's text and puts an Italian sentence before
// it. A text with none of those words is returned as it is, only reduced to one line.
QString SpiegaErroreConnessionePostgreSQL(const QString& error, const QString& host, int port, const QString& user) {
  const QString server =
      (host.isEmpty() ? QStringLiteral("localhost") : host) + QLatin1Char(':') + QString::number(port);
  const auto has = [&](const char* text) { return error.contains(QLatin1String(text), Qt::CaseInsensitive); };
  QString sentence;
  if (has("no password supplied")) {
    sentence = QStringLiteral(
                   "Il server PostgreSQL %1 chiede la password dell'utente %2 e non ne è stata trovata: "
                   "controllare il file delle password (~/.pgpass o PGPASSFILE, permessi 0600) "
                   "dell'utente che avvia il programma.")
                   .arg(server, user);
  } else if (has("password authentication failed") || has("authentication failed")) {
    sentence = QStringLiteral(
                   "Il server PostgreSQL %1 rifiuta la password dell'utente %2: controllare la riga del "
                   "file delle password (~/.pgpass o PGPASSFILE).")
                   .arg(server, user);
  } else if (has("could not translate host name") || has("Name or service not known") ||
             has("Temporary failure in name resolution")) {
    sentence = QStringLiteral(
                   "Indirizzo del server PostgreSQL sconosciuto: %1. Controllare il nome del server nella "
                   "configurazione (o PGHOST).")
                   .arg(host);
  } else if (has("does not exist") && has("database")) {
    sentence =
        QStringLiteral("Il database del server PostgreSQL %1 indicato nella configurazione non esiste.").arg(server);
  } else if (has("Connection refused") || has("No such file or directory") || has("timeout expired") ||
             has("could not connect") || has("Network is unreachable") || has("No route to host")) {
    sentence = QStringLiteral(
                   "Il server PostgreSQL %1 non risponde: controllare che sia avviato e che indirizzo e "
                   "porta della configurazione siano giusti.")
                   .arg(server);
  }
  const QString text = error.simplified();
  return sentence.isEmpty() ? text : sentence + QStringLiteral(" (") + text + QLatin1Char(')');
}

// Either leaves db_ open or throws with db_ empty and the connection name free, so that Open can
// be tried again.
void TXDatabase::openPlatformConnection() {
  switch (tipoDataBase_) {
    case tdbPostgreSQL: {
      const QString port = ParamValue(QStringLiteral("Port"));
      // An empty port counts as valid and stands for 5432 in the check. Otherwise toInt decides: "
      // 5433 " passes, while "abc", 0 and 70000 are refused.
      bool portOk = port.isEmpty();
      const int portNumber = portOk ? 5432 : port.trimmed().toInt(&portOk);
      if (!portOk || portNumber <= 0 || portNumber > 65535)
        throw EXDatabaseError(QStringLiteral("Porta del server PostgreSQL non valida: '%1'.").arg(port));
      db_ = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName_);
      db_.setHostName(ParamValue(QStringLiteral("HostName")));
      // Left unset when the parameter is empty, so that libpq applies PGPORT or its own default.
      if (!port.isEmpty()) db_.setPort(portNumber);
      db_.setDatabaseName(ParamValue(QStringLiteral("Catalog")));
      db_.setUserName(ParamValue(QStringLiteral("User_Name")));
      db_.setPassword(ParamValue(QStringLiteral("Password")));
      // High precision makes the driver return numeric values as text, so decimals keep digits
      // that a double would lose.
      db_.setNumericalPrecisionPolicy(QSql::HighPrecision);
      break;
    }
    case tdbSQLite:
    case tdbLocale: {
      const QString file = ParamValue(QStringLiteral("DataBase"));
      if (file.isEmpty()) throw EXDatabaseError(QStringLiteral("File del database non indicato!"));
      // Not for a read-only connection, which must fail on a missing file instead of leaving an
      // empty one behind.
      if (!readOnly_) createPrivateDatabaseFile(file);
      db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
      db_.setDatabaseName(file);
      db_.setConnectOptions(sqliteConnectOptions(readOnly_));
      db_.setNumericalPrecisionPolicy(QSql::HighPrecision);
      break;
    }
    case tdbSQLServer: {
      db_ = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), connectionName_);
      db_.setDatabaseName(
          QStringLiteral("DRIVER={FreeTDS};SERVER=%1;DATABASE=%2;UID=%3;PWD=%4;TDS_Version=7.4;ClientCharset=UTF-8")
              .arg(odbcValue(ParamValue(QStringLiteral("HostName"))), odbcValue(ParamValue(QStringLiteral("DataBase"))),
                   odbcValue(ParamValue(QStringLiteral("User_Name"))),
                   odbcValue(ParamValue(QStringLiteral("Password")))));
      db_.setNumericalPrecisionPolicy(QSql::HighPrecision);
      break;
    }
    default:
      throw EXDatabaseError(QStringLiteral("Tipo di database non supportato: ") +
                            QString::fromLatin1(NomeTipoDataBase(tipoDataBase_)));
  }
  if (!db_.open()) {
    // Read before db_ is emptied, since the error, host, port and user all come from the handle.
    QString error = db_.lastError().text();
    if (tipoDataBase_ == tdbPostgreSQL)
      error =
          SpiegaErroreConnessionePostgreSQL(error, db_.hostName(), db_.port() > 0 ? db_.port() : 5432, db_.userName());
    // The name can be removed only once no QSqlDatabase refers to it, so db_ is emptied first.
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName_);
    throw EXDatabaseError(QStringLiteral("Impossibile connettersi al database: ") + error);
  }
}

// The session stamps CURRENT_TIMESTAMP and reads timestamps in the
// program's own time zone, as SQLite's local stamps do: the zone's name, or,
// when the server does not know it, the offset the program has now.
void TXDatabase::setPostgresTimeZone(QSqlDatabase& c) {
  const QString zona = QString::fromUtf8(QTimeZone::systemTimeZoneId());
  if (!zona.isEmpty()) {
    QSqlQuery q(c);
    // The value is bound and the query run only if prepare succeeds. The false in the text makes
    // the setting last for the session, not for one transaction.
    if (q.prepare(QStringLiteral("SELECT set_config( 'TimeZone', ?, false )")) && (q.addBindValue(zona), q.exec()))
      return;
  }
  const int minuti = QDateTime::currentDateTime().offsetFromUtc() / 60;
  // Sign, hours and minutes are written apart, because the remainder of a negative number is
  // negative too: -330 minutes gives -05:30 and 60 gives +01:00.
  const QString offset = QStringLiteral("%1%2:%3")
                             .arg(minuti < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(std::abs(minuti) / 60, 2, 10, QLatin1Char('0'))
                             .arg(std::abs(minuti) % 60, 2, 10, QLatin1Char('0'));
  // A number computed here, not outside input: SET takes no parameters.
  run(c, QStringLiteral("SET TIME ZONE INTERVAL '") + offset + QStringLiteral("' HOUR TO MINUTE"), {});
}

// Tag, search path and session settings of a freshly opened connection.
void TXDatabase::configureSession(QSqlDatabase& c, bool counterConnection) {
  if (tipoDataBase_ == tdbPostgreSQL) {
    const QString schema = postgresSchema();
    // No row means that the schema does not exist; a row with false means that it exists but this
    // role may not use it. The two cases get different messages.
    QSqlQuery check = run(c,
                          QStringLiteral("SELECT has_schema_privilege( nspname, 'USAGE' ), current_user "
                                         "FROM pg_namespace WHERE nspname = :schema"),
                          {{QStringLiteral("schema"), schema}});
    if (!check.next()) {
      throw EXDatabaseError(QStringLiteral("Il database '") + ParamValue(QStringLiteral("DataBase")) +
                            QStringLiteral("' non esiste!"));
    }
    // A schema the role may not use would be left out of the search path
    // without a word, and its statements would reach "public".
    if (!check.value(0).toBool()) {
      throw EXDatabaseError(
          QStringLiteral("L'utente %1 non ha i diritti sullo schema %2.").arg(check.value(1).toString(), schema));
    }
    // Unqualified names are looked up in the connection's own schema first and then in public.
    run(c, QStringLiteral("SELECT set_config( 'search_path', :path, false )"),
        {{QStringLiteral("path"), schema + QStringLiteral(", public")}});
    // Backslashes in quoted texts are then plain characters, whatever the server's default.
    run(c, QStringLiteral("SELECT set_config( 'standard_conforming_strings', 'on', false )"), {});
    run(c, QStringLiteral("SELECT set_config( 'client_min_messages', 'warning', false )"), {});
    // Each transaction of the session then starts read-only, so the server itself refuses a write.
    if (readOnly_) run(c, QStringLiteral("SELECT set_config( 'default_transaction_read_only', 'on', false )"), {});
    setPostgresTimeZone(c);
  }
  if (isSqliteKind(tipoDataBase_)) {
    // A commit across attached files is atomic only with the rollback journal.
    QSqlQuery q(c);
    // The result is not tested, so a refused change does not stop the connection.
    // CounterConnection sets its own file to another mode after this call.
    q.exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
  }
  for (const QString& sql : Dialect().SqlSessionTag(tag_)) run(c, sql, {});
  // The counters connection gets the tag but not the dialect's further session setup.
  if (!counterConnection) {
    for (const QString& sql : Dialect().SqlSessionSetup()) run(c, sql, {});
  }
}

void TXDatabase::Open() {
  if (connected_) return;
  // The in-memory counter of tdbLocale starts again at each opening.
  globalContatore_ = 0;
  // The values the system always passed for these kinds.
  if (tipoDataBase_ == tdbSQLServer) {
    SetParamValue(QStringLiteral("FetchAll"), QStringLiteral("True"));
    SetParamValue(QStringLiteral("SQLServer TransIsolation"), QStringLiteral("ReadCommited"));
    SetParamValue(QStringLiteral("SchemaOverride"), QStringLiteral("%.dbo"));
  } else if (tipoDataBase_ == tdbOracle) {
    SetParamValue(QStringLiteral("EnableBCD"), QStringLiteral("0"));
    SetParamValue(QStringLiteral("SmallIntPrecision"), QStringLiteral("5"));
    SetParamValue(QStringLiteral("IntegerPrecision"), QStringLiteral("10"));
  }
  // Fixed before connecting, because configureSession sends it to the server.
  tag_ = ConnectionTag();
  openPlatformConnection();
  try {
    configureSession(db_, false);
  } catch (...) {
    // connected_ is still false, so Close would return at once: the handle and its name are undone
    // by hand.
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName_);
    throw;
  }
  // Set before the steps below: Rilascia does nothing without it, and a statement run through
  // EnsureConnected could otherwise open the connection again.
  connected_ = true;
  // -1 stands for not yet asked; Rilascia asks PostgreSQL's catalogue once for each opening.
  rilasciaPresente_ = -1;
  inTransaction_ = false;
  attached_.clear();
  sessionToken_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
  if (isSqliteKind(tipoDataBase_)) {
    ApplySqliteLockWait(*this);
  } else {
    // SQLite: a new session token holds nothing yet, and the release would
    // take the file's write lock (waiting for another writer) for nothing.
    try {
      Rilascia(QString(), QString(), QString());
    } catch (...) {
      // A reservation left behind is taken over once its session is gone.
    }
  }
  readExternalTables();
  if (afterConnect_) {
    try {
      afterConnect_(*this);
    } catch (...) {
      // The connection counts as open by now, so Close undoes everything when the callback fails.
      Close();
      throw;
    }
  }
}

void TXDatabase::readExternalTables() {
  // Each line is the table name in upper case, an equals sign and the database, the form
  // IsExternalTable searches. An error leaves the list with the rows read so far, and the
  // connection opens all the same.
  listaViews_.clear();
  RunIgnoringErrors([this] {
    // Most databases have no such table: asked of the catalogue first.
    if (ScalarValue(Dialect().SqlTableExists(QStringLiteral("ElencoView"))).toLongLong() == 0) return;
    QSqlQuery q = ExecSQL(QStringLiteral("SELECT Tabella, NomeDB\rFROM ElencoView"));
    while (q.next()) listaViews_.append(q.value(0).toString().toUpper() + QLatin1Char('=') + q.value(1).toString());
  });
}

bool TXDatabase::EnsureConnected() {
  // Opens only where reconnecting on use is switched on. A failed opening throws, so false means
  // only that the connection is closed and may not open by itself.
  if (!connected_ && reconnectOnUse_) Open();
  return connected_;
}

void TXDatabase::Close() {
  if (!connected_) return;
  LockTmpTable().Clear(databaseName_);
  // An open transaction ends now, so that the release below is not undone
  // with it.
  if (inTransaction_) db_.rollback();
  inTransaction_ = false;
  try {
    Rilascia(QString(), QString(), QString());
  } catch (...) {
    // A reservation left behind is taken over once its session is gone.
  }
  closeCounterConnection();
  // With the option off, the datasets stay registered and open; the destructor tells them at the
  // latest.
  if (autoCloseCDS_) {
    while (!datasets_.isEmpty()) {
      // Taken off before the call, so the dataset may call RemoveDataset while it closes.
      XConnectedDataset* ds = datasets_.takeFirst();
      try {
        ds->CloseForDisconnect();
      } catch (...) {
        // Disconnecting: each dataset lets go, one that fails does not keep the others.
      }
    }
  }
  // After the datasets closed: the statements they handed back go with the
  // handle, not kept for the next open.
  clearStatementCache();
  db_.close();
  db_ = QSqlDatabase();
  QSqlDatabase::removeDatabase(connectionName_);
  // Cleared only now: Rilascia and KeepStatement, which the steps above may reach, do nothing on a
  // closed connection.
  connected_ = false;
  attached_.clear();
  sessionToken_.clear();
}

void TXDatabase::closeCounterConnection() {
  // What depends on the counters handle goes before the handle, which Qt asks for before the name
  // is removed.
  counterDrawState_.reset();
  counterQuery_.reset();
  counterBlockQuery_.reset();
  // Keys drawn in a block and not yet used are dropped. They leave a gap in the numbering but are
  // not handed out twice.
  blocchiChiavi_.clear();
  if (counterConnectionName_.isEmpty()) return;
  counterDb_.close();
  counterDb_ = QSqlDatabase();
  QSqlDatabase::removeDatabase(counterConnectionName_);
  counterConnectionName_.clear();
}

// PostgreSQL makes a schema and SQL Server a database; for other kinds nothing happens. The name
// is joined into the statement, since it cannot be a parameter, so IsSqlName has to pass first.
void TXDatabase::CreaDatabaseLogico(const QString& name) {
  switch (tipoDataBase_) {
    case tdbPostgreSQL:
      if (!xdata::IsSqlName(name))
        throw EXDatabaseError(QStringLiteral("Nome di database non valido: '") + name + QStringLiteral("'"));
      ExecSQL(QStringLiteral("CREATE SCHEMA IF NOT EXISTS ") + name.toLower());
      break;
    case tdbSQLServer:
      if (!xdata::IsSqlName(name))
        throw EXDatabaseError(QStringLiteral("Nome di database non valido: '") + name + QStringLiteral("'"));
      ExecSQL(QStringLiteral("CREATE DATABASE ") + name);
      break;
    default: break;
  }
}

// ---------------------------------------------------------------------------
// Transactions

void TXDatabase::StartTransaction() {
  if (!EnsureConnected()) throw EXDatabaseError(QStringLiteral("Il database non è connesso!"));
  // Transactions do not nest. A step that may fail inside one goes through RunIgnoringErrors,
  // which uses a savepoint.
  if (inTransaction_) throw EXDatabaseError(QStringLiteral("Una transazione è già attiva sul database!"));
  if (!db_.transaction()) {
    const QSqlError e = db_.lastError();
    throw EXSQLError(transactionErrorText(QStringLiteral("Impossibile avviare la transazione: "), e),
                     e.nativeErrorCode(), QString());
  }
  inTransaction_ = true;
}

void TXDatabase::StartWriteTransaction() {
  // A read-only file takes no write lock: its transactions only read.
  if (!isSqliteKind(tipoDataBase_) || readOnly_) {
    StartTransaction();
    return;
  }
  if (!EnsureConnected()) throw EXDatabaseError(QStringLiteral("Il database non è connesso!"));
  if (inTransaction_) throw EXDatabaseError(QStringLiteral("Una transazione è già attiva sul database!"));
  QSqlQuery q(db_);
  // Takes SQLite's write lock at the start. A plain BEGIN takes it at the first write, where a
  // wait that runs out would come in the middle of the work.
  if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
    const QSqlError e = q.lastError();
    throw EXSQLError(transactionErrorText(QStringLiteral("Impossibile avviare la transazione: "), e),
                     e.nativeErrorCode(), QStringLiteral("BEGIN IMMEDIATE"));
  }
  // Set by hand, as the transaction was begun by a statement and not by the driver.
  inTransaction_ = true;
}

QString TXDatabase::transactionErrorText(const QString& step, const QSqlError& e) const {
  if (!Dialect().IsLockTimeoutError(e.nativeErrorCode())) return step + e.text();
  QString text = LockTimeoutText();
  // The sentence follows the colon of the step, so its first letter becomes lower case.
  text[0] = text[0].toLower();
  return step + text;
}

QString TXDatabase::LockTimeoutText() {
  return QStringLiteral("Un altro programma sta scrivendo nel database. Riprovare tra qualche istante.");
}

void TXDatabase::Commit() {
  if (!inTransaction_) throw EXDatabaseError(QStringLiteral("Nessuna transazione attiva sul database!"));
  if (isSqliteKind(tipoDataBase_)) {
    // Through a statement: the driver's own commit drops the native code that
    // tells a lock wait that ran out (the transaction stays open then).
    QSqlQuery q(db_);
    // On failure inTransaction_ stays true, so the caller can try Commit again or call Rollback.
    if (!q.exec(QStringLiteral("COMMIT"))) {
      const QSqlError e = q.lastError();
      throw EXSQLError(transactionErrorText(QStringLiteral("Errore nella conferma della transazione: "), e),
                       e.nativeErrorCode(), QStringLiteral("COMMIT"));
    }
    inTransaction_ = false;
    return;
  }
  if (!db_.commit()) {
    const QSqlError e = db_.lastError();
    // PostgreSQL ends the transaction even when the commit fails.
    if (tipoDataBase_ == tdbPostgreSQL) inTransaction_ = false;
    throw EXSQLError(transactionErrorText(QStringLiteral("Errore nella conferma della transazione: "), e),
                     e.nativeErrorCode(), QString());
  }
  inTransaction_ = false;
}

void TXDatabase::Rollback() {
  if (!inTransaction_) throw EXDatabaseError(QStringLiteral("Nessuna transazione attiva sul database!"));
  // Cleared before the attempt: even if the rollback fails, the connection is no longer taken as
  // being in a transaction.
  inTransaction_ = false;
  if (!db_.rollback()) {
    const QSqlError e = db_.lastError();
    throw EXSQLError(QStringLiteral("Errore nell'annullamento della transazione: ") + e.text(), e.nativeErrorCode(),
                     QString());
  }
}

// Runs a step whose failure the caller can do without and returns whether it succeeded. In a
// transaction a savepoint limits the damage to the step: PostgreSQL would otherwise refuse each
// later statement until the rollback.
bool TXDatabase::RunIgnoringErrors(const std::function<void()>& step, QString* error) {
  QString savepoint;
  if (inTransaction_) {
    // The serial number gives nested calls savepoints with different names.
    savepoint = QStringLiteral("xsp_%1").arg(++savepointSerial_);
    ExecSQL(Dialect().SqlSavepoint(savepoint));
  }
  QString stepError;
  try {
    step();
    if (!savepoint.isEmpty()) {
      // An empty text means that the dialect has no release statement. A release that fails counts
      // as a failure of the step.
      const QString release = Dialect().SqlReleaseSavepoint(savepoint);
      if (!release.isEmpty()) ExecSQL(release);
    }
    return true;
  } catch (const std::exception& e) {
    stepError = MessaggioDi(e);
    if (error) *error = stepError;
  }
  // The flag is tested again, because the step itself may have ended the transaction, and the
  // savepoint with it.
  if (!savepoint.isEmpty() && inTransaction_) {
    // A step that cannot be undone leaves its writes, or no transaction at
    // all, under the caller's next steps: not an error to ignore.
    bool undone = false;
    try {
      ExecSQL(Dialect().SqlRollbackToSavepoint(savepoint));
      // Rolling back to a savepoint leaves it in place, so it is released as well.
      const QString release = Dialect().SqlReleaseSavepoint(savepoint);
      if (!release.isEmpty()) ExecSQL(release);
      undone = true;
    } catch (...) {
      // The step's own error, told below, is the one that counts.
    }
    if (!undone) throw EXDatabaseError(QStringLiteral("Impossibile annullare l'operazione non riuscita: ") + stepError);
  }
  return false;
}

// ---------------------------------------------------------------------------
// Statements

QVariant TXDatabase::bindable(const QVariant& v) const {
  // One stored text form for dates on SQLite; text on PostgreSQL too, so
  // that no time zone is added by the driver.
  const int type = v.typeId();
  // A null text is an empty text, as the servers the system was made for
  // compare them: bound as NULL it would match nothing. NULL is QVariant().
  if (type == QMetaType::QString) {
    const QString& s = *static_cast<const QString*>(v.constData());
    return s.isNull() ? QVariant(QString(QLatin1String(""))) : v;
  }
  // Null values of other types are passed on and bound as NULL; only a null text becomes an empty
  // one.
  if (v.isNull()) return v;
  if (type == QMetaType::QDateTime) {
    return XStoredDateTimeText(v.toDateTime());
  }
  if (type == QMetaType::QDate && isSqliteKind(tipoDataBase_)) {
    // A date gets midnight added, so that it has the form of a stored date and time and compares
    // with one as text: 2000-01-31 becomes 2000-01-31 00:00:00.000.
    return v.toDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00.000");
  }
  return v;
}

QSqlQuery TXDatabase::run(QSqlDatabase& c, const QString& sql, const QVariantMap& params) {
  QSqlQuery q(c);
  // Rows are read once from first to last, so the driver need not keep them for going back.
  q.setForwardOnly(true);
  bool ok;
  if (&c == &db_) XCheckOneCommand(*this, sql, !params.isEmpty());
  // Without parameters the text goes straight to exec and no placeholder is looked for in it.
  if (params.isEmpty()) {
    ok = q.exec(sql);
  } else {
    ok = q.prepare(sql);
    if (ok) {
      for (auto it = params.cbegin(); it != params.cend(); ++it) {
        // Names are accepted with or without the leading colon.
        const QString name = it.key().startsWith(QLatin1Char(':')) ? it.key() : QLatin1Char(':') + it.key();
        q.bindValue(name, bindable(it.value()));
      }
      ok = q.exec();
    }
  }
  // A failure leaves here as an exception, so a caller receives only a query that has run.
  if (!ok) throwQueryError(q, sql);
  return q;
}

void TXDatabase::throwQueryError(const QSqlQuery& q, const QString& sql) const {
  const QSqlError e = q.lastError();
  static const QRegularExpression severity(QStringLiteral("^(ERROR|FATAL|PANIC):\\s+"));
  QString text = e.databaseText().trimmed();
  if (text.isEmpty()) text = e.text().trimmed();
  // Takes off the severity that PostgreSQL puts first: "ERROR:  relation..." begins at "relation".
  // The full code still travels in the exception.
  text.remove(severity);
  throw EXSQLError(ServerErrorText(text, e.nativeErrorCode()), e.nativeErrorCode(), sql);
}

namespace {

// A statement that changes the schema: the cached statements go with it.
bool changesSchema(const QString& sql) {
  qsizetype i = 0;
  while (i < sql.size() && sql.at(i).isSpace()) ++i;
  // Six characters are enough, as the longest words tested (CREATE, ATTACH, DETACH) have six
  // letters. For DROP TABLE the head is "DROP T".
  const QStringView head = QStringView(sql).mid(i, 6);
  return head.startsWith(QLatin1String("CREATE"), Qt::CaseInsensitive) ||
         head.startsWith(QLatin1String("ALTER"), Qt::CaseInsensitive) ||
         head.startsWith(QLatin1String("DROP"), Qt::CaseInsensitive) ||
         head.startsWith(QLatin1String("ATTACH"), Qt::CaseInsensitive) ||
         head.startsWith(QLatin1String("DETACH"), Qt::CaseInsensitive);
}

// The statement cache stays small: the rules' reads are a few dozen texts.
constexpr std::size_t kMaxCachedStatements = 256;

}  // namespace

// Runs a statement kept prepared under its original text and lends it to the callback, which must
// not hold on to it: the query is finished and put back as soon as the callback returns.
void TXDatabase::WithStatement(const QString& sql, const QVariantMap& params,
                               const std::function<void(QSqlQuery&)>& use) {
  if (!EnsureConnected()) throw EXDatabaseError(QStringLiteral("Il database non è connesso!"));
  if (letture_) letture_->Esegue(sql);
  // Taken out of the cache while in use: a nested call on the same text
  // prepares its own, and a cache cleared meanwhile frees nothing in use.
  std::unique_ptr<CachedStatement> entry;
  if (auto it = statements_.find(sql); it != statements_.end()) {
    entry = std::move(it->second);
    statements_.erase(it);
  }
  QString prepared;
  if (!entry) {
    // Only a text that is not in the cache is adapted by the dialect and prepared. The key stays
    // the caller's text, so a hit skips both steps.
    prepared = PrepareSQL(sql);
    entry = std::make_unique<CachedStatement>();
    entry->query = QSqlQuery(db_);
    entry->query.setForwardOnly(true);
    XCheckOneCommand(*this, prepared, true);
    if (!entry->query.prepare(prepared)) throwQueryError(entry->query, prepared);
  }
  QSqlQuery& q = entry->query;
  QStringList names;
  names.reserve(params.size());
  for (auto it = params.cbegin(); it != params.cend(); ++it) {
    const QString name = it.key().startsWith(QLatin1Char(':')) ? it.key() : QLatin1Char(':') + it.key();
    q.bindValue(name, bindable(it.value()));
    names.append(name);
  }
  // Qt keeps the values bound by the previous run. A parameter given then and missing now is set
  // to NULL, or the old value would take part in this run.
  for (const QString& old : entry->names)
    if (!names.contains(old)) q.bindValue(old, QVariant());
  entry->names = names;
  // The kept statement is not put back after a failure: it is freed on leaving, and a later call
  // prepares it afresh.
  if (!q.exec()) {
    // Prepared again once: a table the statement names may have changed.
    // Not inside a PostgreSQL transaction, which the failure has aborted.
    if (tipoDataBase_ == tdbPostgreSQL && inTransaction_) throwQueryError(q, q.lastQuery());
    QSqlQuery again = run(db_, PrepareSQL(sql), params);
    // The callback has not run yet at this point, so it sees the rows of one execution only.
    use(again);
    return;
  }
  try {
    use(q);
  } catch (...) {
    // A callback that throws may leave rows unread: the statement is finished, then freed rather
    // than cached.
    q.finish();
    throw;
  }
  // An unfinished SQLite statement would keep its read lock on the file while it lies in the
  // cache.
  q.finish();
  // The callback may have closed the connection, and a statement of the old handle must not enter
  // the cache of the next one.
  if (!connected_) return;
  // A full cache is emptied as a whole; no record is kept of which texts were used last.
  if (statements_.size() >= kMaxCachedStatements) statements_.clear();
  // If a nested call has already put back a statement for the same text, emplace keeps that one
  // and ours is freed.
  statements_.emplace(sql, std::move(entry));
}

void TXDatabase::clearStatementCache() {
  statements_.clear();
  kept_.clear();
  // Places remembered by callers point into the map just emptied. The new generation makes
  // samePlace refuse them before the pointer is followed.
  keptGeneration_ = nextKeptGeneration();
  pgCatalogue_ = {};
}

// A statement taken leaves its place (empty) in the map for the one handed
// back: row after row, no entry is made and freed again.
std::unique_ptr<XSqlStatement> TXDatabase::TakeStatement(const QString& sql) {
  // Null means either a text never kept or one whose statement is in use; in both cases the caller
  // makes its own.
  const auto it = kept_.find(sql);
  if (it == kept_.end()) return nullptr;
  return std::move(it->second);
}

void TXDatabase::KeepStatement(const QString& sql, std::unique_ptr<XSqlStatement> statement) {
  // A statement returned after closing is destroyed on return instead of being kept.
  if (!statement || !connected_) return;
  statement->Finish();
  auto it = kept_.find(sql);
  if (it != kept_.end()) {
    if (!it->second) it->second = std::move(statement);  // else one is kept per text; this one goes
    return;
  }
  if (kept_.size() >= kMaxCachedStatements) {
    kept_.clear();
    // The clear has freed the elements that remembered places point to, so the generation changes
    // with it.
    keptGeneration_ = nextKeptGeneration();
  }
  kept_.emplace(sql, std::move(statement));
}

quint64 TXDatabase::nextKeptGeneration() {
  // One series for the whole process, so two connections never share a number: a place left from a
  // destroyed connection does not pass for one of a new connection at the same address.
  static std::atomic<quint64> next{0};
  return ++next;
}

namespace {
bool samePlace(const TXDatabase::KeptPlace& place, const TXDatabase* owner, const QString& sql, quint64 generation) {
  // Compares the address of the characters, not the characters. The place holds its own reference
  // to the text, so that buffer cannot be reused for another one. An equal text in a different
  // buffer merely takes the slower search.
  return place.slot && place.owner == owner && place.generation == generation && place.sql.size() == sql.size() &&
         place.sql.constData() == sql.constData();
}
}  // namespace

std::unique_ptr<XSqlStatement> TXDatabase::TakeStatement(const QString& sql, KeptPlace& place) {
  // Reaches the statement without searching the map. The pointer may be null when the statement is
  // in use, as in the other overload.
  if (samePlace(place, this, sql, keptGeneration_)) return std::move(*place.slot);
  place = {};
  const auto it = kept_.find(sql);
  if (it == kept_.end()) return nullptr;
  place = {sql, this, &it->second, keptGeneration_};
  return std::move(it->second);
}

void TXDatabase::KeepStatement(const QString& sql, std::unique_ptr<XSqlStatement> statement, KeptPlace& place) {
  if (!statement || !connected_) return;
  if (samePlace(place, this, sql, keptGeneration_)) {
    statement->Finish();
    // If the place has been filled in the meantime, this statement is dropped: one is kept per
    // text.
    if (!*place.slot) *place.slot = std::move(statement);
    return;
  }
  // This call may clear the map, so the place is looked up afresh afterwards and not reused.
  KeepStatement(sql, std::move(statement));
  // Elements of the map keep their address until they are erased, which
  // only a clear does.
  const auto it = kept_.find(sql);
  place = it == kept_.end() ? KeptPlace{} : KeptPlace{sql, this, &it->second, keptGeneration_};
}

int TXDatabase::KeptStatementCount() const {
  // Places whose statement has been taken are still in the map and are not counted.
  return int(std::count_if(kept_.begin(), kept_.end(), [](const auto& e) { return e.second != nullptr; }));
}

QString TXDatabase::PrepareSQL(const QString& sql) {
  QStringList databases;
  const QString out = Dialect().PrepareStatement(sql, &databases);
  // The dialect lists the databases named in the text. Only SQLite has to attach them as files
  // before the statement can be prepared.
  if (isSqliteKind(tipoDataBase_) && !databases.isEmpty()) attachDatabases(databases);
  return out;
}

void TXDatabase::attachDatabases(const QStringList& names) {
  if (!connected_) return;
  for (const QString& name : names) {
    const QString key = name.toUpper();
    if (attached_.contains(key)) continue;
    // The main file under its own logical name, and SQLite's built-in main and temp, are there
    // already.
    if (key.compare(LogicalDatabase(), Qt::CaseInsensitive) == 0 || key == QLatin1String("MAIN") ||
        key == QLatin1String("TEMP")) {
      continue;
    }
    // A file set for the name comes first; otherwise one beside the main file is tried. With
    // /dati/azienda.sqlite, the name archivio leads to /dati/archivio.sqlite.
    QString file = attachFiles_.value(key);
    if (file.isEmpty()) {
      const QFileInfo main(ParamValue(QStringLiteral("DataBase")));
      const QString beside = main.dir().filePath(name + QStringLiteral(".sqlite"));
      if (!QFileInfo::exists(beside)) continue;  // left to the statement to fail
      file = beside;
    }
    if (inTransaction_) {
      throw EXDatabaseError(QStringLiteral("Il database '") + name +
                            QStringLiteral("' va collegato prima di avviare la transazione!"));
    }
    // Goes through run and not ExecSQL, which would take ATTACH for a schema change and empty the
    // statement caches.
    run(db_, QStringLiteral("ATTACH DATABASE :file AS ") + name, {{QStringLiteral("file"), file}});
    // Noted only after success, so a failed attempt is repeated at the next statement that names
    // the database.
    attached_.append(key);
  }
}

QSqlQuery TXDatabase::ExecSQL(const QString& sql, const QVariantMap& params) {
  if (!EnsureConnected()) throw EXDatabaseError(QStringLiteral("Il database non è connesso!"));
  if (letture_) letture_->Esegue(sql);
  // Emptied before the statement runs: prepared statements on a table must not survive its change,
  // nor still be open while it is dropped.
  if (changesSchema(sql)) clearStatementCache();
  return run(db_, PrepareSQL(sql), params);
}

QVariant TXDatabase::ScalarValue(const QString& sql, const QVariantMap& params) {
  // A schema change goes to ExecSQL, which empties the caches; WithStatement would not.
  if (changesSchema(sql)) {
    QSqlQuery q = ExecSQL(sql, params);
    return q.next() ? q.value(0) : QVariant();
  }
  // A run's repeated read of its master data: answered from memory.
  QString chiave;
  if (letture_ && letture_->DaRicordare(sql)) {
    // Stays empty when the text is not one to remember, which is what the test after the read
    // relies on.
    chiave = XLettureCorsa::Chiave('s', sql, params);
    if (const QVariant* v = letture_->Trova(chiave)) return *v;
  }
  QVariant value;
  WithStatement(sql, params, [&](QSqlQuery& q) {
    // Without a row the value stays an invalid variant, which tests as null just like a NULL in
    // the first column.
    if (q.next()) value = q.value(0);
  });
  if (!chiave.isEmpty() && letture_) letture_->Ricorda(chiave, value);
  return value;
}

XProcedureResult TXDatabase::CallProcedure(const QString& name, const QStringList& arguments) {
  if (!EnsureConnected()) throw EXDatabaseError(QStringLiteral("Il database non è connesso!"));
  if (isSqliteKind(tipoDataBase_)) {
    // SQLite has no stored procedures: functions of the program, found by name, take their place.
    const XSqliteProcedure* proc = FindSqliteProcedure(name);
    if (!proc) throw EXDatabaseError(QStringLiteral("Procedura '") + name + QStringLiteral("' non trovata!"));
    return (*proc)(*this, arguments);
  }
  if (!xdata::IsSqlName(name))
    throw EXDatabaseError(QStringLiteral("Nome di procedura non valido: '") + name + QStringLiteral("'"));
  XProcedureResult result;
  QSqlQuery q = run(db_, Dialect().SqlCallProcedure(name, arguments), {});
  // A procedure that returns no rows leaves both columns and rows empty. Otherwise all rows are
  // copied, so the result does not depend on the query.
  if (q.isSelect()) {
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i) result.columns.append(rec.fieldName(i));
    while (q.next()) {
      QVariantList row;
      for (int i = 0; i < rec.count(); ++i) row.append(q.value(i));
      result.rows.append(row);
    }
  }
  return result;
}

bool TXDatabase::IsDuplicateKeyError(const std::exception& e) const {
  QString message = QString::fromUtf8(e.what());
  QString code;
  // Takes the most that the exception's type offers: what() for any, the message of an XException,
  // and the native code of an EXSQLError. The dialect judges from message and code together.
  if (const auto* xe = dynamic_cast<const XException*>(&e)) message = xe->Message();
  if (const auto* se = dynamic_cast<const EXSQLError*>(&e)) code = se->NativeCode();
  return Dialect().IsDuplicateKeyError(message, code);
}

QString TXDatabase::ServerErrorText(const QString& serverText, const QString& nativeCode) const {
  // The driver's "database is locked" tells the user nothing.
  if (Dialect().IsLockTimeoutError(nativeCode)) return LockTimeoutText();
  // An error that is neither a lock wait nor a write on a read-only database keeps the server's
  // own words.
  if (!Dialect().IsReadOnlyError(nativeCode)) return serverText;
  return QStringLiteral("Il database è aperto in sola lettura: modifica non consentita (") + serverText +
         QLatin1Char(')');
}

// ---------------------------------------------------------------------------
// Catalogue and session

int TXDatabase::GetUtentiCollegati() {
  // The colon closes the program's name, so another one whose name only begins the same way is not
  // counted.
  const QString prefix = ProgramName() + QLatin1Char(':');
  const QString sql = Dialect().SqlConnectedPrograms(ParamValue(QStringLiteral("Database")), prefix);
  // A dialect without such a query counts one user, this program. An error answers 999 and a
  // warning instead of an exception.
  if (sql.isEmpty()) return 1;
  int answer = 999;
  QString error;
  if (!RunIgnoringErrors([&] { answer = ScalarValue(sql).toInt(); }, &error)) {
    DataWarningNotifier().Warning(QStringLiteral("Errore in GetUtentiCollegati: \"") + error + QStringLiteral("\"!"));
    return 999;
  }
  return answer;
}

void TXDatabase::GetFieldNames(const QString& tableName, QStringList& list) {
  // Opens the connection whether or not reconnecting on use is switched on, unlike
  // EnsureConnected.
  if (!connected_) Open();
  list.clear();
  QSqlQuery q = ExecSQL(Dialect().SqlColumnNames(tableName));
  while (q.next()) list.append(q.value(0).toString());
}

void TXDatabase::GetFileNames(QStringList& lista) {
  lista.clear();
  // An unreadable catalogue raises no error: the list holds the names read until then, possibly
  // none.
  RunIgnoringErrors([&] {
    QSqlQuery q = ExecSQL(Dialect().SqlTableNames());
    while (q.next()) lista.append(q.value(0).toString());
  });
  lista.sort(Qt::CaseInsensitive);
}

bool TXDatabase::IsExternalTable(const QString& table) const {
  // The names were stored in upper case, and the equals sign keeps a shorter name from matching
  // the start of a longer one.
  const QString prefix = table.toUpper() + QLatin1Char('=');
  for (const QString& line : listaViews_) {
    if (line.startsWith(prefix)) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Reservations and counters

bool TXDatabase::Prenota(const QString& tabella, const QString& gruppo, const QString& chiave) {
  if (!connected_) return false;
  bool granted = false;
  // On SQLite the procedure is called by name in the program; elsewhere the dialect supplies a
  // statement whose value, when not zero, means granted.
  if (tipoDataBase_ == tdbSQLite) {
    RunIgnoringErrors([&] {
      granted = CallProcedure(QStringLiteral("spPrenota"), {tabella, gruppo, chiave}).FirstValue().toLongLong() != 0;
    });
    return granted;
  }
  const QString sql = Dialect().SqlPrenota(tabella, gruppo, chiave);
  if (sql.isEmpty() || tipoDataBase_ == tdbOracle) return false;
  RunIgnoringErrors([&] { granted = ScalarValue(sql).toLongLong() != 0; });
  return granted;
}

void TXDatabase::Rilascia(const QString& tabella, const QString& gruppo, const QString& chiave) {
  // Nothing to release on a closed connection, and releasing must not open it again: Close and the
  // destructor rely on this.
  if (!connected_) return;
  try {
    if (tipoDataBase_ == tdbSQLite) {
      RunIgnoringErrors([&] { CallProcedure(QStringLiteral("spRilascia"), {tabella, gruppo, chiave}); });
      return;
    }
    const QString sql = Dialect().SqlRilascia(tabella, gruppo, chiave);
    if (sql.isEmpty() || tipoDataBase_ == tdbOracle) return;
    // A schema without the system procedures (a concentrator) has nothing to
    // release: the catalogue says so, not a failing call in the server's log.
    if (tipoDataBase_ == tdbPostgreSQL) {
      if (rilasciaPresente_ < 0) {
        // Set to 0 before asking, so a catalogue query that fails counts as "not there" and is not
        // repeated at each release.
        rilasciaPresente_ = 0;
        RunIgnoringErrors([&] {
          rilasciaPresente_ =
              ScalarValue(
                  QStringLiteral("SELECT COUNT( * ) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                                 "WHERE p.proname = 'sprilascia' AND n.nspname = ANY ( current_schemas( false ) )"))
                          .toLongLong() > 0
                  ? 1
                  : 0;
        });
      }
      if (rilasciaPresente_ == 0) return;
    }
    RunIgnoringErrors([&] { ExecSQL(sql); });
  } catch (...) {
    // A reservation left behind is taken over once its session is gone.
  }
}

TXDatabase::CounterFieldLookup TXDatabase::SetCounterFieldLookup(CounterFieldLookup lookup) {
  // Returns the previous lookup, so a caller can put it back afterwards.
  return std::exchange(counterFieldLookup(), std::move(lookup));
}

QSqlDatabase& TXDatabase::CounterConnection() {
  // The name is set only once the connection has opened, so it also tells whether there is one to
  // reuse.
  if (!counterConnectionName_.isEmpty()) return counterDb_;
  if (!EnsureConnected()) throw EXDatabaseError(QStringLiteral("Il database non è connesso!"));
  const QString name = connectionName_ + QStringLiteral("_contatori");
  switch (tipoDataBase_) {
    case tdbPostgreSQL:
    // The clone takes over the settings of the main connection but is a session of its own, still
    // to be opened. Its draws are therefore not undone by a rollback on the main one.
    case tdbSQLServer: counterDb_ = QSqlDatabase::cloneDatabase(db_, name); break;
    case tdbSQLite: {
      const QFileInfo main(ParamValue(QStringLiteral("DataBase")));
      // The counters of /dati/azienda.sqlite live in /dati/azienda.contatori.sqlite.
      const QString counters = main.dir().filePath(main.completeBaseName() + QStringLiteral(".contatori.sqlite"));
      if (!readOnly_) createPrivateDatabaseFile(counters);
      counterDb_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
      counterDb_.setDatabaseName(counters);
      counterDb_.setConnectOptions(sqliteConnectOptions(readOnly_));
      break;
    }
    default: throw EXDatabaseError(QStringLiteral("Contatori non disponibili su questo tipo di database!"));
  }
  if (!counterDb_.open()) {
    const QString error = counterDb_.lastError().text();
    counterDb_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
    throw EXDatabaseError(QStringLiteral("Impossibile aprire la connessione dei contatori: ") + error);
  }
  // Assigned before the configuration, because closeCounterConnection in the catch below does not
  // touch the handle while the name is empty.
  counterConnectionName_ = name;
  try {
    configureSession(counterDb_, true);
    if (tipoDataBase_ == tdbSQLite) {
      for (const QString& sql : ScriptContatoriSQLite()) run(counterDb_, sql, {});
      // A draw hands its pages to the operating system without waiting for
      // the disk: a killed process loses nothing the kernel holds. The
      // write-ahead log makes a draw two writes of the log and a few lock
      // calls (a rollback journal opens, writes and closes its file at every
      // draw, some forty system calls); a half-written draw lacks its commit
      // frame and is ignored by the next reader. The file takes no part in
      // the company file's transactions, so nothing needs the rollback
      // journal's atomic commit across files here. What is given up is the
      // survival of the last draws across a power loss or a system crash.
      if (!readOnly_) {
        QSqlQuery q(counterDb_);
        q.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        run(counterDb_, QStringLiteral("PRAGMA synchronous = OFF"), {});
      }
    }
  } catch (...) {
    closeCounterConnection();
    throw;
  }
  return counterDb_;
}

int TXDatabase::GetContatore(const QString& tabella) {
  const QString nome = NomeTabellaSemplice(tabella);
  if (IsExternalTable(nome)) throw XException(QStringLiteral("Contatori non supportati su tabelle esterne!"));
  // Numbers come from memory, one series for all tables: the first draw after Open gives 1.
  if (tipoDataBase_ == tdbLocale) return ++globalContatore_;
  try {
    if (!EnsureConnected()) throw EXDatabaseError(QStringLiteral("Il database non è connesso!"));
    if (tipoDataBase_ == tdbSQLite) {
      return CallProcedure(QStringLiteral("spGetContatore"), {nome}).FirstValue().toInt();
    }
    if (tipoDataBase_ == tdbPostgreSQL) {
      // One statement, prepared once on the counters connection.
      QSqlDatabase& c = CounterConnection();
      // Kept prepared between draws and dropped with the counters connection.
      if (!counterQuery_) {
        auto q = std::make_unique<QSqlQuery>(c);
        q->setForwardOnly(true);
        const QString sql = QStringLiteral("SELECT spgetcontatore( :Tabella )");
        if (!q->prepare(sql)) throwQueryError(*q, sql);
        counterQuery_ = std::move(q);
      }
      QSqlQuery& q = *counterQuery_;
      q.bindValue(QStringLiteral(":Tabella"), nome);
      if (!q.exec()) {
        try {
          throwQueryError(q, q.lastQuery());
        } catch (...) {
          counterQuery_.reset();  // prepared again at the next draw
          throw;
        }
      }
      // Row and value are read before finish, which discards them. A missing or null answer is an
      // error, not a zero.
      const bool answered = q.next() && !q.value(0).isNull();
      const int value = answered ? q.value(0).toInt() : 0;
      q.finish();
      if (!answered) throw EXDatabaseError(QStringLiteral("nessun valore restituito"));
      return value;
    }
    const QString sql = Dialect().SqlGetContatore(nome);
    if (sql.isEmpty() || tipoDataBase_ == tdbOracle) {
      throw EXDatabaseError(QStringLiteral("Contatori non disponibili su questo tipo di database!"));
    }
    QSqlDatabase& c = CounterConnection();
    // Here the statement is run anew at each draw, on the counters connection as above.
    QSqlQuery q = run(c, sql, {});
    if (!q.next() || q.value(0).isNull()) throw EXDatabaseError(QStringLiteral("nessun valore restituito"));
    return q.value(0).toInt();
  } catch (const XException& e) {
    // A draw that failed must not hand out a number: the caller would write
    // duplicate keys.
    throw EXDatabaseError(QStringLiteral("Errore in calcolo contatore: ") + e.Message());
  }
}

// Hands out keys from a block held in memory, so most calls of a long series need no statement.
// previste is the number of keys the caller expects to use; kinds without blocks draw one at a
// time.
int TXDatabase::PrelevaChiave(const QString& tabella, int previste) {
  constexpr int kBlocco = 64;
  const QString nome = NomeTabellaSemplice(tabella);
  if (tipoDataBase_ != tdbSQLite && tipoDataBase_ != tdbPostgreSQL) return GetContatore(nome);
  // In upper case, so that different spellings of a table share one block.
  BloccoChiavi& blocco = blocchiChiavi_[nome.toUpper()];
  if (blocco.prossima > blocco.ultima) {
    // At most 64 at a time: an expected 10 draws 10, 500 draws 64, and zero or less also draws 64.
    const int quante = previste > 0 ? std::min(previste, kBlocco) : kBlocco;
    if (quante == 1) {
      const int n = GetContatore(nome);
      blocco = {n, n};
    } else {
      const qint64 ultima = prelevaBlocco(nome, quante);
      // The counter comes back as the last number of the block. From 100, a draw of 64 returns
      // 164, and 164 - 64 + 1 gives 101 as the first key.
      blocco = {ultima - quante + 1, ultima};
    }
  }
  return int(blocco.prossima++);
}

qint64 TXDatabase::prelevaBlocco(const QString& nome, int quante) {
  if (IsExternalTable(nome)) throw XException(QStringLiteral("Contatori non supportati su tabelle esterne!"));
  try {
    if (!connected_) throw EXDatabaseError(QStringLiteral("Il database non è connesso!"));
    if (tipoDataBase_ == tdbSQLite) {
      return CallProcedure(QStringLiteral("spGetContatore"), {nome, QString::number(quante)}).FirstValue().toLongLong();
    }
    // PostgreSQL: one statement in the counters connection's autocommit.
    QSqlDatabase& c = CounterConnection();
    if (!counterBlockQuery_) {
      auto q = std::make_unique<QSqlQuery>(c);
      q->setForwardOnly(true);
      // A table without a counter starts at the size of the block; an existing counter grows by
      // it. It is a single statement, so two programs drawing together get separate blocks. Both
      // quantity placeholders receive the same number.
      const QString sql = QStringLiteral(
          "INSERT INTO contatori AS c ( tabella, contatore ) VALUES ( :Tabella, :Quante )\n"
          "ON CONFLICT ( tabella ) DO UPDATE SET contatore = c.contatore + :Quante2\n"
          "RETURNING c.contatore");
      if (!q->prepare(sql)) throwQueryError(*q, sql);
      counterBlockQuery_ = std::move(q);
    }
    QSqlQuery& q = *counterBlockQuery_;
    q.bindValue(QStringLiteral(":Tabella"), nome);
    q.bindValue(QStringLiteral(":Quante"), quante);
    q.bindValue(QStringLiteral(":Quante2"), quante);
    if (!q.exec()) {
      try {
        throwQueryError(q, q.lastQuery());
      } catch (...) {
        // Dropped after an error, so the next draw prepares a new one.
        counterBlockQuery_.reset();
        throw;
      }
    }
    const bool answered = q.next() && !q.value(0).isNull();
    const qint64 value = answered ? q.value(0).toLongLong() : 0;
    q.finish();
    if (!answered) throw EXDatabaseError(QStringLiteral("nessun valore restituito"));
    return value;
  } catch (const XException& e) {
    throw EXDatabaseError(QStringLiteral("Errore in calcolo contatore: ") + e.Message());
  }
}

// Brings a counter up to the highest key already in the table and returns true only if it had to
// write. With 120 as the highest key and a counter at 100, the next draw would give 101, a number
// that may exist.
bool TXDatabase::CheckContatoreTabella(const QString& tabella) {
  if (tipoDataBase_ == tdbSconosciuto || tipoDataBase_ == tdbLocale) return false;
  const QString nome = NomeTabellaSemplice(tabella);
  if (IsExternalTable(nome)) return false;
  const CounterFieldLookup& lookup = counterFieldLookup();
  const QString field = lookup ? lookup(*this, nome) : QString();
  if (field.isEmpty()) return false;
  // Both names are joined into the statement text, so they are checked first.
  if (!xdata::IsSqlName(field) || !xdata::IsQualifiedSqlName(nome)) {
    throw EXDatabaseError(QStringLiteral("Nome di tabella o di campo non valido: ") + nome + QLatin1Char('.') + field);
  }
  const QVariant maxValue = ScalarValue(QStringLiteral("SELECT MAX( ") + field + QStringLiteral(" )\rFROM ") + nome);
  const qint64 m = maxValue.isNull() ? 0 : maxValue.toLongLong();
  // An empty table, or one with no positive key, needs no correction.
  if (m <= 0) return false;
  const QString literal = LetteraleSQLUnicode(nome);
  // On SQLite the counters live in their own file, reached through the
  // counter connection.
  auto counterStatement = [this](const QString& sql) {
    if (tipoDataBase_ == tdbSQLite) return run(CounterConnection(), PrepareSQL(sql), {});
    return ExecSQL(sql);
  };
  QSqlQuery q = counterStatement(QStringLiteral("SELECT Contatore\rFROM Contatori\rWHERE Tabella = ") + literal);
  // -1 means that no counter was read; a value of 0 or more is updated instead of inserted.
  qint64 c = -1;
  if (q.next() && !q.value(0).isNull()) c = q.value(0).toLongLong();
  // Lets go of the SELECT before writing, so that its open cursor does not hold a lock on the
  // file.
  q = QSqlQuery();
  // A counter ahead of the table is left alone: lowering it could hand out numbers already drawn.
  if (c >= m) return false;
  if (c < 0) {
    counterStatement(QStringLiteral("INSERT INTO Contatori ( Tabella, Contatore )\rVALUES( ") + literal +
                     QStringLiteral(", %1 )").arg(m));
  } else {
    counterStatement(QStringLiteral("UPDATE Contatori\rSET Contatore = %1\rWHERE Tabella = ").arg(m) + literal);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Datasets

void TXDatabase::AddDataset(XConnectedDataset* dataset) {
  // A null pointer or a second registration is ignored, so each dataset is told to close once.
  if (dataset && !datasets_.contains(dataset)) datasets_.append(dataset);
}

void TXDatabase::RemoveDataset(XConnectedDataset* dataset) { datasets_.removeAll(dataset); }

void TXDatabase::AddHolder(XConnectionHolder* holder) {
  if (holder) holders_.insert(holder);
}

// Erasing a holder that is not registered does nothing, which the destructor relies on when it has
// already taken the holder out.
void TXDatabase::RemoveHolder(XConnectionHolder* holder) { holders_.erase(holder); }
