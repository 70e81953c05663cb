/*
 * Writes a number through a mask of up to three sections, for positive, negative and zero values.
 * formatNumberMask picks the section, analyse counts its places, the value is rounded to its
 * decimals, and render walks the section again to put the digits in. Rounding comes before the
 * final choice, since a small value can become zero and then belong to another section. The passes
 * treat quotes alike, and that must stay so: a character counted as a place in one and as literal
 * text in another would misplace the digits. An empty mask bypasses all this and uses general.
 */
#include "framework/controls/NumberMask.h"

#include <QStringList>
#include <cmath>
#include <string>

#include "framework/controls/DecimalText.h"

namespace {

bool isQuote(QChar c) { return c == QLatin1Char('\'') || c == QLatin1Char('"'); }

// Sections split at ";" outside quoted text.
QStringList splitSections(const QString& mask) {
  // Quotes stay in the sections because the later passes need them. There is at least one section,
  // even if empty, so index 0 is valid.
  QStringList sections;
  QString current;
  QChar quote;
  for (const QChar c : mask) {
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

struct SectionShape {
  int integerPlaces = 0;
  // For "#,##0" this is 3 with 4 integer places: zeros are filled in from the fourth place on.
  int firstIntegerZero = -1;  // index of the first "0" among the integer places
  int fractionPlaces = 0;
  int lastFractionZero = 0;  // decimals always shown
  bool grouping = false;
};

SectionShape analyse(const QString& section) {
  SectionShape shape;
  bool seenPoint = false;
  QChar quote;
  for (const QChar c : section) {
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
        // For "0.0##" this ends at 1 with 3 fraction places: one decimal is always shown, the
        // other two when they are needed.
        if (c == QLatin1Char('0')) shape.lastFractionZero = shape.fractionPlaces;
      }
    } else if (c == QLatin1Char('.')) {
      seenPoint = true;
    } else if (c == QLatin1Char(',')) {
      // A comma turns grouping on wherever it stands; the separators are placed by the power of
      // ten, not by the comma's position.
      shape.grouping = true;
    }
  }
  return shape;
}

QString render(const QString& section, const SectionShape& shape, const DecimalValue& magnitude, bool minus,
               QChar decimalSeparator, QChar thousandsSeparator) {
  std::string integerDigits, fractionDigits;
  decimalDigits(magnitude, integerDigits, fractionDigits);
  fractionDigits.resize(static_cast<std::size_t>(shape.fractionPlaces), '0');
  int shownDecimals = shape.fractionPlaces;
  // Trailing zeros go until the last "0" of the mask: 1.5 through "0.0##" has the digits "500" and
  // shows one decimal.
  while (shownDecimals > shape.lastFractionZero && fractionDigits[static_cast<std::size_t>(shownDecimals - 1)] == '0')
    --shownDecimals;

  const int digitCount = static_cast<int>(integerDigits.size());
  const int places = shape.integerPlaces;
  QString out;
  if (minus) out += QLatin1Char('-');
  auto emitDigit = [&](int power, char digit) {
    out += QLatin1Char(digit);
    if (shape.grouping && power > 0 && power % 3 == 0) out += thousandsSeparator;
  };
  auto digitAt = [&](int power) { return integerDigits[static_cast<std::size_t>(digitCount - 1 - power)]; };

  int integerIndex = 0;
  int fractionIndex = 0;
  bool seenPoint = false;
  QChar quote;
  for (const QChar c : section) {
    if (!quote.isNull()) {
      if (c == quote)
        quote = QChar();
      else
        out += c;
      continue;
    }
    if (isQuote(c)) {
      quote = c;
    } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
      if (!seenPoint) {
        const int index = integerIndex++;
        // Digits beyond the mask's places all go at its first place.
        if (index == 0)
          for (int power = digitCount - 1; power >= places; --power) emitDigit(power, digitAt(power));
        const int power = places - 1 - index;
        // Places above the number's digits stay blank until the first "0": 5 through "#00" gives
        // "05".
        if (power < digitCount)
          emitDigit(power, digitAt(power));
        else if (shape.firstIntegerZero >= 0 && index >= shape.firstIntegerZero)
          emitDigit(power, '0');
      } else {
        const int index = fractionIndex++;
        if (index < shownDecimals) out += QLatin1Char(fractionDigits[static_cast<std::size_t>(index)]);
      }
    } else if (c == QLatin1Char('.')) {
      if (seenPoint) continue;
      seenPoint = true;
      // A mask such as ".00" has no integer place to carry the digits, so they are written just
      // before the point.
      if (places == 0)
        for (int power = digitCount - 1; power >= 0; --power) emitDigit(power, digitAt(power));
      // The separator goes when no decimal is left: 3 through "0.##" gives "3".
      if (shownDecimals > 0) out += decimalSeparator;
    } else if (c != QLatin1Char(',')) {
      out += c;
    }
  }
  return out;
}

// The general form: up to 15 significant digits, scientific outside the
// range of plain writing.
QString general(long double value, QChar decimalSeparator) {
  DecimalValue d = roundSignificant(decimalFromLongDouble(value), 15);
  // Zero must leave here, since the loop below would never end on a digit value of 0.
  if (d.isZero()) return QStringLiteral("0");
  while (d.digits % 10 == 0) {
    d.digits /= 10;
    ++d.exponent;
  }
  const std::string all = std::to_string(d.digits);
  // The power of ten of the first digit: 1.5 is held as 15 with exponent -1, which gives -1 + 2 -
  // 1 = 0.
  const int scientificExponent = d.exponent + static_cast<int>(all.size()) - 1;
  QString out;
  if (d.negative) out += QLatin1Char('-');
  // 0.00001 has exponent -5 and is still written plainly; 0.000001 becomes "1E-6".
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

QString formatNumberMask(const QString& mask, long double value, QChar decimalSeparator, QChar thousandsSeparator) {
  if (std::isnan(value)) return QStringLiteral("NAN");
  if (std::isinf(value)) return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
  if (mask.isEmpty()) return general(value, decimalSeparator);

  const QStringList sections = splitSections(mask);
  // An empty section counts as missing, so "0.00;;" formats negatives and zero with the first one.
  auto usable = [&](int i) { return i < sections.size() && !sections[i].isEmpty(); };
  int index = 0;
  bool minus = false;
  // A negative section has to bring its own sign; the automatic minus is for values that fall back
  // to the first section.
  if (value < 0) {
    if (usable(1))
      index = 1;
    else
      minus = true;
  } else if (value == 0) {
    index = usable(2) ? 2 : 0;
  }
  SectionShape shape = analyse(sections[index]);
  DecimalValue magnitude = roundDecimal(decimalFromLongDouble(std::fabs(value)), shape.fractionPlaces);
  // A value that rounds to nothing is shown as zero: -0.004 through "0.00" loses its minus. The
  // shape is computed again because the zero section may have other places.
  if (magnitude.isZero() && value != 0) {
    index = usable(2) ? 2 : 0;
    minus = false;
    shape = analyse(sections[index]);
  }
  return render(sections[index], shape, magnitude, minus, decimalSeparator, thousandsSeparator);
}
