#pragma once
// Small helpers the import bodies share: field writes (the reads are
// framework/data/XFieldReads.h), a step under a savepoint of the open
// transaction, an option read straight from the configuration table.

#include "erp/base/CodiciDocumento.h"
#include "framework/data/XTable.Rules.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFieldReads.h"
#include "framework/data/XFields.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace importsupport {

// The document types the device's inventories and restocking requests
// arrive as.
constexpr int kTipoRichiestaReintegro = tipodoc::kRichiestaReintegro;
constexpr int kTipoInventario = tipodoc::kInventario;

// The tables the document import reads for every document and never
// writes, nor do the procedures it calls (master data, causals, VAT codes,
// configuration records): their reads are kept for the run.
QStringList TabelleLetteDaiDocumenti();

// The date-time of a field; invalid when the dataset lacks it or it is null.
QDateTime DataCampo(const TDataSet* ds, const char* nome);

inline bool vuoto(const QString& s) { return s.trimmed().isEmpty(); }

// The free texts a device sends (notes, descriptions, addresses): written
// into the ERP's tables with their trailing blanks (XConservaSpaziFinali).
const QStringList& TestiLiberiDispositivo();

// Field writes: a field the dataset lacks is left alone.
inline void imposta(TDataSet* ds, const QString& nome, const QVariant& valore) {
  if (TXField* f = ds->FindField(nome)) f->SetAsVariant(valore);
}
inline void setCampo(TDataSet* ds, const char* nome, const QVariant& valore) {
  if (TXField* f = ds->FindField(QLatin1String(nome))) f->SetAsVariant(valore);
}
// A text longer than the field is cut to its size.
inline void setTesto(TDataSet* ds, const char* nome, const QString& valore) {
  if (TXField* f = ds->FindField(QLatin1String(nome))) f->SetAsString(f->Size() > 0 ? valore.left(f->Size()) : valore);
}
inline void setImporto(TDataSet* ds, const char* nome, long double valore) {
  if (TXField* f = ds->FindField(QLatin1String(nome))) f->SetAsFloat(valore);
}

// Runs `passo` under a savepoint of the connection's open transaction: on a
// failure everything it did is rolled back to the savepoint and the failure
// raised again; the transaction stays usable. Without a transaction it simply
// runs.
void SottoSavepoint(TXDatabase& db, const QString& nome, const std::function<void()>& passo);
// The same answering instead of raising: true when it went through; on a
// failure false, with its text in `errore` (empty for a silent abort).
bool SottoSavepointEsito(TXDatabase& db, const QString& nome, QString& errore, const std::function<void()>& passo);

// One option of a configuration record read from the table itself (the
// first line of that name, trimmed; empty when missing).
QString OpzioneTabella(TXDatabase& db, const QString& modulo, const QString& numero, const QString& nome);

// Writes a note the device sent into its field; a table without that field
// raises, naming table and field (a note is never dropped in silence).
void ImpostaNota(TDataSet* ds, const QString& campo, const QString& nota);

// Cancels a pending insert or edit of a dataset, ignoring failures.
void AnnullaModifiche(TDataSet* ds);

}  // namespace importsupport
