#pragma once
// Small reads and writes of the login database: one statement with bound
// ":Name" parameters, the rows as maps keyed by the upper-cased column name
// (PostgreSQL folds unquoted names to lower case, so names are never compared
// as the server spells them). A text value is never bound as NULL: an
// empty QString is the empty text.

#include <QHash>
#include <QString>
#include <QVariant>
#include <vector>

class TXDatabase;

using XSqlRow = QHash<QString, QVariant>;
using XSqlParams = QHash<QString, QVariant>;  // parameter name (any case) -> value

std::vector<XSqlRow> SelectRows(TXDatabase& db, const QString& sql, const XSqlParams& params = {});

// Runs a statement that returns no rows; answers the rows it changed.
int ExecuteCommand(TXDatabase& db, const QString& sql, const XSqlParams& params = {});

// A value of a row; null when the row lacks the column.
inline QVariant RowValue(const XSqlRow& row, const char* column) {
  return row.value(QString::fromLatin1(column).toUpper());
}
