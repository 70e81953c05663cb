#pragma once
// Inside the data layer only: small helpers several of its units share.

#include <QString>

class QSqlDatabase;
struct sqlite3;

namespace xdata {

// The line break between the clauses of the statements the layer composes.
inline const QString kCR = QStringLiteral("\r");

// A plain SQL name: a letter or '_', then letters, digits, '_'.
bool IsSqlName(const QString& name);
// Plain names joined by dots ("schema.tabella").
bool IsQualifiedSqlName(const QString& name);

// The SQLite handle of a connection; null on another driver or with none.
sqlite3* SqliteHandle(const QSqlDatabase& connection);

}  // namespace xdata
