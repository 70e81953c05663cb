#pragma once
// The company connection of a business rules module: the one it was given,
// else the session's "GlobalDatabase".
class QObject;
class TXDatabase;

namespace moduleconnection {

// The module's connection, or the company one; raises when there is neither.
TXDatabase& Resolve(TXDatabase* given);
// Points the module's closed lookups and client tables at that connection.
void BindDatasets(QObject* module, TXDatabase* given);

}  // namespace moduleconnection
