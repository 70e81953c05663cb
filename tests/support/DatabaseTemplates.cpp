#include "support/DatabaseTemplates.h"

#include "framework/data/XErrors.h"
#include "support/AdminConnection.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <vector>
#include <filesystem>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavotest {

namespace {

// Bumped when the layout of a template changes.
constexpr const char* kFormat = "tavo-template-2";

QString env(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

// The identity of a built file: a relink gives a new one.
QByteArray fileIdentity(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return QByteArrayLiteral("missing:") + path.toUtf8();
  return QStringLiteral("%1:%2:%3:%4.%5")
      .arg(path)
      .arg(qulonglong(st.st_ino))
      .arg(qlonglong(st.st_size))
      .arg(qlonglong(st.st_mtim.tv_sec))
      .arg(qlonglong(st.st_mtim.tv_nsec))
      .toUtf8();
}

// The files under `root` (or `root` itself), sorted.
QStringList sourceFiles(const QString& base, const QString& root) {
  const QString full = QDir(base).filePath(root);
  QStringList files;
  if (QFileInfo(full).isFile()) {
    files << full;
  } else {
    QDirIterator it(full, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Every file under `root`, by relative path and content.
void addSources(QCryptographicHash& hash, const QString& base, const QString& root, const QStringList& files) {
  hash.addData(QByteArrayLiteral("source\0") + root.toUtf8() + '\0' + QByteArray::number(files.size()) + '\0');
  for (const QString& file : files) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) throw XException(QStringLiteral("Impossibile leggere ") + file);
    const QByteArray content = f.readAll();
    hash.addData(QDir(base).relativeFilePath(file).toUtf8() + '\0' + QByteArray::number(content.size()) + '\0');
    hash.addData(content);
  }
}

// What the file system says of a file: any write to it gives a new change
// time (which no tool sets back), a replacement a new inode.
QByteArray fileStatus(const QString& path, qint64* changedMs) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return QByteArrayLiteral("missing:") + path.toUtf8();
  *changedMs = std::max<qint64>(*changedMs, qint64(st.st_ctim.tv_sec) * 1000 + st.st_ctim.tv_nsec / 1000000);
  return QStringLiteral("%1:%2:%3:%4:%5.%6:%7.%8")
      .arg(path)
      .arg(qulonglong(st.st_dev))
      .arg(qulonglong(st.st_ino))
      .arg(qlonglong(st.st_size))
      .arg(qlonglong(st.st_mtim.tv_sec))
      .arg(qlonglong(st.st_mtim.tv_nsec))
      .arg(qlonglong(st.st_ctim.tv_sec))
      .arg(qlonglong(st.st_ctim.tv_nsec))
      .toUtf8();
}

QMutex digestMutex;
QHash<QString, QByteArray> knownDigests;  // source folders -> digest

// The digest of the content of the source folders. Reading them all is the
// larger part of a short case, so the digest is kept in the cache folder
// under the status of every file (paths, sizes, inodes, change times): an
// edit, a new or a removed file gives a new status and the content is read
// again. A status with a file changed in the last seconds is not recorded:
// two writes within one tick of the file system's clock would share a change
// time (TAVO_TEMPLATE_SETTLE_MS gives that margin in milliseconds, for a test
// that records its own edits). Per process the digest is computed once for
// all recipes on the same folders.
QByteArray sourcesDigest(const QString& base, QStringList sources) {
  sources.sort();
  const QString id = base + QLatin1Char('\n') + sources.join(QLatin1Char('\n'));
  QMutexLocker lock(&digestMutex);
  if (auto it = knownDigests.constFind(id); it != knownDigests.constEnd()) return *it;
  qint64 lastChangeMs = 0;

  QList<QStringList> files;
  QCryptographicHash status(QCryptographicHash::Sha256);
  status.addData(QByteArray(kFormat) + '\0' + id.toUtf8() + '\0');
  for (const QString& source : sources) {
    files << sourceFiles(base, source);
    status.addData(QByteArrayLiteral("source\0") + source.toUtf8() + '\0' + QByteArray::number(files.last().size()) +
                   '\0');
    for (const QString& file : files.last()) status.addData(fileStatus(file, &lastChangeMs) + '\0');
  }
  const QString record =
      QDir(TemplateCacheDir()).filePath(QStringLiteral(".sources-") + QString::fromLatin1(status.result().toHex()));
  QByteArray digest;
  if (QFile f(record); f.open(QIODevice::ReadOnly)) digest = f.readAll().trimmed();
  if (digest.size() != 64) {
    QCryptographicHash content(QCryptographicHash::Sha256);
    for (int i = 0; i < sources.size(); ++i) addSources(content, base, sources[i], files[i]);
    digest = content.result().toHex();
    // Written aside and renamed: a reader sees the whole digest or none.
    bool customSettle = false;
    const int settleMs = qEnvironmentVariableIntValue("TAVO_TEMPLATE_SETTLE_MS", &customSettle);
    const bool settled = QDateTime::currentMSecsSinceEpoch() - lastChangeMs > (customSettle ? settleMs : 3000);
    const QString staging = record + QLatin1Char('.') + QUuid::createUuid().toString(QUuid::Id128).left(12);
    QFile out(staging);
    if (settled && out.open(QIODevice::WriteOnly) && out.write(digest) == digest.size() && (out.close(), true)) {
      ::rename(QFile::encodeName(staging).constData(), QFile::encodeName(record).constData());
    }
    QFile::remove(staging);
    // Records of statuses long gone.
    const QDateTime limit = QDateTime::currentDateTime().addDays(-1);
    for (const QFileInfo& old :
         QDir(TemplateCacheDir()).entryInfoList({QStringLiteral(".sources-*")}, QDir::Files | QDir::Hidden)) {
      if (old.lastModified() < limit) QFile::remove(old.absoluteFilePath());
    }
  }
  knownDigests.insert(id, digest);
  return digest;
}

// A plain copy of a file, replacing the target.
bool copyFile(const QString& from, const QString& to) {
  std::error_code error;
  return std::filesystem::copy_file(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(),
                                    std::filesystem::copy_options::overwrite_existing, error) &&
         !error;
}

// `durable`: each copy reaches the disk (QFile's copy waits for it), for a
// template published for later runs; a case's own copy needs no such wait.
void copyTree(const QString& from, const QString& to, bool durable = false) {
  QDir().mkpath(to);
  QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    const QString target = QDir(to).filePath(QDir(from).relativeFilePath(file));
    QDir().mkpath(QFileInfo(target).absolutePath());
    if (durable) QFile::remove(target);
    if (!(durable ? QFile::copy(file, target) : copyFile(file, target)))
      throw XException(QStringLiteral("Impossibile copiare ") + file + " in " + target);
  }
}

// An exclusive lock on a file, held until the object goes (or the process dies).
class FileLock {
 public:
  explicit FileLock(const QString& path) {
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) throw XException(QStringLiteral("Impossibile bloccare ") + path);
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

// Statements on the PostgreSQL server's maintenance database.
class Admin {
 public:
  bool Exists(const QString& database) {
    bool found = false;
    QString error;
    const bool ok = WithAdminConnection(
        [&](QSqlDatabase& c, QString* e) {
          QSqlQuery q(c);
          q.prepare(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"));
          q.addBindValue(database);
          if (!q.exec()) {
            if (e) *e = q.lastError().text();
            return false;
          }
          found = q.next();
          return true;
        },
        &error);
    if (!ok) throw XException(QStringLiteral("PostgreSQL: ") + error);
    return found;
  }
  void Exec(const QString& sql) {
    QString error;
    const bool ok = WithAdminConnection(
        [&](QSqlDatabase& c, QString* e) {
          QSqlQuery q(c);
          if (q.exec(sql)) return true;
          if (e) *e = q.lastError().text();
          return false;
        },
        &error);
    if (!ok) throw XException(QStringLiteral("PostgreSQL: ") + error + " (" + sql + ")");
  }
};

// Removes the folders of earlier keys of the same recipe, once they are an
// hour old (a process of a run still going may be copying a recent one).
void removeOldFolders(const QString& cache, const QString& prefix, const QString& keep) {
  const QDateTime limit = QDateTime::currentDateTime().addSecs(-3600);
  for (const QFileInfo& info :
       QDir(cache).entryInfoList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot)) {
    if (info.fileName() != keep && info.lastModified() < limit) QDir(info.absoluteFilePath()).removeRecursively();
  }
}

// Copies the files a build left in its scratch folder into a staging folder
// and publishes it under `final` by rename (replacing a leftover there).
void publishFolder(const QString& scratchFolder, const QString& cache, const QString& final) {
  const QString staging = QDir(cache).filePath(QStringLiteral(".") + final + QLatin1Char('.') +
                                               QUuid::createUuid().toString(QUuid::Id128).left(12));
  copyTree(scratchFolder, staging, true);
  const QString target = QDir(cache).filePath(final);
  if (QFileInfo::exists(target)) QDir(target).removeRecursively();
  if (::rename(QFile::encodeName(staging).constData(), QFile::encodeName(target).constData()) != 0) {
    QDir(staging).removeRecursively();
    throw XException(QStringLiteral("Impossibile pubblicare il modello ") + target);
  }
}

QString folderName(Backend backend, const DatabaseTemplate& recipe, const QString& key) {
  return recipe.name + (backend == Backend::SQLite ? QStringLiteral("-sqlite-") : QStringLiteral("-pg-")) + key;
}

QString postgresName(const QString& key) { return QStringLiteral("tavo_tpl_") + key.left(40); }

// Builds a template into a scratch of its own and publishes it. Runs under the lock.
void buildTemplate(Backend backend, const DatabaseTemplate& recipe, const QString& key) {
  const QString cache = TemplateCacheDir();
  auto scratch = CreateScratch(backend);
  if (!scratch) throw XException(QStringLiteral("Impossibile creare il database del modello ") + recipe.name);
  recipe.build(*scratch);
  const QString folder = folderName(backend, recipe, key);
  if (backend == Backend::SQLite) {
    publishFolder(scratch->folder, cache, folder);
  } else {
    publishFolder(scratch->folder, cache, folder);
    // The build's sessions have ended; the server waits for their backends to go.
    Admin admin;
    admin.Exec(QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(scratch->database, postgresName(key)));
    scratch->database.clear();  // published, no longer the scratch object's to drop
  }
  removeOldFolders(
      cache, recipe.name + (backend == Backend::SQLite ? QStringLiteral("-sqlite-") : QStringLiteral("-pg-")), folder);
}

// Templates this process knows to be published.
QMutex knownMutex;
QHash<QString, QString> knownKeys;  // recipe and backend -> key
QSet<QString> published;            // keys

bool isPublished(Backend backend, const QString& key, const QString& folder) {
  if (backend == Backend::SQLite) return QFileInfo(QDir(TemplateCacheDir()).filePath(folder)).isDir();
  if (!QFileInfo(QDir(TemplateCacheDir()).filePath(folder)).isDir()) return false;
  Admin admin;
  return admin.Exists(postgresName(key));
}

// Makes sure the template is published; answers its key.
QString ensureTemplate(Backend backend, const DatabaseTemplate& recipe) {
  const QString key = TemplateKey(backend, recipe);
  const QString folder = folderName(backend, recipe, key);
  {
    QMutexLocker lock(&knownMutex);
    if (published.contains(folder)) return key;
  }
  if (!isPublished(backend, key, folder)) {
    QString lockName = folder;
    if (backend == Backend::PostgreSQL) lockName += QLatin1Char('-') + env("TAVO_PG_PORT");
    FileLock lock(QDir(TemplateCacheDir()).filePath(QStringLiteral(".") + lockName + QStringLiteral(".lock")));
    if (!isPublished(backend, key, folder)) buildTemplate(backend, recipe, key);
  }
  QMutexLocker lock(&knownMutex);
  published.insert(folder);
  return key;
}

QMutex registryMutex;
std::vector<TemplateRecipe>& registry() {
  static std::vector<TemplateRecipe> recipes;
  return recipes;
}

}  // namespace

TemplateRegistration::TemplateRegistration(TemplateRecipe recipe) {
  QMutexLocker lock(&registryMutex);
  // A recipe in a header registers once per unit that includes it.
  if (std::find(registry().begin(), registry().end(), recipe) == registry().end()) registry().push_back(recipe);
}

int BuildTemplates(const QString& names) {
  std::vector<TemplateRecipe> recipes;
  {
    QMutexLocker lock(&registryMutex);
    recipes = registry();
  }
  int status = 0;
  for (const QString& name : names.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const auto found =
        std::find_if(recipes.begin(), recipes.end(), [&](TemplateRecipe r) { return r().name == name.trimmed(); });
    if (found == recipes.end()) {
      std::fprintf(stderr, "Modello di database sconosciuto: %s\n", qPrintable(name.trimmed()));
      status = 1;
      continue;
    }
    for (Backend backend : {Backend::SQLite, Backend::PostgreSQL}) {
      if (backend == Backend::PostgreSQL && !PostgresAvailable()) continue;
      try {
        ensureTemplate(backend, (*found)());
      } catch (const XException& e) {
        std::fprintf(stderr, "Modello %s (%s): %s\n", qPrintable(name), BackendName(backend).c_str(),
                     qPrintable(e.Message()));
        status = 1;
      }
    }
  }
  return status;
}

QStringList CompanySources() {
  return {QStringLiteral("dictionary"), QStringLiteral("demo"), QStringLiteral("sql"), QStringLiteral("custom")};
}

QString TemplateCacheDir() {
  static const QString dir = [] {
    QString d = env("TAVO_TEMPLATE_DIR");
    if (d.isEmpty()) d = QCoreApplication::applicationDirPath() + QStringLiteral("/test-templates");
    QDir().mkpath(d);
    QFile::setPermissions(d, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return d;
  }();
  return dir;
}

void ForgetTemplateKeys() {
  {
    QMutexLocker lock(&knownMutex);
    knownKeys.clear();
  }
  QMutexLocker lock(&digestMutex);
  knownDigests.clear();
}

QString TemplateKey(Backend backend, const DatabaseTemplate& recipe) {
  const QString id = SourceDir() + QLatin1Char('/') + recipe.name + QLatin1Char('/') +
                     QString::fromStdString(BackendName(backend)) + QLatin1Char('/') + recipe.extraKey;
  {
    QMutexLocker lock(&knownMutex);
    auto it = knownKeys.constFind(id);
    if (it != knownKeys.constEnd()) return *it;
  }
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(QByteArray(kFormat) + '\0' + id.toUtf8() + '\0');
  // The code that builds it: the test program, with the libraries linked
  // in; for a shared recipe the libraries that hold all of its code.
  if (recipe.shared) {
    for (const QString& library : QStringLiteral(TAVO_SHARED_TEMPLATE_CODE).split(QLatin1Char('|')))
      hash.addData(fileIdentity(library) + '\0');
  } else {
    hash.addData(fileIdentity(QCoreApplication::applicationFilePath()) + '\0');
  }
  hash.addData(sourcesDigest(SourceDir(), recipe.sources) + '\0');
  const QString key = QString::fromLatin1(hash.result().toHex().left(40));
  QMutexLocker lock(&knownMutex);
  knownKeys.insert(id, key);
  return key;
}

std::unique_ptr<ScratchDatabase> CreateScratchFromTemplate(Backend backend, const DatabaseTemplate& recipe) {
  if (backend == Backend::PostgreSQL && !PostgresAvailable()) return CreateScratch(backend);  // null, as it reports
  const QString key = ensureTemplate(backend, recipe);
  auto scratch = CreateScratch(backend, backend == Backend::PostgreSQL ? postgresName(key) : QString());
  if (!scratch) return scratch;
  copyTree(QDir(TemplateCacheDir()).filePath(folderName(backend, recipe, key)), scratch->folder);
  return scratch;
}

bool CopyTemplateDatabase(const ScratchDatabase& scratch, const DatabaseTemplate& recipe, const QString& from,
                          const QString& to) {
  if (scratch.backend != Backend::SQLite) return false;
  const QString main = scratch.filePath(to + QStringLiteral(".sqlite"));
  const QString counters = scratch.filePath(to + QStringLiteral(".contatori.sqlite"));
  if (QFileInfo::exists(main) || QFileInfo::exists(counters)) return false;
  const QString key = ensureTemplate(Backend::SQLite, recipe);
  const QDir source(QDir(TemplateCacheDir()).filePath(folderName(Backend::SQLite, recipe, key)));
  if (!copyFile(source.filePath(from + QStringLiteral(".sqlite")), main))
    throw XException(QStringLiteral("Il modello ") + recipe.name + QStringLiteral(" non ha il database ") + from);
  const QString fromCounters = source.filePath(from + QStringLiteral(".contatori.sqlite"));
  if (QFileInfo::exists(fromCounters) && !copyFile(fromCounters, counters))
    throw XException(QStringLiteral("Impossibile copiare ") + fromCounters);
  return true;
}

}  // namespace tavotest
