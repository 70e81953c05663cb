#include <QFileInfo>
#include <QSettings>
#include <gtest/gtest.h>

#include "framework/shell/XRegistryStore.h"
#include "ShellTestSupport.h"

namespace {

TEST(RegistryStore, KeysAndNamesIgnoreCaseAndRootsStayApart) {
  shelltest::ScopedRegistry registry;
  EXPECT_FALSE(ReadRegistryString(TRegistryRoot::CurrentUser, "\\SOFTWARE\\Brevanta\\ZT4\\Preferenze", "ScaleForm"));
  ASSERT_TRUE(WriteRegistryString(TRegistryRoot::CurrentUser, "\\SOFTWARE\\Brevanta\\ZT4\\Preferenze", "ScaleForm", "125"));
  EXPECT_EQ(ReadRegistryString(TRegistryRoot::CurrentUser, "software\\brevanta\\zt4\\PREFERENZE\\", "scaleform"), "125");
  EXPECT_FALSE(ReadRegistryString(TRegistryRoot::LocalMachine, "\\SOFTWARE\\Brevanta\\ZT4\\Preferenze", "ScaleForm"));

  // Writing with another spelling updates the one value.
  ASSERT_TRUE(WriteRegistryString(TRegistryRoot::CurrentUser, "\\software\\BREVANTA\\zt4\\preferenze", "SCALEFORM", "150"));
  EXPECT_EQ(ReadRegistryString(TRegistryRoot::CurrentUser, "\\SOFTWARE\\Brevanta\\ZT4\\Preferenze", "ScaleForm"), "150");

  // A value with backslashes and commas comes back as written.
  ASSERT_TRUE(WriteRegistryString(TRegistryRoot::CurrentUser, "\\SOFTWARE\\X", "Path", "C:\\a,b\\c"));
  EXPECT_EQ(ReadRegistryString(TRegistryRoot::CurrentUser, "\\SOFTWARE\\X", "Path"), "C:\\a,b\\c");

  const QString file = QSettings(QSettings::IniFormat, QSettings::UserScope, "Brevanta", "Registry").fileName();
  EXPECT_EQ(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0) << file.toStdString();
}

}  // namespace
