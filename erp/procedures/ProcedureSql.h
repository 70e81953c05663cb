#pragma once
// SQL helpers of the procedure modules.
//
// Key lists: the operations take lists of integer keys as text ("12,15,");
// the text is read into integers and the IN list rebuilt from them, so no
// list reaches a statement as the caller wrote it.
//
// The procedures write their statements once for every server, with the
// dialect's pieces (XSqlDialect: UpdateJoined, YearOf, ApplyRowLimit, the
// connection's literals) and the common subset (COALESCE, IN/EXISTS
// subqueries for deletes through a join).
//
// SQL Server texts: two places keep texts that must stay T-SQL, the SQL
// Server batches of the production module (prbsql::Portabile: DECLARE/SET
// of variables, run as stored on SQL Server) and the work-order statements
// of TDMISPrb::EseguiODL (its contract is the SQL Server text). For them
// AdattaSQLServer gives that text unchanged for SQL Server and the
// equivalent statement for PostgreSQL and SQLite: UPDATE <table> AS <alias>
// SET ... FROM ... WHERE ..., or a correlated subquery where the target is
// left-joined; DELETE through a join becomes DELETE ... WHERE EXISTS ( ... );
// ISNULL, N'...', 'yyyymmdd' dates and TOP n become the server's forms.

#include <QList>
#include <QString>

#include "framework/data/XDatabaseTypes.h"

class TXDatabase;

// The keys of a list: the text trimmed, one final "," dropped, every element
// an integer; anything else raises "Elenco chiavi non valido: <text>". An
// empty text gives no keys.
QList<qint64> LeggiElencoChiavi(const QString& testo);
// The keys as the body of an IN list ("12, 15"); empty for no keys.
QString ElencoChiaviSQL(const QList<qint64>& chiavi);
// Both at once: the list read and rebuilt.
QString ElencoChiaviSQL(const QString& testo);

// The statement for a server kind; raises an XException naming the text when
// its form is not one the rewrite knows.
QString AdattaSQLServer(const QString& sqlServer, TTipoDataBase kind);
QString AdattaSQLServer(const QString& sqlServer, const TXDatabase& db);
