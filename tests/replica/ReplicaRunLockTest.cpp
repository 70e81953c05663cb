// The run lock beside a company's database file and the events-log rows
// that wait there: a second holder is refused without waiting, a row that
// cannot be written stays for the next attempt, the file is the owner's and
// only the program's own rows of this company leave it for the events log.
#include "replica/ReplicaRunLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
  EXPECT_EQ(ScaricaEventiSospesi(ditta, [](const TEventoSospeso&) { return true; }), 0);
  const QDateTime refused(QDate(2026, 12, 1), QTime(7, 5, 9, 120));
  AccodaEventoSospeso(ditta, "MOBIL", 2, {"Riallineamento automatico.", "primo \"'\" è"}, refused);
  AccodaEventoSospeso(ditta, "MOBIL", 0, {"Riallineamento automatico.", "secondo"});
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(FileEventiSospesi(ditta)).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  QStringList written;
  QList<QDateTime> dates;
  auto scrivi = [&](bool okFirst) {
    return [&, okFirst](const TEventoSospeso& r) {
      if (!okFirst && r.testi.value(1) != "secondo") return false;
      written << QString("%1 %2 %3").arg(r.evento).arg(r.stato).arg(r.testi.join('|'));
      dates << r.data;
      return true;
    };
  };
  EXPECT_EQ(ScaricaEventiSospesi(ditta, scrivi(false)), 1);
  EXPECT_EQ(written, QStringList{"MOBIL 0 Riallineamento automatico.|secondo"});
  EXPECT_EQ(ScaricaEventiSospesi(ditta, scrivi(true)), 1);
  EXPECT_EQ(written.last(), QString::fromUtf8("MOBIL 2 Riallineamento automatico.|primo \"'\" è"));
  EXPECT_EQ(dates.last(), refused);  // the moment of the refusal, not of the writing
  EXPECT_EQ(ScaricaEventiSospesi(ditta, scrivi(true)), 0);
  EXPECT_EQ(QFileInfo(FileEventiSospesi(ditta)).size(), 0);
}

// Lines the program did not write for this company never reach the events
// log: each goes to the discarded rows with a warning, the program's own row
// beside them is written. The side file is made owner-only.
TEST(ReplicaRunLock, OnlyTheProgramsOwnRowsOfThisCompanyLeaveTheSideFile) {
  QTemporaryDir dir;
  const QString ditta = dir.filePath("ditta.sqlite");
  const QString own = QFileInfo(ditta).absoluteFilePath();
  const QDateTime refused(QDate(2026, 11, 30), QTime(23, 59, 1));
  auto line = [&](const QJsonObject& changes) {
    QJsonObject o{{"evento", "MOBIL"},
                  {"stato", 2},
                  {"testi", QJsonArray{"Riallineamento automatico.", "altro"}},
                  {"data", refused.toString(Qt::ISODateWithMs)},
                  {"ditta", own}};
    for (auto it = changes.begin(); it != changes.end(); ++it) {
      if (it.value().isNull())  // null: the field left out
        o.remove(it.key());
      else
        o.insert(it.key(), it.value());
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
  };
  const QList<QByteArray> foreign{
      line({{"evento", "HACKX"}}),
      line({{"testi", QJsonArray{}}}),
      line({{"evento", QString(400, 'M')}}),
      line({{"testi", QJsonArray{"Riallineamento automatico.", QString(5000, 'x')}}}),
      line({{"testi", QJsonArray{"Un altro programma."}}}),
      line({{"stato", 7}}),
      line({{"data", "ieri"}}),
      line({{"data", QJsonValue::Null}}),
      line({{"ditta", dir.filePath("altra.sqlite")}}),
      line({{"sql", "DROP TABLE EventiLog"}}),
      "{non è json",
      QByteArray(2 * 1024 * 1024, 'a'),
  };
  {
    QFile f(FileEventiSospesi(ditta));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (const QByteArray& l : foreign) f.write(l + '\n');
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
  }
  AccodaEventoSospeso(ditta, "MOBIL", 1, {"Riallineamento automatico.", "mio"}, refused);
  QList<TEventoSospeso> written;
  QStringList warnings;
  EXPECT_EQ(ScaricaEventiSospesi(
                ditta,
                [&](const TEventoSospeso& r) {
                  written << r;
                  return true;
                },
                [&](const QString& w) { warnings << w; }),
            1);
  ASSERT_EQ(written.size(), 1);
  EXPECT_EQ(written[0].testi, (QStringList{"Riallineamento automatico.", "mio"}));
  EXPECT_EQ(written[0].stato, 1);
  EXPECT_EQ(written[0].data, refused);
  EXPECT_EQ(warnings.size(), foreign.size()) << warnings.join("\n").toStdString();
  for (const QString& w : warnings) EXPECT_TRUE(w.startsWith("Eventi in sospeso: riga ")) << w.toStdString();
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(FileEventiSospesi(ditta)).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(QFileInfo(FileEventiSospesi(ditta)).size(), 0);
  // Moved aside, not lost; read by no later run.
  EXPECT_EQ(QFileInfo(FileEventiScartati(ditta)).size(), [&] {
    qint64 n = 0;
    for (const QByteArray& l : foreign) n += l.size() + 1;
    return n;
  }());
  EXPECT_EQ(ScaricaEventiSospesi(ditta,
                                 [&](const TEventoSospeso& r) {
                                   written << r;
                                   return true;
                                 }),
            0);
  EXPECT_EQ(written.size(), 1);
}

// A link, a FIFO or another name of a file in the side file's place: never
// followed, read or written through; moved aside with a warning, and the
// program's next row goes to a new side file of its own.
TEST(ReplicaRunLock, SomethingElseInTheSideFilesPlaceIsMovedAsideUnread) {
  QTemporaryDir dir;
  const QString ditta = dir.filePath("ditta.sqlite");
  const QString target = dir.filePath("bersaglio");
  const QByteArray kept = "contenuto da non toccare\n";
  const struct {
    const char* what;
    std::function<void(const QString&)> make;
  } cases[] = {
      {"symlink", [&](const QString& side) { ASSERT_TRUE(QFile::link(target, side)); }},
      {"fifo", [&](const QString& side) { ASSERT_EQ(::mkfifo(QFile::encodeName(side).constData(), 0600), 0); }},
      {"hard link",
       [&](const QString& side) {
         ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(side).constData()), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      QFile t(target);
      ASSERT_TRUE(t.open(QIODevice::WriteOnly | QIODevice::Truncate));
      t.write(kept);
    }
    const QString side = FileEventiSospesi(ditta);
    QFile::remove(side);
    c.make(side);
    QStringList warnings;
    int calls = 0;
    EXPECT_EQ(ScaricaEventiSospesi(
                  ditta,
                  [&](const TEventoSospeso&) {
                    ++calls;
                    return true;
                  },
                  [&](const QString& w) { warnings << w; }),
              0);
    EXPECT_EQ(calls, 0);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains("spostato in")) << warnings[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(side) || QFileInfo(side).isSymLink());

    // The next refusal gets a side file of its own; the target is untouched.
    AccodaEventoSospeso(ditta, "MOBIL", 2, {"Riallineamento automatico.", c.what});
    QFile t(target);
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    EXPECT_EQ(t.readAll(), kept);
    EXPECT_FALSE(QFileInfo(side).isSymLink());
    EXPECT_TRUE(QFileInfo(side).isFile());
    EXPECT_EQ(ScaricaEventiSospesi(ditta, [&](const TEventoSospeso& r) { return r.testi.value(1) == c.what; }), 1);
    for (const QString& aside :
         QDir(dir.path()).entryList({"ditta.sqlite.eventi-sospesi.non-valido-*"}, QDir::System | QDir::Files))
      QFile::remove(dir.filePath(aside));
  }
}
