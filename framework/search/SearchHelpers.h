#pragma once
// Small text helpers the search units share.

#include <QString>

namespace search {

// A literal of the sources (UTF-8) as a string.
inline QString Utf8(const char* text) { return QString::fromUtf8(text); }

// A folder with forward slashes and one final slash; empty stays empty.
inline QString Slash(QString folder) {
  folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

}  // namespace search
