/*
 * Runs SQL reads and turns their rows and values into the types the rules work with. FirstRow,
 * FirstRowValues and AllRows go through KeptRows, which can answer from a batch run's memory
 * without touching the database. The AllRowsTyped functions skip that memory: they borrow a
 * prepared statement from the connection, bind, execute, read to the end and give it back. In the
 * conversions null becomes 0, so a caller cannot tell a null amount from a zero one.
 */
#include "erp/base/SqlRowReader.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <charconv>
#include <cmath>
#include <functional>
#include <memory>

#include "framework/data/XDBClient.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XDecimalText.h"
#include "framework/data/XLettureCorsa.h"
#include "framework/data/XFields.h"
#include "framework/data/XSQLStatement.h"

namespace sqlrows {

// Qt binds a null string as SQL NULL, and a comparison with NULL matches no row; an empty string
// that is not null stays a text.
QString TextParam(const QString& s) { return s.isNull() ? QString(QLatin1String("")) : s; }

DayNumber DayOf(const QVariant& v) {
  if (v.isNull()) return 0;
  if (v.userType() == QMetaType::QString) {
    const QString s = v.toString();
    // The stored and ISO forms by hand; the general parser only for the rest.
    const QDateTime stored = XParseStoredDateTime(s.trimmed());
    if (stored.isValid()) return dayNumberFromDateTime(stored);
    // QDateTime::fromString must match the whole text, so each precision needs a format of its
    // own. A text that fits none goes on to the ISO form and then to the general conversion below.
    for (const char* format : {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd"}) {
      const QDateTime dt = QDateTime::fromString(s, QString::fromLatin1(format));
      if (dt.isValid()) return dayNumberFromDateTime(dt);
    }
    const QDateTime iso = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (iso.isValid()) return dayNumberFromDateTime(iso);
  }
  if (v.userType() == QMetaType::QDate) return dayNumberFromDate(v.toDate());
  // The other forms (local date texts, day numbers) as the fields read them.
  const QDateTime dt = XVariantToDateTime(v);
  return dt.isValid() ? dayNumberFromDateTime(dt) : 0;
}

long double AmountOf(const QVariant& v) {
  if (v.isNull()) return 0;
  if (v.userType() == QMetaType::Double) {
    char buffer[64];
    // to_chars writes the shortest digits that read back as the same double, so 0.1 is parsed from
    // "0.1" and becomes the long double nearest to it. Widening the double directly would carry
    // its binary error along, about 0.1000000000000000055.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v.toDouble());
    long double value = 0;
    if (ec == std::errc() && parseDecimalText(std::string_view(buffer, std::size_t(end - buffer)), value)) return value;
  }
  return XVariantToFloat(v);
}

// Cuts off the time of day: 45000.75 becomes midnight of day 45000.
QDateTime MidnightOf(DayNumber day) { return dateTimeFromDayNumber(std::trunc(day)); }

QString DecimalText(long double v) { return QString::fromStdString(decimalToText(decimalFromLongDouble(v))); }

DayNumber FieldDay(const TXField* f) {
  if (!f || f->IsNull()) return 0;
  return dayNumberFromDateTime(f->AsDateTime());
}

DayNumber FieldDay(TDataSet* ds, const QString& name) { return FieldDay(ds ? ds->FindField(name) : nullptr); }

SqlRow::SqlRow(QVariantMap values) {
  // Upper-case keys here and in Value make the lookup independent of the case in which the driver
  // returns names. Names that differ only in case share one entry.
  for (auto it = values.cbegin(); it != values.cend(); ++it) values_.insert(it.key().toUpper(), it.value());
}

// A column that is not in the row gives an invalid variant, which counts as null, so DayOf and
// AmountOf answer 0 for it.
QVariant SqlRow::Value(const QString& column) const { return values_.value(column.toUpper()); }

namespace {
QVariantMap ValuesOf(const QSqlQuery& q) {
  QVariantMap values;
  const QSqlRecord rec = q.record();
  // Of two columns with the same name only the later value remains; FirstRowValues keeps both, by
  // position.
  for (int i = 0; i < rec.count(); ++i) values.insert(rec.fieldName(i), q.value(i));
  return values;
}

// The rows of a read, from a batch run's memory when it keeps them
// (XLettureCorsa), else from the statement: each row as `read` gives it.
QVariantList KeptRows(TXDatabase& db, char kind, const QString& sql, const QVariantMap& params, bool firstOnly,
                      const std::function<QVariant(const QSqlQuery&)>& read) {
  XLettureCorsa* kept = db.LettureCorsa();
  QString key;
  if (kept && kept->DaRicordare(sql)) {
    // The kind keeps apart reads of the same statement and parameters whose results differ in
    // form: 'f' one row by name, 'v' one row by position, 'a' all rows.
    key = XLettureCorsa::Chiave(kind, sql, params);
    // The test is on the pointer, so a remembered read without rows also counts as found and is
    // not run again.
    if (const QVariant* v = kept->Trova(key)) return v->toList();
  }
  QVariantList rows;
  db.WithStatement(sql, params, [&](QSqlQuery& q) {
    while (q.next()) {
      rows.append(read(q));
      if (firstOnly) break;
    }
  });
  // An empty key means the read is not to be remembered. The memory is asked for again because it
  // may have gone while the statement ran.
  if (!key.isEmpty() && (kept = db.LettureCorsa())) kept->Ricorda(key, rows);
  return rows;
}
}  // namespace

// Through the connection's statement cache: prepared once, re-bound at each call.
std::optional<SqlRow> FirstRow(TXDatabase& db, const QString& sql, const QVariantMap& params) {
  const QVariantList rows = KeptRows(db, 'f', sql, params, true, [](const QSqlQuery& q) { return ValuesOf(q); });
  if (rows.isEmpty()) return std::nullopt;
  return SqlRow(rows.front().toMap());
}

std::optional<QVariantList> FirstRowValues(TXDatabase& db, const QString& sql, const QVariantMap& params) {
  const QVariantList rows = KeptRows(db, 'v', sql, params, true, [](const QSqlQuery& q) {
    QVariantList values;
    const int n = q.record().count();
    for (int i = 0; i < n; ++i) values << q.value(i);
    return QVariant(values);
  });
  if (rows.isEmpty()) return std::nullopt;
  return rows.front().toList();
}

QList<SqlRow> AllRows(TXDatabase& db, const QString& sql, const QVariantMap& params) {
  const QVariantList kept = KeptRows(db, 'a', sql, params, false, [](const QSqlQuery& q) { return ValuesOf(q); });
  QList<SqlRow> rows;
  rows.reserve(kept.size());
  for (const QVariant& r : kept) rows.append(SqlRow(r.toMap()));
  return rows;
}

namespace {

// Expects a statement already executed, and reads it to its end.
QList<SqlRow> RowsOf(XSqlStatement& statement) {
  QList<SqlRow> rows;
  const std::vector<XColumnInfo>& columns = statement.Columns();
  while (statement.Next()) {
    QVariantMap row;
    for (int i = 0; i < int(columns.size()); ++i) row.insert(columns[size_t(i)].name, statement.Value(i));
    rows.append(SqlRow(std::move(row)));
  }
  return rows;
}

}  // namespace

QList<SqlRow> AllRowsTyped(TXDatabase& db, const QString& sql, const QVariantMap& params) {
  // The statement is owned here while it runs, so the connection cannot hand the same one to
  // another read in the meantime.
  std::unique_ptr<XSqlStatement> statement = db.TakeStatement(sql);
  if (!statement) {
    statement = std::make_unique<XSqlStatement>(db);
    statement->Prepare(sql);
  }
  QHash<QString, QVariant> values;
  for (auto it = params.cbegin(); it != params.cend(); ++it) {
    // Parameters may come with or without the colon and in any case: ":Anno" and "Anno" are both
    // bound as "ANNO".
    const QString name = it.key().startsWith(QLatin1Char(':')) ? it.key().mid(1) : it.key();
    values.insert(name.toUpper(), it.value());
  }
  statement->Bind(values);
  statement->Execute();
  QList<SqlRow> rows = RowsOf(*statement);
  // Given back only after all rows are read. If binding, executing or reading raises, the
  // statement is destroyed instead and the next call prepares a new one.
  db.KeepStatement(sql, std::move(statement));
  return rows;
}

QList<SqlRow> AllRowsTyped(TXDatabase& db, const QString& sql, QVariantList values, TXDatabase::KeptPlace& place) {
  std::unique_ptr<XSqlStatement> statement = db.TakeStatement(sql, place);
  if (!statement) {
    statement = std::make_unique<XSqlStatement>(db);
    statement->Prepare(sql);
  }
  // Values are bound by position, so they must come in the order of the statement's parameters.
  statement->BindPositional(std::move(values));
  statement->Execute();
  QList<SqlRow> rows = RowsOf(*statement);
  // Kept under the same text and place it was taken with, so that the next call with that place
  // can find it.
  db.KeepStatement(sql, std::move(statement), place);
  return rows;
}

}  // namespace sqlrows
