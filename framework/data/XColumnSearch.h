#pragma once
// The column of a field among the last open's column definitions, for the
// walks that bind fields to columns in order.

#include <QString>

class TFieldDefs;

// TFieldDefs::IndexOf trying `hint` first (the fields mostly follow the
// columns): taken when it has the name and no column before it has the same
// one (the first of equal names wins, as in IndexOf).
int XColumnOf(const TFieldDefs& defs, const QString& name, int hint);
