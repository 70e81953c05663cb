#include "framework/data/XDecimalText.h"

#include <array>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

using u128 = unsigned __int128;

constexpr std::array<std::uint64_t, 20> makePowersOfTen() {
  std::array<std::uint64_t, 20> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}
constexpr auto kPow10 = makePowersOfTen();

// 5^k fits in 64 bits up to k = 27.
constexpr std::array<std::uint64_t, 28> makePowersOfFive() {
  std::array<std::uint64_t, 28> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 5;
  return p;
}
constexpr auto kPow5 = makePowersOfFive();

// 10^k as an extended value; exact up to 10^27 (5^27 < 2^63).
constexpr int kMaxExactPow10L = 27;
constexpr std::array<long double, kMaxExactPow10L + 1> makePowersOfTenL() {
  std::array<long double, kMaxExactPow10L + 1> p{};
  p[0] = 1.0L;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10.0L;
  return p;
}
constexpr auto kPow10L = makePowersOfTenL();

constexpr std::uint64_t kLowest18 = kPow10[17];
constexpr std::uint64_t kBeyond18 = kPow10[18];

int bitWidth(u128 v) {
  const auto high = static_cast<std::uint64_t>(v >> 64);
  return high ? 64 + std::bit_width(high) : std::bit_width(static_cast<std::uint64_t>(v));
}

u128 pow10Wide(int k) {
  u128 p = 1;
  for (int i = 0; i < k; ++i) p *= 10;
  return p;
}

// floor(m * 2^b * 10^k) into `quotient`, and whether the part cut off is at
// least one half. False when the computation leaves 128 bits.
bool scaleExactly(std::uint64_t m, int b, int k, std::uint64_t& quotient, bool& halfOrMore) {
  u128 num = m;
  u128 den = 1;
  if (k >= 0) {
    if (k >= static_cast<int>(kPow5.size())) return false;
    num *= kPow5[k];  // 10^k = 5^k * 2^k
    b += k;
  } else {
    if (-k > 38) return false;
    den = pow10Wide(-k);
  }
  if (b >= 0) {
    if (bitWidth(num) + b > 127) return false;
    num <<= b;
  } else {
    const int s = -b;
    if (bitWidth(den) + s > 127) return false;
    if (den == 1) {  // the usual case: a division by a power of two
      const u128 q = num >> s;
      if (q >> 64) return false;
      quotient = static_cast<std::uint64_t>(q);
      halfOrMore = (num & ((u128(1) << s) - 1)) >= (u128(1) << (s - 1));
      return true;
    }
    den <<= s;
  }
  const u128 q = num / den;
  const u128 r = num % den;
  if (q >> 64) return false;
  quotient = static_cast<std::uint64_t>(q);
  halfOrMore = r >= den - r;
  return true;
}

// Magnitudes outside the exact fast range: the standard library's correctly
// rounded 18-digit writing, read back digit by digit. Exact ties at the 18th
// digit, where its half-to-even rule would differ, cannot occur there: a
// 19-digit decimal ending in 5 is an extended value only between about 1e-9
// and 1e20.
DecimalValue decimalThroughStandardLibrary(long double magnitude, bool negative) {
  char text[64];
  const auto written =
      std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, kDecimalSignificantDigits - 1);
  DecimalValue d;
  d.negative = negative;
  const char* p = text;
  for (; p != written.ptr && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') d.digits = d.digits * 10 + static_cast<std::uint64_t>(*p - '0');
  int exponent = 0;
  if (p != written.ptr) {
    ++p;
    if (*p == '+') ++p;
    std::from_chars(p, written.ptr, exponent);
  }
  d.exponent = exponent - (kDecimalSignificantDigits - 1);
  if (d.digits == 0) return {};
  return d;
}

// Correctly rounded reading of plain or scientific text with a '.' point.
bool readThroughStandardLibrary(std::string_view text, long double& value) {
  long double v = 0;
  const auto read = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  if (read.ec != std::errc() || read.ptr != text.data() + text.size()) return false;
  value = v;
  return true;
}

// The binary mantissa and exponent of a positive finite value.
bool splitExtended(long double magnitude, std::uint64_t& m, int& b) {
#if (defined(__x86_64__) || defined(__i386__)) && LDBL_MANT_DIG == 64
  // The 80-bit extended layout: 64-bit mantissa with its leading bit, then
  // sign and 15-bit biased exponent.
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &magnitude, sizeof bytes);
  std::uint16_t signAndExponent = 0;
  std::memcpy(&m, bytes, sizeof m);
  std::memcpy(&signAndExponent, bytes + 8, sizeof signAndExponent);
  const int biased = signAndExponent & 0x7fff;
  if (biased == 0 || (m >> 63) == 0) return false;  // subnormal: left to the standard library
  b = biased - 16383 - 63;
  return true;
#else
  if constexpr (LDBL_MANT_DIG > 64) {
    return false;
  } else {
    int e2 = 0;
    const long double fraction = std::frexp(magnitude, &e2);  // [0.5, 1)
    m = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
    b = e2 - 64;
    return true;
  }
#endif
}

int digitCount(std::uint64_t v) {
  int n = 1;
  while (n < 20 && v >= kPow10[n]) ++n;
  return n;
}

}  // namespace

DecimalValue decimalFromLongDouble(long double value) {
  if (!std::isfinite(value) || value == 0) return {};
  const bool negative = std::signbit(value);
  const long double magnitude = std::fabs(value);
  std::uint64_t m = 0;  // magnitude = m * 2^b exactly, top bit of m set
  int b = 0;
  if (splitExtended(magnitude, m, b)) {
    // magnitude lies in [2^(b+63), 2^(b+64)): estimate the decimal exponent
    // with log10(2) ~ 78913 / 2^18; the loop corrects an estimate one off.
    int k = 17 - ((b + 63) * 78913 >> 18);
    for (int attempt = 0; attempt < 3; ++attempt) {
      std::uint64_t q = 0;
      bool up = false;
      if (!scaleExactly(m, b, k, q, up)) break;
      if (q >= kBeyond18) {
        --k;
        continue;
      }
      if (q < kLowest18) {
        ++k;
        continue;
      }
      if (up && ++q == kBeyond18) {
        q = kLowest18;
        --k;
      }
      return DecimalValue{negative, q, -k};
    }
  }
  return decimalThroughStandardLibrary(magnitude, negative);
}

DecimalValue roundDecimal(const DecimalValue& value, int decimals) {
  if (value.digits == 0) return {};
  if (value.exponent >= -decimals) return value;
  const long long drop = -static_cast<long long>(decimals) - value.exponent;
  if (drop >= static_cast<long long>(kPow10.size())) return {};
  const std::uint64_t divisor = kPow10[drop];
  std::uint64_t q = value.digits / divisor;
  const std::uint64_t r = value.digits % divisor;
  if (r >= divisor - r) ++q;
  if (q == 0) return {};
  return DecimalValue{value.negative, q, -decimals};
}

DecimalValue roundSignificant(const DecimalValue& value, int significant) {
  if (value.digits == 0) return {};
  if (significant < 1) significant = 1;
  const int count = digitCount(value.digits);
  if (count <= significant) return value;
  const int drop = count - significant;
  const std::uint64_t divisor = kPow10[drop];
  std::uint64_t q = value.digits / divisor;
  const std::uint64_t r = value.digits % divisor;
  int exponent = value.exponent + drop;
  if (r >= divisor - r) ++q;
  if (q == kPow10[significant]) {
    q /= 10;
    ++exponent;
  }
  return DecimalValue{value.negative, q, exponent};
}

long double longDoubleFromDecimal(const DecimalValue& value) {
  if (value.digits == 0) return 0.0L;
  long double result;
  const bool exactDigits = LDBL_MANT_DIG >= 64 || value.digits < (std::uint64_t(1) << (LDBL_MANT_DIG - 1));
  if (exactDigits && value.exponent >= -kMaxExactPow10L && value.exponent <= kMaxExactPow10L) {
    // Both operands exact: one correctly rounded operation.
    result = static_cast<long double>(value.digits);
    if (value.exponent > 0) result *= kPow10L[value.exponent];
    if (value.exponent < 0) result /= kPow10L[-value.exponent];
  } else {
    const std::string text = std::to_string(value.digits) + "e" + std::to_string(value.exponent);
    if (!readThroughStandardLibrary(text, result)) result = value.exponent > 0 ? HUGE_VALL : 0.0L;
  }
  return value.negative ? -result : result;
}

long double roundThroughDecimal(long double value, int decimals) {
  if (!std::isfinite(value)) return value;
  return longDoubleFromDecimal(roundDecimal(decimalFromLongDouble(value), decimals));
}

void decimalDigits(const DecimalValue& value, std::string& integerPart, std::string& fractionPart) {
  integerPart.clear();
  fractionPart.clear();
  const std::size_t places = value.exponent < 0 ? static_cast<std::size_t>(-value.exponent) : 0;
  if (value.digits == 0) {
    fractionPart.assign(places, '0');
    return;
  }
  const std::string all = std::to_string(value.digits);
  if (value.exponent >= 0) {
    integerPart = all + std::string(static_cast<std::size_t>(value.exponent), '0');
  } else if (all.size() > places) {
    integerPart = all.substr(0, all.size() - places);
    fractionPart = all.substr(all.size() - places);
  } else {
    fractionPart = std::string(places - all.size(), '0') + all;
  }
}

std::string decimalToText(const DecimalValue& value) {
  std::string integerPart, fractionPart;
  decimalDigits(value, integerPart, fractionPart);
  std::string text;
  if (value.negative && value.digits != 0) text += '-';
  text += integerPart.empty() ? std::string("0") : integerPart;
  if (!fractionPart.empty()) text += '.' + fractionPart;
  return text;
}

bool parseDecimalText(std::string_view text, long double& value) {
  auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  // std::from_chars takes a "-" but no "+", and also reads "inf" and "nan":
  // only digits or the point may follow the sign here.
  std::string_view body = text;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) body.remove_prefix(1);
  if (body.empty() || !(body.front() == '.' || (body.front() >= '0' && body.front() <= '9'))) return false;
  if (text.front() == '+') text.remove_prefix(1);
  return readThroughStandardLibrary(text, value);
}

long double longDoubleFromStoredDouble(double value) {
  if (!std::isfinite(value) || value == 0) return value;
  // A value whose exact decimal has at most 15 significant digits (whole
  // amounts, halves, quarters...) is its own shortest decimal, as no other
  // decimal that short reads as the same double: the long double is the
  // double itself. The products by powers of two are exact.
  const double magnitude = std::fabs(value);
  if ((magnitude < 1e15 && value == std::trunc(value)) || (magnitude < 1e12 && value * 8 == std::trunc(value * 8)) ||
      (magnitude < 1e5 && value * 1024 == std::trunc(value * 1024)))
    return value;
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  if (ec != std::errc()) return value;
  // "-d.dddde-xx": at most 17 digits, so they fit the integer of a decimal.
  DecimalValue d;
  const char* p = buffer;
  if (*p == '-') {
    d.negative = true;
    ++p;
  }
  int fraction = 0;
  bool afterPoint = false;
  for (; p < end && *p != 'e'; ++p) {
    if (*p == '.') {
      afterPoint = true;
      continue;
    }
    d.digits = d.digits * 10 + std::uint64_t(*p - '0');
    if (afterPoint) ++fraction;
  }
  int exponent = 0;
  if (p < end && *p == 'e') {
    ++p;
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+')) ++p;
    for (; p < end; ++p) exponent = exponent * 10 + (*p - '0');
    if (negative) exponent = -exponent;
  }
  d.exponent = exponent - fraction;
  return longDoubleFromDecimal(d);
}
