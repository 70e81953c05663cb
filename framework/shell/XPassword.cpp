/*
 * Scrambles a password by shifting hexadecimal digits and undoes it with the same arithmetic. Both
 * directions derive the shift from the digit's position plus the byte count, so the constants must
 * stay as they are for stored values to remain readable.
 */
#include "framework/shell/XPassword.h"

#include "framework/data/XAnsi.h"

namespace {

// The shifts of this scrambler. Digits '0'..'9' land in 'D'..'Y', hexadecimal
// letters 'A'..'F' in 'd'..'y', so the two ranges never meet.
constexpr int kDigitOffset = 20;
// The shift stays within 0 to 12, so '9' reaches at most 'Y'; a modulus above 14 could pass 'Z'
// and defeat the range test used when decoding.
constexpr int kDigitModulus = 13;
constexpr int kLetterOffset = 35;
constexpr int kLetterModulus = 17;

int HexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

QString XCriptaPassword(const QString& Password) {
  // For "a" the bytes of "{a}" are 7B617D and length is 3: '7' moves by 20 + 3 to 'N', 'B' by 35 +
  // 4 to 'i'.
  const QByteArray hex = EncodeWindows1252(QChar(u'{') + Password + QChar(u'}')).toHex().toUpper();
  const int length = int(hex.size() / 2);
  QByteArray shifted(hex.size(), '\0');
  for (int p = 0; p < hex.size(); ++p) {
    const int c = static_cast<unsigned char>(hex[p]);
    shifted[p] = char(c >= '0' && c <= '9' ? c + kDigitOffset + (p + length) % kDigitModulus
                                           : c + kLetterOffset + (p + length) % kLetterModulus);
  }
  return QString::fromLatin1(shifted);
}

QString XDecriptaPassword(const QString& Valore) {
  const QByteArray stored = EncodeWindows1252(Valore);
  // Two characters stand for one byte, so n equals the length used when scrambling.
  const int n = int(stored.size() / 2);
  QByteArray bytes(n, '\0');
  for (int i = 0; i < n; ++i) {
    int half[2];
    for (int k = 0; k < 2; ++k) {
      const int p = 2 * i + k;
      const int c = static_cast<unsigned char>(stored[p]);
      const int back = c >= 'A' && c <= 'Z' ? c - kDigitOffset - (p + n) % kDigitModulus
                                            : c - kLetterOffset - (p + n) % kLetterModulus;
      half[k] = HexValue(back);
    }
    // Conversion stops at the first pair that is not hexadecimal.
    if (half[0] < 0 || half[1] < 0) break;
    bytes[i] = char(half[0] * 16 + half[1]);
  }
  // Bytes after an early stop are still zero, so the text is cut there.
  const int end = bytes.indexOf('\0');
  const QByteArray text = end < 0 ? bytes : bytes.left(end);
  // The braces tell a scrambled value from plain text; "{}" is an empty password.
  if (text.size() >= 2 && text.startsWith('{') && text.endsWith('}'))
    return DecodeWindows1252(text.mid(1, text.size() - 2));
  return Valore;
}
