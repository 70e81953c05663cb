// The company schema and the DEMO company: built from the dictionary on each
// backend, with its views, rendered for SQL Server.
#include "framework/data/XDatabase.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XSchema.h"
#include "framework/data/XSystemScripts.h"
#include "support/CompanyDatabase.h"

#include <gtest/gtest.h>

namespace {

using namespace tavotest;

class DemoCompanyTest : public CompanyDatabaseTest {};

// Each query returns a single value. The counts are compared as text, so it does not matter which
// integer type a backend returns: 4 is "4" either way.
TEST_P(DemoCompanyTest, RowsOfTheDemoCompany) {
  struct Case {
    const char* sql;
    QVariant expected;
  };
  // The currency is asked for as 'itl' here and as 'ITL' in the last check of this test, and both
  // must find the row, so the comparison has to ignore case on every backend.
  const Case cases[] = {
      {"SELECT RagioneSociale FROM Ditta WHERE IdDitta = 'DEMO'", QStringLiteral("Ferramenta Demo S.r.l.")},
      {"SELECT VersionePGM FROM Versione WHERE IdVersione = 0", 50508},
      {"SELECT COUNT(*) FROM ProtContabili WHERE FlChiusura = 0", 4},
      {"SELECT CambioEuro FROM Divise WHERE IdDivisa = 'itl'", QStringLiteral("1936.27")},  // case ignored
      {"SELECT COUNT(*) FROM Magazzini", 4},
      {"SELECT COUNT(*) FROM vTipiDocumentoFatture", 5},
      {"SELECT DsTipoDocumento FROM vTipiDocumentoContab WHERE FlTipoDocumento = 11",
       QStringLiteral("Fattura da fornitore")},
      {"SELECT COUNT(*) FROM Clienti WHERE Localita LIKE 'bologna'", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    const QVariant v = company->ScalarValue(QString::fromUtf8(c.sql));
    if (c.expected.typeId() == QMetaType::QString && c.expected.toString().contains('.'))
      EXPECT_DOUBLE_EQ(v.toDouble(), c.expected.toDouble());
    else
      EXPECT_EQ(v.toString(), c.expected.toString());
  }
  // The lira's rate keeps its decimals exactly.
  EXPECT_EQ(company->ScalarValue("SELECT CambioEuro * 100 FROM Divise WHERE IdDivisa = 'ITL'").toDouble(), 193627.0);
}

// The DEMO rows carry their own keys: the counters go on after them, so the
// first row a program adds does not take a key already in use.
TEST_P(DemoCompanyTest, CountersGoOnAfterTheDemoKeys) {
  struct Case {
    const char* table;
    int next;
  };
  // Each table is asked once, so the number compared is the first its counter gives: 8 for Listini
  // means the program's first new row there gets key 8.
  for (const Case& c : {Case{"Listini", 8}, Case{"ContrattiT", 2}, Case{"ContrattiD", 4}, Case{"ContrattiR", 2}}) {
    EXPECT_EQ(company->GetContatore(c.table), c.next) << c.table;
  }
}

// SqlTableExists only builds the query text, and ScalarValue runs it, giving 1 for a table and 0
// otherwise.
TEST_P(DemoCompanyTest, TableProbeOfTheDialect) {
  EXPECT_EQ(company->ScalarValue(company->Dialect().SqlTableExists("Configurazioni")).toInt(), 1);
  EXPECT_EQ(company->ScalarValue(company->Dialect().SqlTableExists("FEConfigurazione")).toInt(), 0);
  // A view is no table.
  EXPECT_EQ(company->ScalarValue(company->Dialect().SqlTableExists("vTipiDocumentoContab")).toInt(), 0);
  // The name becomes part of the SQL text, so one that is not a plain identifier is refused while
  // the text is built, before anything reaches the database.
  EXPECT_THROW(company->Dialect().SqlTableExists("Ditta; DROP TABLE Ditta"), XException);
}

// The first file is valid and the second breaks the key of Magazzini, so the error arises when
// there is already work to undo. All files of a folder must therefore stand or fall together.
TEST_P(DemoCompanyTest, AFailedDataFileLeavesNothing) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QFile a(dir.filePath("a.sql")), b(dir.filePath("b.sql"));
  ASSERT_TRUE(a.open(QIODevice::WriteOnly) && b.open(QIODevice::WriteOnly));
  a.write("INSERT INTO Magazzini (IdMagazzino, RagioneSociale) VALUES (5, 'Quinto');\n");
  b.write("INSERT INTO Magazzini (IdMagazzino, RagioneSociale) VALUES (1, 'Doppio');\n");  // duplicate key
  // Closing writes the buffered text to disk, where ApplicaCartellaSQL reads it from the folder.
  a.close();
  b.close();
  try {
    ApplicaCartellaSQL(*company, dir.path());
    // Reached only if no exception came. FAIL records the failure and returns from the test, so
    // the count below is not checked.
    FAIL() << "no error";
  } catch (const XException& e) {
    // The message names b.sql, so a.sql had been accepted before the failure.
    EXPECT_TRUE(e.Message().startsWith("Errore nel file b.sql")) << e.Message().toStdString();
  }
  // Four is the count of the untouched demo company. If the row of a.sql had stayed, it would be
  // five.
  EXPECT_EQ(company->ScalarValue("SELECT COUNT(*) FROM Magazzini").toInt(), 4);
}

TAVO_INSTANTIATE_BACKENDS(DemoCompanyTest);

// Checks generated text only and needs no database connection, so it is a plain TEST outside the
// backend instantiation.
TEST(CompanySchemaText, SqlServerRendersEveryTableAndView) {
  const DictionaryFolders folders{DictionaryDir(), QString(), QString()};
  const QStringList ddl = SchemaDDL(folders, "Ditta", tdbSQLServer);
  const QString all = ddl.join('\n');
  for (const char* table : {"Ditta", "Versione", "Configurazioni", "Divise", "ProtContabili", "PRDUnitaProd", "Accessi",
                            "TipiDocumento", "TipiMovScadenze"}) {
    // The space and bracket after the name keep a longer name from matching: "CREATE TABLE DittaX
    // (" does not count as Ditta.
    EXPECT_TRUE(all.contains(QStringLiteral("CREATE TABLE %1 (").arg(table))) << table;
  }
  EXPECT_TRUE(all.contains("  Opzioni NVARCHAR(MAX)"));
  EXPECT_TRUE(all.contains("CONSTRAINT PK_Configurazioni PRIMARY KEY (Modulo, NumConfig)"));
  const QStringList views = ScriptViste(tdbSQLServer);
  // An assertion that stops the test, because the lines below index entries 0 to 15. They also fix
  // the order of the scripts, so a script added in the middle shifts every index after it.
  ASSERT_EQ(views.size(), 16);
  // The first entry may begin with the heading comment of the script file, so either form is
  // accepted.
  EXPECT_TRUE(views[0].startsWith("-- Views") || views[0].contains("CREATE VIEW vTipiDocumentoContab AS"));
  EXPECT_TRUE(views[1].contains("CREATE VIEW vTipiDocumentoFatture AS"));
  EXPECT_TRUE(views[2].contains("CREATE VIEW vArticoliUm AS"));
  EXPECT_TRUE(views[2].contains("WHERE COALESCE( IdUM3, N'' ) <> N''"));
  EXPECT_TRUE(views[3].contains("CREATE VIEW vCollocazioniMag AS"));
  EXPECT_TRUE(views[4].contains("CREATE VIEW vDescrDocMaga AS"));
  EXPECT_TRUE(views[5].contains("CREATE VIEW vSaldiRate AS"));
  EXPECT_TRUE(views[6].contains("CREATE VIEW vElencoDocumenti_EffPag AS"));
  EXPECT_TRUE(views[7].contains("CREATE VIEW VTipiDocumentoFE AS"));
  EXPECT_TRUE(views[8].contains("CREATE VIEW vSaldiPartite AS"));
  // This entry is a function, not a view: the list keeps both kinds in one sequence.
  EXPECT_TRUE(views[9].contains("CREATE FUNCTION fnScadenze_DataIncasso( @DataLimite DATETIME, @Tipo INT )"));
  EXPECT_TRUE(views[10].contains("CREATE VIEW vMATMovMagazzinoCAR AS"));
  EXPECT_TRUE(views[11].contains("CREATE VIEW vPRDRifVersamenti AS"));
  EXPECT_TRUE(views[12].contains("CREATE VIEW vFERecapiti AS"));
  EXPECT_TRUE(views[13].contains("CREATE VIEW vPRDODPLottiPF AS"));
  EXPECT_TRUE(views[14].contains("CREATE VIEW vValoriProgettiD_DatiAgg AS"));
  EXPECT_TRUE(views[15].contains("CREATE VIEW vBancheCF AS"));
  // The hint brings its own leading space and is empty for PostgreSQL, so it can be appended
  // directly after a table name on either backend.
  EXPECT_EQ(XSqlDialect::ForKind(tdbSQLServer).NoLockHint(), " WITH (NOLOCK)");
  EXPECT_EQ(XSqlDialect::ForKind(tdbPostgreSQL).NoLockHint(), "");
  // The text is compared whole, spaces included. It shows the table name placed inside a quoted
  // literal, which is why the probe has to refuse odd names.
  EXPECT_EQ(XSqlDialect::ForKind(tdbSQLServer).SqlTableExists("FEConfigurazione"),
            "SELECT COUNT( * ) FROM sysobjects WHERE id = object_id( '[dbo].[FEConfigurazione]' ) AND "
            "OBJECTPROPERTY( id, N'IsUserTable' ) = 1");
}

}  // namespace
