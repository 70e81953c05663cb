/*
 * Converts between text and code page 1252, with one table for both directions: indexed by byte
 * when decoding, searched by character when encoding.
 */
#include "framework/data/XAnsi.h"

#include <QList>
#include <array>

namespace {

// Characters of bytes 0x80..0x9F; 0 marks the undefined bytes.
constexpr std::array<char16_t, 32> kHighControls = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                                    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char ToByte(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    // A slot holding 0 stands for its own control character, so U+0081 gives byte 0x81 and
    // survives a round trip; the euro sign, in slot 0, gives 0x80.
    const char32_t mapped = kHighControls[i] ? kHighControls[i] : char32_t(0x80 + i);
    if (mapped == c) return static_cast<char>(0x80 + i);
  }
  return '?';
}

}  // namespace

QString DecodeWindows1252(const QByteArray& bytes) {
  QString text;
  text.reserve(bytes.size());
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b >= 0x80 && b < 0xA0 && kHighControls[b - 0x80])
      text.append(QChar(kHighControls[b - 0x80]));
    else
      text.append(QChar(b));
  }
  return text;
}

QByteArray EncodeWindows1252(const QString& text) {
  QByteArray bytes;
  bytes.reserve(text.size());
  // Goes by whole code points, so a character stored as a surrogate pair gives one '?' and not
  // two.
  for (char32_t c : text.toUcs4()) bytes.append(ToByte(c));
  return bytes;
}
