// The documents folder of a fresh account: made private to the user, or the
// home folder when it cannot be made.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "framework/shell/XFolders.h"

namespace {

class DocumentsFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedHome = qgetenv("HOME");
    savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    qunsetenv("XDG_CONFIG_HOME");
  }
  void TearDown() override {
    qputenv("HOME", savedHome);
    if (!savedConfig.isEmpty()) qputenv("XDG_CONFIG_HOME", savedConfig);
  }
  QTemporaryDir home;
  QByteArray savedHome, savedConfig;
};

TEST_F(DocumentsFolderTest, MissingFolderIsMadeOrTheHomeFolderAnswers) {
  const QString documents = home.path() + "/Documents";
  ASSERT_FALSE(QFileInfo::exists(documents));
  TCartelleSpeciali folders;
  EXPECT_EQ(folders.Docs(), documents + "/");
  struct stat st {};
  ASSERT_EQ(stat(QFile::encodeName(documents).constData(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // An existing folder is answered as it is.
  ASSERT_EQ(chmod(QFile::encodeName(documents).constData(), 0755), 0);
  EXPECT_EQ(folders.Docs(), documents + "/");
  ASSERT_EQ(stat(QFile::encodeName(documents).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  // A file in its place: the home folder.
  ASSERT_TRUE(QDir(documents).removeRecursively());
  QFile blocker(documents);
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  EXPECT_EQ(folders.Docs(), home.path() + "/");
}

}  // namespace
