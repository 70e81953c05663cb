#pragma once
// A company database built as the programs build one: system scripts, the
// data dictionary's tables, the views over them and, when asked, the DEMO
// company's rows of demo/ditta. Tests of business rules start from it and add
// the rows their case needs.

#include "framework/data/XDatabase.h"
#include "support/DatabaseTemplates.h"
#include "support/TestBackends.h"

#include <memory>

namespace tavotest {

// The repository's dictionary folder (with a trailing "/") and the DEMO data folder.
QString DictionaryDir();
QString DemoDataDir();

// The company database (logical "ditta") as a template, with or without the
// DEMO company's rows: a fixture starts from a copy (DatabaseTest::SetUpFromTemplate).
const DatabaseTemplate& CompanyTemplate(bool withDemoData);
// The DEMO company ("ditta") and an empty login database ("login") beside it.
const DatabaseTemplate& CompanyAndLoginTemplate();

// Builds the logical company database on the scratch database. On SQLite,
// when the logical database has no file yet, a copy of CompanyTemplate.
void BuildCompanyDatabase(const ScratchDatabase& scratch, bool withDemoData, const QString& logical = "ditta");

// A connected connection on a built company database, with the repository's
// dictionary and the company code; `databaseName` (when not empty) names it in
// the session, so datasets bound by name find it.
std::unique_ptr<TXDatabase> OpenCompanyDatabase(const ScratchDatabase& scratch, const QString& databaseName = {},
                                                const QString& logical = "ditta");

// The fixture: `company` is the DEMO company (or an empty one when the suite
// passes false), connected and named "GlobalDatabase"; each case has a copy
// of CompanyTemplate of its own.
class CompanyDatabaseTest : public DatabaseTest {
 protected:
  explicit CompanyDatabaseTest(bool withDemoData = true) : withDemoData_(withDemoData) {}
  void SetUp() override;
  void TearDown() override;
  std::unique_ptr<TXDatabase> company;

 private:
  bool withDemoData_;
};

}  // namespace tavotest
