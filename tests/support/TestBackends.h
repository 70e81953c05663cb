#pragma once
// Database backends for tests. Each database test is a parameterised test
// over AllBackends(); its name ends with the backend ("/SQLite",
// "/PostgreSQL") so the output shows that both ran.
//
// PostgreSQL comes from scripts/with-postgres.sh (TAVO_PG_HOST, TAVO_PG_PORT,
// TAVO_PG_USER, TAVO_PG_TEMPLATE). Without a server a PostgreSQL test is
// skipped on a developer's machine and fails when CI=true.

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace tavotest {

enum class Backend { SQLite, PostgreSQL };

std::vector<Backend> AllBackends();
std::string BackendName(Backend b);
inline void PrintTo(Backend b, std::ostream* os) { *os << BackendName(b); }

struct BackendNamePrinter {
  std::string operator()(const ::testing::TestParamInfo<Backend>& info) const { return BackendName(info.param); }
};

// Where one scratch database lives. For SQLite `path` is a file in a
// temporary folder; for PostgreSQL `database` is a fresh database made from
// the template, dropped when the scratch object goes.
struct ScratchDatabase {
  Backend backend = Backend::SQLite;
  QString host;      // PostgreSQL
  int port = 0;      // PostgreSQL
  QString user;      // PostgreSQL
  QString database;  // PostgreSQL database name, or the SQLite file path
  QString folder;    // a temporary folder owned by the test (both backends)

  ScratchDatabase() = default;
  ScratchDatabase(const ScratchDatabase&) = delete;
  ScratchDatabase& operator=(const ScratchDatabase&) = delete;
  ~ScratchDatabase();

  // A file path inside the scratch folder (SQLite: another logical database).
  QString filePath(const QString& name) const;

 private:
  friend std::unique_ptr<ScratchDatabase> CreateScratch(Backend, const QString&);
  std::unique_ptr<QTemporaryDir> dir_;
};

// True when a PostgreSQL server was handed to the test run.
bool PostgresAvailable();

// Makes a fresh, empty database on the backend. Returns null when the
// backend is not available (a failure is added when CI=true).
std::unique_ptr<ScratchDatabase> CreateScratch(Backend b);
// The same with the PostgreSQL database made from the database
// `postgresTemplate` (empty: the run's template, TAVO_PG_TEMPLATE).
std::unique_ptr<ScratchDatabase> CreateScratch(Backend b, const QString& postgresTemplate);

struct DatabaseTemplate;

// Base fixture: `db` is a fresh scratch database on GetParam().
class DatabaseTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override;
  void TearDown() override;
  // SetUp with `db` a copy of a template (see DatabaseTemplates.h) instead of
  // an empty database; skips or fails as SetUp does.
  void SetUpFromTemplate(const DatabaseTemplate& recipe);
  Backend backend() const { return GetParam(); }
  std::unique_ptr<ScratchDatabase> db;
};

// The repository root, for fixture files under tests/.
QString SourceDir();

}  // namespace tavotest

// Instantiates a DatabaseTest-derived suite on every backend.
#define TAVO_INSTANTIATE_BACKENDS(Suite) \
  INSTANTIATE_TEST_SUITE_P(, Suite, ::testing::ValuesIn(::tavotest::AllBackends()), ::tavotest::BackendNamePrinter())
