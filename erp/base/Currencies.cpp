/*
 * Works out which currency the accounts are kept in and converts amounts to and from it, reading
 * the company settings on each call and holding no state of its own. FattoreCambio reduces the
 * date, the fixed euro-area rates and the currency of the fiscal year to one multiplier.
 * ConvertiInDivisaConto multiplies by it and ConvertiDaDivisaConto divides by it, so both
 * directions rest on the same rule. Amounts already in the accounting currency bypass the factor.
 */
#include "erp/base/Currencies.h"

#include <algorithm>
#include <cmath>

#include "erp/base/Amounts.h"

namespace {

// The clamp keeps a negative or oversized setting from driving the search beyond kMaxDiviseUE
// entries.
int euroAreaCurrenciesInUse() { return std::clamp(ApplConfig.MaxDiviseUE, 0, kMaxDiviseUE); }

int fiscalYearsInUse() { return std::clamp(NumEsercizi, 0, kMaxEserciziContabili); }

long double finiteOrZero(long double v) { return std::isfinite(v) ? v : 0; }

}  // namespace

bool IsDivisaEuro(const QString& idDivisa) { return idDivisa == ApplConfig.DivisaEuro; }

bool IsDivisaLire(const QString& idDivisa) { return idDivisa == ApplConfig.DivisaLire; }

bool IsDivisaEstera(const QString& idDivisa, DayNumber data) {
  return data >= kEuroStartDate ? !IsDivisaEuro(idDivisa) : !IsDivisaLire(idDivisa);
}

int IndiceDivisaUE(const QString& idDivisa, DayNumber data) {
  if (data < kEuroStartDate) return -1;
  const int used = euroAreaCurrenciesInUse();
  for (int i = 0; i < used; ++i)
    if (ApplConfig.DiviseUE[static_cast<std::size_t>(i)].Divisa == idDivisa) return i;
  return -1;
}

QString GetDivisaConto(int esercizio) {
  bool euro;
  // With EsercizioEURO at 2002, year 2001 gives the lira and 2002 the euro; at 0 no numbered year
  // is in euro.
  if (esercizio != 0)
    euro = ApplConfig.EsercizioEURO != 0 && esercizio >= ApplConfig.EsercizioEURO;
  else
    euro = ApplConfig.FlMonetaConto;
  return euro ? ApplConfig.DivisaEuro : ApplConfig.DivisaLire;
}

bool IsDivisaConto(const QString& idDivisa, int esercizio) { return idDivisa == GetDivisaConto(esercizio); }

bool EsercizioInEuro(int esercizio, DayNumber data) {
  // A date with a time of day still belongs to its day.
  const DayNumber day = std::trunc(data);
  const int used = fiscalYearsInUse();
  for (int i = 0; i < used; ++i) {
    const TDatiProtCont& year = EserciziContabili[static_cast<std::size_t>(i)];
    const bool isYear = esercizio != 0 && year.Esercizio == esercizio;
    const bool containsDate = data != 0 && year.DataInizio <= day && day <= year.DataFine;
    if (isYear || containsDate) return year.IdDivisa == ApplConfig.DivisaEuro;
  }
  return false;
}

long double FattoreCambio(const QString& idDivisa, long double cambio, DayNumber data) {
  if (data < kEuroStartDate) return cambio;
  const int fixed = IndiceDivisaUE(idDivisa, data);
  const long double f = fixed >= 0 ? ApplConfig.DiviseUE[static_cast<std::size_t>(fixed)].Cambio : cambio;
  if (EsercizioInEuro(0, data)) {
    if (IsDivisaConto(idDivisa, 0)) return f;
    // With 1.25 units per euro the factor is 1 / 1.25 = 0.8, so 100 units become 80 euro.
    if (cambio != 0) return 1 / cambio;
    // No rate given: a euro-area currency converts at its fixed rate, which
    // counts units per euro like any rate, hence its reciprocal.
    return (fixed >= 0 && f != 0) ? 1 / f : 0;
  }
  if (IsDivisaLire(idDivisa) || cambio == 0) return 1;
  // Both rates count units per euro, so the euro cancels out: with CambioEURO at 2000 and a rate
  // of 1.25, one unit is worth 1600 lire.
  return ApplConfig.CambioEURO / cambio;
}

long double ConvertiInDivisaConto(const QString& idDivisa, int decimali, long double importo, long double cambio,
                                  DayNumber data) {
  if (IsDivisaConto(idDivisa, 0)) return finiteOrZero(ArrotondaValore(decimali, importo));
  const long double converted = importo * FattoreCambio(idDivisa, cambio, data);
  if (!std::isfinite(converted)) return 0;
  return ArrotondaValore(decimali, converted);
}

long double ConvertiDaDivisaConto(const QString& idDivisa, int decimali, long double importo, long double cambio,
                                  DayNumber data) {
  if (IsDivisaConto(idDivisa, 0)) return importo;
  const long double factor = FattoreCambio(idDivisa, cambio, data);
  // A zero factor stands for a missing rate; answering 0 here avoids dividing by it.
  if (factor == 0 || !std::isfinite(factor)) return 0;
  const long double converted = importo / factor;
  if (!std::isfinite(converted)) return 0;
  return ArrotondaValore(decimali, converted);
}
