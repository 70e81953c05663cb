/*
 * Converts field values between QVariant, text, number and date forms, and implements the field
 * classes that read and write them through their dataset. The free functions hold the parsing,
 * rounding, comparison and formatting rules, and the classes add type limits, empty values and
 * display rules on top. A write goes from a setter through a conversion or range check to SetData,
 * which hands the value to the dataset; a read starts at GetData and converts what the dataset
 * returns. Decimals travel as long double inside QVariant, and dates as UTC-based values that
 * carry only the wall clock. Formatting and parsing depend on the shared format and regional
 * settings, so a change there alters both the output and what input is accepted.
 */
#include "framework/data/XFields.h"

#include "framework/data/XTable.h"
#include "framework/data/XDecimalText.h"

#include "framework/data/XDBClient.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFormatSettings.h"

#include <QLocale>
#include <QMetaType>
#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>

// Length of the one-line memo preview, dots included. Zero or less switches the preview off, and
// TXMemoField::GetText then shows the type name in brackets for display.
int XMemoDisplayLimit = 50;

// ---------------------------------------------------------------------------
// Type families

bool XIsStringType(TFieldType t) { return t == ftString || t == ftWideString || t == ftGuid; }
// Kept apart from the string types because ConvertForStore cuts only those to size_; a memo is
// stored at full length.
bool XIsMemoType(TFieldType t) { return t == ftMemo || t == ftWideMemo; }
// ftLargeint is the one member that ConvertForStore stores as qlonglong; the others must fit an
// int.
bool XIsIntegerType(TFieldType t) {
  return t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc || t == ftLargeint;
}
// The BCD kinds belong here too, since all four are held as long double in the variant.
bool XIsFloatType(TFieldType t) { return t == ftFloat || t == ftCurrency || t == ftBCD || t == ftFMTBcd; }
bool XIsDateTimeType(TFieldType t) { return t == ftDate || t == ftTime || t == ftDateTime || t == ftTimeStamp; }

// The type's number is used directly as the table index, so the names must stay in the order of
// TFieldType, and a new enumerator needs its name at the same position.
QString XFieldTypeName(TFieldType t) {
  static const char* names[] = {"Unknown",  "String",  "WideString", "Smallint", "Integer",   "Word",
                                "Largeint", "AutoInc", "Boolean",    "Float",    "Currency",  "BCD",
                                "FMTBcd",   "Date",    "Time",       "DateTime", "TimeStamp", "Memo",
                                "WideMemo", "Blob",    "Bytes",      "Guid"};
  return QString::fromLatin1(names[int(t)]);
}

// ---------------------------------------------------------------------------
// long double inside QVariant

namespace {

// Returns the run-time type id of long double. The static lambda runs once, so the converters are
// registered a single time however often the id is asked for.
int LongDoubleTypeId() {
  static const int id = [] {
    const int t = qMetaTypeId<long double>();
    QMetaType::registerConverter<long double, double>([](long double v) { return double(v); });
    QMetaType::registerConverter<long double, qlonglong>([](long double v) { return qlonglong(std::llroundl(v)); });
    QMetaType::registerConverter<long double, int>([](long double v) { return int(std::lroundl(v)); });
    // Makes toString() work on a decimal variant, for instance in the conversion error messages.
    // It writes 18 significant digits with '.' as point, whatever the regional settings say.
    QMetaType::registerConverter<long double, QString>([](long double v) {
      char buf[64];
      auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 18);
      return QString::fromLatin1(buf, int(r.ptr - buf));
    });
    // Plain widening keeps the binary value of the double. XVariantToFloat deliberately takes
    // another path for doubles, so read them through that function when decimal digits matter.
    QMetaType::registerConverter<double, long double>([](double v) { return static_cast<long double>(v); });
    return t;
  }();
  return id;
}

// Registers the converters when the library loads.
const int kLongDoubleRegistered = LongDoubleTypeId();

// Parses a number with '.' as point, independent of locale. The out value can be written even when
// false is returned, as with "12-3", so callers should pass a scratch variable as XTextToFloat
// does.
bool ParseCNumber(const QString& text, long double& out) {
  QByteArray b = text.toLatin1();
  const char* p = b.constData();
  const char* e = p + b.size();
  // std::from_chars accepts a leading minus but no plus, so the plus is stepped over first.
  if (p != e && *p == '+') ++p;
  if (p == e) return false;
  auto r = std::from_chars(p, e, out, std::chars_format::general);
  // Success needs the whole text consumed; a valid number followed by leftovers counts as a
  // failure.
  return r.ec == std::errc() && r.ptr == e;
}

}  // namespace

QVariant XVariantFromFloat(long double value) {
  (void)kLongDoubleRegistered;
  return QVariant::fromValue<long double>(value);
}

// True for long double only. A variant holding a plain double answers false and still needs
// XVariantToFloat.
bool XIsFloatVariant(const QVariant& value) { return value.userType() == LongDoubleTypeId(); }

// Turns any supported kind into a long double. The flag starts as true and becomes false only when
// no case returned, and then the result is 0; a caller that passes no flag cannot tell that 0 from
// a real one.
long double XVariantToFloat(const QVariant& value, bool* ok) {
  if (ok) *ok = true;
  const int t = value.userType();
  if (t == LongDoubleTypeId()) return value.value<long double>();
  switch (t) {
    case QMetaType::Int: return value.toInt();
    case QMetaType::UInt: return value.toUInt();
    case QMetaType::LongLong: return value.toLongLong();
    case QMetaType::ULongLong: return value.toULongLong();
    // A double carries a decimal the database keeps in binary: its shortest text.
    case QMetaType::Double: return longDoubleFromStoredDouble(value.toDouble());
    case QMetaType::Float: return value.toFloat();
    case QMetaType::Bool: return value.toBool() ? 1 : 0;
    case QMetaType::Short: return value.value<short>();
    case QMetaType::UShort: return value.value<ushort>();
    // Text follows the user's decimal separator through XTextToFloat; if it does not parse, the
    // break leads to the failure exit below.
    case QMetaType::QString: {
      long double r = 0;
      if (XTextToFloat(value.toString(), r)) return r;
      break;
    }
    case QMetaType::QDateTime: return XDateTimeToFloat(value.toDateTime());
    case QMetaType::QDate: return XDateTimeToFloat(XDateTime(value.toDate()));
    default: break;
  }
  if (ok) *ok = false;
  return 0;
}

// Reads user text as a finite number and leaves result untouched on failure. With ',' as separator
// both "1,5" and "1.5" give 1.5, while "1.234,5" is refused, because thousands separators are not
// accepted.
bool XTextToFloat(const QString& input, long double& result) {
  QString text = input.trimmed();
  if (text.isEmpty()) return false;
  const QChar dec = FormatSettings().DecimalSeparator;
  if (dec != QLatin1Char('.')) {
    // With both characters present the point could only be a thousands separator, and replacing
    // the comma would leave two points.
    if (text.contains(dec) && text.contains(QLatin1Char('.'))) return false;
    text.replace(dec, QLatin1Char('.'));
  }
  // Filters the characters before parsing because std::from_chars would also accept words such as
  // "inf" and "nan".
  for (QChar c : text)
    if (!(c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('+') ||
          c == QLatin1Char('e') || c == QLatin1Char('E')))
      return false;
  long double v = 0;
  if (!ParseCNumber(text, v) || !std::isfinite(v)) return false;
  result = v;
  return true;
}

// Accepts an optional sign followed by ASCII digits and nothing else, so "12,0" and "1e3" fail.
// The result is left untouched on failure, which includes a number too large for qint64.
bool XTextToInteger(const QString& input, qint64& result) {
  const QString text = input.trimmed();
  if (text.isEmpty()) return false;
  int i = 0;
  if (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-')) i = 1;
  if (i >= text.size()) return false;
  // QChar::isDigit is also true for digits of other scripts, hence the extra limit to ASCII.
  for (int k = i; k < text.size(); ++k)
    if (!text[k].isDigit() || text[k].unicode() > 127) return false;
  bool ok = false;
  const qint64 v = text.toLongLong(&ok);
  if (!ok) return false;
  result = v;
  return true;
}

qint64 XRoundToInteger(long double value) { return qint64(std::nearbyintl(value)); }

namespace {
// Declared ahead because XRoundDecimals needs it before its definition further down.
QString FixedDigits(long double value, int decimals);
}

// Rounds by writing the decimal digits and reading them back, so 1.23455 to 4 decimals gives
// 1.2346 whatever its binary neighbour is. FixedDigits works on the absolute value, so the sign is
// put back at the end.
long double XRoundDecimals(long double value, int decimals) {
  // Infinity and NaN must leave here, since FixedDigits would turn them into the text of zero.
  if (!std::isfinite(value)) return value;
  const QByteArray text = FixedDigits(value, decimals).toLatin1();
  long double r = 0;
  std::from_chars(text.constData(), text.constData() + text.size(), r, std::chars_format::fixed);
  return value < 0 ? -r : r;
}

// ---------------------------------------------------------------------------
// Dates

QDateTime XDateTime(const QDate& date, const QTime& time) { return QDateTime(date, time, Qt::UTC); }

// Relabels the shown date and time as UTC without shifting them: 10:30 local time becomes 10:30
// UTC. Calling toUTC() instead would move the hour and perhaps the day.
QDateTime XWallClock(const QDateTime& value) {
  if (!value.isValid() || value.timeSpec() == Qt::UTC) return value;
  return QDateTime(value.date(), value.time(), Qt::UTC);
}

// Day 0 of the numeric date scale used by XDateTimeToFloat and XFloatToDateTime.
QDateTime XZeroDateTime() { return XDateTime(QDate(1899, 12, 30)); }
// The day that stands for an empty date in datasets where TXDateTimeField::LocalRule holds; on the
// numeric scale it is 2, not 0.
QDateTime XLocalEmptyDateTime() { return XDateTime(QDate(1900, 1, 1)); }

// Gives whole days since 1899-12-30 plus the time as a fraction of the day: 1900-01-01 06:00 gives
// 2.25. An invalid date gives 0, the same number as the zero date.
long double XDateTimeToFloat(const QDateTime& value) {
  if (!value.isValid()) return 0;
  const qint64 days = QDate(1899, 12, 30).daysTo(value.date());
  // Noon is 43200000 ms of 86400000, hence 0.5.
  const long double frac = value.time().msecsSinceStartOfDay() / 86400000.0L;
  // Before the date zero the fraction still counts forward from midnight.
  return days >= 0 ? days + frac : days - frac;
}

// Inverse of XDateTimeToFloat, to the millisecond. The fraction is taken without its sign and
// counted forward from midnight, so -1.25 is day -1 at 06:00, that is 1899-12-29 06:00.
QDateTime XFloatToDateTime(long double value) {
  const long double whole = std::truncl(value);
  const long double frac = std::fabs(value - whole);
  qint64 ms = qint64(std::llroundl(frac * 86400000.0L));
  qint64 days = qint64(whole);
  // Rounding can reach a full day, which is no valid QTime, so it is carried into the day number:
  // 1.9999999999 gives 86400000 ms and becomes day 2 at midnight.
  if (ms >= 86400000) {
    ms -= 86400000;
    days += value >= 0 ? 1 : -1;
  }
  return XDateTime(QDate(1899, 12, 30).addDays(days), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

// Tries the ISO form, then the user's date order, then day and month alone. Text that fits none of
// them, or that names an impossible date such as 2024-02-30, gives an invalid QDateTime and no
// exception.
QDateTime XTextToDateTime(const QString& input) {
  const QString text = input.trimmed();
  if (text.isEmpty()) return {};
  // ISO form first (stored texts, SQLite).
  static const QRegularExpression iso(
      QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:[ T](\\d{1,2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,3}))?)?)?$"));
  auto m = iso.match(text);
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  if (m.hasMatch()) {
    y = m.captured(1).toInt();
    mo = m.captured(2).toInt();
    d = m.captured(3).toInt();
    h = m.captured(4).toInt();
    mi = m.captured(5).toInt();
    s = m.captured(6).toInt();
    // Digits after the point are a decimal fraction, so they are filled on the right: ".5" means
    // 500 ms and ".05" means 50 ms. A missing group becomes "000".
    ms = m.captured(7).leftJustified(3, QLatin1Char('0')).toInt();
  } else {
    const TXRegionalSettings& rs = XRegionalSettings();
    const QString sep = QRegularExpression::escape(FormatSettings().DateSeparator);
    const QString tsep = QRegularExpression::escape(rs.TimeSeparator);
    // Built on each call, unlike the static ISO pattern, because the separators come from settings
    // that can change. The first and third groups take up to four digits since the year may stand
    // at either end.
    const QRegularExpression local(
        QStringLiteral(
            "^(\\d{1,4})%1(\\d{1,2})%1(\\d{1,4})(?:\\s+(\\d{1,2})%2(\\d{2})(?:%2(\\d{2})(?:[.,](\\d{1,3}))?)?)?$")
            .arg(sep, tsep));
    m = local.match(text);
    if (!m.hasMatch()) {
      // Day and month alone: the current year.
      const QRegularExpression dayMonth(QStringLiteral("^(\\d{1,2})%1(\\d{1,2})$").arg(sep));
      const auto dm = dayMonth.match(text);
      if (!dm.hasMatch()) return {};
      const QString f = XShortDateFormat().toLower();
      // Only the relative order of 'm' and 'd' in the short date format matters here: "dd/mm/yyyy"
      // reads 5/3 as 5 March and "mm/dd/yyyy" as 3 May.
      const bool monthFirst = f.indexOf(QLatin1Char('m')) < f.indexOf(QLatin1Char('d'));
      const int a = dm.captured(1).toInt(), b = dm.captured(2).toInt();
      const QDate date(QDate::currentDate().year(), monthFirst ? a : b, monthFirst ? b : a);
      if (!date.isValid()) return {};
      return XDateTime(date, QTime(0, 0));
    }
    // Order of day, month and year from the short date format.
    const QString f = XShortDateFormat().toLower();
    const int pd = f.indexOf(QLatin1Char('d')), pm = f.indexOf(QLatin1Char('m')), py = f.indexOf(QLatin1Char('y'));
    std::vector<std::pair<int, char>> order{{pd, 'd'}, {pm, 'm'}, {py, 'y'}};
    // Sorting by position turns the format into the meaning of the three captured numbers.
    // "dd/mm/yyyy" has d at 0, m at 3 and y at 6, so the groups are read as day, month, year.
    std::sort(order.begin(), order.end());
    for (int i = 0; i < 3; ++i) {
      const int v = m.captured(i + 1).toInt();
      switch (order[size_t(i)].second) {
        case 'd': d = v; break;
        case 'm': mo = v; break;
        default:
          y = v;
          // The number of digits typed decides, not the value: "24" is expanded while "0024" stays
          // year 24.
          if (m.captured(i + 1).size() <= 2) y = ExpandTwoDigitYear(y);
      }
    }
    h = m.captured(4).toInt();
    mi = m.captured(5).toInt();
    s = m.captured(6).toInt();
    ms = m.captured(7).leftJustified(3, QLatin1Char('0')).toInt();
  }
  const QDate date(y, mo, d);
  const QTime time(h, mi, s, ms);
  // The patterns check only the shape, so values such as month 13 or hour 25 are caught here.
  if (!date.isValid() || !time.isValid()) return {};
  return XDateTime(date, time);
}

// Brings any date-like value to a UTC-based wall clock; an invalid result means that it could not
// be converted. Numbers are taken as days on the scale of XFloatToDateTime.
QDateTime XVariantToDateTime(const QVariant& value) {
  switch (value.userType()) {
    case QMetaType::QDateTime: return XWallClock(value.toDateTime());
    case QMetaType::QDate: return XDateTime(value.toDate());
    // A bare time gets the zero date, so its numeric form is just the fraction of the day.
    case QMetaType::QTime: return XDateTime(QDate(1899, 12, 30), value.toTime());
    case QMetaType::QString: return XTextToDateTime(value.toString());
    default: break;
  }
  bool ok = false;
  const long double f = XVariantToFloat(value, &ok);
  if (ok) return XFloatToDateTime(f);
  return {};
}

// ---------------------------------------------------------------------------
// Comparison

namespace {
// Lists the types XVariantToFloat converts without parsing. Text is left out on purpose, as it may
// fail and needs the ok flag.
bool IsNumericType(int t) {
  switch (t) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
    case QMetaType::Short:
    case QMetaType::UShort: return true;
    default: return t == LongDoubleTypeId();
  }
}
}  // namespace

// Three-way comparison returning -1, 0 or 1. The order of the tests matters: equal common types
// first, then nulls, numbers, dates, mixed number and text, bytes, and plain text as the last
// resort.
int XCompareValues(const QVariant& a, const QVariant& b, bool caseInsensitive) {
  const int ta = a.userType(), tb = b.userType();
  // The common kinds first: a null is an invalid variant in the store.
  if (ta == QMetaType::QString && tb == QMetaType::QString) {
    const int c =
        QString::compare(*static_cast<const QString*>(a.constData()), *static_cast<const QString*>(b.constData()),
                         caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  if (ta == QMetaType::Int && tb == QMetaType::Int) {
    const int x = *static_cast<const int*>(a.constData()), y = *static_cast<const int*>(b.constData());
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  const bool an = ta == QMetaType::UnknownType || a.isNull(), bn = tb == QMetaType::UnknownType || b.isNull();
  // Nulls are equal to each other and come before every other value.
  if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
  if (IsNumericType(ta) && IsNumericType(tb)) {
    const long double x = XVariantToFloat(a), y = XVariantToFloat(b);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  const bool da = ta == QMetaType::QDateTime || ta == QMetaType::QDate;
  const bool db = tb == QMetaType::QDateTime || tb == QMetaType::QDate;
  if (da || db) {
    // By date and time of day, whatever time basis the values carry.
    const QDateTime x = XVariantToDateTime(a), y = XVariantToDateTime(b);
    // If one side is text that is no date, the comparison falls through to the later rules instead
    // of failing.
    if (x.isValid() && y.isValid()) {
      // Day and time of day are compared separately, so no time-zone conversion takes part.
      const qint64 dx = x.date().toJulianDay(), dy = y.date().toJulianDay();
      if (dx != dy) return dx < dy ? -1 : 1;
      const int tx = x.time().msecsSinceStartOfDay(), ty = y.time().msecsSinceStartOfDay();
      return tx < ty ? -1 : (tx > ty ? 1 : 0);
    }
  }
  // One side is a number and the other perhaps a text. If the text parses, values decide: 9 comes
  // before "10", although as text "10" would come first.
  if (IsNumericType(ta) || IsNumericType(tb)) {
    bool oka = false, okb = false;
    const long double x = XVariantToFloat(a, &oka), y = XVariantToFloat(b, &okb);
    if (oka && okb) return x < y ? -1 : (x > y ? 1 : 0);
  }
  if (ta == QMetaType::QByteArray && tb == QMetaType::QByteArray) {
    const int c = a.toByteArray().compare(b.toByteArray());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  const int c = QString::compare(a.toString(), b.toString(), caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Regional settings and formatting

TXRegionalSettings& XRegionalSettings() {
  // One mutable instance for the whole process, built at first use and handed out by reference.
  // Formatting calls read it afresh each time, so a change shows from the next call on.
  static TXRegionalSettings settings;
  return settings;
}

QString XShortDateFormat() {
  // The Qt pattern's "M" (month) is "m" in our codes; a short date has no minutes.
  QString f = FormatSettings().ShortDateFormat;
  f.replace(QLatin1Char('M'), QLatin1Char('m'));
  return f;
}

namespace {

// Expects bare digits without sign or point, since it counts groups from the right end of the
// string. "1234567" gets a separator where 6 and 3 digits are left.
QString InsertThousands(const QString& digits) {
  const QChar sep = FormatSettings().ThousandSeparator;
  QString out;
  const int n = digits.size();
  for (int i = 0; i < n; ++i) {
    out += digits[i];
    const int left = n - i - 1;
    if (left > 0 && left % 3 == 0) out += sep;
  }
  return out;
}

// Fixed text of |value| rounded to `decimals`, with '.' as point. The value
// is first read as 18 significant decimal digits (what an 80-bit value
// holds), then rounded half away from zero on the digits, so 2.675 gives
// 2.68 as the user expects and not the binary neighbour's 2.67.
QString FixedDigits(long double value, int decimals) {
  value = std::fabs(value);
  // The lower bound treats a negative number of decimals as none; the upper one limits the length
  // of the text.
  decimals = std::clamp(decimals, 0, 30);
  if (value == 0 || !std::isfinite(value))
    return decimals ? QStringLiteral("0.") + QString(decimals, QLatin1Char('0')) : QStringLiteral("0");
  char buf[64];
  // 17 digits after the point plus the one before it make the 18 significant digits.
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 17);
  const std::string sci(buf, r.ptr);
  const size_t e = sci.find('e');
  std::string digits = sci.substr(0, 1) + sci.substr(2, e - 2);  // 18 digits
  // For 123.4 the exponent is 2, so the point stands after 3 digits; for 0.05 it is -2, giving -1,
  // one zero between the point and the first digit.
  int pointPos = std::stoi(sci.substr(e + 1)) + 1;               // digits before the point
  const int keep = pointPos + decimals;
  // A negative count means that the value lies below a tenth of the last place, where nothing can
  // round up: 0.0004 to 2 decimals has -3 + 2 = -1 and ends as 0.00.
  if (keep < 0)
    digits.clear();
  else if (keep < int(digits.size())) {
    // The first dropped digit alone decides, which is rounding half away from zero. With no digit
    // kept the carry still works: 0.006 to 2 decimals has a count of 0, and its 6 produces the 1
    // of 0.01.
    const bool up = digits[size_t(keep)] >= '5';
    digits.resize(size_t(keep));
    if (up) {
      int i = keep - 1;
      for (; i >= 0; --i) {
        if (digits[size_t(i)] == '9')
          digits[size_t(i)] = '0';
        else {
          ++digits[size_t(i)];
          break;
        }
      }
      // The carry ran past the first digit, so the number grows by one place: 9.995 to 2 decimals
      // turns 999 into 000, then 1000, and the point moves to give 10.00.
      if (i < 0) {
        digits.insert(digits.begin(), '1');
        ++pointPos;
      }
    }
  } else {
    digits.append(size_t(keep) - digits.size(), '0');
  }
  // digits now holds pointPos + decimals digits (or fewer when all rounded away).
  std::string intPart, decPart;
  const int total = pointPos + decimals;
  if (int(digits.size()) < total) digits.insert(digits.begin(), size_t(total) - digits.size(), '0');
  if (pointPos > 0) {
    intPart = digits.substr(0, size_t(pointPos));
    decPart = digits.substr(size_t(pointPos));
  } else {
    intPart = "0";
    // Restores the zeros between the point and the first significant digit, then trims or fills to
    // the wanted length.
    decPart = std::string(size_t(-pointPos), '0') + digits;
    decPart.resize(size_t(decimals), '0');
  }
  const size_t nz = intPart.find_first_not_of('0');
  intPart = nz == std::string::npos ? "0" : intPart.substr(nz);
  QString out = QString::fromStdString(intPart);
  if (decimals > 0) out += QLatin1Char('.') + QString::fromStdString(decPart);
  return out;
}

}  // namespace

// Gives the shortest form within the given significant digits, with the user's decimal separator.
// A number whose exponent reaches the precision switches to scientific form: 1e15 at 15 digits
// becomes 1E15, while 1e14 is written out.
QString XFloatToText(long double value, int precision) {
  if (!std::isfinite(value))
    return std::isnan(value) ? QStringLiteral("NAN") : (value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF"));
  precision = std::clamp(precision, 1, 18);
  char buf[128];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, precision);
  QString s = QString::fromLatin1(buf, int(r.ptr - buf));
  const int e = s.indexOf(QLatin1Char('e'));
  if (e >= 0) {
    // 1.5e+20 -> 1,5E20; 1e-07 -> 1E-7
    QString mant = s.left(e), exp = s.mid(e + 1);
    bool neg = exp.startsWith(QLatin1Char('-'));
    exp.remove(QLatin1Char('+')).remove(QLatin1Char('-'));
    while (exp.size() > 1 && exp.startsWith(QLatin1Char('0'))) exp.remove(0, 1);
    s = mant + QLatin1Char('E') + (neg ? QStringLiteral("-") : QString()) + exp;
  }
  s.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
  // A negative zero, such as the one XRoundDecimals returns for -0.00001 to 4 decimals, must not
  // show its sign.
  if (s == QLatin1String("-0")) s = QStringLiteral("0");
  return s;
}

// FixedDigits gives unsigned text with '.'; here it gets the thousands groups, the user's
// separator and the sign, in that order, so the minus never takes part in the grouping.
QString XFloatToFixed(long double value, int decimals, bool thousands) {
  QString digits = FixedDigits(value, decimals);
  QString intPart = digits, decPart;
  const int dot = digits.indexOf(QLatin1Char('.'));
  if (dot >= 0) {
    intPart = digits.left(dot);
    decPart = digits.mid(dot + 1);
  }
  QString s = thousands ? InsertThousands(intPart) : intPart;
  if (!decPart.isEmpty()) s += FormatSettings().DecimalSeparator + decPart;
  // The sign depends on the rounded digits, not on the value: -0.004 to 2 decimals shows as zero
  // without a minus.
  const bool zero = !digits.contains(QRegularExpression(QStringLiteral("[1-9]")));
  if (value < 0 && !zero) s.prepend(QLatin1Char('-'));
  return s;
}

// With '.' for thousands, ',' for decimals, two decimals and the string "EUR", 1234.5 gives
// "1.234,50 EUR".
QString XFloatToCurrencyText(long double value) {
  const TXRegionalSettings& rs = XRegionalSettings();
  return XFloatToFixed(value, rs.CurrencyDecimals, true) + QLatin1Char(' ') + rs.CurrencyString;
}

// One number formatter for the whole framework.
QString XFormatFloat(const QString& format, long double value) { return FormatFloat(format, value); }

// Expands a format made of letter codes, where the length of a run selects the form: d gives 5, dd
// gives 05, ddd and dddd the day name. Codes ignore case, quoted text is copied, and other
// characters pass through. The codes c, t and ddddd call back into this function with the
// configured formats, so those formats must not contain the same codes or the recursion would not
// end.
QString XFormatDateTime(const QString& format, const QDateTime& value) {
  const TXRegionalSettings& rs = XRegionalSettings();
  // Day and month names are Italian whatever the system locale is.
  const QLocale it(QLocale::Italian, QLocale::Italy);
  const QDate d = value.date();
  const QTime t = value.time();
  QString out;
  // Lets "mm" mean minutes right after an hour and the month elsewhere. In "hh:mm dd/mm" the first
  // mm gives minutes and clears the flag, so the second gives the month.
  bool lastWasHour = false;
  const int n = format.size();
  auto run = [&](int i, QChar c) {
    int k = i;
    while (k < n && format[k].toLower() == c) ++k;
    return k - i;
  };
  for (int i = 0; i < n;) {
    const QChar raw = format[i];
    const QChar c = raw.toLower();
    if (raw == QLatin1Char('"') || raw == QLatin1Char('\'')) {
      // Without a closing quote the rest of the format is taken as literal text.
      const int end = format.indexOf(raw, i + 1);
      out += format.mid(i + 1, end < 0 ? -1 : end - i - 1);
      i = end < 0 ? n : end + 1;
      continue;
    }
    // Must be tested before the single letters, otherwise the m of "am/pm" would be read as a
    // month or minute code.
    if (format.mid(i, 5).toLower() == QLatin1String("am/pm")) {
      out += t.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm");
      i += 5;
      continue;
    }
    if (c == QLatin1Char('c')) {
      out += XDateTimeToText(value);
      ++i;
      continue;
    }
    if (c == QLatin1Char('d')) {
      const int k = run(i, c);
      if (k == 1)
        out += QString::number(d.day());
      else if (k == 2)
        out += QString::number(d.day()).rightJustified(2, QLatin1Char('0'));
      else if (k == 3)
        out += it.dayName(d.dayOfWeek(), QLocale::ShortFormat);
      else if (k == 4)
        out += it.dayName(d.dayOfWeek(), QLocale::LongFormat);
      else
        out += XFormatDateTime(XShortDateFormat(), value);
      i += k;
      lastWasHour = false;
      continue;
    }
    if (c == QLatin1Char('m')) {
      const int k = run(i, c);
      // Only one or two letters can be minutes; mmm and longer remain a month name even after an
      // hour.
      if (lastWasHour && k <= 2) {
        out += k == 1 ? QString::number(t.minute()) : QString::number(t.minute()).rightJustified(2, QLatin1Char('0'));
      } else if (k == 1)
        out += QString::number(d.month());
      else if (k == 2)
        out += QString::number(d.month()).rightJustified(2, QLatin1Char('0'));
      else if (k == 3)
        out += it.monthName(d.month(), QLocale::ShortFormat);
      else
        out += it.monthName(d.month(), QLocale::LongFormat);
      i += k;
      lastWasHour = false;
      continue;
    }
    if (c == QLatin1Char('y')) {
      const int k = run(i, c);
      out += k <= 2 ? QString::number(d.year() % 100).rightJustified(2, QLatin1Char('0'))
                    : QString::number(d.year()).rightJustified(4, QLatin1Char('0'));
      i += k;
      lastWasHour = false;
      continue;
    }
    if (c == QLatin1Char('h')) {
      const int k = run(i, c);
      out += k == 1 ? QString::number(t.hour()) : QString::number(t.hour()).rightJustified(2, QLatin1Char('0'));
      i += k;
      lastWasHour = true;
      continue;
    }
    if (c == QLatin1Char('n')) {
      const int k = run(i, c);
      out += k == 1 ? QString::number(t.minute()) : QString::number(t.minute()).rightJustified(2, QLatin1Char('0'));
      i += k;
      lastWasHour = false;
      continue;
    }
    if (c == QLatin1Char('s')) {
      const int k = run(i, c);
      out += k == 1 ? QString::number(t.second()) : QString::number(t.second()).rightJustified(2, QLatin1Char('0'));
      i += k;
      lastWasHour = false;
      continue;
    }
    if (c == QLatin1Char('z')) {
      const int k = run(i, c);
      out += k >= 3 ? QString::number(t.msec()).rightJustified(3, QLatin1Char('0')) : QString::number(t.msec());
      i += k;
      continue;
    }
    if (c == QLatin1Char('t')) {
      const int k = run(i, c);
      out += XFormatDateTime(k >= 2 ? rs.LongTimeFormat : QStringLiteral("hh:nn"), value);
      i += k;
      continue;
    }
    // '/' and ':' are placeholders for the configured separators; to print them literally they
    // must be quoted in the format.
    if (raw == QLatin1Char('/'))
      out += FormatSettings().DateSeparator;
    else if (raw == QLatin1Char(':'))
      out += rs.TimeSeparator;
    else
      out += raw;
    ++i;
  }
  return out;
}

// The type selects the parts: ftTime gives only the time, ftDate only the date, and the others
// give both. An invalid value gives empty text.
QString XDateTimeToText(const QDateTime& value, TFieldType type) {
  if (!value.isValid()) return {};
  const TXRegionalSettings& rs = XRegionalSettings();
  if (type == ftTime) return XFormatDateTime(rs.LongTimeFormat, value);
  QString s = XFormatDateTime(XShortDateFormat(), value);
  // Midnight is taken as "no time given" and left out, so a date-time at 00:00:00 shows as a plain
  // date.
  if (type != ftDate && value.time() != QTime(0, 0)) s += QLatin1Char(' ') + XFormatDateTime(rs.LongTimeFormat, value);
  return s;
}

// ---------------------------------------------------------------------------
// TXField

TXField::TXField(TFieldType type, int size) : dataType_(type), size_(size) {
  if (XIsIntegerType(type) || XIsFloatType(type)) alignment_ = taRightJustify;
}

TXField::~TXField() = default;

void TXField::SetFieldName(const QString& name) {
  fieldName_ = name;
  // The dataset's field index was built with the old name, so it is marked as stale.
  if (dataSet_) dataSet_->fieldIndexValid_ = false;
}

void TXField::SetFieldType(TFieldType type) {
  dataType_ = type;
  if (XIsIntegerType(type) || XIsFloatType(type)) alignment_ = taRightJustify;
}

// Position in the dataset's field list, found by a linear search on the pointer; -1 when the field
// has no dataset or is not in its list.
int TXField::Index() const {
  if (!dataSet_) return -1;
  const auto& f = dataSet_->Fields();
  for (size_t i = 0; i < f.size(); ++i)
    if (f[i] == this) return int(i);
  return -1;
}

// Judges one typed character without its position, so "1-2" passes here and is refused only when
// the text is converted.
bool TXField::IsValidChar(QChar c) const {
  if (XIsIntegerType(dataType_)) return c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-');
  if (XIsFloatType(dataType_))
    return c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('E') ||
           c == QLatin1Char('e') || c == FormatSettings().DecimalSeparator;
  return true;
}

void TXField::FocusControl() {
  if (dataSet_) dataSet_->DataEvent(deFocusControl, reinterpret_cast<qintptr>(this));
}

// Common source of the typed getters. Without a dataset it gives an invalid variant, so a detached
// field reads as null, whereas writing to it throws in SetData.
QVariant TXField::GetData() const { return dataSet_ ? dataSet_->GetFieldData(this) : QVariant(); }

// Depends on the complete object: called from a base constructor, the casts would not see the
// derived class yet and the result would be Altro.
TXField::Classe TXField::calcolaClasse() const {
  if (dynamic_cast<const TXDateTimeField*>(this)) return Classe::DataOra;
  if (dynamic_cast<const TXNumericField*>(this)) return Classe::Numero;
  if (dynamic_cast<const TXStringField*>(this)) return Classe::Testo;
  return Classe::Altro;
}

void TXField::SetData(const QVariant& value) {
  if (!dataSet_) throw EDBClient(QStringLiteral("Il campo '%1' non appartiene a nessun dataset").arg(DisplayName()));
  dataSet_->SetFieldData(this, value);
}

bool TXField::IsNull() const { return GetData().isNull(); }

// Null means Clear(), so SetVarValue receives only values that are not null.
void TXField::SetAsVariant(const QVariant& value) {
  if (value.isNull())
    Clear();
  else
    SetVarValue(value);
}

void TXField::SetVarValue(const QVariant& value) { SetData(ConvertForStore(value)); }

// Always throws, so callers need no return after it. The two-argument arg() fills both places in
// one pass; chained calls would also replace a "%2" typed by the user.
void TXField::RaiseConversion(const char* format, const QString& text) const {
  throw EDBClient(QString::fromUtf8(format).arg(text, DisplayName()));
}

namespace {
// Six significant digits for the range message: 32767 stays as it is, and 2147483647 appears as
// 2.14748e+09.
QString FormatG(long double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
  return QString::fromLatin1(buf, int(r.ptr - buf));
}
}  // namespace

void TXField::RaiseRange(long double value, long double min, long double max) const {
  throw EDBClient(QStringLiteral("%1 non è un valore valido per il campo '%2': l'intervallo consentito va da %3 a %4")
                      .arg(FormatG(value), DisplayName(), FormatG(min), FormatG(max)));
}

// Converts a value to the form in which this field's type is stored, or throws with a message for
// the user. Null stays null. It only converts; writing is left to SetData.
QVariant TXField::ConvertForStore(const QVariant& value) const {
  if (value.isNull()) return {};
  const TFieldType t = dataType_;
  if (XIsStringType(t) || XIsMemoType(t)) {
    // Dates and decimals are turned into text with the user's settings; a plain toString() would
    // write a decimal with '.' instead.
    QString s = value.userType() == QMetaType::QDateTime ? XDateTimeToText(value.toDateTime())
                : XIsFloatVariant(value)                 ? XFloatToText(value.value<long double>(), 18)
                                                         : value.toString();
    // A dictionary table refuses a longer text at post instead: cut here,
    // the user would lose part of it without a word.
    if (XIsStringType(t) && size_ > 0 && s.size() > size_ && !dynamic_cast<const TXTable*>(DataSet()))
      s.truncate(size_);
    return s;
  }
  if (XIsIntegerType(t)) {
    qint64 v = 0;
    if (value.userType() == QMetaType::QString) {
      // Text must be a whole number, while a numeric value is rounded further down: "2,5" is
      // refused, but the number 2.5 is stored as 2.
      if (!XTextToInteger(value.toString(), v))
        RaiseConversion("'%1' non è un valore intero valido per il campo '%2'", value.toString());
    } else {
      bool ok = false;
      const long double f = XVariantToFloat(value, &ok);
      if (!ok) RaiseConversion("'%1' non è un valore intero valido per il campo '%2'", value.toString());
      v = XRoundToInteger(f);
    }
    if (t == ftLargeint) return QVariant(qlonglong(v));
    // Checked in 64 bits before the cast, so a larger value raises the range error instead of
    // wrapping.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
      RaiseRange(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    return QVariant(int(v));
  }
  if (XIsFloatType(t)) {
    bool ok = false;
    long double f = 0;
    if (value.userType() == QMetaType::QString)
      ok = XTextToFloat(value.toString(), f);
    else
      f = XVariantToFloat(value, &ok);
    if (!ok) RaiseConversion("'%1' non è un valore numerico valido per il campo '%2'", value.toString());
    return XVariantFromFloat(f);
  }
  if (XIsDateTimeType(t)) {
    const QDateTime d = XVariantToDateTime(value);
    if (!d.isValid())
      throw EDBClient(
          QStringLiteral("'%1' non è una data e ora valida per il campo '%2'").arg(value.toString(), DisplayName()));
    return XWallClock(d);
  }
  if (t == ftBoolean) {
    if (value.userType() == QMetaType::QString) {
      // Accepts Italian answers beside true, false, 1 and 0. Any other text, a blank one included,
      // is an error rather than false.
      const QString s = value.toString().trimmed().toLower();
      if (s == QLatin1String("true") || s == QLatin1String("1") || s == QLatin1String("s") ||
          s == QLatin1String("si") || s == QLatin1String("sì"))
        return true;
      if (s == QLatin1String("false") || s == QLatin1String("0") || s == QLatin1String("n") || s == QLatin1String("no"))
        return false;
      throw EDBClient(
          QStringLiteral("'%1' non è un valore logico valido per il campo '%2'").arg(value.toString(), DisplayName()));
    }
    return value.toBool();
  }
  if (t == ftBlob || t == ftBytes) return value.toByteArray();
  return value;
}

QVariant TXField::GetAsVariant() const { return GetData(); }

QString TXField::GetAsString() const {
  const QVariant v = GetData();
  if (v.isNull()) return {};
  // 15 digits hide the noise at the end of a computed decimal; the stored value keeps its full
  // precision.
  if (XIsFloatType(dataType_) || XIsFloatVariant(v)) return XFloatToText(XVariantToFloat(v), 15);
  if (XIsDateTimeType(dataType_)) return XDateTimeToText(XVariantToDateTime(v), dataType_);
  if (dataType_ == ftBoolean) return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
  if (dataType_ == ftBlob || dataType_ == ftBytes) return QString::fromUtf8(v.toByteArray());
  return v.toString();
}

void TXField::SetAsStringImpl(const QString& value) {
  // In text fields blanks are kept as a value. For the other types a blank text has no meaning as
  // a value and clears the field.
  if (XIsStringType(dataType_) || XIsMemoType(dataType_) || dataType_ == ftUnknown) {
    SetData(ConvertForStore(value));
    return;
  }
  if (value.trimmed().isEmpty()) {
    Clear();
    return;
  }
  SetData(ConvertForStore(value));
}

int TXField::GetAsInteger() const {
  const QVariant v = GetData();
  if (v.isNull()) return 0;
  if (v.userType() == QMetaType::Int) return v.toInt();
  qint64 i = 0;
  if (v.userType() == QMetaType::QString) {
    if (!XTextToInteger(v.toString(), i))
      RaiseConversion("'%1' non è un valore intero valido per il campo '%2'", v.toString());
    return int(i);
  }
  return int(XRoundToInteger(XVariantToFloat(v)));
}

void TXField::SetAsIntegerImpl(int value) { SetVarValue(QVariant(value)); }

qint64 TXField::GetAsLargeInt() const {
  const QVariant v = GetData();
  if (v.isNull()) return 0;
  // Integers are returned directly, without the detour through long double and rounding.
  if (v.userType() == QMetaType::LongLong || v.userType() == QMetaType::Int) return v.toLongLong();
  return XRoundToInteger(XVariantToFloat(v));
}

void TXField::SetAsLargeIntImpl(qint64 value) { SetVarValue(QVariant(qlonglong(value))); }

long double TXField::GetAsFloat() const {
  const QVariant v = GetData();
  if (v.isNull()) return 0;
  bool ok = false;
  const long double f = XVariantToFloat(v, &ok);
  if (!ok) RaiseConversion("'%1' non è un valore numerico valido per il campo '%2'", v.toString());
  return f;
}

void TXField::SetAsFloatImpl(long double value) {
  // In a date field the number is a day count, so 2.25 stores 1900-01-01 06:00.
  if (XIsDateTimeType(dataType_))
    SetVarValue(XFloatToDateTime(value));
  else
    SetVarValue(XVariantFromFloat(value));
}

long double TXField::GetAsCurrency() const { return XRoundDecimals(GetAsFloat(), 4); }

bool TXField::GetAsBoolean() const {
  const QVariant v = GetData();
  if (v.isNull()) return false;
  // ConvertForStore follows the field's own type, so words such as "si" are understood only in a
  // ftBoolean field.
  if (v.userType() == QMetaType::QString) return ConvertForStore(v).toBool();
  return v.toBool();
}

void TXField::SetAsBooleanImpl(bool value) { SetVarValue(QVariant(value)); }

QDateTime TXField::GetAsDateTime() const {
  const QVariant v = GetData();
  if (v.isNull()) return {};
  return XVariantToDateTime(v);
}

// Here an invalid date clears the field; TXDateTimeField replaces this with its own rule for empty
// dates.
void TXField::SetAsDateTimeImpl(const QDateTime& value) {
  if (!value.isValid())
    Clear();
  else
    SetVarValue(value);
}

// Editing falls back to the display format when no edit format is set. For dates a format applies
// only to display, so the edit text keeps the standard form that XTextToDateTime reads.
QString TXField::GetText(bool displayText) const {
  const QString& fmt = displayText || editFormat_.isEmpty() ? displayFormat_ : editFormat_;
  if (!fmt.isEmpty() && !IsNull()) {
    if (XIsFloatType(dataType_) || XIsIntegerType(dataType_)) return XFormatFloat(fmt, GetAsFloat());
    if (XIsDateTimeType(dataType_) && displayText) return XFormatDateTime(fmt, GetAsDateTime());
  }
  return GetAsString();
}

int TXField::DefaultWidth() const {
  if (XIsStringType(dataType_)) return size_ > 0 ? size_ : 20;
  if (XIsDateTimeType(dataType_)) return 18;
  return 10;
}

QString TXField::Text() const {
  QString t = GetText(false);
  // The handler runs after the default text is built and receives it, with false for editing and
  // true for display, as in DisplayText.
  if (OnGetText) OnGetText(const_cast<TXField*>(this), t, false);
  return t;
}

QString TXField::DisplayText() const {
  QString t = GetText(true);
  if (OnGetText) OnGetText(const_cast<TXField*>(this), t, true);
  return t;
}

void TXField::SetText(const QString& text) {
  // A handler takes over completely: nothing is stored unless it writes the field itself.
  if (OnSetText)
    OnSetText(this, text);
  else
    SetAsString(text);
}

QVariant TXField::OldValue() const { return dataSet_ ? dataSet_->GetFieldVersion(this, dsOldValue) : QVariant(); }
QVariant TXField::CurValue() const { return dataSet_ ? dataSet_->GetFieldVersion(this, dsCurValue) : QVariant(); }
QVariant TXField::NewValue() const { return dataSet_ ? dataSet_->GetFieldVersion(this, dsNewValue) : QVariant(); }

// ---------------------------------------------------------------------------
// TXBooleanField

QString TXBooleanField::GetAsString() const {
  const QVariant v = GetData();
  if (v.isNull()) return {};
  // The labels are "true;false" in that order. value() gives an empty string for a missing part,
  // so with "X" alone false reads as blank, like null.
  const QStringList parts = displayValues_.split(QLatin1Char(';'));
  if (v.toBool()) return parts.value(0);
  return parts.value(1);
}

void TXBooleanField::SetAsStringImpl(const QString& value) {
  const QString s = value.trimmed();
  if (s.isEmpty()) {
    Clear();
    return;
  }
  const QStringList parts = displayValues_.split(QLatin1Char(';'));
  // The field's own labels are tried first, ignoring case, and win over the general words of
  // ConvertForStore. An empty label is skipped.
  if (!parts.value(0).isEmpty() && s.compare(parts.value(0), Qt::CaseInsensitive) == 0)
    SetData(true);
  else if (!parts.value(1).isEmpty() && s.compare(parts.value(1), Qt::CaseInsensitive) == 0)
    SetData(false);
  else
    SetData(ConvertForStore(s));
}

QString TXBooleanField::GetText(bool) const { return GetAsString(); }

// ---------------------------------------------------------------------------
// TXMemoField

QString TXMemoField::GetText(bool displayText) const {
  // Folds the memo into one line, trimming each line and dropping blank ones: "a", an empty line
  // and " b" become "a b".
  if (displayValue_ == dvClass && XMemoDisplayLimit > 0) {
    const QVariant v = GetData();
    if (v.isNull()) return {};
    // The pair \r\n comes first, so that it counts as one break and not two.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    const QStringList lines = v.toString().split(breaks);
    QString text;
    for (const QString& line : lines) text = (text + QLatin1Char(' ') + line.trimmed()).trimmed();
    // Leaves room for the dots. With a limit of 50, text longer than 47 characters is cut to 47
    // and shown as 50.
    const int keep = XMemoDisplayLimit - 3;
    if (text.size() > keep) text = text.left(keep) + QStringLiteral("...");
    return text;
  }
  if (displayText && displayValue_ == dvClass)
    return QLatin1Char('(') + XFieldTypeName(DataType()).toUpper() + QLatin1Char(')');
  return GetAsString();
}

// ---------------------------------------------------------------------------
// TXNumericField

TXNumericField::TXNumericField() : TXField(ftFloat) {
  SetAlignment(taRightJustify);
  TXField::SetPrecision(15);
}

// Switches type, size, precision and built-in limits together. The kind is set before the switch,
// which is why the base SetPrecision is named explicitly: this class's own version ignores the
// call for kinds other than tnFloat.
void TXNumericField::SetTipoNumero(TXTipoNumerico kind) {
  if (kind == tipoNumero_) return;
  tipoNumero_ = kind;
  switch (kind) {
    case tnSmallint:
      TXField::SetFieldType(ftSmallint);
      SetSize(0);
      TXField::SetPrecision(15);
      minRange_ = -32768;
      maxRange_ = 32767;
      break;
    case tnInteger:
      TXField::SetFieldType(ftInteger);
      SetSize(0);
      TXField::SetPrecision(15);
      minRange_ = std::numeric_limits<qint32>::min();
      maxRange_ = std::numeric_limits<qint32>::max();
      break;
    case tnFloat:
      TXField::SetFieldType(ftFloat);
      SetSize(0);
      TXField::SetPrecision(15);
      minRange_ = maxRange_ = 0;
      break;
    case tnBcd:
      TXField::SetFieldType(ftBCD);
      SetSize(4);
      minRange_ = maxRange_ = 0;
      break;
    case tnFMTBcd:
      TXField::SetFieldType(ftFMTBcd);
      SetSize(8);
      minRange_ = maxRange_ = 0;
      break;
  }
}

void TXNumericField::SetFieldType(TFieldType type) {
  switch (type) {
    case ftSmallint: SetTipoNumero(tnSmallint); break;
    case ftInteger: SetTipoNumero(tnInteger); break;
    case ftFloat: SetTipoNumero(tnFloat); break;
    case ftBCD: SetTipoNumero(tnBcd); break;
    case ftFMTBcd: SetTipoNumero(tnFMTBcd); break;
    default: break;
  }
  // Also needed for the mapped types: SetTipoNumero returns at once when the kind is unchanged,
  // and the data type would then not be set.
  TXField::SetFieldType(type);
}

void TXNumericField::SetCurrency(bool value) {
  if (tipoNumero_ != tnFloat || value == currency_) return;
  currency_ = value;
  if (DataSet() && DataSet()->Active()) DataSet()->DataEvent(deDataSetChange);
}

void TXNumericField::SetPrecision(int precision) {
  if (tipoNumero_ != tnFloat) return;
  // Clamped before the comparison, so a request for 20 on a field already at 15 causes no needless
  // dataset event.
  precision = std::clamp(precision, 2, 15);
  if (precision == Precision()) return;
  TXField::SetPrecision(precision);
  if (DataSet() && DataSet()->Active()) DataSet()->DataEvent(deDataSetChange);
}

void TXNumericField::SetMinValue(long double value) {
  minValue_ = value;
  // Two zeros mean no limits. Once either is nonzero both are enforced, so a minimum of 5 needs
  // its maximum set too, since a maximum of 0 would let nothing through.
  checkRange_ = minValue_ != 0 || maxValue_ != 0;
}

void TXNumericField::SetMaxValue(long double value) {
  maxValue_ = value;
  checkRange_ = minValue_ != 0 || maxValue_ != 0;
}

int TXNumericField::DataSize() const {
  switch (tipoNumero_) {
    case tnSmallint: return 2;
    case tnInteger: return 4;
    case tnFloat: return 8;
    default: return 34;
  }
}

// Exponent letters are accepted only for tnFloat; the BCD kinds take digits, signs and the decimal
// separator.
bool TXNumericField::IsValidChar(QChar c) const {
  if (c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-')) return true;
  if (IsIntegerKind()) return false;
  if (c == FormatSettings().DecimalSeparator) return true;
  return tipoNumero_ == tnFloat && (c == QLatin1Char('E') || c == QLatin1Char('e'));
}

QVariant TXNumericField::GetAsVariant() const {
  // One read of the stored value; a value already of the answer's type is
  // handed on as it is (no new decimal on the heap).
  QVariant v = GetData();
  if (v.isNull()) return {};
  if (IsIntegerKind()) {
    if (v.userType() == QMetaType::Int) return v;
    return QVariant(int(XRoundToInteger(XVariantToFloat(v))));
  }
  if (XIsFloatVariant(v)) return v;
  return XVariantFromFloat(XVariantToFloat(v));
}

int TXNumericField::GetAsInteger() const {
  const QVariant v = GetData();
  if (v.isNull()) return 0;
  if (v.userType() == QMetaType::Int) return v.toInt();
  return int(XRoundToInteger(XVariantToFloat(v)));
}

qint64 TXNumericField::GetAsLargeInt() const {
  const QVariant v = GetData();
  if (v.isNull()) return 0;
  if (v.userType() == QMetaType::Int || v.userType() == QMetaType::LongLong) return v.toLongLong();
  return XRoundToInteger(XVariantToFloat(v));
}

long double TXNumericField::GetAsFloat() const {
  const QVariant v = GetData();
  if (v.isNull()) return 0;
  return XVariantToFloat(v);
}

long double TXNumericField::GetAsCurrency() const {
  const QVariant v = GetData();
  if (v.isNull()) return 0;
  // StoreDecimal already rounded a BCD value to 4 decimals when it was written.
  if (tipoNumero_ == tnBcd) return XVariantToFloat(v);
  return std::roundl(GetAsFloat() * 10000) / 10000;
}

QString TXNumericField::GetAsString() const {
  const QVariant v = GetData();
  if (v.isNull()) return {};
  if (IsIntegerKind()) return QString::number(GetAsLargeInt());
  if (tipoNumero_ == tnBcd) return XFloatToText(XRoundDecimals(GetAsFloat(), 4), 18);
  if (tipoNumero_ == tnFMTBcd) return XFloatToText(GetAsFloat(), 18);
  return XFloatToText(GetAsFloat(), 15);
}

QString TXNumericField::GetText(bool displayText) const {
  const QVariant v = GetData();
  if (v.isNull()) return {};
  const QString& fmt = displayText || EditFormat().isEmpty() ? DisplayFormat() : EditFormat();
  const long double value = GetAsFloat();
  const bool decimalKind = tipoNumero_ == tnBcd || tipoNumero_ == tnFMTBcd;
  // The limit is the largest qint64 divided by 10000, the most a 64-bit number with four implied
  // decimals can hold.
  if (decimalKind && (!std::isfinite(value) || (tipoNumero_ == tnBcd && std::fabs(value) > 922337203685477.5807L)))
    return QStringLiteral("BCD overflow");
  if (!fmt.isEmpty()) return XFormatFloat(fmt, IsIntegerKind() ? static_cast<long double>(GetAsLargeInt()) : value);
  if (IsIntegerKind()) return QString::number(GetAsLargeInt());
  // The edit text leaves out the currency string because XTextToFloat would refuse it when the
  // text is stored again.
  if (currency_)
    return displayText ? XFloatToCurrencyText(value) : XFloatToFixed(value, XRegionalSettings().CurrencyDecimals);
  return XFloatToText(value, Precision() > 0 ? Precision() : 15);
}

void TXNumericField::SetAsIntegerImpl(int value) { SetAsLargeIntImpl(value); }

// Final check for integer kinds; the integer, float and text setters all end here. For decimal
// kinds the value goes on to SetAsFloatImpl.
void TXNumericField::SetAsLargeIntImpl(qint64 value) {
  if (IsIntegerKind()) {
    long double lo = minRange_, hi = maxRange_;
    // The field's own limits take the place of the kind's built-in ones, so they must themselves
    // lie within int, the type the value is stored as.
    if (checkRange_) {
      lo = static_cast<long double>(XRoundToInteger(minValue_));
      hi = static_cast<long double>(XRoundToInteger(maxValue_));
    }
    if (value < lo || value > hi) RaiseRange(value, lo, hi);
    SetData(QVariant(int(value)));
    return;
  }
  SetAsFloatImpl(static_cast<long double>(value));
}

void TXNumericField::SetAsFloatImpl(long double value) {
  if (IsIntegerKind()) {
    if (!std::isfinite(value)) RaiseRange(value, minRange_, maxRange_);
    const long double r = std::nearbyintl(value);
    // Checked before the cast, because converting a long double outside the qint64 range is
    // undefined. The bound lies slightly inside the real limit of about 9.22e18.
    if (r < -9.2e18L || r > 9.2e18L) RaiseRange(value, minRange_, maxRange_);
    SetAsLargeIntImpl(qint64(r));
    return;
  }
  StoreDecimal(value);
}

void TXNumericField::StoreDecimal(long double value) {
  // Limits apply to the value as given, before rounding: with a maximum of 10 a BCD field refuses
  // 10.00001, although it would be stored as 10.
  if (checkRange_ && (value < minValue_ || value > maxValue_)) RaiseRange(value, minValue_, maxValue_);
  if (tipoNumero_ == tnBcd) value = XRoundDecimals(value, 4);
  SetData(XVariantFromFloat(value));
}

void TXNumericField::SetAsStringImpl(const QString& value) {
  if (value.trimmed().isEmpty()) {
    Clear();
    return;
  }
  if (IsIntegerKind()) {
    qint64 v = 0;
    if (!XTextToInteger(value, v)) RaiseConversion("'%1' non è un valore intero valido per il campo '%2'", value);
    SetAsLargeIntImpl(v);
    return;
  }
  long double f = 0;
  if (!XTextToFloat(value, f)) RaiseConversion("'%1' non è un valore numerico valido per il campo '%2'", value);
  SetAsFloatImpl(f);
}

void TXNumericField::SetVarValue(const QVariant& value) {
  if (value.userType() == QMetaType::QString) {
    SetAsStringImpl(value.toString());
    return;
  }
  bool ok = false;
  const long double f = XVariantToFloat(value, &ok);
  // Dates are refused explicitly, since XVariantToFloat would accept them as a day count.
  if (!ok || value.userType() == QMetaType::QDateTime || value.userType() == QMetaType::QDate)
    RaiseConversion(IsIntegerKind() ? "'%1' non è un valore intero valido per il campo '%2'"
                                    : "'%1' non è un valore numerico valido per il campo '%2'",
                    value.toString());
  // Integers go straight to the range check, with no rounding through long double.
  if (IsIntegerKind() && (value.userType() == QMetaType::Int || value.userType() == QMetaType::LongLong))
    SetAsLargeIntImpl(value.toLongLong());
  else
    SetAsFloatImpl(f);
}

// ---------------------------------------------------------------------------
// TXDateTimeField

bool TXDateTimeField::LocalRule() const { return DataSet() && DataSet()->UsesLocalEmptyDate(); }

bool TXDateTimeField::IsNull() const {
  const QVariant v = GetData();
  if (v.isNull()) return true;
  // The day alone decides, so 1900-01-01 with any time of day counts as null.
  return LocalRule() && XVariantToDateTime(v).date() == QDate(1900, 1, 1);
}

QVariant TXDateTimeField::GetAsVariant() const {
  const QVariant v = GetData();
  if (v.isNull()) return {};
  QDateTime d = XVariantToDateTime(v);
  if (LocalRule() && d.date() == QDate(1900, 1, 1)) return {};
  return d;
}

QDateTime TXDateTimeField::GetAsDateTime() const {
  const QVariant v = GetData();
  if (v.isNull()) return {};
  const QDateTime d = XVariantToDateTime(v);
  // Compares with midnight exactly, so 1900-01-01 08:00 is returned whole here, while IsNull and
  // GetAsVariant treat it as empty.
  if (LocalRule() && d == XLocalEmptyDateTime()) return {};
  return d;
}

void TXDateTimeField::SetAsDateTimeImpl(const QDateTime& value) {
  // The zero date compared as a wall clock: no time-zone look-up per write.
  static const QDate kZeroDate(1899, 12, 30);
  // An invalid value and the zero date both mean empty. Without the local rule the zero date is
  // stored, not null, unlike TXField::SetAsDateTimeImpl.
  const bool zero = !value.isValid() || (value.date() == kZeroDate && value.time().msecsSinceStartOfDay() == 0);
  if (zero)
    SetData(LocalRule() ? XLocalEmptyDateTime() : XZeroDateTime());
  else
    SetData(XWallClock(value));
}

// An empty field gives 0, because GetAsDateTime returns an invalid date and XDateTimeToFloat maps
// that to 0.
long double TXDateTimeField::GetAsFloat() const { return XDateTimeToFloat(GetAsDateTime()); }

void TXDateTimeField::SetAsFloatImpl(long double value) { SetData(XFloatToDateTime(value)); }

void TXDateTimeField::SetVarValue(const QVariant& value) {
  bool numeric = false;
  // Text is never read as a number here: numeric stays false, so "0" goes to the date parser below
  // and is refused instead of clearing the field.
  const long double f = value.userType() == QMetaType::QString ? 1 : XVariantToFloat(value, &numeric);
  const bool isDate = value.userType() == QMetaType::QDateTime || value.userType() == QMetaType::QDate;
  // The number 0 means empty. Real dates are exempt, because 1899-12-30 also converts to 0 and is
  // stored as a date.
  if (!isDate && numeric && f == 0) {
    if (LocalRule())
      SetData(XLocalEmptyDateTime());
    else
      Clear();
    return;
  }
  const QDateTime d = XVariantToDateTime(value);
  if (!d.isValid())
    throw EDBClient(
        QStringLiteral("'%1' non è una data e ora valida per il campo '%2'").arg(value.toString(), DisplayName()));
  SetData(d);
}

QString TXDateTimeField::GetText(bool displayText) const {
  // Goes through IsNull rather than the raw value, so the day that stands for an empty date shows
  // as blank.
  if (IsNull()) return {};
  const QDateTime d = XVariantToDateTime(GetData());
  if (displayText && !DisplayFormat().isEmpty()) return XFormatDateTime(DisplayFormat(), d);
  return XDateTimeToText(d, DataType());
}
