/*
 * Builds and runs the statement that holds one protocol row for the caller's transaction, in the
 * form each kind of database understands. The dataset overload looks up its connection and hands
 * over to the database overload, which returns at once outside a transaction and otherwise asks
 * for the statement text and binds the key values. Table and column names go into the SQL as text,
 * so they are checked first; the values travel as parameters.
 */
#include "erp/documents/ProtocolRowLock.h"

#include "framework/data/XDataSet.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XSQLDataSet.h"

#include <QRegularExpression>
#include <QVariantMap>

namespace {

// A qualified name such as dbo.Tabella is refused as well, and so is an empty one.
void CheckIdentifier(const QString& name) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  if (!plain.match(name).hasMatch())
    throw XException(QStringLiteral("Nome non valido per il blocco dei protocolli: '") + name + QStringLiteral("'"));
}

// Columns Esercizio and Serie give "Esercizio = :K0 AND Serie = :K1"; the index ties each marker
// to the value at the same position.
QString KeyCondition(const QStringList& keyColumns) {
  QStringList parts;
  for (int i = 0; i < keyColumns.size(); ++i) {
    CheckIdentifier(keyColumns[i]);
    parts << QStringLiteral("%1 = :K%2").arg(keyColumns[i]).arg(i);
  }
  return parts.join(QStringLiteral(" AND "));
}

}  // namespace

QString TestoBloccoRigaProtocollo(TTipoDataBase kind, const QString& table, const QStringList& keyColumns) {
  CheckIdentifier(table);
  if (keyColumns.isEmpty())
    throw XException(QStringLiteral("Chiave mancante per il blocco dei protocolli di ") + table);
  const QString where = KeyCondition(keyColumns);
  switch (kind) {
    case tdbSQLServer:
      return QStringLiteral("SELECT COUNT(*) FROM %1 WITH (UPDLOCK, ROWLOCK) WHERE %2").arg(table, where);
    case tdbPostgreSQL:
      return QStringLiteral("SELECT %1 FROM %2 WHERE %3 FOR UPDATE").arg(keyColumns.first(), table, where);
    case tdbSQLite:
    case tdbLocale:
      // Writing the key onto itself changes nothing but takes the write lock.
      return QStringLiteral("UPDATE %1 SET %2 = %2 WHERE %3").arg(table, keyColumns.first(), where);
    default:
      throw XException(QStringLiteral("Blocco dei protocolli non disponibile per il database ") +
                       QString::fromLatin1(NomeTipoDataBase(kind)));
  }
}

void BloccaRigaProtocollo(TXDatabase& db, const QString& table, const QStringList& keyColumns,
                          const QVariantList& values) {
  if (!db.InTransaction()) return;
  const QString sql = TestoBloccoRigaProtocollo(db.TipoDataBase(), table, keyColumns);
  QVariantMap params;
  // Past the end of a shorter list value(i) gives an invalid QVariant instead of reading out of
  // range.
  for (int i = 0; i < keyColumns.size(); ++i) params.insert(QStringLiteral("K%1").arg(i), values.value(i));
  try {
    db.ExecSQL(sql, params);
  } catch (const XException& e) {
    throw XException(
        QStringLiteral("Impossibile riservare i protocolli di %1: sono in uso da un'altra sessione. ").arg(table) +
        e.Message());
  }
}

// A null `ds` fails both casts and answers null too.
TXDatabase* ConnessioneDataSet(TDataSet* ds) {
  if (auto* x = dynamic_cast<TXDataSet*>(ds)) return x->Database();
  if (auto* s = dynamic_cast<TXSQLDataSet*>(ds)) return s->SQLConnection();
  return nullptr;
}

void BloccaRigaProtocollo(TDataSet* ds, const QString& table, const QStringList& keyColumns,
                          const QVariantList& values) {
  if (TXDatabase* db = ConnessioneDataSet(ds)) BloccaRigaProtocollo(*db, table, keyColumns, values);
}
