#pragma once
// A ledger row (stock levels, parcels, batch balances, project stock) moved
// by one statement that adds to it and answers it, so that two sessions
// posting to one row both count: the server adds to the row it locks, no
// value is read, changed in memory and written back.

#include "framework/data/XDatabase.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class TDataSet;
class TXClientTable;
class TXField;
class XSqlDialect;

namespace stockledger {

// One update text, kept prepared on the connection between rows.
struct Istruzione {
  QString sql;
  TXDatabase::KeptPlace place;
  // Values given by position: the place of each of a text's marks among
  // the names (then the keys) they were worked out for.
  struct Marche {
    const QStringList* nomi = nullptr;
    QString testo;
    std::vector<int> posti;
  };
  Marche marche, marcheSenzaRisposta;
  // SQLite inside a transaction: the same update without its answer, then
  // the row read by its key (made from `sql` at the first such run).
  QString sqlSenzaRisposta, sqlRiga;
  TXDatabase::KeptPlace placeSenzaRisposta, placeRiga;
};

// Update texts by what they were built from (the table, the causal's flags,
// posting or reversal, the server kind): a changed causal gets a text of its
// own, and each stays prepared on its connection.
class Istruzioni {
 public:
  Istruzione& Per(const QString& firma, const std::function<QString()>& testo);

 private:
  std::unordered_map<QString, std::unique_ptr<Istruzione>> map_;
};

// Fields of a dataset by name, found once and kept while the dataset has
// the same fields with the same names (a reopen makes new ones): the
// causal's flags are read row after row.
class CampiPerNome {
 public:
  // The fields of `names` in `ds`, in their order (null for a missing one).
  const std::vector<TXField*>& Di(TDataSet* ds, const char* const* names, size_t count);

 private:
  const TDataSet* ds_ = nullptr;
  const char* const* names_ = nullptr;
  std::vector<TXField*> campiDataset_;  // the dataset's fields when found
  std::vector<TXField*> trovati_;
  std::vector<QString> nomiTrovati_;  // their names when found
};

// The names the key values are bound as: ":XK0", ":XK1", ...
QString ParametroChiave(int i);

// The text of an update of `table` with `sets` as its SET list, on the row
// of the key columns (bound as ParametroChiave), answering the row as it is
// after the update.
QString TestoAggiornamento(const XSqlDialect& dialect, const QString& table, const QString& sets,
                           const QStringList& keyColumns);

// Runs `istruzione` on `tabella`'s connection with `params` (upper-case
// names) and the key; the answered row becomes the located, settled row of
// `tabella`. No row: with `crea`, `tabella` inserts the key and `nuovaRiga`
// (its dictionary's defaults for the rest) and the update runs again; a key
// another connection inserted meanwhile counts as found (the insert runs
// under a savepoint inside a transaction, so PostgreSQL carries on). False
// when there is no row and `crea` is off. Raises on any other failure.
bool Aggiorna(TXClientTable& tabella, Istruzione& istruzione, const QStringList& keyColumns,
              const QVariantList& keyValues, QHash<QString, QVariant> params, bool crea = true,
              const QList<QPair<QString, QVariant>>& nuovaRiga = {});

// The same with the values of `names` (spelled as the text's marks; the
// list itself kept by the caller, the same one at every call) given in
// `values` by position: bound without a look-up by name, row after row.
// With `riga` off the row need not become `tabella`'s: where the update
// does not answer it anyway (SQLite inside a transaction) it is not read
// back, and `tabella` keeps what it held.
bool Aggiorna(TXClientTable& tabella, Istruzione& istruzione, const QStringList& keyColumns,
              const QVariantList& keyValues, const QStringList& names, const QVariantList& values, bool crea = true,
              const QList<QPair<QString, QVariant>>& nuovaRiga = {}, bool riga = true);

// Decimal literal of a causal's factor ("2.0", "-1.0"): a bound value
// multiplied by it is read as a decimal on every server.
QString Fattore(int k);

}  // namespace stockledger
