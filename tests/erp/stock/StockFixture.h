#pragma once
// The stock rules module on the DEMO company after its initialisation, with
// a recording message box. The stock years of the DEMO company run from 2024
// (closed) to 2028.

#include <QDate>
#include <memory>

#include "erp/base/DMIBaseTestSupport.h"
#include "erp/stock/DMI_BMag.h"
#include "framework/shell/KMessages.h"

namespace stocktest {

inline DayNumber Day(int y, int m, int d) { return dayNumberFromDate(QDate(y, m, d)); }

class StockTest : public basetest::DMIBaseTest {
 protected:
  void SetUp() override {
    DMIBaseTest::SetUp();
    if (!company) GTEST_SKIP() << "backend not available";
    BeforeInit();
    Init();
    mag.reset(CreaDMIBMag(nullptr));
    mag->SetDatabase(company.get());
    presenter->Clear();
  }
  void TearDown() override {
    mag.reset();
    DMIBaseTest::TearDown();
  }
  // Rows the company initialisation must already see.
  virtual void BeforeInit() {}

  int Int(const QString& sql) { return company->ScalarValue(sql).toInt(); }
  // The titles of the messages shown, in order ("Attenzione", "Informazione").
  QStringList Titles() const {
    QStringList titles;
    for (const auto& r : presenter->Shown()) titles << r.title;
    return titles;
  }

  std::unique_ptr<TDMIBMag> mag;
};

}  // namespace stocktest
