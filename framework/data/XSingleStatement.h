#pragma once
// One statement per text on PostgreSQL. Qt's driver sends every text over
// the simple protocol, which runs every command the text holds; before it
// does, the server parses the text through the extended protocol, which
// refuses a second command and runs nothing.

#include "framework/data/XDatabaseTypes.h"

#include <QString>
#include <functional>

class TXDatabase;

// The refusal of a text that holds more than one statement.
QString TestoPiuIstruzioniSQL();

// The one check of every text the system runs as SQL that comes from a
// descriptor or a user (search descriptors, saved searches, the wizard, the
// extended key look-up, the extended-data page): raises XException
// (TestoPiuIstruzioniSQL) when some server's lexer reads more than one
// statement in it and, for `kind` SQL Server (which needs no ";" between
// statements), when it holds a statement keyword (XSearchTextHasFurtherStatements).
void XControllaTestoSQLEsterno(const QString& sql, TTipoDataBase kind);
// The same for the kind of `db`; with no connection, read as SQL Server reads it.
void XControllaTestoSQLEsterno(const QString& sql, const TXDatabase* db);

// PostgreSQL: raises EXSQLError (TestoPiuIstruzioniSQL) for a text the server
// reads as more than one command, and the server's error for a text it
// cannot parse. `placeholders`: the text carries ":Name" or "?" marks that the
// driver turns into "$n". Texts found sound are remembered. Nothing on the
// other kinds.
void XCheckOneCommand(TXDatabase& db, const QString& sql, bool placeholders);

// The seconds an outside text may run on PostgreSQL: the connection's
// "TimeoutRicerca" parameter, 5 when absent or not a positive number.
int XTimeoutTestoEsterno(const TXDatabase& db);
// The message of an outside text stopped at that limit.
QString TestoTempoScadutoSQL(int seconds);
// The message of an outside text that tried to write.
QString TestoSoloLetturaSQL();

// Runs `run`, which runs an outside text on `db` (XControllaTestoSQLEsterno
// says it is one statement; this makes that statement a read that leaves
// the session as it found it). PostgreSQL: inside BEGIN READ ONLY ...
// ROLLBACK (inside a transaction of the caller: a savepoint made read-only
// and rolled back to), with statement_timeout at XTimeoutTestoEsterno, so a
// write is refused and set_config, large objects and the like are undone.
// SQLite: with PRAGMA query_only on. Rows `run` leaves on the client stay
// readable after; a refused write or the timeout raise EXSQLError with the
// Italian text. Nothing on the other kinds (SQL Server's texts are one
// reading SELECT by XControllaTestoSQLEsterno).
void XLeggiTestoEsterno(TXDatabase& db, const std::function<void()>& run);
