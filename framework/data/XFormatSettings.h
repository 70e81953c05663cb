#pragma once
// The process-wide number and date settings. Every number or date text the
// framework writes or reads follows them (Italian by default: "," for
// decimals, "." for thousands, dd/mm/yyyy), never the process's C locale,
// which Qt sets from the environment.

#include <QChar>
#include <QDate>
#include <QString>

struct TXFormatSettings {
  QChar DecimalSeparator = QLatin1Char(',');
  QChar ThousandSeparator = QLatin1Char('.');
  QChar DateSeparator = QLatin1Char('/');
  // Qt date pattern of the short date ("dd/MM/yyyy").
  QString ShortDateFormat = QStringLiteral("dd/MM/yyyy");
};

// The one instance, read and changed by the whole process (user-interface
// thread only).
TXFormatSettings& FormatSettings();
// Puts the Italian defaults back (tests, start-up).
void ResetFormatSettings();

// Formats a number with a mask of the classic kind: "0" a digit always shown,
// "#" a digit shown when significant, "." the decimal separator's place, ","
// anywhere in the integer part turns on thousand separators, "E+"/"E-" an
// exponent, texts between quotes copied, up to three sections "pos;neg;zero".
// The separators written are those of FormatSettings(). An empty mask gives
// FloatToStr. Halves round away from zero on the value's 18 significant digits.
QString FormatFloat(const QString& format, long double value);

// The shortest general form with at most 15 significant digits ("1,5", "1E20").
QString FloatToStr(long double value);

// Reads a number written with FormatSettings().DecimalSeparator: optional
// blanks around, sign, digits, separator, digits, exponent. No thousand
// separators. False when the text is not such a number.
bool TryStrToFloat(const QString& text, long double& value);
long double StrToFloatDef(const QString& text, long double fallback);

// Reads an integer the way the dictionary does: optional blanks, sign,
// decimal digits, or "$"/"0x" hexadecimal. False when it is not one.
bool TryStrToInt(const QString& text, int& value);
int StrToIntDef(const QString& text, int fallback);

// The short date text and its reading, after FormatSettings().
QString DateToStr(const QDate& date);
QDate StrToDate(const QString& text);  // invalid date when unreadable
