/*
 * Turns each database operation the program needs into SQL text for one kind of database, and
 * reads native error codes back into plain questions such as "duplicate key?".
 * XSqlDialect::ForKind gives a shared constant object for a kind; the base class writes SQL Server
 * text and the derived classes override what differs, with one common layer for PostgreSQL and
 * SQLite. Those two also pass ready-made statements through PrepareStatement, which rewrites
 * database.dbo.table names and refuses SQL Server syntax by throwing. An empty text or list means
 * that the dialect has no statement for that operation, so there is nothing to run. Nothing here
 * talks to a database: the methods build strings, and the caller binds any parameters named in
 * them.
 */
#include "framework/data/XDialect.h"

#include "framework/data/XErrors.h"

#include <QRegularExpression>
#include <array>
#include <memory>

// The switch has no default branch, so a compiler that checks enum switches can point out a kind
// added to the enum but not here. The return after the switch covers an integer cast to the enum
// that matches no enumerator.
const char* NomeTipoDataBase(TTipoDataBase kind) {
  switch (kind) {
    case tdbSconosciuto: return "Sconosciuto";
    case tdbLocale: return "Locale";
    case tdbSQLServer: return "SQL Server";
    case tdbDB2: return "DB2";
    case tdbOracle: return "Oracle";
    case tdbPostgreSQL: return "PostgreSQL";
    case tdbSQLite: return "SQLite";
  }
  return "Sconosciuto";
}

// Each UTF-16 unit adds its own value (three times if odd) plus its 1-based position times 1, 2 or
// 3, so the order of the characters counts: "AB" gives 010A and "BA" gives 010C. The unsigned sum
// may wrap without harm. The result depends on nothing but the text, so equal texts give equal
// checksums in every process.
QString CalcolaChecksumContesto(const QString& text) {
  quint32 sum = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const quint32 c = text.at(i).unicode();
    sum += (c % 2 == 1) ? 3 * c : c;
    sum += static_cast<quint32>(i + 1) * (c % 3 + 1);
  }
  // Pads to at least four hexadecimal digits and then keeps the last four, that is the low 16
  // bits. "A" is 65, odd, so 195, plus 1 * 3 for its position: 198, written 00C6. An empty text
  // gives 0000.
  return QStringLiteral("%1").arg(sum, 4, 16, QLatin1Char('0')).toUpper().right(4);
}

// Builds "program:host_user" and adds "_session" when the session name is not blank. The program
// comes first so that SqlConnectedPrograms can recognise its connections by comparing the start of
// the tag. Host and user are lowered, so the same machine or user spelled in another case gives
// the same tag.
QString ComponiTagConnessione(const QString& program, const QString& host, const QString& user,
                              const QString& sessionName) {
  const QString unknown = QStringLiteral("[Sconosciuto]");
  QString tag = host.isEmpty() ? unknown : host.left(256).toLower();
  tag += QLatin1Char('_') + (user.isEmpty() ? unknown : user.toLower());
  const QString session = sessionName.trimmed();
  if (!session.isEmpty()) tag += QLatin1Char('_') + session;
  tag = program + QLatin1Char(':') + tag;
  // The result never exceeds 50 characters: 46 of the tag plus 4 of checksum. A tag of 60 keeps
  // its first 46 and the other 14 become the checksum, so long tags with the same beginning
  // normally stay distinct. A tag of exactly 50 is left whole.
  if (tag.size() > 50) tag = tag.left(46) + CalcolaChecksumContesto(tag.mid(46, 256));
  return tag;
}

// ---------------------------------------------------------------------------
// The base renders the SQL Server texts; the other kinds override what differs.

QString XSqlDialect::StringLiteral(const QString& text) {
  // Doubling the quote is the one change made to the text: dell'anno becomes 'dell''anno'. An
  // empty text gives '', which is still a valid literal.
  QString doubled = text;
  doubled.replace(QLatin1Char('\''), QLatin1String("''"));
  return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

// The N prefix makes SQL Server read the literal as Unicode instead of converting it to the code
// page of the database. PostgreSQL and SQLite override this without the prefix, because their
// PrepareStatement refuses N'.
QString XSqlDialect::LetteraleSQLUnicode(const QString& text) const { return QLatin1Char('N') + StringLiteral(text); }

// Month first, so the literal relies on the session language that SqlSessionSetup sets: with
// us_english, '03/05/2024' is read as 5 March. Under a day-first language the same text would be 3
// May.
QString XSqlDialect::FormatDataSQL(const QDate& date) const {
  // Always "/": the operating system's separator would make the text depend
  // on the machine.
  return QLatin1Char('\'') + date.toString(QStringLiteral("MM/dd/yyyy")) + QLatin1Char('\'');
}

// With the T between date and time SQL Server reads this form the same way under every session
// language, so unlike FormatDataSQL it doesn't depend on SqlSessionSetup.
QString XSqlDialect::DateTimeLiteral(const QDateTime& value) const {
  return QLatin1Char('\'') + value.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('\'');
}

// The trailing blank matters: ApplyRowLimit inserts this text directly in front of the first
// selected column. A dialect that limits rows at the end of the statement returns an empty text
// here and fills LimitClause instead.
QString XSqlDialect::SelectTop(int rows) const { return QStringLiteral("TOP %1 ").arg(rows); }
QString XSqlDialect::LimitClause(int) const { return {}; }

// Limits a finished SELECT without knowing which end of it the dialect uses. For 10 rows "SELECT
// DISTINCT Nome FROM T" becomes "SELECT DISTINCT TOP 10 Nome FROM T" on SQL Server and "SELECT
// DISTINCT Nome FROM T LIMIT 10" on PostgreSQL and SQLite.
QString XSqlDialect::ApplyRowLimit(const QString& select, int rows) const {
  static const QRegularExpression head(QStringLiteral("^\\s*SELECT\\s+(DISTINCT\\s+)?"),
                                       QRegularExpression::CaseInsensitiveOption);
  const auto m = head.match(select);
  // The text must begin with SELECT, apart from blanks. One that begins with WITH or with a
  // comment has no known place for TOP and throws, even on a dialect that would only append a
  // clause.
  if (!m.hasMatch()) throw EXDatabaseError(QStringLiteral("Istruzione non valida per un limite di righe: ") + select);
  QString out = select;
  const QString top = SelectTop(rows);
  // The match takes in an optional DISTINCT and the blanks after it, because TOP has to follow
  // DISTINCT. The limit clause below goes at the very end, so for dialects that use it the
  // statement must not close with a semicolon or a line comment.
  if (!top.isEmpty()) out.insert(m.capturedEnd(), top);
  return out + LimitClause(rows);
}

// The operands must be text expressions: on SQL Server "+" between two numbers adds them. One
// expression comes back as it is, and an empty list gives an empty text.
QString XSqlDialect::Concatenate(const QStringList& expressions) const {
  return expressions.join(QStringLiteral(" + "));
}
QString XSqlDialect::IsDistinctFrom(const QString& a, const QString& b) const {
  return QStringLiteral("NOT ( %1 = %2 OR ( %1 IS NULL AND %2 IS NULL ) )").arg(a, b);
}

// The length is filled in before the expression, so a "%1" inside the expression is not mistaken
// for a place marker. CONVERT to a shorter NVarchar cuts the text without an error.
QString XSqlDialect::TextCut(const QString& expression, int length) const {
  return QStringLiteral("CONVERT( NVarchar(%1), %2 )").arg(length).arg(expression);
}

// A negative number of days goes back in time; DATEADD takes the sign as it is.
QString XSqlDialect::AddDays(const QString& expression, int days) const {
  return QStringLiteral("DATEADD( day, %1, %2 )").arg(days).arg(expression);
}

QString XSqlDialect::YearOf(const QString& expression) const { return QStringLiteral("YEAR( %1 )").arg(expression); }

// Each entry of `sets` must be one assignment that starts with the bare column name, since the
// alias is put only at its start. With alias A, "Prezzo = S.Prezzo" becomes "A.Prezzo = S.Prezzo"
// and the statement reads "UPDATE A SET A.Prezzo = S.Prezzo FROM Articoli A INNER JOIN ...".
// Without `where`, every row that the join matches is updated.
QString XSqlDialect::UpdateJoined(const QString& table, const QString& alias, const QStringList& sets,
                                  const QString& source, const QString& on, const QString& where) const {
  QStringList qualified;
  for (const QString& s : sets) qualified << alias + QLatin1Char('.') + s.trimmed();
  return QStringLiteral("UPDATE %1 SET %2 FROM %3 %1 INNER JOIN %4 ON %5")
             .arg(alias, qualified.join(QStringLiteral(", ")), table, source, on) +
         (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
}

// This three-part form is also the one AnsiDialect::PrepareStatement recognises, so SQL written
// with it can be translated for PostgreSQL and SQLite.
QString XSqlDialect::QualifiedTableName(const QString& database, const QString& table) const {
  return database + QStringLiteral(".dbo.") + table;
}

// Drops what stands before the first dot: "dbo.Clienti" gives "Clienti", and a name without a dot
// is returned unchanged. The rule differs by dialect: the ANSI ones cut at the last dot, and the
// local one keeps the part before the dot.
QString XSqlDialect::NomeTabellaSemplice(const QString& table) const {
  const qsizetype dot = table.indexOf(QLatin1Char('.'));
  return dot < 0 ? table : table.mid(dot + 1);
}

// SQL Server 3906: the database is read-only.
bool XSqlDialect::IsReadOnlyError(const QString& nativeCode) const { return nativeCode == QLatin1String("3906"); }
// SQL Server: the lock request time-out.
bool XSqlDialect::IsLockTimeoutError(const QString& nativeCode) const { return nativeCode == QLatin1String("1222"); }
// An expression to place inside another statement, not a statement of its own.
QString XSqlDialect::SqlCurrentDateTime() const { return QStringLiteral("GetDate()"); }

QString XSqlDialect::SqlTableNames() const {
  return QStringLiteral("SELECT name FROM sysobjects WHERE xtype = 'U' ORDER BY name");
}
namespace {
// Guards names that the callers build into SQL text. "Clienti" passes, while an empty name,
// "2Clienti" or a qualified "dbo.Clienti" throws XException before any SQL is produced, so callers
// have to strip a prefix first.
void CheckTableIdentifier(const QString& table) {
  static const QRegularExpression kIdentifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  if (!kIdentifier.match(table).hasMatch()) {
    throw XException(QStringLiteral("Il nome \"%1\" non è un nome di tabella valido!").arg(table));
  }
}
}  // namespace

// object_id gives NULL for an unknown name, which matches no row, so the count is 0 or 1. The
// IsUserTable test leaves out views and procedures with the same name.
QString XSqlDialect::SqlTableExists(const QString& table) const {
  CheckTableIdentifier(table);
  return QStringLiteral(
             "SELECT COUNT( * ) FROM sysobjects WHERE id = object_id( '[dbo].[%1]' ) AND OBJECTPROPERTY( id, "
             "N'IsUserTable' ) = 1")
      .arg(table);
}
// Tests the kind because the other dialects inherit this method: anywhere but SQL Server the hint
// must vanish, and PrepareStatement would refuse it. The leading blank lets callers append it
// directly after a table name.
QString XSqlDialect::NoLockHint() const { return kind_ == tdbSQLServer ? QStringLiteral(" WITH (NOLOCK)") : QString(); }
// Ordered by colid, so the names come in the order of the table's columns and not alphabetically.
QString XSqlDialect::SqlColumnNames(const QString& table) const {
  return QStringLiteral("SELECT name FROM syscolumns WHERE id = OBJECT_ID( %1 ) ORDER BY colid")
      .arg(LetteraleSQLUnicode(table));
}
// keyno is the position of a column inside the key, which may differ from its position in the
// table. Code that pairs key values with these names depends on that order.
QString XSqlDialect::SqlPrimaryKeyColumns(const QString& table) const {
  return QStringLiteral(
             "SELECT C.name\rFROM sysindexes I\rINNER JOIN sysindexkeys K ON K.id = I.id AND K.indid = I.indid\r"
             "INNER JOIN syscolumns C ON C.id = K.id AND C.colid = K.colid\r"
             "WHERE I.id = OBJECT_ID( %1 ) AND ( I.status & 2048 ) <> 0\rORDER BY K.keyno")
      .arg(LetteraleSQLUnicode(table));
}

// INFORMATION_SCHEMA.TABLES lists views as well as tables, so this answers for both, unlike
// SqlTableExists. The name is a bound parameter, which is why it needs no identifier check here.
QString XSqlDialect::SqlTableOrViewExists() const {
  return QStringLiteral("SELECT COUNT(*) FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_NAME = :Nome");
}
QString XSqlDialect::SqlColumnExists() const {
  return QStringLiteral(
      "SELECT COUNT(*) FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = :Tabella AND COLUMN_NAME = :Campo");
}
// The cast turns the bit column into a plain integer. When the index doesn't exist the query
// returns no row at all, so the caller must tell "no row" apart from 0.
QString XSqlDialect::SqlIndexIsUnique(const QString& table, const QString& index) const {
  CheckTableIdentifier(table);
  CheckTableIdentifier(index);
  return QStringLiteral(
             "SELECT CAST( is_unique AS INT ) FROM sys.indexes WHERE object_id = OBJECT_ID( %1 ) AND name = %2")
      .arg(LetteraleSQLUnicode(table), LetteraleSQLUnicode(index));
}

// One row per index column: index name, column name, primary flag, unique flag. The overrides keep
// this column order, so results can be read by position on every kind that supplies the query. A
// primary key has a constraint object with the index's name, while a plain index has none:
// OBJECT_ID is then NULL and ISNULL turns the flag into 0.
QString XSqlDialect::SqlTableIndexes(const QString& table) const {
  return QStringLiteral(
             "SELECT I.name IndexName, C.Name ColumnName, ISNULL(OBJECTPROPERTY(OBJECT_ID(I.name), 'IsPrimaryKey'), 0) "
             "AS IsPrimaryKey, INDEXPROPERTY(OBJECT_ID(T.name), I.name, 'IsUnique') AS IsUnique FROM sysindexes I "
             "INNER JOIN sysobjects T ON T.id = I.id INNER JOIN sysindexkeys SK ON SK.id = I.id AND SK.indid = I.indid "
             "INNER JOIN syscolumns C ON C.id = I.id AND C.colid = SK.colid WHERE T.name = ") +
         StringLiteral(table) + QStringLiteral(" AND I.indid BETWEEN 1 AND 254 ORDER BY T.name, I.indid, SK.keyno");
}

// Two columns, the name and a letter: T for a table, V for a view, P for procedures and functions
// alike. The other dialects must return the same letters.
QString XSqlDialect::SqlCatalogueObjects() const {
  return QStringLiteral(
      "SELECT name, CASE type WHEN 'U' THEN 'T' WHEN 'V' THEN 'V' ELSE 'P' END FROM sys.objects "
      "WHERE type IN ( 'U', 'V', 'P', 'FN', 'IF', 'TF' )");
}
QString XSqlDialect::SqlCatalogueColumns() const {
  return QStringLiteral("SELECT t.name, c.name FROM sys.columns c JOIN sys.tables t ON t.object_id = c.object_id");
}
// One row per key column, grouped by table and then in key order, so a reader can rebuild a
// compound key by collecting consecutive rows of the same table.
QString XSqlDialect::SqlCataloguePrimaryKeys() const {
  return QStringLiteral(
      "SELECT t.name, c.name FROM sys.indexes i JOIN sys.tables t ON t.object_id = i.object_id "
      "JOIN sys.index_columns ic ON ic.object_id = i.object_id AND ic.index_id = i.index_id "
      "JOIN sys.columns c ON c.object_id = ic.object_id AND c.column_id = ic.column_id "
      "WHERE i.is_primary_key = 1 ORDER BY t.name, ic.key_ordinal");
}
// A table without a clustered index has a row of its own in sys.indexes with a NULL name; the
// condition removes it.
QString XSqlDialect::SqlCatalogueIndexes() const {
  return QStringLiteral(
      "SELECT t.name, i.name FROM sys.indexes i JOIN sys.tables t ON t.object_id = i.object_id "
      "WHERE i.name IS NOT NULL");
}
// Primary keys are left out because SqlCataloguePrimaryKeys reports them. Note that the first
// column is the index name here, not the table name.
QString XSqlDialect::SqlCatalogueIndexColumns() const {
  return QStringLiteral(
      "SELECT i.name, c.name FROM sys.indexes i JOIN sys.tables t ON t.object_id = i.object_id "
      "JOIN sys.index_columns ic ON ic.object_id = i.object_id AND ic.index_id = i.index_id "
      "JOIN sys.columns c ON c.object_id = ic.object_id AND c.column_id = ic.column_id "
      "WHERE i.is_primary_key = 0 AND i.name IS NOT NULL ORDER BY i.name, ic.key_ordinal");
}
// The constraint name is needed to drop a primary key on SQL Server, where the server may have
// generated it. `:t` is bound by the caller.
QString XSqlDialect::SqlPrimaryKeyConstraint() const {
  return QStringLiteral(
      "SELECT name FROM sys.key_constraints WHERE type = 'PK' AND parent_object_id = OBJECT_ID( :t )");
}
QString XSqlDialect::SqlTableColumnTypes() const {
  return QStringLiteral(
      "SELECT c.name, t.name FROM sys.columns c JOIN sys.types t ON t.user_type_id = c.user_type_id "
      "WHERE c.object_id = OBJECT_ID( :t ) ORDER BY c.column_id");
}
// Empty here and for PostgreSQL: of the dialects, the SQLite ones supply the stored CREATE texts
// of triggers and indexes.
QString XSqlDialect::SqlTableTriggerDefinitions() const { return {}; }
QString XSqlDialect::SqlTableIndexDefinitions() const { return {}; }

// Builds the clause for the default and leaves the ALTER TABLE wording to SqlAddColumnDefinition.
// `number` is used only for ColumnDefault::Number and goes into the text as it is, so it must
// already be valid SQL.
QString XSqlDialect::SqlAddColumn(const QString& table, const QString& column, const QString& type, ColumnDefault def,
                                  const QString& number) const {
  QString extra;
  switch (def) {
    case ColumnDefault::Identity: extra = QStringLiteral(" IDENTITY(1,1)"); break;
    case ColumnDefault::Now: extra = QStringLiteral(" DEFAULT GETDATE()"); break;
    case ColumnDefault::Number:
      // Naming the constraint lets a later statement drop it by name, and WITH VALUES writes the
      // default into existing rows even if the column allows NULL. Table Articoli, column Sconto
      // and number 0 give "CONSTRAINT DF_Articoli_Sconto DEFAULT ( 0 ) WITH VALUES".
      extra = QStringLiteral(" CONSTRAINT DF_%1_%2 DEFAULT ( %3 ) WITH VALUES").arg(table, column, number);
      break;
    case ColumnDefault::None: break;
  }
  // A virtual call, so a dialect that differs only in the ALTER TABLE wording overrides just that
  // method.
  return SqlAddColumnDefinition(table, column + QLatin1Char(' ') + type + extra);
}
QString XSqlDialect::SqlAddColumnDefinition(const QString& table, const QString& definition) const {
  return QStringLiteral("ALTER TABLE %1 ADD %2").arg(table, definition);
}
// SQL Server needs the table too, since index names are unique only within their table.
QString XSqlDialect::SqlDropIndex(const QString& index, const QString& table) const {
  return QStringLiteral("DROP INDEX %1 ON %2").arg(index, table);
}
QString XSqlDialect::SqlDropNotNull(const QString&, const QString&) const { return {}; }

// Stores the tag in the session's context_info, where SqlConnectedPrograms finds it from other
// connections. The N literal takes two bytes per character, so the longest tag that
// ComponiTagConnessione returns, 50 characters, uses 100 of the 128 bytes.
QStringList XSqlDialect::SqlSessionTag(const QString& tag) const {
  return {QStringLiteral("DECLARE @Valore varbinary( 128 )\rSET @Valore = CONVERT( varbinary( 128 ), ") +
          LetteraleSQLUnicode(tag) + QStringLiteral(" )\rSET context_info @Valore")};
}

// us_english also sets the month-day-year date order that FormatDataSQL relies on, so this has to
// run before any statement with such a date literal.
QStringList XSqlDialect::SqlSessionSetup() const {
  return {QStringLiteral("IF @@language <> 'us_english' SET LANGUAGE us_english")};
}

// Compares only the first prefix.size() characters of each session's tag: a prefix of 5 characters
// reads it as NVARCHAR( 5 ). Sessions with an identical tag count once because of DISTINCT. The
// prefix must not be empty, as SQL Server rejects a length of 0.
QString XSqlDialect::SqlConnectedPrograms(const QString& database, const QString& prefix) const {
  return QStringLiteral(
             "SELECT COUNT( DISTINCT CONVERT( VARCHAR(128), context_info ) )\r"
             "FROM Master..sysprocesses P\r"
             "INNER JOIN Master..sysdatabases D ON D.dbid = P.dbid\r"
             "WHERE D.Name = ") +
         LetteraleSQLUnicode(database) +
         QStringLiteral("\rAND CONVERT( NVARCHAR( %1 ), context_info ) = ").arg(prefix.size()) +
         LetteraleSQLUnicode(prefix);
}

QString XSqlDialect::SqlServerVersion() const { return QStringLiteral("SELECT @@version"); }

// Goes through the virtual LetteraleSQLUnicode, so the literals follow the dialect that asks.
static QString joinedLiterals(const XSqlDialect& d, const QStringList& values) {
  QStringList out;
  for (const QString& v : values) out << d.LetteraleSQLUnicode(v);
  return out.join(QStringLiteral(", "));
}

// Like the two methods below, it names only the procedure and leaves the call syntax to the
// virtual SqlCallProcedure. PostgreSQL can therefore inherit all three and replace just the form
// of the call.
QString XSqlDialect::SqlPrenota(const QString& t, const QString& g, const QString& k) const {
  return SqlCallProcedure(QStringLiteral("spPrenota"), {t, g, k});
}
QString XSqlDialect::SqlRilascia(const QString& t, const QString& g, const QString& k) const {
  return SqlCallProcedure(QStringLiteral("spRilascia"), {t, g, k});
}
QString XSqlDialect::SqlGetContatore(const QString& tabella) const {
  return SqlCallProcedure(QStringLiteral("spGetContatore"), {tabella});
}
// Incrementing and reading in one statement means two connections can't receive the same value, as
// they could with an UPDATE followed by a SELECT. The markers are positional: first the increment,
// then the table name. If the table has no row in Contatori nothing comes back.
QString XSqlDialect::SqlPrelevaContatore() const {
  return QStringLiteral(
      "UPDATE Contatori\rSET Contatore = Contatore + ?\rOUTPUT INSERTED.Contatore\rWHERE Tabella = ?");
}
// OUTPUT must stand between SET and WHERE on SQL Server, which is why the pieces arrive
// separately. inserted.* holds the values after the update. `where` can't be empty, since the
// WHERE keyword is always written.
QString XSqlDialect::UpdateRestituisciRighe(const QString& table, const QString& sets, const QString& where) const {
  return QStringLiteral("UPDATE ") + table + QStringLiteral(" SET\r") + sets +
         QStringLiteral("\rOUTPUT inserted.*\rWHERE ") + where;
}
// Arguments are passed by position and as text literals, so a procedure with numeric parameters
// relies on the server's conversion. Two arguments give "EXEC name N'a', N'b'"; none gives just
// "EXEC name".
QString XSqlDialect::SqlCallProcedure(const QString& name, const QStringList& arguments) const {
  QString sql = QStringLiteral("EXEC ") + name;
  if (!arguments.isEmpty()) sql += QLatin1Char(' ') + joinedLiterals(*this, arguments);
  return sql;
}

QString XSqlDialect::SqlSavepoint(const QString& name) const { return QStringLiteral("SAVE TRANSACTION ") + name; }
QString XSqlDialect::SqlRollbackToSavepoint(const QString& name) const {
  return QStringLiteral("ROLLBACK TRANSACTION ") + name;
}
// SQL Server has no statement to release a savepoint: it lasts until the transaction ends. Callers
// get an empty text and have nothing to run.
QString XSqlDialect::SqlReleaseSavepoint(const QString&) const { return {}; }

// 2601 is a duplicate in a unique index, 2627 in a primary key or unique constraint. The codes
// hold in any server language, while the message tests recognise only the English wording, in
// either case.
bool XSqlDialect::IsDuplicateKeyError(const QString& message, const QString& nativeCode) const {
  const QString up = message.toUpper();
  return up.contains(QLatin1String("KEY VIOLATION")) || up.contains(QLatin1String("DUPLICATE KEY")) ||
         nativeCode == QLatin1String("2601") || nativeCode == QLatin1String("2627");
}

// The base takes statements as already written for their database, so it returns them unchanged
// and leaves the list of databases untouched.
QString XSqlDialect::PrepareStatement(const QString& sql, QStringList*) const { return sql; }

// Indexed directly by the enum, so the names must stay in the order tpServer, tpDatabase,
// tpUserName, tpPassword, and a new role needs a new entry.
QString XSqlDialect::ParameterName(TTipoParametro role) const {
  static const std::array<const char*, 4> names{"HostName", "DataBase", "User_Name", "Password"};
  return QString::fromLatin1(names[role]);
}

// Entries have the form "Name=Value". The names left without a value are those that ParameterName
// returns for the four roles, so the two methods must agree on their spelling.
QStringList XSqlDialect::DefaultParameters() const {
  return {QStringLiteral("BlobSize=-1"),
          QStringLiteral("SchemaOverride=%.dbo"),
          QStringLiteral("HostName="),
          QStringLiteral("DataBase="),
          QStringLiteral("DriverName=DevartSQLServer"),
          QStringLiteral("User_Name="),
          QStringLiteral("Password="),
          QStringLiteral("LongStrings=True"),
          QStringLiteral("EnableBCD=True"),
          QStringLiteral("FetchAll=True"),
          QStringLiteral("IsolationLevel=ReadCommitted")};
}

namespace {

// Adds only the kind, since the base already writes SQL Server text. The kind still matters:
// NoLockHint tests it.
class SqlServerDialect : public XSqlDialect {
 public:
  SqlServerDialect() : XSqlDialect(tdbSQLServer) {}
};

// Kind not set: counters are asked with a plain literal; nothing else runs.
class UnknownDialect : public XSqlDialect {
 public:
  UnknownDialect() : XSqlDialect(tdbSconosciuto) {}
  QString NomeTabellaSemplice(const QString& table) const override { return table; }
  QStringList SqlSessionTag(const QString&) const override { return {}; }
  QStringList SqlSessionSetup() const override { return {}; }
  QString SqlConnectedPrograms(const QString&, const QString&) const override { return {}; }
  QString SqlServerVersion() const override { return {}; }
  QString SqlPrenota(const QString&, const QString&, const QString&) const override { return {}; }
  QString SqlRilascia(const QString&, const QString&, const QString&) const override { return {}; }
  QString SqlGetContatore(const QString& tabella) const override {
    return QStringLiteral("EXEC spGetContatore ") + StringLiteral(tabella);
  }
  bool IsDuplicateKeyError(const QString& message, const QString&) const override {
    return message.toUpper().contains(QLatin1String("KEY VIOLATION"));
  }
  QString ParameterName(TTipoParametro) const override { return {}; }
  QStringList DefaultParameters() const override { return {}; }
};

class Db2Dialect : public XSqlDialect {
 public:
  Db2Dialect() : XSqlDialect(tdbDB2) {}
  // The literal carries midnight explicitly: 5 March 2024 becomes '2024-03-05 00:00:00.0'.
  QString FormatDataSQL(const QDate& date) const override {
    return QLatin1Char('\'') + date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00.0'");
  }
  QStringList SqlSessionTag(const QString&) const override { return {}; }
  QStringList SqlSessionSetup() const override { return {}; }
  QString SqlConnectedPrograms(const QString&, const QString&) const override { return {}; }
  QString SqlServerVersion() const override { return {}; }
  QString SqlPrenota(const QString&, const QString&, const QString&) const override { return {}; }
  QString SqlRilascia(const QString&, const QString&, const QString&) const override { return {}; }
  // DB2 runs procedures with CALL and parentheses, and the table name goes in as a plain literal
  // without the N prefix.
  QString SqlGetContatore(const QString& tabella) const override {
    return QStringLiteral("CALL spGetContatore( ") + StringLiteral(tabella) + QStringLiteral(" )");
  }
  bool IsDuplicateKeyError(const QString& message, const QString&) const override {
    return message.toUpper().contains(QLatin1String("KEY VIOLATION"));
  }
  QString ParameterName(TTipoParametro role) const override {
    static const std::array<const char*, 4> names{"Database", "DataBase", "User_Name", "Password"};
    return QString::fromLatin1(names[role]);
  }
  QStringList DefaultParameters() const override { return {}; }
};

// Oracle: procedures with named parameters, written as anonymous blocks.
class OracleDialect : public XSqlDialect {
 public:
  OracleDialect() : XSqlDialect(tdbOracle) {}
  // The tag is not used. The two settings returned instead make comparisons and sorting in the
  // Oracle session ignore upper and lower case, so dropping them would change which rows a text
  // condition finds.
  QStringList SqlSessionTag(const QString&) const override {
    return {QStringLiteral("alter session set NLS_COMP=LINGUISTIC"),
            QStringLiteral("alter session set NLS_SORT=BINARY_CI")};
  }
  // Makes Oracle read the month-first literals of the inherited FormatDataSQL: without it,
  // '03/05/2024' would be read by the server's own default date format.
  QStringList SqlSessionSetup() const override {
    return {QStringLiteral("ALTER SESSION SET NLS_DATE_FORMAT = 'MM/DD/YYYY'"),
            QStringLiteral("ALTER SESSION SET NLS_TIMESTAMP_FORMAT = 'MM/DD/YYYY'")};
  }
  QString SelectTop(int) const override { return {}; }
  // Oracle assigns ROWNUM before sorting, so the limit has to stand outside: the inner query sorts
  // first and the outer one keeps its first rows. SelectTop is empty because nothing goes after
  // SELECT.
  QString ApplyRowLimit(const QString& select, int rows) const override {
    return QStringLiteral("SELECT * FROM ( %1 ) WHERE ROWNUM <= %2").arg(select).arg(rows);
  }
  QString SqlConnectedPrograms(const QString&, const QString&) const override { return {}; }
  QString SqlServerVersion() const override { return {}; }
  // The outcome comes back through the output parameter :V_RITORNO and not as a row, so the caller
  // must bind it before running the block.
  QString SqlPrenota(const QString& t, const QString& g, const QString& k) const override {
    return QStringLiteral(
               "BEGIN SPPRENOTA( V_TABELLA => %1, V_GRUPPO => %2, V_CHIAVE => %3, V_RITORNO => :V_RITORNO ); END;")
        .arg(StringLiteral(t), StringLiteral(g), StringLiteral(k));
  }
  QString SqlRilascia(const QString& t, const QString& g, const QString& k) const override {
    return QStringLiteral("BEGIN SPRILASCIA( V_TABELLA => %1, V_GRUPPO => %2, V_CHIAVE => %3 ); END;")
        .arg(StringLiteral(t), StringLiteral(g), StringLiteral(k));
  }
  // As in SqlPrenota, the value returns through a bound output parameter, here :V_VALORE, and no
  // row is fetched.
  QString SqlGetContatore(const QString& tabella) const override {
    return QStringLiteral("BEGIN SPGETCONTATORE( V_TABELLA => %1, V_VALORE => :V_VALORE ); END;")
        .arg(StringLiteral(tabella));
  }
  QString Concatenate(const QStringList& expressions) const override {
    return expressions.join(QStringLiteral(" || "));
  }
  QString SqlSavepoint(const QString& name) const override { return QStringLiteral("SAVEPOINT ") + name; }
  QString SqlRollbackToSavepoint(const QString& name) const override {
    return QStringLiteral("ROLLBACK TO SAVEPOINT ") + name;
  }
  bool IsDuplicateKeyError(const QString& message, const QString&) const override {
    return message.toUpper().contains(QLatin1String("KEY VIOLATION"));
  }
  // An empty name means that this kind has no separate server parameter; the other three roles
  // keep the base names.
  QString ParameterName(TTipoParametro role) const override {
    if (role == tpServer) return {};
    return XSqlDialect::ParameterName(role);
  }
  QStringList DefaultParameters() const override { return {}; }
};

// ---------------------------------------------------------------------------
// Shared by PostgreSQL and SQLite: ANSI texts, and the guard against SQL
// Server-only syntax.

class AnsiDialect : public XSqlDialect {
 public:
  using XSqlDialect::XSqlDialect;

  // Keeps the positional markers in the same order as the SQL Server text, increment and then
  // table, so the caller binds both alike. Here the new value is asked for at the end, after
  // WHERE.
  QString SqlPrelevaContatore() const override {
    return QStringLiteral("UPDATE Contatori\rSET Contatore = Contatore + ?\rWHERE Tabella = ?\rRETURNING Contatore");
  }
  QString UpdateRestituisciRighe(const QString& table, const QString& sets, const QString& where) const override {
    return QStringLiteral("UPDATE ") + table + QStringLiteral(" SET\r") + sets + QStringLiteral("\rWHERE ") + where +
           QStringLiteral("\rRETURNING *");
  }

  // No N prefix: a literal written with it would be refused by this class's own PrepareStatement.
  QString LetteraleSQLUnicode(const QString& text) const override { return StringLiteral(text); }
  QString FormatDataSQL(const QDate& date) const override {
    return QLatin1Char('\'') + date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('\'');
  }
  // A blank instead of the T gives the form in which SQLite keeps dates as text. Such texts
  // compare character by character, so a T in this place would break equality and order.
  QString DateTimeLiteral(const QDateTime& value) const override {
    return QLatin1Char('\'') + value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QLatin1Char('\'');
  }
  QString SelectTop(int) const override { return {}; }
  QString LimitClause(int rows) const override { return QStringLiteral(" LIMIT %1").arg(rows); }
  QString Concatenate(const QStringList& expressions) const override {
    return expressions.join(QStringLiteral(" || "));
  }
  // SUBSTR counts from 1, so this takes the first `length` characters; a shorter text comes back
  // whole.
  QString TextCut(const QString& expression, int length) const override {
    return QStringLiteral("SUBSTR( %1, 1, %2 )").arg(expression).arg(length);
  }
  QString IsDistinctFrom(const QString& a, const QString& b) const override {
    return a + QStringLiteral(" IS DISTINCT FROM ") + b;
  }
  // PostgreSQL and SQLite don't accept an alias in front of the column being set, so the entries
  // go in bare, and the join condition moves into WHERE. The result reads "UPDATE Articoli AS A
  // SET Prezzo = S.Prezzo FROM Listino S WHERE ( ... ) AND ( ... )". The parentheses keep an OR in
  // either condition from changing the meaning of the whole.
  QString UpdateJoined(const QString& table, const QString& alias, const QStringList& sets, const QString& source,
                       const QString& on, const QString& where) const override {
    QStringList trimmed;
    for (const QString& s : sets) trimmed << s.trimmed();
    return QStringLiteral("UPDATE %1 AS %2 SET %3 FROM %4 WHERE ( %5 )")
               .arg(table, alias, trimmed.join(QStringLiteral(", ")), source, on) +
           (where.isEmpty() ? QString() : QStringLiteral(" AND ( ") + where + QStringLiteral(" )"));
  }
  // Cutting at the last dot handles two and three parts alike: "ditta.clienti" and
  // "Ditta.dbo.clienti" both give "clienti".
  QString NomeTabellaSemplice(const QString& table) const override {
    const qsizetype dot = table.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? table : table.mid(dot + 1);
  }
  QStringList SqlSessionSetup() const override { return {}; }
  // The table is ignored because index names are unique within a schema or database here, not
  // within a table.
  QString SqlDropIndex(const QString& index, const QString&) const override {
    return QStringLiteral("DROP INDEX %1").arg(index);
  }
  // Only a numeric default is written at this level. PostgreSQL adds the clauses for Identity and
  // Now in its own override, while SQLite gets a plain column for them, as its ADD COLUMN accepts
  // constant defaults only.
  QString SqlAddColumn(const QString& table, const QString& column, const QString& type, ColumnDefault def,
                       const QString& number) const override {
    const QString extra = def == ColumnDefault::Number ? QStringLiteral(" DEFAULT %1").arg(number) : QString();
    return SqlAddColumnDefinition(table, column + QLatin1Char(' ') + type + extra);
  }
  QString SqlAddColumnDefinition(const QString& table, const QString& definition) const override {
    return QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(table, definition);
  }
  QString SqlSavepoint(const QString& name) const override { return QStringLiteral("SAVEPOINT ") + name; }
  QString SqlRollbackToSavepoint(const QString& name) const override {
    return QStringLiteral("ROLLBACK TO SAVEPOINT ") + name;
  }
  // Rolling back to a savepoint leaves it in place on PostgreSQL and SQLite, so this is what
  // removes it when its work is done.
  QString SqlReleaseSavepoint(const QString& name) const override {
    return QStringLiteral("RELEASE SAVEPOINT ") + name;
  }
  QString ParameterName(TTipoParametro role) const override {
    static const std::array<const char*, 4> names{"", "Database", "User_Name", "Password"};
    return QString::fromLatin1(names[role]);
  }
  QString PrepareStatement(const QString& sql, QStringList* databases) const override;

 protected:
  // Goes through the virtual QualifiedTableName, so "Ditta.dbo.Clienti" becomes "ditta.Clienti" on
  // PostgreSQL and "Ditta.Clienti" on SQLite.
  virtual QString renderThreePartName(const QString& database, const QString& table) const {
    return QualifiedTableName(database, table);
  }
  // The three texts are filled in by a single arg call, so a "%1" within the quoted statement, as
  // in LIKE '%1', is not replaced.
  [[noreturn]] void refuse(const QString& construct, const QString& sql) const {
    throw EXDatabaseError(QStringLiteral("Istruzione non ammessa su %1: \"%2\" è sintassi di SQL Server.\r\n%3")
                              .arg(QString::fromLatin1(NomeTipoDataBase(Kind())), construct, sql));
  }
  void checkCode(const QString& code, const QString& sql) const;
};

// The dollar sign counts as part of a name, so a "$" in the middle of one is not taken for the
// start of a dollar-quoted body.
bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

// Throws at the first rule that matches, so the order decides the message: "WITH (NOLOCK)" comes
// before "NOLOCK" to name the fuller construct. The statement itself is passed along only to be
// quoted in the error.
void AnsiDialect::checkCode(const QString& code, const QString& sql) const {
  // `code` is the statement with every literal, quoted name and comment
  // blanked out.
  struct Rule {
    const char* pattern;
    const char* construct;
  };
  static const std::array<Rule, 6> rules{{
      {"\\bISNULL\\s*\\(", "ISNULL("},
      {"\\bSELECT\\s+(DISTINCT\\s+)?TOP\\b", "TOP n"},
      {"\\bWITH\\s*\\(\\s*NOLOCK\\b", "WITH (NOLOCK)"},
      {"\\bNOLOCK\\b", "NOLOCK"},
      // at the start of a statement: "EXECUTE FUNCTION" of a trigger is fine
      {"(^|;)\\s*EXEC(UTE)?\\b", "EXEC"},
      {"@@?[A-Za-z_]", "@variabili"},
  }};
  // The expressions are compiled once, on the first call, and share their index with `rules`. A
  // new rule means raising the size 6 in both arrays.
  static const auto compiled = [] {
    std::array<QRegularExpression, 6> out;
    for (size_t i = 0; i < rules.size(); ++i)
      out[i] = QRegularExpression(QString::fromLatin1(rules[i].pattern), QRegularExpression::CaseInsensitiveOption);
    return out;
  }();
  for (size_t i = 0; i < rules.size(); ++i) {
    if (compiled[i].match(code).hasMatch()) refuse(QString::fromLatin1(rules[i].construct), sql);
  }
}

// Returns the statement ready for this database, or throws EXDatabaseError for SQL Server syntax.
// "SELECT * FROM Ditta.dbo.Clienti WHERE Nome = 'A.dbo.B'" gets its table name rewritten but keeps
// its literal. `databases` may be null; otherwise each database met is added in the spelling first
// found, without repeats in another case. Names may already have been added when a later check
// throws.
QString AnsiDialect::PrepareStatement(const QString& sql, QStringList* databases) const {
  // Walk the text: literals, quoted names, comments and dollar-quoted bodies
  // pass unchanged; code segments are checked and their three-part names
  // rewritten.
  static const QRegularExpression threePart(
      QStringLiteral("(?<![\\w.$])([A-Za-z_][A-Za-z0-9_]*)\\.(?:dbo)?\\.([A-Za-z_][A-Za-z0-9_]*)"),
      QRegularExpression::CaseInsensitiveOption);
  QString out;
  QString code;
  QString blanked;  // the whole statement with literals blanked, for the checks
  // Ends the current code segment: its original text goes to `blanked`, its rewritten text to
  // `out`. It has to run before a literal, quoted name or comment is copied, or the pieces would
  // reach `out` in the wrong order.
  auto flushCode = [&] {
    if (code.isEmpty()) return;
    blanked += code;
    QString rewritten;
    qsizetype last = 0;
    auto it = threePart.globalMatch(code);
    while (it.hasNext()) {
      // Group 1 is the database and group 2 the table. "Ditta.dbo.Clienti" and "Ditta..Clienti"
      // both match; "Ditta.Clienti" has a single dot and stays as it is.
      const auto m = it.next();
      rewritten += code.mid(last, m.capturedStart() - last);
      rewritten += renderThreePartName(m.captured(1), m.captured(2));
      if (databases && !databases->contains(m.captured(1), Qt::CaseInsensitive)) databases->append(m.captured(1));
      last = m.capturedEnd();
    }
    // Copies what follows the last match, which is the whole segment when there was none.
    rewritten += code.mid(last);
    out += rewritten;
    code.clear();
  };
  const qsizetype n = sql.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = sql.at(i);
    if (c == QLatin1Char('\'')) {
      // The N is a prefix only if it isn't the end of a longer name, hence the look at the
      // character before it; i < 2 covers a statement that starts with the N. "= N'Rossi'" is
      // refused, whereas an N that closes a longer word is not.
      if (i > 0 && (sql.at(i - 1) == QLatin1Char('N') || sql.at(i - 1) == QLatin1Char('n')) &&
          (i < 2 || !isIdentChar(sql.at(i - 2)))) {
        refuse(QStringLiteral("N'"), sql);
      }
      flushCode();
      qsizetype j = i + 1;
      while (j < n) {
        // Two quotes in a row are one quote inside the literal, so 'dell''anno' is skipped as a
        // single piece. Stopping at the first would treat the rest as code.
        if (sql.at(j) == QLatin1Char('\'')) {
          if (j + 1 < n && sql.at(j + 1) == QLatin1Char('\'')) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      // If the closing quote is missing, j equals n and mid simply returns the rest; i then passes
      // n and the loop ends.
      out += sql.mid(i, j + 1 - i);
      // An empty literal stands in for the real one: its content can't trigger a rule, as 'x@y'
      // would with the one for "@", and the blanks keep the words on either side apart.
      blanked += QLatin1String(" '' ");
      i = j + 1;
    } else if (c == QLatin1Char('"')) {
      flushCode();
      // A doubled quote inside a quoted name reads as two adjacent names, and the copied text is
      // the same either way. Without a closing quote, everything to the end passes unchanged.
      const qsizetype j = sql.indexOf(QLatin1Char('"'), i + 1);
      const qsizetype end = j < 0 ? n : j + 1;
      out += sql.mid(i, end - i);
      blanked += QLatin1Char(' ');
      i = end;
    } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
      flushCode();
      // Stops before the line break, which is then handled as code and so still separates the
      // comment from the next line in the output.
      const qsizetype j = sql.indexOf(QLatin1Char('\n'), i);
      const qsizetype end = j < 0 ? n : j;
      out += sql.mid(i, end - i);
      blanked += QLatin1Char(' ');
      i = end;
    } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
      flushCode();
      const qsizetype j = sql.indexOf(QLatin1String("*/"), i + 2);
      const qsizetype end = j < 0 ? n : j + 2;
      out += sql.mid(i, end - i);
      blanked += QLatin1Char(' ');
      i = end;
    } else if (c == QLatin1Char('$') && (i == 0 || !isIdentChar(sql.at(i - 1)))) {
      // $tag$ ... $tag$ (a PostgreSQL function body)
      qsizetype j = i + 1;
      while (j < n && (sql.at(j).isLetterOrNumber() || sql.at(j) == QLatin1Char('_'))) ++j;
      // Only a second "$" right after the optional tag opens a body, so "$$" and "$corpo$" do,
      // while a parameter such as $1 does not.
      if (j < n && sql.at(j) == QLatin1Char('$')) {
        flushCode();
        const QString tag = sql.mid(i, j + 1 - i);
        // The body ends at the next occurrence of the very same tag, so other dollar tags inside
        // it are passed over. Its text reaches neither the rewriting nor the checks.
        const qsizetype close = sql.indexOf(tag, j + 1);
        const qsizetype end = close < 0 ? n : close + tag.size();
        out += sql.mid(i, end - i);
        blanked += QLatin1Char(' ');
        i = end;
      } else {
        // Takes just the "$"; the characters scanned after it are visited again by the main loop,
        // so a quote or comment that follows is still recognised.
        code += c;
        ++i;
      }
    } else {
      code += c;
      ++i;
    }
  }
  // The last code segment has no literal after it to flush it, so it must be flushed here:
  // otherwise the end of the statement would be missing from the result and from the check below.
  flushCode();
  checkCode(blanked, sql);
  return out;
}

class PostgresDialect : public AnsiDialect {
 public:
  PostgresDialect() : AnsiDialect(tdbPostgreSQL) {}
  // 25006: read_only_sql_transaction.
  bool IsReadOnlyError(const QString& nativeCode) const override { return nativeCode == QLatin1String("25006"); }
  // lock_not_available (a lock_timeout or NOWAIT that ran out).
  bool IsLockTimeoutError(const QString& nativeCode) const override { return nativeCode == QLatin1String("55P03"); }
  // On PostgreSQL this is the local time at which the transaction began, so repeated uses within
  // one transaction give the same value.
  QString SqlCurrentDateTime() const override { return QStringLiteral("LOCALTIMESTAMP"); }

  QString AddDays(const QString& expression, int days) const override {
    return QStringLiteral("( %1 + %2 * INTERVAL '1 day' )").arg(expression).arg(days);
  }
  QString YearOf(const QString& expression) const override {
    return QStringLiteral("CAST( EXTRACT( YEAR FROM %1 ) AS INTEGER )").arg(expression);
  }
  // The part before the dot is a schema in PostgreSQL. It is lowered because the server folds
  // unquoted names to lower case.
  QString QualifiedTableName(const QString& database, const QString& table) const override {
    return database.toLower() + QLatin1Char('.') + table;
  }
  QString SqlTableNames() const override {
    return QStringLiteral(
        "SELECT table_name FROM information_schema.tables\r"
        "WHERE table_schema = current_schema() AND table_type = 'BASE TABLE'\rORDER BY table_name");
  }
  // The catalogue holds unquoted names in lower case and compares them exactly, so "Clienti" has
  // to be looked up as 'clienti'.
  QString SqlTableExists(const QString& table) const override {
    CheckTableIdentifier(table);
    return QStringLiteral(
               "SELECT COUNT( * ) FROM information_schema.tables WHERE table_schema = current_schema() "
               "AND table_type = 'BASE TABLE' AND table_name = %1")
        .arg(StringLiteral(table.toLower()));
  }
  // to_regclass gives NULL for a missing table instead of an error, so the list is then empty.
  // Dropped columns remain in pg_attribute, and system columns have negative numbers; both are
  // filtered out.
  QString SqlColumnNames(const QString& table) const override {
    return QStringLiteral(
               "SELECT a.attname FROM pg_attribute a\r"
               "WHERE a.attrelid = to_regclass( %1 ) AND a.attnum > 0 AND NOT a.attisdropped\rORDER BY a.attnum")
        .arg(StringLiteral(table.toLower()));
  }
  // The ANY join finds the key's columns but says nothing of their order, which array_position
  // restores from the index definition.
  QString SqlPrimaryKeyColumns(const QString& table) const override {
    return QStringLiteral(
               "SELECT a.attname FROM pg_index i\r"
               "INNER JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = ANY( i.indkey )\r"
               "WHERE i.indrelid = to_regclass( %1 ) AND i.indisprimary\r"
               "ORDER BY array_position( i.indkey, a.attnum )")
        .arg(StringLiteral(table.toLower()));
  }
  // The tag becomes the application_name that SqlConnectedPrograms reads from pg_stat_activity.
  // The final false sets it for the whole session and not just for the current transaction.
  QStringList SqlSessionTag(const QString& tag) const override {
    return {QStringLiteral("SELECT set_config( 'application_name', %1, false )").arg(StringLiteral(tag))};
  }
  QString SqlTableOrViewExists() const override {
    return QStringLiteral(
        "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = current_schema() "
        "AND lower( table_name ) = lower( :Nome )");
  }
  QString SqlColumnExists() const override {
    return QStringLiteral(
        "SELECT COUNT(*) FROM information_schema.columns WHERE table_schema = current_schema() "
        "AND lower( table_name ) = lower( :Tabella ) AND lower( column_name ) = lower( :Campo )");
  }
  // Index names are unique within a PostgreSQL schema, so the table is only checked for its form
  // and takes no part in the query. An unknown index gives no row.
  QString SqlIndexIsUnique(const QString& table, const QString& index) const override {
    CheckTableIdentifier(table);
    CheckTableIdentifier(index);
    return QStringLiteral(
               "SELECT CASE WHEN i.indisunique THEN 1 ELSE 0 END FROM pg_index i WHERE i.indexrelid = to_regclass( %1 )")
        .arg(StringLiteral(index.toLower()));
  }
  // WITH ORDINALITY numbers the key positions, so the columns of a compound index come in index
  // order. An index position that holds an expression has column number 0, finds no match in
  // pg_attribute and gives no row.
  QString SqlTableIndexes(const QString& table) const override {
    return QStringLiteral(
               "SELECT c.relname, a.attname, CASE WHEN ix.indisprimary THEN 1 ELSE 0 END, CASE WHEN ix.indisunique "
               "THEN 1 ELSE 0 END FROM pg_index ix "
               "INNER JOIN pg_class t ON t.oid = ix.indrelid "
               "INNER JOIN pg_namespace n ON n.oid = t.relnamespace "
               "INNER JOIN pg_class c ON c.oid = ix.indexrelid "
               "INNER JOIN LATERAL unnest(ix.indkey::int2[]) WITH ORDINALITY AS k(attnum, ord) ON true "
               "INNER JOIN pg_attribute a ON a.attrelid = t.oid AND a.attnum = k.attnum "
               "WHERE t.relname = lower(%1) AND n.nspname = current_schema() "
               "ORDER BY ix.indisprimary DESC, c.relname, k.ord")
        .arg(StringLiteral(table));
  }
  // Partitioned tables count as tables and materialized views as views. Overloaded functions share
  // a name, so the same P entry may appear more than once.
  QString SqlCatalogueObjects() const override {
    return QStringLiteral(
        "SELECT c.relname, CASE WHEN c.relkind IN ( 'v', 'm' ) THEN 'V' ELSE 'T' END FROM pg_class c "
        "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = current_schema() "
        "AND c.relkind IN ( 'r', 'p', 'v', 'm' ) "
        "UNION ALL SELECT p.proname, 'P' FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
        "WHERE n.nspname = current_schema()");
  }
  QString SqlCatalogueColumns() const override {
    return QStringLiteral(
        "SELECT c.relname, a.attname FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
        "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = current_schema() "
        "AND c.relkind IN ( 'r', 'p' ) AND a.attnum > 0 AND NOT a.attisdropped");
  }
  QString SqlCataloguePrimaryKeys() const override {
    return QStringLiteral(
        "SELECT c.relname, a.attname FROM pg_index i JOIN pg_class c ON c.oid = i.indrelid "
        "JOIN pg_namespace n ON n.oid = c.relnamespace JOIN pg_attribute a ON a.attrelid = c.oid "
        "AND a.attnum = ANY( i.indkey ) WHERE n.nspname = current_schema() AND i.indisprimary "
        "ORDER BY c.relname, array_position( i.indkey::int2[], a.attnum )");
  }
  QString SqlCatalogueIndexes() const override {
    return QStringLiteral("SELECT tablename, indexname FROM pg_indexes WHERE schemaname = current_schema()");
  }
  QString SqlCatalogueIndexColumns() const override {
    return QStringLiteral(
        "SELECT ci.relname, a.attname FROM pg_index i JOIN pg_class ci ON ci.oid = i.indexrelid "
        "JOIN pg_namespace n ON n.oid = ci.relnamespace JOIN pg_attribute a ON a.attrelid = "
        "i.indrelid AND a.attnum = ANY( i.indkey ) WHERE n.nspname = current_schema() AND NOT "
        "i.indisprimary ORDER BY ci.relname, array_position( i.indkey::int2[], a.attnum )");
  }
  QString SqlPrimaryKeyConstraint() const override {
    return QStringLiteral(
        "SELECT c.conname FROM pg_constraint c JOIN pg_class t ON t.oid = c.conrelid "
        "JOIN pg_namespace n ON n.oid = t.relnamespace WHERE n.nspname = "
        "current_schema() AND c.contype = 'p' AND t.relname = lower( :t )");
  }
  QString SqlTableColumnTypes() const override {
    return QStringLiteral(
        "SELECT column_name, data_type FROM information_schema.columns WHERE table_schema = current_schema() "
        "AND table_name = lower( :t ) ORDER BY ordinal_position");
  }
  // For Identity and Now it asks the parent for the plain column and appends the clause, which
  // works because the type is the last thing in that text. Number and None go to the parent as
  // they are.
  QString SqlAddColumn(const QString& table, const QString& column, const QString& type, ColumnDefault def,
                       const QString& number) const override {
    if (def == ColumnDefault::Identity)
      return AnsiDialect::SqlAddColumn(table, column, type, ColumnDefault::None, QString()) +
             QStringLiteral(" GENERATED BY DEFAULT AS IDENTITY");
    if (def == ColumnDefault::Now)
      return AnsiDialect::SqlAddColumn(table, column, type, ColumnDefault::None, QString()) +
             QStringLiteral(" DEFAULT LOCALTIMESTAMP");
    return AnsiDialect::SqlAddColumn(table, column, type, def, number);
  }
  QString SqlDropNotNull(const QString& table, const QString& column) const override {
    return QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 DROP NOT NULL").arg(table, column);
  }
  // The database argument is unused, since the query counts within the database of the current
  // connection. An application_name shared by several sessions counts once.
  QString SqlConnectedPrograms(const QString&, const QString& prefix) const override {
    return QStringLiteral(
               "SELECT COUNT( DISTINCT application_name )\rFROM pg_stat_activity\r"
               "WHERE datname = current_database()\rAND left( application_name, %1 ) = %2")
        .arg(prefix.size())
        .arg(StringLiteral(prefix));
  }
  QString SqlServerVersion() const override { return QStringLiteral("SELECT version()"); }
  // Procedures are functions read as a table on PostgreSQL, so the result arrives as rows: the
  // inherited SqlGetContatore gives "SELECT * FROM spgetcontatore( 'Articoli' )". The name is
  // lowered to match the server's folding.
  QString SqlCallProcedure(const QString& name, const QStringList& arguments) const override {
    QStringList literals;
    for (const QString& a : arguments) literals << StringLiteral(a);
    return QStringLiteral("SELECT * FROM %1( %2 )").arg(name.toLower(), literals.join(QStringLiteral(", ")));
  }
  bool IsDuplicateKeyError(const QString& message, const QString& nativeCode) const override {
    const QString up = message.toUpper();
    return nativeCode == QLatin1String("23505") || up.contains(QLatin1String("KEY VIOLATION")) ||
           up.contains(QLatin1String("DUPLICATE KEY"));
  }
  QStringList DefaultParameters() const override {
    return {QStringLiteral("HostName="), QStringLiteral("Port=5432"),  QStringLiteral("Catalog=tavo"),
            QStringLiteral("DataBase="), QStringLiteral("User_Name="), QStringLiteral("Password=")};
  }
  // Goes back to the base names because PostgreSQL does have a host parameter, for which the ANSI
  // layer returns an empty name.
  QString ParameterName(TTipoParametro role) const override { return XSqlDialect::ParameterName(role); }
};

class SqliteDialect : public AnsiDialect {
 public:
  // The kind is a parameter so that LocalDialect can reuse the whole class under tdbLocale.
  explicit SqliteDialect(TTipoDataBase kind = tdbSQLite) : AnsiDialect(kind) {}

  // IS NOT treats NULL as an ordinary value in SQLite: 1 IS NOT NULL is true and NULL IS NOT NULL
  // is false, so no separate null test is needed.
  QString IsDistinctFrom(const QString& a, const QString& b) const override {
    return a + QStringLiteral(" IS NOT ") + b;
  }

  // SQLite keeps dates as text "YYYY-MM-DD HH:MM:SS.zzz": a date compares
  // equal to the stored midnight only in that form.
  QString FormatDataSQL(const QDate& date) const override {
    return QLatin1Char('\'') + date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00.000'");
  }
  QString YearOf(const QString& expression) const override {
    return QStringLiteral("CAST( strftime( '%Y', %1 ) AS INTEGER )").arg(expression);
  }
  // Writes the sign explicitly, giving modifiers such as '+5 days' or '-3 days'. %f is seconds
  // with three decimals, so the result has the same text form as the stored dates and can be
  // compared with them. The strftime codes are letters, so arg leaves them alone.
  QString AddDays(const QString& expression, int days) const override {
    return QStringLiteral("strftime( '%Y-%m-%d %H:%M:%f', %1, '%2 days' )")
        .arg(expression, QStringLiteral("%1%2").arg(days >= 0 ? "+" : "").arg(days));
  }
  // The part before the dot is the name under which the database file is attached, so that file
  // must be attached before the statement runs.
  QString QualifiedTableName(const QString& database, const QString& table) const override {
    return database + QLatin1Char('.') + table;
  }
  QString SqlTableNames() const override {
    return QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
  }
  // sqlite_master keeps the spelling used at creation, hence the comparison without regard to
  // case.
  QString SqlTableExists(const QString& table) const override {
    CheckTableIdentifier(table);
    return QStringLiteral("SELECT COUNT( * ) FROM sqlite_master WHERE type = 'table' AND name = %1 COLLATE NOCASE")
        .arg(StringLiteral(table));
  }
  QString SqlColumnNames(const QString& table) const override {
    return QStringLiteral("SELECT name FROM pragma_table_info( %1 ) ORDER BY cid").arg(StringLiteral(table));
  }
  // pk is the 1-based position of a column in the primary key and 0 outside it, so it serves as
  // both filter and order.
  QString SqlPrimaryKeyColumns(const QString& table) const override {
    return QStringLiteral("SELECT name FROM pragma_table_info( %1 ) WHERE pk > 0 ORDER BY pk")
        .arg(StringLiteral(table));
  }
  QString SqlTableOrViewExists() const override {
    return QStringLiteral(
        "SELECT COUNT(*) FROM sqlite_master WHERE type IN ( 'table', 'view' ) "
        "AND name = :Nome COLLATE NOCASE");
  }
  QString SqlColumnExists() const override {
    return QStringLiteral("SELECT COUNT(*) FROM pragma_table_info( :Tabella ) WHERE name = :Campo COLLATE NOCASE");
  }
  QString SqlIndexIsUnique(const QString& table, const QString& index) const override {
    CheckTableIdentifier(table);
    CheckTableIdentifier(index);
    return QStringLiteral("SELECT \"unique\" FROM pragma_index_list( %1 ) WHERE name = %2 COLLATE NOCASE")
        .arg(StringLiteral(table), StringLiteral(index));
  }
  // The primary key's index is excluded by its origin, so the third column is a constant 0 that
  // keeps the column layout of the other dialects.
  QString SqlTableIndexes(const QString& table) const override {
    return QStringLiteral(
               "SELECT l.name, i.name, 0, l.\"unique\" FROM pragma_index_list( %1 ) l JOIN pragma_index_info( l.name ) i "
               "WHERE l.origin <> 'pk' ORDER BY l.seq, i.seqno")
        .arg(StringLiteral(table));
  }
  QString SqlCatalogueObjects() const override {
    // The main file only: attached databases are others.
    return QStringLiteral(
        "SELECT name, CASE type WHEN 'view' THEN 'V' ELSE 'T' END FROM sqlite_master WHERE type IN ( 'table', 'view' )");
  }
  QString SqlCatalogueColumns() const override {
    return QStringLiteral(
        "SELECT m.name, p.name FROM sqlite_master m JOIN pragma_table_info( m.name ) p WHERE m.type = 'table'");
  }
  QString SqlCataloguePrimaryKeys() const override {
    return QStringLiteral(
        "SELECT m.name, p.name FROM sqlite_master m JOIN pragma_table_info( m.name ) p "
        "WHERE m.type = 'table' AND p.pk > 0 ORDER BY m.name, p.pk");
  }
  // Indexes named sqlite_autoindex are the ones SQLite creates itself for primary key and unique
  // constraints; they can't be dropped or created by name.
  QString SqlCatalogueIndexes() const override {
    return QStringLiteral(
        "SELECT tbl_name, name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_autoindex%'");
  }
  QString SqlCatalogueIndexColumns() const override {
    return QStringLiteral(
        "SELECT m.name, i.name FROM sqlite_master m JOIN pragma_index_info( m.name ) i "
        "WHERE m.type = 'index' AND m.name NOT LIKE 'sqlite_autoindex%' ORDER BY m.name, i.seqno");
  }
  QString SqlPrimaryKeyConstraint() const override { return {}; }
  QString SqlTableColumnTypes() const override {
    return QStringLiteral("SELECT name, type FROM pragma_table_info( :t )");
  }
  QString SqlTableTriggerDefinitions() const override {
    return QStringLiteral(
        "SELECT sql FROM sqlite_master WHERE type = 'trigger' AND tbl_name = :t COLLATE NOCASE AND sql IS NOT NULL");
  }
  // Automatic indexes have a NULL sql and are left out, so each row carries a CREATE text that can
  // be run again.
  QString SqlTableIndexDefinitions() const override {
    return QStringLiteral(
        "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = :t COLLATE NOCASE AND sql IS NOT NULL");
  }
  QString SqlDropNotNull(const QString&, const QString&) const override { return {}; }
  QStringList SqlSessionTag(const QString&) const override { return {}; }
  QString SqlConnectedPrograms(const QString&, const QString&) const override { return {}; }
  QString SqlServerVersion() const override { return QStringLiteral("SELECT 'SQLite ' || sqlite_version()"); }
  // Reservations and counters are C++ procedures on the connection.
  QString SqlPrenota(const QString&, const QString&, const QString&) const override { return {}; }
  QString SqlRilascia(const QString&, const QString&, const QString&) const override { return {}; }
  QString SqlGetContatore(const QString&) const override { return {}; }
  QString SqlCallProcedure(const QString&, const QStringList&) const override { return {}; }
  // 1555 and 2067 are SQLite's extended codes for a primary key and a unique violation. The
  // message tests also work when only the basic constraint code is reported.
  bool IsDuplicateKeyError(const QString& message, const QString& nativeCode) const override {
    const QString up = message.toUpper();
    return nativeCode == QLatin1String("1555") || nativeCode == QLatin1String("2067") ||
           up.contains(QLatin1String("KEY VIOLATION")) || up.contains(QLatin1String("UNIQUE CONSTRAINT FAILED")) ||
           up.contains(QLatin1String("UNIQUE KEY")) || up.contains(QLatin1String("UNIQUE INDEX"));
  }
  // SQLITE_READONLY and its extended codes.
  bool IsReadOnlyError(const QString& nativeCode) const override {
    // An extended code keeps its basic code in the low byte: 264 is 256 + 8, so it still counts as
    // read-only. Text that isn't a number leaves ok false and gives false.
    bool ok = false;
    const int code = nativeCode.toInt(&ok);
    return ok && (code & 0xff) == 8;
  }
  // SQLITE_BUSY and its extended codes: the busy timeout ran out.
  bool IsLockTimeoutError(const QString& nativeCode) const override {
    // The same low-byte rule, here for 5: 517 is 512 + 5 and counts as a lock time-out.
    bool ok = false;
    const int code = nativeCode.toInt(&ok);
    return ok && (code & 0xff) == 5;
  }
  // 'now' alone is UTC, so 'localtime' is needed to get the local clock. The format matches the
  // stored dates down to the milliseconds.
  QString SqlCurrentDateTime() const override {
    return QStringLiteral("strftime( '%Y-%m-%d %H:%M:%f', 'now', 'localtime' )");
  }
  QStringList DefaultParameters() const override { return {QStringLiteral("DataBase=")}; }
};

// The local work database: an SQLite file with the local kind's rules.
class LocalDialect : public SqliteDialect {
 public:
  LocalDialect() : SqliteDialect(tdbLocale) {}
  // Here the part after the dot is what goes, as with a file extension: "Clienti.db" gives
  // "Clienti".
  QString NomeTabellaSemplice(const QString& table) const override {
    const qsizetype dot = table.indexOf(QLatin1Char('.'));
    return dot < 0 ? table : table.left(dot);
  }
  QString SqlServerVersion() const override { return {}; }
  QStringList DefaultParameters() const override {
    return {QStringLiteral("DriverName=DevartInterBase"),
            QStringLiteral("DataBase=DataBase Name"),
            QStringLiteral("RoleName="),
            QStringLiteral("User_Name="),
            QStringLiteral("Password="),
            QStringLiteral("SQLDialect=3"),
            QStringLiteral("BlobSize=-1"),
            QStringLiteral("ErrorResourceFile="),
            QStringLiteral("LocaleCode=0000"),
            QStringLiteral("DevartInterBase TransIsolation=ReadCommitted"),
            QStringLiteral("WaitOnLocks=True"),
            QStringLiteral("Charset="),
            QStringLiteral("CharLength=1"),
            QStringLiteral("EnableBCD=True"),
            QStringLiteral("OptimizedNumerics=True"),
            QStringLiteral("LongStrings=True"),
            QStringLiteral("UseQuoteChar=False"),
            QStringLiteral("UseUnicode=True"),
            QStringLiteral("FetchAll=False"),
            QStringLiteral("DeferredBlobRead=False"),
            QStringLiteral("DeferredArrayRead=False")};
  }
};

}  // namespace

// All the dialects are built on the first call and live until the program ends, so callers may
// keep the reference and must not delete it. They are constant and shared by every connection of
// the same kind, so a dialect must not hold data of a single connection.
const XSqlDialect& XSqlDialect::ForKind(TTipoDataBase kind) {
  static const UnknownDialect unknown;
  static const LocalDialect local;
  static const SqlServerDialect sqlServer;
  static const Db2Dialect db2;
  static const OracleDialect oracle;
  static const PostgresDialect postgres;
  static const SqliteDialect sqlite;
  switch (kind) {
    case tdbLocale: return local;
    case tdbSQLServer: return sqlServer;
    case tdbDB2: return db2;
    case tdbOracle: return oracle;
    case tdbPostgreSQL: return postgres;
    case tdbSQLite: return sqlite;
    // Listed instead of a default branch, so that a compiler can warn about a kind left out. An
    // out-of-range value also ends at the unknown dialect.
    case tdbSconosciuto: break;
  }
  return unknown;
}
