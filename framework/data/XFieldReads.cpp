/*
 * Reads fields of a dataset's current record by name, as text, integer or floating number. The
 * tolerant reads work in two steps: a look-up that yields null for no dataset or no field, then a
 * conversion that turns that null into empty text or 0. The Obbligatorio reads bypass both steps
 * and need a non-null dataset. No field pointer is kept between calls.
 */
#include "framework/data/XFieldReads.h"

#include "framework/data/XDataSetBase.h"
#include "framework/data/XFields.h"

namespace {

const TXField* CampoDi(const TDataSet* ds, const QString& nome) { return ds ? ds->FindField(nome) : nullptr; }
// The bytes are taken as Latin-1, one character each, so an accented letter in a UTF-8 literal
// would not match.
const TXField* CampoDi(const TDataSet* ds, const char* nome) {
  return ds ? ds->FindField(QLatin1StringView(nome)) : nullptr;
}

// Unlike the two numeric conversions, this leaves a null value to AsString.
QString TestoDi(const TXField* f) { return f ? f->AsString() : QString(); }
int InteroDi(const TXField* f) { return f && !f->IsNull() ? f->AsInteger() : 0; }
long double NumeroDi(const TXField* f) { return f && !f->IsNull() ? f->AsFloat() : 0; }

}  // namespace

QString TestoCampo(const TDataSet* ds, const QString& nome) { return TestoDi(CampoDi(ds, nome)); }
QString TestoCampo(const TDataSet* ds, const char* nome) { return TestoDi(CampoDi(ds, nome)); }
QString TestoCampoPulito(const TDataSet* ds, const QString& nome) { return TestoCampo(ds, nome).trimmed(); }
QString TestoCampoPulito(const TDataSet* ds, const char* nome) { return TestoCampo(ds, nome).trimmed(); }
QString TestoCampoObbligatorio(const TDataSet* ds, const QString& nome) { return ds->FieldByName(nome)->AsString(); }
QString TestoCampoObbligatorio(const TDataSet* ds, const char* nome) {
  return ds->FieldByName(QLatin1StringView(nome))->AsString();
}
int InteroCampo(const TDataSet* ds, const QString& nome) { return InteroDi(CampoDi(ds, nome)); }
int InteroCampo(const TDataSet* ds, const char* nome) { return InteroDi(CampoDi(ds, nome)); }
int InteroCampoObbligatorio(const TDataSet* ds, const QString& nome) { return ds->FieldByName(nome)->AsInteger(); }
int InteroCampoObbligatorio(const TDataSet* ds, const char* nome) {
  return ds->FieldByName(QLatin1StringView(nome))->AsInteger();
}
long double NumeroCampo(const TDataSet* ds, const QString& nome) { return NumeroDi(CampoDi(ds, nome)); }
long double NumeroCampo(const TDataSet* ds, const char* nome) { return NumeroDi(CampoDi(ds, nome)); }

// Active is tested first, so FindField is not called on a closed dataset.
QString TestoCampoSeAperto(const TDataSet* ds, const QString& nome) {
  return ds && ds->Active() ? TestoCampo(ds, nome) : QString();
}
// InteroCampo cannot serve here, as its 0 hides a missing value: with predefinito 5, a stored 0
// gives 0 but a null gives 5.
int InteroCampoSeAperto(const TDataSet* ds, const QString& nome, int predefinito) {
  const TXField* f = ds && ds->Active() ? ds->FindField(nome) : nullptr;
  return f && !f->IsNull() ? f->AsInteger() : predefinito;
}

long double NumeroCampoObbligatorio(const TDataSet* ds, const QString& nome) {
  return ds->FieldByName(nome)->AsFloat();
}
long double NumeroCampoObbligatorio(const TDataSet* ds, const char* nome) {
  return ds->FieldByName(QLatin1StringView(nome))->AsFloat();
}
long double NumeroCampoNumerico(const TDataSet* ds, const char* nome) {
  const TXField* f = CampoDi(ds, nome);
  return f ? f->AsFloat() : 0;
}
int InteroCampoNumerico(const TDataSet* ds, const char* nome) {
  const TXField* f = CampoDi(ds, nome);
  return f ? f->AsInteger() : 0;
}
