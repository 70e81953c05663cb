#pragma once
// Small helpers several base sources share: the messages a rule shows (the
// user's text of an error is MessaggioDi of XErrors.h), the company's
// rounding of values and quantities, the session's working date.
// A source brings in the names it uses with `using basehelpers::...;`.

#include <QDate>
#include <QString>
#include <exception>

#include "erp/base/Amounts.h"
#include "erp/base/DMI_Base.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XErrors.h"
#include "framework/shell/KMessages.h"

namespace basehelpers {

inline void Avviso(const QString& testo) { MostraMessaggio(testo, mtWarning, {mbOK}); }
inline void Nota(const QString& testo) { MostraMessaggio(testo, mtInformation, {mbOK}); }

// A value rounded to the company's decimals for values.
inline long double ArrValore(long double v) {
  return ArrotondaValore(FormatiApplicazione().GetDecimali(fnValoreIT), v);
}
inline int DecimaliQuantita() { return FormatiApplicazione().GetDecimali(fnQuantita); }

// The working date of the session (today when none is set).
inline QDate DataLavoro() {
  const QDate d = DatiUtenteCorrente().Data;
  return d.isValid() ? d : QDate::currentDate();
}

}  // namespace basehelpers
