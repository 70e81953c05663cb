/*
 * Pins the arithmetic and lookup helpers for currency amounts through tables of inputs and exact
 * expected results. Inputs are written as text and converted with L, so a case such as 2.675 means
 * that decimal rather than its nearest double. Many cases sit on a half-way point or a tiny
 * distance from a round value, where binary noise could tip the result. The tests are independent
 * of each other, except that the last one changes the application-wide formats and has to put them
 * back.
 */
#include "erp/base/Amounts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "framework/controls/KFormati.h"
#include "framework/data/XDecimalText.h"
#include "BaseTestValues.h"

using basetest::L;

// Both values are brought to the given decimals before comparing, halves away from zero: at 2
// decimals 1.005 becomes 1.01 and equals 1.01, while 2.675 becomes 2.68 and is greater than 2.67.
// With -1 decimals a fine threshold remains: a difference of 0.0000005 counts, 0.0000004 does not.
TEST(Amounts, ConfrontaValori) {
  struct Case {
    int decimals;
    const char* a;
    const char* b;
    int expected;
  };
  const Case cases[] = {
      {2, "1.005", "1.01", 0},
      {2, "-5", "-3", -1},
      {2, "-3", "-5", 1},
      {-1, "0.0000004", "0", 0},
      {-1, "0.0000005", "0", 1},
      {-1, "-0.0000005", "0", -1},
      {2, "2.675", "2.67", 1},
      {0, "0.5", "1", 0},
      {0, "-0.5", "-1", 0},
      {2, "1.004999", "1", 0},
      {6, "0.1", "0.10000000001", 0},
      {2, "123456789012.345", "123456789012.35", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ConfrontaValori(c.decimals, L(c.a), L(c.b)), c.expected) << c.decimals << " " << c.a << " " << c.b;
  EXPECT_EQ(ConfrontaValori(2, 1.005L, 1.01L), 0);  // long double literals behave as their text
}

// Rounding goes through 7 decimals first and then to the requested ones, halves away from zero. At
// 0 decimals 0.4999999951 first becomes 0.5000000 and so gives 1, whereas 0.49999994 becomes
// 0.4999999 and gives 0. Negative decimals round to the left of the point: -2 takes 1250 to 1300.
TEST(Amounts, ArrotondaValore) {
  struct Case {
    int decimals;
    const char* value;
    const char* expected;
  };
  const Case cases[] = {
      {2, "2.675", "2.68"},
      {2, "-2.675", "-2.68"},
      {0, "0.4999999951", "1"},
      {0, "0.49999994", "0"},
      {2, "-1.005", "-1.01"},
      {2, "1.255", "1.26"},
      {2, "0.285", "0.29"},
      {2, "1.15", "1.15"},
      {0, "2.5", "3"},
      {0, "-2.5", "-3"},
      {2, "-0.004", "0"},
      {4, "0.00005", "0.0001"},
      {3, "1234567.0005", "1234567.001"},
      {2, "123456789012.345", "123456789012.35"},
      {5, "0.123456789", "0.12346"},
      {-2, "1250", "1300"},
      {0, "0", "0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ArrotondaValore(c.decimals, L(c.value)), L(c.expected)) << c.decimals << " " << c.value;

  // A computed value carries binary noise that the 7-decimal step absorbs.
  EXPECT_EQ(ArrotondaValore(2, 100.0L / 3), L("33.33"));
  // The exact product is 0.315, a tie at two decimals, so noise just below it would give 0.31
  // without the first step.
  EXPECT_EQ(ArrotondaValore(2, L("0.1") * 3 * 1.05L), L("0.32"));
  // Even the double literal (1.00499999999999989...) lands on the cent.
  EXPECT_EQ(ArrotondaValore(2, static_cast<long double>(1.005)), L("1.01"));
  // NaN passes through here, while TroncaValore turns it into 0. It needs isnan because NaN never
  // compares equal, not even to itself.
  EXPECT_TRUE(std::isnan(ArrotondaValore(2, NAN)));

  EXPECT_EQ(ArrotondaSe(true, 2, L("2.675")), L("2.68"));
  EXPECT_EQ(ArrotondaSe(false, 2, L("2.675")), L("2.675"));
}

// Compares the direct computation with a slower reference that rounds through text twice, on 20000
// generated amounts.
TEST(Amounts, ArrotondaValoreIsTheTwoStepTextRounding) {
  // The rounding works on the decimal without writing the 7-decimal value
  // again; it must give what writing, rounding and reading twice gives.
  std::mt19937_64 random(7);
  // Dividing by 1000 after adding 0.5 puts a 5 in the fourth decimal: 1234 becomes 1.2345, a tie
  // when rounding to 3 decimals.
  std::uniform_int_distribution<long long> cents(-10000000000LL, 10000000000LL);
  // Noise reaches 3e-12 at most, far below half a unit of the seventh decimal (5e-8), so the first
  // rounding step must remove it.
  std::uniform_int_distribution<int> noise(-3, 3);
  std::uniform_int_distribution<int> decimals(0, 6);
  for (int i = 0; i < 20000; ++i) {
    // amounts near the half-way points, with representation noise
    const long double x = (static_cast<long double>(cents(random)) + 0.5L) / 1000 + noise(random) * 1e-12L;
    const int n = decimals(random);
    ASSERT_EQ(ArrotondaValore(n, x), roundThroughDecimal(roundThroughDecimal(x, 7), n)) << static_cast<double>(x);
  }
}

TEST(Amounts, TroncaValore) {
  struct Case {
    int decimals;
    const char* value;
    const char* expected;
  };
  const Case cases[] =
      {
          {2, "-2.999", "-2.99"},   {2, "2.999", "2.99"}, {2, "1.15", "1.15"}, {2, "2.675", "2.67"},
          {0, "7.9999999999", "8"}, {0, "-7.9", "-7"},    {3, "-0.0005", "0"}, {2, "0", "0"},
          {2, "1e30", "0"},  // beyond a 64-bit integer: failure
      };
  for (const Case& c : cases)
    EXPECT_EQ(TroncaValore(c.decimals, L(c.value)), L(c.expected)) << c.decimals << " " << c.value;
  EXPECT_EQ(TroncaValore(2, NAN), 0);
}

// Whatever remains past the requested decimals pushes the result away from zero, for negatives
// too: -2.001 gives -2.01. A remainder as small as 0.0000000001 is treated as noise, so
// 3.0000000001 stays 3. Values too large, and infinity, give 0.
TEST(Amounts, ArrotondaEccesso) {
  struct Case {
    int decimals;
    const char* value;
    const char* expected;
  };
  const Case cases[] = {
      {0, "3.0000000001", "3"}, {2, "2.001", "2.01"}, {2, "2.00", "2"},       {2, "-2.001", "-2.01"},
      {0, "22.18", "23"},       {0, "-0.1", "-1"},    {3, "1.0001", "1.001"}, {2, "1e30", "0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ArrotondaEccesso(c.decimals, L(c.value)), L(c.expected)) << c.decimals << " " << c.value;
  EXPECT_EQ(ArrotondaEccesso(2, INFINITY), 0);
}

// Mode 0 goes to the nearest multiple of the step, 1 away from zero, -1 down for these positive
// values, and 2 leaves the value alone. With step 0 the decimals decide instead. For 0.175 and
// step 0.05 the quotient is 3.5, which rounds to 4 steps, hence 0.2.
TEST(Amounts, ArrotondaModo) {
  struct Case {
    int mode;
    int decimals;
    const char* value;
    const char* step;
    const char* expected;
  };
  const Case cases[] = {
      {0, 2, "7.3", "0.5", "7.5"}, {-1, 2, "7.3", "0.5", "7"},     {1, 2, "7.1", "0.5", "7.5"},
      {2, 2, "7.3", "0.5", "7.3"}, {2, 0, "7.345", "0", "7.345"},  {0, 2, "7.345", "0", "7.35"},
      {1, 0, "7.2", "0", "8"},     {-1, 1, "7.29", "0", "7.2"},    {0, 0, "12.4", "5", "10"},
      {1, 0, "-12.4", "5", "-15"}, {0, 2, "0.175", "0.05", "0.2"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ArrotondaModo(c.mode, c.decimals, L(c.value), L(c.step)), L(c.expected))
        << c.mode << " " << c.decimals << " " << c.value << " " << c.step;
}

// With 0 decimals a fraction is rounded away from zero: 10% of 1001 is 100.1 and gives 101. With 2
// decimals it goes to the nearest: 22% of 33.33 is 7.3326 and gives 7.33.
TEST(Amounts, CalcolaPercentuale) {
  struct Case {
    int decimals;
    const char* a;
    const char* b;
    const char* expected;
  };
  const Case cases[] = {
      {0, "1001", "10", "101"},   {0, "-1001", "10", "-101"}, {2, "1001", "10", "100.1"},
      {2, "33.33", "22", "7.33"}, {2, "2.5", "10.5", "0.26"}, {0, "1000", "10", "100"},
  };
  for (const Case& c : cases) {
    long double result = -1;
    CalcolaPercentuale(result, c.decimals, L(c.a), L(c.b));
    EXPECT_EQ(result, L(c.expected)) << c.decimals << " " << c.a << " " << c.b;
  }
}

// Splits a tax-inclusive amount. The tax is rounded and the taxable part takes the rest: 123 at
// 22% holds 22.18 of tax, which becomes 23 with 0 decimals and leaves 100. A rate of -100 makes
// the divisor zero.
TEST(Amounts, ScorporoIva) {
  struct Case {
    int decimals;
    const char* amount;
    const char* rate;
    const char* taxable;
    const char* tax;
  };
  const Case cases[] = {
      {2, "122", "22", "100", "22"},     {0, "123", "22", "100", "23"},  // 22.18 rounded up
      {2, "10.01", "22", "8.2", "1.81"}, {2, "100", "0", "100", "0"},
      {2, "-122", "22", "-100", "-22"},  {2, "50", "-100", "0", "50"},  // failing division: everything is tax
  };
  for (const Case& c : cases) {
    long double taxable = -1, tax = -1;
    ScorporoIva(c.decimals, taxable, tax, L(c.amount), L(c.rate));
    // The taxable part is compared after rounding, but the tax must already come back rounded.
    // Their sum has to give the amount again, so no cent is lost in the split.
    EXPECT_EQ(ArrotondaValore(c.decimals, taxable), L(c.taxable)) << c.amount << " " << c.rate;
    EXPECT_EQ(tax, L(c.tax)) << c.amount << " " << c.rate;
    EXPECT_EQ(ConfrontaValori(c.decimals, taxable + tax, L(c.amount)), 0);
  }
}

TEST(Amounts, LeggiDecimaliDivisa) {
  const std::vector<TDecimaliDivisa> currencies = {{QStringLiteral("EUR"), 2, 4}, {QStringLiteral("JPY"), 0, 2}};
  int dv = -1, dp = -1;
  EXPECT_TRUE(LeggiDecimaliDivisa(currencies, QStringLiteral("JPY"), dv, dp));
  EXPECT_EQ(dv, 0);
  EXPECT_EQ(dp, 2);
  EXPECT_TRUE(LeggiDecimaliDivisa(currencies, QStringLiteral("EUR"), dv, dp));
  EXPECT_EQ(dv, 2);
  EXPECT_EQ(dp, 4);
  for (const char* missing : {"USD", "eur", ""}) {
    // Resetting to -1 proves that a failed lookup writes the zeros itself. Codes match
    // case-sensitively, so "eur" is not found.
    dv = dp = -1;
    EXPECT_FALSE(LeggiDecimaliDivisa(currencies, QString::fromLatin1(missing), dv, dp)) << missing;
    EXPECT_EQ(dv, 0);
    EXPECT_EQ(dp, 0);
  }
}

// The first number sets the value formats and the second the price formats. With 0 decimals the
// decimal point disappears as well.
TEST(Amounts, ImpostaFormatiDivisa) {
  TKFormati formati;
  ImpostaFormatiDivisa(&formati, 2, 4);
  EXPECT_EQ(formati.GetDisplay(fnValoreES), QStringLiteral("#,##0.00"));
  EXPECT_EQ(formati.GetEdit(fnValoreES), QStringLiteral("#.##"));
  EXPECT_EQ(formati.GetDecimali(fnValoreES), 2);
  EXPECT_EQ(formati.GetDisplay(fnPrezzoES), QStringLiteral("#,##0.0000"));
  EXPECT_EQ(formati.GetEdit(fnPrezzoES), QStringLiteral("#.####"));
  EXPECT_EQ(formati.GetDecimali(fnPrezzoES), 4);
  EXPECT_EQ(formati.GetDisplay(fnCambio), TKFormati().GetDisplay(fnCambio));  // nothing else changes

  // Without a formats object the program's own ones change.
  TKFormati saved;
  // These formats are shared by the whole process, so a copy is taken and put back at the end. The
  // checks in between must stay EXPECT: a failing ASSERT would return before the restore and
  // affect later tests.
  saved.Assegna(FormatiApplicazione());
  ImpostaFormatiDivisa(nullptr, 0, 0);
  EXPECT_EQ(FormatiApplicazione().GetDisplay(fnValoreES), QStringLiteral("#,##0"));
  EXPECT_EQ(FormatiApplicazione().GetEdit(fnValoreES), QStringLiteral("#"));
  EXPECT_EQ(FormatiApplicazione().GetEdit(fnPrezzoES), QStringLiteral("#"));
  EXPECT_EQ(FormatiApplicazione().GetDecimali(fnPrezzoES), 0);
  FormatiApplicazione().Assegna(saved);
}
