/*
 * Checks the path of an SQL statement from its text to its rows: parameters found in the text,
 * declared column types turned into kinds, decimals written and read as text, then statements run
 * against real databases. The parser and text checks need no database. The statement checks share
 * a fixture that opens a connection and creates two tables afresh for each test, on SQLite and on
 * PostgreSQL. Each of them follows the order prepare, bind, execute, then columns or rows, and
 * finishes a statement before running it again. Where the two databases store a value differently,
 * the expected value depends on the backend.
 */
#include "framework/data/XSQLStatement.h"

#include "framework/data/XDatabase.h"
#include "support/ItalianLocale.h"
#include "support/TestConnections.h"

#include <gtest/gtest.h>

#include "framework/data/XDecimalText.h"

#include <charconv>

namespace {

// Reads the value at full long double width; going through double would drop digits that the exact
// comparisons below depend on.
long double LD(const QVariant& v) { return v.value<long double>(); }

// Each parameter becomes one "?", and its name goes to occurrences in order, repeats included and
// spelled as written. A doubled quote does not end a literal, so :x in 'it''s :x' stays text. "::"
// is a cast, and a name may start with an underscore but not with a digit, so :9 is left alone.
TEST(XParseSqlParametersTest, FindsParametersOutsideLiteralsCommentsAndCasts) {
  struct Case {
    const char* sql;
    const char* text;
    QStringList occurrences;
  } cases[] = {
      {"SELECT * FROM T WHERE A = :Codice", "SELECT * FROM T WHERE A = ?", {"Codice"}},
      {"WHERE A = :v OR B = :V", "WHERE A = ? OR B = ?", {"v", "V"}},
      {"SELECT ':no', \"a:b\", [c:d] FROM T", "SELECT ':no', \"a:b\", [c:d] FROM T", {}},
      {"SELECT 'it''s :x' || :y", "SELECT 'it''s :x' || ?", {"y"}},
      {"SELECT :a::integer, x::text FROM T", "SELECT ?::integer, x::text FROM T", {"a"}},
      {"SELECT 1 -- :commento\nFROM T /* :altro */ WHERE k=:k",
       "SELECT 1 -- :commento\nFROM T /* :altro */ WHERE k=?",
       {"k"}},
      {"SELECT '10:30', :_p1, :9", "SELECT '10:30', ?, :9", {"_p1"}},
  };
  for (const Case& c : cases) {
    const XParsedSql p = XParseSqlParameters(QString::fromUtf8(c.sql));
    EXPECT_EQ(p.text, QString::fromUtf8(c.text)) << c.sql;
    EXPECT_EQ(p.occurrences, c.occurrences) << c.sql;
  }
  // Names holds each parameter once, compared without regard to case and in its first spelling: :v
  // and :V are two occurrences but the single name v.
  EXPECT_EQ(XParseSqlParameters("WHERE A = :v OR B = :V").names, QStringList{"v"});
}

// Size is filled only for strings, precision and scale only for decimals; 0 means that the
// declaration gives none, as for citext. A COLLATE clause does not disturb the mapping, and letter
// case and a space after the comma do not matter.
TEST(XColumnFromDeclaredTypeTest, MapsDeclaredTypes) {
  struct Case {
    const char* declared;
    XColumnKind kind;
    int size, precision, scale;
  } cases[] = {
      {"VARCHAR(20) COLLATE NOCASE", XColumnKind::String, 20, 0, 0},
      {"double precision", XColumnKind::Float, 0, 0, 0},
      {"NUMERIC(15,5)", XColumnKind::Decimal, 0, 15, 5},
      {"DECIMAL(18, 2)", XColumnKind::Decimal, 0, 18, 2},
      {"timestamp", XColumnKind::DateTime, 0, 0, 0},
      {"DATETIME", XColumnKind::DateTime, 0, 0, 0},
      {"date", XColumnKind::Date, 0, 0, 0},
      {"INTEGER", XColumnKind::Integer, 0, 0, 0},
      {"smallint", XColumnKind::SmallInt, 0, 0, 0},
      {"BIGINT", XColumnKind::BigInt, 0, 0, 0},
      {"TEXT COLLATE NOCASE", XColumnKind::Memo, 0, 0, 0},
      {"citext", XColumnKind::String, 0, 0, 0},
      {"BLOB", XColumnKind::Blob, 0, 0, 0},
      {"boolean", XColumnKind::Boolean, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const XColumnInfo i = XColumnFromDeclaredType(QString::fromUtf8(c.declared));
    EXPECT_EQ(i.kind, c.kind) << c.declared;
    EXPECT_EQ(i.size, c.size) << c.declared;
    EXPECT_EQ(i.precision, c.precision) << c.declared;
    EXPECT_EQ(i.scale, c.scale) << c.declared;
  }
}

class XSqlStatementTest : public tavotest::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // The skip returns from SetUp, and gtest then leaves out the test body, so no test meets a
    // null conn.
    if (!db) GTEST_SKIP();
    conn = tavotest::OpenCompany(*db);
    const bool pg = backend() == tavotest::Backend::PostgreSQL;
    // NUMERIC(20,10) leaves ten digits on each side of the point, just enough for the price
    // 1234567890.0123456789 used below.
    conn->ExecSQL(
        QStringLiteral("CREATE TABLE Prova (Codice VARCHAR(10) NOT NULL PRIMARY KEY, Numero INTEGER, "
                       "Prezzo NUMERIC(20,10), Peso DOUBLE PRECISION, Data TIMESTAMP, Note %1, Gruppo INTEGER)")
            .arg(pg ? "TEXT" : "TEXT"));
    conn->ExecSQL(QStringLiteral("CREATE TABLE Gruppi (Gruppo INTEGER PRIMARY KEY, Descrizione VARCHAR(30))"));
  }
  std::unique_ptr<TXDatabase> conn;

  // Runs one statement from start to finish and returns the number of rows it changed. Callers
  // give the values under upper-case names, while the SQL writes the parameters in lower case.
  int run(const QString& sql, const QHash<QString, QVariant>& values) {
    XSqlStatement s(*conn);
    s.Prepare(sql);
    s.Bind(values);
    s.Execute();
    return s.RowsAffected();
  }
};

// Amounts travel to and from the server as text with "." whatever the
// process locale: under an Italian one the C library would write "1,5" and
// read "1.5" as 1.
TEST(XDecimalTextTest, ServerTextIgnoresTheProcessLocale) {
  const tavotest::ScopedItalianNumericLocale italian;
  // Without the locale the C library would write "." anyway, and the test would pass without
  // proving anything.
  if (!italian.active()) GTEST_SKIP() << "no Italian locale on this machine";
  EXPECT_EQ(XDecimalText(1.5L), QStringLiteral("1.5"));
  EXPECT_EQ(XDecimalText(-1234.25L), QStringLiteral("-1234.25"));
  long double v = 0;
  ASSERT_TRUE(XParseDecimal(QStringLiteral("1234567890.0123456789"), v));
  EXPECT_EQ(v, 1234567890.0123456789L);
  // The comma is refused outright, even though it is the decimal sign of the current locale.
  EXPECT_FALSE(XParseDecimal(QStringLiteral("1,5"), v));
  // A third has no finite binary or decimal form, so it comes back equal only if the text carries
  // enough digits.
  const long double third = 1.0L / 3.0L;
  ASSERT_TRUE(XParseDecimal(XDecimalText(third), v));
  EXPECT_EQ(v, third);
}

// Whole numbers take a shorter road to the same text as every other value:
// the shortest that reads back to the value.
TEST(XDecimalTextTest, WholeNumbersWriteTheSameShortestText) {
  for (const long double v : {0.0L, -0.0L, 2.0L, -7.0L, 123456789.0L, 100000.0L, -120.0L, 999999999999999.0L, 1e15L,
                              1e20L, 0.5L, 2.25L, 1.0L / 3.0L, -1234.25L}) {
    char buf[64];
    // to_chars serves as the reference. It writes no terminator, so the length comes from res.ptr.
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    EXPECT_EQ(XDecimalText(v), QString::fromLatin1(buf, res.ptr - buf)) << double(v);
  }
  // The shortest text can be the one with an exponent: "1e+05" has five characters, "100000" six.
  // With -7 the plain form wins.
  EXPECT_EQ(XDecimalText(100000.0L), QStringLiteral("1e+05"));
  EXPECT_EQ(XDecimalText(-7.0L), QStringLiteral("-7"));
}

TEST_P(XSqlStatementTest, BindsRepeatedNamesReadsTypesAndCountsRows) {
  const QDateTime when(QDate(2024, 12, 31), QTime(15, 30, 0));
  const char* price = "1234567890.0123456789";
  long double priceValue = 0;
  ASSERT_TRUE(XParseDecimal(price, priceValue));
  const double weight = 0.1 + 0.2;  // 0.30000000000000004: more digits than the driver's text shows
  // The name :n stands twice, so one bound value fills both Numero and Gruppo. Both rows therefore
  // carry group 7 and find their match in the join below.
  const QString insert = QStringLiteral(
      "INSERT INTO Prova (Codice, Numero, Prezzo, Peso, Data, Note, Gruppo) VALUES (:c, :n, :p, :w, :d, :note, :n)");
  for (const char* code : {"A", "B"}) {
    EXPECT_EQ(run(insert, {{"C", QString::fromLatin1(code)},
                           {"N", 7},
                           {"P", QVariant::fromValue<long double>(priceValue)},
                           {"W", weight},
                           {"D", when},
                           {"NOTE", QStringLiteral("riga: 'uno'")}}),
              1);
  }
  run("INSERT INTO Gruppi (Gruppo, Descrizione) VALUES (:g, :d)", {{"G", 7}, {"D", QStringLiteral("Sette")}});

  XSqlStatement s(*conn);
  s.Prepare(
      QStringLiteral("SELECT P.Codice, P.Numero, P.Prezzo, P.Peso, P.Data, P.Note, G.Descrizione AS DescGruppo, "
                     "P.Numero * 2 AS Doppio FROM Prova P INNER JOIN Gruppi G ON G.Gruppo = P.Gruppo "
                     "WHERE P.Numero = :n OR P.Gruppo = :n ORDER BY P.Codice"));
  // Two places in the text, one name: the single value bound next must reach both.
  EXPECT_EQ(s.Parsed().occurrences.size(), 2);
  s.Bind({{"N", 7}});
  s.Execute();
  const auto& cols = s.Columns();
  ASSERT_EQ(cols.size(), 8u);
  EXPECT_EQ(cols[0].kind, XColumnKind::String);
  EXPECT_EQ(cols[0].size, 10);
  EXPECT_EQ(cols[1].kind, XColumnKind::Integer);
  EXPECT_EQ(cols[2].kind, XColumnKind::Decimal);
  EXPECT_EQ(cols[2].scale, 10);
  EXPECT_EQ(cols[3].kind, XColumnKind::Float);
  EXPECT_EQ(cols[4].kind, XColumnKind::DateTime);
  EXPECT_EQ(cols[5].kind, XColumnKind::Memo);
  // A computed column still gets a kind, although it comes from no table column; its empty
  // baseTable is checked below.
  EXPECT_EQ(cols[7].kind, XColumnKind::Integer);
  // Names keep the statement's spelling; origins name the table and column.
  EXPECT_EQ(cols[0].name, "Codice");
  EXPECT_EQ(cols[6].name, "DescGruppo");
  // PostgreSQL folds unquoted names to lower case while SQLite keeps them as created, so origins
  // are compared in lower case.
  EXPECT_EQ(cols[0].baseTable.toLower(), "prova");
  EXPECT_EQ(cols[6].baseTable.toLower(), "gruppi");
  EXPECT_EQ(cols[6].baseColumn.toLower(), "descrizione");
  EXPECT_TRUE(cols[7].baseTable.isEmpty());

  ASSERT_TRUE(s.Next());
  EXPECT_EQ(s.Value(0).toString(), "A");
  EXPECT_EQ(s.Value(1).toLongLong(), 7);
  if (backend() == tavotest::Backend::PostgreSQL) {
    EXPECT_EQ(LD(s.Value(2)), priceValue);  // every digit of the numeric
  } else {
    // SQLite keeps a double: the value its shortest text writes.
    EXPECT_EQ(LD(s.Value(2)), longDoubleFromStoredDouble(static_cast<double>(priceValue)));
  }
  EXPECT_EQ(LD(s.Value(3)), static_cast<long double>(weight));
  EXPECT_EQ(s.Value(4).toDateTime(), when);
  EXPECT_EQ(s.Value(5).toString(), "riga: 'uno'");
  EXPECT_EQ(s.Value(6).toString(), "Sette");
  EXPECT_EQ(s.Value(7).toLongLong(), 14);
  ASSERT_TRUE(s.Next());
  EXPECT_EQ(s.Value(0).toString(), "B");
  EXPECT_FALSE(s.Next());

  // The WHERE sees the values from before the update: both rows hold 7, match, and become 8.
  EXPECT_EQ(run("UPDATE Prova SET Numero = :n + 1 WHERE Numero = :n", {{"N", 7}}), 2);
  // A statement that matches nothing reports 0 rows and is no error.
  EXPECT_EQ(run("DELETE FROM Prova WHERE Codice = :c", {{"C", "Z"}}), 0);
}

// Decimals and date-times bound by position reach the server as a bound name
// would send them; a kept statement run again keeps the number of its
// column description, and nulls are told apart from empty values.
TEST_P(XSqlStatementTest, PositionalDecimalsAndDatesAndTheColumnsSerial) {
  const QDateTime when(QDate(2026, 3, 27), QTime(15, 45, 0));
  long double price = 0;
  ASSERT_TRUE(XParseDecimal("12.345", price));
  XSqlStatement ins(*conn);
  ins.Prepare(QStringLiteral("INSERT INTO Prova (Codice, Numero, Prezzo, Data, Note) VALUES (:c, :n, :p, :d, :note)"));
  // Values follow the order of the parameters in the text: :c, :n, :p, :d, :note.
  ins.BindPositional(QVariantList{QStringLiteral("P"), 3, QVariant::fromValue<long double>(price), when, QString()});
  ins.Execute();
  EXPECT_EQ(ins.RowsAffected(), 1);
  // An invalid QVariant is stored as NULL, which the second read checks on Numero and Data. The
  // same prepared statement runs again with only new values.
  ins.BindPositional(QVariantList{QStringLiteral("Q"), QVariant(), QVariant(), QVariant(), QStringLiteral("")});
  ins.Execute();
  EXPECT_EQ(ins.RowsAffected(), 1);

  XSqlStatement s(*conn);
  s.Prepare(QStringLiteral("SELECT Codice, Numero, Prezzo, Data, Note FROM Prova WHERE Codice = :c"));
  s.Bind({{"C", QStringLiteral("P")}});
  s.Execute();
  const quint64 serial = s.ColumnsSerial();
  EXPECT_NE(serial, 0u);
  ASSERT_TRUE(s.Next());
  EXPECT_EQ(LD(s.Value(2)), backend() == tavotest::Backend::PostgreSQL
                                ? price
                                : longDoubleFromStoredDouble(static_cast<double>(price)));
  EXPECT_EQ(s.Value(3).toDateTime(), when);
  EXPECT_FALSE(s.NullSullaConnessione(0));
  s.Finish();
  s.Bind({{"C", QStringLiteral("Q")}});
  s.Execute();
  if (backend() == tavotest::Backend::SQLite) {
    EXPECT_EQ(s.ColumnsSerial(), serial);
  }
  ASSERT_TRUE(s.Next());
  // A NULL comes back as an invalid variant, not as 0 or an empty date.
  EXPECT_FALSE(s.Value(1).isValid());
  EXPECT_FALSE(s.Value(3).isValid());
  if (backend() == tavotest::Backend::SQLite) {
    EXPECT_TRUE(s.NullSullaConnessione(1));
    EXPECT_TRUE(s.NullSullaConnessione(3));
  }
  EXPECT_FALSE(s.NullSullaConnessione(0));
  s.Finish();

  // Another statement describes its columns under another number.
  XSqlStatement other(*conn);
  other.Prepare(QStringLiteral("SELECT Codice FROM Prova"));
  other.Execute();
  EXPECT_NE(other.ColumnsSerial(), 0u);
  EXPECT_NE(other.ColumnsSerial(), serial);
}

// A statement run again describes its columns again when the table changed
// between two runs (SQLite prepares it anew), not as the first run found them.
TEST_P(XSqlStatementTest, AStatementRunAgainSeesAChangedTable) {
  if (backend() != tavotest::Backend::SQLite) GTEST_SKIP() << "the server refuses a changed result type";
  run("INSERT INTO Gruppi (Gruppo, Descrizione) VALUES (1, 'Uno')", {});
  XSqlStatement s(*conn);
  s.Prepare(QStringLiteral("SELECT * FROM Gruppi"));
  // Two runs on the unchanged table come first, so that the later run meets a statement that has
  // already described its columns.
  for (int i = 0; i < 2; ++i) {
    s.Execute();
    ASSERT_EQ(s.Columns().size(), 2u);
    EXPECT_EQ(s.Columns()[1].kind, XColumnKind::String);
    EXPECT_EQ(s.Columns()[1].size, 30);
    // SQLite refuses to drop a table while a statement on the same connection is still reading it,
    // so each run is finished first.
    s.Finish();
  }
  conn->ExecSQL(QStringLiteral("DROP TABLE Gruppi"));
  conn->ExecSQL(
      QStringLiteral("CREATE TABLE Gruppi (Gruppo INTEGER PRIMARY KEY, Descrizione VARCHAR(8), "
                     "Peso NUMERIC(10,2))"));
  run("INSERT INTO Gruppi (Gruppo, Descrizione, Peso) VALUES (1, 'Uno', 2.5)", {});
  // No new Prepare here: the kept SELECT * must now give three columns, with Descrizione at size 8
  // instead of 30.
  s.Execute();
  ASSERT_EQ(s.Columns().size(), 3u);
  EXPECT_EQ(s.Columns()[1].size, 8);
  EXPECT_EQ(s.Columns()[2].kind, XColumnKind::Decimal);
  ASSERT_TRUE(s.Next());
  EXPECT_EQ(s.Value(1).toString(), "Uno");
}

TEST_P(XSqlStatementTest, StoresDatesInOneTextFormOnSqliteAndAcceptsCasts) {
  run("INSERT INTO Prova (Codice, Data) VALUES (:c, :d)",
      {{"C", "A"}, {"D", QDateTime(QDate(2024, 12, 31), QTime(15, 30, 0, 250))}});
  // A bare date is stored with midnight as its time, in the same form as a full date-time.
  run("INSERT INTO Prova (Codice, Data) VALUES (:c, :d)", {{"C", "B"}, {"D", QDate(2024, 1, 2)}});
  if (backend() == tavotest::Backend::SQLite) {
    XSqlStatement raw(*conn);
    // The cast shows the characters as stored, not a date already converted on reading.
    raw.Prepare("SELECT CAST(Data AS TEXT) FROM Prova ORDER BY Codice");
    raw.Execute();
    ASSERT_TRUE(raw.Next());
    EXPECT_EQ(raw.Value(0).toString(), "2024-12-31 15:30:00.250");
    ASSERT_TRUE(raw.Next());
    EXPECT_EQ(raw.Value(0).toString(), "2024-01-02 00:00:00.000");
  } else {
    XSqlStatement cast(*conn);
    // In :a::integer the first colon starts the parameter and the double one the cast. Both uses
    // of a receive 5, giving 5 + 1 = 6 and 5 * 2 = 10.
    cast.Prepare("SELECT :a::integer + 1 AS Somma, CAST(:a AS INTEGER) * 2 AS Doppio");
    cast.Bind({{"A", 5}});
    cast.Execute();
    ASSERT_TRUE(cast.Next());
    EXPECT_EQ(cast.Value(0).toLongLong(), 6);
    EXPECT_EQ(cast.Value(1).toLongLong(), 10);
  }
  XSqlStatement s(*conn);
  // SQLite compares these dates as text, which follows time order only because every value has the
  // same fixed-width form: "2024-01-02 00:00:00.000" sorts after "2024-01-01 00:00:00.000".
  s.Prepare("SELECT Data FROM Prova WHERE Data >= :dal ORDER BY Codice");
  s.Bind({{"DAL", QDateTime(QDate(2024, 1, 1), QTime(0, 0))}});
  s.Execute();
  ASSERT_TRUE(s.Next());
  EXPECT_EQ(s.Value(0).toDateTime(), QDateTime(QDate(2024, 12, 31), QTime(15, 30, 0, 250)));
  ASSERT_TRUE(s.Next());
  EXPECT_EQ(s.Value(0).toDateTime(), QDateTime(QDate(2024, 1, 2), QTime(0, 0)));
}

// TEST_P bodies run only through this instantiation; the plain TEST cases above do not depend on
// it.
TAVO_INSTANTIATE_BACKENDS(XSqlStatementTest);

}  // namespace
