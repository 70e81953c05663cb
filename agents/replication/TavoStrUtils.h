#pragma once
// Conversions between texts, dates and numbers in the fixed forms of the
// devices' data and the fixed-width exchange formats, and a few file helpers.
// Numbers and dates follow the program's format settings (XFormatSettings.h).
//
// A date-time "not above 0" is an invalid QDateTime or one not after the zero
// date 30/12/1899 00:00:00; a date text that reads as 0 gives a null QDate.

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

class TXTavoStrUtils {
 public:
  TXTavoStrUtils() = delete;

  // The zero date-time of the date arithmetic (30/12/1899 00:00:00).
  static QDateTime DataZero();

  static bool CheckStringaIsValidInteger(const QString& testo);
  // CR -> char 1, LF -> char 2, ";" -> "|".
  static QString CodificaMemo(const QString& testo);
  // char 1 -> CR, char 2 -> LF ("|" stays).
  static QString DeCodificaMemo(const QString& testo);
  // CR and LF become blanks.
  static QString RipulisciMemo(const QString& testo);
  // "yyyymmdd"; empty gives a null date; another form raises.
  static QDate ConvertiStringaAData(const QString& testo);
  // Form 1: "dd?mm?yyyy"; any other form as ConvertiStringaAData.
  static QDate ConvertiStringaADataFormat(const QString& testo, int formato);
  // The integer in the text divided by 10^decimali; 0 when not an integer.
  static long double ConvertiStringaADecimal(const QString& testo, int decimali);
  // Kind 0 "hhnnss", 1 "hh.nn.ss", others the long time form.
  static QString ConvertiTimeAStringa(int tipo, const QDateTime& valore);
  // The masks of the date kinds (0..8, 10..12, 16..18, 28), others the default form.
  static QString ConvertiDataAStringa(int tipo, const QDateTime& valore);
  // As ConvertiDataAStringa, a value not above 0 replaced by now.
  static QString ConvertiDataTimeAStringa(int tipo, const QDateTime& valore);
  // Fixed-width digits with implied decimals: 12.345 (8, 2) -> "00001235".
  static QString CompletaDecimal(int lunghezza, int decimali, long double valore);
  // Padded with blanks on the right, then cut to the length.
  static QString CompletaStringa(const QString& testo, int lunghezza);
  // Six decimals first, then the scale, half away from zero.
  static long double KRound(int scala, long double valore);
  // "*code*" -> "code"; otherwise unchanged.
  static QString PulisciBarCode(const QString& testo);
  // A new GUID in braces: 8-4-4-4-12 upper-case hexadecimal digits.
  static QString GetGUID();
  // The full paths of the files of the folder matching the mask ("*" when
  // empty), with sub-folders when asked; empty on any failure.
  static QStringList GetListaFileCartella(const QString& cartella, const QString& maschera, bool sottoCartelle);
  // The whole file; raises when it cannot be read.
  static QByteArray FileToByteArray(const QString& nomeFile);
  // Hours + minutes/100 of now (14:35 -> 14.35).
  static double GetOraMinutiCorrente();
  // Hours + minutes/100 of a time.
  static double OraMinuti(const QTime& ora);
};
