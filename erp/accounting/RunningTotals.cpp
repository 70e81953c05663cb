/*
 * Adds amounts to rows of totals tables in single statements, and groups several such writes so
 * that they stand or fall together. The chained calls of TSommaRiga fill a row description and a
 * map of values under the same column names; Aggiungi and AggiungiAEsistente then turn both into
 * SQL. TuttoONiente wraps the writes, and RileggiRiga brings the caller's dataset up to date
 * afterwards.
 */
#include "erp/accounting/RunningTotals.h"

#include <atomic>

#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/SqlRowReader.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XlkTable.h"

namespace runningtotals {

TSommaRiga& TSommaRiga::Chiave(const QString& colonna, const QString& valore) {
  riga_.chiave << colonna;
  valori_.insert(colonna, sqlrows::TextParam(valore));
  return *this;
}
TSommaRiga& TSommaRiga::Chiave(const QString& colonna, int valore) {
  riga_.chiave << colonna;
  valori_.insert(colonna, valore);
  return *this;
}
TSommaRiga& TSommaRiga::Somma(const QString& colonna, long double valore) {
  riga_.somme << colonna;
  valori_.insert(colonna, sqlrows::DecimalText(valore));
  return *this;
}
TSommaRiga& TSommaRiga::Somma(const QString& colonna, int valore) {
  riga_.somme << colonna;
  valori_.insert(colonna, valore);
  return *this;
}
// Text passes through TextParam as the keys do; other types are bound as they come.
TSommaRiga& TSommaRiga::SoloNuova(const QString& colonna, const QVariant& valore) {
  riga_.soloNuova << colonna;
  valori_.insert(colonna,
                 valore.typeId() == QMetaType::QString ? QVariant(sqlrows::TextParam(valore.toString())) : valore);
  return *this;
}
TSommaRiga& TSommaRiga::Calcolata(const QString& colonna, const QString& espressione, long double valoreNuovo) {
  riga_.calcolate << qMakePair(colonna, espressione);
  valori_.insert(colonna, sqlrows::DecimalText(valoreNuovo));
  return *this;
}

void TSommaRiga::Aggiungi(TXDatabase& db) const {
  db.WithStatement(SqlSommaInRiga(db.TipoDataBase(), riga_), valori_, [](QSqlQuery&) {});
}

bool TSommaRiga::AggiungiAEsistente(TXDatabase& db) const {
  QVariantMap p;
  // Only the keys and the added amounts are bound here; the values given through SoloNuova and
  // Calcolata are left out.
  for (const QString& c : riga_.chiave + riga_.somme) p.insert(c, valori_.value(c));
  int righe = 0;
  db.WithStatement(SqlSommaInRigaEsistente(riga_), p, [&](QSqlQuery& q) { righe = q.numRowsAffected(); });
  return righe > 0;
}

bool TuttoONiente(TXDatabase& db, const std::function<bool()>& passo, bool unaScrittura) {
  if (!db.InTransaction()) {
    db.StartWriteTransaction();
    bool ok = false;
    try {
      ok = passo();
    } catch (...) {
      // The check covers a step that has already ended the transaction itself before raising.
      if (db.InTransaction()) db.Rollback();
      throw;
    }
    if (ok)
      db.Commit();
    else if (db.InTransaction())
      db.Rollback();
    return ok;
  }
  if (unaScrittura) return passo();
  // The counter gives nested or concurrent calls different savepoint names, such as tot_1 and
  // tot_2.
  static std::atomic<int> serial{0};
  const XSqlDialect& d = db.Dialect();
  const QString nome = QStringLiteral("tot_%1").arg(++serial);
  auto rilascia = [&] {
    const QString sql = d.SqlReleaseSavepoint(nome);
    if (!sql.isEmpty()) db.ExecSQL(sql);
  };
  // Rolling back to a savepoint leaves it defined, so it is released as well.
  auto annulla = [&] {
    db.ExecSQL(d.SqlRollbackToSavepoint(nome));
    rilascia();
  };
  db.ExecSQL(d.SqlSavepoint(nome));
  bool ok = false;
  try {
    ok = passo();
  } catch (...) {
    // A failure of the undo is swallowed so that the caller receives the step's own exception.
    try {
      annulla();
    } catch (...) {
      // the caller's rollback undoes it all the same
    }
    throw;
  }
  if (ok)
    rilascia();
  else
    annulla();
  return ok;
}

TTabellaTotali TabellaDi(TDataSet* ds, const QString& tabella, TXDatabase& db) {
  if (auto* ct = dynamic_cast<TXClientTable*>(ds)) {
    return {ct->XTableName().isEmpty() ? tabella : ct->XTableName(), ct->DBConnection() ? ct->DBConnection() : &db};
  }
  return {tabella, &db};
}

void RileggiRiga(TDataSet* ds, const QString& campi, const QVariantList& valori) {
  if (!ds) return;
  try {
    if (auto* ct = dynamic_cast<TXClientTable*>(ds)) {
      // Locate needs an open table, so a closed one is opened first.
      if (!ct->Active()) ct->Open();
      ct->Locate(campi, valori);
    } else if (dynamic_cast<TXlkTable*>(ds) == nullptr && ds->Active()) {
      RiapriDataSet(ds);
    }
  } catch (const XException&) {
    // only a refresh: the database holds the change
  }
}

}  // namespace runningtotals
