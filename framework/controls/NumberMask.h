#pragma once
// Rendering of numbers through the masks of the number formats: the masks of
// FormatFloat (framework/data/XFormatSettings.h, where the notation is
// described), with separators given by the caller instead of the process-wide
// settings. Italian by default.

#include <QChar>
#include <QString>

#include "framework/data/XFormatSettings.h"

inline QString formatNumberMask(const QString& mask, long double value, QChar decimalSeparator = QLatin1Char(','),
                                QChar thousandsSeparator = QLatin1Char('.')) {
  return FormatFloat(mask, value, decimalSeparator, thousandsSeparator);
}
