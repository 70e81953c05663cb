#pragma once
// Inside the dataset layer only (XDataSetBase.cpp, XDBClient.cpp): the
// engine's messages and the small helpers both halves use.

#include "framework/data/XErrors.h"

#include <QString>
#include <QStringList>

namespace xdataset {

inline constexpr const char* kNotEditing = "Il dataset non è in modifica o inserimento";
inline constexpr const char* kClosed = "Impossibile eseguire l'operazione su un dataset chiuso";
inline constexpr const char* kOpen = "Impossibile eseguire l'operazione su un dataset aperto";
inline constexpr const char* kReadOnly = "Impossibile modificare un dataset di sola lettura";
inline constexpr const char* kEmpty = "Impossibile eseguire l'operazione su un dataset vuoto";
inline constexpr const char* kNoProvider = "Missing data provider or data packet";
inline constexpr const char* kMustApply = "Must apply updates before refreshing data";

[[noreturn]] inline void Raise(const QString& text) { throw EDBClient(text); }
[[noreturn]] inline void Raise(const char* text) { throw EDBClient(QString::fromUtf8(text)); }

// "A;B; C" -> {"A", "B", "C"}: the field lists of indexes, keys and look-ups.
inline QStringList SplitNames(const QString& names) {
  QStringList out;
  for (const QString& n : names.split(QLatin1Char(';'))) {
    const QString t = n.trimmed();
    if (!t.isEmpty()) out << t;
  }
  return out;
}

}  // namespace xdataset
