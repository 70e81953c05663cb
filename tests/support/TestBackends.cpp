/*
 * Creates a scratch database for each test on SQLite or PostgreSQL and drops it when its owner
 * goes. The fixture's set-up calls CreateScratch, which fills a ScratchDatabase; for PostgreSQL it
 * sends CREATE DATABASE through WithAdminConnection, and the destructor sends the matching DROP
 * the same way. Server settings come from TAVO_PG_* environment variables, and an empty
 * TAVO_PG_PORT means there is no server. The main thread shares one admin connection, while other
 * threads open one for each step.
 */
#include "support/TestBackends.h"

#include "support/AdminConnection.h"
#include "support/DatabaseTemplates.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>
#include <atomic>
#include <cstdlib>

namespace tavotest {

namespace {

QString env(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

// An unset or empty CI, "false" and "0" count as no; any other text counts as yes. The comparison
// is case-sensitive, so "False" is a CI run.
bool ciRun() { return !env("CI").isEmpty() && env("CI") != "false" && env("CI") != "0"; }

// Returns the handle even when open() fails, so callers must check isOpen() and read lastError()
// from it.
QSqlDatabase openAdmin(const QString& name) {
  QSqlDatabase c = QSqlDatabase::addDatabase("QPSQL", name);
  c.setHostName(env("TAVO_PG_HOST"));
  c.setPort(env("TAVO_PG_PORT").toInt());
  c.setUserName(env("TAVO_PG_USER").isEmpty() ? QStringLiteral("postgres") : env("TAVO_PG_USER"));
  c.setDatabaseName("postgres");
  c.open();
  return c;
}

// The main thread's connection on the maintenance database, kept for the
// whole process: a server connection costs more than the statements a case
// sends on it (make, copy, drop). Closed before the application goes.
constexpr const char* kMainAdmin = "tavotest_admin_main";

void closeMainAdmin() {
  if (!QSqlDatabase::contains(kMainAdmin)) return;
  // The temporary handle dies at the end of this statement, because removeDatabase() wants no
  // handle to the connection still alive. The false argument stops Qt from opening a closed
  // connection just to close it.
  QSqlDatabase::database(kMainAdmin, false).close();
  QSqlDatabase::removeDatabase(kMainAdmin);
}

// With no application object the answer is false, so such a caller gets the connection opened for
// a single step.
bool onMainThread() {
  return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

}  // namespace

// Returns what the step returned, with the error text in `error` when that is not null. On the
// main thread a step can run twice if the connection drops, so it must bear being repeated.
bool WithAdminConnection(const std::function<bool(QSqlDatabase&, QString*)>& step, QString* error) {
  if (onMainThread()) {
    static bool registered = false;
    if (!registered) {
      // The post routine runs while the application object is being destroyed, when the SQL driver
      // can still be used. The flag needs no lock, as only the main thread reaches it.
      qAddPostRoutine(closeMainAdmin);
      registered = true;
    }
    // A connection the server dropped is opened again, once.
    for (int attempt = 0; attempt < 2; ++attempt) {
      QSqlDatabase c =
          QSqlDatabase::contains(kMainAdmin) ? QSqlDatabase::database(kMainAdmin, false) : openAdmin(kMainAdmin);
      if (!c.isOpen() && !c.open()) {
        if (error) *error = c.lastError().text();
        return false;
      }
      if (step(c, error)) return true;
      // A trivial query tells the two kinds of failure apart: if it works, the connection is alive
      // and repeating the step would only fail again.
      QSqlQuery probe(c);
      if (probe.exec(QStringLiteral("SELECT 1"))) return false;  // the statement failed, not the connection
      // Both the query and the handle must let go of the connection before closeMainAdmin()
      // removes it; the next round then finds no such name and opens a new one.
      probe = QSqlQuery();
      c = QSqlDatabase();
      closeMainAdmin();
    }
    return false;
  }
  // Other threads: a connection of their own for the one step.
  const QString name = "tavotest_admin_" + QUuid::createUuid().toString(QUuid::Id128);
  // A Qt connection belongs to the thread that made it, hence the unique name and no sharing. The
  // inner block ends the handle's life before removeDatabase().
  bool ok = false;
  {
    QSqlDatabase c = openAdmin(name);
    if (!c.isOpen()) {
      if (error) *error = c.lastError().text();
    } else {
      ok = step(c, error);
      c.close();
    }
  }
  QSqlDatabase::removeDatabase(name);
  return ok;
}

namespace {

// Runs one statement on the server's maintenance database.
bool adminExec(const QString& sql, QString* error) {
  return WithAdminConnection(
      [&sql](QSqlDatabase& c, QString* e) {
        QSqlQuery q(c);
        if (q.exec(sql)) return true;
        if (e) *e = q.lastError().text();
        return false;
      },
      error);
}

}  // namespace

std::vector<Backend> AllBackends() { return {Backend::SQLite, Backend::PostgreSQL}; }

std::string BackendName(Backend b) { return b == Backend::SQLite ? "SQLite" : "PostgreSQL"; }

bool PostgresAvailable() { return !env("TAVO_PG_PORT").isEmpty(); }

QString SourceDir() {
  const QString s = env("TAVO_SOURCE_DIR");
  if (!s.isEmpty()) return s;
#ifdef TAVO_SOURCE_ROOT
  // CTest's environment list reaches only the first variable.
  return QStringLiteral(TAVO_SOURCE_ROOT);
#else
  return QDir::currentPath();
#endif
}

// FORCE ends sessions a test left open, which would otherwise block the drop. An empty name means
// no database was created, so nothing is sent. A failed drop goes unreported.
ScratchDatabase::~ScratchDatabase() {
  if (backend == Backend::PostgreSQL && !database.isEmpty()) {
    adminExec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database), nullptr);
  }
}

QString ScratchDatabase::filePath(const QString& name) const { return QDir(folder).filePath(name); }

std::unique_ptr<ScratchDatabase> CreateScratch(Backend b) { return CreateScratch(b, QString()); }

std::unique_ptr<ScratchDatabase> CreateScratch(Backend b, const QString& postgresTemplate) {
  auto s = std::make_unique<ScratchDatabase>();
  s->backend = b;
  s->dir_ = std::make_unique<QTemporaryDir>();
  if (!s->dir_->isValid()) {
    ADD_FAILURE() << "cannot create a temporary folder";
    return nullptr;
  }
  s->folder = s->dir_->path();
  if (b == Backend::SQLite) {
    // Only the path is set here; no file is created yet.
    s->database = s->filePath("company.sqlite");
    return s;
  }
  if (!PostgresAvailable()) {
    if (ciRun()) {
      ADD_FAILURE() << "no PostgreSQL server for this run (CI=true): run the tests through scripts/with-postgres.sh";
    }
    return nullptr;
  }
  static std::atomic<int> counter{0};
  s->host = env("TAVO_PG_HOST");
  s->port = env("TAVO_PG_PORT").toInt();
  s->user = env("TAVO_PG_USER").isEmpty() ? QStringLiteral("postgres") : env("TAVO_PG_USER");
  // Process id, counter and eight random hex digits keep parallel programs and threads apart, for
  // example tavo_t4321_0_1a2b3c4d. All characters are lower case, digits or underscores, so the
  // name needs no quoting in SQL.
  const QString name = QStringLiteral("tavo_t%1_%2_%3")
                           .arg(QCoreApplication::applicationPid())
                           .arg(counter++)
                           .arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
  const QString tmpl = postgresTemplate.isEmpty() ? env("TAVO_PG_TEMPLATE") : postgresTemplate;
  QString error;
  const QString sql = tmpl.isEmpty() ? QStringLiteral("CREATE DATABASE %1").arg(name)
                                     : QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(name, tmpl);
  // A file copy of a small template takes a fraction of the block-by-block
  // copy (the default since PostgreSQL 15, which older servers lack).
  static std::atomic<bool> fileCopy{true};
  bool created = fileCopy && adminExec(sql + QStringLiteral(" STRATEGY FILE_COPY"), &error);
  // Only an error naming the strategy option turns file copy off, for the rest of the process, and
  // leads to the plain statement below. Any other error leaves the flag set, so creation fails
  // without a second try.
  if (!created && fileCopy && error.contains(QLatin1String("strategy"), Qt::CaseInsensitive)) fileCopy = false;
  if (!created && !fileCopy) created = adminExec(sql, &error);
  if (!created) {
    ADD_FAILURE() << "cannot create PostgreSQL test database: " << error.toStdString();
    return nullptr;
  }
  // Set only after creation succeeded, so that the destructor never drops a database this object
  // did not make.
  s->database = name;
  return s;
}

void DatabaseTest::SetUp() {
  db = CreateScratch(GetParam());
  // GTEST_SKIP returns from SetUp, so the FAIL below is reached only when a backend that should
  // work gave no database, or under CI.
  if (!db && GetParam() == Backend::PostgreSQL && !PostgresAvailable() && !ciRun()) {
    GTEST_SKIP() << "no PostgreSQL server: run `make test`";
  }
  if (!db) FAIL() << "backend not available";
}

void DatabaseTest::SetUpFromTemplate(const DatabaseTemplate& recipe) {
  // An exception while the template is built or copied becomes a failure that names the template.
  try {
    db = CreateScratchFromTemplate(GetParam(), recipe);
  } catch (const std::exception& e) {
    FAIL() << "template " << recipe.name.toStdString() << ": " << e.what();
  }
  if (!db && GetParam() == Backend::PostgreSQL && !PostgresAvailable() && !ciRun()) {
    GTEST_SKIP() << "no PostgreSQL server: run `make test`";
  }
  if (!db) FAIL() << "backend not available";
}

void DatabaseTest::TearDown() { db.reset(); }

}  // namespace tavotest
