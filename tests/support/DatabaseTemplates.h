#pragma once
// Databases that many cases start from, built once and copied for each case.
//
// A template is keyed by everything it is built from: the content of the
// source folders it names (every file under them, so a new descriptor or demo
// row changes the key), the test program that builds it (the code of the
// build; for a shared recipe the libraries that hold its code) and what else
// the recipe declares. An edit to any of them gives a
// new key and a new template; nothing stale is reused.
//
// SQLite: the template is a folder of built files (databases with their
// counters files, and any other file the build wrote) under
// TemplateCacheDir(), kept between runs; a case copies the folder into its
// scratch folder. PostgreSQL: the template is a database of the run's server
// ("tavo_tpl_<key>") and a case's database is CREATE DATABASE ... TEMPLATE of
// it; the files the build wrote beside it are copied as for SQLite.
//
// Parallel test processes share one template: the first builds it under a
// lock file into a name of its own and publishes it by rename; the others wait
// on the lock and then copy.

#include "support/TestBackends.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace tavotest {

struct DatabaseTemplate {
  // A plain name, unique among recipes: part of the key and of file names.
  QString name;
  // Folders and files, relative to SourceDir(), whose content the build reads.
  QStringList sources;
  // Anything else the build depends on (today's date for rows dated today).
  QString extraKey;
  // Builds the template on a fresh scratch database: logical databases as
  // TestConnections makes them, other files in the scratch folder.
  std::function<void(const ScratchDatabase&)> build;
  // Built by the test support and the data library alone (the company and
  // login recipes of tests/support): keyed by those libraries instead of the
  // test program, so that every program shares one build, made by the run's
  // shared set-up fixture before any program's own.
  bool shared = false;
};

// The folders a company database is built from.
QStringList CompanySources();

// The key of a template on a backend (hex text). A process computes it once
// per recipe and source folder.
QString TemplateKey(Backend backend, const DatabaseTemplate& recipe);
// Forgets the keys computed so far: the next use reads the sources again
// (for a test that edits them while it runs).
void ForgetTemplateKeys();

// A fresh scratch database holding a copy of the template, built first when
// missing. Returns null when the backend is not available (as CreateScratch).
// A failed build throws (XException) and publishes nothing.
std::unique_ptr<ScratchDatabase> CreateScratchFromTemplate(Backend backend, const DatabaseTemplate& recipe);

// Copies the template's SQLite files of the logical database `from` into the
// scratch folder as the logical database `to`, when that has no file yet.
// Answers false (nothing copied) otherwise or on PostgreSQL.
bool CopyTemplateDatabase(const ScratchDatabase& scratch, const DatabaseTemplate& recipe, const QString& from,
                          const QString& to);

// Recipes known by name to the program that links them, so that a run can
// build them before its cases: ctest runs each test program once with
// --tavo-build-templates=<name,...> as a setup fixture its cases require, and
// no case waits on another's build. A recipe registers itself once
// (TAVO_REGISTER_TEMPLATE beside the function that gives it).
using TemplateRecipe = const DatabaseTemplate& (*)();
struct TemplateRegistration {
  explicit TemplateRegistration(TemplateRecipe recipe);
};
#define TAVO_REGISTER_TEMPLATE_NAME2(n) tavoTemplateRegistration##n
#define TAVO_REGISTER_TEMPLATE_NAME(n) TAVO_REGISTER_TEMPLATE_NAME2(n)
#define TAVO_REGISTER_TEMPLATE(recipe) \
  [[maybe_unused]] static const ::tavotest::TemplateRegistration TAVO_REGISTER_TEMPLATE_NAME(__COUNTER__) { recipe }

// Builds the named registered recipes (comma-separated) on SQLite and, when
// its server is there, on PostgreSQL, publishing what is missing. Answers the
// process's exit status: 1, with the reason on standard error, when a name is
// unknown or a build fails.
int BuildTemplates(const QString& names);

// Where the SQLite templates and the lock files live: TAVO_TEMPLATE_DIR, else
// "test-templates" beside the test program (inside the build folder).
QString TemplateCacheDir();

}  // namespace tavotest
