/*
 * Checks formatNumberMask, which writes a number by a mask such as "#,##0.00". In the mask the
 * comma and the point are fixed syntax; the characters written out come from two optional
 * arguments and are Italian by default.
 */
#include "framework/controls/NumberMask.h"

#include <gtest/gtest.h>

TEST(NumberMask, RendersMasksWithItalianSeparators) {
  struct Case {
    const char* mask;
    long double value;
    const char* expected;
  };
  // Halves round away from zero, and a carry can add a group: 999.5 gives "1.000". The section
  // (positive;negative;zero) is chosen after rounding, so -0.001 with two decimals takes the zero
  // text. A semicolon inside quotes does not split sections.
  const Case cases[] = {
      {"#,##0.00", 1234.5L, "1.234,50"},
      {"#,##0", 1234567.4L, "1.234.567"},
      {"#,##0", 999.5L, "1.000"},
      {"#,##0", 0, "0"},
      {"#,##0.00", -1234.5L, "-1.234,50"},
      {"#,##0.00", 2.675L, "2,68"},
      {"#,##0.00", -2.675L, "-2,68"},
      {"#,##0.000", 123456789012.3456L, "123.456.789.012,346"},
      {"0.0##", 1.5L, "1,5"},
      {"0.0##", 1.23456L, "1,235"},
      {"0.##", 1, "1"},
      {"#,##0.##", 1234, "1.234"},
      {"0000", 5, "0005"},
      {"00", 12345, "12345"},
      {"#.##", 0.5L, ",5"},
      {".00", 12.5L, "12,50"},
      {"#", 0, ""},
      {"#.", 12, "12"},
      {"0.00", -0.001L, "0,00"},  // rounds to zero: no sign
      {"0.00 'EUR'", 3.5L, "3,50 EUR"},
      {"\"n. \"0", 7, "n. 7"},
      {"#,##0.00;(#,##0.00)", -5, "(5,00)"},
      {"#,##0.00;(#,##0.00)", 5, "5,00"},
      {"#,##0.00;;'zero'", 0, "zero"},
      {"#,##0.00;;'zero'", -3, "-3,00"},
      {"0.00;-0.00;'nulla'", -0.001L, "nulla"},
      {"0.0;'a;b'", -1, "a;b"},
      {"", 1234.5L, "1234,5"},
      {"", 0.1L, "0,1"},
      {"", 1e20L, "1E20"},
      {"", -1.5e-7L, "-1,5E-7"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(formatNumberMask(QString::fromUtf8(c.mask), c.value), QString::fromUtf8(c.expected)) << c.mask;
}

TEST(NumberMask, TakesOtherSeparatorsWhenAsked) {
  // The decimal separator comes first and the thousands separator second.
  EXPECT_EQ(formatNumberMask(QStringLiteral("#,##0.00"), 1234567.891L, QLatin1Char('.'), QLatin1Char(',')),
            QStringLiteral("1,234,567.89"));
}
