#pragma once
// Small helpers the document rules share: the modules and configuration they
// reach, field access by name (a missing field or dataset reads as empty or
// 0) and messages. A source brings in the names it uses with
// `using documenthelpers::...;` and keeps its own variants where a rule
// differs.

#include <QDateTime>
#include <QString>
#include <QVariant>

#include "erp/accounting/DMI_BPCF.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/SqlRowReader.h"
#include "erp/documents/DMI_SBas.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/shell/KMessages.h"

namespace documenthelpers {

inline TDMIBase& Base() {
  if (!DMIBase) throw XException(QStringLiteral("Modulo base non disponibile"));
  return *DMIBase;
}
inline TXZT4Config& Config() {
  if (!XZT4Config) throw XException(QStringLiteral("Configurazione della ditta non disponibile"));
  return *XZT4Config;
}
inline TDMIBbas& Regole() {
  if (!DMIBbas) throw XException(QStringLiteral("Modulo delle regole di base non disponibile"));
  return *DMIBbas;
}
// The same module, named in the message as the row rules name it.
inline TDMIBbas& RegoleBbas() {
  if (!DMIBbas) throw XException(QStringLiteral("Modulo DMIBbas non disponibile"));
  return *DMIBbas;
}
inline TDMISBas& RegoleDocumenti() {
  if (!DMISBas) throw XException(QStringLiteral("Modulo DMISBas non disponibile"));
  return *DMISBas;
}
inline TDMIBPCF& Partite() {
  if (!DMIBPCF) throw XException(QStringLiteral("Modulo delle partite aperte non disponibile"));
  return *DMIBPCF;
}

inline void Informa(const QString& testo) { MostraMessaggio(testo, mtInformation, {mbOK}); }

// Writes a field the dataset must have.
inline void Scrivi(TDataSet* ds, const QString& nome, long double v) { ds->FieldByName(nome)->SetAsFloat(v); }
// The writers below leave out a field the dataset lacks.
inline void ScriviImporto(TDataSet* ds, const char* nome, long double v) {
  if (TXField* f = ds->FindField(QLatin1String(nome))) f->SetAsFloat(v);
}
// A text cut to the field's size.
inline void ScriviTesto(TDataSet* ds, const char* nome, const QString& v) {
  if (TXField* f = ds->FindField(QLatin1String(nome))) f->SetAsString(f->Size() > 0 ? v.left(f->Size()) : v);
}
inline void Imposta(TDataSet* ds, const QString& nome, const QVariant& v) {
  if (TXField* f = ds->FindField(nome)) f->SetAsVariant(v);
}
// Copies a field into `nomeA` (the same name when null) when both exist.
inline void Copia(TDataSet* da, TDataSet* a, const char* nome, const char* nomeA = nullptr) {
  const TXField* f = da->FindField(QLatin1String(nome));
  TXField* t = a->FindField(QLatin1String(nomeA ? nomeA : nome));
  if (f && t) t->SetAsVariant(f->AsVariant());
}

// A day bound to a statement: its date at midnight.
inline QVariant ParametroGiorno(DayNumber d) {
  return sqlrows::MidnightOf(static_cast<DayNumber>(static_cast<long long>(d)));
}

}  // namespace documenthelpers
