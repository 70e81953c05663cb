#include "framework/shell/WorkDatabaseFile.h"

#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XSchema.h"
#include "framework/shell/XFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The files SQLite keeps beside a database.
const char* const kSideFiles[] = {"-journal", "-wal", "-shm"};

bool removeIfPresent(const QString& path) { return !QFileInfo::exists(path) || QFile::remove(path); }

}  // namespace

QString NomeFileDBTemp(const QString& programName, int n) {
  if (n <= 1) return programName + QStringLiteral(".TempDB");
  return QStringLiteral("%1.%2.TempDB").arg(programName).arg(n);
}

XWorkDatabaseFile::~XWorkDatabaseFile() { Release(); }

void XWorkDatabaseFile::Acquire(const QString& folder, const QString& programName) {
  if (Held()) return;
  if (folder.isEmpty()) throw XException(QStringLiteral("Cartella del database temporaneo non indicata!"));
  // Another local user must not be able to take the names, lock them or
  // swap the work file: the folder is the user's alone.
  QString why;
  if (!PreparaCartellaUtente(folder, &why)) {
    throw XException(
        QStringLiteral("La cartella del database temporaneo \"%1\" non è utilizzabile: %2. Impossibile proseguire")
            .arg(folder, why));
  }
  const QDir dir(folder);
  for (int n = 1; n <= kMaxWorkDatabaseFiles; ++n) {
    const QString path = QDir::cleanPath(dir.absoluteFilePath(NomeFileDBTemp(programName, n)));
    const QByteArray lock = QFile::encodeName(path + QStringLiteral(".lock"));
    const int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      throw XException(QStringLiteral("Impossibile bloccare il database temporaneo \"%1\": %2")
                           .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      path_ = path;
      return;
    }
    ::close(fd);  // another copy works on this one
  }
  throw XException(QStringLiteral("Tutti i database temporanei della cartella \"%1\" sono in uso da altre copie del "
                                  "programma. Impossibile proseguire")
                       .arg(folder));
}

bool XWorkDatabaseFile::RipristinaDaModello(const QString& templatePath, QString* error) {
  if (!Held()) {
    if (error) *error = QStringLiteral("Nessun database temporaneo in uso");
    return false;
  }
  auto fail = [&](const QString& reason) {
    // Better an empty work database than the last run's tables.
    QFile::remove(path_);
    for (const char* side : kSideFiles) removeIfPresent(path_ + QLatin1String(side));
    if (error) *error = reason;
    return false;
  };
  if (!QFileInfo(templatePath).isFile()) {
    return fail(QStringLiteral("Il modello \"%1\" del database temporaneo non esiste").arg(templatePath));
  }
  // Copied beside the work file and renamed over it, so the work file is
  // always either the old one or a whole copy.
  const QString fresh = path_ + QStringLiteral(".new");
  removeIfPresent(fresh);
  if (!QFile::copy(templatePath, fresh)) {
    removeIfPresent(fresh);
    return fail(QStringLiteral("Impossibile copiare il modello \"%1\" in \"%2\"").arg(templatePath, fresh));
  }
  QFile::setPermissions(fresh, QFile::ReadOwner | QFile::WriteOwner);
  for (const char* side : kSideFiles) {
    if (!removeIfPresent(path_ + QLatin1String(side))) {
      removeIfPresent(fresh);
      return fail(QStringLiteral("Impossibile eliminare \"%1\"").arg(path_ + QLatin1String(side)));
    }
  }
  if (std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path_).constData()) != 0) {
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    removeIfPresent(fresh);
    return fail(QStringLiteral("Impossibile sostituire \"%1\": %2").arg(path_, reason));
  }
  return true;
}

void XWorkDatabaseFile::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_.clear();
}

void CreaModelloDBTemp(const QString& file, const QString& dictionaryFolder) {
  if (QFileInfo::exists(file)) throw XException(QStringLiteral("Il file %1 esiste già: nessuna modifica.").arg(file));
  try {
    TXDatabase db;
    db.SetTipoDataBase(tdbLocale);
    db.SetParams({QStringLiteral("DataBase=") + file});
    db.SetPathDizionario(dictionaryFolder);
    db.Open();
    CreaSchemaDizionario(db, QString::fromLatin1(kSchemaLocale));
    // Writes the file's header even without tables: a copy is then a real
    // database file from its first byte.
    db.ExecSQL(QStringLiteral("PRAGMA user_version = 1"));
    db.Close();
    // Every user of the programs copies it (it holds no data).
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
  } catch (...) {
    QFile::remove(file);
    for (const char* side : kSideFiles) QFile::remove(file + QLatin1String(side));
    throw;
  }
}
