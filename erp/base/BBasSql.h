#pragma once
// Small reading helpers of the account and lot rules: one bound statement,
// its first row by position (PostgreSQL answers column names in lower case),
// values of the servers converted to the rules' types.

#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <charconv>
#include <optional>

#include "erp/base/BusinessRecords.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XDecimalText.h"
#include "framework/data/XFields.h"

namespace bbas {

// An empty text bound as text: a null QString would reach the server as NULL.
inline QString TextParam(const QString& s) { return s.isNull() ? QString(QLatin1String("")) : s; }

// The first row of a statement, or none.
inline std::optional<QVariantList> FirstRow(TXDatabase& db, const QString& sql, const QVariantMap& params = {}) {
  QSqlQuery q = db.ExecSQL(sql, params);
  if (!q.next()) return std::nullopt;
  QVariantList row;
  for (int i = 0; i < q.record().count(); ++i) row << q.value(i);
  return row;
}

inline QString TextOf(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }
inline int IntOf(const QVariant& v) { return v.isNull() ? 0 : v.toInt(); }

// A decimal the server answered. SQLite keeps decimals as doubles: the
// shortest text that reads back as the stored double is the value written.
inline long double AmountOf(const QVariant& v) {
  if (v.isNull()) return 0;
  if (v.userType() == QMetaType::Double) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v.toDouble());
    long double value = 0;
    if (ec == std::errc() && parseDecimalText(std::string_view(buffer, std::size_t(end - buffer)), value)) return value;
  }
  return XVariantToFloat(v);
}

// A decimal as the server's number text ("1234.5").
inline QString DecimalText(long double v) { return QString::fromStdString(decimalToText(decimalFromLongDouble(v))); }

// The date of a day number at midnight, as bound to a statement.
inline QDateTime MidnightOf(DayNumber day) { return QDateTime(dateFromDayNumber(day), QTime(0, 0)); }

// Field values of a dataset's current record; a missing field reads empty.
inline QString FieldText(TDataSet* ds, const QString& name) {
  const TXField* f = ds ? ds->FindField(name) : nullptr;
  return f ? f->AsString() : QString();
}
inline int FieldInt(TDataSet* ds, const QString& name) {
  const TXField* f = ds ? ds->FindField(name) : nullptr;
  return f && !f->IsNull() ? f->AsInteger() : 0;
}
inline DayNumber FieldDay(TDataSet* ds, const QString& name) {
  const TXField* f = ds ? ds->FindField(name) : nullptr;
  if (!f || f->IsNull()) return 0;
  return dayNumberFromDateTime(f->AsDateTime());
}

}  // namespace bbas
