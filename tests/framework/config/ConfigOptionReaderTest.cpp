// The option-list rules and the fixed Italian conversions of configuration values.
#include "framework/config/ConfigOptionReader.h"

#include <QLocale>
#include <clocale>
#include <gtest/gtest.h>

TEST(ConfigOptionList, NamesValuesAndDuplicates) {
  // Malformed lines are kept and counted, so the positions that FindOptionLine returns refer to
  // the full list of seven.
  const QStringList lines = SplitOptionLines(
      QStringLiteral("Nota=a=b\r\nFLGESBOLLACLI=1\r\nFlGesBollaCli=0\r\nSenzaUguale\r\n=orfano\r\nVuota=\r\nUltima=x"));
  EXPECT_EQ(lines.size(), 7);
  // The name ends at the first "="; later ones belong to the value.
  EXPECT_EQ(OptionValue(lines, u"Nota"), "a=b");
  EXPECT_EQ(OptionValue(lines, u"flgesbollacli"), "1");  // first duplicate wins, case ignored
  EXPECT_EQ(FindOptionLine(lines, u"SenzaUguale"), -1);  // a line without "=" has no name
  // An empty name must not match the line "=orfano".
  EXPECT_EQ(FindOptionLine(lines, u""), -1);
  // Present but empty is different from missing: the line is found at 5 and its value is empty.
  EXPECT_EQ(FindOptionLine(lines, u"Vuota"), 5);
  EXPECT_EQ(OptionValue(lines, u"Vuota"), "");
  EXPECT_EQ(OptionValue(lines, u"Ultima"), "x");

  const ConfigOptionReader r(lines);
  EXPECT_EQ(r.Raw(u"NOTA"), "a=b");
  // The reader follows the same rule for duplicates: the first line's 1 beats both the later 0 and
  // the default.
  EXPECT_TRUE(r.Boolean(u"FlGesBollaCli", false));
}

TEST(ConfigOptionList, LineBreaksOfEveryKind) {
  // A break at the very end adds no empty line, but two in a row in the middle do.
  EXPECT_EQ(SplitOptionLines(QStringLiteral("a=1\rb=2\nc=3\r\n")), (QStringList{"a=1", "b=2", "c=3"}));
  EXPECT_TRUE(SplitOptionLines(QString()).isEmpty());
  EXPECT_EQ(SplitOptionLines(QStringLiteral("a=1\r\n\r\nb=2")), (QStringList{"a=1", "", "b=2"}));
}

TEST(ConfigOptionReader, KindsAndDefaults) {
  const ConfigOptionReader r(SplitOptionLines(
      QStringLiteral("Abc=abc\nDue=2\nZero=0\nNeg=-7\nSpazi= 5\nCoda=5 \nGrande=99999999999\n"
                     "Testo=  TRANSITO \t\nBlank= \nData=31/12/2024\nDataOra=1/2/2025 13:30:15\nDataNo=31/02/2024\n"
                     "DataIso=2024-12-31\nDec=2,5\n")));
  // Where the value can be read, the default differs from the expected result, so a reader that
  // just returned defaults would fail. Blanks before a number are accepted, blanks after it are
  // not, and a number too large for 32 bits gives the default.
  struct Case {
    const char16_t* name;
    bool boolDefault;
    bool boolExpected;
    qint32 intDefault;
    qint32 intExpected;
  };
  const Case cases[] = {
      {u"Abc", true, true, 9, 9},    {u"Due", false, true, 9, 2},   {u"Zero", true, false, 9, 0},
      {u"Neg", false, true, 9, -7},  {u"Spazi", false, true, 9, 5}, {u"Coda", false, false, 9, 9},
      {u"Grande", true, true, 9, 9}, {u"Manca", true, true, 9, 9},  {u"Blank", false, false, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.name).toStdString());
    EXPECT_EQ(r.Boolean(c.name, c.boolDefault), c.boolExpected);
    EXPECT_EQ(r.Integer(c.name, c.intDefault), c.intExpected);
  }
  EXPECT_EQ(r.Text(u"Testo"), "TRANSITO");
  // A value of blanks only counts as empty and takes the default, like a missing option.
  EXPECT_EQ(r.Text(u"Blank", u"H."), "H.");
  EXPECT_EQ(r.Text(u"Manca", u"H."), "H.");
  EXPECT_EQ(r.Text(u"Manca"), "");
  EXPECT_EQ(r.Decimal(u"Dec", 1), 2.5L);
  EXPECT_EQ(r.Decimal(u"Manca", 103.29L), 103.29L);
  // Dates are day numbers counted from 30/12/1899, with the time as a fraction of the day. The day
  // comes first: 1/2/2025 is 1 February, 45689.
  EXPECT_DOUBLE_EQ(r.Date(u"Data"), 45657.0);
  EXPECT_DOUBLE_EQ(r.Date(u"DataOra"), 45689.0 + (13 * 3600 + 30 * 60 + 15) / 86400.0);
  // An impossible day, a different notation and a missing option all read as 0.
  EXPECT_EQ(r.Date(u"DataNo"), 0.0);
  EXPECT_EQ(r.Date(u"DataIso"), 0.0);
  EXPECT_EQ(r.Date(u"Manca"), 0.0);
}

TEST(ConfigOptionReader, DatesAroundTheEpoch) {
  EXPECT_EQ(ParseItalianDateTime(QStringLiteral("30/12/1899")), 0.0);
  EXPECT_EQ(ParseItalianDateTime(QStringLiteral("1/1/1900")), 2.0);
  // Before day zero the time still adds to the size of the number: day -1 at 06:00 is -1.25, not
  // -0.75.
  EXPECT_EQ(ParseItalianDateTime(QStringLiteral("29/12/1899 06:00")), -1.25);
  EXPECT_EQ(ParseItalianDateTime(QStringLiteral("31/12/2100")), 73415.0);
  // Day and month are not swapped to make a date fit, and a wrong hour rejects the whole value.
  // The parser returns no value here, which keeps failure apart from the valid 0 above.
  EXPECT_FALSE(ParseItalianDateTime(QStringLiteral("12/31/2024")));
  EXPECT_FALSE(ParseItalianDateTime(QStringLiteral("01/01/2024 25:00")));
}

TEST(ConvertiValoreDecimale, ItalianRulesWhateverTheLocale) {
  // Neither Qt's default locale nor the C library's may change the result.
  const QLocale saved;
  // In this locale the comma separates thousands, so a conversion that followed it would misread
  // "2,5".
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  std::setlocale(LC_NUMERIC, "C.UTF-8");
  struct Case {
    const char* text;
    long double expected;
  };
  // Comma and point both work as the decimal sign, but thousands separators are refused, so
  // "1.000,50" gives the default. The default of -1 equals none of the readable values.
  const Case cases[] = {
      {"2,5", 2.5L},         {"2.5", 2.5L},     {"1.000,50", -1.0L}, {"", -1.0L},     {"abc", -1.0L},
      {" 103,29 ", 103.29L}, {"-0,01", -0.01L}, {"1e3", 1000.0L},    {",5", 0.5L},    {"5,", 5.0L},
      {"1 000", -1.0L},      {"+4", 4.0L},      {"inf", -1.0L},      {"0x10", -1.0L},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ConvertiValoreDecimale(QString::fromUtf8(c.text), -1.0L), c.expected);
  }
  // The default locale applies to the whole process, so it is put back for the tests that follow.
  QLocale::setDefault(saved);
}

TEST(ConfigOptionReader, TrimDropsControlCharactersToo) {
  // Only the ends are trimmed; the blank between a and b stays.
  EXPECT_EQ(TrimBlanks(QStringLiteral("\t\x01 a b \r")), "a b");
  EXPECT_EQ(TrimBlanks(QStringLiteral("   ")), "");
}
