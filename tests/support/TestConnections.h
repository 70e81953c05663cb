#pragma once
// TXDatabase connections on a scratch database, for database tests.
//
// A logical database ("ditta", "conc", ...) is, on SQLite, the file
// <folder>/<name>.sqlite and, on PostgreSQL, the schema <name> of the scratch
// database.

#include "framework/data/XDatabase.h"
#include "support/TestBackends.h"

#include <memory>

namespace tavotest {

// Sets kind and parameters of a connection on a logical database of the
// scratch database (not connected). `sqliteKind` is tdbSQLite or tdbLocale.
void ConfigureConnection(TXDatabase& db, const ScratchDatabase& scratch, const QString& logical = "ditta",
                         TTipoDataBase sqliteKind = tdbSQLite);

// Makes the logical database with the system scripts (Contatori, ElencoView,
// reservations and procedures).
void PrepareCompanyDatabase(const ScratchDatabase& scratch, const QString& logical = "ditta");

// A connected connection on a prepared company database.
std::unique_ptr<TXDatabase> OpenCompany(const ScratchDatabase& scratch, const QString& logical = "ditta");

}  // namespace tavotest
