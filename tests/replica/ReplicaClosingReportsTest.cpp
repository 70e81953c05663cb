// The closing reports of a replication run read back from their PDFs: the
// company named in the footer without a main window, the documents' causes,
// and the documents folder of a fresh account.
#include "ReplicaFixture.h"

#include "agents/replication/XzqvAgentiDMAgenti.h"
#include "erp/base/ProgramStop.h"
#include "framework/data/XClientDataSet.h"
#include "framework/data/XFields.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/XCfgRegistry.h"
#include "framework/shell/XDataModule.h"
#include "replica/MainFormReplica.h"
#include "replica/ReplicaModules.h"
#include "tests/framework/printing/PdfCheck.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <sys/stat.h>

namespace tavotest {
namespace {

// Builds an empty dataset in memory. The definitions have to be complete before CreateDataSet
// makes the columns from them. Wide strings get a width of 40; the other types take 0 because they
// have no length to set.
std::unique_ptr<TXCustomClientDataSet> Memory(const QList<QPair<QString, TFieldType>>& fields) {
  auto ds = std::make_unique<TXCustomClientDataSet>();
  for (const auto& [name, type] : fields) ds->FieldDefs().Add(name, type, type == ftWideString ? 40 : 0);
  ds->CreateDataSet();
  return ds;
}

// Runs the replication form in a temporary home with the realignment replaced by a callback, then
// lets each case look at the PDFs it left. Home folder, message presenter, stop policy, program
// path and registered classes are shared by the process, so TearDown has to put them back.
class ReplicaClosingReportsTest : public ReplicaFixture {
 protected:
  // The run upgrades the company first; these cases are about what follows.
  const DatabaseTemplate& Template() const override { return UpgradedCompanyTemplate(); }
  void SetUp() override {
    ReplicaFixture::SetUp();
    if (!db) return;
    SetPercorsoProgramma(QStringLiteral(TAVO_REPLICA_PROGRAM));
    scoped = std::make_unique<ScopedMessagePresenter>(presenter);
    SetProgramStopPolicy(std::make_shared<RecordingProgramStop>(true));
    RegistraClassiReplica();
    savedHome = qgetenv("HOME");
    savedConfig = qgetenv("XDG_CONFIG_HOME");
    // Set before the form exists, so the documents folder is looked up under the temporary home
    // and not in the account of whoever runs the tests.
    qputenv("HOME", home.path().toLocal8Bit());
    // If set, this variable takes precedence over HOME for the user's configuration, so changing
    // HOME alone would not be enough.
    qunsetenv("XDG_CONFIG_HOME");
  }
  void TearDown() override {
    // Matches the early return in SetUp: without a database nothing was saved, and restoring would
    // overwrite HOME with an empty value.
    if (db) {
      qputenv("HOME", savedHome);
      if (!savedConfig.isEmpty()) qputenv("XDG_CONFIG_HOME", savedConfig);
      scoped.reset();
      SetProgramStopPolicy(nullptr);
      SetPercorsoProgramma(QString());
      XClearDMClasses();
    }
    ReplicaFixture::TearDown();
  }
  // A run whose import hands one collection and two documents to the reports.
  int Run() {
    // Deleting first leaves a single row for this module and number, whatever the template
    // database holds.
    company->ExecSQL("DELETE FROM Configurazioni WHERE Modulo = 'SFVB' AND NumConfig = '51'");
    company->ExecSQL(
        "INSERT INTO Configurazioni (Modulo, NumConfig, Opzioni) VALUES ('SFVB', '51', "
        "'FlTipoLav=1\r\nFlStampaElencoDocumenti=1')");
    TFMainFormReplica form;
    form.SetRiallineamento([](TXRichiestaRiallineamento&) {
      EXPECT_NE(FXzqvAgentiDMAgenti, nullptr);
      // EXPECT_NE records a failure but carries on, so this return keeps the calls below from
      // using a null pointer.
      if (!FXzqvAgentiDMAgenti) return false;
      TRStampaIncasso r;
      r.IdDispositivo = "001";
      r.IdAgente1 = "A1";
      r.IdCliente = "C0001";
      r.TipoDoc = "Fattura";
      r.NumDocumento = "FT/12";
      r.DataDocumento = QDateTime(QDate(2026, 12, 10), QTime(0, 0));
      r.DataMovimento = QDateTime(QDate(2026, 12, 17), QTime(0, 0));
      r.Incasso = 12.35L;
      FXzqvAgentiDMAgenti->PostIncasso(r);
      // The staged head carries no cause; the generated one does.
      auto staged = Memory({{"KDocumentoT", ftInteger},
                            {"IdCliente", ftWideString},
                            {"IdCausale", ftWideString},
                            {"TotDocumento", ftFloat}});
      staged->AppendRecord({15, "C0001", "", 15.07});
      const struct {
        int tipo, numero;
        const char* causale;
      } heads[] = {{2, 15, "OC"}, {0, 8, "DV"}};
      // Both documents share the staged head, whose cause is empty. Each gets its own generated
      // head: type 2 number 15 with OC, type 0 number 8 with DV. Causes found in the PDF can
      // therefore only come from the generated heads.
      for (const auto& h : heads) {
        auto erp = Memory({{"Numero", ftInteger}, {"IdCausale", ftWideString}});
        erp->AppendRecord({h.numero, h.causale});
        FXzqvAgentiDMAgenti->PostNuovoDocumento("A1", "001", h.tipo, "Rinaldi", staged.get(), erp.get());
      }
      return true;
    });
    form.FormCreate({"DEMO"});
    // Called directly, so the run starts without waiting for the form's timer.
    form.TimerTimer();
    return form.ExitCode();
  }
  QString Pdf(const QString& name) const { return QDir(home.path()).filePath("Documents/" + name); }

  std::shared_ptr<TRecordingMessagePresenter> presenter = std::make_shared<TRecordingMessagePresenter>();
  std::unique_ptr<ScopedMessagePresenter> scoped;
  QTemporaryDir home;
  QByteArray savedHome, savedConfig;
};

TEST_P(ReplicaClosingReportsTest, TheReportsNameTheCompanyAndTheCauses) {
  // The folder must be absent beforehand, or the permissions checked below would not be those of a
  // folder made by the run.
  ASSERT_FALSE(QFileInfo::exists(home.path() + "/Documents"));
  EXPECT_EQ(Run(), 0);
  // A fresh account: the documents folder is made, private to the user.
  struct stat st {};
  ASSERT_EQ(stat(QFile::encodeName(home.path() + "/Documents").constData(), &st), 0);
  // The mask keeps only the permission bits; 0700 gives the owner full access and nobody else any.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  const QString incassi = PdfText(Pdf("Incassi.pdf"));
  EXPECT_TRUE(incassi.contains("Ferramenta Demo S.r.l.")) << incassi.toStdString();
  const QString documenti = PdfText(Pdf("Documenti.pdf"));
  EXPECT_TRUE(documenti.contains("Ferramenta Demo S.r.l.")) << documenti.toStdString();
  // Text read back from a PDF may have varying blanks around the slash, so the pattern allows any
  // number of them.
  for (const char* cause : {"15\\s*/\\s*OC", "8\\s*/\\s*DV"})
    EXPECT_TRUE(documenti.contains(QRegularExpression(QString::fromLatin1(cause)))) << cause << "\n"
                                                                                    << documenti.toStdString();
}

TEST_P(ReplicaClosingReportsTest, AFolderThatCannotBeMadeLeavesTheHomeFolder) {
  // The documents folder's place is taken by a file: the PDFs go to the home folder.
  QFile blocker(home.path() + "/Documents");
  // Opening for writing creates the file, and a directory of the same name can then no longer be
  // made.
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // The missing folder is no reason for the run to fail: the exit code stays 0 and both reports
  // are still written.
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(QFileInfo(home.path() + "/Incassi.pdf").isFile());
  EXPECT_TRUE(QFileInfo(home.path() + "/Documenti.pdf").isFile());
}

TAVO_INSTANTIATE_BACKENDS(ReplicaClosingReportsTest);

}  // namespace
}  // namespace tavotest
