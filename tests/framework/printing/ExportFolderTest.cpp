// The export form of the preview and the print-to dialog use the documents
// folder, which a fresh account lacks: it is made private to
// the user, or the home folder stands in when it cannot be made.

#include "framework/printing/XPrintExport.h"
#include "framework/printing/XReport.h"
#include "framework/printing/XStampaSuDialog.h"
#include "framework/shell/XFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

class ExportFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedHome = qgetenv("HOME");
    savedConfig = qgetenv("XDG_CONFIG_HOME");
    savedDocs = CartelleSpeciali().CartellaDocumentiUtente();
    qputenv("HOME", home.path().toLocal8Bit());
    qunsetenv("XDG_CONFIG_HOME");
    CartelleSpeciali().SetCartellaDocumentiUtente(QString());
    documents = home.path() + "/Documents";
  }
  void TearDown() override {
    CartelleSpeciali().SetCartellaDocumentiUtente(savedDocs);
    qputenv("HOME", savedHome);
    if (!savedConfig.isEmpty()) qputenv("XDG_CONFIG_HOME", savedConfig);
  }
  // The print-to dialog's proposed file.
  static QString Proposta() {
    QObject owner;
    auto* report = new TXReport(&owner);
    report->PrinterSetup.DocumentName = "Elenco agenti";
    TXStampaSu s;
    s.Report = report;
    TfXStampaSu dlg(s);
    dlg.PreparaDialogo(false);
    return dlg.edFile->text();
  }
  QTemporaryDir home;
  QByteArray savedHome, savedConfig;
  QString savedDocs, documents;
};

TEST_F(ExportFolderTest, BothFormsUseTheDocumentsFolderMadeIfMissing) {
  struct stat st {};
  // The export form of the preview makes the folder as it opens.
  ASSERT_FALSE(QFileInfo::exists(documents));
  { TFXPrintExport form(nullptr); }
  ASSERT_EQ(stat(QFile::encodeName(documents).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // The print-to dialog proposes its file there, making it again when missing.
  ASSERT_TRUE(QDir(documents).removeRecursively());
  const QString p = Proposta();
  EXPECT_TRUE(p.startsWith(documents + "/Elenco agenti.")) << p.toStdString();
  ASSERT_EQ(stat(QFile::encodeName(documents).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A file where the folder should be: the home folder.
  ASSERT_TRUE(QDir(documents).removeRecursively());
  QFile blocker(documents);
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const QString h = Proposta();
  EXPECT_TRUE(h.startsWith(home.path() + "/Elenco agenti.")) << h.toStdString();
}

}  // namespace
