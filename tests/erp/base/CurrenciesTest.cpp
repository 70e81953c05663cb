/*
 * Checks the currency rules against settings kept in globals: which codes are euro, lira or
 * foreign at a date, in which currency a year is kept, and how amounts move between a document's
 * currency and the accounts. The fixture fills those globals with fiscal years 1998 to 2003 and
 * two euro-area currencies and clears them after each test, so a test may change a setting without
 * restoring it. The date and the currency lead to a factor, and the conversions apply that factor
 * and round.
 */
#include "erp/base/Currencies.h"

#include <gtest/gtest.h>

#include "erp/base/Amounts.h"
#include "framework/data/XDecimalText.h"
#include "BaseTestValues.h"

using basetest::L;
using basetest::Day;

namespace {

// A company that kept its accounts in lire up to 2001 and in euro from 2002.
class Currencies : public ::testing::Test {
 protected:
  void SetUp() override {
    clearCompanySettings();
    ApplConfig.DivisaEuro = QStringLiteral("EUR");
    ApplConfig.DivisaLire = QStringLiteral("ITL");
    ApplConfig.CambioEURO = L("1936.27");
    ApplConfig.FlMonetaConto = true;
    ApplConfig.EsercizioEURO = 2002;
    // The order of these calls fixes the indexes that IndiceDivisaUE returns: DEM 0, FRF 1.
    ASSERT_TRUE(addEuroAreaCurrency(QStringLiteral("DEM"), L("1.95583")));
    ASSERT_TRUE(addEuroAreaCurrency(QStringLiteral("FRF"), L("6.55957")));
    for (int year = 1998; year <= 2003; ++year) {
      TDatiProtCont fiscalYear;
      fiscalYear.Esercizio = year;
      fiscalYear.DataInizio = Day(year, 1, 1);
      fiscalYear.DataFine = Day(year, 12, 31);
      fiscalYear.IdDivisa = year >= 2002 ? QStringLiteral("EUR") : QStringLiteral("ITL");
      ASSERT_TRUE(addFiscalYear(fiscalYear));
    }
  }
  void TearDown() override { clearCompanySettings(); }
};

TEST_F(Currencies, EuroLiraAndForeign) {
  EXPECT_TRUE(IsDivisaEuro(QStringLiteral("EUR")));
  EXPECT_FALSE(IsDivisaEuro(QStringLiteral("eur")));
  EXPECT_TRUE(IsDivisaLire(QStringLiteral("ITL")));
  struct Case {
    const char* code;
    DayNumber date;
    bool foreign;
  };
  // The roles swap on 1 January 1999: up to the day before, the euro is foreign and the lira is
  // not.
  const Case cases[] = {
      {"ITL", Day(1998, 12, 31), false}, {"ITL", Day(1999, 1, 1), true}, {"EUR", Day(1998, 12, 31), true},
      {"EUR", Day(1999, 1, 1), false},   {"USD", Day(2010, 5, 5), true}, {"USD", Day(1990, 5, 5), true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsDivisaEstera(QString::fromLatin1(c.code), c.date), c.foreign) << c.code << " " << c.date;
}

TEST_F(Currencies, IndiceDivisaUE) {
  EXPECT_EQ(IndiceDivisaUE(QStringLiteral("DEM"), Day(1998, 12, 31)), -1);
  EXPECT_EQ(IndiceDivisaUE(QStringLiteral("DEM"), Day(1999, 1, 1)), 0);
  EXPECT_EQ(IndiceDivisaUE(QStringLiteral("FRF"), Day(2005, 1, 1)), 1);
  EXPECT_EQ(IndiceDivisaUE(QStringLiteral("USD"), Day(2005, 1, 1)), -1);
  EXPECT_EQ(IndiceDivisaUE(QStringLiteral("dem"), Day(2005, 1, 1)), -1);
  ApplConfig.MaxDiviseUE = 1;  // entries past the count in use do not exist
  EXPECT_EQ(IndiceDivisaUE(QStringLiteral("FRF"), Day(2005, 1, 1)), -1);
}

TEST_F(Currencies, AccountingCurrencyOfAYear) {
  EXPECT_EQ(GetDivisaConto(2001), QStringLiteral("ITL"));
  EXPECT_EQ(GetDivisaConto(2002), QStringLiteral("EUR"));
  // With year 0 there is no year to go by, so FlMonetaConto decides: euro when set, lire when not.
  EXPECT_EQ(GetDivisaConto(0), QStringLiteral("EUR"));
  EXPECT_TRUE(IsDivisaConto(QStringLiteral("ITL"), 2001));
  EXPECT_FALSE(IsDivisaConto(QStringLiteral("ITL"), 2002));
  ApplConfig.FlMonetaConto = false;
  EXPECT_EQ(GetDivisaConto(0), QStringLiteral("ITL"));
  ApplConfig.EsercizioEURO = 0;  // unset: every year in lire
  EXPECT_EQ(GetDivisaConto(2010), QStringLiteral("ITL"));
}

TEST_F(Currencies, EsercizioInEuro) {
  struct Case {
    int year;
    DayNumber date;
    bool euro;
  };
  // DataFine is midnight of 31 December, so the extra 0.75 of a day (18:00) lies past it and the
  // rule has to compare whole days. In the last case the 2001 row matches by year before the 2002
  // row can match by date, hence false.
  const Case cases[] = {
      {2002, 0, true},
      {2001, 0, false},
      {0, Day(2002, 6, 1), true},
      {0, Day(2001, 12, 31), false},
      {0, Day(2002, 12, 31) + 0.75, true},  // a time of day stays in its day
      {1990, 0, false},
      {0, Day(1990, 1, 1), false},
      {0, 0, false},
      {2001, Day(2002, 6, 1), false},  // the first matching row decides
  };
  for (const Case& c : cases) EXPECT_EQ(EsercizioInEuro(c.year, c.date), c.euro) << c.year << " " << c.date;
}

TEST_F(Currencies, FattoreCambio) {
  const DayNumber euroYear = Day(2003, 3, 1);
  const DayNumber lireYear = Day(2001, 3, 1);
  struct Case {
    const char* code;
    const char* rate;
    DayNumber date;
    long double expected;
  };
  // In a euro year the factor is 1 over the rate, since rates are quoted per euro. In the lire
  // year 2001 it is lire per euro over that rate: 1936.27 / 0.9, about 2151.41 lire per dollar. A
  // dollar without a rate gives 0 in the euro year and 1 in the lire year.
  const Case cases[] = {
      {"USD", "1650", Day(1998, 6, 1), 1650.0L},  // before the euro: the rate
      {"DEM", "1.9", euroYear, 1 / L("1.9")},     // a given rate wins over the fixed one
      {"USD", "1.25", euroYear, 1 / L("1.25")},
      {"DEM", "0", euroYear, 1 / L("1.95583")},  // no rate: the fixed rate per euro
      {"USD", "0", euroYear, 0},
      {"USD", "0", lireYear, 1},
      {"ITL", "5", lireYear, 1},
      {"USD", "0.9", lireYear, L("1936.27") / L("0.9")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FattoreCambio(QString::fromLatin1(c.code), L(c.rate), c.date), c.expected) << c.code << " " << c.rate;
}

TEST_F(Currencies, Conversions) {
  const DayNumber euroYear = Day(2003, 3, 1);
  struct Case {
    const char* code;
    const char* amount;
    const char* rate;
    const char* toAccounts;
    const char* fromAccounts;
  };
  // Amounts are multiplied by the factor on the way to the accounts and divided by it on the way
  // back: at 1.25, 100 dollars make 80 euro and 100 euro make 125 dollars. With the fixed rate,
  // 100 / 1.95583 is 51.129, rounded to 51.13.
  const Case cases[] = {
      {"EUR", "10.005", "1", "10.01", "10.005"},  // the accounting currency: only rounded one way
      {"USD", "100", "1.25", "80", "125"},
      {"DEM", "100", "0", "51.13", "195.58"},
      {"USD", "100", "0", "0", "0"},  // no factor: 0, no failure
  };
  for (const Case& c : cases) {
    const QString code = QString::fromLatin1(c.code);
    EXPECT_EQ(ConvertiInDivisaConto(code, 2, L(c.amount), L(c.rate), euroYear), L(c.toAccounts)) << c.code;
    EXPECT_EQ(ConvertiDaDivisaConto(code, 2, L(c.amount), L(c.rate), euroYear), L(c.fromAccounts)) << c.code;
  }
  // Lire accounts of 2001 (FlMonetaConto off), a dollar invoice of March 2001.
  ApplConfig.FlMonetaConto = false;
  // 100 x 1936.27 / 0.9 is 215141.11, rounded to whole lire. The way back gives 99.99995, which 2
  // decimals bring to 100.
  EXPECT_EQ(ConvertiInDivisaConto(QStringLiteral("USD"), 0, L("100"), L("0.9"), Day(2001, 3, 1)), L("215141"));
  EXPECT_EQ(ConvertiDaDivisaConto(QStringLiteral("USD"), 2, L("215141"), L("0.9"), Day(2001, 3, 1)), L("100"));
}

}  // namespace
