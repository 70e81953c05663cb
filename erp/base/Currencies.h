#pragma once
// Currency rules: which currency is the accounting currency of a date or a
// fiscal year (the lira before the changeover, the euro after it), the fixed
// rates of the euro-area currencies, and conversions to and from the
// accounting currency. They read the company settings (ApplConfig,
// EserciziContabili) and never raise. Codes are compared exactly.

#include <QString>

#include "erp/base/BusinessRecords.h"

bool IsDivisaEuro(const QString& idDivisa);
bool IsDivisaLire(const QString& idDivisa);

// From 1 January 1999 a currency is foreign when it is not the euro; before,
// when it is not the lira.
bool IsDivisaEstera(const QString& idDivisa, DayNumber data);

// Index of the currency in ApplConfig.DiviseUE, or -1 (always -1 before
// 1 January 1999).
int IndiceDivisaUE(const QString& idDivisa, DayNumber data);

// Whether the currency is the accounting currency of the fiscal year (0: of
// the current setting, FlMonetaConto).
bool IsDivisaConto(const QString& idDivisa, int esercizio);
QString GetDivisaConto(int esercizio);

// Whether the fiscal year (esercizio != 0), or the one containing the date
// (data != 0), keeps its accounts in euro; the first matching row decides.
bool EsercizioInEuro(int esercizio, DayNumber data);

// The factor that turns an amount in the currency into the accounting
// currency; `cambio` counts units of the currency per euro.
long double FattoreCambio(const QString& idDivisa, long double cambio, DayNumber data);

// Amount in the currency -> accounting currency, rounded at n decimals; 0 when
// the computation fails.
long double ConvertiInDivisaConto(const QString& idDivisa, int decimali, long double importo, long double cambio,
                                  DayNumber data);

// Amount in the accounting currency -> the currency, rounded at n decimals
// (the accounting currency itself comes back unchanged); 0 when the
// computation fails.
long double ConvertiDaDivisaConto(const QString& idDivisa, int decimali, long double importo, long double cambio,
                                  DayNumber data);
