#pragma once
// The framework's field class of a column type, which the datasets create
// for a column and which a persistent field of another type of the same
// class adopts at open.

#include "framework/data/XFields.h"

enum class TXFieldClass { Plain, Numeric, String, Memo, DateTime, Boolean };

// Small integer, integer, float, BCD and FMT-BCD numeric; string and wide
// string text; memo and wide memo; date-time and timestamp; Boolean; else
// the plain field.
TXFieldClass GetFieldClass(TFieldType type);

// A persistent field meets its column: a framework field of the column's
// class whose type differs (a number of another size, a wide string, a wide
// memo) takes the column's type instead of failing.
void AdottaTipoColonna(TXField* field, TFieldType columnType);
