/*
 * Gives the command-line tools their access to a PostgreSQL server, their secret prompts and the
 * look-up of installed folders. The connection details start from the environment in a ToolServer,
 * which is then passed by reference, so a password typed once serves the later calls. Statements
 * on schemas run through one helper that opens a short-lived connection, runs a step and turns an
 * error text into an exception. Schema names are checked and put in lower case before they enter
 * SQL text, and a comment left on a schema records which use it was made for.
 */
#include "tools/ToolDatabase.h"

#include "framework/data/XErrors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <pwd.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// An unset variable and a blank one both come out empty, so callers need only isEmpty to decide on
// a default.
QString env(const char* name) { return QString::fromLocal8Bit(qgetenv(name)).trimmed(); }

QString PromptPassword(const ToolServer& s) {
  return PromptSecret(QStringLiteral("Password di %1 su %2: ").arg(s.user, s.host));
}

// Recognises from the error text that the failure was about a password, which is the only kind
// worth a prompt and a second attempt.
bool NeedsPassword(const QString& error) { return error.contains(QLatin1String("password"), Qt::CaseInsensitive); }

// Runs `step` on a plain connection to `database` of the server; a server
// that asks for a password gets one from the prompt, once.
template <typename Step>
void WithServer(ToolServer& s, const QString& database, Step step) {
  // The step returns an error text, empty for success, and runs at most once, because only a
  // failed connection is tried again. The random name keeps this connection apart from any other
  // in the process.
  const QString name = QStringLiteral("tavo_tool_") + QUuid::createUuid().toString(QUuid::Id128);
  QString error;
  bool done = false;
  for (int attempt = 0; attempt < 2 && !done; ++attempt) {
    {
      QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
      c.setHostName(s.host);
      c.setPort(s.port);
      c.setUserName(s.user);
      if (!s.password.isEmpty()) c.setPassword(s.password);
      c.setDatabaseName(database);
      if (c.open()) {
        QSqlQuery q(c);
        q.exec(QStringLiteral("SET client_min_messages = warning"));
        error = step(q);
        done = true;
        // Releases the query's result before the connection closes. The enclosing block serves the
        // same end: Qt wants the QSqlDatabase and QSqlQuery objects gone before removeDatabase is
        // called for their name.
        q = QSqlQuery();
        c.close();
      } else {
        error = c.lastError().text();
      }
    }
    QSqlDatabase::removeDatabase(name);
    // A second attempt makes sense only if this was the first, no password had been given yet and
    // the server asked for one. An unreachable host, for instance, ends the loop at once.
    if (!done && (attempt > 0 || !s.password.isEmpty() || !NeedsPassword(error))) break;
    if (!done) {
      // Stored in the caller's ToolServer, so later calls with the same object do not ask again.
      // An empty answer, or no terminal, gives up and keeps the server's error for the message.
      s.password = PromptPassword(s);
      if (s.password.isEmpty()) break;
    }
  }
  // Failing to connect and a failing step raise differently worded errors. MissingDatabase
  // recognises the first kind by the opening words of this message, so the two must be changed
  // together.
  if (!done) {
    throw XException(QStringLiteral("Impossibile collegarsi al server PostgreSQL %1:%2 (database %3, utente %4): %5")
                         .arg(s.host)
                         .arg(s.port)
                         .arg(database, s.user, SpiegaErroreConnessionePostgreSQL(error, s.host, s.port, s.user)));
  }
  if (!error.isEmpty()) throw XException(QStringLiteral("PostgreSQL: ") + error.trimmed());
}

QString Exec(QSqlQuery& q, const QString& sql) { return q.exec(sql) ? QString() : q.lastError().text(); }

// A name the server takes unquoted: a letter or '_', then letters, digits, '_'.
bool PlainIdentifier(const QString& name) {
  // One first character plus up to 62 more gives the 63 that PostgreSQL allows for a name. Names
  // that pass can stand in a statement without quotes.
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
  return plain.match(name).hasMatch();
}

}  // namespace

QString ShippedFolder(const QString& relative, const QString& built) {
  // Looks beside the program's own folder: for a program in /usr/bin and "dictionary" this is
  // /usr/share/tavo/dictionary. If that folder is not there, the path set at build time is used.
  // The application object must exist before the call, as applicationDirPath depends on it.
  const QString installed =
      QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../share/tavo/") + relative);
  return QFileInfo(installed).isDir() ? QDir::cleanPath(installed) : built;
}

// Talks to the controlling terminal directly, so it works even when standard input or output is
// redirected. An empty result stands for an empty answer as well as for no terminal; callers treat
// both as no secret given.
QString PromptSecret(const QString& question) {
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {};
  const QByteArray text = question.toLocal8Bit();
  if (::write(fd, text.constData(), size_t(text.size())) < 0) {
    ::close(fd);
    return {};
  }
  termios old{};
  const bool tty = ::tcgetattr(fd, &old) == 0;
  if (tty) {
    termios silent = old;
    // Only the echo is switched off, in a copy, so that the settings saved in old can be put back
    // unchanged after the line is read. Line editing by the terminal, such as backspace, still
    // works.
    silent.c_lflag &= ~tcflag_t(ECHO);
    ::tcsetattr(fd, TCSAFLUSH, &silent);
  }
  QByteArray typed;
  char c = 0;
  while (::read(fd, &c, 1) == 1 && c != '\n') typed.append(c);
  if (tty) ::tcsetattr(fd, TCSAFLUSH, &old);
  const ssize_t newline = ::write(fd, "\n", 1);  // the typed line ends on the terminal too
  (void)newline;
  ::close(fd);
  QString secret = QString::fromLocal8Bit(typed);
  typed.fill('\0');
  return secret;
}

// Reads one byte at a time so that nothing after the first line is consumed; the rest stays in the
// descriptor for whoever reads it next.
std::optional<QString> ReadSecretFromDescriptor(int fd) {
  QByteArray line;
  char c = 0;
  ssize_t n = 0;
  while ((n = ::read(fd, &c, 1)) == 1 && c != '\n') line.append(c);
  // A read error with nothing received is reported as nullopt, while an empty line or an immediate
  // end of input gives an empty text, which the caller can tell apart.
  if (n < 0 && line.isEmpty()) return std::nullopt;
  // Accepts a line written with CRLF: "abc" followed by CR and LF gives "abc".
  if (line.endsWith('\r')) line.chop(1);
  QString secret = QString::fromUtf8(line);
  line.fill('\0');
  return secret;
}

// Leaves the password empty. libpq may then find one in the user's password file, and otherwise
// WithServer prompts for it when the server asks.
ToolServer ServerFromEnvironment() {
  ToolServer s;
  s.host = env("PGHOST").isEmpty() ? QStringLiteral("localhost") : env("PGHOST");
  if (!env("PGPORT").isEmpty()) {
    bool ok = false;
    const int port = env("PGPORT").toInt(&ok);
    // Only 1 to 65535 is accepted; text, 0 and 70000 all raise the exception. With PGPORT unset,
    // the port keeps the value that ToolServer starts with.
    if (!ok || port <= 0 || port > 65535)
      throw XException(QStringLiteral("Porta del server PostgreSQL non valida in PGPORT: '%1'.").arg(env("PGPORT")));
    s.port = port;
  }
  s.user = env("PGUSER");
  if (s.user.isEmpty()) {
    // The reentrant look-up, into a buffer of the call (grown while too small).
    const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system states no size, and 16384 bytes are used then.
    std::vector<char> buffer(hint > 0 ? size_t(hint) : size_t(16384));
    passwd entry{};
    passwd* pw = nullptr;
    // ERANGE means the entry did not fit. The buffer doubles until it reaches 1 MiB, which from
    // 16384 bytes takes six steps; the look-up is still tried at that size, and then the loop
    // ends.
    while (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &pw) == ERANGE && buffer.size() < (1u << 20))
      buffer.resize(buffer.size() * 2);
    // pw stays null when there is no entry for the user id, and the name is then left empty.
    if (pw) s.user = QString::fromLocal8Bit(pw->pw_name);
  }
  s.catalog = env("PGDATABASE").isEmpty() ? QStringLiteral("tavo") : env("PGDATABASE");
  return s;
}

// PostgreSQL folds unquoted names to lower case, so Ditta01 is created as ditta01. Folding here as
// well makes the name match when it is compared with nspname as a bound value. The check also
// keeps quotes, spaces and semicolons out of the statements that the name is pasted into.
QString SchemaName(const QString& name) {
  if (!PlainIdentifier(name)) {
    throw XException(
        QStringLiteral("Nome di database non valido: '%1' (lettere, cifre e '_', al massimo 63).").arg(name));
  }
  return name.toLower();
}

namespace {

QString NoRights(const ToolServer& server, const QString& schema) {
  return QStringLiteral("L'utente %1 non ha i diritti sullo schema %2.").arg(server.user, schema);
}

// Names the tools never replace, whatever their comment says.
bool Reserved(const QString& schema) {
  // Expects a name already put in lower case by SchemaName, as the comparison is exact. PostgreSQL
  // keeps the prefix pg_ for its own schemas.
  return schema == QLatin1String("public") || schema == QLatin1String("information_schema") ||
         schema.startsWith(QLatin1String("pg_"));
}

// The connection's failure when the server database is not there yet.
bool MissingDatabase(const QString& error) {
  // The first test limits this to connection failures: an error from a step starts with
  // "PostgreSQL: " and does not match.
  return error.startsWith(QLatin1String("Impossibile collegarsi")) && error.contains(QLatin1String("does not exist"));
}

}  // namespace

// The text stored as the schema's comment, such as "Tavo: login" or "Tavo: login (demo)". The two
// differ, so a demo run cannot replace a real login, nor the other way round.
QString ToolMark(const QString& role, bool demo) {
  return QStringLiteral("Tavo: ") + role + (demo ? QStringLiteral(" (demo)") : QString());
}

// Returns false only when the schema is absent. One that exists but lacks the USAGE or CREATE
// right for this user raises an exception, so true means it can be worked in.
bool ServerSchemaExists(ToolServer& server, const QString& schema) {
  const QString name = SchemaName(schema);
  bool exists = false;
  // Kept outside the step because a text returned from it would be reported as a PostgreSQL error;
  // the refusal is thrown after the connection has closed.
  QString refusal;
  WithServer(server, server.catalog, [&](QSqlQuery& q) {
    q.prepare(
        QStringLiteral("SELECT has_schema_privilege(current_user, nspname, 'USAGE'), "
                       "has_schema_privilege(current_user, nspname, 'CREATE') FROM pg_namespace WHERE nspname = :n"));
    q.bindValue(QStringLiteral(":n"), name);
    if (!q.exec()) return q.lastError().text();
    exists = q.next();
    if (exists && !(q.value(0).toBool() && q.value(1).toBool())) refusal = NoRights(server, name);
    return QString();
  });
  if (!refusal.isEmpty()) throw XException(refusal);
  return exists;
}

// The catalog and reserved-name checks come before any connection. The catalog must be a plain
// name because it may be pasted between quotes into CREATE DATABASE further down.
void CreateServerSchema(ToolServer& server, const QString& schema, bool replace, const QString& mark) {
  const QString name = SchemaName(schema);
  if (!PlainIdentifier(server.catalog)) {
    throw XException(QStringLiteral("Nome del database del server non valido: '%1'.").arg(server.catalog));
  }
  if (Reserved(name)) {
    throw XException(
        QStringLiteral("Lo schema '%1' è del server PostgreSQL: non può essere un database del programma.").arg(name));
  }
  QString refusal;
  // The old schema's drop, the new one and its mark in one transaction: a
  // refusal or a failure (the connection closes) leaves the old one.
  const auto work = [&](QSqlQuery& q) {
    if (const QString e = Exec(q, QStringLiteral("BEGIN")); !e.isEmpty()) return e;
    q.prepare(QStringLiteral(
        "SELECT obj_description(oid, 'pg_namespace'), has_schema_privilege(current_user, nspname, 'USAGE') "
        "FROM pg_namespace WHERE nspname = :n"));
    q.bindValue(QStringLiteral(":n"), name);
    if (!q.exec()) return q.lastError().text();
    if (q.next()) {
      // A schema without a comment gives NULL, which becomes an empty text and so never equals a
      // mark.
      const QString found = q.value(0).toString();
      const bool usable = q.value(1).toBool();
      q.finish();
      // Returning an empty text here means no database error; the reason travels in refusal and is
      // thrown at the end. As COMMIT is not reached, the transaction is abandoned when the
      // connection closes.
      if (!replace) {
        refusal = QStringLiteral(
                      "Il database '%1' esiste già sul server: nessuna modifica (--sostituisci per crearlo di nuovo).")
                      .arg(name);
        return QString();
      }
      // Only a schema these tools made for the same use is replaced.
      if (found != mark) {
        refusal = QStringLiteral("Lo schema '%1' non è stato creato da questo programma come %2: non viene sostituito.")
                      .arg(name, mark.mid(int(qstrlen("Tavo: "))));
        return QString();
      }
      if (!usable) {
        refusal = NoRights(server, name);
        return QString();
      }
      // CASCADE takes the tables in the schema with it. It is reached only with replace set, the
      // same mark found and the USAGE right present.
      const QString e = Exec(q, QStringLiteral("DROP SCHEMA %1 CASCADE").arg(name));
      if (!e.isEmpty()) return e;
    }
    // The text columns' type; the server's own extension, made once.
    q.prepare(QStringLiteral("SELECT 1 FROM pg_extension WHERE extname = 'citext'"));
    if (!q.exec()) return q.lastError().text();
    if (!q.next()) {
      const QString e = Exec(q, QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext SCHEMA public"));
      if (!e.isEmpty()) return e;
    }
    QString e = Exec(q, QStringLiteral("CREATE SCHEMA %1").arg(name));
    if (!e.isEmpty()) return e;
    // The mark is one of the tools' own texts, never outside input.
    e = Exec(
        q,
        QStringLiteral("COMMENT ON SCHEMA %1 IS '%2'").arg(name, QString(mark).replace(u'\'', QStringLiteral("''"))));
    if (!e.isEmpty()) return e;
    return Exec(q, QStringLiteral("COMMIT"));
  };
  // The server database the tools work on; created (from the maintenance
  // database) only when missing.
  bool created = false;
  try {
    WithServer(server, server.catalog, work);
  } catch (const XException& e) {
    // Only a missing server database leads on to its creation; any other failure, such as a wrong
    // password, is passed on unchanged.
    if (!MissingDatabase(e.Message())) throw;
    WithServer(server, QStringLiteral("postgres"), [&](QSqlQuery& q) {
      // PostgreSQL does not allow CREATE DATABASE inside a transaction, so this step has no BEGIN.
      // template0 accepts an encoding that differs from the default template's. The quotes keep
      // the catalog's letter case, which the connection uses as well.
      return Exec(q, QStringLiteral("CREATE DATABASE \"%1\" ENCODING 'UTF8' TEMPLATE template0").arg(server.catalog));
    });
    created = true;
  }
  // The first attempt never got as far as running work, because the connection itself failed, so
  // this is its first real run.
  if (created) WithServer(server, server.catalog, work);
  if (!refusal.isEmpty()) throw XException(refusal);
}

// Serves as the clean-up after another failure, so its own errors are swallowed and the caller can
// report the original one. IF EXISTS makes a schema that is already gone no error.
void DropServerSchema(ToolServer& server, const QString& schema) noexcept {
  try {
    const QString name = SchemaName(schema);
    if (Reserved(name)) return;
    WithServer(server, server.catalog,
               [&](QSqlQuery& q) { return Exec(q, QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(name)); });
  } catch (const XException&) {
  }
}

void ConfigureServerConnection(TXDatabase& db, const ToolServer& server, const QString& schema) {
  db.SetTipoDataBase(tdbPostgreSQL);
  QStringList params;
  // The defaults for this kind of database are loaded first, and the values below then overwrite
  // theirs; in the other order the defaults would replace the server's details.
  TXDatabase::GetConnectionParameters(params, tdbPostgreSQL);
  db.SetParams(params);
  db.SetParamValue(QStringLiteral("HostName"), server.host);
  db.SetParamValue(QStringLiteral("Port"), QString::number(server.port));
  db.SetParamValue(QStringLiteral("Catalog"), server.catalog);
  db.SetParamValue(QStringLiteral("DataBase"), SchemaName(schema));
  db.SetParamValue(QStringLiteral("User_Name"), server.user);
  // Set only when one was typed at the prompt; otherwise the parameter is left as it was loaded.
  if (!server.password.isEmpty()) db.SetParamValue(QStringLiteral("Password"), server.password);
}

// The same five connection entries that ConfigureServerConnection sets, as name=value lines joined
// with CRLF for the company row's Params column. The two lists must keep the same parameter names.
QString ServerCompanyParams(const ToolServer& server, const QString& schema) {
  // No password: the programs take it from the password file of the user
  // who runs them, as libpq does.
  return QStringList{QStringLiteral("HostName=") + server.host, QStringLiteral("Port=") + QString::number(server.port),
                     QStringLiteral("Catalog=") + server.catalog, QStringLiteral("DataBase=") + SchemaName(schema),
                     QStringLiteral("User_Name=") + server.user}
      .join(QStringLiteral("\r\n"));
}

// Host, port and catalog in one text: db1, 5433 and tavo give db1:5433/tavo. The schema is not
// part of it and goes into the "Database" value instead.
QString ServerRegistryValue(const ToolServer& server) {
  return server.host + QLatin1Char(':') + QString::number(server.port) + QLatin1Char('/') + server.catalog;
}
