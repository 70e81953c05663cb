/*
 * Checks the text, number, date and file helpers of the replication code through static calls,
 * with no database. The tests of splitting, rounding, padding and date masks walk a table of
 * cases, so a new case is one more row, and a failure prints the input that caused it. The last
 * two tests call several helpers in turn, with the file helpers working on a temporary folder that
 * goes away with the test.
 */
#include "agents/replication/TavoDBFunzioni.h"
#include "agents/replication/TavoStrUtils.h"
#include "framework/data/XErrors.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using U = TXTavoStrUtils;

TEST(DividiStringa, SplitsIntoTrimmedPartsWithinTheSlots) {
  struct Case {
    QString text;
    int slotCount;
    int parts;
    QStringList expected;
  };
  const Case cases[] = {
      {"a;b;", 5, 2, {"a", "b", "", "", ""}},  // a trailing separator adds no part
      {";a", 3, 2, {"", "a", ""}},             // a leading one adds an empty part
      {"a;;b", 3, 3, {"a", "", "b"}},
      {" T1 ; K1,K2 ;  x ", 4, 3, {"T1", "K1,K2", "x", ""}},
      {"a;b;c;d", 2, 2, {"a", "b"}},  // parts beyond the slots are ignored
      {"", 2, 0, {"", ""}},
      {"solo", 1, 1, {"solo"}},
  };
  for (const Case& c : cases) {
    // The list starts with an old element because the call must replace the contents, not append
    // to them. Its size afterwards is the slot count, whatever the number of parts: " T1 ; K1,K2 ;
    // x " with 4 slots returns 3 and leaves the fourth slot empty.
    QStringList parts{"stale"};
    EXPECT_EQ(TFTavoDMDBFunzioni::DividiStringa(c.text, ';', parts, c.slotCount), c.parts) << c.text.toStdString();
    EXPECT_EQ(parts, c.expected) << c.text.toStdString();
  }
}

TEST(StrUtils, KRoundGoesThroughSixDecimalsHalfAwayFromZero) {
  struct Case {
    int scale;
    long double value;
    long double expected;
  };
  // Two roundings follow each other: 1.0049999999 becomes 1.005000 at six decimals and then 1.01
  // at two, where a single rounding would give 1.00. The first step also lifts the double just
  // below 2.675 back to 2.675.
  const Case cases[] = {
      {2, 2.675L, 2.68L}, {2, 2.675, 2.68L},  // also as a double just below 2.675
      {0, 2.5L, 3.0L},    {0, -2.5L, -3.0L}, {2, 1.0049999999L, 1.01L}, {3, 12.3456L, 12.346L}, {2, -1.005L, -1.01L},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(U::KRound(c.scale, c.value), c.expected) << static_cast<double>(c.value);
  }
}

TEST(StrUtils, CompletaDecimalWritesFixedWidthDigitsAndCarries) {
  struct Case {
    int length;
    int decimals;
    long double value;
    const char* expected;
  };
  // The result has no decimal point: 12.345 with 2 decimals is rounded to 12.35 and written as
  // 1235, then filled with zeros up to the length. A minus sign takes one of the positions, hence
  // "-0001235".
  const Case cases[] = {
      {8, 2, 12.345L, "00001235"}, {8, 2, 12.999L, "00001300"},  // the rounded fraction carries into the integer part
      {8, 2, 0.995L, "00000100"},  {8, 2, -12.345L, "-0001235"}, {6, 0, 41.5L, "000042"}, {5, 3, 1.5L, "01500"},
      {4, 2, 0.001L, "0000"},      {4, 2, -0.001L, "0000"},  // no sign for a value that rounds to zero
      {3, 1, 1234.5L, "12345"},                              // a value wider than the field keeps its digits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(U::CompletaDecimal(c.length, c.decimals, c.value).toStdString(), c.expected)
        << static_cast<double>(c.value);
  }
}

TEST(StrUtils, ConvertiDataAStringaUsesTheKindsMasks) {
  const QDateTime t(QDate(2024, 1, 31), QTime(14, 5, 9));
  struct Case {
    int kind;
    const char* expected;
  };
  const Case cases[] = {
      {0, "31012024"},
      {1, "20240131"},
      {2, "2024/01/31"},
      {3, "2024-01-31"},
      {4, "240131"},
      {5, "310124"},
      {6, "31/01/24"},
      {7, "31/01/2024"},
      {8, "31/01/2024"},
      {10, "31012024-140509"},
      {11, "20240131-140509"},
      {12, "20240131140509"},
      {16, "31/01/24-140509"},
      {18, "31/01/2024-140509"},
      {28, "31/01/2024-14.05.09"},
      {99, "31/01/2024 14:05:09"},
  };
  for (const Case& c : cases) EXPECT_EQ(U::ConvertiDataAStringa(c.kind, t).toStdString(), c.expected) << c.kind;
  // A value not above 0 is the zero date; the date-time variant puts now in its place.
  EXPECT_EQ(U::ConvertiDataAStringa(1, QDateTime()), "18991230");
  EXPECT_EQ(U::ConvertiDataTimeAStringa(1, QDateTime()), QDate::currentDate().toString("yyyyMMdd"));
  EXPECT_EQ(U::ConvertiTimeAStringa(0, t), "140509");
  EXPECT_EQ(U::ConvertiTimeAStringa(1, t), "14.05.09");
}

TEST(StrUtils, TextConversions) {
  // The second argument says how many of the last digits are decimals, so "-5" with 1 is -0.5. A
  // character that is no digit gives 0, whereas the date conversion below throws.
  EXPECT_EQ(U::ConvertiStringaADecimal("1234", 2), 12.34L);
  EXPECT_EQ(U::ConvertiStringaADecimal("-5", 1), -0.5L);
  EXPECT_EQ(U::ConvertiStringaADecimal("12a4", 2), 0.0L);
  EXPECT_EQ(U::ConvertiStringaAData("20240229"), QDate(2024, 2, 29));
  EXPECT_TRUE(U::ConvertiStringaAData("").isNull());
  EXPECT_EQ(U::ConvertiStringaADataFormat("31/01/2024", 1), QDate(2024, 1, 31));
  EXPECT_THROW(U::ConvertiStringaAData("2024AB01"), XException);
  // All digits, but 30 February does not exist: the calendar is checked too, not just the format.
  EXPECT_THROW(U::ConvertiStringaAData("20240230"), XException);
  // The asterisks go only as a pair; one alone counts as part of the code.
  EXPECT_EQ(U::PulisciBarCode("*8001234*"), "8001234");
  EXPECT_EQ(U::PulisciBarCode("*8001234"), "*8001234");
  EXPECT_EQ(U::PulisciBarCode("8001234*"), "8001234*");
  EXPECT_EQ(U::CompletaStringa("abcdef", 3), "abc");
  EXPECT_EQ(U::CompletaStringa("ab", 4), "ab  ");
  EXPECT_EQ(U::CodificaMemo("a\r\nb;c"), QString("a") + QChar(1) + QChar(2) + "b|c");
  // The round trip restores the line break but not the semicolon, which stays "|".
  EXPECT_EQ(U::DeCodificaMemo(U::CodificaMemo("a\r\nb;c")), "a\r\nb|c");
  EXPECT_EQ(U::RipulisciMemo("a\r\nb"), "a  b");
  EXPECT_TRUE(U::CheckStringaIsValidInteger("-12"));
  EXPECT_FALSE(U::CheckStringaIsValidInteger("1.2"));
  // The minutes become hundredths as they stand: 14:35 is 14.35, not a fraction of an hour.
  EXPECT_DOUBLE_EQ(U::OraMinuti(QTime(14, 35)), 14.35);
  const QString guid = U::GetGUID();
  // 36 characters of the hyphenated form plus the two braces.
  EXPECT_EQ(guid.size(), 38);
  EXPECT_TRUE(guid.startsWith('{') && guid.endsWith('}'));
}

TEST(StrUtils, FileHelpers) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QDir(dir.path()).mkpath("sub");
  for (const QString& name : {QString("a.txt"), QString("b.dat"), QString("sub/c.txt")}) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(3000, 'x'));
  }
  EXPECT_EQ(U::GetListaFileCartella(dir.path(), "*.txt", false), QStringList{dir.filePath("a.txt")});
  EXPECT_EQ(U::GetListaFileCartella(dir.path(), "*.txt", true).size(), 2);
  // An empty mask lets every name through; "sub" is not counted because only files are listed.
  EXPECT_EQ(U::GetListaFileCartella(dir.path(), "", false).size(), 2);
  EXPECT_TRUE(U::GetListaFileCartella(dir.filePath("missing"), "*", true).isEmpty());
  EXPECT_EQ(U::FileToByteArray(dir.filePath("a.txt")).size(), 3000);
  EXPECT_THROW(U::FileToByteArray(dir.filePath("missing.bin")), XException);
}

}  // namespace
