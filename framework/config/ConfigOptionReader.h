#pragma once
// The rules of a configuration option list (the Name=Value lines of one
// section) and the fixed Italian conversions every configuration value goes
// through: "," decimals, "." thousands, dd/mm/yyyy dates, whatever the
// process locale.
//
// A line's name is the text before its first "="; the value is everything
// after it. Names compare without regard to case; the first line with a name
// counts. A line without "=" has no name. A missing line and an empty value
// both mean "not set".

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

// Splits an Opzioni text into lines (CR LF, CR or LF).
QStringList SplitOptionLines(const QString& text);

// The name of a line, or an empty text when it has no "=".
QString OptionLineName(const QString& line);

// Index of the first line named `name`, or -1.
qsizetype FindOptionLine(const QStringList& lines, QStringView name);

// The value of the first line named `name`, untouched; empty when missing.
QString OptionValue(const QStringList& lines, QStringView name);

// Drops leading and trailing characters up to the blank (control
// characters included), as configuration texts are always trimmed.
QString TrimBlanks(const QString& text);

// A whole decimal number in 32 bits: optional leading blanks, optional sign,
// digits and nothing else.
std::optional<qint32> ParseWholeNumber(const QString& text);

// Italian date and time: d/m/yyyy (or a two-digit year) with an optional
// h:mm[:ss[.zzz]]; the result counts days since 30 December 1899 with the
// time of day as fraction. Empty when the text is not a valid date.
std::optional<double> ParseItalianDateTime(const QString& text);

// The thousands separator becomes the decimal separator, then the text is
// read as an Italian decimal number; a text that does not read gives Default.
long double ConvertiValoreDecimale(const QString& Text, long double Default);

// Reads typed options from one option list, as a record constructor does.
class ConfigOptionReader {
 public:
  explicit ConfigOptionReader(const QStringList& lines);

  // The value text of the first line with that name, untouched.
  QString Raw(QStringView name) const;
  bool Boolean(QStringView name, bool defaultValue) const;
  qint32 Integer(QStringView name, qint32 defaultValue) const;
  long double Decimal(QStringView name, long double defaultValue) const;
  double Date(QStringView name) const;
  // Trimmed text; an empty result becomes `emptyDefault`.
  QString Text(QStringView name, QStringView emptyDefault = {}) const;

 private:
  QHash<QString, QString> values_;  // lower-case name -> value of its first line
};
