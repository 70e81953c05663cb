// Archiving and mailing after print: the documents of a run, the
// configuration files of a type (custom folder first, names without regard
// to case), one PDF per document under the temporary names, the overwrite
// question and the procedure registered by the test.
#include "framework/data/XErrors.h"
#include "framework/printing/XPrintDevices.h"
#include "framework/printing/XReport.h"
#include "framework/printing/XStampaArchDoc.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "support/TestLoginDatabase.h"
#include "tests/framework/printing/PdfCheck.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavotest;

namespace {

// Makes the missing folders first, because QFile::open does not create them. A failed ASSERT_TRUE
// returns from this helper only: the failure is recorded, but the calling test runs on.
void ScriviFile(const QString& file, const QByteArray& text = "x") {
  QDir().mkpath(QFileInfo(file).path());
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}

// Five pages, page n holding "Documento pagina n".
TXPageArchive CinquePagineDocumento() {
  TXPageArchive a;
  a.documentName = QStringLiteral("Fatture");
  for (int p = 1; p <= 5; ++p) {
    TXArchivePage page;
    TXDrawItem t;
    t.rect = QRectF(20, 20, 120, 8);
    t.text = QStringLiteral("Documento pagina %1").arg(p);
    page.items = {t};
    a.pages.push_back(page);
  }
  return a;
}

// Points the current user's Custom and Modelli folders into a temporary directory and puts the old
// ones back at the end. The destructor body runs before the members are destroyed, so the user's
// folders are restored before dir deletes its tree.
class Folders {
 public:
  Folders() {
    saved_ = UtenteCorrente().Cartelle;
    UtenteCorrente().Cartelle.Custom = dir.filePath("custom") + "/";
    UtenteCorrente().Cartelle.Modelli = dir.filePath("modelli") + "/";
  }
  ~Folders() { UtenteCorrente().Cartelle = saved_; }
  QTemporaryDir dir;

 private:
  TCartelle saved_;
};

TEST(StampaArchDocRules, DocumentsAndConfiguration) {
  TXStampaArchDoc arch;
  // AddDocumento returns the index of the new entry, here 0 and then 1. The blank sub-document is
  // stored as "0".
  EXPECT_EQ(arch.AddDocumento("F12", "  ", 1), 0);
  EXPECT_EQ(arch.AddDocumento("F13", "b", 3), 1);
  EXPECT_EQ(arch.GetDocByIndex(0)->IdSubDoc, "0");
  // The search ignores case, and an empty sub-document finds the entry stored as "0". F13 exists
  // only with "b", so with an empty one it gives -1.
  EXPECT_EQ(arch.FindDocumento("f12", ""), 0);
  EXPECT_EQ(arch.FindDocumento("F13", "B"), 1);
  EXPECT_EQ(arch.FindDocumento("F13", ""), -1);
  EXPECT_EQ(arch.GetDocByIndex(1)->PaginaInizio, 3);
  // The last page starts out equal to the first, so a document is one page long until PaginaFine
  // is raised.
  EXPECT_EQ(arch.GetDocByIndex(1)->PaginaFine, 3);
  EXPECT_THROW(arch.GetDocByIndex(2), XException);
  EXPECT_TRUE(arch.BaseNomeTmp().startsWith("TA"));
  EXPECT_EQ(arch.BaseNomeTmp().size(), 14);
  arch.Clear();
  EXPECT_EQ(arch.Count(), 0);

  Folders folders;
  // The procedure sits in a slot shared by the whole process, so it is kept here and put back at
  // the end of the test.
  const auto savedProc = ArchiviazioneDocumenti();
  ArchiviazioneDocumenti() = nullptr;
  // No procedure: switching on with no type checks nothing, the type then fails.
  arch.SetAttivoValue(true);
  EXPECT_TRUE(arch.Attivo());
  // A try block instead of EXPECT_THROW, because the text of the message is checked too; FAIL() is
  // reached only if nothing was thrown.
  try {
    arch.SetTipoDocumento("Fatture");
    FAIL();
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), "Funzione di archiviazione documenti non definita.");
  }
  // An empty procedure is enough to pass the first check, so the missing configuration file
  // becomes the error. The message names the path under the models folder, not the custom one.
  ArchiviazioneDocumenti() = [](TXStampaArchDoc&) {};
  try {
    arch.SetTipoDocumento("Fatture");
    FAIL();
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), "File di configurazione non esistente per il tipo di documento: \r\r" +
                               folders.dir.filePath("modelli/Archiviazione/Fennoro/Fatture.cfg"));
  }
  // Folders and file are written in another case than the path in the message above. NomeFileCfg
  // must return the name as it is on disk.
  const QString modelli = folders.dir.filePath("modelli/ARCHIVIAZIONE/fennoro/FATTURE.CFG");
  ScriviFile(modelli);
  arch.SetTipoDocumento("Fatture");
  EXPECT_EQ(arch.NomeFileCfg(), modelli);
  const QString custom = folders.dir.filePath("custom/archiviazione/fatture.cfg");
  ScriviFile(custom);
  // Switching on again repeats the search: the type is not set a second time, yet the result moves
  // from the models file to the custom one, which has no "fennoro" level.
  arch.SetAttivoValue(true);
  EXPECT_EQ(arch.NomeFileCfg(), custom);  // the custom folder wins

  // The sending kind: its own slot, message and folder.
  TXInviaDocEMail invio;
  const auto savedInvio = InvioDocumenti();
  InvioDocumenti() = nullptr;
  // The opposite order to the one above: while the object is off, setting the type checks nothing,
  // even with no procedure, and the error comes from SetAttivoValue.
  invio.SetTipoDocumento("Fatture");
  try {
    invio.SetAttivoValue(true);
    FAIL();
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), "Funzione di invio documenti non definita.");
  }
  InvioDocumenti() = [](TXStampaArchDoc&) {};
  ScriviFile(folders.dir.filePath("modelli/EMail-Fax/Fatture.cfg"));
  invio.SetAttivoValue(true);
  EXPECT_EQ(invio.NomeFileCfg(), folders.dir.filePath("modelli/EMail-Fax/Fatture.cfg"));
  InvioDocumenti() = savedInvio;
  ArchiviazioneDocumenti() = savedProc;
}

class StampaArchDocTest : public DatabaseTest {
 protected:
  void SetUp() override {
    SetUpFromTemplate(LoginTemplate());
    // After a skip login stays null, which is what TearDown tests before undoing the rest.
    if (!db) GTEST_SKIP();
    login = ConnectLoginDatabase(*db);
    login->ExecSQL("INSERT INTO ExportDevices (IdExportDevices, AcrobatLibrary) VALUES (0, 'E')");
    CreaPrintDevices(login.get());
    presenter = std::make_shared<TRecordingMessagePresenter>();
    installed = std::make_unique<ScopedMessagePresenter>(presenter);
    raf = folders.dir.filePath("stampa.raf");
    CinquePagineDocumento().Save(raf);
    saved = ArchiviazioneDocumenti();
    // Records the full temporary names of each run instead of archiving anything, so runs.size()
    // also counts how often the procedure was called.
    ArchiviazioneDocumenti() = [this](TXStampaArchDoc& a) {
      QStringList files;
      for (int i = 0; i < a.Count(); ++i) files << a.PathPDF() + a.GetDocByIndex(i)->NomeFileTmp;
      runs << files;
    };
    // Gives type "1" a configuration file; without it SetTipoDocumento or SetAttivoValue would
    // throw in the tests below.
    ScriviFile(folders.dir.filePath("custom/Archiviazione/1.cfg"));
  }
  void TearDown() override {
    if (login) {
      ArchiviazioneDocumenti() = saved;
      // The PDFs under temporary names are removed one by one, from the list each test fills.
      for (const QString& f : produced) QFile::remove(f);
      installed.reset();
      LiberaPrintDevices();
    }
    login.reset();
    DatabaseTest::TearDown();
  }

  Folders folders;
  std::unique_ptr<TXDatabase> login;
  std::shared_ptr<TRecordingMessagePresenter> presenter;
  std::unique_ptr<ScopedMessagePresenter> installed;
  QString raf;
  TXProceduraArchDoc saved;
  QList<QStringList> runs;
  QStringList produced;
};

TEST_P(StampaArchDocTest, OnePdfPerDocumentUnderTemporaryNames) {
  TXStampaArchDoc arch;
  arch.SetTipoDocumento("1");
  arch.SetAttivoValue(true);
  arch.AddDocumento("10", "", 1);
  // The five pages are shared out as 1-2, 3 and 4-5. The second document keeps its default
  // PaginaFine, hence the expected page counts of 2 and 1.
  arch.GetDocByIndex(0)->PaginaFine = 2;
  arch.AddDocumento("11", "", 3);
  const int terzo = arch.AddDocumento("12", "", 4);
  arch.GetDocByIndex(terzo)->PaginaFine = 5;
  arch.EseguiArchiviazione(raf);
  ASSERT_EQ(runs.size(), 1);
  const QString base = arch.BaseNomeTmp();
  EXPECT_TRUE(arch.PathPDF().endsWith("/DocsTemp/")) << arch.PathPDF().toStdString();
  ASSERT_EQ(runs[0],
            (QStringList{arch.PathPDF() + base + "-1", arch.PathPDF() + base + "-2", arch.PathPDF() + base + "-3"}));
  produced << runs[0];
  EXPECT_EQ(PdfPageCount(runs[0][0]), 2);
  EXPECT_EQ(PdfPageCount(runs[0][1]), 1);
  const QString terzoTesto = PdfText(runs[0][2]);
  EXPECT_TRUE(terzoTesto.contains("Documento pagina 4"));
  EXPECT_TRUE(terzoTesto.contains("Documento pagina 5"));
  EXPECT_FALSE(terzoTesto.contains("Documento pagina 3"));
  EXPECT_FALSE(PdfPageImage(runs[0][2], 2, 30).isNull());
  // The mask keeps the two read bits, so 0 means that neither the group nor other users can read
  // the file.
  EXPECT_EQ(QFile::permissions(runs[0][0]) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);

  // The same object again: the names go on.
  arch.Clear();
  // Clear() empties the list but not the counter: after -1, -2 and -3 the next name ends in -4, on
  // the same base.
  arch.AddDocumento("13", "", 1);
  arch.EseguiArchiviazione(raf);
  ASSERT_EQ(runs.size(), 2);
  EXPECT_EQ(runs[1], QStringList{arch.PathPDF() + base + "-4"});
  produced << runs[1];
}

TEST_P(StampaArchDocTest, NoToTheOverwriteEndsTheRun) {
  TXStampaArchDoc arch;
  arch.SetPathPDF(folders.dir.filePath("pdf"));
  arch.SetTipoDocumento("1");
  arch.SetAttivoValue(true);
  arch.AddDocumento("10", "", 1);
  arch.GetDocByIndex(0)->NomeFile = "Fattura 10.pdf";
  arch.AddDocumento("11", "", 2);
  arch.GetDocByIndex(1)->NomeFile = "Fattura 11.pdf";
  const QString esistente = folders.dir.filePath("pdf/Fattura 10.pdf");
  ScriviFile(esistente, "vecchio");
  // Only the first file exists, but No stops the whole run: the second document is not written
  // either and the procedure is not called.
  presenter->QueueAnswer(mrNo);
  arch.EseguiArchiviazione(raf);
  EXPECT_TRUE(runs.isEmpty());
  ASSERT_EQ(presenter->Shown().size(), 1u);
  EXPECT_EQ(presenter->Shown()[0].text, "File già esistente: " + esistente + "\r\rSovrascrivo?");
  QFile f(esistente);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "vecchio");
  EXPECT_FALSE(QFile::exists(folders.dir.filePath("pdf/Fattura 11.pdf")));

  // Yes once: every file of the run is written, the procedure runs.
  ScriviFile(folders.dir.filePath("pdf/Fattura 11.pdf"), "vecchio");
  // Both files exist now, yet one answer is queued. Shown() goes from 1 to 2, so the question is
  // put once for the run and not once per file.
  presenter->QueueAnswer(mrYes);
  arch.EseguiArchiviazione(raf);
  EXPECT_EQ(runs.size(), 1);
  EXPECT_EQ(presenter->Shown().size(), 2u);
  EXPECT_EQ(PdfPageCount(esistente), 1);
  EXPECT_TRUE(PdfText(folders.dir.filePath("pdf/Fattura 11.pdf")).contains("Documento pagina 2"));
}

TAVO_INSTANTIATE_BACKENDS(StampaArchDocTest);

}  // namespace
