#pragma once
// SQL helpers of the procedure modules.
//
// Key lists: the operations take lists of integer keys as text ("12,15,");
// the text is read into integers and the IN list rebuilt from them, so no
// list reaches a statement as the caller wrote it.
//
// SQL Server texts: the procedures' statements are written once as the SQL
// Server text the system always sent (UPDATE/DELETE through a join, ISNULL,
// N'...', 'yyyymmdd' dates, TOP n). AdattaSQLServer gives that text
// unchanged for SQL Server and the equivalent statement for PostgreSQL and
// SQLite: UPDATE <table> AS <alias> SET ... FROM ... WHERE ..., or a
// correlated subquery where the target is left-joined; DELETE through a
// join becomes DELETE ... WHERE EXISTS ( ... ).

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
