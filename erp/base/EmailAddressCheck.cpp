/*
 * Splits a typed list into entries and tests each against one regular expression.
 * IndirizziEMailValidi passes the text to VociElencoDelimitato with a semicolon, drops a leading
 * sender prefix from each entry and stops at the first one refused. The compiled pattern sits in a
 * function static, built on the first check and reused after it.
 */
#include "erp/base/EmailAddressCheck.h"

#include "erp/base/DMI_BBas.h"

// Must precede the include: it selects the 16-bit PCRE2 functions, which read QString's UTF-16
// units without conversion.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <memory>

namespace {

constexpr char16_t kPattern[] = u"^[a-zA-Z0-9_.+-]+@[a-zA-Z0-9-]+\\.[a-zA-Z0-9-.]*[a-zA-Z0-9]+$";
const QString kPrefissoMittente = QStringLiteral("MITTENTE:");

bool Blank(QChar c) { return c.unicode() >= 1 && c.unicode() <= ' '; }

// The pattern compiled once; "$" only at the very end (no final line break).
class AddressPattern {
 public:
  AddressPattern() {
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kPattern), PCRE2_ZERO_TERMINATED, PCRE2_DOLLAR_ENDONLY, &error,
                          &offset, nullptr);
  }
  ~AddressPattern() { pcre2_code_free(code_); }
  AddressPattern(const AddressPattern&) = delete;
  AddressPattern& operator=(const AddressPattern&) = delete;

  bool Matches(const QString& text) const {
    if (!code_ || text.isEmpty()) return false;
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
        pcre2_match_data_create_from_pattern(code_, nullptr), &pcre2_match_data_free);
    const int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.utf16()), PCRE2_SIZE(text.size()), 0, 0,
                               data.get(), nullptr);
    if (rc < 0) return false;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    return ovector[1] > ovector[0];  // an empty match does not count
  }

 private:
  pcre2_code* code_ = nullptr;
};

}  // namespace

QStringList VociElencoDelimitato(const QString& testo, QChar delimitatore) {
  QStringList voci;
  const qsizetype n = testo.size();
  qsizetype i = 0;
  auto skipBlanks = [&] {
    while (i < n && Blank(testo[i])) ++i;
  };
  skipBlanks();
  while (i < n) {
    QString voce;
    if (testo[i] == u'"') {
      // A quoted entry: a doubled quote stands for one quote.
      ++i;
      while (i < n) {
        if (testo[i] == u'"') {
          if (i + 1 < n && testo[i + 1] == u'"') {
            voce += u'"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        voce += testo[i++];
      }
    } else {
      const qsizetype start = i;
      while (i < n && testo[i].unicode() > ' ' && testo[i] != delimitatore) ++i;
      voce = testo.mid(start, i - start);
    }
    voci << voce;
    skipBlanks();
    if (i < n && testo[i] == delimitatore) {
      // For "a;" the delimiter is the last character and the loop would end without another turn,
      // so the empty entry is added here; the address check then refuses the list.
      if (i + 1 == n) voci << QString();
      do {
        ++i;
      } while (i < n && Blank(testo[i]));
    }
  }
  return voci;
}

bool IndirizziEMailValidi(const QString& testo) {
  if (testo.isEmpty()) return false;
  static const AddressPattern pattern;
  for (QString voce : VociElencoDelimitato(testo, u';')) {
    // toUpper makes the prefix match in any letter case, while the removal works on the entry as
    // typed. An unquoted blank after the colon ends the entry, leaving an empty address that
    // fails.
    if (voce.toUpper().startsWith(kPrefissoMittente)) voce.remove(0, kPrefissoMittente.size());
    if (!pattern.Matches(voce)) return false;
  }
  return true;
}

bool TDMIBbas::TestIndirizzoEMail(const QString& AEmails) { return IndirizziEMailValidi(AEmails); }
