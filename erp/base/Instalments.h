#pragma once
// Instalments and due dates of a payment term. CalcolaScadenze reads the
// payment term, its instalment rows, the account and the exclusions and
// hands them to CalcolaDateScadenze, the date engine; RipartisciImportoRate
// spreads a document's amount over the instalments. The totals engine runs
// these for every commercial document.

#include <QString>
#include <array>

#include "erp/base/BusinessRecords.h"

class TDataSet;
class TXQuery;

inline constexpr int kMaxRate = 81;  // size of the intervals, due-dates and amounts tables

// Entry 0: the interval that decides the calendar mode; entry i >= 1: days
// from instalment i - 1 to instalment i.
using TIntervalliRate = std::array<int, kMaxRate>;
// Due dates as day numbers, filled from the first entry.
using TScadenzeRate = std::array<DayNumber, kMaxRate>;
// Instalment amounts, and the percentages of each instalment (a first
// percentage of -1 means none).
using TImportiRate = std::array<long double, kMaxRate>;
using TPercentualiRate = std::array<long double, kMaxRate>;
// Per month, January first: exclusion kind (0 none, 1 whole month, 2 first
// half, 3 second half), exclusion day, control distance (-1 for none).
using TMesiRate = std::array<int, 12>;

// Due dates of the payment term `idPagamento` for a document. The datasets
// are the payment terms (by IdPagamento), the exclusions (by IdEsclusione),
// a query on the company connection for the instalment rows and the chart of
// accounts (by IdContoTp;IdConto). Answers the number of dates written, or
// -1 (after a warning, with `scadenze` untouched) when the term or the
// exclusion is missing. Fewer dates than instalments can come out: the
// entries not written keep what they held and are not counted.
int CalcolaScadenze(TDataSet* lkPagamenti, TDataSet* lkPagamentiEscl, TXQuery* qRateD, TDataSet* lkPianoConti,
                    DayNumber dataDocumento, DayNumber dataAlternativa, const QString& idPagamento,
                    const QString& idEsclusione, const QString& idContoTp, const QString& idConto,
                    TScadenzeRate& scadenze, int modoInizio);

// The date engine: `numRate` due dates from `dataInizio`, `giorni1` days to
// the first one, then the intervals. Commercial months (30 days each) when
// giorni1 and interval 0 are multiples of 30, the start mode is 0 and
// calendar months are not asked; calendar dates otherwise. Answers how many
// dates were written.
int CalcolaDateScadenze(int numRate, int giorni1, DayNumber dataInizio, const TIntervalliRate& intervalli,
                        int giornoFisso, bool fineMese, const TMesiRate& tipiEscl, const TMesiRate& giorniEscl,
                        const TMesiRate& controlli, TScadenzeRate& scadenze, int modoInizio, bool mesiCivili);

// Spreads the amount over `numRate` instalments. Mode 0 spreads taxable plus
// VAT; mode 1 the taxable, then adds the VAT to the first; mode 2 puts the VAT
// alone on the first and spreads the taxable over the others (over all when
// the VAT is 0); any other mode spreads nothing. The first instalment spread
// over takes the rounding remainder, rounded at `decimali`. A single instalment in mode 2 with VAT
// takes the whole amount.
void RipartisciImportoRate(int numRate, int modo, int decimali, long double imponibile, long double iva,
                           const TPercentualiRate& percentuali, TImportiRate& importi);
