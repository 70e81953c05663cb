#pragma once
// Key searches of the one-row tables (lookup tables and client tables): the
// condition that finds a row by key values, and the test whether the row in
// hand already matches them.

#include "framework/data/XFields.h"
#include "framework/data/XDialect.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <vector>

// "A;B" as names (blank names dropped).
QStringList XSplitKeyFields(const QString& keyFields);

// What Lookup answers for the dataset's current row: the value of the one
// result field, or the list of the values of "A;B".
QVariant XResultValues(TDataSet& dataSet, const QString& resultFields);

// One value per key field: with one field the whole value (the first element
// when it is a list of one), with several the elements of the list in order
// (missing ones null).
QVariantList XKeyValuesFor(int fieldCount, const QVariant& keyValues);

// Unassigned or null, or an empty text for a text field.
bool XIsEmptyKeyValue(const TXField* field, const QVariant& value);

// The condition of one key field, or empty for a type that has none:
//  - text: "( F IS NULL OR F = '' )" when empty, else "F = " and the quoted text;
//  - numbers: "( F IS NULL )" when empty, else "F = " and the number with "." as
//    decimal point;
//  - dates: "( F IS NULL )" when empty, else "F = " and the date literal.
// A value that is not a number for a numeric key raises.
// `name` is the column as the caller wrote it (a server may fold the field's).
QString XKeyCondition(const XSqlDialect& dialect, const QString& name, const TXField* field, const QVariant& value);

// The value a key binds in place of XKeyCondition's literal: a text that is
// not empty, a whole number of an integer field and, with `dates`, the day of
// a date (for servers that read a bound day in their stored form). False
// when the key keeps its written condition (empty keys, numbers that are not
// whole, floats and decimals, other types, a value the condition refuses).
bool XKeyBoundValue(const TXField* field, const QVariant& value, QVariant& bound, bool dates = false);

// The conditions of every key field joined with " AND " (types without a
// condition are left out).
QString XKeyConditions(const XSqlDialect& dialect, const QStringList& names, const std::vector<TXField*>& fields,
                       const QVariantList& values);

// The dataset's current row holds the key values: dates compare by day
// ("yyyymmdd"), numbers by value, other fields by text (without regard to
// case when asked); a null key matches an empty text.
bool XRowMatchesKeys(const std::vector<TXField*>& fields, const QVariantList& values, bool caseInsensitive);
