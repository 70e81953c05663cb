/*
 * Turns the option text of a section into typed values without relying on the process locale.
 * SplitOptionLines cuts the text, the ConfigOptionReader constructor indexes the lines by
 * lower-case name, and the typed getters pass what Raw finds to the parsers. The numeric parsers
 * must match the whole text, so a missing, empty or malformed number ends in the caller's default;
 * a date ends in 0. FindOptionLine and OptionValue apply the same first-line rule directly to a
 * list.
 */
#include "framework/config/ConfigOptionReader.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>
#include <charconv>
#include <limits>

namespace {

constexpr QChar kThousandsSeparator = u'.';
constexpr QChar kDecimalSeparator = u',';

// Covers the space and the control characters below it; a non-breaking space (U+00A0) is not a
// blank.
bool IsBlank(QChar c) { return c.unicode() <= 0x20; }

}  // namespace

// Empty lines in the middle are kept, but a final line break adds none: "A", CR LF, CR LF, "B", CR
// LF gives "A", "" and "B".
QStringList SplitOptionLines(const QString& text) {
  QStringList lines;
  qsizetype start = 0;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text.at(i);
    if (c == u'\r' || c == u'\n') {
      lines.append(text.mid(start, i - start));
      // Skips the LF of a CR LF pair, which would otherwise produce an extra empty line.
      if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n') ++i;
      start = i + 1;
    }
  }
  if (start < n) lines.append(text.mid(start));
  return lines;
}

QString OptionLineName(const QString& line) {
  const qsizetype eq = line.indexOf(u'=');
  return eq < 0 ? QString() : line.left(eq);
}

qsizetype FindOptionLine(const QStringList& lines, QStringView name) {
  if (name.isEmpty()) return -1;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString& line = lines.at(i);
    const qsizetype eq = line.indexOf(u'=');
    // Position 0 is excluded too: a line like "=5" has an empty name and cannot be found.
    if (eq > 0 && QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

QString OptionValue(const QStringList& lines, QStringView name) {
  const qsizetype i = FindOptionLine(lines, name);
  if (i < 0) return QString();
  const QString& line = lines.at(i);
  return line.mid(line.indexOf(u'=') + 1);
}

QString TrimBlanks(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && IsBlank(text.at(begin))) ++begin;
  while (end > begin && IsBlank(text.at(end - 1))) --end;
  return text.mid(begin, end - begin);
}

// Spaces are skipped in front but not behind: "  12" gives 12, "12 " gives nothing.
std::optional<qint32> ParseWholeNumber(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && text.at(i) == u' ') ++i;
  const QString digits = text.mid(i);
  static const QRegularExpression kWhole(QStringLiteral("\\A[+-]?[0-9]+\\z"));
  if (!kWhole.match(digits).hasMatch()) return std::nullopt;
  bool ok = false;
  const qlonglong value = digits.toLongLong(&ok);
  // The 64-bit step catches longer numbers, the range test the rest: 2147483648 converts but is
  // refused.
  if (!ok || value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
    return std::nullopt;
  return static_cast<qint32>(value);
}

std::optional<double> ParseItalianDateTime(const QString& text) {
  static const QRegularExpression kDateTime(
      QStringLiteral("\\A\\s*([0-9]{1,2})/([0-9]{1,2})/([0-9]{1,4})"
                     "(?:\\s+([0-9]{1,2}):([0-9]{1,2})(?::([0-9]{1,2})(?:[.,]([0-9]{1,3}))?)?)?\\s*\\z"));
  const QRegularExpressionMatch m = kDateTime.match(text);
  if (!m.hasMatch()) return std::nullopt;
  int year = m.captured(3).toInt();
  // The number of digits decides, not the value: "0024" stays year 24.
  if (m.captured(3).size() <= 2) {
    // Two-digit years fall within fifty years of the current one.
    const int current = QDate::currentDate().year();
    // If the current year is 2030, the window starts at 1980: "80" becomes 1980, while "79" first
    // gives 1979 and then moves to 2079.
    const int window = current - 50;
    year += (window / 100) * 100;
    if (year < window) year += 100;
  }
  const QDate date(year, m.captured(2).toInt(), m.captured(1).toInt());
  if (!date.isValid() || year < 1) return std::nullopt;
  QTime time(0, 0);
  if (m.hasCaptured(4)) {
    // The digits are a decimal fraction, so they are padded on the right: ".5" is 500
    // milliseconds, not 5.
    QString ms = m.captured(7);
    while (!ms.isEmpty() && ms.size() < 3) ms.append(u'0');
    time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms.toInt());
    if (!time.isValid()) return std::nullopt;
  }
  const double days = static_cast<double>(date.toJulianDay() - QDate(1899, 12, 30).toJulianDay());
  // 06:00 gives 0.25, so 29/12/1899 06:00 reads as -1.25.
  const double fraction = time.msecsSinceStartOfDay() / 86400000.0;
  // Before the epoch the fraction still counts forward within the day.
  return days < 0 ? days - fraction : days + fraction;
}

// Points become commas before matching, and one comma at most is accepted: "1.5" and "1,5" both
// give 1.5, while "1.234,5" has two and gives Default.
long double ConvertiValoreDecimale(const QString& Text, long double Default) {
  QString text = Text;
  text.replace(kThousandsSeparator, kDecimalSeparator);
  static const QRegularExpression kDecimal(
      QStringLiteral("\\A[+-]?(?:[0-9]+(?:,[0-9]*)?|,[0-9]+)(?:[eE][+-]?[0-9]+)?\\z"));
  const QString trimmed = TrimBlanks(text);
  if (!kDecimal.match(trimmed).hasMatch()) return Default;
  // std::from_chars expects a point whatever the locale and refuses a leading plus, hence the two
  // adjustments. A number out of range also gives Default.
  QByteArray ascii = trimmed.toLatin1();
  ascii.replace(',', '.');
  const char* begin = ascii.constData();
  if (*begin == '+') ++begin;
  long double value = 0;
  const auto [end, ec] = std::from_chars(begin, ascii.constData() + ascii.size(), value);
  if (ec != std::errc() || end != ascii.constData() + ascii.size()) return Default;
  return value;
}

ConfigOptionReader::ConfigOptionReader(const QStringList& lines) {
  values_.reserve(lines.size());
  for (const QString& line : lines) {
    const qsizetype eq = line.indexOf(u'=');
    if (eq <= 0) continue;
    const QString key = line.left(eq).toLower();
    // Without this test a repeated name would overwrite the first line's value.
    if (!values_.contains(key)) values_.insert(key, line.mid(eq + 1));
  }
}

QString ConfigOptionReader::Raw(QStringView name) const { return values_.value(name.toString().toLower()); }

bool ConfigOptionReader::Boolean(QStringView name, bool defaultValue) const {
  const std::optional<qint32> n = ParseWholeNumber(Raw(name));
  return n ? *n != 0 : defaultValue;
}

qint32 ConfigOptionReader::Integer(QStringView name, qint32 defaultValue) const {
  return ParseWholeNumber(Raw(name)).value_or(defaultValue);
}

long double ConfigOptionReader::Decimal(QStringView name, long double defaultValue) const {
  return ConvertiValoreDecimale(Raw(name), defaultValue);
}

// A result of 0 can also be the real date 30/12/1899; callers cannot tell the two apart.
double ConfigOptionReader::Date(QStringView name) const { return ParseItalianDateTime(Raw(name)).value_or(0.0); }

QString ConfigOptionReader::Text(QStringView name, QStringView emptyDefault) const {
  const QString text = TrimBlanks(Raw(name));
  return text.isEmpty() ? emptyDefault.toString() : text;
}
