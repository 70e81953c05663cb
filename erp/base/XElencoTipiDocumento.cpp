/*
 * Fills the two document type lists while they are being built: each constructor reads its whole
 * view, turns every record into an object and hands it to Aggiungi, which files it under its code.
 * An error on the way leaves the constructor by exception, so a partly filled list never reaches a
 * caller. Nothing is read again afterwards.
 */
#include "erp/base/XElencoTipiDocumento.h"

#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XSQLDataSet.h"

namespace {

// A flag is set only by the value 1 (2 and the rest read as false).
bool Flag(const TXSQLDataSet& ds, const char* name) {
  return ds.FieldByName(QLatin1StringView(name))->AsInteger() == 1;
}

}  // namespace

template <class T>
void TXElencoTipiDocumento<T>::Aggiungi(std::unique_ptr<T> tipo, const QString& vista) {
  // Copied first because the pointer is moved away in the next statement, while the error text
  // still needs the code. The emplace keeps an entry already there, so a repeated code raises
  // instead of replacing it.
  const int codice = tipo->FlTipoDocumento;
  if (!FDizionario.emplace(codice, std::move(tipo)).second) {
    throw XException(QStringLiteral("Tipo documento %1 presente più volte nella vista %2!").arg(codice).arg(vista));
  }
}

TXElencoTipiDocContab::TXElencoTipiDocContab(TXDatabase& db) {
  const QString vista = QStringLiteral("vTipiDocumentoContab");
  TXSQLDataSet ds;
  ds.SetSQLConnection(&db);
  ds.SetCommandText(QStringLiteral("SELECT * FROM ") + vista);
  ds.Open();
  for (; !ds.Eof(); ds.Next()) {
    auto t = std::make_unique<TXTipoDocumentoContab>();
    t->FlTipoDocumento = ds.FieldByName(QStringLiteral("FlTipoDocumento"))->AsInteger();
    t->DsTipoDocumento = ds.FieldByName(QStringLiteral("DsTipoDocumento"))->AsString();
    t->FlFattura = Flag(ds, "FlFattura");
    t->FlNotaCredito = Flag(ds, "FlNotaCredito");
    // A number and not a flag: the view's value replaces the neutral 1 as it stands.
    t->FlSegno = ds.FieldByName(QStringLiteral("FlSegno"))->AsInteger();
    t->FlDifferita = Flag(ds, "FlDifferita");
    t->FlSplitPay = Flag(ds, "FlSplitPay");
    t->FlStorno = Flag(ds, "FlStorno");
    t->FlTrasformaIva = Flag(ds, "FlTrasformaIva");
    Aggiungi(std::move(t), vista);
  }
}

TXElencoTipiDocFatture::TXElencoTipiDocFatture(TXDatabase& db) {
  const QString vista = QStringLiteral("vTipiDocumentoFatture");
  TXSQLDataSet ds;
  ds.SetSQLConnection(&db);
  ds.SetCommandText(QStringLiteral("SELECT * FROM ") + vista);
  ds.Open();
  for (; !ds.Eof(); ds.Next()) {
    auto t = std::make_unique<TXTipoDocumentoFatture>();
    t->FlTipoDocumento = ds.FieldByName(QStringLiteral("FlTipoDocumento"))->AsInteger();
    t->DsTipoDocumento = ds.FieldByName(QStringLiteral("DsTipoDocumento"))->AsString();
    t->FlFattura = Flag(ds, "FlFattura");
    t->FlNotaCredito = Flag(ds, "FlNotaCredito");
    // Only the invoicing view supplies this flag; the accounting type has no such member.
    t->FlNotaDebito = Flag(ds, "FlNotaDebito");
    t->FlSegno = ds.FieldByName(QStringLiteral("FlSegno"))->AsInteger();
    t->FlDifferita = Flag(ds, "FlDifferita");
    Aggiungi(std::move(t), vista);
  }
}

// The body of Aggiungi is visible only in this source, so both instances are generated here. A
// list of another type would need its own line.
template class TXElencoTipiDocumento<TXTipoDocumentoContab>;
template class TXElencoTipiDocumento<TXTipoDocumentoFatture>;
