/*
 * Tests names against the plain SQL patterns and reaches the native SQLite handle under a Qt
 * connection.
 */
#include "framework/data/DataHelpers.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

namespace xdata {

bool IsSqlName(const QString& name) {
  static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  return re.match(name).hasMatch();
}

bool IsQualifiedSqlName(const QString& name) {
  static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)*$"));
  return re.match(name).hasMatch();
}

sqlite3* SqliteHandle(const QSqlDatabase& connection) {
  const QVariant h = connection.driver() ? connection.driver()->handle() : QVariant();
  // The type name is compared before the cast because another driver's variant holds another type;
  // the handle still belongs to the connection.
  return h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0 ? *static_cast<sqlite3* const*>(h.constData()) : nullptr;
}

}  // namespace xdata
