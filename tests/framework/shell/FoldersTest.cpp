/*
 * Runs the folder lookups and the temporary-name calls against real directories, then checks
 * results on disk as well as the returned strings. Every test gets a fresh temporary directory
 * published through TMPDIR and its own registry scope, so a machine setting written by one test is
 * not meant to reach the next. Two conventions recur: folder names end in a slash, and a request
 * that cannot be met gives an empty string.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "framework/shell/XFolders.h"
#include "framework/shell/XRegistryStore.h"
#include "ShellTestSupport.h"

namespace {

class FoldersTest : public ::testing::Test {
 protected:
  // Order matters: tmpdir is initialised from temp's path, so temp must come first. Destruction
  // runs in reverse, which lets the environment guard go before the directory it names.
  QTemporaryDir temp;
  shelltest::ScopedEnv tmpdir{"TMPDIR", QFile::encodeName(temp.path())};
  shelltest::ScopedRegistry registry;
  TCartelleSpeciali folders;

  // Canonical, because the system's temporary path may pass through a symbolic link; both sides of
  // the comparisons are resolved the same way.
  QString TempRoot() const { return QDir(temp.path()).canonicalPath() + "/"; }
};

TEST_F(FoldersTest, CommonLibraryNameFollowsTheMachineSetting) {
  QTemporaryDir libs;
  QFile(libs.filePath("present.so")).open(QIODevice::WriteOnly);

  EXPECT_EQ(folders.GetCommonDllName("present.so"), "present.so") << "no DllPath value";

  ASSERT_TRUE(WriteRegistryString(TRegistryRoot::LocalMachine, "Software\\Brevanta\\Common", "DllPath", libs.path()));
  EXPECT_EQ(folders.BRVCommonDll(), libs.path() + "/");
  EXPECT_EQ(folders.GetCommonDllName("present.so"), libs.path() + "/present.so");
  // A file absent from the configured folder gives the bare name back, not a path that leads
  // nowhere.
  EXPECT_EQ(folders.GetCommonDllName("absent.so"), "absent.so");

  // The user's store is another store: a user cannot redirect the machine's libraries.
  ASSERT_TRUE(WriteRegistryString(TRegistryRoot::LocalMachine, "Software\\Brevanta\\Common", "DllPath", ""));
  ASSERT_TRUE(WriteRegistryString(TRegistryRoot::CurrentUser, "Software\\Brevanta\\Common", "DllPath", libs.path()));
  // The machine value had to be blanked first: left in place, it would still produce the full path
  // and hide whether the user's value is ignored.
  EXPECT_EQ(folders.GetCommonDllName("present.so"), "present.so");
}

TEST_F(FoldersTest, TemporaryFileGoesInTheFolderItIsAskedFor) {
  ASSERT_TRUE(QDir(temp.path()).mkpath("sub/deeper"));
  QTemporaryDir elsewhere;
  const QString elsewhereRoot = QDir(elsewhere.path()).canonicalPath();

  // A relative subPath is resolved under TMPDIR, an absolute one replaces it, and backslashes
  // count as separators in both. A folder that does not exist is not created.
  struct Case {
    QString subPath;
    QString folder;  // empty: the call fails
  } cases[] = {
      {"", TempRoot()},
      {"sub", TempRoot() + "sub/"},
      {"sub\\deeper\\", TempRoot() + "sub/deeper/"},
      {elsewhereRoot, elsewhereRoot + "/"},
      {QString(elsewhereRoot).replace('/', '\\'), elsewhereRoot + "/"},
      {"missing", ""},
  };
  for (const Case& c : cases) {
    const QString name = folders.NomeFileTemporaneo("Export", c.subPath);
    if (c.folder.isEmpty()) {
      EXPECT_EQ(name, "") << c.subPath.toStdString();
      continue;
    }
    const QFileInfo info(name);
    EXPECT_EQ(QDir(info.path()).canonicalPath() + "/", c.folder) << c.subPath.toStdString();
    EXPECT_TRUE(info.isFile() && info.size() == 0) << name.toStdString();
    // The prefix is cut to three characters: "Export" becomes "Exp".
    EXPECT_TRUE(info.fileName().startsWith("Exp")) << name.toStdString();
    EXPECT_TRUE(info.fileName().endsWith(".tmp")) << name.toStdString();
    EXPECT_EQ(info.permissions() & (QFile::ReadOther | QFile::ReadGroup), 0) << "readable by the owner only";
  }
}

TEST_F(FoldersTest, TwoTemporaryNamesDifferAndBothExist) {
  const QString a = folders.NomeFileTemporaneo("ab", "");
  const QString b = folders.NomeFileTemporaneo("ab", "");
  // The first file already exists when the second call is made, so its name is taken.
  EXPECT_NE(a, b);
  EXPECT_TRUE(QFileInfo(a).isFile());
  EXPECT_TRUE(QFileInfo(b).isFile());
}

TEST_F(FoldersTest, TemporaryFolderIsAFolderOfTheOwnerOnly) {
  const QString name = folders.NomeCartellaTemporanea("Rep", "");
  ASSERT_FALSE(name.isEmpty());
  EXPECT_TRUE(QFileInfo(name).isDir());
  struct stat st {};
  ASSERT_EQ(stat(QFile::encodeName(name).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  EXPECT_EQ(folders.NomeCartellaTemporanea("Rep", "missing"), "");
}

TEST_F(FoldersTest, DocumentsFolderIsFetchedAgainWhenItDisappears) {
  QTemporaryDir mine;
  folders.SetCartellaDocumentiUtente(mine.path() + "/");
  EXPECT_EQ(folders.Docs(), mine.path() + "/");
  // The cached path now points nowhere; Docs() must notice this on the next call and not repeat
  // the stale value.
  mine.remove();
  EXPECT_NE(folders.Docs(), mine.path() + "/");
  EXPECT_TRUE(folders.Docs().endsWith('/'));
}

TEST_F(FoldersTest, NamesAndFoldersOfTheMachine) {
  EXPECT_FALSE(folders.NomeComputer().isEmpty());
  EXPECT_FALSE(folders.NomeUtente().isEmpty());
  EXPECT_EQ(folders.Temp(), QDir::tempPath() + "/");
  for (const QString& f :
       {folders.System(), folders.Windows(), folders.DocsComuni(), folders.Programmi(), folders.ProgrammiComuni(),
        folders.ApplData(), folders.ApplDataComune(), folders.ApplDataLocale()})
    EXPECT_TRUE(f.isEmpty() || f.endsWith('/')) << f.toStdString();
  EXPECT_EQ(&CartelleSpeciali(), &CartelleSpeciali());
}

}  // namespace
