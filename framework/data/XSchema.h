#pragma once
// The schema of the tables the system reads and writes, built from their
// dictionary descriptors: one column per descriptor field (type, size and
// decimals), the first unique key ("U;...") as primary key, further unique
// keys as unique indexes and the other keys as plain indexes. Text compares
// without regard to case on every backend (SQL Server's collation, CITEXT on
// PostgreSQL, COLLATE NOCASE on SQLite).
//
// The dictionary folder's "Schema.ini" lists, per logical database
// ("[Ditta]", "[Login]", "[Concentratore]"), the tables built from it; the
// tables of the system scripts (counters, external tables, reservations) are
// not listed there.

#include "framework/data/XDizionario.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

enum class XSchemaBackend { SqlServer, PostgreSQL, SQLite };

// The logical databases of "Schema.ini".
inline const char* kSchemaDitta = "Ditta";
inline const char* kSchemaLogin = "Login";
inline const char* kSchemaConcentratore = "Concentratore";

// The statements that create one table from its descriptor (raises on a
// name that is not a plain identifier or a key field the table lacks).
QStringList SchemaTableDDL(const TXTabellaDef& def, const QString& table, XSchemaBackend backend);

// The SQL type of a descriptor field on a backend.
QString SchemaColumnType(const TXRigoTabDef& field, XSchemaBackend backend);

// The tables that "Schema.ini" of the standard folder lists for a logical
// database, in file order.
QStringList SchemaTableNames(const QString& dictionaryFolder, const QString& logicalDatabase);

// Every statement of a logical database's tables. The descriptors are read
// with their extension files, so that a customer's "UT_" fields get columns.
QStringList SchemaDDL(const DictionaryFolders& folders, const QString& logicalDatabase, XSchemaBackend backend);

// Creates the tables of a logical database on an open connection in one
// transaction; a failed statement rolls everything back and raises.
void CreaSchemaDizionario(QSqlDatabase& db, const DictionaryFolders& folders, const QString& logicalDatabase,
                          XSchemaBackend backend);
