/*
 * Turns key values, given as one value or a list, into a search on key fields. XSplitKeyFields and
 * XKeyValuesFor line up names and values by position. From there a key can become SQL text
 * (XKeyConditions), a parameter value (XKeyBoundValue, which declines what it cannot bind exactly)
 * or a test on the record already loaded (XRowMatchesKeys). Missing values count as null
 * throughout, and dates are compared by day.
 */
#include "framework/data/XTable.Keys.h"

#include "framework/data/XDBClient.h"
#include "framework/data/XErrors.h"
#include "framework/data/XSQLText.h"

#include <cmath>

QStringList XSplitKeyFields(const QString& keyFields) {
  QStringList out;
  // Blank parts are dropped, so "Codice; ;Riga;" gives two names.
  for (const QString& part : keyFields.split(QLatin1Char(';'))) {
    const QString name = part.trimmed();
    if (!name.isEmpty()) out << name;
  }
  return out;
}

QVariant XResultValues(TDataSet& dataSet, const QString& resultFields) {
  const QStringList names = XSplitKeyFields(resultFields);
  // One name gives the bare value, not a list of one. No names at all give an empty list.
  if (names.size() == 1) return dataSet.FieldByName(names.first())->Value();
  QVariantList values;
  for (const QString& n : names) values << dataSet.FieldByName(n)->Value();
  return values;
}

QVariantList XKeyValuesFor(int fieldCount, const QVariant& keyValues) {
  QVariantList out;
  const bool isList =
      keyValues.metaType().id() == QMetaType::QVariantList || keyValues.metaType().id() == QMetaType::QStringList;
  // For a single field a list stands for its first element, and an empty list for null.
  if (fieldCount == 1) {
    if (isList) {
      const QVariantList list = keyValues.toList();
      out << (list.isEmpty() ? QVariant() : list.first());
    } else {
      out << keyValues;
    }
    return out;
  }
  const QVariantList list = isList ? keyValues.toList() : QVariantList{keyValues};
  // The result has exactly one value per field: for three fields, the list 1, 2 becomes 1, 2,
  // null, and a lone 7 becomes 7, null, null. Surplus values are dropped.
  for (int i = 0; i < fieldCount; ++i) out << (i < list.size() ? list[i] : QVariant());
  return out;
}

namespace {

// A text column without a declared length (SQLite "TEXT") reads as a memo: still a text key.
bool IsTextKey(TFieldType t) { return t == ftString || t == ftWideString || t == ftMemo || t == ftWideMemo; }
bool IsNumericKey(TFieldType t) {
  switch (t) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
    case ftAutoInc:
    case ftLargeint: return true;
    default: return false;
  }
}
bool IsDateKey(TFieldType t) { return t == ftDate || t == ftDateTime || t == ftTimeStamp; }

bool IsNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

long double KeyNumber(const TXField* field, const QVariant& value) {
  bool ok = false;
  long double n = 0;
  if (value.metaType().id() == QMetaType::QString) {
    ok = XTextToFloat(value.toString(), n);
  } else {
    n = XVariantToFloat(value, &ok);
  }
  // An unreadable number raises an error; taken as 0 it could match a real row whose key is 0.
  if (!ok)
    throw XException(
        QStringLiteral("Il valore \"%1\" non è valido per il campo \"%2\"!").arg(value.toString(), field->FieldName()));
  return n;
}

QString DayText(const QVariant& value) {
  const QDateTime d = XVariantToDateTime(value);
  // The time is left out, so 14:30 and midnight of one day give the same text. The zeros stand for
  // no date and cannot equal a real day.
  return d.isValid() ? d.toString(QStringLiteral("yyyyMMdd")) : QStringLiteral("00000000");
}

}  // namespace

bool XIsEmptyKeyValue(const TXField* field, const QVariant& value) {
  if (IsNull(value)) return true;
  // Empty text counts as no value only on a text field; on a number or date field it goes on to
  // conversion.
  return IsTextKey(field->DataType()) && value.toString().isEmpty();
}

QString XKeyCondition(const XSqlDialect& dialect, const QString& name, const TXField* field, const QVariant& value) {
  const TFieldType type = field->DataType();
  const bool empty = XIsEmptyKeyValue(field, value);
  if (IsTextKey(type)) {
    // A text column may hold either null or an empty text for "no value", so both are searched.
    if (empty) return QStringLiteral("( %1 IS NULL OR %1 = '' )").arg(name);
    return name + QStringLiteral(" = ") + dialect.LetteraleSQLUnicode(value.toString());
  }
  if (IsNumericKey(type)) {
    if (empty) return QStringLiteral("( %1 IS NULL )").arg(name);
    return name + QStringLiteral(" = ") + VirgolaInPunto(XFloatToText(KeyNumber(field, value)));
  }
  if (IsDateKey(type)) {
    if (empty) return QStringLiteral("( %1 IS NULL )").arg(name);
    const QDateTime d = XVariantToDateTime(value);
    if (!d.isValid())
      throw XException(
          QStringLiteral("Il valore \"%1\" non è valido per il campo \"%2\"!").arg(value.toString(), name));
    // Only the day goes into the condition; a time in the key is dropped.
    return name + QStringLiteral(" = ") + dialect.FormatDataSQL(d.date());
  }
  // Other types, such as booleans, give no condition, and XKeyConditions leaves them out.
  return {};
}

bool XKeyBoundValue(const TXField* field, const QVariant& value, QVariant& bound, bool dates) {
  // An empty key needs IS NULL: in SQL a comparison with a null parameter is never true.
  if (XIsEmptyKeyValue(field, value)) return false;
  const TFieldType type = field->DataType();
  if (IsTextKey(type)) {
    bound = value.toString();
    return true;
  }
  if (IsDateKey(type)) {
    if (!dates) return false;
    const QDateTime d = XVariantToDateTime(value);
    if (!d.isValid()) return false;  // the written condition refuses it
    bound = d.date();
    return true;
  }
  // Only the integer types are bound; float, currency and BCD keys are left to the written
  // condition.
  switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint: break;
    default: return false;
  }
  bool ok = false;
  long double n = 0;
  if (value.metaType().id() == QMetaType::QString)
    ok = XTextToFloat(value.toString(), n);
  else
    n = XVariantToFloat(value, &ok);
  // Only whole numbers within the limit pass, so the cast loses nothing and cannot overflow: 12.0
  // is bound as 12, while 12.5 is declined.
  if (!ok || n != std::floor(n) || std::fabs(n) > 9.0e15L) return false;
  bound = static_cast<qlonglong>(n);
  return true;
}

QString XKeyConditions(const XSqlDialect& dialect, const QStringList& names, const std::vector<TXField*>& fields,
                       const QVariantList& values) {
  QStringList parts;
  for (size_t i = 0; i < fields.size(); ++i) {
    // Without a given name the field's own is used. A missing value becomes null and so searches
    // for an empty column.
    const QString name = i < size_t(names.size()) ? names[int(i)] : fields[i]->FieldName();
    const QString c = XKeyCondition(dialect, name, fields[i], i < size_t(values.size()) ? values[int(i)] : QVariant());
    if (!c.isEmpty()) parts << c;
  }
  // When no field gives a condition the result is empty text, not a condition that is true.
  return parts.join(QStringLiteral(" AND "));
}

bool XRowMatchesKeys(const std::vector<TXField*>& fields, const QVariantList& values, bool caseInsensitive) {
  for (size_t i = 0; i < fields.size(); ++i) {
    const TXField* field = fields[i];
    const QVariant key = i < size_t(values.size()) ? values[int(i)] : QVariant();
    if (IsNull(key)) {
      // A null key matches a field that reads as empty text, in line with the two forms
      // XKeyCondition searches.
      if (!field->AsString().isEmpty()) return false;
      continue;
    }
    const TFieldType type = field->DataType();
    if (IsDateKey(type)) {
      // A null field and a key without a valid date both read as zeros, so they match.
      if ((field->IsNull() ? QStringLiteral("00000000") : DayText(field->AsDateTime())) != DayText(key)) return false;
    } else if (IsNumericKey(type)) {
      bool ok = false;
      long double n = 0;
      if (key.metaType().id() == QMetaType::QString)
        ok = XTextToFloat(key.toString(), n);
      else
        n = XVariantToFloat(key, &ok);
      // An unreadable number simply fails to match here, whereas XKeyCondition throws.
      if (!ok) return false;
      // A float column holds a double: the key compares at that precision
      // (0.3 as long double is not the stored 0.3).
      if (type == ftFloat ? double(field->AsFloat()) != double(n) : field->AsFloat() != n) return false;
    } else {
      // Types that are neither dates nor numbers all compare as text, including those for which
      // XKeyCondition gives no condition.
      const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
      if (field->AsString().compare(key.toString(), cs) != 0) return false;
    }
  }
  // With no key fields the loop never runs, and any row matches.
  return true;
}
