#pragma once
// One row written with bound values: the column names and their values in
// order, as the test fixtures set up the rows their case needs.

#include "framework/data/XDatabase.h"

#include <QStringList>
#include <QVariant>
#include <utility>
#include <vector>

namespace tavotest {

inline void InsertRow(TXDatabase& db, const QString& table, const std::vector<std::pair<QString, QVariant>>& values) {
  QStringList names, marks;
  QVariantMap params;
  for (const auto& [n, v] : values) {
    names << n;
    marks << ":" + n;
    params.insert(n, v);
  }
  db.ExecSQL("INSERT INTO " + table + " ( " + names.join(", ") + " ) VALUES ( " + marks.join(", ") + " )", params);
}

}  // namespace tavotest
