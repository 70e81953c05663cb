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

#include "framework/data/XDatabaseTypes.h"
#include "framework/data/XDizionario.h"

#include <QString>
#include <QStringList>

class TXDatabase;

// The logical databases of "Schema.ini".
inline const char* kSchemaDitta = "Ditta";
inline const char* kSchemaLogin = "Login";
inline const char* kSchemaConcentratore = "Concentratore";
// The empty template of the local work database.
inline const char* kSchemaLocale = "Locale";

// Defaults of a descriptor field that the server fills on insert: the table
// numbers the field itself (an integer; on SQLite the single INTEGER primary
// key), or the field takes the local date and time of the insert.
inline const char* kSchemaIdentityDefault = "IDENTITY";
inline const char* kSchemaNowDefault = "CURRENT_TIMESTAMP";

// The statements that create one table from its descriptor on a kind of
// database (SQL Server, PostgreSQL, SQLite, the local work database); raises
// on a name that is not a plain identifier, a key field the table lacks, or
// another kind.
QStringList SchemaTableDDL(const TXTabellaDef& def, const QString& table, TTipoDataBase kind);

// The SQL type of a descriptor field on a kind of database.
QString SchemaColumnType(const TXRigoTabDef& field, TTipoDataBase kind);

// The tables that "Schema.ini" of the standard folder lists for a logical
// database, in file order.
QStringList SchemaTableNames(const QString& dictionaryFolder, const QString& logicalDatabase);

// Every statement of a logical database's tables. The descriptors are read
// with their extension files, so that a customer's "UT_" fields get columns.
QStringList SchemaDDL(const DictionaryFolders& folders, const QString& logicalDatabase, TTipoDataBase kind);

// Creates the tables of a logical database on a connected connection in one
// transaction; a failed statement rolls everything back and raises. The
// folders default to the connection's own.
void CreaSchemaDizionario(TXDatabase& db, const QString& logicalDatabase);
void CreaSchemaDizionario(TXDatabase& db, const DictionaryFolders& folders, const QString& logicalDatabase);
