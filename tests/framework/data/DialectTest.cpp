// The SQL texts each kind renders. SQL Server texts are compared as strings:
// they are what the system has always sent.
#include "framework/data/XDatabase.h"
#include "framework/data/XSystemScripts.h"

#include <gtest/gtest.h>

namespace {

// Compares the SQL texts and the yes or no answers of each dialect with fixed values, without a
// connection to a server. The dialect checks go from a kind through this function to the object
// ForKind() returns, and on to one method of it. Tables of cases pair a kind and an input with the
// expected result, and a loop runs the same check on each row. Beside them stand checks of helpers
// that take no dialect object: connection tags, connection parameters and the system script. No
// test changes anything another one reads, so their order does not matter.
const XSqlDialect& D(TTipoDataBase k) { return XSqlDialect::ForKind(k); }

TEST(Dialect, ChecksumAndTag) {
  // The checksum is four characters long, and the shortened tag counts on that: 46 characters kept
  // and 4 of checksum make 50.
  EXPECT_EQ(CalcolaChecksumContesto("abc"), "02B9");
  // 50 characters are kept as they are.
  const QString host50 = QString(50 - 10, QLatin1Char('h'));  // "prog:" + host + "_user" = 50
  // The user is passed as "USER" and comes out as "user": the tag is lowered while it is composed.
  const QString tag50 = ComponiTagConnessione("prog", host50, "USER", "");
  ASSERT_EQ(tag50.size(), 50);
  EXPECT_EQ(tag50, "prog:" + host50 + "_user");
  // 51 become the first 46 and the checksum of characters 47 to 51.
  const QString full51 = "prog:" + host50 + "h_user";
  // One more h makes 51 characters. The 46 kept are "prog:" and all 41 h, and the five that
  // remain, "_user", give way to the four of the checksum, which brings the size back to 50.
  const QString tag51 = ComponiTagConnessione("prog", host50 + "h", "user", "");
  ASSERT_EQ(tag51.size(), 50);
  EXPECT_EQ(tag51, full51.left(46) + CalcolaChecksumContesto(full51.mid(46)));
  // Unreadable names and the terminal session.
  EXPECT_EQ(ComponiTagConnessione("p", "", "", "  RDP-Tcp#3 "), "p:[Sconosciuto]_[Sconosciuto]_RDP-Tcp#3");
  // With an empty session the tag ends after the user, with no underscore left over. The session
  // of the check above is trimmed but keeps its capitals, unlike host and user.
  EXPECT_EQ(ComponiTagConnessione("p", "PC1", "Mario", ""), "p:pc1_mario");
}

// The comparison is exact, carriage returns and inner blanks included, so a change of spacing
// alone fails here.
TEST(Dialect, SqlServerTexts) {
  const XSqlDialect& s = D(tdbSQLServer);
  EXPECT_EQ(s.LetteraleSQLUnicode("l'ora"), "N'l''ora'");
  // The tag is stored as the bytes of an N'' literal, two for each character, so 128 bytes hold 64
  // characters, more than the 50 a tag may have.
  EXPECT_EQ(s.SqlSessionTag("prog:pc_u"),
            QStringList{"DECLARE @Valore varbinary( 128 )\rSET @Valore = CONVERT( varbinary( 128 ), N'prog:pc_u' )\r"
                        "SET context_info @Valore"});
  EXPECT_EQ(s.SqlSessionSetup(), QStringList{"IF @@language <> 'us_english' SET LANGUAGE us_english"});
  // The length 17 is that of "TavoAgentiServer:", colon included, so only the program's part of
  // the tag is compared. DISTINCT then counts each whole tag once, however many processes carry
  // it.
  EXPECT_EQ(s.SqlConnectedPrograms("DITTA01", "TavoAgentiServer:"),
            "SELECT COUNT( DISTINCT CONVERT( VARCHAR(128), context_info ) )\r"
            "FROM Master..sysprocesses P\r"
            "INNER JOIN Master..sysdatabases D ON D.dbid = P.dbid\r"
            "WHERE D.Name = N'DITTA01'\r"
            "AND CONVERT( NVARCHAR( 17 ), context_info ) = N'TavoAgentiServer:'");
  EXPECT_EQ(s.SqlServerVersion(), "SELECT @@version");
  // The arguments go by position, so an empty one is sent as an empty literal and not left out.
  // The quote in O'1 is doubled.
  EXPECT_EQ(s.SqlPrenota("Ordini", "", "O'1"), "EXEC spPrenota N'Ordini', N'', N'O''1'");
  EXPECT_EQ(s.SqlRilascia("", "", ""), "EXEC spRilascia N'', N'', N''");
  EXPECT_EQ(s.SqlGetContatore("Clienti"), "EXEC spGetContatore N'Clienti'");
  // TOP has to follow DISTINCT; placed straight after SELECT it would make a statement SQL Server
  // does not accept.
  EXPECT_EQ(s.ApplyRowLimit("SELECT DISTINCT a FROM t", 1), "SELECT DISTINCT TOP 1 a FROM t");
  // Oracle's form wraps the whole query, so the limit applies to the finished result of the inner
  // SELECT.
  EXPECT_EQ(D(tdbOracle).ApplyRowLimit("SELECT a FROM t", 2), "SELECT * FROM ( SELECT a FROM t ) WHERE ROWNUM <= 2");
  EXPECT_EQ(s.Concatenate({"a", "b"}), "a + b");
  EXPECT_EQ(s.QualifiedTableName("Conc", "Dispositivi"), "Conc.dbo.Dispositivi");
  EXPECT_EQ(s.SqlSavepoint("x"), "SAVE TRANSACTION x");
  // SQL Server statements pass unchanged.
  EXPECT_EQ(s.PrepareStatement("SELECT TOP 1 ISNULL(a, N'x') FROM t WITH (NOLOCK)"),
            "SELECT TOP 1 ISNULL(a, N'x') FROM t WITH (NOLOCK)");
}

TEST(Dialect, OtherKindsCounters) {
  // The same procedure is called in the manner of each kind: EXEC, CALL with parentheses, or a
  // SELECT from the function, whose name PostgreSQL gets in lower case.
  EXPECT_EQ(D(tdbSconosciuto).SqlGetContatore("Clienti"), "EXEC spGetContatore 'Clienti'");
  EXPECT_EQ(D(tdbDB2).SqlGetContatore("Clienti"), "CALL spGetContatore( 'Clienti' )");
  EXPECT_EQ(D(tdbPostgreSQL).SqlGetContatore("Clienti"), "SELECT * FROM spgetcontatore( 'Clienti' )");
  EXPECT_TRUE(D(tdbSQLite).SqlGetContatore("Clienti").isEmpty());  // a C++ procedure
  // An empty text says that the kind has no statement for the operation, so a caller must look for
  // it before sending anything.
  EXPECT_TRUE(D(tdbLocale).SqlPrenota("a", "b", "c").isEmpty());
  EXPECT_TRUE(D(tdbLocale).SqlConnectedPrograms("x", "p:").isEmpty());
  EXPECT_TRUE(D(tdbSQLite).SqlConnectedPrograms("x", "p:").isEmpty());
}

TEST(Dialect, FormatDataSQL) {
  // The time 15:30 must not reach any of the texts: the kinds that write a time write midnight.
  // Day 31 cannot be taken for a month, so the order of the parts is plain in each expected text.
  const QDateTime v(QDate(2024, 12, 31), QTime(15, 30));
  struct Case {
    TTipoDataBase kind;
    const char* expected;
  };
  // The month-first form fits the us_english language that SqlSessionSetup() sets for SQL Server.
  const Case cases[] = {
      {tdbSQLServer, "'12/31/2024'"},           {tdbOracle, "'12/31/2024'"},
      {tdbSconosciuto, "'12/31/2024'"},         {tdbDB2, "'2024-12-31 00:00:00.0'"},
      {tdbPostgreSQL, "'2024-12-31'"},          {tdbSQLite, "'2024-12-31 00:00:00.000'"},
      {tdbLocale, "'2024-12-31 00:00:00.000'"},
  };
  for (const Case& c : cases) EXPECT_EQ(D(c.kind).FormatDataSQL(v), c.expected) << NomeTipoDataBase(c.kind);
}

TEST(Dialect, NomeTabellaSemplice) {
  struct Case {
    TTipoDataBase kind;
    const char* in;
    const char* out;
  };
  // How much of a dotted name goes depends on the kind. SQL Server drops the first part only, so
  // Conc.dbo.Disp keeps dbo.Disp; the local kind keeps what stands before the dot, so TMP.Righe
  // gives TMP; the unknown kind leaves a.b alone.
  const Case cases[] = {
      {tdbLocale, "TMP.Righe", "TMP"},          {tdbSQLServer, "Conc.dbo.Disp", "dbo.Disp"},
      {tdbSQLServer, "dbo.Clienti", "Clienti"}, {tdbOracle, "S.T", "T"},
      {tdbSconosciuto, "a.b", "a.b"},           {tdbSQLServer, "Clienti", "Clienti"},
      {tdbPostgreSQL, "conc.disp", "disp"},     {tdbSQLite, "Conc.Disp", "Disp"},
  };
  for (const Case& c : cases) EXPECT_EQ(D(c.kind).NomeTabellaSemplice(c.in), c.out) << c.in;
}

TEST(Dialect, DuplicateKeyByMessageAndCode) {
  struct Case {
    TTipoDataBase kind;
    const char* message;
    const char* code;
    bool expected;
  };
  // Message and code can each decide, by kind. "unique index" counts for the local kind, in mixed
  // case too, but not for Oracle or SQL Server. A code decides beside an unrelated message for SQL
  // Server, PostgreSQL and SQLite. The false rows matter as much: another constraint's failure
  // must not pass for a duplicate.
  const Case cases[] = {
      {tdbLocale, "violation of Unique Index XYZ", "", true},
      {tdbLocale, "unique key violated", "", true},
      {tdbOracle, "unique index violated", "", false},
      {tdbOracle, "Key violation", "", true},
      {tdbSQLServer, "Cannot insert duplicate key row", "", true},
      {tdbSQLServer, "something", "2627", true},
      {tdbSQLServer, "unique index", "", false},
      {tdbDB2, "duplicate key", "", false},
      {tdbPostgreSQL, "anything", "23505", true},
      {tdbPostgreSQL, "anything", "23503", false},
      {tdbSQLite, "anything", "2067", true},
      {tdbSQLite, "anything", "1555", true},
      {tdbSQLite, "NOT NULL constraint failed", "1299", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(D(c.kind).IsDuplicateKeyError(c.message, c.code), c.expected) << c.message << " " << c.code;
}

TEST(Dialect, ReadOnlyRefusalsAndServerClock) {
  struct Case {
    TTipoDataBase kind;
    const char* code;
    bool readOnly;
  };
  // Only the code is given here, with no message. 2627 and 23505, which the duplicate key test
  // accepts, must answer false, and so must an empty code: a failure without a code is not taken
  // for a read-only refusal.
  const Case cases[] = {
      {tdbSQLServer, "3906", true},    {tdbSQLServer, "2627", false}, {tdbPostgreSQL, "25006", true},
      {tdbPostgreSQL, "23505", false}, {tdbSQLite, "8", true},        {tdbSQLite, "1032", true},
      {tdbLocale, "264", true},        {tdbSQLite, "2067", false},    {tdbSQLite, "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(D(c.kind).IsReadOnlyError(c.code), c.readOnly) << c.code;
  EXPECT_EQ(D(tdbSQLServer).SqlCurrentDateTime(), "GetDate()");
  EXPECT_EQ(D(tdbPostgreSQL).SqlCurrentDateTime(), "LOCALTIMESTAMP");
}

// Ten texts go to three kinds, thirty calls in all. A call that returns is a failure, and one that
// throws must have the whole statement in its message, so that the user of the message can tell
// which one it was.
TEST(Dialect, RefusesSqlServerSyntaxOnOtherServers) {
  // The lower case "isnull (" shows that neither case nor a blank before the parenthesis hides the
  // word. In the last text a plain literal comes first, so the search has to go on after its
  // closing quote.
  const char* refused[] = {
      "SELECT * FROM t WHERE a = N'x'",
      "SELECT ISNULL(a, 0) FROM t",
      "SELECT isnull (a, 0) FROM t",
      "SELECT TOP 5 a FROM t",
      "SELECT DISTINCT TOP 5 a FROM t",
      "SELECT a FROM t WITH (NOLOCK)",
      "SELECT a FROM t WHERE b = @Codice",
      "EXEC spPrenota 'a', 'b', 'c'",
      "SELECT 1; EXECUTE sp",
      "SELECT a FROM t WHERE b = 'x' AND ISNULL(c, 0) = 1",
  };
  for (TTipoDataBase kind : {tdbPostgreSQL, tdbSQLite, tdbLocale}) {
    for (const char* sql : refused) {
      try {
        D(kind).PrepareStatement(sql);
        // Reached only when nothing was thrown. ADD_FAILURE lets the loop go on, so one run lists
        // each text that was accepted.
        ADD_FAILURE() << "accepted on " << NomeTipoDataBase(kind) << ": " << sql;
      } catch (const EXDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QString::fromLatin1(sql))) << e.what();
      }
    }
  }
  // The same words inside literals, quoted names and comments are data.
  const char* accepted[] = {
      "SELECT a FROM t WHERE b = 'N''x ISNULL( TOP 5 @x EXEC'",
      "SELECT \"top\" FROM t -- ISNULL(\n",
      "SELECT a FROM t WHERE CAN'x' = 1",
      "SELECT COALESCE(a, 0) FROM t WHERE b = :Codice AND c::text = 'x' /* WITH (NOLOCK) */",
      "SELECT a FROM t WHERE top_n = 1",
      "CREATE TRIGGER tr AFTER INSERT ON t FOR EACH ROW EXECUTE FUNCTION f()",
      "CREATE FUNCTION f() RETURNS int AS $$ BEGIN EXECUTE 'x'; RETURN @a; END $$ LANGUAGE plpgsql",
  };
  // These are near misses. The N of CAN'x' ends a longer word, top_n is a name of its own, c::text
  // is a cast and not a parameter, EXECUTE FUNCTION belongs to the trigger, and the words between
  // $$ are a function's body.
  for (const char* sql : accepted) EXPECT_NO_THROW(D(tdbPostgreSQL).PrepareStatement(sql)) << sql;
}

TEST(Dialect, ThreePartNames) {
  QStringList dbs;
  // The middle part of the name goes, whether it is dbo or empty. The text gets the database in
  // lower case, while the list receives it as written, in order of appearance.
  EXPECT_EQ(D(tdbPostgreSQL).PrepareStatement("SELECT * FROM Conc.dbo.Disp D JOIN Login..Utenti U ON 1=1", &dbs),
            "SELECT * FROM conc.Disp D JOIN login.Utenti U ON 1=1");
  EXPECT_EQ(dbs, (QStringList{"Conc", "Login"}));
  // The list may be left out. The name inside the literal stays whole, and SQLite keeps the
  // capital of Conc where PostgreSQL lowers it.
  EXPECT_EQ(D(tdbSQLite).PrepareStatement("SELECT 'Conc.dbo.Disp' FROM Conc.dbo.Disp"),
            "SELECT 'Conc.dbo.Disp' FROM Conc.Disp");
  EXPECT_EQ(D(tdbPostgreSQL).ApplyRowLimit("SELECT a FROM t", 1), "SELECT a FROM t LIMIT 1");
  EXPECT_EQ(D(tdbPostgreSQL).Concatenate({"a", "b"}), "a || b");
  // No N before the literal here: N'x' is among the texts PrepareStatement() refuses for this
  // kind.
  EXPECT_EQ(D(tdbPostgreSQL).LetteraleSQLUnicode("l'ora"), "'l''ora'");
}

TEST(Dialect, Parameters) {
  struct Case {
    TTipoDataBase kind;
    TTipoParametro role;
    const char* name;
  };
  // An empty name means that the kind has no parameter for the role. The spelling counts:
  // "Database" for the local kind, "DataBase" for SQL Server. DB2 uses "Database" for the server
  // role.
  const Case cases[] = {
      {tdbSconosciuto, tpDatabase, ""},
      {tdbLocale, tpServer, ""},
      {tdbLocale, tpDatabase, "Database"},
      {tdbSQLServer, tpServer, "HostName"},
      {tdbSQLServer, tpDatabase, "DataBase"},
      {tdbDB2, tpServer, "Database"},
      {tdbOracle, tpServer, ""},
      {tdbOracle, tpPassword, "Password"},
      {tdbPostgreSQL, tpServer, "HostName"},
  };
  for (const Case& c : cases) EXPECT_EQ(D(c.kind).ParameterName(c.role), c.name);

  // The stray "x" shows that the list is replaced and not added to: the first entry becomes
  // BlobSize, and the local kind then gives 21 entries, not 11 + 21 = 32.
  QStringList p{"x"};
  TXDatabase::GetConnectionParameters(p, tdbSQLServer);
  EXPECT_EQ(p.first(), "BlobSize=-1");
  EXPECT_EQ(p.last(), "IsolationLevel=ReadCommitted");
  EXPECT_EQ(p.size(), 11);
  TXDatabase::GetConnectionParameters(p, tdbLocale);
  EXPECT_EQ(p.size(), 21);
  EXPECT_EQ(p.at(0), "DriverName=DevartInterBase");
  TXDatabase::GetConnectionParameters(p, tdbOracle);
  EXPECT_TRUE(p.isEmpty());
}

TEST(Dialect, SqlServerScriptShipsTheProcedures) {
  const QString script = ScriptSistema(tdbSQLServer).join("\n");
  for (const char* name :
       {"CREATE PROCEDURE dbo.spPrenota", "CREATE PROCEDURE dbo.spRilascia", "CREATE PROCEDURE dbo.spGetContatore",
        "CREATE TABLE dbo.Contatori", "CREATE TABLE dbo.ElencoView", "CREATE TABLE dbo.PrenotazioniRecord"}) {
    EXPECT_TRUE(script.contains(name)) << name;
  }
  // GO is a word of the client tools and not of the server's SQL, so it may not stand among the
  // statements. As the parts are joined by line feeds, one that was just GO between two others
  // would show up here as well.
  EXPECT_FALSE(script.contains("\nGO\n"));
}

}  // namespace

// The schema alignment's changes: SQL Server has no server in the tests, so
// its texts are compared here as the alignment has always sent them.
TEST(Dialect, SchemaChangeTexts) {
  using Default = XSqlDialect::ColumnDefault;
  struct Case {
    TTipoDataBase kind;
    Default def;
    const char* expected;
  };
  // WITH VALUES gives the default to the rows already in the table, which would otherwise hold
  // null in a nullable column. The constraint's name is made from table and column,
  // DF_Clienti_Note, instead of being left to the server.
  const Case cases[] = {
      {tdbSQLServer, Default::None, "ALTER TABLE Clienti ADD Note NVARCHAR(20)"},
      {tdbSQLServer, Default::Identity, "ALTER TABLE Clienti ADD Note NVARCHAR(20) IDENTITY(1,1)"},
      {tdbSQLServer, Default::Now, "ALTER TABLE Clienti ADD Note NVARCHAR(20) DEFAULT GETDATE()"},
      {tdbSQLServer, Default::Number,
       "ALTER TABLE Clienti ADD Note NVARCHAR(20) CONSTRAINT DF_Clienti_Note DEFAULT ( 0 ) WITH VALUES"},
      {tdbPostgreSQL, Default::Identity,
       "ALTER TABLE Clienti ADD COLUMN Note NVARCHAR(20) GENERATED BY DEFAULT AS IDENTITY"},
      {tdbPostgreSQL, Default::Now, "ALTER TABLE Clienti ADD COLUMN Note NVARCHAR(20) DEFAULT LOCALTIMESTAMP"},
      {tdbPostgreSQL, Default::Number, "ALTER TABLE Clienti ADD COLUMN Note NVARCHAR(20) DEFAULT 0"},
      // SQLite numbers only a table's own key and takes no computed default here.
      {tdbSQLite, Default::Identity, "ALTER TABLE Clienti ADD COLUMN Note NVARCHAR(20)"},
      {tdbSQLite, Default::Now, "ALTER TABLE Clienti ADD COLUMN Note NVARCHAR(20)"},
      {tdbSQLite, Default::Number, "ALTER TABLE Clienti ADD COLUMN Note NVARCHAR(20) DEFAULT 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // The value "0" is passed for each row, but it appears in the text only for Default::Number;
    // the other defaults ignore it.
    EXPECT_EQ(D(c.kind).SqlAddColumn("Clienti", "Note", "NVARCHAR(20)", c.def, "0"), c.expected);
  }
  // Index names belong to a table on SQL Server, so the statement has to name it; on PostgreSQL
  // they belong to the schema and the table is left out.
  EXPECT_EQ(D(tdbSQLServer).SqlDropIndex("IDX1", "Clienti"), "DROP INDEX IDX1 ON Clienti");
  EXPECT_EQ(D(tdbPostgreSQL).SqlDropIndex("IDX1", "Clienti"), "DROP INDEX IDX1");
  EXPECT_EQ(D(tdbPostgreSQL).SqlDropNotNull("Clienti", "Note"), "ALTER TABLE Clienti ALTER COLUMN Note DROP NOT NULL");
  EXPECT_TRUE(D(tdbSQLServer).SqlDropNotNull("Clienti", "Note").isEmpty());
  EXPECT_TRUE(D(tdbSQLite).SqlPrimaryKeyConstraint().isEmpty());
  EXPECT_EQ(
      D(tdbSQLServer).SqlIndexIsUnique("OrdiniForTeste", "IDXOrdiniForTeste3"),
      "SELECT CAST( is_unique AS INT ) FROM sys.indexes WHERE object_id = OBJECT_ID( N'OrdiniForTeste' ) AND name = "
      "N'IDXOrdiniForTeste3'");
  // A name that holds a quote is refused with an exception and not built into the query's text.
  EXPECT_THROW(D(tdbSQLite).SqlIndexIsUnique("Ordini", "x'; DROP"), XException);
}

// An update through a join and the year of a date, as each server takes them.
TEST(Dialect, JoinedUpdateAndYear) {
  // The second assignment starts with a blank. It has to be trimmed before the alias goes in
  // front, or the text would read "S. IdRisorsa".
  const QStringList sets{"FlStato = O.FlStato", " IdRisorsa = O.IdRisorsa"};
  // SQL Server updates the alias, puts it before each column set, and keeps the join condition in
  // ON, apart from the filter in WHERE.
  EXPECT_EQ(
      D(tdbSQLServer).UpdateJoined("PRDODLFasiSK", "S", sets, "PRDODLFasi O", "( O.KODL = S.KODL )", "S.KODL = 811"),
      "UPDATE S SET S.FlStato = O.FlStato, S.IdRisorsa = O.IdRisorsa FROM PRDODLFasiSK S INNER JOIN PRDODLFasi O ON "
      "( O.KODL = S.KODL ) WHERE S.KODL = 811");
  // PostgreSQL takes no alias on the columns being set, and the target has no ON, so the join
  // condition moves into WHERE. Each half gets its own parentheses, so an OR inside one cannot
  // change the meaning of the other.
  EXPECT_EQ(
      D(tdbPostgreSQL).UpdateJoined("PRDODLFasiSK", "S", sets, "PRDODLFasi O", "( O.KODL = S.KODL )", "S.KODL = 811"),
      "UPDATE PRDODLFasiSK AS S SET FlStato = O.FlStato, IdRisorsa = O.IdRisorsa FROM PRDODLFasi O WHERE ( ( O.KODL "
      "= S.KODL ) ) AND ( S.KODL = 811 )");
  // With an empty filter the join condition stands alone in WHERE, with no AND after it. The
  // source may be a subquery with its alias.
  EXPECT_EQ(
      D(tdbSQLite).UpdateJoined("PRDODP", "OP", {"FlStato = X.FlStato"}, "( SELECT 1 AS KODP, 2 AS FlStato ) X",
                                "X.KODP = OP.KODP", ""),
      "UPDATE PRDODP AS OP SET FlStato = X.FlStato FROM ( SELECT 1 AS KODP, 2 AS FlStato ) X WHERE ( X.KODP = OP.KODP )");
  EXPECT_EQ(D(tdbSQLServer).YearOf("T.Data"), "YEAR( T.Data )");
  EXPECT_EQ(D(tdbPostgreSQL).YearOf("T.Data"), "CAST( EXTRACT( YEAR FROM T.Data ) AS INTEGER )");
  // strftime gives a text, so the cast is needed for the year to compare as a number, as it does
  // with YEAR().
  EXPECT_EQ(D(tdbSQLite).YearOf("T.Data"), "CAST( strftime( '%Y', T.Data ) AS INTEGER )");
}
