#pragma once
// Small helpers the totals sources share. A source brings in the names it
// uses with `using totalshelpers::...;` and keeps its own variants, under
// names of their own, where a rule differs.

#include <QString>
#include <algorithm>
#include <initializer_list>

#include "erp/base/Amounts.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XErrors.h"

namespace totalshelpers {

inline TXZT4Config& Configurazione() {
  if (!XZT4Config) throw XException(QStringLiteral("Configurazione della ditta non disponibile!"));
  return *XZT4Config;
}

inline bool In(int v, std::initializer_list<int> l) { return std::find(l.begin(), l.end(), v) != l.end(); }

// Two digits, as the numbered fields and lines are named ("01" ... "81").
inline QString NN(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

inline bool Zero(int dec, long double v) { return ConfrontaValori(dec, v, 0) == 0; }

// The dataset is being edited or inserted (none is not).
inline bool InModifica(TDataSet* T) { return T && (T->State() == dsInsert || T->State() == dsEdit); }

}  // namespace totalshelpers
