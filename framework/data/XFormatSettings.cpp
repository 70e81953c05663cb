/*
 * Turns numbers and dates into text and back, using one process-wide settings object for
 * separators, the short date pattern and the two-digit-year window. Mask formatting runs in
 * stages: the mask is split into sections, the sign of the value picks one, its placeholders are
 * counted, the value is rounded to digits that fit them, and the section is walked a second time
 * to write the text. Rounding is therefore finished before the first character is written. The
 * parsers report bad input through a false result, a fallback or an invalid date.
 */
#include "framework/data/XFormatSettings.h"

#include <QStringList>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/data/XDecimalText.h"

// Built on first use and handed out by reference, so a change made through it reaches every later
// call that reads the settings.
TXFormatSettings& FormatSettings() {
  static TXFormatSettings settings;
  return settings;
}

// Assigns the defaults into the existing object, so references obtained earlier stay valid and see
// the reset values.
void ResetFormatSettings() { FormatSettings() = TXFormatSettings(); }

namespace {

bool isQuote(QChar c) { return c == QLatin1Char('\'') || c == QLatin1Char('"'); }

// "E+" or "E-" at i: the place of an exponent.
bool isExponentAt(const QString& s, qsizetype i) {
  // The sign is required: an "E" without one is ordinary text in a mask. The length test must come
  // before s[i + 1] is read.
  return (s[i] == QLatin1Char('E') || s[i] == QLatin1Char('e')) && i + 1 < s.size() &&
         (s[i + 1] == QLatin1Char('+') || s[i + 1] == QLatin1Char('-'));
}

// Sections split at ";" outside quoted text.
QStringList splitSections(const QString& format) {
  // Quote marks stay in the sections because analyse and render track them again. A quote left
  // open runs to the end and takes any ";" with it. The result holds at least one section, so
  // index 0 exists even for a mask without ";".
  QStringList sections;
  QString current;
  QChar quote;
  for (const QChar c : format) {
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
    } else if (isQuote(c)) {
      quote = c;
    } else if (c == QLatin1Char(';')) {
      sections << current;
      current.clear();
      continue;
    }
    current += c;
  }
  sections << current;
  return sections;
}

// The placeholders of one section.
struct SectionShape {
  int integerPlaces = 0;
  int firstIntegerZero = -1;  // index of the first "0" among the integer places
  int fractionPlaces = 0;
  int lastFractionZero = 0;  // decimals always shown
  bool grouping = false;
  bool exponent = false;
  bool exponentAlwaysSigned = false;
  int exponentDigits = 0;
};

// Counts placeholders outside quotes and stops at the exponent, whose zeros are not decimals.
// "#,##0.0#" gives 4 integer places with the first zero at index 3, 2 fraction places of which 1
// is always shown, and grouping. render must recognise the same characters, or its place indexes
// no longer match these counts.
SectionShape analyse(const QString& section) {
  SectionShape shape;
  bool seenPoint = false;
  QChar quote;
  for (qsizetype i = 0; i < section.size() && !shape.exponent; ++i) {
    const QChar c = section[i];
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
      continue;
    }
    if (isQuote(c)) {
      quote = c;
    } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
      if (!seenPoint) {
        if (c == QLatin1Char('0') && shape.firstIntegerZero < 0) shape.firstIntegerZero = shape.integerPlaces;
        ++shape.integerPlaces;
      } else {
        ++shape.fractionPlaces;
        if (c == QLatin1Char('0')) shape.lastFractionZero = shape.fractionPlaces;
      }
    } else if (c == QLatin1Char('.')) {
      seenPoint = true;
    } else if (c == QLatin1Char(',')) {
      shape.grouping = true;
    } else if (isExponentAt(section, i)) {
      shape.exponent = true;
      shape.exponentAlwaysSigned = section[i + 1] == QLatin1Char('+');
      // These zeros are the minimum width of the exponent, counted up to four; render skips
      // further ones as well.
      for (qsizetype j = i + 2; j < section.size() && section[j] == QLatin1Char('0') && shape.exponentDigits < 4; ++j)
        ++shape.exponentDigits;
    }
  }
  return shape;
}

// What one section shows of the value: its integer and fraction digits and,
// for an exponent mask, the exponent's text.
struct SectionDigits {
  std::string integerDigits;   // no leading zeros, empty below 1
  std::string fractionDigits;  // exactly fractionPlaces digits
  QString exponentText;
  bool isZero = true;
};

// Takes the value without its sign; the caller decides on the minus.
SectionDigits digitsFor(const SectionShape& shape, const DecimalValue& magnitude) {
  SectionDigits out;
  DecimalValue shown = magnitude;
  if (shape.exponent) {
    // One integer digit, then the mask's decimals: 1 + decimals significant digits.
    int exponent = 0;
    if (!magnitude.isZero()) {
      // With "0.00E+00", 12345 is rounded to three significant digits, 123 times 10^2. The last
      // power is 2, so the exponent becomes 4 and the digits are rescaled to 1.23, giving
      // "1.23E+04". Taking the exponent after rounding matters: 9.999 becomes 10.0, which must be
      // written as 1.00E+01.
      shown = roundSignificant(magnitude, 1 + shape.fractionPlaces);
      const int lastPower = static_cast<int>(std::to_string(shown.digits).size()) - 1;
      exponent = shown.exponent + lastPower;
      shown.exponent = -lastPower;
    }
    QString text = QString::number(std::abs(exponent));
    while (text.size() < shape.exponentDigits) text.prepend(QLatin1Char('0'));
    if (exponent < 0)
      text.prepend(QLatin1Char('-'));
    else if (shape.exponentAlwaysSigned)
      text.prepend(QLatin1Char('+'));
    out.exponentText = text;
  } else {
    shown = roundDecimal(magnitude, shape.fractionPlaces);
  }
  decimalDigits(shown, out.integerDigits, out.fractionDigits);
  // render indexes this string by fraction place, so it must have exactly that length.
  out.fractionDigits.resize(static_cast<std::size_t>(shape.fractionPlaces), '0');
  out.isZero = shown.isZero();
  // Zero has no integer digits, yet an exponent mask still needs one before the point, as in
  // "0.00E+00".
  if (shape.exponent && out.integerDigits.empty()) out.integerDigits.push_back('0');
  return out;
}

QString render(const QString& section, const SectionShape& shape, const SectionDigits& d, bool minus,
               QChar decimalSeparator, QChar thousandSeparator) {
  const std::string& integerDigits = d.integerDigits;
  int shownDecimals = shape.fractionPlaces;
  // Drops trailing zeros that stand only under "#": 1.5 with "0.0##" has the digits "500" and is
  // cut to one decimal, giving "1.5".
  while (shownDecimals > shape.lastFractionZero && d.fractionDigits[static_cast<std::size_t>(shownDecimals - 1)] == '0')
    --shownDecimals;

  const int digitCount = static_cast<int>(integerDigits.size());
  const int places = shape.integerPlaces;
  QString out;
  // The minus goes before the whole section, so it also precedes any literal text at its start.
  if (minus) out += QLatin1Char('-');
  // A power is the digit's distance from the units. The separator follows each digit whose power
  // is a positive multiple of 3, so 1234567 with "#,##0" becomes 1,234,567 wherever the comma
  // stands in the mask. Padding zeros are grouped too: 5 with "0,000" gives "0,005".
  auto emitDigit = [&](int power, char digit) {
    out += QLatin1Char(digit);
    if (shape.grouping && power > 0 && power % 3 == 0) out += thousandSeparator;
  };
  auto digitAt = [&](int power) { return integerDigits[static_cast<std::size_t>(digitCount - 1 - power)]; };

  int integerIndex = 0;
  int fractionIndex = 0;
  bool seenPoint = false;
  bool exponentDone = false;
  QChar quote;
  for (qsizetype i = 0; i < section.size(); ++i) {
    const QChar c = section[i];
    if (!quote.isNull()) {
      if (c == quote)
        quote = QChar();
      else
        out += c;
      continue;
    }
    if (isQuote(c)) {
      quote = c;
    } else if (exponentDone) {
      // After the exponent, "0", "#", "." and "," are plain text, matching analyse, which stopped
      // counting there.
      out += c;
    } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
      if (!seenPoint) {
        const int index = integerIndex++;
        // Digits beyond the mask's places all go at its first place.
        if (index == 0)
          for (int power = digitCount - 1; power >= places; --power) emitDigit(power, digitAt(power));
        const int power = places - 1 - index;
        // A place above the value's digits shows nothing until the first "0" of the mask; from
        // there on even "#" pads, so 5 with "0#" gives "05".
        if (power < digitCount)
          emitDigit(power, digitAt(power));
        else if (shape.firstIntegerZero >= 0 && index >= shape.firstIntegerZero)
          emitDigit(power, '0');
      } else {
        const int index = fractionIndex++;
        if (index < shownDecimals) out += QLatin1Char(d.fractionDigits[static_cast<std::size_t>(index)]);
      }
    } else if (c == QLatin1Char('.')) {
      // Later points are dropped, and fraction places go on counting from the first one.
      if (seenPoint) continue;
      seenPoint = true;
      // A mask without integer places still shows the integer digits.
      if (places == 0)
        for (int power = digitCount - 1; power >= 0; --power) emitDigit(power, digitAt(power));
      // Without decimals left to show, the separator goes too: 2 with "0.##" is "2", not "2.".
      if (shownDecimals > 0) out += decimalSeparator;
    } else if (c == QLatin1Char(',')) {
      // only turns grouping on
    } else if (shape.exponent && isExponentAt(section, i)) {
      out += c;
      out += d.exponentText;
      ++i;  // the sign
      while (i + 1 < section.size() && section[i + 1] == QLatin1Char('0')) ++i;
      exponentDone = true;
    } else {
      out += c;
    }
  }
  return out;
}

// Masks and separators play no part here, and callers must test for these values before converting
// to decimal digits.
QString nonFiniteText(long double value) {
  if (std::isnan(value)) return QStringLiteral("NAN");
  return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// The general form: up to 15 significant digits, scientific outside the
// range of plain writing.
QString generalForm(long double value, QChar decimalSeparator) {
  DecimalValue d = roundSignificant(decimalFromLongDouble(value), 15);
  if (d.isZero()) return QStringLiteral("0");
  // Relies on the zero test above: with digits equal to 0 this loop would never end.
  while (d.digits % 10 == 0) {
    d.digits /= 10;
    ++d.exponent;
  }
  const std::string all = std::to_string(d.digits);
  const int scientificExponent = d.exponent + static_cast<int>(all.size()) - 1;
  QString out;
  if (d.negative) out += QLatin1Char('-');
  // Plain writing covers exponents -5 to 14: 0.00001 stays plain, while 0.000001 becomes "1E-6"
  // and 10^15 becomes "1E15".
  if (scientificExponent >= 15 || scientificExponent < -5) {
    out += QLatin1Char(all[0]);
    if (all.size() > 1) out += decimalSeparator + QString::fromLatin1(all.substr(1));
    out += QStringLiteral("E") + QString::number(scientificExponent);
    return out;
  }
  std::string integerDigits, fractionDigits;
  decimalDigits(d, integerDigits, fractionDigits);
  out += integerDigits.empty() ? QStringLiteral("0") : QString::fromLatin1(integerDigits);
  if (!fractionDigits.empty()) out += decimalSeparator + QString::fromLatin1(fractionDigits);
  return out;
}

}  // namespace

QString FloatToStr(long double value) {
  if (!std::isfinite(value)) return nonFiniteText(value);
  return generalForm(value, FormatSettings().DecimalSeparator);
}

QString FormatFloat(const QString& format, long double value) {
  const TXFormatSettings& fs = FormatSettings();
  return FormatFloat(format, value, fs.DecimalSeparator, fs.ThousandSeparator);
}

QString FormatFloat(const QString& format, long double value, QChar decimalSeparator, QChar thousandSeparator) {
  if (!std::isfinite(value)) return nonFiniteText(value);
  if (format.isEmpty()) return generalForm(value, decimalSeparator);

  const QStringList sections = splitSections(format);
  // An empty section counts as absent, so in "0.00;;'none'" negative values fall back to the first
  // section with a minus.
  auto usable = [&](int i) { return i < sections.size() && !sections[i].isEmpty(); };
  int index = 0;
  bool minus = false;
  if (value < 0) {
    if (usable(1))
      index = 1;  // the negative section writes its own sign
    else
      minus = true;
  } else if (value == 0) {
    index = usable(2) ? 2 : 0;
  }
  SectionShape shape = analyse(sections[index]);
  const DecimalValue magnitude = decimalFromLongDouble(std::fabs(value));
  SectionDigits digits = digitsFor(shape, magnitude);
  // -0.004 with "0.00" ends here and shows "0.00" rather than "-0.00". The shape is worked out
  // again because the zero section may have other places, and a fresh DecimalValue replaces the
  // magnitude so that a zero section with more decimals does not bring the remainder back.
  if (digits.isZero && value != 0) {
    // Rounded to nothing: the zero section, or the first one without a sign.
    index = usable(2) ? 2 : 0;
    minus = false;
    shape = analyse(sections[index]);
    digits = digitsFor(shape, DecimalValue{});
  }
  return render(sections[index], shape, digits, minus, decimalSeparator, thousandSeparator);
}

// Rebuilds the text with "." and "e" for parseDecimalText, whatever the regional separator is.
// Digits may be missing on one side of the separator but not on both. Thousands separators stop
// the scan and fail the end test.
bool TryStrToFloat(const QString& text, long double& value) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return false;
  const QChar sep = FormatSettings().DecimalSeparator;
  std::string s;
  s.reserve(t.size());
  int i = 0;
  if (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')) {
    if (t[i] == QLatin1Char('-')) s += '-';
    ++i;
  }
  bool digits = false;
  // isDigit also accepts digits of other scripts, which the cast to char would garble, hence the
  // limit to ASCII.
  while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) {
    s += static_cast<char>(t[i].unicode());
    digits = true;
    ++i;
  }
  if (i < t.size() && t[i] == sep) {
    s += '.';
    ++i;
    while (i < t.size() && t[i].unicode() < 128 && t[i].isDigit()) {
      s += static_cast<char>(t[i].unicode());
      digits = true;
      ++i;
    }
  }
  if (!digits) return false;
  if (i < t.size() && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
    s += 'e';
    ++i;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
      s += static_cast<char>(t[i].unicode());
      ++i;
    }
    bool expDigits = false;
    while (i < t.size() && t[i].unicode() < 128 && t[i].isDigit()) {
      s += static_cast<char>(t[i].unicode());
      expDigits = true;
      ++i;
    }
    if (!expDigits) return false;
  }
  if (i != t.size()) return false;
  return parseDecimalText(s, value);
}

long double StrToFloatDef(const QString& text, long double fallback) {
  long double v = 0;
  return TryStrToFloat(text, v) ? v : fallback;
}

// Accepts decimal, "$" and "0x" forms, with the sign before the prefix: "-$10" is -16. The value
// is left untouched on failure.
bool TryStrToInt(const QString& text, int& value) {
  QString t = text.trimmed();
  if (t.isEmpty()) return false;
  bool negative = false;
  if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
    negative = t.startsWith(QLatin1Char('-'));
    t = t.mid(1);
  }
  int base = 10;
  if (t.startsWith(QLatin1Char('$'))) {
    base = 16;
    t = t.mid(1);
  } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    base = 16;
    t = t.mid(2);
  }
  if (t.isEmpty()) return false;
  // Refuses what toLongLong would accept by itself, such as a second sign or inner blanks. The
  // parsed number is thus never negative, and negating it cannot overflow.
  for (const QChar c : t) {
    if (c.unicode() >= 128 || !(base == 16 ? std::isxdigit(c.unicode()) : std::isdigit(c.unicode()))) return false;
  }
  bool ok = false;
  const qlonglong v = t.toLongLong(&ok, base);
  if (!ok) return false;
  const qlonglong signedValue = negative ? -v : v;
  // Checked after the sign is applied, in 64 bits, so -2147483648 passes. Hex is not wrapped to
  // negative: "$FFFFFFFF" is refused.
  if (signedValue < INT32_MIN || signedValue > INT32_MAX) return false;
  value = static_cast<int>(signedValue);
  return true;
}

int StrToIntDef(const QString& text, int fallback) {
  int v = 0;
  return TryStrToInt(text, v) ? v : fallback;
}

QString DateToStr(const QDate& date) {
  if (!date.isValid()) return QString();
  return date.toString(FormatSettings().ShortDateFormat);
}

// The pattern is read with Qt's date codes, as in DateToStr; text that does not match it gives an
// invalid date.
QDate StrToDate(const QString& text) { return QDate::fromString(text.trimmed(), FormatSettings().ShortDateFormat); }

// Places the year in the hundred years starting at currentYear minus the window. With 2024 and a
// window of 50 the base is 1974: 80 becomes 1980, while 30 first gives 1930, lies below the base
// and moves to 2030. A window of 0 or less keeps the current century, and years outside 0 to 99
// are returned unchanged.
int ExpandTwoDigitYear(int year, int currentYear) {
  if (year < 0 || year > 99) return year;
  const int window = FormatSettings().TwoDigitYearWindow;
  if (window <= 0) return currentYear - currentYear % 100 + year;
  const int base = currentYear - window;
  int full = base - base % 100 + year;
  if (full < base) full += 100;
  return full;
}

int ExpandTwoDigitYear(int year) { return ExpandTwoDigitYear(year, QDate::currentDate().year()); }
