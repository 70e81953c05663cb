#pragma once
// Kinds and roles shared by the connection and its dialects.

// The kind of database a connection talks to. Values 0..4 keep their
// historical numbering; PostgreSQL and SQLite are appended. The local work
// database is an SQLite file, but keeps the kind tdbLocale (its own rules:
// in-memory counters, no reservations); an embedded SQLite company, login or
// concentrator database is tdbSQLite.
enum TTipoDataBase {
  tdbSconosciuto = 0,
  tdbLocale = 1,
  tdbSQLServer = 2,
  tdbDB2 = 3,
  tdbOracle = 4,
  tdbPostgreSQL = 5,
  tdbSQLite = 6,
};

enum TTransIsolation { tiDirtyRead, tiReadCommitted, tiRepeatableRead };

// Whether key fields, or all text fields, are written in upper case.
enum TUsoMaiuscole { umNessuno, umSoloChiavi, umTutto };

// The roles of the connection parameters.
enum TTipoParametro { tpServer, tpDatabase, tpUserName, tpPassword };

// Italian name of a kind, for messages.
const char* NomeTipoDataBase(TTipoDataBase kind);
