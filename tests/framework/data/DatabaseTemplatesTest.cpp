// The databases the tests start from: built once, keyed by their sources,
// copied for each case, shared safely by parallel builders.
#include "support/CompanyDatabase.h"
#include "support/DatabaseTemplates.h"
#include "support/TestConnections.h"

#include "framework/data/XErrors.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <atomic>
#include <thread>

namespace tavotest {
namespace {

// A copy of the sources a company is built from, which the test may edit;
// SourceDir() points at it while the object lives. The digest of the
// sources is recorded under their files' status even though they were
// just written: each edit must still give a new key.
class EditableSources {
 public:
  // Both members are read before the variable is redirected, so original_ still names the real
  // sources while the copy is made. Files keep their relative path, such as
  // dictionary/Clienti.deft, and mkpath comes first because QFile::copy creates no folders.
  EditableSources() : previous_(qgetenv("TAVO_SOURCE_DIR")), original_(SourceDir()) {
    qputenv("TAVO_TEMPLATE_SETTLE_MS", "0");
    for (const QString& folder : CompanySources()) {
      QDirIterator it(QDir(original_).filePath(folder), QDir::Files, QDirIterator::Subdirectories);
      while (it.hasNext()) {
        const QString file = it.next();
        const QString target = dir_.filePath(QDir(original_).relativeFilePath(file));
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(file, target);
      }
    }
    qputenv("TAVO_SOURCE_DIR", dir_.path().toUtf8());
  }
  ~EditableSources() {
    qunsetenv("TAVO_TEMPLATE_SETTLE_MS");
    qputenv("TAVO_SOURCE_DIR", previous_);
    // Keys worked out from the copy must not be used once the folder is gone and SourceDir()
    // points elsewhere again.
    ForgetTemplateKeys();
  }

  // Replaces a text in a file of the copy.
  void Replace(const QString& file, const QString& from, const QString& to) {
    // The text must be present: otherwise the file would stay as it was and a later key comparison
    // would fail for no visible reason. Each occurrence is replaced, and the keys are forgotten at
    // the end so that the next TemplateKey sees the edit.
    QFile f(dir_.filePath(file));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(f.readAll());
    f.close();
    ASSERT_TRUE(text.contains(from)) << file.toStdString();
    text.replace(from, to);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
    f.close();
    ForgetTemplateKeys();
  }
  // Creates the file or replaces its whole content. Its folder must already be in the copy, since
  // none is created here.
  void Write(const QString& file, const QByteArray& content) {
    QFile f(dir_.filePath(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    f.close();
    ForgetTemplateKeys();
  }

 private:
  QByteArray previous_;
  QString original_;
  QTemporaryDir dir_;
};

// A NULL value comes back as an empty string, on which the std::stoi calls below would throw, so
// those are used with COUNT queries only.
std::string Text(TXDatabase& db, const QString& sql) { return db.ScalarValue(sql).toString().toStdString(); }

class DatabaseTemplatesTest : public DatabaseTest {
 protected:
  void SetUp() override {}  // each case makes its scratch databases itself
  // Returns null without a failure only when the PostgreSQL server is not there, and the callers
  // then skip. Any other missing scratch database is recorded as a failure before the null is
  // returned.
  std::unique_ptr<ScratchDatabase> FromTemplate(const DatabaseTemplate& recipe) {
    auto s = CreateScratchFromTemplate(backend(), recipe);
    if (!s && backend() == Backend::PostgreSQL && !PostgresAvailable()) return nullptr;
    EXPECT_TRUE(s) << "backend not available";
    return s;
  }
};

TEST_P(DatabaseTemplatesTest, AnEditOfTheSourcesGivesANewTemplateThatTheFixtureSees) {
  // Declared first so that it is destroyed last, after the scratch databases and connections made
  // from the copy.
  EditableSources sources;
  const DatabaseTemplate& recipe = CompanyTemplate(true);
  const std::string before = TemplateKey(backend(), recipe).toStdString();
  auto first = FromTemplate(recipe);
  if (!first) GTEST_SKIP() << "no PostgreSQL server";
  {
    // The inner block closes this connection before the sources are edited.
    auto c = OpenCompanyDatabase(*first);
    EXPECT_EQ(Text(*c, "SELECT RagioneSociale FROM Clienti WHERE IdConto = 'C0001'"),
              "Officine Meccaniche Rinaldi S.p.A.");
  }

  // A demo row and a descriptor change, and a new table's descriptor is listed.
  sources.Replace("demo/ditta/Clienti.sql", "Officine Meccaniche Rinaldi S.p.A.", "Officine Rinaldi e Figli S.p.A.");
  const std::string afterRow = TemplateKey(backend(), recipe).toStdString();
  EXPECT_NE(afterRow, before);
  // The leading line break ties the match to the start of the RagioneSociale line, so the new
  // column's line goes in just before it.
  sources.Replace("dictionary/Clienti.deft",
                  "\nRagioneSociale=", "\nNotaModello=0|20|0|1|1|0|||0|0|0|0|0|||||Nota\nRagioneSociale=");
  const std::string afterDescriptor = TemplateKey(backend(), recipe).toStdString();
  EXPECT_NE(afterDescriptor, afterRow);
  sources.Write("dictionary/ProvaModello.deft",
                "_VERSIONE_=1\nIdProva=0|10|0|1|1|1|||0|0|0|0|0|||||Codice\nKEY.1=U;IdProva\n");
  sources.Replace("dictionary/Schema.ini", "[Ditta]\n", "[Ditta]\nProvaModello\n");
  // Checked once after both edits, so it shows that the new descriptor and its listing together
  // change the key, not each one alone.
  EXPECT_NE(TemplateKey(backend(), recipe).toStdString(), afterDescriptor);

  auto second = FromTemplate(recipe);
  ASSERT_TRUE(second);
  auto c = OpenCompanyDatabase(*second);
  EXPECT_EQ(Text(*c, "SELECT RagioneSociale FROM Clienti WHERE IdConto = 'C0001'"), "Officine Rinaldi e Figli S.p.A.");
  // COUNT of a column skips NULLs: 0 means that the column exists and no demo row fills it. If the
  // column were missing, the query itself would fail. The next line checks in the same way that
  // the new table exists and is empty.
  EXPECT_EQ(std::stoi(Text(*c, "SELECT COUNT(NotaModello) FROM Clienti")), 0);
  EXPECT_EQ(std::stoi(Text(*c, "SELECT COUNT(*) FROM ProvaModello")), 0);
}

TEST_P(DatabaseTemplatesTest, EachCopyIsACaseOfItsOwn) {
  auto a = FromTemplate(CompanyTemplate(true));
  if (!a) GTEST_SKIP() << "no PostgreSQL server";
  auto b = FromTemplate(CompanyTemplate(true));
  ASSERT_TRUE(b);
  EXPECT_NE(a->database, b->database);
  auto ca = OpenCompanyDatabase(*a);
  auto cb = OpenCompanyDatabase(*b);
  const int customers = std::stoi(Text(*cb, "SELECT COUNT(*) FROM Clienti"));
  ASSERT_GT(customers, 0);
  ca->ExecSQL("DELETE FROM Clienti");
  // A counter drawn in one copy is not drawn in the other (SQLite: its own counters file).
  const int drawn = ca->GetContatore("Clienti");
  EXPECT_EQ(ca->GetContatore("Clienti"), drawn + 1);
  // Both copies start from the same counter value. If drawn is 5, the first copy has now given 5
  // and 6 and this one must still give 5; a shared counter would give 7.
  EXPECT_EQ(cb->GetContatore("Clienti"), drawn);
  EXPECT_EQ(std::stoi(Text(*cb, "SELECT COUNT(*) FROM Clienti")), customers);
  // The connection closes before its scratch database goes. The third copy, made after the DELETE,
  // shows that the template itself kept its customers.
  ca.reset();
  a.reset();
  auto c = FromTemplate(CompanyTemplate(true));
  ASSERT_TRUE(c);
  auto cc = OpenCompanyDatabase(*c);
  EXPECT_EQ(std::stoi(Text(*cc, "SELECT COUNT(*) FROM Clienti")), customers);
}

TEST_P(DatabaseTemplatesTest, ParallelBuildersBuildOnceAndAFailedBuildPublishesNothing) {
  if (backend() == Backend::PostgreSQL && !PostgresAvailable()) GTEST_SKIP() << "no PostgreSQL server";
  std::atomic<int> builds{0};
  // Twelve random hex digits make the name new on each run. A template cached under a fixed name
  // by an earlier run would leave builds at 0.
  const QString name = "prova-" + QUuid::createUuid().toString(QUuid::Id128).left(12);
  // The build step runs on whichever thread gets to build, hence the atomic counter. It captures
  // builds by reference, so the threads must be joined before this scope ends.
  const DatabaseTemplate recipe{name, {"sql"}, {}, [&](const ScratchDatabase& s) {
                                  ++builds;
                                  auto c = OpenCompany(s);
                                  c->ExecSQL("CREATE TABLE Prova ( N INTEGER )");
                                  c->ExecSQL("INSERT INTO Prova ( N ) VALUES ( 7 )");
                                }};
  std::vector<std::thread> threads;
  std::atomic<int> seen{0};
  for (int i = 0; i < 4; ++i) {
    // Each thread opens a connection of its own, because Qt allows a SQL connection to be used
    // only in the thread that created it. A thread that gets no database just returns, which
    // leaves seen below 4 and fails the check after the joins.
    threads.emplace_back([&] {
      auto s = CreateScratchFromTemplate(backend(), recipe);
      if (!s) return;
      TXDatabase c;
      ConfigureConnection(c, *s);
      c.Open();
      if (c.ScalarValue("SELECT N FROM Prova").toInt() == 7) ++seen;
      c.Close();
    });
  }
  for (auto& t : threads) t.join();
  // Four requests, one build: the other three threads must get copies of that result, and each of
  // them must read the 7 it inserted.
  EXPECT_EQ(builds.load(), 1);
  EXPECT_EQ(seen.load(), 4);

  // Throws after the table is created, so a half-built database exists at the moment of failure.
  const DatabaseTemplate failing{name + "-guasto", {"sql"}, {}, [](const ScratchDatabase& s) {
                                   auto c = OpenCompany(s);
                                   c->ExecSQL("CREATE TABLE Prova ( N INTEGER )");
                                   throw XException("costruzione interrotta");
                                 }};
  EXPECT_THROW(CreateScratchFromTemplate(backend(), failing), XException);
  // The random part of the name limits the pattern to this recipe, so any folder found would be
  // left from the failed build.
  EXPECT_TRUE(QDir(TemplateCacheDir()).entryList({failing.name + "-*"}, QDir::Dirs).isEmpty());
  // The next attempt builds again.
  EXPECT_THROW(CreateScratchFromTemplate(backend(), failing), XException);
}

TAVO_INSTANTIATE_BACKENDS(DatabaseTemplatesTest);

}  // namespace
}  // namespace tavotest
