#pragma once
// Record reservations, counters and the temporary-table lock list.
//
// Reservations live in the company table PrenotazioniRecord and belong to a
// server session: PostgreSQL a backend (pid and start time), SQLite one
// connected life of a TXDatabase in one process (host, pid, process start
// time, session token), SQL Server a process (spid and login time). A
// reservation whose session is gone is taken over by the next request.
//
// On SQLite the shipped procedures are C++ code run on the connection; more
// can be registered by name (RegisterSqliteProcedure).

#include "framework/data/XDatabase.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

// The process-wide count of open instances of each local work table, keyed
// by "DATABASENAME.TABLENAME" in upper case.
class TXLockTmpTable {
 public:
  void AddInstance(const QString& dataBaseName, const QString& tableName);
  void RemoveInstance(const QString& dataBaseName, const QString& tableName);
  int GetInstances(const QString& dataBaseName, const QString& tableName) const;
  // Sets to 0 every count of the database.
  void Clear(const QString& dataBaseName);
  // One line "KEY;count" per key of the database, in the order the keys were
  // first counted; no file when the database has no key.
  void SaveToFile(const QString& dataBaseName, const QString& fileName) const;

 private:
  static QString key(const QString& dataBaseName, const QString& tableName);
  QStringList order_;
  QHash<QString, int> counts_;
};

TXLockTmpTable& LockTmpTable();

// A procedure of SQLite connections: text arguments in, rows out.
using XSqliteProcedure = std::function<XProcedureResult(TXDatabase& db, const QStringList& arguments)>;
void RegisterSqliteProcedure(const QString& name, XSqliteProcedure procedure);
// Null when no procedure has the name (without regard to case).
const XSqliteProcedure* FindSqliteProcedure(const QString& name);

// How long an SQLite counter draw waits, in all, for the counters file while
// other sessions write or read it (10 s, as the connections wait for locks).
// A draw still busy after it raises; no number is handed out.
int SqliteCounterLockWait();
void SetSqliteCounterLockWait(int milliseconds);

// Whether the session that left a reservation on SQLite still runs.
bool SqliteSessionAlive(const QString& host, qint64 pid, const QString& processStart, const QString& token);
// This process's start time as the SQLite reservations store it.
QString CurrentProcessStart();
