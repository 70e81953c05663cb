// One main for every test program: a QApplication on the offscreen platform,
// so that widget code can be tested headless, and GoogleTest.
#include "support/DatabaseTemplates.h"
#include "support/NoSyncSqlite.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
  tavotest::InstallNoSyncSqlite();
  QApplication app(argc, argv);
  // A run that only builds the named database templates (ctest's set-up fixture of the program).
  for (int i = 1; i < argc; ++i) {
    const QByteArray arg(argv[i]);
    if (arg.startsWith("--tavo-build-templates=")) return tavotest::BuildTemplates(QString::fromUtf8(arg.mid(23)));
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
