/*
 * Converts dates, times, decimals and memo texts to and from the plain text of data records, and
 * adds a few file, bar code and GUID helpers. Dates are written by turning a format number into a
 * mask that one shared formatter fills in, and read by cutting fixed positions, with an XException
 * when the digits or the calendar do not fit. Decimals pass through decimal rounding before they
 * are cut into digits. No function here keeps a value between calls; the date separator comes from
 * the shared format settings.
 */
#include "agents/replication/TavoStrUtils.h"

#include "framework/data/XDecimalText.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFormatSettings.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QUuid>

#include <string>

namespace {

// An invalid value and one at or before 30/12/1899 00:00 both count as "no date". A bare time held
// on that day, such as 08:30, is above zero and passes.
bool notAboveZero(const QDateTime& v) { return !v.isValid() || v <= TXTavoStrUtils::DataZero(); }

// Pads but never cuts: 7 gives "07".
QString pad2(int n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); }

// The mask letters of date formatting: d, m, y (two letters the short year,
// three or four the full one), h, n, s; "/" the settings' date separator.
QString formatMask(const QString& mask, const QDateTime& v) {
  const QDate d = v.date();
  const QTime t = v.time();
  QString out;
  // The step is the length of the run found, so a group such as "yyyy" is written once and not
  // once per letter.
  for (int i = 0; i < mask.size();) {
    const QChar c = mask[i];
    int run = 1;
    while (i + run < mask.size() && mask[i + run] == c) ++run;
    switch (c.unicode()) {
      // Day, month and time parts have two digits whatever the length of the run.
      case 'd': out += pad2(d.day()); break;
      case 'm': out += pad2(d.month()); break;
      case 'y':
        out += run <= 2 ? pad2(d.year() % 100) : QString::number(d.year()).rightJustified(4, QLatin1Char('0'));
        break;
      case 'h': out += pad2(t.hour()); break;
      case 'n': out += pad2(t.minute()); break;
      case 's': out += pad2(t.second()); break;
      case '/': out += QString(run, FormatSettings().DateSeparator); break;
      // Other characters are copied as they stand, which keeps the "-" and "." of the masks. 5
      // March 2024 09:07:03 with "yyyymmdd-hhnnss" gives "20240305-090703".
      default: out += QString(run, c); break;
    }
    i += run;
  }
  return out;
}

// Midnight is taken as "no time" and only the date is written.
QString defaultDateTime(const QDateTime& v) {
  QString text = DateToStr(v.date());
  if (v.time() != QTime(0, 0)) text += QLatin1Char(' ') + v.time().toString(QStringLiteral("HH:mm:ss"));
  return text;
}

// A number not listed gives an empty mask, which ConvertiDataAStringa reads as a request for the
// default text.
QString dateMask(int tipo) {
  switch (tipo) {
    case 0: return QStringLiteral("ddmmyyyy");
    case 1: return QStringLiteral("yyyymmdd");
    case 2: return QStringLiteral("yyyy/mm/dd");
    case 3: return QStringLiteral("yyyy-mm-dd");
    case 4: return QStringLiteral("yymmdd");
    case 5: return QStringLiteral("ddmmyy");
    case 6: return QStringLiteral("dd/mm/yy");
    case 7: return QStringLiteral("dd/mm/yyy");
    case 8: return QStringLiteral("dd/mm/yyyy");
    case 10: return QStringLiteral("ddmmyyyy-hhnnss");
    case 11: return QStringLiteral("yyyymmdd-hhnnss");
    case 12: return QStringLiteral("yyyymmddhhnnss");
    case 16: return QStringLiteral("dd/mm/yy-hhnnss");
    case 17: return QStringLiteral("dd/mm/yyy-hhnnss");
    case 18: return QStringLiteral("dd/mm/yyyy-hhnnss");
    case 28: return QStringLiteral("dd/mm/yyyy-hh.nn.ss");
    default: return {};
  }
}

int digitsOf(const QString& s, int from, int count, const QString& whole) {
  bool ok = false;
  const QString part = s.mid(from, count);
  // The size test catches a text that ends too early, where mid() would return fewer characters
  // than asked. The whole text is passed along only for the message.
  const int n = part.size() == count ? part.toInt(&ok) : 0;
  if (!ok) throw XException(QStringLiteral("'") + whole + QStringLiteral("' non è una data valida"));
  return n;
}

// Digits alone do not make a date: 20230229 passes digitsOf and is refused here.
QDate makeDate(int y, int m, int d, const QString& whole) {
  const QDate date(y, m, d);
  if (!date.isValid()) throw XException(QStringLiteral("'") + whole + QStringLiteral("' non è una data valida"));
  return date;
}

}  // namespace

QDateTime TXTavoStrUtils::DataZero() { return QDateTime(QDate(1899, 12, 30), QTime(0, 0)); }

bool TXTavoStrUtils::CheckStringaIsValidInteger(const QString& testo) {
  int value = 0;
  return TryStrToInt(testo, value);
}

// Puts a memo on a single line without ";". Each character is replaced by one other, so the length
// stays the same: "a;b" with CR LF becomes "a|b" with the characters 1 and 2.
QString TXTavoStrUtils::CodificaMemo(const QString& testo) {
  QString s = testo;
  s.replace(QLatin1Char('\r'), QChar(1));
  s.replace(QLatin1Char('\n'), QChar(2));
  s.replace(QLatin1Char(';'), QLatin1Char('|'));
  return s;
}

// Brings back the line ends only; a "|" stays, since it cannot be told from one typed in the text.
QString TXTavoStrUtils::DeCodificaMemo(const QString& testo) {
  QString s = testo;
  s.replace(QChar(1), QLatin1Char('\r'));
  s.replace(QChar(2), QLatin1Char('\n'));
  return s;
}

// Each character is replaced on its own, so a CR LF pair leaves two blanks.
QString TXTavoStrUtils::RipulisciMemo(const QString& testo) {
  QString s = testo;
  s.replace(QLatin1Char('\r'), QLatin1Char(' '));
  s.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return s;
}

QDate TXTavoStrUtils::ConvertiStringaAData(const QString& testo) {
  // Empty text is a null date and not an error.
  if (testo.isEmpty()) return {};
  if (testo.size() < 8) throw XException(QStringLiteral("'") + testo + QStringLiteral("' non è una data valida"));
  const int y = digitsOf(testo, 0, 4, testo);
  const int m = digitsOf(testo, 4, 2, testo);
  // The day is read from the end of the text: "20240315" gives 2024, 03 and 15.
  const int d = digitsOf(testo, testo.size() - 2, 2, testo);
  return makeDate(y, m, d, testo);
}

// Only format 1 is day first, as in "15/03/2024"; any other number takes the year-first reading.
QDate TXTavoStrUtils::ConvertiStringaADataFormat(const QString& testo, int formato) {
  if (testo.isEmpty()) return {};
  if (formato != 1) return ConvertiStringaAData(testo);
  if (testo.size() < 10) throw XException(QStringLiteral("'") + testo + QStringLiteral("' non è una data valida"));
  const int d = digitsOf(testo, 0, 2, testo);
  // Position 3 steps over the separator, which may be any character.
  const int m = digitsOf(testo, 3, 2, testo);
  const int y = digitsOf(testo, testo.size() - 4, 4, testo);
  return makeDate(y, m, d, testo);
}

// Reads a whole number with implied decimals: "12345" with 2 decimals is 123.45. Text that is not
// a whole number gives 0 without an error.
long double TXTavoStrUtils::ConvertiStringaADecimal(const QString& testo, int decimali) {
  bool ok = false;
  const qlonglong n = testo.trimmed().toLongLong(&ok);
  if (!ok) return 0;
  DecimalValue dv;
  dv.negative = n < 0;
  // Adding 1 before the sign change keeps the lowest 64-bit value from overflowing; for -5 it
  // gives 4, then 5.
  dv.digits = n < 0 ? static_cast<std::uint64_t>(-(n + 1)) + 1 : static_cast<std::uint64_t>(n);
  dv.exponent = -decimali;
  return longDoubleFromDecimal(dv);
}

QString TXTavoStrUtils::ConvertiTimeAStringa(int tipo, const QDateTime& valore) {
  const QDateTime v = notAboveZero(valore) ? DataZero() : valore;
  switch (tipo) {
    case 0: return formatMask(QStringLiteral("hhnnss"), v);
    case 1: return formatMask(QStringLiteral("hh.nn.ss"), v);
    default: return v.time().toString(QStringLiteral("HH:mm:ss"));
  }
}

QString TXTavoStrUtils::ConvertiDataAStringa(int tipo, const QDateTime& valore) {
  // "No date" is written as day zero and not as blanks: type 0 gives "30121899".
  const QDateTime v = notAboveZero(valore) ? DataZero() : valore;
  const QString mask = dateMask(tipo);
  return mask.isEmpty() ? defaultDateTime(v) : formatMask(mask, v);
}

// Here "no date" becomes the current moment, put in before the call so that day zero is not used.
QString TXTavoStrUtils::ConvertiDataTimeAStringa(int tipo, const QDateTime& valore) {
  return ConvertiDataAStringa(tipo, notAboveZero(valore) ? QDateTime::currentDateTime() : valore);
}

// The value is rounded as a whole before it is cut into integer and decimal
// digits, so that a fraction rounding up to 1 carries into the integer part
// (12.999 at 2 decimals is 13.00, not 12.00).
QString TXTavoStrUtils::CompletaDecimal(int lunghezza, int decimali, long double valore) {
  const int dec = decimali < 0 ? 0 : decimali;
  const DecimalValue rounded = roundDecimal(decimalFromLongDouble(KRound(dec, valore)), dec);
  std::string intPart, fracPart;
  decimalDigits(rounded, intPart, fracPart);
  // Padded or cut to exactly `dec` digits, as no decimal separator is written and the reader must
  // count places from the end.
  QString frac = QString::fromStdString(fracPart).leftJustified(dec, QLatin1Char('0'), true);
  QString whole = intPart.empty() ? QStringLiteral("0") : QString::fromStdString(intPart);
  // A value that rounds to zero loses its sign, so -0.001 at 2 decimals has no "-".
  const bool negative = rounded.negative && !rounded.isZero();
  // The sign takes one of the places: in 8 characters with 2 decimals, 12.5 is "00001250" and
  // -12.5 is "-0001250". A number too long for the width is not cut and makes the result longer.
  const int width = lunghezza - dec - (negative ? 1 : 0);
  whole = whole.rightJustified(width, QLatin1Char('0'));
  return (negative ? QStringLiteral("-") : QString()) + whole + frac;
}

// Gives exactly `lunghezza` characters: with 5, "ABC" gets two blanks and "ABCDEFG" becomes
// "ABCDE".
QString TXTavoStrUtils::CompletaStringa(const QString& testo, int lunghezza) {
  if (lunghezza <= 0) return {};
  return testo.leftJustified(lunghezza, QLatin1Char(' '), true);
}

// Rounding to six decimals first removes binary noise: 1.00499999999 becomes 1.005 before the
// second rounding looks at it. A negative scale counts as 0.
long double TXTavoStrUtils::KRound(int scala, long double valore) {
  return roundThroughDecimal(roundThroughDecimal(valore, 6), scala < 0 ? 0 : scala);
}

// Removes one pair of asterisks, and only when both ends have one; "*" and "**" give empty text.
QString TXTavoStrUtils::PulisciBarCode(const QString& testo) {
  if (!testo.isEmpty() && testo.startsWith(QLatin1Char('*')) && testo.endsWith(QLatin1Char('*'))) {
    return testo.size() <= 2 ? QString() : testo.mid(1, testo.size() - 2);
  }
  return testo;
}

QString TXTavoStrUtils::GetGUID() { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper(); }

// A missing folder gives an empty list, not an error. Hidden files are included.
QStringList TXTavoStrUtils::GetListaFileCartella(const QString& cartella, const QString& maschera, bool sottoCartelle) {
  QStringList out;
  const QString folder = QString(cartella).replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (folder.isEmpty() || !QDir(folder).exists()) return out;
  const QString mask = maschera.isEmpty() ? QStringLiteral("*") : maschera;
  QDirIterator it(folder, {mask}, QDir::Files | QDir::Hidden,
                  sottoCartelle ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
  while (it.hasNext()) out << it.next();
  // The directory iterator promises no order; sorting makes the result repeatable.
  out.sort();
  return out;
}

QByteArray TXTavoStrUtils::FileToByteArray(const QString& nomeFile) {
  QFile f(QString(nomeFile).replace(QLatin1Char('\\'), QLatin1Char('/')));
  if (!f.open(QIODevice::ReadOnly)) throw XException(QStringLiteral("Impossibile aprire il file ") + nomeFile);
  QByteArray out;
  while (!f.atEnd()) {
    const QByteArray block = f.read(1024);
    // An empty block alone is no failure; only together with an error state does it raise, so a
    // partial content is not returned as the whole file.
    if (block.isEmpty() && f.error() != QFileDevice::NoError) {
      throw XException(QStringLiteral("Errore in lettura del file ") + nomeFile);
    }
    out += block;
  }
  return out;
}

// Minutes become the two decimals, not a fraction of an hour: 8:30 is 8.30 and not 8.5. Such
// values can be compared, but subtracting them does not give a duration.
double TXTavoStrUtils::OraMinuti(const QTime& ora) { return ora.hour() + ora.minute() / 100.0; }

double TXTavoStrUtils::GetOraMinutiCorrente() { return OraMinuti(QTime::currentTime()); }
