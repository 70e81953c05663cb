/*
 * Rounds, truncates and compares amounts, and builds percentages, the split of tax from a gross
 * amount and currency display formats on top of that. Values are first rounded to seven decimals,
 * which absorbs binary noise before a digit is cut or raised. Comparisons round both sides to a
 * given number of decimals, so amounts are equal when they agree at that precision.
 */
#include "erp/base/Amounts.h"

#include <cmath>
#include <cstdint>

#include "framework/controls/KFormati.h"
#include "framework/data/XDecimalText.h"

namespace {

constexpr int kAbsorbingDecimals = 7;
constexpr int kDefaultCompareDecimals = 6;

// 10^n built by repeated multiplication (exact up to 10^27); a negative n
// gives the reciprocal, which no caller is expected to ask.
long double powerOfTen(int n) {
  long double p = 1.0L;
  for (int i = 0; i < (n < 0 ? -n : n); ++i) p *= 10.0L;
  return n < 0 ? 1.0L / p : p;
}

// y := round(scaled, 7) and its part toward zero as a 64-bit integer; false
// when that integer does not exist.
bool wholePart(long double scaled, long double& y, long double& whole) {
  // A scaled 28.99999999 becomes 29 here; without this step the cast below would cut it to 28.
  y = roundThroughDecimal(scaled, kAbsorbingDecimals);
  // Converting a value outside the 64-bit range is undefined behaviour in C++, so it is refused
  // before the cast.
  if (!std::isfinite(y) || std::fabs(y) >= 9223372036854775807.0L) return false;
  whole = static_cast<long double>(static_cast<std::int64_t>(y));
  return true;
}

}  // namespace

// At two decimals 1.004 and 1.001 are equal, since both round to 1.00. A negative count of
// decimals means six.
int ConfrontaValori(int decimali, long double a, long double b) {
  if (decimali < 0) decimali = kDefaultCompareDecimals;
  const long double ra = roundThroughDecimal(a, decimali);
  const long double rb = roundThroughDecimal(b, decimali);
  if (ra > rb) return 1;
  if (ra < rb) return -1;
  return 0;
}

// The first step can change the outcome of the second: 2.49999999 becomes 2.5 and is then rounded
// from there. Infinities and NaN come back unchanged.
long double ArrotondaValore(int decimali, long double valore) {
  if (!std::isfinite(valore)) return valore;
  // round(round(x, 7), n) on the decimal itself: a decimal of at most 18
  // digits reads back and writes again to the same digits, so the second
  // writing is skipped.
  const DecimalValue seven = roundDecimal(decimalFromLongDouble(valore), kAbsorbingDecimals);
  return longDoubleFromDecimal(roundDecimal(seven, decimali));
}

long double ArrotondaSe(bool flag, int decimali, long double valore) {
  return flag ? ArrotondaValore(decimali, valore) : valore;
}

// Cuts toward zero: at two decimals 1.239 gives 1.23 and -1.239 gives -1.23. A scaled value that
// does not fit the integer gives 0.
long double TroncaValore(int decimali, long double valore) {
  const long double p = powerOfTen(decimali);
  long double y = 0, t = 0;
  if (!wholePart(valore * p, y, t)) return 0;
  const long double result = t / p;
  return std::isfinite(result) ? result : 0;
}

// Goes away from zero: at two decimals 1.231 gives 1.24 and -1.231 gives -1.24.
long double ArrotondaEccesso(int decimali, long double valore) {
  const long double p = powerOfTen(decimali);
  long double y = 0, t = 0;
  if (!wholePart(valore * p, y, t)) return 0;
  // The fraction is tested at six decimals, one fewer than y carries, so 123.0000004 stays 123.
  if (ConfrontaValori(6, y, t) != 0) t += (y >= 0) ? 1 : -1;
  const long double result = t / p;
  return std::isfinite(result) ? result : 0;
}

namespace {

bool knownMode(int modo) { return modo == 0 || modo == 1 || modo == -1; }

long double roundByMode(int modo, int decimali, long double valore) {
  switch (modo) {
    case 0: return ArrotondaValore(decimali, valore);
    case 1: return ArrotondaEccesso(decimali, valore);
    case -1: return TroncaValore(decimali, valore);
    default: return valore;
  }
}

}  // namespace

// The value is first brought to a multiple of passo, then rounded to the decimals in the same
// mode. For 12.3 with step 5, mode 1 gives 2.46, then 3, then 15; modes 0 and -1 give 10. An
// unknown mode returns the value untouched, without the division and multiplication.
long double ArrotondaModo(int modo, int decimali, long double valore, long double passo) {
  long double y = valore;
  if (passo != 0 && knownMode(modo)) y = passo * roundByMode(modo, 0, valore / passo);
  return roundByMode(modo, decimali, y);
}

// Zero decimals round away from zero instead of to the nearest: 10 percent of 101 gives 11, but
// 10.10 at two decimals.
void CalcolaPercentuale(long double& risultato, int decimali, long double a, long double b) {
  const long double v = a * b / 100;
  risultato = decimali != 0 ? ArrotondaValore(decimali, v) : ArrotondaEccesso(0, v);
}

// The tax is rounded and the taxable part is the remainder, so the two add up to the amount. For
// 100 at 22 with two decimals the tax is 18.03 and the taxable part 81.97; with none, 19 and 81.
void ScorporoIva(int decimali, long double& imponibile, long double& imposta, long double importo,
                 long double aliquota) {
  const long double divisor = aliquota + 100;
  long double net = divisor != 0 ? importo * 100 / divisor : 0;
  if (!std::isfinite(net)) net = 0;
  imposta = decimali != 0 ? ArrotondaValore(decimali, importo - net) : ArrotondaEccesso(0, importo - net);
  imponibile = importo - imposta;
}

// The first exact, case-sensitive match wins. When none is found both outputs are 0, so the answer
// must be checked to tell this from a currency without decimals.
bool LeggiDecimaliDivisa(const std::vector<TDecimaliDivisa>& divise, const QString& idDivisa, int& decValore,
                         int& decPrezzo) {
  decValore = 0;
  decPrezzo = 0;
  for (const TDecimaliDivisa& divisa : divise) {
    if (divisa.IdDivisa == idDivisa) {
      decValore = divisa.DecValore;
      decPrezzo = divisa.DecPrezzo;
      return true;
    }
  }
  return false;
}

namespace {

// Two decimals give "#,##0.00" for display and "#.##" for editing. Zero or fewer leave out the
// decimal point.
void setForeignFormat(TKFormati& formati, TFormatoNumero kind, int decimali) {
  formati.SetDecimali(kind, decimali);
  if (decimali > 0) {
    formati.SetDisplay(kind, QStringLiteral("#,##0.") + QString(decimali, QLatin1Char('0')));
    formati.SetEdit(kind, QStringLiteral("#.") + QString(decimali, QLatin1Char('#')));
  } else {
    formati.SetDisplay(kind, QStringLiteral("#,##0"));
    formati.SetEdit(kind, QStringLiteral("#"));
  }
}

}  // namespace

// A null formati changes the application's shared formats, which affects whatever else reads them.
void ImpostaFormatiDivisa(TKFormati* formati, int decValore, int decPrezzo) {
  TKFormati& target = formati ? *formati : FormatiApplicazione();
  setForeignFormat(target, fnValoreES, decValore);
  setForeignFormat(target, fnPrezzoES, decPrezzo);
}
