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
  // A year typed with one or two digits falls in the hundred years that
  // start this many years before the current one (0: the current century).
  // One value for the whole process, so a date's century never depends on
  // which part started first.
  int TwoDigitYearWindow = 50;
};

// The one instance, read and changed by the whole process (user-interface
// thread only).
TXFormatSettings& FormatSettings();
// Puts the Italian defaults back (tests, start-up).
void ResetFormatSettings();

// The full year of a year typed with one or two digits, after
// FormatSettings().TwoDigitYearWindow and the current year (given for tests).
int ExpandTwoDigitYear(int year, int currentYear);
int ExpandTwoDigitYear(int year);

// Formats a number with a mask of the classic kind: "0" a digit always shown,
// "#" a digit shown when significant (optional "#" decimals drop trailing
// zeros), "." the place of the decimal separator (the first one counts), ","
// anywhere turns on thousand separators, "E+"/"E-" followed by "0"s an
// exponent (one integer digit), text between single or double quotes and any
// other character copied as it is. Up to three sections "pos;neg;zero": a
// missing or empty one falls back to the first, which then shows negative
// values with a leading "-"; a value that rounds to zero at the section's
// decimals is shown by the zero section (or the first one, without a sign).
// The digits come from the value's 18 significant digits rounded half away
// from zero (XDecimalText.h). An empty mask gives the general form of
// FloatToStr. The separators written are those of FormatSettings().
QString FormatFloat(const QString& format, long double value);
// The same with the separators given, whatever FormatSettings() holds (the
// display masks of the number formats always show Italian separators).
QString FormatFloat(const QString& format, long double value, QChar decimalSeparator, QChar thousandSeparator);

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
