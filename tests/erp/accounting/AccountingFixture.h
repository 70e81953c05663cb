#pragma once
// The general accounting module on the DEMO company after its
// initialisation, with the base rules module and a recording message box.

#include <QDate>
#include <QDateTime>
#include <QVariant>
#include <memory>

#include "erp/accounting/DMI_BCge.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMIBaseTestSupport.h"
#include "framework/data/XDecimalText.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XSchema.h"

namespace accountingtest {

inline DayNumber Day(int y, int m, int d) { return dayNumberFromDate(QDate(y, m, d)); }
// Midnight of a day, as the date columns are bound.
inline QDateTime At(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(0, 0)); }

class AccountingTest : public basetest::DMIBaseTest {
 protected:
  void SetUp() override {
    DMIBaseTest::SetUp();
    if (!company) GTEST_SKIP() << "backend not available";
    BeforeInit();
    Init();
    rules.reset(CreaDMIBbas(nullptr));
    rules->SetDatabase(company.get());
    cge.reset(CreaDMIBCge(nullptr));
    cge->SetDatabase(company.get());
    presenter->Clear();
  }
  void TearDown() override {
    cge.reset();
    rules.reset();
    DMIBaseTest::TearDown();
  }
  // Rows the company initialisation must already see.
  virtual void BeforeInit() {}

  long double Amount(const QString& sql) {
    const QVariant v = company->ScalarValue(sql);
    long double x = -999;
    if (!v.isNull()) {
      EXPECT_TRUE(parseDecimalText(v.toString().toStdString(), x)) << v.toString().toStdString();
    }
    return x;
  }
  int Int(const QString& sql) { return company->ScalarValue(sql).toInt(); }
  // A table of the dictionary that the schema does not list (an add-on).
  void CreateTable(const char* table) {
    TXTabellaDef def;
    ASSERT_TRUE(def.Apri(tavotest::DictionaryDir() + table + ".deft", ""));
    for (const QString& sql : SchemaTableDDL(def, table, company->TipoDataBase())) Exec(sql);
  }
  // Sets one configuration section's options and drops the store's cache.
  void Config(const QString& modulo, const QString& num, const QString& opzioni) {
    company->ExecSQL("DELETE FROM Configurazioni WHERE Modulo = :M AND NumConfig = :N", {{"M", modulo}, {"N", num}});
    company->ExecSQL("INSERT INTO Configurazioni (Modulo, NumConfig, Opzioni) VALUES (:M, :N, :O)",
                     {{"M", modulo}, {"N", num}, {"O", opzioni}});
    XZT4Config->Clear();
  }

  std::unique_ptr<TDMIBbas> rules;
  std::unique_ptr<TDMIBCge> cge;
};

}  // namespace accountingtest
