#pragma once
// Waiting once for a locked SQLite file (an unattended start-up).

#include "framework/data/XDatabase.h"

// SQLite: the connection waits for another session's lock on its file once,
// at most `milliseconds`; once that wait has run out, every later statement
// that meets a lock fails at once ("database is locked") instead of waiting
// again. A wait that gets the lock leaves the next one its full time. Kept
// across Open; a negative value puts the connection's own wait back. An
// unattended start-up uses it: the first write that finds the file locked
// decides. Other kinds: nothing.
void SetSqliteLockWaitOnce(TXDatabase& db, int milliseconds);
// The connection's lock wait on its handle (TXDatabase::Open) and the end of
// its record (the connection's destructor).
void ApplySqliteLockWait(TXDatabase& db);
void ForgetSqliteLockWait(const TXDatabase* db);
