#pragma once
// Decimal view of extended-precision numbers: the one place where a long
// double becomes decimal digits and decimal text becomes a long double.
//
// Amounts, prices and quantities are long double; every rounding of the
// business rules and every number shown to the user (the format masks of
// XFormatSettings.h) goes through their decimal writing: the value written
// with at most 18 significant digits, then that decimal rounded half away
// from zero. The writing is computed exactly from the binary value with
// integer arithmetic (std::to_chars for magnitudes outside the usual range);
// parsing is std::from_chars. Nothing here reads the process locale, and
// parsing accepts only the '.' point that the database text uses.

#include <cstdint>
#include <string>
#include <string_view>

// (negative ? -1 : 1) * digits * 10^exponent. Zero is {false, 0, 0}.
struct DecimalValue {
  bool negative = false;
  std::uint64_t digits = 0;
  int exponent = 0;

  bool isZero() const { return digits == 0; }
};

// Significant digits kept when an extended value is written in decimal.
inline constexpr int kDecimalSignificantDigits = 18;

// The finite value written with at most 18 significant digits, the last one
// rounded half away from zero. Not-a-number and infinities give zero.
DecimalValue decimalFromLongDouble(long double value);

// The decimal rounded half away from zero at `decimals` decimals (a negative
// count rounds to tens, hundreds, ...). A result of zero is never negative.
DecimalValue roundDecimal(const DecimalValue& value, int decimals);

// Same value with at most `significant` significant digits, half away from zero.
DecimalValue roundSignificant(const DecimalValue& value, int significant);

// The extended value nearest to the decimal.
long double longDoubleFromDecimal(const DecimalValue& value);

// round(x, n): x written in decimal, rounded at n decimals, read back.
// Not-a-number and infinities come back unchanged.
long double roundThroughDecimal(long double value, int decimals);

// The digits of a decimal in plain notation: `integerPart` without leading
// zeros (empty below 1), `fractionPart` with one digit per decimal place of
// the exponent (empty for whole numbers).
void decimalDigits(const DecimalValue& value, std::string& integerPart, std::string& fractionPart);

// Plain text with '.' as the point, e.g. "-1234.50" ("0" for zero).
std::string decimalToText(const DecimalValue& value);

// Reads "123", "-0.005", "1.5e-3" (surrounding blanks and a leading "+"
// allowed) as the nearest extended value, whatever the process locale. False
// when the text is not a number, or when its value overflows or falls below
// the normal extended range.
bool parseDecimalText(std::string_view text, long double& value);

// A decimal the database keeps as a binary double (SQLite): the value its
// shortest round-trip text writes ("1936.27", not 1936.26999999999998181),
// read as the nearest extended value. Not-a-number and infinities pass as
// they are.
long double longDoubleFromStoredDouble(double value);
