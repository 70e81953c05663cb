/*
 * Turns stored machine values and environment variables into usable settings, and writes the
 * application log. For a login connection, the values are read from one key, the database kind is
 * parsed, the password is unscrambled, and everything goes to ImpostaConnessioneLogin. The log
 * functions share the path chosen by FileLogApplicazione.
 */
#include "replica/ReplicaSettings.h"

#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/shell/XCfgRegistry.h"
#include "framework/shell/XPassword.h"
#include "framework/shell/XRegistryStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString LeggiValoreMacchina(const QString& keyPath, const QString& name, const QString& def) {
  return ReadRegistryString(TRegistryRoot::LocalMachine, keyPath, name).value_or(def);
}

// Text that is no number, the empty string included, gives def. A number outside the enumeration
// gives tdbSconosciuto instead, so a wrong stored number does not pass for the default.
TTipoDataBase TipoDataBaseDaTesto(const QString& text, TTipoDataBase def) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  if (!ok) return def;
  return value >= tdbSconosciuto && value <= tdbSQLite ? static_cast<TTipoDataBase>(value) : tdbSconosciuto;
}

void ConfiguraConnessioneLogin(TXDatabase& db, TTipoDataBase kind, const QString& server, const QString& database,
                               const QString& user, const QString& storedPassword) {
  ImpostaConnessioneLogin(db, kind, server, database, user, XDecriptaPassword(storedPassword));
}

void ConfiguraConnessioneDaRegistro(TXDatabase& db, const QString& loginKeyPath, TTipoDataBase defaultKind) {
  // Checked before any value is read, so an unreadable store raises its own message and leaves db
  // untouched.
  if (const QString unreadable = RegistryStoreUnreadable(TRegistryRoot::LocalMachine); !unreadable.isEmpty())
    throw XException(unreadable);
  const auto read = [&](const char* name) { return LeggiValoreMacchina(loginKeyPath, QString::fromLatin1(name)); };
  // A missing kind becomes the default's number as text, so both cases pass through the same
  // parser.
  const QString kindText = ReadRegistryString(TRegistryRoot::LocalMachine, loginKeyPath, QStringLiteral("TipoDB"))
                               .value_or(QString::number(defaultKind));
  ConfiguraConnessioneLogin(db, TipoDataBaseDaTesto(kindText, defaultKind), read("Server"), read("DataBase"),
                            read("UserName"), read("Password"));
}

QString UnisciPercorso(const QString& folder, const QString& rest) {
  // An empty folder returns rest unchanged, since adding a slash would turn a relative path into a
  // rooted one. "a" and "b" give "a/b", while "a/" and "b" give the same without a second slash.
  if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))) return folder + rest;
  return folder + QLatin1Char('/') + rest;
}

QString FileLogApplicazione() {
  const QString configured = qEnvironmentVariable("TAVO_REPLICA_LOG");
  if (!configured.isEmpty()) return configured;
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/Brevanta/TavoAgentiServerReplica.log");
}

int AttesaAvvio() {
  bool ok = false;
  const int ms = qEnvironmentVariableIntValue("TAVO_REPLICA_ATTESA_AVVIO", &ok);
  // Zero is accepted and means no wait; a negative or unparsable value falls back to 1000.
  return ok && ms >= 0 ? ms : 1000;
}

void ScriviLogApplicazione(const QString& text) {
  const QString path = FileLogApplicazione();
  QDir().mkpath(QFileInfo(path).absolutePath());
  // The log holds business data: its owner's alone, from its first line.
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  // The mode given to open counts only when the file is created, so fchmod also narrows a log that
  // already existed.
  if (fd < 0) return;
  ::fchmod(fd, 0600);
  QFile file;
  // Once opened, the QFile owns the descriptor and closes it; if opening fails, it must be closed
  // by hand.
  if (!file.open(fd, QIODevice::Append | QIODevice::Text, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return;
  }
  // Continuation lines are indented by four spaces, so only the first line of an entry starts with
  // a time stamp.
  file.write((QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char(' ') +
              QString(text).replace(QLatin1Char('\n'), QStringLiteral("\n    ")) + QLatin1Char('\n'))
                 .toUtf8());
}
