#include "framework/shell/XFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QSysInfo>
#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/shell/XRegistryStore.h"

namespace {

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
    const QString sub = QString(subPath).replace(u'\\', u'/');
    folder = sub.startsWith(u'/') ? sub : temp + sub;
  }
  folder = WithSlash(folder);
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return {};
  return folder;
}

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
    const QString name = folder + NamePrefix(prefix) + QStringLiteral("%1").arg(number, 8, 16, QChar(u'0')).toUpper() +
                         QStringLiteral(".tmp");
    if (create(QFile::encodeName(name))) return name;
    if (errno != EEXIST) return {};
  }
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
  if (FCartellaDocumentiUtente.isEmpty() || !QFileInfo(FCartellaDocumentiUtente).isDir())
    FCartellaDocumentiUtente = Standard(QStandardPaths::DocumentsLocation);
  return FCartellaDocumentiUtente;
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

QString TCartelleSpeciali::NomeUtente() const {
  const passwd* entry = getpwuid(geteuid());
  return entry && entry->pw_name ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

QString TCartelleSpeciali::GetCommonDllName(const QString& DllName) const {
  const QString folder = BRVCommonDll();
  if (!folder.isEmpty() && QFileInfo(folder + DllName).isFile()) return folder + DllName;
  return DllName;
}

QString TCartelleSpeciali::NomeFileTemporaneo(const QString& Prefisso, const QString& SubPath) const {
  return CreateUnique(TemporaryFolder(Temp(), SubPath), Prefisso, [](const QByteArray& path) {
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

TCartelleSpeciali& CartelleSpeciali() {
  static TCartelleSpeciali instance;
  return instance;
}
