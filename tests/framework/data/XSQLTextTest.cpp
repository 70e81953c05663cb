// SQL templates, the SELECT analyser, table names, default-value dates and
// the number texts of the format settings.
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFormatSettings.h"
#include "framework/data/XSQLText.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// A block in braces stays only if the text for its marker is not empty; otherwise the whole block
// goes, keywords included. Blanks inside the braces belong to the block, so "{ AND XWHERE}" with
// "A = 1" gives " AND A = 1". An unclosed block loses its brace and keeps its marker unreplaced.
TEST(SqlTemplate, ExpandsOptionalBlocks) {
  struct {
    QString line, where, order, expected;
  } cases[] = {
      {"{WHERE XWHERE}", "Tipo = 1", "", "WHERE Tipo = 1"},
      {"{AND XWHERE}", "", "", ""},
      {"{ AND XWHERE}", "A = 1", "", " AND A = 1"},
      {"{ORDER BY XORDERBY}", "", "Nome", "ORDER BY Nome"},
      {"{ORDER BY XORDERBY}", "A = 1", "", ""},
      // Both markers, both texts: only XWHERE is replaced.
      {"{XWHERE XORDERBY}", "A = 1", "Nome", "A = 1 XORDERBY"},
      // A block without markers, an empty block, an unclosed one.
      {"SELECT {abc}x{}y", "A", "B", "SELECT xy"},
      {"SELECT * {WHERE XWHERE", "A", "", "SELECT * WHERE XWHERE"},
      // Only the first marker of a block.
      {"{XWHERE AND XWHERE}", "A", "", "A AND XWHERE"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EspandiRigaModello(c.line, c.where, c.order), c.expected) << c.line.toStdString();
  }
}

// The clauses arrive with their own keyword, in either letter case, while the model supplies the
// keyword again. The call therefore strips it first: "where Tipo = 1" put into "{WHERE XWHERE}"
// gives one WHERE, not two.
TEST(SqlTemplate, AppliesWhereAndOrderToTheLines) {
  const QStringList model = {"SELECT * FROM Articoli", "{WHERE XWHERE}", "{ORDER BY XORDERBY}"};
  // The stale entry shows that the call replaces the output list instead of appending to it.
  QStringList out = {"left over"};
  ApplicaWhereOrderBy(model, out, "WHERE Tipo = 1", "");
  // The order text is empty, so the third model line expands to nothing and is dropped; two lines
  // remain, with no empty string between or after them.
  EXPECT_EQ(out, QStringList({"SELECT * FROM Articoli", "WHERE Tipo = 1"}));
  ApplicaWhereOrderBy(model, out, "where Tipo = 1", "order by Nome DESC");
  EXPECT_EQ(out, QStringList({"SELECT * FROM Articoli", "WHERE Tipo = 1", "ORDER BY Nome DESC"}));
  // Lines keep their own blanks.
  ApplicaWhereOrderBy({"  SELECT 1", "   {AND XWHERE}   "}, out, "", "");
  // The second line keeps only the blanks around its empty block, and a line of blanks is dropped
  // like an empty one.
  EXPECT_EQ(out, QStringList({"  SELECT 1"}));
}

TEST(SqlTemplate, TextWithoutWhereOrOrderBy) {
  // CR and LF each turn into one blank, hence the two blanks before FROM. The cut falls at the
  // lower-case "where" after the tab, and the blank left at the end goes too.
  EXPECT_EQ(TestoSenzaWhereOrderBy("SELECT *\r\nFROM A\twhere B = 1 ORDER BY C"), "SELECT *  FROM A");
  EXPECT_EQ(TestoSenzaWhereOrderBy("SELECT * FROM A\nORDER BY C"), "SELECT * FROM A");
  EXPECT_EQ(TestoSenzaWhereOrderBy("SELECT * FROM A"), "SELECT * FROM A");
}

// One statement with its expected analysis. A column reads "output name=table.column", a star
// "*n=table", where n counts the stars from 1 in select order.
struct SelectCase {
  const char* sql;
  QStringList lines;
  const char* mainTable;
  int stars;
};

// Aliases are resolved to their tables, and an unqualified column goes to the main table. Computed
// columns such as COUNT(*) or Prezzo * 2 have no origin, so they give no line, and their asterisk
// does not count as a star.
TEST(AnalizzaSelectTest, FindsTheOriginOfEachColumn) {
  const SelectCase cases[] = {
      {"SELECT C.IdCliente, C.Nome AS N, COUNT(*) FROM Clienti C",
       {"IdCliente=Clienti.IdCliente", "N=Clienti.Nome"},
       "Clienti",
       0},
      {"SELECT * FROM Ordini O LEFT JOIN Clienti C ON C.Id = O.IdCliente", {"*1=Ordini"}, "Ordini", 1},
      {"select O.*, c.*, c.Nome from Ordini as O inner join Clienti C on (C.Id = O.IdCliente and C.Tipo = 'X')",
       {"*1=Ordini", "*2=Clienti", "Nome=Clienti.Nome"},
       "Ordini",
       2},
      // Only the first of several comma-separated tables is read; an
      // unknown qualifier stays the table.
      {"SELECT A.X, B.Y, Z\r\nFROM Uno A, Due B", {"X=Uno.X", "Y=B.Y", "Z=Uno.Z"}, "Uno", 0},
      {"SELECT Codice, Prezzo * 2 AS Doppio, Descrizione FROM Articoli WHERE Codice > '1'",
       {"Codice=Articoli.Codice", "Descrizione=Articoli.Descrizione"},
       "Articoli",
       0},
      // The alias may follow without AS, as for tables.
      {"SELECT C.Nome N, Tipo FROM Clienti AS C", {"N=Clienti.Nome", "Tipo=Clienti.Tipo"}, "Clienti", 0},
      {"UPDATE Clienti SET Nome = 'x'", {}, "", 0},
      {"", {}, "", 0},
  };
  for (const auto& c : cases) {
    // All three outputs start with wrong values, so the UPDATE and empty cases prove that they are
    // reset even when there is no SELECT to analyse.
    QStringList lines = {"stale"};
    QString table = "stale";
    int stars = -1;
    // Without a connection the table names stay as the statement writes them; the next test covers
    // the reduction.
    AnalizzaSelect(nullptr, c.sql, lines, table, stars);
    EXPECT_EQ(lines, c.lines) << c.sql;
    EXPECT_EQ(table, c.mainTable) << c.sql;
    EXPECT_EQ(stars, c.stars) << c.sql;
  }
}

TEST(AnalizzaSelectTest, ReducesTableNamesThroughTheConnection) {
  QStringList lines;
  QString table;
  int stars = 0;
  TXDatabase db;
  db.SetTipoDataBase(tdbSQLServer);  // keeps the part after the first dot
  // A name splits at its first dot: "dbo.Clienti.Tipo" is qualifier "dbo".
  AnalizzaSelect(&db, "SELECT C.Nome, dbo.Clienti.Tipo, * FROM dbo.Clienti C", lines, table, stars);
  // Alias C leads to "dbo.Clienti", which the connection reduces to "Clienti". The qualifier "dbo"
  // matches no alias, so it stays as the table and the rest, "Clienti.Tipo", becomes the column
  // name.
  EXPECT_EQ(lines.join('|'), "Nome=Clienti.Nome|Clienti.Tipo=dbo.Clienti.Tipo|*1=Clienti");
  EXPECT_EQ(table, "dbo.Clienti");  // the main table is given as written
}

// The "dbo." prefix goes whatever its letter case. The ".db" ending goes only when the first ".db"
// is also the end of the name, which leaves "x.dbf" and "a.db.db" whole.
TEST(TableNames, NormaliseAndRecogniseSystemColumns) {
  EXPECT_EQ(NormalizzaNomeTabella("dbo.Clienti"), "Clienti");
  EXPECT_EQ(NormalizzaNomeTabella("DBO.Clienti"), "Clienti");
  EXPECT_EQ(NormalizzaNomeTabella("TEMP.DB"), "TEMP");
  EXPECT_EQ(NormalizzaNomeTabella("x.dbf"), "x.dbf");
  EXPECT_EQ(NormalizzaNomeTabella("a.db.db"), "a.db.db");  // only the first ".db" counts
  for (const char* n : {"FlStatoTrf", "kpostin", "KTRASFERIMENTO", "BRVRowVersion"}) EXPECT_TRUE(IsCampoDiSistema(n));
  EXPECT_FALSE(IsCampoDiSistema("IdCliente"));
  // The "+++" marker is enough by itself, with every flag false. Without it the name "contatore"
  // counts only while the last flag is set, as the next two lines show.
  EXPECT_TRUE(IsCounterColumn(false, "+++", "Id", false, false));
  EXPECT_TRUE(IsCounterColumn(false, "", "contatore", true, true));
  EXPECT_FALSE(IsCounterColumn(false, "", "contatore", true, false));
}

// The offset in brackets moves the base by days (G), months (M) or years (A) before the start or
// end is taken: FINEM(M11) goes from March 2024 to February 2025 and ends on the 28th. An
// unreadable offset is ignored, whereas an unknown name gives an invalid date.
TEST(DefaultDates, FollowTheExpressionOnTheBaseDate) {
  const QDate base(2024, 3, 15);
  struct {
    const char* expr;
    QDate expected;
  } cases[] = {
      {"DATE", QDate(2024, 3, 15)},
      {"DATE(G-1)", QDate(2024, 3, 14)},
      {"date(g20)", QDate(2024, 4, 4)},
      {"INIZIOM(M-1)", QDate(2024, 2, 1)},
      {"FINEM", QDate(2024, 3, 31)},
      {"FINEA(A1)", QDate(2025, 12, 31)},
      {"INIZIOA", QDate(2024, 1, 1)},
      {"FINEM(M-3)", QDate(2023, 12, 31)},
      {"FINEM(M11)", QDate(2025, 2, 28)},
      {"DATE(M-15)", QDate(2022, 12, 15)},
      {"INIZIOA(G5)", QDate(2024, 1, 1)},  // the day offset only counts for DATE
      {"DATE(X5)", QDate(2024, 3, 15)},
      {"DATE(Gx)", QDate(2024, 3, 15)},
      {"OGGI", QDate()},
      {"", QDate()},
  };
  for (const auto& c : cases) EXPECT_EQ(CalcolaDataDefault(c.expr, base), c.expected) << c.expr;
  // A day that the target month lacks.
  EXPECT_THROW(CalcolaDataDefault("DATE(M1)", QDate(2024, 1, 31)), XException);
  // 29 February has no counterpart in 2025. The call throws, where QDate::addYears would settle on
  // 28 February.
  EXPECT_THROW(CalcolaDataDefault("DATE(A1)", QDate(2024, 2, 29)), XException);
}

TEST(DefaultDates, UseTheWorkingDateWhenSet) {
  // The working date outlives the call that sets it, so the test has to clear it again or later
  // defaults would start from 2023.
  SetDefaultsWorkingDate(QDate(2023, 6, 10));
  EXPECT_EQ(CalcolaDataDefaultUtente("INIZIOM"), QDate(2023, 6, 1));
  // An invalid date clears the setting, and the defaults follow today's date again.
  SetDefaultsWorkingDate(QDate());
  EXPECT_EQ(CalcolaDataDefaultUtente("DATE"), QDate::currentDate());
}

// Anything but plain digits gives the fallback, a minus sign included. Leading zeros do not make
// the number octal: "0042" is 42.
TEST(NumberHelpers, IntegersFromDigitsAndCommas) {
  EXPECT_EQ(InteroDaCifre("0042", 7), 42);
  EXPECT_EQ(InteroDaCifre("-5", 7), 7);
  EXPECT_EQ(InteroDaCifre("4A", 7), 7);
  EXPECT_EQ(InteroDaCifre("", 7), 7);
  EXPECT_EQ(InteroDaCifre("99999999999", 7), 7);  // beyond an integer
  EXPECT_EQ(VirgolaInPunto("1,5,2"), "1.5.2");
}

// The format settings are shared by the whole process and one test changes the decimal separator.
// Resetting before and after each test keeps the order of the tests from mattering.
class FormatTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetFormatSettings(); }
  void TearDown() override { ResetFormatSettings(); }
};

// The mask's decimals set the precision, and an empty mask means six. Halves move away from zero,
// so -2.345 becomes -2.35. A section in brackets changes only the text: the rounded value keeps
// its minus.
TEST_F(FormatTest, RoundsAsTheDisplayFormatShows) {
  struct {
    const char* format;
    long double value, expected;
  } cases[] = {
      {"0.00", 1.23456L, 1.23L},
      {"", 1.23456789L, 1.234568L},
      {"#,##0.00", 1234.567L, 1234.57L},
      {"0.00", 1.005L, 1.01L},
      {"0.00", -2.345L, -2.35L},
      {"0", 2.5L, 3},
      {"#.##", 0, 0},
      {"#", 0.3L, 0},
      {"0.00 €", 3.456L, 3.46L},
      {"0.00;(0.00)", -3.456L, -3.46L},
  };
  for (const auto& c : cases) {
    // The comparison is exact, without a tolerance: the result must be the same long double that
    // the decimal literal gives, not a neighbour of it.
    EXPECT_EQ(ArrotondaFormato(c.format, c.value), c.expected) << c.format << " " << static_cast<double>(c.value);
  }
}

// A plain mask rounds without writing the text; the value must be the one
// the mask shows, read back (sign of a zero included).
TEST_F(FormatTest, PlainMasksRoundToTheValueTheTextShows) {
  // The reference result: write the value with the mask, then read the text back.
  auto shown = [](const QString& format, long double value) {
    QString mask = format.isEmpty() ? QStringLiteral("0.000000") : format;
    // TryStrToFloat refuses grouped digits, so the thousands mark has to leave the mask before the
    // text is read back.
    mask.remove(QLatin1Char(','));
    const QString text = FormatFloat(mask, value);
    long double back = 0;
    // A mask such as "#" can write no digits at all. TryStrToFloat refuses an empty text, so a
    // blank one counts as zero here.
    if (!text.trimmed().isEmpty()) {
      EXPECT_TRUE(TryStrToFloat(text, back)) << text.toStdString();
    }
    return back;
  };
  const char* formats[] = {"", "0", "0.00", "#,##0.00", "#0.000", "0.000000", "#.##"};
  // The list mixes zeros of both signs, halves at the second and sixth decimal, and sizes far
  // beyond a 64-bit integer, where scaling through an integer would overflow.
  const long double values[] = {
      0,       -0.0L,  -0.0000001L,  0.0000005L,           1.0000005L,       -1.0000005L, 2.675L, 1.005L,
      -2.345L, 0.125L, 1e15L + 0.5L, 123456789.123456789L, -999999.9999995L, 1e-12L,      4.4e30L};
  for (const char* format : formats) {
    for (const long double value : values) {
      const long double expected = shown(QString::fromLatin1(format), value);
      const long double got = ArrotondaFormato(QString::fromLatin1(format), value);
      EXPECT_EQ(got, expected) << format << " " << static_cast<double>(value);
      // EXPECT_EQ takes -0.0 and 0.0 as equal, so the sign needs its own check. For example,
      // -0.0000001 under "0.00" shows no minus and must come back as a positive zero.
      EXPECT_EQ(std::signbit(got), std::signbit(expected)) << format << " " << static_cast<double>(value);
    }
  }
}

// Masks are written with "." for decimals and "," for thousands, whatever separators the settings
// put in the result. Sections stand for positive, negative and zero; a negative section brings its
// own sign, so -5 becomes "(5,00)". A value that rounds to zero loses its minus.
TEST_F(FormatTest, FormatsNumbersWithTheItalianSeparators) {
  struct {
    const char* format;
    long double value;
    const char* expected;
  } cases[] = {
      {"#,##0.00", 1234567.891L, "1.234.567,89"},
      {"0.000", 0.5L, "0,500"},
      {"#.##", 2, "2"},
      {"#.##", 2.5L, "2,5"},
      {"000000", 42, "000042"},
      {"#,##0", -1234, "-1.234"},
      {"0.00", -0.001L, "0,00"},
      {"0.00;(0.00)", -5, "(5,00)"},
      {"0;;\"zero\"", 0, "zero"},
      {"0.00E+00", 12345, "1,23E+04"},
      {"\"€ \"#,##0.00", 3.5L, "€ 3,50"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFloat(c.format, c.value), QString::fromUtf8(c.expected)) << c.format;
  EXPECT_EQ(FloatToStr(1.5L), "1,5");
  EXPECT_EQ(FloatToStr(100), "100");
  EXPECT_EQ(FloatToStr(1e20L), "1E20");
}

TEST_F(FormatTest, ReadsNumbersAndDates) {
  long double v = 0;
  EXPECT_TRUE(TryStrToFloat(" -3,25 ", v));
  EXPECT_EQ(v, -3.25L);
  EXPECT_TRUE(TryStrToFloat("1e3", v));
  EXPECT_EQ(v, 1000);
  // Only the separator from the settings is accepted, and a thousands mark is refused rather than
  // skipped.
  EXPECT_FALSE(TryStrToFloat("3.25", v));
  EXPECT_FALSE(TryStrToFloat("1.000,5", v));
  EXPECT_FALSE(TryStrToFloat("", v));
  EXPECT_EQ(StrToIntDef(" 12 ", 0), 12);
  // A leading "$" marks hexadecimal: 1F is 16 + 15 = 31.
  EXPECT_EQ(StrToIntDef("$1F", 0), 31);
  EXPECT_EQ(StrToIntDef("1x", -1), -1);
  EXPECT_EQ(DateToStr(QDate(2024, 3, 5)), "05/03/2024");
  EXPECT_EQ(StrToDate("05/03/2024"), QDate(2024, 3, 5));
  // FormatSettings() hands out the live settings, so this one assignment changes both reading and
  // writing. TearDown restores them.
  FormatSettings().DecimalSeparator = QLatin1Char('.');
  EXPECT_TRUE(TryStrToFloat("3.25", v));
  EXPECT_EQ(FormatFloat("0.0", 2), "2.0");
}

}  // namespace
