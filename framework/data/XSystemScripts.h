#pragma once
// The system scripts of a company database (Contatori, ElencoView, the
// reservation store and the shipped procedures), one set per backend, kept in
// sql/<backend>/ and built into the library.

#include "framework/data/XDatabase.h"

#include <QString>
#include <QStringList>

// The statements (SQL Server: the batches) of the company script of a kind;
// empty for kinds without one.
QStringList ScriptSistema(TTipoDataBase kind);

// The counters file of an SQLite company database.
QStringList ScriptContatoriSQLite();

// Runs the company script on a connected database: PostgreSQL in the
// connection's schema, SQLite in the file and in its counters file.
void ApplicaScriptSistema(TXDatabase& db);

// The views of a company database, which stand on the dictionary's tables:
// run after CreaSchemaDizionario.
QStringList ScriptViste(TTipoDataBase kind);
void ApplicaScriptViste(TXDatabase& db);

// Runs every ".sql" file of a folder, in the order of the file names, in one
// transaction on the connection (statements split as SplitScript does for
// the connection's kind, each through ExecSQL). A failed statement rolls
// everything back and raises with the file's name. The counters of the
// tables written into are then moved past their highest key. Answers the
// number of statements run.
int ApplicaCartellaSQL(TXDatabase& db, const QString& folder);

// Splits a script into statements: SQL Server at lines holding only GO,
// the others at a ";" that ends a line outside a dollar-quoted body.
QStringList SplitScript(const QString& script, TTipoDataBase kind);
