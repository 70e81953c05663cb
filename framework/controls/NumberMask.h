#pragma once
// Rendering of numbers through the masks of the number formats.
//
// Mask notation: "0" a required digit, "#" an optional digit, "." the place
// of the decimal point (the first one counts), "," anywhere turns on grouping
// by thousands; text in single or double quotes and any other character are
// copied as they are. Up to three sections separated by ";" serve positive,
// negative and zero values; a missing or empty section falls back to the
// first one, which then shows negative values with a leading "-". A value
// that rounds to zero at the section's decimals is shown by the zero section.
// Optional "#" decimals drop trailing zeros. An empty mask gives the general
// form with up to 15 significant digits.
//
// Digits come from the value's 18-digit decimal writing, rounded half away
// from zero; separators are Italian by default and never taken from the
// process locale.

#include <QChar>
#include <QString>

QString formatNumberMask(const QString& mask, long double value, QChar decimalSeparator = QLatin1Char(','),
                         QChar thousandsSeparator = QLatin1Char('.'));
