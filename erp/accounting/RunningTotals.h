#pragma once
// Running totals (balances, progressives) written so that two sessions adding
// to one row both count: an addition is one upsert of the connection's
// server (SqlSommaInRiga), a reversal one additive UPDATE of an
// existing row. Never read, changed in memory and written back.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>

#include "framework/data/XSommaInRiga.h"

class TDataSet;
class TXDatabase;

namespace runningtotals {

// One row of a totals table and what goes into it.
class TSommaRiga {
 public:
  explicit TSommaRiga(QString tabella) { riga_.tabella = std::move(tabella); }

  TSommaRiga& Chiave(const QString& colonna, const QString& valore);
  TSommaRiga& Chiave(const QString& colonna, int valore);
  // Added to the stored value (a new row takes it as it is).
  TSommaRiga& Somma(const QString& colonna, long double valore);
  TSommaRiga& Somma(const QString& colonna, int valore);
  // Written only when the row is inserted.
  TSommaRiga& SoloNuova(const QString& colonna, const QVariant& valore);
  // Recomputed at each write: `espressione` names the new value of an added
  // column as "{Col}"; `valoreNuovo` is what a new row stores.
  TSommaRiga& Calcolata(const QString& colonna, const QString& espressione, long double valoreNuovo);

  // Adds to the row, inserting it when the key has none.
  void Aggiungi(TXDatabase& db) const;
  // Adds to the row only when it exists (a reversal passes the amounts
  // negated); false when the key has no row.
  bool AggiungiAEsistente(TXDatabase& db) const;

  const XSommaInRiga& Descrizione() const { return riga_; }
  const QVariantMap& Valori() const { return valori_; }

 private:
  XSommaInRiga riga_;
  QVariantMap valori_;
};

// Runs `passo` so that its writes stand or go together: under a savepoint of
// the caller's transaction, or in a transaction of its own. When `passo`
// answers false or raises, everything it wrote is rolled back (the caller's
// transaction stays usable); the exception goes on to the caller. A step
// that writes one statement only needs no savepoint inside the caller's
// transaction (`unaScrittura`): that statement stands or fails alone.
bool TuttoONiente(TXDatabase& db, const std::function<bool()>& passo, bool unaScrittura = false);

// The table and connection a caller's totals dataset stands for: a client
// table's own table and connection, else `tabella` on `db`.
struct TTabellaTotali {
  QString tabella;
  TXDatabase* db = nullptr;
};
TTabellaTotali TabellaDi(TDataSet* ds, const QString& tabella, TXDatabase& db);

// Re-reads a caller's dataset on a row after a rule wrote it, so that it
// shows the stored totals (a client table is opened when closed and
// positioned on the row, another open dataset read again; a lookup is left
// alone).
void RileggiRiga(TDataSet* ds, const QString& campi, const QVariantList& valori);

}  // namespace runningtotals
