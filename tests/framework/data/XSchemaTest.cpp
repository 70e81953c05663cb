// The schema built from the dictionary: the project's own dictionary creates
// its tables and keys on SQLite and PostgreSQL, duplicates on unique keys are
// refused, text compares without regard to case; SQL Server gets the text.
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XSchema.h"
#include "support/TestBackends.h"
#include "support/TestConnections.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

using namespace tavotest;

namespace {

QString RepoDictionary() { return SourceDir() + "/dictionary"; }

// Turns a refused statement into false, so that a test can expect the refusal as a value.
// Exceptions of other kinds still reach the test.
bool Exec(TXDatabase& db, const QString& sql) {
  try {
    db.ExecSQL(sql);
    return true;
  } catch (const XException&) {
    return false;
  }
}

class SchemaTest : public DatabaseTest {};

// Compares what the server reports after the build with the descriptor files the build started
// from, table by table.
TEST_P(SchemaTest, CompanyDatabaseHasTheTablesAndKeysOfItsDescriptors) {
  auto c = OpenCompany(*db);
  c->SetPathDizionario(RepoDictionary());
  const DictionaryFolders folders = DictionaryFoldersOf(*c);
  ASSERT_NO_THROW(CreaSchemaDizionario(*c, kSchemaDitta));

  const QStringList tables = SchemaTableNames(RepoDictionary(), kSchemaDitta);
  // Guards the loop below, which would pass without checking anything if the list were empty.
  ASSERT_TRUE(tables.contains("Clienti"));
  for (const QString& table : tables) {
    TXTabellaDef def;
    ASSERT_TRUE(def.Apri(FindDictionaryFile(folders, table, ".deft"), ""));
    // PostgreSQL folds unquoted names to lower case, so its catalogue has to be asked for the
    // lower-case table name.
    const QSqlRecord record = c->Connection().record(backend() == Backend::PostgreSQL ? table.toLower() : table);
    // Equal counts here, together with each field being found below, rule out extra columns as
    // well as missing ones.
    ASSERT_EQ(record.count(), def.Count()) << table.toStdString();
    for (const auto& field : def.Items()) {
      EXPECT_GE(record.indexOf(field->NomeCampo()), 0)
          << table.toStdString() << "." << field->NomeCampo().toStdString();
    }
    // The primary key is the first unique key.
    QStringList expected = def.Chiavi().first().mid(2).toLower().split(';');
    // The order of the key columns matters, so lists are compared, not sets. The expected side
    // drops the two characters of the key's kind: "U;Id" leaves "id".
    QStringList actual;
    const QSqlIndex pk = c->Connection().primaryIndex(backend() == Backend::PostgreSQL ? table.toLower() : table);
    for (int i = 0; i < pk.count(); ++i) actual << pk.fieldName(i).toLower();
    EXPECT_EQ(actual, expected) << table.toStdString();
  }

  // Duplicates on the key are refused, without regard to case.
  ASSERT_TRUE(Exec(*c, "INSERT INTO Clienti (IdConto, RagioneSociale, Fido) VALUES ('C001', 'Rossi Srl', 1234567.89)"));
  EXPECT_FALSE(Exec(*c, "INSERT INTO Clienti (IdConto, RagioneSociale) VALUES ('c001', 'Bianchi Spa')"));
  EXPECT_EQ(c->ScalarValue("SELECT COUNT(*) FROM Clienti WHERE RagioneSociale = 'ROSSI SRL'").toInt(), 1);
  EXPECT_EQ(c->ScalarValue("SELECT COUNT(*) FROM Clienti WHERE RagioneSociale LIKE 'rossi%'").toInt(), 1);
  // Reading the amount as text avoids a detour through a double. The first ten characters hold
  // both decimals, and whatever a backend writes after them is ignored.
  EXPECT_EQ(c->ScalarValue("SELECT CAST(Fido AS VARCHAR(30)) FROM Clienti").toString().left(10), "1234567.89");
  ASSERT_TRUE(Exec(*c,
                   "INSERT INTO ParametriEsecuzione (Programma, IdUtente, Progressivo, Parametri) "
                   "VALUES ('TFORM', 1, -1, 'x')"));
  // This row differs from the one before only in Progressivo, so it is accepted. The next one
  // differs from this row only in the letter case of Programma and must collide with it.
  EXPECT_TRUE(Exec(*c, "INSERT INTO ParametriEsecuzione (Programma, IdUtente, Progressivo) VALUES ('TFORM', 1, 1)"));
  EXPECT_FALSE(Exec(*c, "INSERT INTO ParametriEsecuzione (Programma, IdUtente, Progressivo) VALUES ('tform', 1, 1)"));
}

// Three builds share one connection: one stopped by a bad descriptor, one that succeeds, and one
// that fails halfway. Each relies on what the build before it left behind.
TEST_P(SchemaTest, UniqueAndPlainKeysBecomeIndexesAndAFailureRollsBack) {
  QTemporaryDir dir;
  // The file object ends with the lambda, which closes the file, so the text is on disk before a
  // build reads it.
  auto write = [&](const QString& name, const QByteArray& text) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  };
  // Each schema constant picks one section. Rotta is listed only under [Ditta], so its bad key
  // cannot disturb the [Login] build.
  write("Schema.ini", "[Ditta]\nAgenti\nRotta\n[Login]\nAgenti\n");
  write("Agenti.deft",
        "_VERSIONE_=1\nId=2|0|0|1|1|1|||0|0|0|0|0||+++|||Id\nCodice=0|6|0|1|1|1|||0|0|0|0|0|||||Codice\n"
        "Nome=0|30|0|1|1|0|||0|0|0|0|0|||||Nome\nKEY.1=U;Id\nKEY.2=u;Codice\nKEY.3=N;Nome;Codice\n");
  // The customer's extension adds a column.
  QDir(dir.path()).mkpath("cust");
  // UT_Zona exists only in this extension file; the first insert below names it and so proves that
  // both descriptors were merged.
  write("cust/Agenti.deftx", "_VERSIONE_=1\nUT_Zona=0|4|0|1|1|0|||0|0|0|0|0|||||Zona\n");
  write("Rotta.deft", "_VERSIONE_=1\nId=2|0|0|1|1|1|||0|0|0|0|0|||||Id\nKEY.1=U;Manca\n");

  auto c = OpenCompany(*db);
  c->SetPathDizionario(dir.path() + ";" + dir.filePath("cust"));
  // A key on a missing field stops the build before anything runs.
  EXPECT_THROW(CreaSchemaDizionario(*c, kSchemaDitta), XException);
  // Agenti comes before Rotta in the section and is valid, yet it must be absent too: the keys of
  // all tables are checked before the first statement runs.
  EXPECT_FALSE(c->Connection().tables().contains("agenti", Qt::CaseInsensitive));

  // Creating Agenti works only because the refused build left no table of that name.
  ASSERT_NO_THROW(CreaSchemaDizionario(*c, kSchemaLogin));
  ASSERT_TRUE(Exec(*c, "INSERT INTO Agenti (Id, Codice, Nome, UT_Zona) VALUES (1, 'A1', 'Rossi', 'NORD')"));
  EXPECT_FALSE(Exec(*c, "INSERT INTO Agenti (Id, Codice, Nome) VALUES (2, 'a1', 'Bianchi')"));  // unique Codice
  EXPECT_TRUE(Exec(*c, "INSERT INTO Agenti (Id, Codice, Nome) VALUES (2, 'A2', 'Rossi')"));     // plain index
  EXPECT_FALSE(Exec(*c, "INSERT INTO Agenti (Id, Codice, Nome) VALUES (1, 'A3', 'Verdi')"));    // primary key

  // A statement the server refuses rolls the whole build back.
  write("Schema.ini", "[Concentratore]\nNuova\nAgenti\n");
  write("Nuova.deft", "_VERSIONE_=1\nId=2|0|0|1|1|1|||0|0|0|0|0|||||Id\n");
  // Nuova is created first, then Agenti fails because the [Login] build already made it. The
  // rollback has to take Nuova away again.
  EXPECT_THROW(CreaSchemaDizionario(*c, kSchemaConcentratore), EXDatabaseError);
  EXPECT_FALSE(c->Connection().tables().contains("nuova", Qt::CaseInsensitive));
  // A transaction left open would swallow the statements that follow.
  EXPECT_FALSE(c->InTransaction());

  // The connection aligns a counter with the field the descriptor marks.
  ASSERT_TRUE(Exec(*c, "INSERT INTO Agenti (Id, Codice, Nome) VALUES (57, 'A57', 'Gialli')"));
  // The highest Id is now 57, in the field marked "+++", so the aligned counter must hand out 58
  // next.
  EXPECT_TRUE(c->CheckContatoreTabella("Agenti"));
  EXPECT_EQ(c->GetContatore("Agenti"), 58);
}

// GoogleTest runs TEST_P bodies only for instantiated parameters; without this line the suite
// would not run on any backend.
TAVO_INSTANTIATE_BACKENDS(SchemaTest);

// Works on text alone, without a server. In each field line the first number selects the column
// type, the next two give length and decimals: "5|15|2" becomes DECIMAL(15,2).
TEST(SchemaText, RendersTheSqlServerStatements) {
  QTemporaryDir dir;
  QFile f(dir.filePath("T.deft"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(
      "_VERSIONE_=1\nCodice=0|10|0|1|1|1|||0|0|0|0|0|||||a\nTipo=1|0|0|1|1|0|||0|0|0|0|0|||||a\n"
      "Num=2|0|0|1|1|0|||0|0|0|0|0|||||a\nImporto=5|15|2|1|1|0|||0|0|0|0|0|||||a\n"
      "Misura=8|0|0|1|1|0|||0|0|0|0|0|||||a\nData=6|0|0|1|1|0|||0|0|0|0|0|||||a\n"
      "Note=7|0|0|1|1|0|||0|0|0|0|0|||||a\nAltro=3|0|0|1|1|0|||0|0|0|0|0|||||a\n"
      "KEY.1=N;Tipo\nKEY.2=U;Codice\nKEY.3=U;Num;Tipo\n");
  // Apri opens the file by name, so the buffered text must be written out first.
  f.close();
  TXTabellaDef def;
  ASSERT_TRUE(def.Apri(f.fileName(), ""));
  const QStringList ddl = SchemaTableDDL(def, "T", tdbSQLServer);
  // KEY.2 is the first unique key and becomes the primary key, although a plain key precedes it.
  // The others keep their own numbers in the index names, which gives IDXT1 and IDXT3 but no
  // IDXT2.
  EXPECT_EQ(ddl, QStringList({"CREATE TABLE T (\n"
                              "  Codice NVARCHAR(10) NOT NULL,\n"
                              "  Tipo SMALLINT,\n"
                              "  Num INT,\n"
                              "  Importo DECIMAL(15,2),\n"
                              "  Misura FLOAT,\n"
                              "  Data DATETIME,\n"
                              "  Note NVARCHAR(MAX),\n"
                              "  Altro NVARCHAR(30),\n"
                              "  CONSTRAINT PK_T PRIMARY KEY (Codice)\n"
                              ")",
                              "CREATE INDEX IDXT1 ON T (Tipo)", "CREATE UNIQUE INDEX IDXT3 ON T (Num, Tipo)"}));
  // The project's dictionary renders for SQL Server too.
  const QStringList company = SchemaDDL({RepoDictionary(), "", ""}, kSchemaDitta, tdbSQLServer);
  EXPECT_TRUE(company.first().startsWith("CREATE TABLE FormatiCampo (")) << company.first().toStdString();
  // The leading blanks and the comma tie the match to a whole column line, not to a longer name
  // that ends in Fido.
  EXPECT_TRUE(company.join("\n").contains("  Fido DECIMAL(15,2),"));
}

// Names go into the statements unquoted, so a field name with blanks or a semicolon would change
// the statement itself. Loading such a descriptor still succeeds; the refusal comes when the DDL
// is built.
TEST(SchemaText, RefusesNamesThatAreNotIdentifiers) {
  QTemporaryDir dir;
  QFile f(dir.filePath("T.deft"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("_VERSIONE_=1\nA;DROP TABLE X=0|10|0|1|1|1|||0|0|0|0|0|||||a\n");
  f.close();
  TXTabellaDef def;
  ASSERT_TRUE(def.Apri(f.fileName(), ""));
  EXPECT_THROW(SchemaTableDDL(def, "T", tdbSQLite), XException);
  EXPECT_THROW(SchemaColumnType(*def.Items().front(), tdbOracle), XException);
  EXPECT_THROW(SchemaTableNames(dir.path(), kSchemaDitta), XException);  // no Schema.ini
}

}  // namespace
