#include "framework/data/XFormatSettings.h"

#include <QStringList>

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <string>

TXFormatSettings& FormatSettings() {
  static TXFormatSettings settings;
  return settings;
}

void ResetFormatSettings() { FormatSettings() = TXFormatSettings(); }

namespace {

// A non-negative value as decimal digits: value = 0.digits x 10^point.
struct DecimalDigits {
  std::string digits;  // no leading zeros unless the value is zero
  int point = 0;
};

// The value's 18 significant digits, the precision of the extended type.
DecimalDigits ToDigits(long double value) {
  DecimalDigits d;
  if (value == 0) {
    d.digits = "0";
    d.point = 1;
    return d;
  }
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 17);
  const std::string s(buf, res.ptr);
  const auto e = s.find('e');
  for (std::size_t i = 0; i < e; ++i) {
    if (s[i] != '.') d.digits += s[i];
  }
  d.point = std::stoi(s.substr(e + 1)) + 1;
  return d;
}

// Rounds, halves away from zero, keeping `keep` leading digits.
void RoundToDigits(DecimalDigits& d, int keep) {
  if (keep < 0) {
    d.digits = "0";
    d.point = 1;
    return;
  }
  if (keep >= static_cast<int>(d.digits.size())) return;
  const bool up = d.digits[keep] >= '5';
  d.digits.resize(keep);
  if (up) {
    int i = keep - 1;
    while (i >= 0 && d.digits[i] == '9') {
      d.digits[i] = '0';
      --i;
    }
    if (i >= 0) {
      ++d.digits[i];
    } else {
      d.digits.insert(d.digits.begin(), '1');
      ++d.point;
    }
  }
  if (d.digits.empty()) {
    d.digits = "0";
    d.point = 1;
  }
}

bool AllZero(const std::string& s) { return s.find_first_not_of('0') == std::string::npos; }

// Integer and fraction digits of d with exactly `decimals` fraction digits.
void SplitFixed(const DecimalDigits& d, int decimals, std::string& integer, std::string& fraction) {
  integer.clear();
  fraction.clear();
  const int n = static_cast<int>(d.digits.size());
  for (int i = 0; i < d.point; ++i) integer += i < n ? d.digits[i] : '0';
  for (int i = d.point; i < d.point + decimals; ++i) fraction += (i >= 0 && i < n) ? d.digits[i] : '0';
  const auto nz = integer.find_first_not_of('0');
  integer = nz == std::string::npos ? std::string() : integer.substr(nz);
}

QStringList SplitSections(const QString& format) {
  QStringList sections;
  QString current;
  QChar quote;
  for (const QChar c : format) {
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
    } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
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

// The layout of one section's placeholders.
struct Layout {
  int intPlaceholders = 0;
  int intMin = 0;  // digits from the first "0" before the point
  int decMax = 0;
  int decMin = 0;
  bool thousands = false;
  bool exponent = false;
  bool exponentAlwaysSigned = false;
  int exponentDigits = 0;
};

Layout Analyse(const QString& s) {
  Layout l;
  bool afterPoint = false;
  int firstZero = -1;
  QChar quote;
  for (int i = 0; i < s.size(); ++i) {
    const QChar c = s[i];
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
      continue;
    }
    if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
      quote = c;
    } else if (l.exponent) {
      continue;
    } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
      if (afterPoint) {
        ++l.decMax;
        if (c == QLatin1Char('0')) l.decMin = l.decMax;
      } else {
        if (c == QLatin1Char('0') && firstZero < 0) firstZero = l.intPlaceholders;
        ++l.intPlaceholders;
      }
    } else if (c == QLatin1Char('.')) {
      afterPoint = true;
    } else if (c == QLatin1Char(',')) {
      if (!afterPoint) l.thousands = true;
    } else if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && i + 1 < s.size() &&
               (s[i + 1] == QLatin1Char('+') || s[i + 1] == QLatin1Char('-'))) {
      l.exponent = true;
      l.exponentAlwaysSigned = s[i + 1] == QLatin1Char('+');
      int j = i + 2;
      while (j < s.size() && s[j] == QLatin1Char('0') && l.exponentDigits < 4) {
        ++l.exponentDigits;
        ++j;
      }
    }
  }
  if (firstZero >= 0) l.intMin = l.intPlaceholders - firstZero;
  return l;
}

QString Render(const QString& s, const Layout& l, const std::string& integerDigits, const std::string& fraction,
               const QString& exponentText, bool negative) {
  const TXFormatSettings& fs = FormatSettings();
  std::string digits = integerDigits;
  while (static_cast<int>(digits.size()) < l.intMin) digits.insert(digits.begin(), '0');
  std::string dec = fraction;
  while (static_cast<int>(dec.size()) > l.decMin && dec.back() == '0') dec.pop_back();

  QString out;
  if (negative) out += QLatin1Char('-');
  const int n = static_cast<int>(digits.size());
  int intSeen = 0;
  int decSeen = 0;
  bool afterPoint = false;
  bool exponentDone = false;
  QChar quote;
  auto emitDigit = [&](int index) {
    out += QLatin1Char(digits[index]);
    const int fromRight = n - 1 - index;
    if (l.thousands && fromRight > 0 && fromRight % 3 == 0) out += fs.ThousandSeparator;
  };
  for (int i = 0; i < s.size(); ++i) {
    const QChar c = s[i];
    if (!quote.isNull()) {
      if (c == quote) {
        quote = QChar();
      } else {
        out += c;
      }
      continue;
    }
    if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
      quote = c;
    } else if (exponentDone) {
      out += c;
    } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
      if (afterPoint) {
        if (decSeen < static_cast<int>(dec.size())) out += QLatin1Char(dec[decSeen]);
        ++decSeen;
      } else {
        // The first placeholder takes every digit beyond the placeholders.
        const int index = n - l.intPlaceholders + intSeen;
        if (intSeen == 0) {
          for (int k = 0; k < index; ++k) emitDigit(k);
        }
        if (index >= 0 && index < n) emitDigit(index);
        ++intSeen;
      }
    } else if (c == QLatin1Char('.')) {
      if (!afterPoint && !dec.empty()) out += fs.DecimalSeparator;
      afterPoint = true;
    } else if (c == QLatin1Char(',')) {
      // only switches thousand separators on
    } else if (l.exponent && (c == QLatin1Char('E') || c == QLatin1Char('e')) && i + 1 < s.size() &&
               (s[i + 1] == QLatin1Char('+') || s[i + 1] == QLatin1Char('-'))) {
      out += c;
      out += exponentText;
      i += 1;
      while (i + 1 < s.size() && s[i + 1] == QLatin1Char('0')) ++i;
      exponentDone = true;
    } else {
      out += c;
    }
  }
  return out;
}

QString NonFiniteText(long double value) {
  if (std::isnan(value)) return QStringLiteral("NAN");
  return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

}  // namespace

QString FloatToStr(long double value) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  if (value == 0) return QStringLiteral("0");
  DecimalDigits d = ToDigits(value);
  RoundToDigits(d, 15);
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  const QString sign = value < 0 ? QStringLiteral("-") : QString();
  const QChar sep = FormatSettings().DecimalSeparator;
  const int exp = d.point - 1;
  if (exp >= 15 || exp < -5) {
    QString mant = QString::fromStdString(d.digits.substr(0, 1));
    if (d.digits.size() > 1) mant += sep + QString::fromStdString(d.digits.substr(1));
    return sign + mant + QStringLiteral("E") + QString::number(exp);
  }
  std::string integer, fraction;
  SplitFixed(d, static_cast<int>(d.digits.size()) - d.point, integer, fraction);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  QString text = integer.empty() ? QStringLiteral("0") : QString::fromStdString(integer);
  if (!fraction.empty()) text += sep + QString::fromStdString(fraction);
  return sign + text;
}

QString FormatFloat(const QString& format, long double value) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  if (format.isEmpty()) return FloatToStr(value);
  const QStringList sections = SplitSections(format);
  QString section = sections[0];
  bool negative = value < 0;
  if (negative && sections.size() > 1 && !sections[1].isEmpty()) {
    section = sections[1];
    negative = false;  // the negative section writes its own sign
  }

  auto compute = [&](const QString& sec, std::string& integer, std::string& fraction, QString& exponentText,
                     bool& isZero) {
    const Layout l = Analyse(sec);
    DecimalDigits d = ToDigits(value);
    if (l.exponent) {
      int exp = 0;
      if (value != 0) {
        RoundToDigits(d, 1 + l.decMax);
        exp = d.point - 1;
        d.point = 1;
      }
      SplitFixed(d, l.decMax, integer, fraction);
      if (integer.empty()) integer = "0";
      QString e = QString::number(std::abs(exp));
      while (e.size() < l.exponentDigits) e.prepend(QLatin1Char('0'));
      if (exp < 0) {
        e.prepend(QLatin1Char('-'));
      } else if (l.exponentAlwaysSigned) {
        e.prepend(QLatin1Char('+'));
      }
      exponentText = e;
    } else {
      RoundToDigits(d, d.point + l.decMax);
      SplitFixed(d, l.decMax, integer, fraction);
    }
    isZero = AllZero(integer) && AllZero(fraction);
    return l;
  };

  std::string integer, fraction;
  QString exponentText;
  bool isZero = false;
  Layout l = compute(section, integer, fraction, exponentText, isZero);
  if (isZero) {
    negative = false;
    if (sections.size() > 2 && !sections[2].isEmpty()) {
      section = sections[2];
      l = compute(section, integer, fraction, exponentText, isZero);
    }
  }
  return Render(section, l, integer, fraction, exponentText, negative);
}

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
  long double v = 0;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return false;
  value = v;
  return true;
}

long double StrToFloatDef(const QString& text, long double fallback) {
  long double v = 0;
  return TryStrToFloat(text, v) ? v : fallback;
}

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
  for (const QChar c : t) {
    if (c.unicode() >= 128 || !(base == 16 ? std::isxdigit(c.unicode()) : std::isdigit(c.unicode()))) return false;
  }
  bool ok = false;
  const qlonglong v = t.toLongLong(&ok, base);
  if (!ok) return false;
  const qlonglong signedValue = negative ? -v : v;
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

QDate StrToDate(const QString& text) { return QDate::fromString(text.trimmed(), FormatSettings().ShortDateFormat); }
