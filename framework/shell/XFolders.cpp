/*
 * Answers where the user's and the machine's folders are, makes uniquely named temporary files and
 * folders, and prepares a folder private to the user. Folder names built here end with a slash, so
 * callers can append a file name directly; an empty string means there is no such folder. The
 * temporary names share one retry loop that differs only in the system call creating the entry.
 * CartellaPrivata rests on PreparaCartellaUtente for its fallback, and ImpostaCartellaRuntime
 * publishes its result to the whole process.
 */
#include "framework/shell/XFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QSysInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/data/XErrors.h"
#include "framework/shell/XRegistryStore.h"

namespace {

// An empty folder stays empty; a slash added to it would turn "not found" into the root.
QString WithSlash(QString folder) {
  if (!folder.isEmpty() && !folder.endsWith(u'/')) folder += u'/';
  return folder;
}

QString Standard(QStandardPaths::StandardLocation location) {
  return WithSlash(QStandardPaths::writableLocation(location));
}

// The folder a temporary name goes in, or empty when it does not exist.
QString TemporaryFolder(const QString& temp, const QString& subPath) {
  QString folder = temp;
  if (!subPath.isEmpty()) {
    // Both separators are accepted: "Lavoro\A" goes below the temporary folder as "Lavoro/A/",
    // while a path starting with a slash replaces that folder altogether.
    const QString sub = QString(subPath).replace(u'\\', u'/');
    folder = sub.startsWith(u'/') ? sub : temp + sub;
  }
  folder = WithSlash(folder);
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return {};
  return folder;
}

// Takes at most three characters. Separators would move the name to another folder and a null
// character would cut it short at the system call, so each becomes an underscore.
QString NamePrefix(const QString& prefix) {
  QString p = prefix.left(3);
  p.replace(u'/', u'_').replace(u'\\', u'_').replace(QChar(0), u'_');
  return p;
}

// Tries fresh random names until `create` succeeds on one; `create` fails with
// EEXIST when the name is taken, and any other error ends the attempt.
template <typename Create>
QString CreateUnique(const QString& folder, const QString& prefix, Create create) {
  if (folder.isEmpty()) return {};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const quint32 number = QRandomGenerator::system()->generate();
    // The number is padded to eight upper-case hexadecimal digits: prefix "ab" and number 255 give
    // "ab000000FF.tmp".
    const QString name = folder + NamePrefix(prefix) + QStringLiteral("%1").arg(number, 8, 16, QChar(u'0')).toUpper() +
                         QStringLiteral(".tmp");
    if (create(QFile::encodeName(name))) return name;
    if (errno != EEXIST) return {};
  }
  // A hundred taken names in a row also end with an empty answer, so callers must check for it.
  return {};
}

}  // namespace

QString TCartelleSpeciali::BRVCommonDll() const {
  const auto value = ReadRegistryString(TRegistryRoot::LocalMachine, QStringLiteral("Software\\Brevanta\\Common"),
                                        QStringLiteral("DllPath"));
  if (!value || value->isEmpty()) return {};
  return WithSlash(*value);
}

QString TCartelleSpeciali::System() const { return QStringLiteral("/usr/lib/"); }
QString TCartelleSpeciali::Windows() const { return {}; }
QString TCartelleSpeciali::Temp() const { return WithSlash(QDir::tempPath()); }

QString TCartelleSpeciali::Docs() {
  if (!FCartellaDocumentiUtente.isEmpty() && QFileInfo(FCartellaDocumentiUtente).isDir())
    return FCartellaDocumentiUtente;
  // A fresh account may have no documents folder yet: it is made, private to
  // the user; one that cannot be made leaves the home folder.
  QString folder = Standard(QStandardPaths::DocumentsLocation);
  // PreparaCartellaUtente is called only for a missing folder; an existing one is taken without
  // its ownership checks.
  if (!folder.isEmpty() && !QFileInfo(folder).isDir() && !PreparaCartellaUtente(folder)) folder.clear();
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = WithSlash(QDir::homePath());
  return folder;
}

QString TCartelleSpeciali::DocsComuni() const { return {}; }
QString TCartelleSpeciali::Programmi() const { return QStringLiteral("/opt/"); }
QString TCartelleSpeciali::ProgrammiComuni() const { return QStringLiteral("/usr/local/lib/"); }
QString TCartelleSpeciali::ApplData() const { return Standard(QStandardPaths::GenericConfigLocation); }

QString TCartelleSpeciali::ApplDataComune() const {
  const QStringList all = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
  // The first entry is the user's own folder; the machine's follow it.
  return all.size() > 1 ? WithSlash(all.at(1)) : QString();
}

QString TCartelleSpeciali::ApplDataLocale() const { return Standard(QStandardPaths::GenericDataLocation); }
QString TCartelleSpeciali::NomeComputer() const { return QSysInfo::machineHostName(); }

// Goes by the effective user id, not by environment variables, which may name someone else. The
// text is copied at once because getpwuid reuses its storage.
QString TCartelleSpeciali::NomeUtente() const {
  const passwd* entry = getpwuid(geteuid());
  return entry && entry->pw_name ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

// Without a common folder holding that file, the name comes back unchanged, without a path.
QString TCartelleSpeciali::GetCommonDllName(const QString& DllName) const {
  const QString folder = BRVCommonDll();
  if (!folder.isEmpty() && QFileInfo(folder + DllName).isFile()) return folder + DllName;
  return DllName;
}

// The empty file is left in place to reserve the name, and removing it is up to the caller.
QString TCartelleSpeciali::NomeFileTemporaneo(const QString& Prefisso, const QString& SubPath) const {
  return CreateUnique(TemporaryFolder(Temp(), SubPath), Prefisso, [](const QByteArray& path) {
    // O_EXCL makes creation and the check for an existing entry one step, so two processes cannot
    // obtain the same name; a symbolic link there counts as taken too.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
  });
}

QString TCartelleSpeciali::NomeCartellaTemporanea(const QString& Prefisso, const QString& SubPath) const {
  return CreateUnique(TemporaryFolder(Temp(), SubPath), Prefisso,
                      [](const QByteArray& path) { return ::mkdir(path.constData(), 0700) == 0; });
}

// Creates each missing level, then checks the last one only. On refusal the reason goes to
// `motivo` when given; levels already made stay.
bool PreparaCartellaUtente(const QString& folder, QString* motivo) {
  auto refuse = [&](const QString& why) {
    if (motivo) *motivo = why;
    return false;
  };
  if (folder.isEmpty() || !folder.startsWith(u'/')) return refuse(QStringLiteral("percorso non assoluto"));
  // Cleaning also drops a trailing slash, with which the lstat below would follow a symbolic link
  // instead of seeing the link itself.
  const QString clean = QDir::cleanPath(folder);
  // Missing parents are made private too; existing ones are left as they are.
  const QStringList parts = clean.split(u'/', Qt::SkipEmptyParts);
  QString path;
  for (const QString& part : parts) {
    path += u'/' + part;
    const QByteArray native = QFile::encodeName(path);
    // EEXIST is accepted even when the entry is a plain file: a further level then fails to be
    // created, and at the last level the type check refuses it.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
      return refuse(QStringLiteral("impossibile creare la cartella (%1)").arg(QString::fromLocal8Bit(strerror(errno))));
  }
  struct stat st {};
  if (::lstat(QFile::encodeName(clean).constData(), &st) != 0) return refuse(QStringLiteral("cartella mancante"));
  if (!S_ISDIR(st.st_mode)) return refuse(QStringLiteral("non è una cartella"));
  if (st.st_uid != geteuid()) return refuse(QStringLiteral("appartiene a un altro utente"));
  // Only writing by others is refused: 0755 passes, while 0775 leaves the group's write bit and
  // fails.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return refuse(QStringLiteral("è scrivibile da altri utenti"));
  return true;
}

QString TCartelleSpeciali::CartellaPrivata() const {
  // The runtime folder only when it is truly the user's: 0700 and ours.
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && runtime.startsWith(u'/')) {
    struct stat st {};
    // The mask 077 demands no rights at all for group and others: 0700 gives 0, 0750 gives 050 and
    // sends the search on to the cache folder.
    if (::lstat(QFile::encodeName(runtime).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
        (st.st_mode & 077) == 0)
      return WithSlash(QDir::cleanPath(runtime));
  }
  QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
  // A relative cache path is ignored, as it would depend on the working directory. The home folder
  // then comes from the user database rather than from HOME.
  if (cache.isEmpty() || !cache.startsWith(u'/')) {
    const passwd* entry = getpwuid(geteuid());
    const QString home = entry && entry->pw_dir ? QFile::decodeName(entry->pw_dir) : QString();
    if (home.isEmpty()) throw XException(QStringLiteral("Cartella dell'utente non trovata: impossibile proseguire"));
    cache = home + QStringLiteral("/.cache");
  }
  // A subfolder of its own lets the rights be narrowed without touching the cache folder other
  // programs use.
  const QString folder = QDir::cleanPath(cache) + QStringLiteral("/tavo-runtime");
  QString why;
  if (!PreparaCartellaUtente(folder, &why))
    throw XException(QStringLiteral("La cartella privata \"%1\" non è utilizzabile: %2").arg(folder, why));
  // Nobody else may even list it.
  ::chmod(QFile::encodeName(folder).constData(), 0700);
  return WithSlash(folder);
}

// CartellaPrivata may raise, and then the variable stays as it was. Call this before code that
// reads XDG_RUNTIME_DIR; programs started later inherit the value.
void ImpostaCartellaRuntime() {
  QString folder = CartelleSpeciali().CartellaPrivata();
  // The closing slash is dropped to match the variable's usual form; a variable that had one is
  // rewritten without it.
  folder.chop(1);
  if (qEnvironmentVariable("XDG_RUNTIME_DIR") != folder) qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
}

// One instance serves the whole process, so a documents folder set on it holds for every caller.
TCartelleSpeciali& CartelleSpeciali() {
  static TCartelleSpeciali instance;
  return instance;
}
