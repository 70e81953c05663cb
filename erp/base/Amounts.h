#pragma once
// Comparison and rounding of amounts, prices and quantities: the one
// comparison and the one rounding of every business rule. Values are
// long double and behave like decimals with a given number of decimals:
// round(x, n) writes x with at most 18 significant digits and rounds that
// decimal at n decimals, half away from zero (2.675 -> 2.68, -2.675 -> -2.68).
// None of these routines raises; they allocate nothing.

#include <QString>
#include <vector>

class TKFormati;

// 1 when round(a, n) > round(b, n), 0 when equal, -1 when smaller; n < 0 means 6.
int ConfrontaValori(int decimali, long double a, long double b);

// round(round(x, 7), n): the 7-decimal step absorbs the representation error
// (0.4999999951 -> 0.5 -> 1 at 0 decimals).
long double ArrotondaValore(int decimali, long double valore);

// ArrotondaValore when the flag is set, else the value unchanged.
long double ArrotondaSe(bool flag, int decimali, long double valore);

// Cut toward zero at n decimals; 0 when a step fails.
long double TroncaValore(int decimali, long double valore);

// Rounded away from zero at n decimals (2.001 -> 2.01); 0 when a step fails.
long double ArrotondaEccesso(int decimali, long double valore);

// Mode 0 ArrotondaValore, 1 ArrotondaEccesso, -1 TroncaValore, others leave
// values alone. With a step s != 0 the value first becomes s times (x / s
// rounded by mode at 0 decimals); then it is rounded by mode at n decimals.
long double ArrotondaModo(int modo, int decimali, long double valore, long double passo);

// risultato := a * b / 100, rounded at n decimals; at 0 decimals always away
// from zero (10 % of 1001 is 101).
void CalcolaPercentuale(long double& risultato, int decimali, long double a, long double b);

// Splits a VAT-inclusive amount: the tax is rounded (away from zero at 0
// decimals) and the taxable part takes the rest, so the two add up to the
// amount. A failing division counts as a net amount of 0.
void ScorporoIva(int decimali, long double& imponibile, long double& imposta, long double importo,
                 long double aliquota);

// A row of the currencies table as far as its decimals go.
struct TDecimaliDivisa {
  QString IdDivisa;
  int DecValore = 0;
  int DecPrezzo = 0;
};

// The decimals of a currency's values and prices; false, with both 0, when
// the currency is not in the table. Codes are compared exactly.
bool LeggiDecimaliDivisa(const std::vector<TDecimaliDivisa>& divise, const QString& idDivisa, int& decValore,
                         int& decPrezzo);

// Sets the foreign-currency formats (fnValoreES with the value decimals,
// fnPrezzoES with the price decimals) of `formati`, or of the program's
// formats when null: display "#,##0." and edit "#." followed by as many
// zeros and "#" as decimals; "#,##0" and "#" for none.
void ImpostaFormatiDivisa(TKFormati* formati, int decValore, int decPrezzo);
