#pragma once
// Small helpers the stock sources share: writes of a field by a literal
// name (the reads are XFieldReads.h's), edit states,
// messages and the stock modules the rules need. A source brings in the
// names it uses with `using stockhelpers::...;` and keeps its own variants
// where a rule differs.

#include <QDate>
#include <QString>
#include <QVariant>
#include <cmath>
#include <exception>

#include "erp/base/Amounts.h"
#include "erp/base/ModuleConnection.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/VatTables.h"
#include "erp/stock/DMI_BClv.h"
#include "erp/stock/DMI_BMag.h"
#include "erp/stock/DMI_BMat.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFieldReads.h"
#include "framework/data/XFields.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

namespace stockhelpers {

// Found by the literal's text (a dataset remembers the field of a literal
// it was asked for): no name is built at each read, row after row.
inline const TXField* Campo(TDataSet* ds, const char* nome) {
  return ds ? ds->FindField(QLatin1StringView(nome)) : nullptr;
}
inline DayNumber Giorno(TDataSet* ds, const char* nome) { return std::floor(sqlrows::FieldDay(Campo(ds, nome))); }

// Writes a field when the dataset has it.
inline void Scrivi(TDataSet* ds, const char* nome, const QVariant& valore) {
  if (TXField* f = ds->FindField(QLatin1StringView(nome))) f->SetValue(valore);
}
// An empty day clears the field.
inline void ScriviGiorno(TDataSet* ds, const char* nome, DayNumber g) {
  TXField* f = ds->FindField(QLatin1StringView(nome));
  if (!f) return;
  if (g == 0)
    f->Clear();
  else
    f->SetAsDateTime(dateTimeFromDayNumber(g));
}
inline void ScriviValore(TDataSet* ds, const char* nome, long double v) {
  if (TXField* f = ds->FindField(QLatin1StringView(nome))) f->SetAsFloat(v);
}
// Adds to a field the row must have, rounded when `decimali` is given.
inline void Somma(TDataSet* ds, const char* nome, long double delta, int decimali = -1) {
  TXField* f = ds->FieldByName(QLatin1StringView(nome));
  const long double v = f->AsFloat() + delta;
  f->SetAsFloat(decimali >= 0 ? ArrotondaValore(decimali, v) : v);
}
// The unit value of a movement row (0 without a quantity).
inline long double ValoreUnitario(TDataSet* mov) {
  const long double q = NumeroCampo(mov, "Quantita");
  return ConfrontaValori(6, q, 0) > 0 ? NumeroCampo(mov, "Valore") / q : 0;
}

inline void InModifica(TDataSet* ds) {
  if (ds->State() != dsEdit && ds->State() != dsInsert) ds->Edit();
}
inline void Annulla(TDataSet* ds) {
  if (ds && ds->Active() && (ds->State() == dsInsert || ds->State() == dsEdit)) ds->Cancel();
}
// Ready for a new row: pending edits dropped, opened when closed.
inline void Pronta(TDataSet* ds) {
  Annulla(ds);
  if (!ds->Active()) ds->Open();
}

inline void Parametro(TXSQLDataSet* ds, const char* nome, const QVariant& valore) {
  TXParam* p = ds->ParamByName(QString::fromLatin1(nome));
  if (!p) throw XException(QStringLiteral("Parametro <%1> non trovato").arg(QString::fromLatin1(nome)));
  p->SetValue(valore);
}

inline int Dec(TFormatoNumero formato) { return FormatiApplicazione().GetDecimali(formato); }
inline int DecPrezzo() { return Dec(fnPrezzoIT); }
inline int DecQuantita() { return Dec(fnQuantita); }
inline bool Zero(long double v, int decimali = 6) { return ConfrontaValori(decimali, v, 0) == 0; }
inline QString TestoQuantita(long double v) { return FormatiApplicazione().FormattaDisplay(fnQuantita, v); }
inline QString DataTesto(DayNumber d) { return dateFromDayNumber(d).toString(QStringLiteral("dd/MM/yyyy")); }

inline void Avviso(const QString& testo) { MostraMessaggio(testo, mtWarning, {mbOK}); }

inline TDMIBMag& Magazzino() {
  if (!DMIBMag) throw XException(QStringLiteral("Modulo DMIBMag non disponibile"));
  return *DMIBMag;
}
inline TDMIBMat& Matricole() {
  if (!DMIBMat) throw XException(QStringLiteral("Modulo delle matricole non disponibile!"));
  return *DMIBMat;
}
inline const TXZT4ConfigSMAT01* Smat() { return ConfigStore().GetSMAT01(); }
inline bool MatricoleGestite() { return Smat()->FlGesMatricole(); }
inline TDMIBClv& Clv() {
  if (!DMIBClv) throw XException(QStringLiteral("Modulo dati DMIBClv non disponibile"));
  return *DMIBClv;
}

// Article load kinds that keep no stock in a warehouse.
inline bool SenzaMagazzino(int tipoCarico) { return (tipoCarico >= 10 && tipoCarico <= 13) || tipoCarico == 20; }

}  // namespace stockhelpers
