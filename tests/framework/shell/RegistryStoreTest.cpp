#include <QFileInfo>
#include <QSettings>
#include <gtest/gtest.h>

#include "framework/shell/XRegistryStore.h"
#include "ShellTestSupport.h"

namespace {

TEST(RegistryStore, KeysAndNamesIgnoreCaseAndRootsStayApart) {
  shelltest::ScopedRegistry registry;
  EXPECT_FALSE(ReadRegistryString(TRegistryRoot::CurrentUser, "\\SOFTWARE\\Brevanta\\ZT4\\Preferenze", "ScaleForm"));
  ASSERT_TRUE(
      WriteRegistryString(TRegistryRoot::CurrentUser, "\\SOFTWARE\\Brevanta\\ZT4\\Preferenze", "ScaleForm", "125"));
  EXPECT_EQ(ReadRegistryString(TRegistryRoot::CurrentUser, "software\\brevanta\\zt4\\PREFERENZE\\", "scaleform"),
            "125");
  EXPECT_FALSE(ReadRegistryString(TRegistryRoot::LocalMachine, "\\SOFTWARE\\Brevanta\\ZT4\\Preferenze", "ScaleForm"));

  // Writing with another spelling updates the one value.
  ASSERT_TRUE(
      WriteRegistryString(TRegistryRoot::CurrentUser, "\\software\\BREVANTA\\zt4\\preferenze", "SCALEFORM", "150"));
  EXPECT_EQ(ReadRegistryString(TRegistryRoot::CurrentUser, "\\SOFTWARE\\Brevanta\\ZT4\\Preferenze", "ScaleForm"),
            "150");

  // A value with backslashes and commas comes back as written.
  ASSERT_TRUE(WriteRegistryString(TRegistryRoot::CurrentUser, "\\SOFTWARE\\X", "Path", "C:\\a,b\\c"));
  EXPECT_EQ(ReadRegistryString(TRegistryRoot::CurrentUser, "\\SOFTWARE\\X", "Path"), "C:\\a,b\\c");

  const QString file = QSettings(QSettings::IniFormat, QSettings::UserScope, "Brevanta", "Registry").fileName();
  EXPECT_EQ(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0) << file.toStdString();
}

// The test main's own stores: a case that forgets to redirect them writes
// into the run's folder, never into the machine's or the user's settings.
TEST(RegistryStore, TheRunsStoresLieInItsOwnFolder) {
  const QString tmp = QString::fromLocal8Bit(qgetenv("TMPDIR"));
  ASSERT_FALSE(tmp.isEmpty());
  const QString run = QFileInfo(tmp).absolutePath();
  for (const auto scope : {QSettings::SystemScope, QSettings::UserScope}) {
    const QString file = QSettings(QSettings::IniFormat, scope, "Brevanta", "Registry").fileName();
    EXPECT_TRUE(file.startsWith(run + u'/')) << file.toStdString();
    EXPECT_FALSE(file.startsWith("/etc/")) << file.toStdString();
  }
  EXPECT_TRUE(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_DIRS")).startsWith(run + u'/'));
}

}  // namespace
