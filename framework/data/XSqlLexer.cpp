#include "framework/data/XSqlLexer.h"

#include <QSet>
#include <QStringList>

namespace {

bool IsWordChar(QChar c) {
  return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('@') ||
         c == QLatin1Char('#');
}

// The end (one past the closing character) of a quoted run opened at `i`; a
// doubled closing character stays inside. `backslash`: "\x" escapes x.
qsizetype QuotedEnd(const QString& s, qsizetype i, QChar close, bool doubled, bool backslash) {
  const qsizetype n = s.size();
  for (qsizetype j = i + 1; j < n; ++j) {
    const QChar c = s[j];
    if (backslash && c == QLatin1Char('\\')) {
      ++j;
      continue;
    }
    if (c != close) continue;
    if (doubled && j + 1 < n && s[j + 1] == close) {
      ++j;
      continue;
    }
    return j + 1;
  }
  return n;
}

// The end of a block comment opened at `i`; nested comments count where the
// server nests them.
qsizetype CommentEnd(const QString& s, qsizetype i, bool nested) {
  const qsizetype n = s.size();
  int depth = 1;
  for (qsizetype j = i + 2; j < n; ++j) {
    if (s[j] == QLatin1Char('*') && j + 1 < n && s[j + 1] == QLatin1Char('/')) {
      if (--depth == 0) return j + 2;
      ++j;
    } else if (nested && s[j] == QLatin1Char('/') && j + 1 < n && s[j + 1] == QLatin1Char('*')) {
      ++depth;
      ++j;
    }
  }
  return n;
}

// PostgreSQL's dollar quote opened at `i` ("$$" or "$tag$"): its end, or -1
// when the "$" opens none (a parameter "$1", a name's "$").
qsizetype DollarQuoteEnd(const QString& s, qsizetype i) {
  const qsizetype n = s.size();
  if (i > 0 && IsWordChar(s[i - 1])) return -1;
  qsizetype j = i + 1;
  if (j < n && (s[j].isLetter() || s[j] == QLatin1Char('_'))) {
    while (j < n && (s[j].isLetterOrNumber() || s[j] == QLatin1Char('_'))) ++j;
  }
  if (j >= n || s[j] != QLatin1Char('$')) return -1;
  const QString tag = s.mid(i, j - i + 1);
  const qsizetype close = s.indexOf(tag, j + 1);
  return close < 0 ? n : close + tag.size();
}

// Calls `code(i)` for every character outside literals, quoted names and
// comments; stops when it answers true, and answers whether it did.
template <typename F>
bool ScanCode(const QString& s, XSqlLexer lexer, F&& code) {
  const bool pg = lexer == XSqlLexer::PostgreSQL || lexer == XSqlLexer::PostgreSQLBackslash;
  const qsizetype n = s.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = s[i];
    const QChar next = i + 1 < n ? s[i + 1] : QChar();
    if (c == QLatin1Char('\'')) {
      bool escapes = lexer == XSqlLexer::PostgreSQLBackslash;
      if (pg && i > 0 && (s[i - 1] == QLatin1Char('E') || s[i - 1] == QLatin1Char('e')) &&
          (i < 2 || !IsWordChar(s[i - 2]))) {
        escapes = true;
      }
      i = QuotedEnd(s, i, c, true, escapes);
    } else if (c == QLatin1Char('"')) {
      i = QuotedEnd(s, i, c, true, false);
    } else if (c == QLatin1Char('[') && !pg) {
      i = QuotedEnd(s, i, QLatin1Char(']'), lexer == XSqlLexer::TSql, false);
    } else if (c == QLatin1Char('`') && lexer == XSqlLexer::SQLite) {
      i = QuotedEnd(s, i, c, true, false);
    } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
      while (i < n && s[i] != QLatin1Char('\n') && s[i] != QLatin1Char('\r')) ++i;
    } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
      i = CommentEnd(s, i, lexer != XSqlLexer::SQLite);
    } else if (c == QLatin1Char('$') && pg && DollarQuoteEnd(s, i) >= 0) {
      i = DollarQuoteEnd(s, i);
    } else {
      if (code(i)) return true;
      ++i;
    }
  }
  return false;
}

}  // namespace

bool XHasStatementSeparator(const QString& sql, XSqlLexer lexer) {
  return ScanCode(sql, lexer, [&](qsizetype i) { return sql[i] == QLatin1Char(';'); });
}

QStringList XSplitStatements(const QString& sql, XSqlLexer lexer) {
  QStringList out;
  qsizetype start = 0;
  ScanCode(sql, lexer, [&](qsizetype i) {
    if (sql[i] == QLatin1Char(';')) {
      out << sql.mid(start, i - start + 1);
      start = i + 1;
    }
    return false;
  });
  const QString rest = sql.mid(start);
  // Blanks and comments only: nothing the lexer reads as code.
  bool code = false;
  ScanCode(rest, lexer, [&](qsizetype i) { return code = !rest[i].isSpace(); });
  if (code) out << rest;
  return out;
}

bool XHasFurtherStatements(const QString& sql) {
  for (XSqlLexer l : {XSqlLexer::TSql, XSqlLexer::PostgreSQL, XSqlLexer::PostgreSQLBackslash, XSqlLexer::SQLite}) {
    if (XHasStatementSeparator(sql, l)) return true;
  }
  return false;
}

namespace {

// T-SQL's reserved words that a reading SELECT never needs: each begins or
// belongs to another statement (T-SQL needs no ";" between two), writes
// through the SELECT (INTO) or reads outside the database (OPENROWSET...).
// A reserved word cannot be a plain name, so refusing it costs no sound text.
const QSet<QString>& RefusedTSqlWords() {
  static const QSet<QString> words = [] {
    QSet<QString> out;
    for (const char* w :
         {"ADD", "ALTER", "AUTHORIZATION", "BACKUP", "BEGIN", "BREAK", "BROWSE", "BULK", "CASCADE", "CHECK",
          "CHECKPOINT", "CLOSE", "CLUSTERED", "COLUMN", "COMMIT", "COMPUTE", "CONSTRAINT", "CONTINUE", "CREATE",
          "CURRENT", "CURSOR", "DATABASE", "DBCC", "DEALLOCATE", "DECLARE", "DEFAULT", "DELETE", "DENY", "DISK",
          "DISTRIBUTED", "DROP", "DUMP", "ERRLVL", "EXEC", "EXECUTE", "EXIT", "EXTERNAL", "FETCH", "FILE", "FILLFACTOR",
          "FOR", "FOREIGN", "FUNCTION", "GOTO", "GRANT", "IDENTITY", "IDENTITY_INSERT", "IF", "INDEX", "INSERT", "INTO",
          "KEY", "KILL", "LINENO", "LOAD", "MERGE", "NOCHECK", "NONCLUSTERED", "OF", "OFF", "OFFSETS", "OPEN",
          "OPENDATASOURCE", "OPENQUERY", "OPENROWSET", "OPENXML", "OPTION", "PLAN", "PRIMARY", "PRINT", "PROC",
          "PROCEDURE", "PUBLIC", "RAISERROR", "READ", "READTEXT", "RECONFIGURE", "REFERENCES", "REPLICATION", "RESTORE",
          "RESTRICT", "RETURN", "REVERT", "REVOKE", "ROLLBACK", "ROWCOUNT", "RULE", "SAVE", "SCHEMA", "SECURITYAUDIT",
          "SET", "SETUSER", "SHUTDOWN", "STATISTICS", "TABLE", "TEXTSIZE", "TO", "TRAN", "TRANSACTION", "TRIGGER",
          "TRUNCATE", "TSEQUAL", "UNIQUE", "UPDATE", "UPDATETEXT", "USE", "VALUES", "VIEW", "WAITFOR", "WHILE",
          "WRITETEXT",
          // Not reserved, yet each begins a statement of its own.
          "DISABLE", "ENABLE", "THROW", "RECEIVE", "SEND", "CONVERSATION"}) {
      out.insert(QString::fromLatin1(w));
    }
    return out;
  }();
  return words;
}

}  // namespace

QString XTSqlStatementKeyword(const QString& sql) {
  const QSet<QString>& refused = RefusedTSqlWords();
  QString found;
  bool first = true;
  ScanCode(sql, XSqlLexer::TSql, [&](qsizetype i) {
    if (!IsWordChar(sql[i]) || (i > 0 && IsWordChar(sql[i - 1]))) return false;
    qsizetype j = i;
    while (j < sql.size() && IsWordChar(sql[j])) ++j;
    // A word cut by a literal or a quoted name ("DE[x]LETE") is no keyword.
    const QString word = sql.mid(i, j - i);
    const QString upper = word.toUpper();
    if (first) {
      first = false;
      if (upper != QLatin1String("SELECT")) {
        found = word;
        return true;
      }
    }
    if (refused.contains(upper)) {
      found = upper;
      return true;
    }
    return false;
  });
  return found;
}

QString TestoSoloSelectSQL(const QString& word, const QString& sql) {
  return QStringLiteral(
             "Il testo SQL può essere solo un'istruzione SELECT (\"%1\" non è consentito) e non è stato "
             "eseguito:\n%2")
      .arg(word, sql);
}

bool XSearchTextHasFurtherStatements(const QString& sql, TTipoDataBase kind) {
  if (XHasFurtherStatements(sql)) return true;
  return kind == tdbSQLServer && !XTSqlStatementKeyword(sql).isEmpty();
}
