#pragma once
// Reading and binding values of the base rules' statements: the forms the
// servers answer (SQLite text dates, doubles for decimals) turned into day
// numbers and amounts, and day numbers bound as dates.

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

#include "erp/base/BusinessRecords.h"

class TXDatabase;

namespace sqlrows {

// An empty text bound as text: a null QString would reach the server as NULL.
QString TextParam(const QString& s);
// A date the server answered (SQLite keeps the stored text form); 0 for null.
DayNumber DayOf(const QVariant& v);
// A decimal the server answered. SQLite keeps decimals as doubles: the
// shortest text that reads back as the stored double is the value written.
long double AmountOf(const QVariant& v);
// The date of a day number at midnight, as bound to a statement.
QDateTime MidnightOf(DayNumber day);

// One row of a statement, columns by name without regard to case.
class SqlRow {
 public:
  SqlRow() = default;
  explicit SqlRow(QVariantMap values);
  QVariant Value(const QString& column) const;
  QString Text(const QString& column) const { return Value(column).toString(); }
  int Int(const QString& column) const { return Value(column).toInt(); }
  long double Amount(const QString& column) const { return AmountOf(Value(column)); }
  DayNumber Day(const QString& column) const { return DayOf(Value(column)); }
  bool IsNull(const QString& column) const { return Value(column).isNull(); }

 private:
  QVariantMap values_;  // upper-cased names
};

// The first row of a statement, or none.
std::optional<SqlRow> FirstRow(TXDatabase& db, const QString& sql, const QVariantMap& params = {});
// Every row of a statement.
QList<SqlRow> AllRows(TXDatabase& db, const QString& sql, const QVariantMap& params = {});

}  // namespace sqlrows
