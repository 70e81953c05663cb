#pragma once
// One SQL statement on a TXDatabase, below the SQL datasets: ":Name"
// parameters turned into positional marks, values bound in the server's
// stored form, result columns described from the server's own types (not
// from the values, which Qt's SQLite driver reports as text for "double
// precision" or "timestamp"), and values read at full precision.

#include <QDateTime>
#include <QHash>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <vector>

class TXDatabase;
struct sqlite3_stmt;
struct sqlite3;
struct pg_result;

// The positional form of a statement with ":Name" parameters.
struct XParsedSql {
  QString text;             // the statement with "?" in place of each parameter
  QStringList occurrences;  // the parameter name of each "?", in order
  QStringList names;        // the distinct names, first spelling, in order of first use
};

// Finds the ":Name" parameters of a statement. A colon inside a string
// literal, a quoted identifier ("..." or [...]) or a comment, a cast "::type"
// and a colon not followed by a letter or "_" are not parameters.
XParsedSql XParseSqlParameters(const QString& sql);

// What a result column holds, as the datasets map it to field types.
enum class XColumnKind {
  Unknown,
  Boolean,
  SmallInt,
  Integer,
  BigInt,
  Float,
  Currency,
  Decimal,
  Date,
  Time,
  DateTime,
  String,
  Memo,
  Blob
};

struct XColumnInfo {
  QString name;  // the result name as the server gives it
  XColumnKind kind = XColumnKind::Unknown;
  int size = 0;        // characters of a text column (0: unlimited)
  int precision = 0;   // digits of a decimal column
  int scale = 0;       // decimals of a decimal column
  QString baseTable;   // the table the column comes from (empty for an expression)
  QString baseColumn;  // its name in that table
};

// The kind of a declared column type ("varchar(20)", "double precision",
// "numeric(15,5)", "timestamp", ...), with size, precision and scale.
XColumnInfo XColumnFromDeclaredType(const QString& declared);

// A decimal value as the text a server reads back to the same value.
QString XDecimalText(long double value);
// Text (decimal point ".") to long double; false when it is not a number.
bool XParseDecimal(const QString& text, long double& value);
// The stored date text of SQLite ("YYYY-MM-DD HH:MM:SS.zzz", or a date alone),
// also with "T" before the time (PostgreSQL's ISO text); read by hand, not by
// the general parser. Invalid for any other text.
QDateTime XParseStoredDateTime(const QString& text);
// "YYYY-MM-DD HH:MM:SS.zzz", written by hand; empty for an invalid value.
QString XStoredDateTimeText(const QDateTime& value);

// Runs one statement. Typical use: Prepare, Bind, Execute, then Next while
// reading Value (or RowsAffected for a command).
class XSqlStatement {
 public:
  explicit XSqlStatement(TXDatabase& db);

  // Parses the parameters and lets the connection's dialect check the text.
  void Prepare(const QString& sql);
  const XParsedSql& Parsed() const { return parsed_; }
  // Values by parameter name (without regard to case; a missing one is null).
  void Bind(const QHash<QString, QVariant>& valuesByUpperName);
  // Values in the order of the marks (each name of the text used once).
  void BindPositional(const QVariantList& values);
  // The same, taking the list over.
  void BindPositional(QVariantList&& values);
  // The same by reference (the resolver's loops, straight from its delta):
  // the list and the values it points to must stay until Execute returns.
  void BindReferences(const std::vector<const QVariant*>& values);
  // Runs the statement (prepared on the first run, reused after); raises
  // EXSQLError with the server's text.
  void Execute();
  // Runs a statement that returns no rows. On SQLite it goes straight to
  // the connection's handle, prepared once (the resolver's loops).
  void ExecuteCommand();
  bool IsSelect() const { return direct_ ? directSelect_ : query_.isSelect(); }
  int RowsAffected() const { return direct_ ? directChanges_ : query_.numRowsAffected(); }
  // The result columns (valid after Execute of a SELECT).
  const std::vector<XColumnInfo>& Columns() const { return columns_; }
  // A number for the description in Columns(): the same while a statement
  // run again reuses the description it made before (the same columns),
  // a new one whenever the columns are described anew; 0 when none are.
  // Lets a reader check the columns once and not at every run.
  quint64 ColumnsSerial() const { return columnsSerial_; }
  // Moves to the next row; false at the end.
  bool Next();
  // The value of a column of the current row: integers as qlonglong, decimal
  // and float columns as long double, dates as QDateTime, texts as QString,
  // blobs as QByteArray, booleans as bool; null as an invalid QVariant.
  QVariant Value(int column);
  // True when the column of the current row is null as SQLite's own handle
  // tells (a statement run on it); false when it is not, or not known so:
  // a cheap test before Value for the many empty columns of a wide row.
  bool NullSullaConnessione(int column) const;
  // The value of a column straight in the form the in-memory store keeps
  // (an integer column as `int` when `narrowInteger`, else as qlonglong;
  // decimals as long double, date-times as wall-clock values, null invalid),
  // converted once from the server's own value. False, with `out` untouched,
  // for a value outside the common forms: the caller converts Value().
  bool ReadStoreValue(int column, bool narrowInteger, QVariant& out);
  // The same read as a column of `kind` (a write's returned columns come
  // without the declared types the table's own read reported).
  bool ReadStoreValueAs(int column, XColumnKind kind, bool narrowInteger, QVariant& out);
  void Finish();
  TXDatabase& Database() const { return db_; }

  // A value as it is bound for this connection's server.
  static QVariant Bindable(const TXDatabase& db, const QVariant& value);

 private:
  void describeColumns();
  void describePostgres();
  void describeSqlite();
  sqlite3* sqliteHandle() const;
  void executeDirect(sqlite3* handle);
  [[noreturn]] void failDirect(sqlite3* handle);
  QVariant directValue(int column) const;
  static bool bindsAsIs(const QVariant& v);
  bool directStoreValue(int column, XColumnKind kind, bool narrowInteger, QVariant& out);
  bool postgresStoreValue(int column, XColumnKind kind, bool narrowInteger, QVariant& out);
  const QVariant* storeDate(const char* text, int bytes);

  TXDatabase& db_;
  XParsedSql parsed_;
  QStringList upperOccurrences_;  // the parameter of each mark, upper case (Bind's keys)
  // The distinct upper-case names and, for each mark, its name's place there:
  // Bind looks each name up once however often the text uses it.
  QStringList upperNames_;
  std::vector<int> occurrenceName_;
  QString serverText_;
  QVariantList values_;
  const std::vector<const QVariant*>* references_ = nullptr;  // BindReferences, read by the next run
  QSqlQuery query_;
  std::vector<XColumnInfo> columns_;
  quint64 columnsSerial_ = 0;
  quint64 describedDirectSerial_ = 0;    // of describedDirect_
  quint64 describedPostgresSerial_ = 0;  // of describedPostgres_
  // SQLite: what each column's description was worked out from.
  struct DescribedColumn {
    bool fixed = false;
    QByteArray decl, name, table, origin;
    XColumnInfo info;
  };
  std::vector<DescribedColumn> describedSqlite_;
  // A statement kept on the connection's handle and run again: while SQLite
  // has not prepared it anew (a schema change) and every column has its
  // declared type, the description of the last run holds as it is.
  std::vector<XColumnInfo> describedDirect_;
  int describedDirectReprepares_ = -1;
  // PostgreSQL: the same, by the result's type, modifier, table and name.
  struct DescribedPgColumn {
    unsigned int type = 0;
    int mod = 0;
    unsigned int table = 0;
    int column = 0;
    QByteArray name;
    XColumnInfo info;
  };
  std::vector<DescribedPgColumn> describedPostgres_;
  bool sqlite_ = false;
  bool postgres_ = false;
  bool prepared_ = false;
  bool pendingFirst_ = false;  // the first row was read while describing
  bool firstAvailable_ = false;
  QHash<QString, QVariant> dateCache_;
  // Wall-clock values of the date texts read in store form (rows repeat
  // their dates); the last one is checked first.
  QHash<QByteArray, QVariant> storeDates_;
  QByteArray lastDateText_;
  QVariant lastDate_;
  pg_result* pgResult_ = nullptr;  // PostgreSQL: the whole result, read by row
  std::vector<unsigned> pgTypes_;  // its column type OIDs
  sqlite3_stmt* direct_ = nullptr;
  sqlite3* directHandle_ = nullptr;     // the handle direct_ was prepared on
  std::vector<QByteArray> boundTexts_;  // the texts bound to direct_ (SQLite reads them in place)
  int directChanges_ = 0;
  bool directSelect_ = false;

 public:
  ~XSqlStatement();
  XSqlStatement(const XSqlStatement&) = delete;
  XSqlStatement& operator=(const XSqlStatement&) = delete;
};
