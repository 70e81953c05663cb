// One main for every test program: a QApplication on the offscreen platform,
// so that widget code can be tested headless, and GoogleTest.
#include "support/DatabaseTemplates.h"
#include "support/NoSyncSqlite.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

QString runBase() {
  const QString shm = QStringLiteral("/dev/shm");
  struct statvfs fs {};
  if (qEnvironmentVariableIsEmpty("TAVO_TEST_ON_DISK") && ::access("/dev/shm", W_OK) == 0 &&
      ::statvfs("/dev/shm", &fs) == 0 && quint64(fs.f_bavail) * fs.f_frsize > (quint64(2) << 30))
    return shm;
  return QDir::tempPath();
}

// What a run must leave as it found it: the machine's settings folder (an
// office machine's programs read their configuration there).
const char* const kMachineSettings = "/etc/xdg";

QString Snapshot(const QString& folder) {
  QStringList lines;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo f(it.next());
    lines << f.filePath() + u' ' + QString::number(f.size()) + u' ' +
                 QString::number(f.lastModified().toMSecsSinceEpoch()) + u' ' +
                 QString::number(int(f.permissions()), 16);
  }
  lines.sort();
  return lines.join(u'\n');
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The run's own runtime, temporary, cache and configuration folders: no test writes into
  // the real user's (children inherit them too). Removed at the end.
  // On a memory file system when there is room: every case copies its
  // databases into a scratch folder and removes it, and a disk's journal made
  // those files a good part of a short case.
  QTemporaryDir run(runBase() + QStringLiteral("/tavo-test-XXXXXX"));
  if (run.isValid()) {
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
      const QString folder = run.filePath(QString::fromLatin1(name).toLower());
      QDir().mkpath(folder);
      ::chmod(QFile::encodeName(folder).constData(), 0700);
      qputenv(name, QFile::encodeName(folder));
    }
  }
  // The settings too: the system scope (the machine's /etc/xdg store) and
  // the user's are the run's own, for this process and its children.
  const QString before = Snapshot(QString::fromLatin1(kMachineSettings));
  if (run.isValid()) {
    const QString user = run.filePath(QStringLiteral("config")), machine = run.filePath(QStringLiteral("xdg"));
    QDir().mkpath(user);
    QDir().mkpath(machine);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(user));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(machine));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, user);
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, machine);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, user);
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, machine);
  }
  tavotest::InstallNoSyncSqlite();
  QApplication app(argc, argv);
  // A run that only builds the named database templates (ctest's set-up fixture of the program).
  for (int i = 1; i < argc; ++i) {
    const QByteArray arg(argv[i]);
    if (arg.startsWith("--tavo-build-templates=")) return tavotest::BuildTemplates(QString::fromUtf8(arg.mid(23)));
  }
  ::testing::InitGoogleTest(&argc, argv);
  int result = RUN_ALL_TESTS();
  // On a machine of its own (CI=true) a change fails the run; on a shared
  // one another user's programs may write there meanwhile, so it is told only.
  if (Snapshot(QString::fromLatin1(kMachineSettings)) != before) {
    std::fprintf(stderr, "La prova ha cambiato %s: nessuna prova deve scrivere fuori dalla sua cartella.\n",
                 kMachineSettings);
    if (qgetenv("CI") == "true") result = 1;
  }
  return result;
}
