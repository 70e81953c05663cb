#include "framework/data/XFormatSettings.h"

#include <gtest/gtest.h>

namespace {

class NumberMasks : public ::testing::Test {
 protected:
  void SetUp() override { ResetFormatSettings(); }
  void TearDown() override { ResetFormatSettings(); }
};

// The display masks of the number formats and the field formats share one
// engine: these are the masks where the two used to part ways.
TEST_F(NumberMasks, OneEngineForFieldAndDisplayMasks) {
  struct Case {
    const char* format;
    long double value;
    const char* expected;
  } cases[] = {
      {".00", 12.5L, "12,50"},                                 // no integer places: the integer digits still show
      {"0.00,", 1234.5L, "1.234,50"},                          // "," after the point still groups
      {"0.00;(0.00)", -0.001L, "0,00"},                        // rounds to zero: first section, no sign
      {"0.0;-0.0;", -0.01L, "0,0"},                            // an empty zero section falls back to the first
      {"0", -1234567890123456785.0L, "-1234567890123456790"},  // a tie at the 18th digit goes away from zero
      {"00.00E+00", 12345, "01,23E+04"},                       // one integer digit before an exponent
      {"#.##E-0", 0.00012345L, "1,23E-4"},
      {"0.0E+0", 0, "0,0E+0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatFloat(QString::fromUtf8(c.format), c.value), QString::fromUtf8(c.expected)) << c.format;
    EXPECT_EQ(FormatFloat(QString::fromUtf8(c.format), c.value, QLatin1Char(','), QLatin1Char('.')),
              QString::fromUtf8(c.expected))
        << c.format;
  }
}

TEST_F(NumberMasks, ExplicitSeparatorsIgnoreTheSettings) {
  FormatSettings().DecimalSeparator = QLatin1Char('.');
  FormatSettings().ThousandSeparator = QLatin1Char(',');
  EXPECT_EQ(FormatFloat(QStringLiteral("#,##0.00"), 1234.5L), QStringLiteral("1,234.50"));
  EXPECT_EQ(FormatFloat(QStringLiteral("#,##0.00"), 1234.5L, QLatin1Char(','), QLatin1Char('.')),
            QStringLiteral("1.234,50"));
  EXPECT_EQ(FormatFloat(QString(), 1.5L, QLatin1Char(','), QLatin1Char('.')), QStringLiteral("1,5"));
}

}  // namespace
