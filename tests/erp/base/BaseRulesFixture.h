#pragma once
// A company database with the dictionary's tables, the base rules module on
// it and a recording message box; company settings cleared at both ends.

#include <QDate>
#include <QSqlQuery>
#include <QVariantMap>
#include <memory>

#include "erp/base/BusinessRecords.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/TipiRigoDoc.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XSchema.h"
#include "framework/shell/KMessages.h"
#include "support/DatabaseTemplates.h"
#include "support/TestBackends.h"
#include "support/TestConnections.h"
#include "BaseTestValues.h"
#include "CompanyTablesTemplate.h"

namespace baserules {

using basetest::Day;

class BaseRulesTest : public tavotest::DatabaseTest {
 protected:
  void SetUp() override {
    SetUpFromTemplate(BaseRulesTemplate());
    if (!db) GTEST_SKIP() << "backend not available";
    clearCompanySettings();
    SvuotaTipiRigoDoc();
    conn = OpenCompanyTables(*db);
    presenter = std::make_shared<TRecordingMessagePresenter>();
    installed = std::make_unique<ScopedMessagePresenter>(presenter);
    rules.reset(CreaDMIBbas(nullptr));
    rules->SetDatabase(conn.get());
  }
  void TearDown() override {
    rules.reset();
    SvuotaTipiRigoDoc();
    installed.reset();
    conn.reset();
    clearCompanySettings();
    DatabaseTest::TearDown();
  }

  void Exec(const QString& sql, const QVariantMap& params = {}) { conn->ExecSQL(sql, params); }
  QVariant Scalar(const QString& sql, const QVariantMap& params = {}) { return conn->ScalarValue(sql, params); }
  // The texts the message box was asked to show.
  QStringList Shown() const {
    QStringList texts;
    for (const auto& r : presenter->Shown()) texts << r.text;
    return texts;
  }

  std::unique_ptr<TXDatabase> conn;
  std::shared_ptr<TRecordingMessagePresenter> presenter;
  std::unique_ptr<ScopedMessagePresenter> installed;
  std::unique_ptr<TDMIBbas> rules;
};

// An in-memory dataset with the given fields and one record of values.
inline std::unique_ptr<TXCustomClientDataSet> OneRecord(const std::vector<std::pair<QString, TFieldType>>& fields,
                                                        const QVariantList& values) {
  auto ds = std::make_unique<TXCustomClientDataSet>();
  for (const auto& [name, type] : fields) ds->FieldDefs().Add(name, type, type == ftWideString ? 20 : 0);
  ds->CreateDataSet();
  ds->AppendRecord(values);
  ds->First();
  return ds;
}

}  // namespace baserules
