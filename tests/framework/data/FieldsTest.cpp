// The framework's field classes: numeric kinds, ranges and messages, texts
// and formats, the date field's local empty date, the memo display text.
#include "framework/data/XDBClient.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// One-row dataset holding a single field of the given class.
template <class F>
class OneField {
 public:
  // setup runs once the field exists and before CreateDataSet(), so kind, limits and formats are
  // in place when the dataset is built. Append() then leaves a record open, and the tests write to
  // the field without posting.
  explicit OneField(std::function<void(F*)> setup = {}) {
    field = ds.template AddField<F>("Valore");
    // Messages name a field by its label, which is why the expected errors say 'Importo riga' and
    // not 'Valore'.
    field->SetDisplayLabel("Importo riga");
    if (setup) setup(field);
    ds.CreateDataSet();
    ds.Append();
  }
  TXCustomClientDataSet ds;
  // The pointer AddField() returned. It is not freed here and is good only as long as ds.
  F* field;
};

// A dataset on the local work database.
class LocalDataSet : public TXCustomClientDataSet {
 public:
  // With this answer a date field takes 01/01/1900 as its empty date; the plain dataset in
  // OneField does not.
  bool UsesLocalEmptyDate() const override { return true; }
};

// An empty result means that f threw nothing. Only XException is caught: an error of another type
// passes through and fails the test.
QString MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const XException& e) {
    return e.Message();
  }
  return {};
}

TEST(NumericField, EdgeCases) {
  struct Case {
    const char* what;
    TXTipoNumerico kind;
    // Both at 0 set no limit: the 1234,5 row passes with them, and the smallint rows are then held
    // only by the range of their kind, -32768 to 32767.
    long double min, max;  // MinValue / MaxValue
    std::function<void(TXNumericField*)> write;
    QString error;  // empty: accepted
    QString text;   // AsString afterwards when accepted
  };
  // %1 is the refused value, %2 and %3 are the limits. Numbers in this message have a decimal
  // point, as in 1.5, although the field's own texts use a comma.
  const QString range = "%1 non è un valore valido per il campo 'Importo riga': l'intervallo consentito va da %2 a %3";
  // Two rows round while storing. 2.5 lies halfway and goes to the even 2; 1.23456 is cut to four
  // decimals by its fifth, a 6, and becomes 1,2346.
  const std::vector<Case> cases = {
      {"smallint refuses 40000", tnSmallint, 0, 0, [](auto* f) { f->SetAsInteger(40000); },
       range.arg("40000", "-32768", "32767"), ""},
      {"smallint accepts -32768", tnSmallint, 0, 0, [](auto* f) { f->SetAsInteger(-32768); }, "", "-32768"},
      {"range 1..9 refuses 0", tnInteger, 1, 9, [](auto* f) { f->SetAsInteger(0); }, range.arg("0", "1", "9"), ""},
      {"range 1..9 accepts 9", tnInteger, 1, 9, [](auto* f) { f->SetAsInteger(9); }, "", "9"},
      {"integer rounds a float half to even", tnInteger, 0, 0, [](auto* f) { f->SetAsFloat(2.5L); }, "", "2"},
      {"integer text 12a", tnInteger, 0, 0, [](auto* f) { f->SetAsString("12a"); },
       "'12a' non è un valore intero valido per il campo 'Importo riga'", ""},
      {"float text 1,2x", tnFloat, 0, 0, [](auto* f) { f->SetAsString("1,2x"); },
       "'1,2x' non è un valore numerico valido per il campo 'Importo riga'", ""},
      {"float with range", tnFloat, -1, 1, [](auto* f) { f->SetAsFloat(1.5L); }, range.arg("1.5", "-1", "1"), ""},
      {"float regional text", tnFloat, 0, 0, [](auto* f) { f->SetAsString("1234,5"); }, "", "1234,5"},
      {"BCD stores with 4 decimals", tnBcd, 0, 0, [](auto* f) { f->SetAsFloat(1.23456L); }, "", "1,2346"},
      {"FMT-BCD stores the value", tnFMTBcd, 0, 0, [](auto* f) { f->SetAsString("0,1"); }, "", "0,1"},
      {"BCD from a variant", tnBcd, 0, 0, [](auto* f) { f->SetAsVariant(7); }, "", "7"},
      {"empty text clears", tnInteger, 0, 0, [](auto* f) { f->SetAsString(""); }, "", ""},
  };
  for (const Case& c : cases) {
    OneField<TXNumericField> t([&](TXNumericField* f) {
      f->SetTipoNumero(c.kind);
      f->SetMinValue(c.min);
      f->SetMaxValue(c.max);
    });
    // When a row expects a refusal only the message is checked; the text is read back for accepted
    // values.
    EXPECT_EQ(MessageOf([&] { c.write(t.field); }), c.error) << c.what;
    if (c.error.isEmpty()) {
      EXPECT_EQ(t.field->AsString(), c.text) << c.what;
    }
  }
}

TEST(NumericField, ReadingRoundsHalvesToEvenAndKindsReport) {
  // The kind stays at its default, float, so the value is stored whole and the rounding happens in
  // AsInteger(): 2.5 gives 2 and 3.5 gives 4, while 2.6 is no tie and gives 3.
  OneField<TXNumericField> t;
  for (auto [value, expected] :
       std::vector<std::pair<long double, int>>{{2.5L, 2}, {3.5L, 4}, {-2.5L, -2}, {2.6L, 3}}) {
    t.field->SetAsFloat(value);
    EXPECT_EQ(t.field->AsInteger(), expected) << double(value);
  }
  // A null reads as 0 and as an empty text, so only IsNull() and the null variant tell it from a
  // stored zero.
  t.field->Clear();
  EXPECT_TRUE(t.field->IsNull());
  EXPECT_EQ(t.field->AsInteger(), 0);
  EXPECT_EQ(t.field->AsFloat(), 0);
  EXPECT_EQ(t.field->Text(), "");
  EXPECT_TRUE(t.field->AsVariant().isNull());

  // Amounts keep the 80-bit value.
  const long double amount = 1234567.123456789012L;
  t.field->SetAsFloat(amount);
  // The amount has 19 significant digits, more than a double can hold. Where long double is the
  // wider type, this equality fails if the value passes through a double on the way.
  EXPECT_EQ(t.field->AsFloat(), amount);
  EXPECT_TRUE(XIsFloatVariant(t.field->AsVariant()));
  // Currency keeps four decimals: 1234567.123456789012 becomes 1234567.1235.
  EXPECT_EQ(t.field->AsCurrency(), std::roundl(amount * 10000) / 10000);
}

TEST(NumericField, PrecisionCurrencyAndKindSettings) {
  TXNumericField f;
  EXPECT_EQ(f.TipoNumero(), tnFloat);
  EXPECT_EQ(f.Precision(), 15);
  // The precision of a float is held between 2 and 15 without an error: 1 becomes 2, and 20
  // becomes 15.
  f.SetPrecision(1);
  EXPECT_EQ(f.Precision(), 2);
  f.SetPrecision(20);
  EXPECT_EQ(f.Precision(), 15);
  f.SetTipoNumero(tnInteger);
  EXPECT_EQ(f.DataType(), ftInteger);
  EXPECT_EQ(f.MinRange(), std::numeric_limits<qint32>::min());
  f.SetPrecision(5);
  EXPECT_EQ(f.Precision(), 15);  // only the float kind changes it
  // The integer kind ignores the request: nothing is thrown and the flag stays false.
  f.SetCurrency(true);
  EXPECT_FALSE(f.Currency());
  // Kind and field type follow each other in both directions: SetTipoNumero() changed DataType()
  // above, and SetFieldType() changes TipoNumero() here.
  f.SetFieldType(ftSmallint);
  EXPECT_EQ(f.TipoNumero(), tnSmallint);
  EXPECT_EQ(f.DataSize(), 2);
  EXPECT_FALSE(f.IsValidChar(','));
  f.SetFieldType(ftFMTBcd);
  EXPECT_EQ(f.Size(), 8);
  EXPECT_TRUE(f.IsValidChar(','));
  // The accepted characters depend on the kind. The comma is refused for smallint and accepted for
  // FMT-BCD, which still refuses the E of an exponent.
  EXPECT_FALSE(f.IsValidChar('E'));
}

TEST(NumericField, TextsAndFormats) {
  struct Case {
    const char* what;
    TXTipoNumerico kind;
    // An empty edit format falls back on the display format: with "#,##0.00" alone, both texts are
    // 1.234,50.
    QString displayFormat, editFormat;
    bool currency;
    long double value;
    QString display, edit;
  };
  // A second section after the semicolon serves negative numbers, so -3 shows as (3,00) without a
  // minus. Money is edited without the sign and the thousands mark that it displays.
  const std::vector<Case> cases = {
      {"plain float", tnFloat, "", "", false, 1234.5L, "1234,5", "1234,5"},
      {"display format", tnFloat, "#,##0.00", "", false, 1234.5L, "1.234,50", "1.234,50"},
      {"edit format", tnFloat, "#,##0.00", "0.###", false, 1234.5L, "1.234,50", "1234,5"},
      {"negative section", tnFloat, "#,##0.00;(#,##0.00)", "", false, -3.0L, "(3,00)", "(3,00)"},
      {"money", tnFloat, "", "", true, 1234.5L, "1.234,50 €", "1234,50"},
      {"integer", tnInteger, "", "", false, 42, "42", "42"},
      {"integer format", tnInteger, "000000", "", false, 42, "000042", "000042"},
      {"BCD", tnBcd, "", "", false, 0.1L, "0,1", "0,1"},
  };
  for (const Case& c : cases) {
    OneField<TXNumericField> t([&](TXNumericField* f) {
      f->SetTipoNumero(c.kind);
      f->SetDisplayFormat(c.displayFormat);
      f->SetEditFormat(c.editFormat);
      f->SetCurrency(c.currency);
    });
    t.field->SetAsFloat(c.value);
    EXPECT_EQ(t.field->DisplayText(), c.display) << c.what;
    EXPECT_EQ(t.field->Text(), c.edit) << c.what;
  }
  OneField<TXNumericField> big([](TXNumericField* f) { f->SetTipoNumero(tnBcd); });
  big.field->SetAsFloat(1e300L);
  // The write of 1e300 is accepted. It is the display text that reports a value too large for BCD,
  // as a fixed text and not as an exception.
  EXPECT_EQ(big.field->DisplayText(), "BCD overflow");
}

TEST(DateTimeField, LocalWorkDatabaseEmptyDate) {
  // 30/12/1899 is day 0 of the date numbers and 01/01/1900 is day 2. A local dataset stores the
  // second where the first is written.
  const QDateTime zero = XDateTime(QDate(1899, 12, 30));
  const QDateTime local = XDateTime(QDate(1900, 1, 1));
  {
    LocalDataSet ds;
    auto* f = ds.AddField<TXDateTimeField>("Data");
    ds.CreateDataSet();
    ds.Append();
    f->SetAsDateTime(QDateTime());  // the date zero
    // GetData() shows the date really stored, while IsNull(), Text() and AsVariant() treat it as
    // empty.
    EXPECT_EQ(f->GetData().toDateTime(), local);
    EXPECT_TRUE(f->IsNull());
    EXPECT_EQ(f->Text(), "");
    EXPECT_TRUE(f->AsVariant().isNull());
    f->SetAsVariant(0);
    EXPECT_EQ(f->GetData().toDateTime(), local);
    f->SetData(XDateTime(QDate(1900, 1, 1), QTime(10, 0)));  // any time of that day
    EXPECT_TRUE(f->IsNull());
  }
  {
    OneField<TXDateTimeField> t;
    // The plain dataset tells two writes apart: an invalid QDateTime stores the zero date, which
    // is a value, while a variant 0 gives a null.
    t.field->SetAsDateTime(QDateTime());
    EXPECT_EQ(t.field->GetData().toDateTime(), zero);
    EXPECT_FALSE(t.field->IsNull());
    t.field->SetAsVariant(0);
    EXPECT_TRUE(t.field->IsNull());
    t.field->SetAsString("15/03/2024 10:30");
    EXPECT_EQ(t.field->AsDateTime(), XDateTime(QDate(2024, 3, 15), QTime(10, 30)));
    EXPECT_EQ(t.field->Text(), "15/03/2024 10:30:00");
    t.field->SetDisplayFormat("dd mmmm yyyy hh:nn");
    EXPECT_EQ(t.field->DisplayText(), "15 marzo 2024 10:30");
    // The whole part counts days from 30/12/1899, so 45366 is 15/03/2024, and .5 is half a day,
    // 12:00.
    t.field->SetAsFloat(45366.5L);
    EXPECT_EQ(t.field->AsDateTime(), XDateTime(QDate(2024, 3, 15), QTime(12, 0)));
    EXPECT_EQ(t.field->AsFloat(), 45366.5L);
    // There is no day 32 and no month 13: the text is refused, not carried over into a later date.
    EXPECT_THROW(t.field->SetAsString("32/13/2024"), EDBClient);
  }
}

// The zero date is the wall clock 30/12/1899 00:00, whatever time basis the
// value carries; any other time of that day is a value.
TEST(DateTimeField, ZeroDateByItsWallClock) {
  // The row an hour east has the same wall clock but is 23:00 of the day before in UTC, so a
  // comparison of instants would not see it as zero.
  const QDate day(1899, 12, 30);
  struct Case {
    const char* what;
    QDateTime value;
    bool zero;
  } cases[] = {
      {"wall clock", XDateTime(day), true},
      {"local time", QDateTime(day, QTime(0, 0), Qt::LocalTime), true},
      {"an hour east", QDateTime(day, QTime(0, 0), Qt::OffsetFromUTC, 3600), true},
      {"ten o'clock", XDateTime(day, QTime(10, 0)), false},
      {"a millisecond on", XDateTime(day, QTime(0, 0, 0, 1)), false},
  };
  for (const Case& c : cases) {
    LocalDataSet ds;
    auto* f = ds.AddField<TXDateTimeField>("Data");
    ds.CreateDataSet();
    ds.Append();
    f->SetAsDateTime(c.value);
    // A local dataset turns the zero date into its empty date, so IsNull() tells whether the value
    // was recognised. Even one millisecond past midnight makes it a value, which must come back
    // with its wall clock.
    EXPECT_EQ(f->IsNull(), c.zero) << c.what;
    if (!c.zero) {
      EXPECT_EQ(f->AsDateTime(), XWallClock(c.value)) << c.what;
    }
  }
}

TEST(MemoField, DisplayTextJoinsLinesAndCuts) {
  struct Case {
    QString memo;
    QString shown;
  };
  // The limit is 47 characters: 47 are shown whole, while 48 become the first 47 and three dots,
  // 50 in all.
  const QString long48 = QString(48, 'x');
  // Lines are trimmed and joined by one blank, and an empty line adds nothing, so "abc", an empty
  // line and "def" give "abc def".
  const std::vector<Case> cases = {
      {"prima riga\n  seconda riga  ", "prima riga seconda riga"},
      {QString(47, 'y'), QString(47, 'y')},
      {long48, QString(47, 'x') + "..."},
      {"abc\r\n\r\ndef", "abc def"},
  };
  for (const Case& c : cases) {
    OneField<TXMemoField> t;
    t.field->SetAsString(c.memo);
    EXPECT_EQ(t.field->DisplayText(), c.shown);
    EXPECT_EQ(t.field->Text(), c.shown);
    // Only the shown text is shortened: the stored memo keeps its line breaks, blanks and full
    // length.
    EXPECT_EQ(t.field->AsString(), c.memo);
  }
  OneField<TXMemoField> t;
  EXPECT_EQ(t.field->DisplayText(), "");
  // dvFull shows the memo as it is, with its line feed.
  t.field->SetDisplayValue(dvFull);
  t.field->SetAsString("a\nb");
  EXPECT_EQ(t.field->DisplayText(), "a\nb");
}

TEST(FieldValues, FloatFormattingAndParsing) {
  struct Case {
    const char* format;
    long double value;
    const char* text;
  };
  // In a format the point is the decimal mark and the comma the thousands mark; the result swaps
  // them. A # writes no zero, so 0.5 gives ",5". 0.001 rounds to zero at two decimals and
  // therefore takes the third section, "zero".
  const std::vector<Case> cases = {
      {"0.00", 2.675L, "2,68"},  // half up on the decimal digits, not on the binary value
      {"0.00", 1.005L, "1,01"},
      {"0.00", 0.995L, "1,00"},
      {"0", 0.4L, "0"},
      {"#.##", 0.5L, ",5"},
      {"0.00E+00", 12345.0L, "1,23E+04"},
      {"#,##0", -1234567.0L, "-1.234.567"},
      {"0.00;;'zero'", 0.001L, "zero"},
      {"'€ '#,##0.00", 5.0L, "€ 5,00"},
  };
  for (const Case& c : cases) EXPECT_EQ(XFormatFloat(c.format, c.value), QString::fromUtf8(c.text)) << c.format;
  long double v = 0;
  // Outer blanks are ignored, and a comma or a point serves as decimal mark. A text with both,
  // 1.234,5, is refused, and an empty one is not read as 0.
  EXPECT_TRUE(XTextToFloat(" -1,5 ", v));
  EXPECT_EQ(v, -1.5L);
  EXPECT_TRUE(XTextToFloat("2.25", v));
  EXPECT_EQ(v, 2.25L);
  EXPECT_FALSE(XTextToFloat("1.234,5", v));
  EXPECT_FALSE(XTextToFloat("", v));
  // Converters registered with Qt.
  EXPECT_DOUBLE_EQ(XVariantFromFloat(1.5L).toDouble(), 1.5);
  EXPECT_EQ(XVariantToFloat(QVariant(3)), 3.0L);
}

// Fields are found by name without regard to case, by a scan for a few
// fields and a sorted index for more, and in an open dataset by its list of
// folded names: names with letters outside ASCII and the punctuation between
// the upper and lower case letters included.
TEST(FieldNames, FoundWithoutRegardToCase) {
  // In ASCII the characters _ and [ lie between Z and a, so the order of Cod_A, CodA, Cod[A and
  // codb depends on whether letters are folded up or down. A sorted index must be built and
  // searched with the same folding.
  const QStringList names = {"IdProdotto", "Quantità", "Straße", "Cod_A",     "CodA",  "Cod[A", "codb",
                             "Ñandú",      "KMovMag",  "Prezzo", "PrezzoMov", "ÉPOCA", "X"};
  struct Case {
    const char* wanted;
    const char* found;  // null: no field
  };
  // Folding goes letter by letter: STRASSE does not find Straße. An accent counts, so Quantita
  // finds nothing, and so does IdProdott, which is only the beginning of a name.
  const std::vector<Case> cases = {
      {"idprodotto", "IdProdotto"},
      {"IDPRODOTTO", "IdProdotto"},
      {"QUANTITÀ", "Quantità"},
      {"quantità", "Quantità"},
      {"STRASSE", nullptr},
      {"straße", "Straße"},
      {"cod_a", "Cod_A"},
      {"coda", "CodA"},
      {"COD[A", "Cod[A"},
      {"CODB", "codb"},
      {"ñANDÚ", "Ñandú"},
      {"época", "ÉPOCA"},
      {"prezzomov", "PrezzoMov"},
      {"PREZZO", "Prezzo"},
      {"x", "X"},
      {"Quantita", nullptr},
      {"IdProdott", nullptr},
      {"", nullptr},
  };
  // Four passes, closed and open, with 3 and with all 13 fields, take the lookup through its
  // different ways with the same expected answers.
  for (const bool open : {false, true}) {
    for (const int count : {3, int(names.size())}) {
      TXCustomClientDataSet ds;
      for (int i = 0; i < count; ++i) ds.AddField<TXStringField>(names[i]);
      if (open) ds.CreateDataSet();
      for (const Case& c : cases) {
        const QString wanted = QString::fromUtf8(c.wanted);
        // A name beyond the first count fields is expected to be missing: Prezzo has index 9, so
        // it is not found among 3 fields but is among 13.
        const bool present = c.found && names.indexOf(QString::fromUtf8(c.found)) < count;
        TXField* f = ds.FindField(wanted);
        const std::string where = (open ? "open, " : "closed, ") + std::to_string(count) + " fields: " + c.wanted;
        if (!present) {
          EXPECT_EQ(f, nullptr) << where;
          continue;
        }
        ASSERT_NE(f, nullptr) << where;
        EXPECT_EQ(f->FieldName(), QString::fromUtf8(c.found)) << where;
      }
    }
  }
}

// Many fields with ASCII names are found by a hash of the folded name; a
// Latin-1 name of the code is remembered by its address and checked at each
// use, so a rename, a removal or another text at the same address is seen.
TEST(FieldNames, AsciiNamesByHashFollowRenamesAndRemovals) {
  TXCustomClientDataSet ds;
  for (const char* n : {"IdProdotto", "Quantita", "Prezzo", "PrezzoMov", "KMovMag", "Esercizio", "Protocollo",
                        "NumOrdine", "Valore", "prezzo"})
    ds.AddField<TXStringField>(QString::fromLatin1(n));
  const TDataSet& base = ds;
  // Index 2 is "Prezzo"; the last field added, "prezzo", differs from it only in case, and the
  // lookups below must prefer the first.
  TXField* prezzo = base.Fields()[2];
  TXField* valore = base.Fields()[8];
  EXPECT_EQ(base.FindField(QLatin1StringView("PREZZO")), prezzo) << "the first of equal names";
  EXPECT_EQ(base.FindField(QStringLiteral("prezzo")), prezzo);
  EXPECT_EQ(base.FindField(QLatin1StringView("prezzomov")), base.Fields()[3]);
  EXPECT_EQ(base.FindField(QLatin1StringView("Prezz")), nullptr);
  EXPECT_EQ(base.FindField(QLatin1StringView("")), nullptr);
  // One array gives one address for the lookups before and after the rename. The second turn of
  // the loop asks with an address already seen.
  static const char kValore[] = "Valore";
  for (int i = 0; i < 2; ++i) EXPECT_EQ(base.FindField(QLatin1StringView(kValore)), valore);
  valore->SetFieldName(QStringLiteral("ValoreNetto"));
  // Same address and same text as before, but the field has a new name: a remembered answer must
  // not be used.
  EXPECT_EQ(base.FindField(QLatin1StringView(kValore)), nullptr);
  EXPECT_EQ(base.FindField(QLatin1StringView("VALORENETTO")), valore);
  char buffer[16] = "Esercizio";
  EXPECT_EQ(base.FindField(QLatin1StringView(buffer)), base.Fields()[5]);
  // The address stays and the text changes, so an answer kept by address alone would still be
  // Esercizio.
  std::strcpy(buffer, "Protocollo");
  EXPECT_EQ(base.FindField(QLatin1StringView(buffer)), base.Fields()[6]);
  EXPECT_THROW(base.FieldByName(QLatin1StringView("Nessuno")), std::exception);
  // A name with other letters joins the list: Qt's folding answers.
  ds.AddField<TXStringField>(QStringLiteral("Quantità"));
  // The new field is at index 10. "Quantita" without the accent, at index 1, must not answer for
  // it.
  EXPECT_EQ(base.FindField(QStringLiteral("QUANTITÀ")), base.Fields()[10]);
  EXPECT_EQ(base.FindField(QLatin1StringView("KMOVMAG")), base.Fields()[4]);
  ds.RemoveField(base.Fields()[4]);
  EXPECT_EQ(base.FindField(QLatin1StringView("KMOVMAG")), nullptr);
  // The removal moved the later fields down by one, Esercizio from 5 to 4, so positions remembered
  // earlier no longer hold.
  EXPECT_EQ(base.FindField(QLatin1StringView("Esercizio")), base.Fields()[4]);
}

}  // namespace
