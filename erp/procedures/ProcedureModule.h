#pragma once
// The common frame of the production, project and purchasing procedure
// modules: one instance each for the program's life, made through the
// data-module registry at start-up and reached through its global instance.
// Every component works on the company connection (KDBBase) unless the
// module says otherwise; the components are created closed and bound to the
// connection when the module gets one.

#include <QString>
#include <QStringList>

#include "framework/shell/XDataModule.h"

class TXClientTable;
class TXDatabase;
class TXSQLDataSet;
class TXlkTable;

class TXProcedureModule : public TXDataModule {
  Q_OBJECT
 public:
  TXProcedureModule(QObject* owner, const QString& nameRuntime);

  // The connection the components work on (null: the session's company
  // connection "GlobalDatabase").
  void SetDatabase(TXDatabase* db);
  TXDatabase& Database() const;

 protected:
  TXlkTable* Lookup(const char* name, const char* table, bool ottimizza = true);
  TXClientTable* Client(const char* name, const char* table, const char* empty);
  // A statement or work dataset; fixed SQL comes as its lines, joined with a
  // carriage return and line feed as the form stored them.
  TXSQLDataSet* Statement(const char* name, const QStringList& lines = {});

 private:
  TXDatabase* database_ = nullptr;
};
