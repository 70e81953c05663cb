#pragma once
// Reading and binding values of the base rules' statements: the forms the
// servers answer (SQLite text dates, doubles for decimals) turned into day
// numbers and amounts, day numbers bound as dates, and the fields of a
// dataset's current record read with a default when missing.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

#include "erp/base/BusinessRecords.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XFieldReads.h"

class TDataSet;
class TXField;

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
// A decimal as the server's number text ("1234.5").
QString DecimalText(long double v);

inline QString TextOf(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }
inline int IntOf(const QVariant& v) { return v.isNull() ? 0 : v.toInt(); }

// The day of a field of a dataset's current record; a missing or null field
// reads day 0 (texts and integers: framework/data/XFieldReads.h).
DayNumber FieldDay(TDataSet* ds, const QString& name);
DayNumber FieldDay(const TXField* f);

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
// The first row of a statement by position (PostgreSQL answers column names
// in lower case), or none.
std::optional<QVariantList> FirstRowValues(TXDatabase& db, const QString& sql, const QVariantMap& params = {});
// Every row of a statement.
QList<SqlRow> AllRows(TXDatabase& db, const QString& sql, const QVariantMap& params = {});
// The same read through the connection's own statements, kept prepared
// between calls (a read repeated row after row): values in the forms those
// give (integers as qlonglong, decimals as long double, dates as QDateTime).
QList<SqlRow> AllRowsTyped(TXDatabase& db, const QString& sql, const QVariantMap& params = {});
// The same for one caller running one text (the very same string) again and
// again: its statement found through `place`, the values in the order of
// the text's marks (each name used once).
QList<SqlRow> AllRowsTyped(TXDatabase& db, const QString& sql, QVariantList values, TXDatabase::KeptPlace& place);

// A read whose failure gives a plain answer: run under a savepoint when a
// transaction is open, so that on PostgreSQL the caller's next statement does
// not meet an aborted transaction. `onError` when the read raised.
template <class T, class Read>
T AnswerIgnoringErrors(TXDatabase& db, T onError, Read&& read, QString* error = nullptr) {
  T answer = onError;
  if (!db.RunIgnoringErrors([&] { answer = read(); }, error)) return onError;
  return answer;
}

}  // namespace sqlrows
