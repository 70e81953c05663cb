#pragma once
// The company connection of a business rules module: the one it was given,
// else the session's "GlobalDatabase".
class QObject;
class TXClientTable;
class TXDatabase;
class TXlkTable;

namespace moduleconnection {

// The module's connection, or the company one; raises when there is neither.
TXDatabase& Resolve(TXDatabase* given);
// Points the module's closed lookups and client tables at that connection.
void BindDatasets(QObject* module, TXDatabase* given);

// A lookup of the module on a table, by its name.
TXlkTable* Lookup(QObject* module, const char* name, const char* table);
// A client table of the module on a table, by its name, with the condition
// that opens it empty.
TXClientTable* Client(QObject* module, const char* name, const char* table, const char* emptyWhere);

}  // namespace moduleconnection
