/*
 * Builds the company databases that tests start from and opens connections on them. One private
 * builder does the work, both for the templates, which are built once and then copied, and for a
 * scratch database that cannot take a copy. The fixture at the end joins the two halves: it gets a
 * copy of a template and opens `company` on it. A builder must leave no connection open, because a
 * template is published by copying its files and, on PostgreSQL, renaming its database.
 */
#include "support/CompanyDatabase.h"

#include "framework/data/XSchema.h"
#include "framework/data/XSystemScripts.h"
#include "support/TestConnections.h"
#include "support/TestLoginDatabase.h"

namespace tavotest {

QString DictionaryDir() { return SourceDir() + QStringLiteral("/dictionary/"); }
QString DemoDataDir() { return SourceDir() + QStringLiteral("/demo/ditta"); }

namespace {

// The steps depend on each other: the dictionary path is set before the tables are made from it,
// the views need the tables, and the rows come last. Close ends the session before the files are
// copied.
void buildCompany(const ScratchDatabase& scratch, bool withDemoData, const QString& logical) {
  PrepareCompanyDatabase(scratch, logical);
  TXDatabase db;
  ConfigureConnection(db, scratch, logical);
  db.SetPathDizionario(DictionaryDir());
  db.Open();
  CreaSchemaDizionario(db, QString::fromLatin1(kSchemaDitta));
  ApplicaScriptViste(db);
  if (withDemoData) ApplicaCartellaSQL(db, DemoDataDir());
  db.Close();
}

}  // namespace

// Static, so the references handed out stay valid for the whole run. The two names differ because
// each template's cache folder is named after it.
const DatabaseTemplate& CompanyTemplate(bool withDemoData) {
  static const DatabaseTemplate demo{QStringLiteral("ditta-demo"),
                                     CompanySources(),
                                     {},
                                     [](const ScratchDatabase& s) { buildCompany(s, true, QStringLiteral("ditta")); },
                                     true};
  static const DatabaseTemplate empty{QStringLiteral("ditta-vuota"),
                                      CompanySources(),
                                      {},
                                      [](const ScratchDatabase& s) { buildCompany(s, false, QStringLiteral("ditta")); },
                                      true};
  return withDemoData ? demo : empty;
}

const DatabaseTemplate& CompanyAndLoginTemplate() {
  static const DatabaseTemplate both{QStringLiteral("ditta-demo-login"),
                                     CompanySources(),
                                     {},
                                     [](const ScratchDatabase& s) {
                                       buildCompany(s, true, QStringLiteral("ditta"));
                                       // The connection this returns is dropped at once, so no
                                       // session is left when the template is published.
                                       OpenLoginDatabase(s, QStringLiteral("login"));
                                     },
                                     true};
  return both;
}

namespace {
// Registration takes a function without parameters, so each variant needs a wrapper of its own.
const DatabaseTemplate& demoCompany() { return CompanyTemplate(true); }
const DatabaseTemplate& emptyCompany() { return CompanyTemplate(false); }
}  // namespace
TAVO_REGISTER_TEMPLATE(demoCompany);
TAVO_REGISTER_TEMPLATE(emptyCompany);
TAVO_REGISTER_TEMPLATE(CompanyAndLoginTemplate);

void BuildCompanyDatabase(const ScratchDatabase& scratch, bool withDemoData, const QString& logical) {
  // SQLite: a copy of the built files when the logical database is still absent.
  if (CopyTemplateDatabase(scratch, CompanyTemplate(withDemoData), QStringLiteral("ditta"), logical)) return;
  // Reached on PostgreSQL, or when the logical database already has a file.
  buildCompany(scratch, withDemoData, logical);
}

std::unique_ptr<TXDatabase> OpenCompanyDatabase(const ScratchDatabase& scratch, const QString& databaseName,
                                                const QString& logical) {
  auto db = std::make_unique<TXDatabase>();
  ConfigureConnection(*db, scratch, logical);
  db->SetPathDizionario(DictionaryDir());
  db->SetCodiceDitta(QStringLiteral("DEMO"));
  if (!databaseName.isEmpty()) db->SetDatabaseName(databaseName);
  db->Open();
  return db;
}

void CompanyDatabaseTest::SetUp() {
  SetUpFromTemplate(CompanyTemplate(withDemoData_));
  // No database means that the backend is not available. Derived fixtures have to test `company`
  // themselves, as the skip ends only this function.
  if (!db) GTEST_SKIP();
  company = OpenCompanyDatabase(*db, QStringLiteral("GlobalDatabase"));
}

void CompanyDatabaseTest::TearDown() {
  // Closed before the base disposes of the database it is connected to.
  company.reset();
  DatabaseTest::TearDown();
}

}  // namespace tavotest
