#include "support/CompanyDatabase.h"

#include "framework/data/XSchema.h"
#include "framework/data/XSystemScripts.h"
#include "support/TestConnections.h"

namespace tavotest {

QString DictionaryDir() { return SourceDir() + QStringLiteral("/dictionary/"); }
QString DemoDataDir() { return SourceDir() + QStringLiteral("/demo/ditta"); }

void BuildCompanyDatabase(const ScratchDatabase& scratch, bool withDemoData, const QString& logical) {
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
  DatabaseTest::SetUp();
  if (!db) GTEST_SKIP();
  BuildCompanyDatabase(*db, withDemoData_);
  company = OpenCompanyDatabase(*db, QStringLiteral("GlobalDatabase"));
}

void CompanyDatabaseTest::TearDown() {
  company.reset();
  DatabaseTest::TearDown();
}

}  // namespace tavotest
