/*
 * Gives a module's datasets their company connection. Lookup and Client create tables as children
 * of the module without connecting them; BindDatasets later finds them through module->children()
 * and connects those that are still closed, so an open dataset keeps the connection it has.
 */
#include "erp/base/ModuleConnection.h"

#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XlkTable.h"

#include <QObject>

namespace moduleconnection {

namespace {
// Null when neither connection exists: Resolve raises on it, while BindDatasets hands it on to the
// datasets.
TXDatabase* CompanyOr(TXDatabase* given) {
  return given ? given : BRVSession().GetDatabaseByName(QStringLiteral("GlobalDatabase"));
}
}  // namespace

TXDatabase& Resolve(TXDatabase* given) {
  TXDatabase* db = CompanyOr(given);
  if (!db) throw XException(QStringLiteral("Connessione al database della ditta (GlobalDatabase) non trovata!"));
  return *db;
}

void BindDatasets(QObject* module, TXDatabase* given) {
  TXDatabase* target = CompanyOr(given);
  // Direct children only; a dataset nested under another child is not reached.
  for (QObject* child : module->children()) {
    if (auto* lk = dynamic_cast<TXlkTable*>(child)) {
      if (!lk->Active()) lk->SetSQLConnection(target);
    } else if (auto* ct = dynamic_cast<TXClientTable*>(child)) {
      if (!ct->Active()) ct->SetDBConnection(target);
    }
  }
}

TXlkTable* Lookup(QObject* module, const char* name, const char* table) {
  auto* lk = new TXlkTable(module);
  lk->SetName(QString::fromLatin1(name));
  lk->SetTableName(QString::fromLatin1(table));
  return lk;
}

TXClientTable* Client(QObject* module, const char* name, const char* table, const char* emptyWhere) {
  auto* t = new TXClientTable(module);
  t->SetName(QString::fromLatin1(name));
  t->SetXTableName(QString::fromLatin1(table));
  t->SetXWhereVuoto(QString::fromLatin1(emptyWhere));
  return t;
}

}  // namespace moduleconnection
