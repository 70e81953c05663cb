#pragma once
// Small helpers the procedure sources share: messages, the stock module and
// the company configuration they need, field and parameter access by a
// literal name. A source brings in the names it uses with
// `using procedurehelpers::...;`; a helper whose rule differs keeps a name
// of its own in its source.

#include <QString>
#include <QVariant>
#include <exception>

#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/SqlRowReader.h"
#include "erp/stock/DMI_BMag.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFieldReads.h"
#include "framework/data/XFields.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/shell/KMessages.h"

namespace procedurehelpers {

inline void Avvisa(const QString& testo) { MostraMessaggio(testo, mtWarning, {mbOK}); }
inline void Informa(const QString& testo) { MostraMessaggio(testo, mtInformation, {mbOK}); }

// Drops the pending edit of the dataset, if any, after a failure that is
// already being reported: the caller's row stays as it was.
inline void AnnullaModifica(TDataSet* ds) noexcept {
  IgnoraErrori([&] {
    if (ds && (ds->State() == dsEdit || ds->State() == dsInsert)) ds->Cancel();
  });
}
// Closes a work table on the way out of a failure already being reported.
inline void ChiudiSenzaErrori(TDataSet* ds) noexcept {
  IgnoraErrori([&] { ChiudiClientTable(ds); });
}

inline TDMIBMag& Magazzino() {
  if (!DMIBMag) throw XException(QStringLiteral("Modulo di magazzino non disponibile"));
  return *DMIBMag;
}

inline TXZT4Config& Config() {
  if (!XZT4Config) throw XException(QStringLiteral("Configurazione della ditta non disponibile"));
  return *XZT4Config;
}

inline int DecimaliQuantita() { return FormatiApplicazione().GetDecimali(fnQuantita); }

inline QString N(qint64 k) { return QString::number(k); }

// "dd/mm/yyyy" of the day.
inline QString Ddmmyyyy(DayNumber d) {
  QString s;
  FormattaDataTipo(8, s, d);
  return s;
}

// Field reads: a missing dataset or field reads as empty.
inline TXField* Campo(TDataSet* ds, const char* nome) { return ds ? ds->FindField(QLatin1String(nome)) : nullptr; }
inline QVariant Valore(TDataSet* ds, const char* nome) {
  const TXField* f = Campo(ds, nome);
  return f ? f->Value() : QVariant();
}
// Texts and numbers of fields: TestoCampo, InteroCampo, NumeroCampo
// (framework/data/XFieldReads.h).

// Field writes: a field the dataset lacks (or a missing dataset) is left alone.
inline void Scrivi(TDataSet* ds, const char* nome, const QVariant& v) {
  if (TXField* f = Campo(ds, nome)) f->SetValue(v);
}
inline void ImpostaValore(TDataSet* ds, const char* nome, long double v) {
  if (TXField* f = Campo(ds, nome)) f->SetAsFloat(v);
}

// The parameter of the name.
inline void Param(TXSQLDataSet* ds, const char* nome, const QVariant& v) {
  ds->ParamByName(QString::fromLatin1(nome))->SetValue(v);
}
// Every parameter of the name (a name may occur more than once).
inline void Parametro(TXSQLDataSet* ds, const char* nome, const QVariant& v) {
  for (int i = 0; i < ds->Params().Count(); ++i)
    if (ds->Params()[i]->Name().compare(QLatin1String(nome), Qt::CaseInsensitive) == 0) ds->Params()[i]->SetValue(v);
}

}  // namespace procedurehelpers
