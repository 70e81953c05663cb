#pragma once
// Small helpers the accounting sources share: the local-currency decimals,
// field writes (by name or by a literal name; a missing field is not
// written; reads are XFieldReads.h's), and the texts of days and quantities. A source brings in
// the names it uses with `using accountinghelpers::...;` and keeps its own
// variants, under names of their own, where a rule differs.

#include <QDate>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include "erp/base/Amounts.h"
#include "erp/base/BusinessRecords.h"
#include "erp/base/SqlRowReader.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XFields.h"

namespace accountinghelpers {

// The decimals of amounts in the local currency.
inline int DecValori() { return FormatiApplicazione().GetDecimali(fnValoreIT); }
// Zero at six decimals, as stored amounts compare.
inline bool Zero(long double v) { return ConfrontaValori(6, v, 0) == 0; }

inline void Apri(TDataSet* ds) {
  if (!ds->Active()) ds->Open();
}

// The field must exist; an empty day clears it.
inline void ScriviData(TDataSet* ds, const QString& campo, DayNumber d) {
  TXField* f = ds->FieldByName(campo);
  if (d > 0)
    f->SetAsDateTime(sqlrows::MidnightOf(d));
  else
    f->Clear();
}

// By a literal name: written only when the dataset has the field.
inline void Imposta(TDataSet* ds, const char* nome, const QVariant& v) {
  if (TXField* f = ds->FindField(QLatin1StringView(nome))) f->SetAsVariant(v);
}
// A text longer than the field is cut to its size.
inline void ImpostaTesto(TDataSet* ds, const char* nome, const QString& v) {
  if (TXField* f = ds->FindField(QLatin1StringView(nome))) f->SetAsString(f->Size() > 0 ? v.left(f->Size()) : v);
}
inline void ImpostaImporto(TDataSet* ds, const char* nome, long double v) {
  if (TXField* f = ds->FindField(QLatin1StringView(nome))) f->SetAsFloat(v);
}
// An empty day clears the field.
inline void ImpostaData(TDataSet* ds, const char* nome, DayNumber d) {
  if (TXField* f = ds->FindField(QLatin1StringView(nome))) {
    if (std::floor(d) <= 0)
      f->Clear();
    else
      f->SetAsDateTime(sqlrows::MidnightOf(d));
  }
}

// A column of a row read by upper-case name.
inline long double Col(const QVariantMap& r, const char* nome) {
  return sqlrows::AmountOf(r.value(QString::fromLatin1(nome).toUpper()));
}
inline QString Testo(const QVariantMap& r, const char* nome) {
  return r.value(QString::fromLatin1(nome).toUpper()).toString().trimmed();
}

// A day as the messages show it.
inline QString DataTesto(DayNumber d) { return dateFromDayNumber(d).toString(QStringLiteral("dd/MM/yyyy")); }
// A quantity as the procedures take it: up to 15 significant digits.
inline QString Quantita(long double q) { return QString::number(double(q), 'g', 15); }

inline const TXZT4ConfigBCGE01* OpzioniBCGE01() { return XZT4Config ? XZT4Config->GetBCGE01() : nullptr; }

}  // namespace accountinghelpers
