#include "framework/data/XDecimalText.h"

#include "support/ItalianLocale.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <random>
#include <string>
#include <vector>

namespace {

long double fromText(const char* text) {
  long double v = 0;
  EXPECT_TRUE(parseDecimalText(text, v)) << text;
  return v;
}

// The 18-digit writing, half away from zero, taken from the C library's
// 36-digit writing in the C locale.
DecimalValue referenceDecimal(long double v) {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  const locale_t previous = uselocale(c);
  char text[80];
  std::snprintf(text, sizeof text, "%.35Le", v < 0 ? -v : v);
  uselocale(previous);
  std::string digits;
  const char* p = text;
  for (; *p != 'e'; ++p)
    if (*p != '.') digits += *p;
  DecimalValue d;
  d.negative = v < 0;
  d.digits = std::stoull(digits.substr(0, 18));
  d.exponent = static_cast<int>(std::strtol(p + 1, nullptr, 10)) - 17;
  if (digits[18] >= '5' && ++d.digits == 1000000000000000000ULL) {
    d.digits /= 10;
    ++d.exponent;
  }
  return d;
}

}  // namespace

TEST(DecimalText, EighteenDigitWritingMatchesTheExactConversion) {
  // Across the magnitudes of amounts, rates and tiny remainders, the exact
  // integer conversion agrees with the C library digit for digit.
  std::mt19937_64 random(20240611);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<int> exponent(-40, 40);
  for (int i = 0; i < 20000; ++i) {
    long double v = static_cast<long double>(mantissa(random)) * powl(10.0L, exponent(random));
    v += v * 1e-17L * static_cast<long double>(i % 7);  // use the extended bits too
    if (i % 2) v = -v;
    const DecimalValue got = decimalFromLongDouble(v);
    const DecimalValue want = referenceDecimal(v);
    ASSERT_EQ(got.digits, want.digits) << static_cast<double>(v);
    ASSERT_EQ(got.exponent, want.exponent) << static_cast<double>(v);
    ASSERT_EQ(got.negative, want.negative);
  }
}

TEST(DecimalText, WritesAndRoundsDecimals) {
  const DecimalValue d = decimalFromLongDouble(1.005L);
  EXPECT_EQ(d.digits, 100500000000000000ULL);
  EXPECT_EQ(d.exponent, -17);
  EXPECT_EQ(decimalToText(roundDecimal(d, 2)), "1.01");
  EXPECT_EQ(decimalToText(roundDecimal(decimalFromLongDouble(-2.675L), 2)), "-2.68");
  EXPECT_EQ(decimalToText(roundDecimal(decimalFromLongDouble(-0.004L), 2)), "0");
  EXPECT_EQ(decimalToText(roundDecimal(decimalFromLongDouble(1250), -2)), "1300");
  EXPECT_EQ(decimalToText(decimalFromLongDouble(0)), "0");
  EXPECT_EQ(decimalToText(decimalFromLongDouble(1e21L)), "1000000000000000000000");
  EXPECT_EQ(longDoubleFromDecimal(roundSignificant(decimalFromLongDouble(9.9999999999999999L), 15)), 10.0L);
  // A tie at the 18th digit goes away from zero: 19-digit integers are exact.
  EXPECT_EQ(decimalToText(decimalFromLongDouble(-1234567890123456785.0L)), "-1234567890123456790");
  // Not-a-number and infinities pass through the rounding untouched.
  EXPECT_TRUE(std::isnan(roundThroughDecimal(NAN, 2)));
  EXPECT_TRUE(std::isinf(roundThroughDecimal(-INFINITY, 2)));
}

TEST(DecimalText, ParsesDatabaseText) {
  struct Case {
    const char* text;
    long double expected;
  };
  const Case cases[] = {
      {"1.005", 1.005L},
      {"-0.0000004", -0.0000004L},
      {" 42 ", 42.0L},
      {"1e-3", 0.001L},
      {"+2.5E2", 250.0L},
      {"0.1", 0.1L},
      {"123456789012.345", 123456789012.345L},
      {"0.12345678901234567890123", 0.12345678901234567890123L},
      {"1e-40", 1e-40L},
  };
  for (const Case& c : cases) EXPECT_EQ(fromText(c.text), c.expected) << c.text;
  long double v = 0;
  for (const char* bad : {"", "abc", "1.2.3", "1,5", "1e", "--1", "."}) EXPECT_FALSE(parseDecimalText(bad, v)) << bad;
}

// A stored double reads as the long double of its shortest text, also where
// that text is taken to be the double itself (few binary fraction digits)
// and just past the bounds of that shortcut.
TEST(DecimalText, StoredDoublesReadAsTheirShortestText) {
  const auto throughText = [](double d) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text - 1, d).ptr;
    *end = 0;
    return fromText(text);
  };
  std::vector<double> values = {0.25, -1234.5, 250.75, 99999.9990234375, 100000.0009765625, 999999999999.875,
                                1e12 + 0.125, 999999999999999.0, 1e15, 1e15 + 2, 0.1, 1.1, 123456.7, 0.00048828125,
                                std::ldexp(1.0, -11), 3.0e-300, 1.7e308,
                                // exact, with a shorter text of their own
                                4398046511104.0009765625, 562949953421312.125, 4503599627370497.0};
  std::mt19937_64 random(7);
  for (int i = 0; i < 2000; ++i) {
    values.push_back(std::ldexp(double(random() % 2000000000000000ULL), -int(random() % 12)));
    values.push_back(double(random() % 100000000) / 1000);
  }
  for (double d : values) EXPECT_EQ(longDoubleFromStoredDouble(d), throughText(d)) << d;
}

// std::from_chars alone would read some of these, or fail without saying why.
TEST(DecimalText, RefusesNonNumbersAndValuesOutOfRange) {
  long double v = 7;
  for (const char* bad : {"inf", "-nan", "+inf", "+-1", "-+1", "0x10", "1e99999", "-1e99999", "1e-99999"})
    EXPECT_FALSE(parseDecimalText(bad, v)) << bad;
  EXPECT_EQ(v, 7);
  EXPECT_TRUE(parseDecimalText("+.5", v));
  EXPECT_EQ(v, 0.5L);
}

// Under an Italian numeric locale the C library writes "1,5": nothing here
// may depend on it.
TEST(DecimalText, IgnoresTheProcessLocale) {
  const tavotest::ScopedItalianNumericLocale italian;
  if (!italian.active()) GTEST_SKIP() << "no Italian locale on this machine";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  EXPECT_STREQ(probe, "1,5");

  EXPECT_EQ(fromText("1.005"), 1.005L);
  EXPECT_EQ(fromText("0.12345678901234567890123"), 0.12345678901234567890123L);  // through the standard library
  EXPECT_EQ(roundThroughDecimal(2.675L, 2), 2.68L);
  const DecimalValue tiny = decimalFromLongDouble(1.25e-40L);  // through the standard library
  EXPECT_EQ(tiny.digits, 125000000000000000ULL);
  EXPECT_EQ(tiny.exponent, -57);
}
