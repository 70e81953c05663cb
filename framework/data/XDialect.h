#pragma once
// The SQL dialect of a connection, chosen by its kind. It renders every piece
// of SQL text that differs between the servers. The SQL Server dialect renders
// exactly the texts the system has always sent; the PostgreSQL and SQLite
// dialects render what those servers accept, and refuse statements that carry
// SQL Server-only syntax (PrepareStatement).
//
// Values are written either as bound parameters by the caller or through the
// literal functions here (strict quoting: every quote doubled).

#include "framework/data/XDatabaseTypes.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

class XSqlDialect {
 public:
  virtual ~XSqlDialect() = default;

  // The shared dialect of a kind (never null; lives as long as the process).
  static const XSqlDialect& ForKind(TTipoDataBase kind);

  TTipoDataBase Kind() const { return kind_; }

  // --- literals ---
  // A Unicode text value: N'...' on SQL Server, '...' elsewhere; quotes doubled.
  virtual QString LetteraleSQLUnicode(const QString& text) const;
  // A plain text value '...', quotes doubled.
  static QString StringLiteral(const QString& text);
  // The date part of a value as a literal (SQL Server: '12/31/2024').
  virtual QString FormatDataSQL(const QDate& date) const;
  QString FormatDataSQL(const QDateTime& value) const { return FormatDataSQL(value.date()); }
  // A date and time as a literal (ISO; SQLite: the stored text form).
  virtual QString DateTimeLiteral(const QDateTime& value) const;

  // --- row limits, expressions, names ---
  // "TOP n " to put after SELECT (SQL Server), empty elsewhere.
  virtual QString SelectTop(int rows) const;
  // " LIMIT n" to put at the end of a SELECT (PostgreSQL, SQLite), empty elsewhere.
  virtual QString LimitClause(int rows) const;
  // A SELECT limited to its first rows: the statement must begin with SELECT.
  virtual QString ApplyRowLimit(const QString& select, int rows) const;
  // String concatenation of SQL expressions ("a + b" or "a || b").
  virtual QString Concatenate(const QStringList& expressions) const;
  // True when two expressions differ, a NULL against a value counting as a
  // difference and two NULLs as equal.
  virtual QString IsDistinctFrom(const QString& a, const QString& b) const;
  // A date-time expression moved by a number of days.
  virtual QString AddDays(const QString& expression, int days) const;
  // The year of a date expression, as an integer.
  virtual QString YearOf(const QString& expression) const;
  // A text expression cut to its first characters ("CONVERT( NVarchar(n), x )"
  // on SQL Server, SUBSTR elsewhere).
  virtual QString TextCut(const QString& expression, int length) const;
  // A table of another logical database: SQL Server "Db.dbo.Table",
  // PostgreSQL "db.table" (one schema per logical database), SQLite "Db.Table"
  // (an attached file).
  virtual QString QualifiedTableName(const QString& database, const QString& table) const;
  // The table name without its qualifier.
  virtual QString NomeTabellaSemplice(const QString& table) const;

  // --- catalogue (statements returning one name per row) ---
  virtual QString SqlTableNames() const;
  virtual QString SqlColumnNames(const QString& table) const;
  virtual QString SqlPrimaryKeyColumns(const QString& table) const;
  // One row, one column: how many user tables of the connection's database
  // bear the name (a plain identifier; raises otherwise).
  virtual QString SqlTableExists(const QString& table) const;
  // The table hint of a read that takes no shared locks, to put after a
  // table name: " WITH (NOLOCK)" on SQL Server, empty elsewhere.
  QString NoLockHint() const;
  // One row, one column: how many tables or views of the connection's
  // database bear the name bound as :Nome (case ignored).
  virtual QString SqlTableOrViewExists() const;
  // One row, one column: how many columns named :Campo the table :Tabella
  // has (case ignored).
  virtual QString SqlColumnExists() const;
  // One row (1 unique, 0 not) for the index of the table; no row when the
  // index is missing. Both plain identifiers (raises otherwise).
  virtual QString SqlIndexIsUnique(const QString& table, const QString& index) const;
  // (index, column, primary 1/0, unique 1/0) of the indexes of a table,
  // column by column in key order. SQLite lists indexes only: a rowid key
  // has none of its own.
  virtual QString SqlTableIndexes(const QString& table) const;

  // --- the whole schema's catalogue (the alignment with the dictionary) ---
  // Names as the server keeps them; the reader lowers them.
  // (name, kind) of every object of the connection's schema: 'T' a table,
  // 'V' a view, 'P' a procedure or function (SQLite: the main file's
  // tables and views).
  virtual QString SqlCatalogueObjects() const;
  // (table, column) of every table.
  virtual QString SqlCatalogueColumns() const;
  // (table, column) of every primary key, each table's in key order.
  virtual QString SqlCataloguePrimaryKeys() const;
  // (table, index) of every named index.
  virtual QString SqlCatalogueIndexes() const;
  // (index, column) of every index but the primary keys, in key order.
  virtual QString SqlCatalogueIndexColumns() const;
  // (name) of the primary key constraint of the table bound as :t; empty
  // where keys have no names of their own (SQLite).
  virtual QString SqlPrimaryKeyConstraint() const;
  // (name, declared type) of each column of the table bound as :t.
  virtual QString SqlTableColumnTypes() const;
  // SQLite, whose tables are made again to change their key: (sql) of the
  // triggers and (name, sql) of the indexes of the table bound as :t, as
  // stored. Empty elsewhere: the other servers change a key in place.
  virtual QString SqlTableTriggerDefinitions() const;
  virtual QString SqlTableIndexDefinitions() const;

  // --- schema changes ---
  // What a column added to a table with rows takes.
  enum class ColumnDefault { None, Identity, Now, Number };
  // The ALTER TABLE adding `column` of `type`; `number` is the value of a
  // Number default. SQLite numbers only a table's own INTEGER key and takes
  // no computed default in an added column: those stay plain.
  virtual QString SqlAddColumn(const QString& table, const QString& column, const QString& type, ColumnDefault def,
                               const QString& number = {}) const;
  // The ALTER TABLE adding a column written whole ("name type ...").
  virtual QString SqlAddColumnDefinition(const QString& table, const QString& definition) const;
  virtual QString SqlDropIndex(const QString& index, const QString& table) const;
  // The statement that lets a former key column take empty values again,
  // or empty where a dropped key leaves it so (SQL Server keeps its NOT NULL
  // and needs the type to change it; SQLite remakes the table).
  virtual QString SqlDropNotNull(const QString& table, const QString& column) const;

  // --- session ---
  // Statements that store the connection tag in the server session.
  virtual QStringList SqlSessionTag(const QString& tag) const;
  // Session language and date format.
  virtual QStringList SqlSessionSetup() const;
  // The count of distinct tags beginning with the program prefix on the
  // database; empty when the answer is always 1.
  virtual QString SqlConnectedPrograms(const QString& database, const QString& prefix) const;
  // The server version statement; empty when the version is not asked.
  virtual QString SqlServerVersion() const;

  // --- reservations and counters ---
  // Empty when the kind has no such statement (the local kind, or SQLite,
  // whose procedures are C++ code on the connection).
  virtual QString SqlPrenota(const QString& tabella, const QString& gruppo, const QString& chiave) const;
  virtual QString SqlRilascia(const QString& tabella, const QString& gruppo, const QString& chiave) const;
  virtual QString SqlGetContatore(const QString& tabella) const;
  // Adds the first bound value to the counter of the table named by the
  // second and answers the new value, in one statement (no row: no result).
  virtual QString SqlPrelevaContatore() const;
  // An UPDATE that answers every column of the rows it changed, as they are
  // after it: "OUTPUT inserted.*" before the WHERE on SQL Server, "RETURNING *"
  // at the end elsewhere. `sets` is the SET list, `where` the condition.
  virtual QString UpdateRestituisciRighe(const QString& table, const QString& sets, const QString& where) const;
  // An UPDATE of `table` (alias `alias`) with values from the rows joined to
  // it. `sets` are "column = expression" (the column without the alias),
  // `source` the joined table or subquery with its alias, `on` the join
  // condition, `where` further conditions (empty: none). SQL Server:
  // "UPDATE a SET a.c = x FROM table a INNER JOIN source ON on WHERE where";
  // elsewhere "UPDATE table AS a SET c = x FROM source WHERE ( on ) AND ( where )".
  // A target row joined to several source rows takes any one of them.
  virtual QString UpdateJoined(const QString& table, const QString& alias, const QStringList& sets,
                               const QString& source, const QString& on, const QString& where) const;
  // A call of a shipped procedure with text arguments, or empty for SQLite.
  virtual QString SqlCallProcedure(const QString& name, const QStringList& arguments) const;

  // --- savepoints ---
  virtual QString SqlSavepoint(const QString& name) const;
  virtual QString SqlRollbackToSavepoint(const QString& name) const;
  // Empty where savepoints are not released (SQL Server).
  virtual QString SqlReleaseSavepoint(const QString& name) const;

  // --- errors ---
  // A duplicate-key error, from its message and the driver's native code.
  virtual bool IsDuplicateKeyError(const QString& message, const QString& nativeCode) const;
  // A write refused because the connection or the database is read-only.
  virtual bool IsReadOnlyError(const QString& nativeCode) const;
  // A wait for another session's lock that ran out (SQLite's busy file).
  virtual bool IsLockTimeoutError(const QString& nativeCode) const;

  // --- server clock ---
  // The server's current local date and time as an expression (SQLite: in
  // the one stored text form).
  virtual QString SqlCurrentDateTime() const;

  // --- statements ---
  // The statement as this server must receive it. SQL Server: unchanged.
  // PostgreSQL and SQLite: three-part names become the dialect's names, and
  // SQL Server-only syntax outside literals raises EXDatabaseError quoting the
  // statement. The logical databases the statement names are appended to
  // `databases` when given.
  virtual QString PrepareStatement(const QString& sql, QStringList* databases = nullptr) const;

  // --- parameters ---
  // The parameter line of a role, or empty when the kind has none.
  virtual QString ParameterName(TTipoParametro role) const;
  // The default parameter lines of the kind.
  virtual QStringList DefaultParameters() const;

 protected:
  explicit XSqlDialect(TTipoDataBase kind) : kind_(kind) {}

 private:
  TTipoDataBase kind_;
};

// The connection tag's checksum: four upper-case hexadecimal digits.
QString CalcolaChecksumContesto(const QString& text);
// The connection tag: "program:host_user[_session]", at most 50 characters
// (longer ones keep 46 and end with the checksum of the rest).
QString ComponiTagConnessione(const QString& program, const QString& host, const QString& user,
                              const QString& sessionName);
