/*
 * Creates a module's components and moves them onto one connection. Lookup, Client and Statement
 * make the components, and SetDatabase then walks the module's children to bind them. The
 * connection handed in is only stored, never deleted here, and Database resolves it again at each
 * call.
 */
#include "erp/procedures/ProcedureModule.h"

#include "erp/base/ModuleConnection.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/data/XlkTable.h"

TXProcedureModule::TXProcedureModule(QObject* owner, const QString& nameRuntime) : TXDataModule(owner) {
  setObjectName(nameRuntime);
  SetNameRuntime(nameRuntime);
}

void TXProcedureModule::SetDatabase(TXDatabase* db) {
  database_ = db;
  moduleconnection::BindDatasets(this, db);
  TXDatabase* target = db ? db : BRVSession().GetDatabaseByName(QStringLiteral("GlobalDatabase"));
  for (QObject* child : children()) {
    auto* ds = dynamic_cast<TXSQLDataSet*>(child);
    // Lookup tables pass the first cast too, so they are excluded by name of type; an open dataset
    // keeps the connection it has.
    if (ds && !dynamic_cast<TXlkTable*>(child) && !ds->Active()) ds->SetSQLConnection(target);
  }
}

TXDatabase& TXProcedureModule::Database() const { return moduleconnection::Resolve(database_); }

TXlkTable* TXProcedureModule::Lookup(const char* name, const char* table, bool ottimizza) {
  TXlkTable* lk = moduleconnection::Lookup(this, name, table);
  lk->SetOttimizza(ottimizza);
  return lk;
}

TXClientTable* TXProcedureModule::Client(const char* name, const char* table, const char* empty) {
  return moduleconnection::Client(this, name, table, empty);
}

TXSQLDataSet* TXProcedureModule::Statement(const char* name, const QStringList& lines) {
  auto* ds = new TXSQLDataSet(this);
  ds->SetName(QString::fromLatin1(name));
  if (!lines.isEmpty()) ds->SetCommandText(lines.join(QStringLiteral("\r\n")));
  return ds;
}
