// The run lock beside a company's database file and the events-log rows
// that wait there: a second holder is refused without waiting, a row that
// cannot be written stays for the next attempt, the file is the owner's.
#include "replica/ReplicaRunLock.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(ReplicaRunLock, ASecondHolderIsRefusedUntilTheFirstGoes) {
  QTemporaryDir dir;
  const QString ditta = dir.filePath("ditta.sqlite");
  auto first = std::make_unique<TXBloccoRiallineamento>();
  ASSERT_TRUE(first->Prendi(ditta));
  TXBloccoRiallineamento second;
  EXPECT_FALSE(second.Prendi(ditta));
  first.reset();
  EXPECT_TRUE(second.Prendi(ditta));
  // A folder where no lock can be made: nothing held, the run goes on.
  TXBloccoRiallineamento nowhere;
  EXPECT_TRUE(nowhere.Prendi(dir.filePath("manca/ditta.sqlite")));
}

TEST(ReplicaRunLock, WaitingRowsAreWrittenOnceAndKeptWhileTheyFail) {
  QTemporaryDir dir;
  const QString ditta = dir.filePath("ditta.sqlite");
  EXPECT_EQ(ScaricaEventiSospesi(ditta, [](const QString&, int, const QStringList&) { return true; }), 0);
  AccodaEventoSospeso(ditta, "MOBIL", 2, {"Riallineamento automatico.", "primo \"'\" è"});
  AccodaEventoSospeso(ditta, "MOBIL", 0, {"secondo"});
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(FileEventiSospesi(ditta)).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  QStringList written;
  auto scrivi = [&](bool okFirst) {
    return [&, okFirst](const QString& evento, int stato, const QStringList& testi) {
      if (!okFirst && testi.value(0) == "Riallineamento automatico.") return false;
      written << QString("%1 %2 %3").arg(evento).arg(stato).arg(testi.join('|'));
      return true;
    };
  };
  EXPECT_EQ(ScaricaEventiSospesi(ditta, scrivi(false)), 1);
  EXPECT_EQ(written, QStringList{"MOBIL 0 secondo"});
  EXPECT_EQ(ScaricaEventiSospesi(ditta, scrivi(true)), 1);
  EXPECT_EQ(written, (QStringList{"MOBIL 0 secondo", QString::fromUtf8("MOBIL 2 Riallineamento automatico.|primo \"'\" è")}));
  EXPECT_EQ(ScaricaEventiSospesi(ditta, scrivi(true)), 0);
  EXPECT_EQ(QFileInfo(FileEventiSospesi(ditta)).size(), 0);
}
