#pragma once
// Values the base tests write down: decimals from their text (as the
// database layer delivers them), days and midnights of a calendar date.

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>

#include "erp/base/BusinessRecords.h"
#include "framework/data/XDecimalText.h"

namespace basetest {

inline long double L(const char* text) {
  long double v = 0;
  EXPECT_TRUE(parseDecimalText(text, v)) << text;
  return v;
}

inline DayNumber Day(int y, int m, int d) { return dayNumberFromDate(QDate(y, m, d)); }
inline QDateTime Dt(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(0, 0)); }

}  // namespace basetest
