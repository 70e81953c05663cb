#pragma once
// Where a statement ends, as each server's lexer reads a text: what is a
// literal, a quoted name or a comment differs from server to server
// (PostgreSQL's $tag$ and E'...' strings, SQL Server's and SQLite's [names],
// PostgreSQL's nested comments). A text the system runs from outside input
// (search descriptors, saved searches) must be one statement to all of them.

#include "framework/data/XDatabaseTypes.h"

#include <QString>
#include <QStringList>

enum class XSqlLexer {
  TSql,                 // SQL Server: '...', "...", [...], nested /* */
  PostgreSQL,           // '...' (backslash literal), E'...' (backslash escapes), $tag$...$tag$, "...", nested /* */
  PostgreSQLBackslash,  // PostgreSQL with standard strings off: '...' takes backslash escapes too
  SQLite,               // '...', "...", [...], `...`, flat /* */
};

// True when, read as `lexer` reads it, the text has a ";" outside its
// literals, quoted names and comments (a lone final ";" counts too).
bool XHasStatementSeparator(const QString& sql, XSqlLexer lexer);

// The statements of a script, cut after every ";" outside literals, quoted
// names and comments as `lexer` reads them; a tail of blanks and comments is
// no statement.
QStringList XSplitStatements(const QString& sql, XSqlLexer lexer);

// True when any of the lexers above finds a separator.
bool XHasFurtherStatements(const QString& sql);

// What keeps a T-SQL text from being one reading SELECT: its first word
// when that is not SELECT, else the first word outside literals, quoted
// names and comments that a reading SELECT never holds (a reserved word of
// another statement, INTO, OPENROWSET, OPENQUERY, OPENDATASOURCE, SET,
// WAITFOR, DBCC, KILL, DISABLE ...): T-SQL needs no ";" between two
// statements. Empty for a plain SELECT (subqueries, TOP, joins, GROUP BY,
// HAVING, ORDER BY, UNION), and for a text with no word at all.
QString XTSqlStatementKeyword(const QString& sql);

// The refusal of a T-SQL text for `word` (XTSqlStatementKeyword), quoting it.
QString TestoSoloSelectSQL(const QString& word, const QString& sql);

// A search text (descriptors, saved searches: outside input) that is more
// than one statement to some server's lexer; on SQL Server, which needs no
// ";" between statements, also one that is not one reading SELECT.
bool XSearchTextHasFurtherStatements(const QString& sql, TTipoDataBase kind);
