#pragma once
// The index list of a database table, read from the server's catalogue
// (the dialect's SqlTableIndexes: SQL Server sysindexes, PostgreSQL
// pg_index, SQLite PRAGMA index_list). The
// primary key comes first (ixPrimary); every index is case-insensitive on SQL
// Server, as its collation is.

#include "framework/data/XDBClient.h"

#include <QString>
#include <vector>

class TXDatabase;

// Empty when the table has none or the catalogue cannot be read (an error
// leaves the list as far as it was read).
std::vector<TIndexDef> XLeggiIndiciTabella(TXDatabase& db, const QString& table);
