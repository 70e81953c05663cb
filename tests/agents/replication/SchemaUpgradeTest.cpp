// A company and a login database as the release of 2026-12-18 left them,
// upgraded as the programs upgrade them at start-up, end with the schema of
// fresh ones: every table, column, primary key, index, view and function.
// The earlier release is the fresh DEMO minus what its dictionary lacked
// (data/schema-20261218.txt, written by data/schema_snapshot.py from that
// commit), minus the system views and functions, with CLVMovRientro in its
// former form (keyed by KMovRieT) and one table whose key differs (rebuilt).
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>

#include "ReplicationTestSupport.h"
#include "agents/replication/XzqvDMDBUpdate.h"
#include "agents/replication/XzqvSchemaDizionario.h"
#include "agents/replication/XzqvSpostamentiDati.h"
#include "framework/data/XSchema.h"
#include "framework/data/XSystemScripts.h"
#include "support/TestConnections.h"
#include "support/CompanyDatabase.h"
#include "support/TestLoginDatabase.h"

using namespace tavotest;
using F = TFTavoDMDBFunzioni;

namespace {

// logical database -> table -> columns, lower case.
using Snapshot = QHash<QString, QHash<QString, QSet<QString>>>;

Snapshot ReadSnapshot() {
  QFile f(SourceDir() + "/tests/agents/replication/data/schema-20261218.txt");
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
  Snapshot out;
  QString section;
  for (const QString& raw : QString::fromUtf8(f.readAll()).split('\n')) {
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    if (line.startsWith('[')) {
      section = line.mid(1, line.size() - 2);
      continue;
    }
    QStringList parts = line.toLower().split(' ', Qt::SkipEmptyParts);
    const QString table = parts.takeFirst();
    out[section][table] = QSet<QString>(parts.begin(), parts.end());
  }
  return out;
}

// What `fresh` has and `got` lacks; `otherKey` are tables whose primary key
// is expected to differ.
QStringList Missing(const TXSchemaDatabase& fresh, const TXSchemaDatabase& got, const QSet<QString>& otherKey = {}) {
  QStringList out;
  for (auto t = fresh.colonne.begin(); t != fresh.colonne.end(); ++t) {
    if (!got.colonne.contains(t.key())) {
      out << "table " + t.key();
      continue;
    }
    for (const QString& c : t.value())
      if (!got.colonne[t.key()].contains(c)) out << "column " + t.key() + "." + c;
    for (const QString& i : fresh.indici.value(t.key()))
      if (!got.indici.value(t.key()).contains(i) && !otherKey.contains(t.key())) out << "index " + t.key() + "." + i;
    if (!otherKey.contains(t.key()) && fresh.chiavePrimaria.value(t.key()) != got.chiavePrimaria.value(t.key()))
      out << "primary key " + t.key() + " (" + got.chiavePrimaria.value(t.key()).join(", ") + ")";
  }
  for (const QString& v : fresh.viste)
    if (!got.viste.contains(v)) out << "view " + v;
  for (const QString& p : fresh.procedure)
    if (!got.procedure.contains(p)) out << "function " + p;
  out.sort();
  return out;
}

bool Same(const TXSchemaDatabase& a, const TXSchemaDatabase& b) {
  return a.colonne == b.colonne && a.chiavePrimaria == b.chiavePrimaria && a.indici == b.indici && a.viste == b.viste &&
         a.procedure == b.procedure;
}

// The words of the views that stay (the agents' views over the ERP's tables):
// what they name is kept, as the earlier release had it.
QSet<QString> WordsOfViews(TXDatabase& db) {
  const QString sql = db.TipoDataBase() == tdbPostgreSQL
                          ? "SELECT definition FROM pg_views WHERE schemaname = current_schema()"
                          : "SELECT sql FROM sqlite_master WHERE type = 'view'";
  QSet<QString> out;
  static const QRegularExpression word("[A-Za-z_][A-Za-z0-9_]*");
  QSqlQuery q = db.ExecSQL(sql);
  while (q.next()) {
    auto it = word.globalMatch(q.value(0).toString());
    while (it.hasNext()) out.insert(it.next().captured(0).toLower());
  }
  return out;
}

// The descriptor's columns (lower case) of a dictionary table.
QSet<QString> DescriptorColumns(const QString& table) {
  TXTabellaDef def;
  EXPECT_TRUE(def.Apri(DictionaryDir() + table + ".deft", QString())) << table.toStdString();
  QSet<QString> out;
  for (const auto& f : def.Items()) out.insert(f->NomeCampo().toLower());
  return out;
}

// SQLite: the table made again without some columns (a dropped column
// rewrites the table and checks the whole schema each time; this is one
// create and one copy), its rows and the indexes that do not use them kept.
void RebuildWithout(TXDatabase& db, const QString& table, const QStringList& columns) {
  const QString sql =
      db.ScalarValue("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = :t COLLATE NOCASE", {{"t", table}})
          .toString();
  QStringList indexes;
  QSqlQuery q = db.ExecSQL(
      "SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = :t COLLATE NOCASE "
      "AND sql IS NOT NULL",
      {{"t", table}});
  while (q.next()) indexes << q.value(0).toString();
  const qsizetype open = sql.indexOf('('), close = sql.lastIndexOf(')');
  QStringList items;
  QString current;
  int depth = 0;
  for (const QChar ch : sql.mid(open + 1, close - open - 1)) {
    if (ch == '(') ++depth;
    if (ch == ')') --depth;
    if (ch == ',' && depth == 0) {
      items << current;
      current.clear();
    } else {
      current += ch;
    }
  }
  items << current;
  static const QRegularExpression first("^\\s*\"?([A-Za-z_][A-Za-z0-9_]*)");
  QStringList keptItems, keptColumns;
  for (const QString& item : items) {
    const QString name = first.match(item).captured(1);
    if (columns.contains(name, Qt::CaseInsensitive)) continue;
    keptItems << item;
    if (name.compare("CONSTRAINT", Qt::CaseInsensitive) != 0 && name.compare("PRIMARY", Qt::CaseInsensitive) != 0 &&
        name.compare("UNIQUE", Qt::CaseInsensitive) != 0)
      keptColumns << name;
  }
  db.ExecSQL("CREATE TEMP TABLE tmp_prev AS SELECT * FROM " + table);
  db.ExecSQL("DROP TABLE " + table);
  db.ExecSQL(sql.left(open + 1) + keptItems.join(',') + sql.mid(close));
  static const QRegularExpression word("[A-Za-z_][A-Za-z0-9_]*");
  for (const QString& index : indexes) {
    bool uses = false;
    auto it = word.globalMatch(index.mid(index.indexOf('(')));
    while (it.hasNext()) uses = uses || columns.contains(it.next().captured(0), Qt::CaseInsensitive);
    if (!uses) db.ExecSQL(index);
  }
  db.ExecSQL(QString("INSERT INTO %1 ( %2 ) SELECT %2 FROM tmp_prev").arg(table, keptColumns.join(", ")));
  db.ExecSQL("DROP TABLE tmp_prev");
}

// The columns taken back per table (of the 770 the release lacked).
constexpr int kColumnsPerTable = 2;

struct Degraded {
  QHash<QString, long long> rows;                  // tables that lost columns -> their rows
  QList<QPair<QString, QString>> numericDefaults;  // columns dropped that come back with a default
};

// Takes a database back to the dictionary of the snapshot: the tables and
// columns it lacked are dropped (not those a remaining view names).
Degraded TakeBack(TXDatabase& db, const QString& logical, const QHash<QString, QSet<QString>>& old,
                  const TXSchemaDatabase& fresh) {
  Degraded out;
  const bool sqlite = db.TipoDataBase() == tdbSQLite;
  const QSet<QString> named = WordsOfViews(db);
  const TXSchemaDatabase now = LeggiSchemaDatabase(db);
  // One transaction: SQLite rewrites a table at each dropped column.
  db.StartTransaction();
  for (const QString& table : SchemaTableNames(DictionaryDir(), logical)) {
    const QString t = table.toLower();
    if (!fresh.HaTabella(t) || named.contains(t)) continue;
    if (!old.contains(t)) {
      db.ExecSQL("DROP TABLE " + table);
      continue;
    }
    QStringList dropped;
    TXTabellaDef def;
    def.Apri(DictionaryDir() + table + ".deft", QString());
    QStringList columns = DescriptorColumns(table).values();
    columns.sort();
    for (const QString& c : columns) {
      // A few of each table: each one costs the upgrade an ALTER TABLE.
      if (dropped.size() == kColumnsPerTable) break;
      if (old[t].contains(c) || named.contains(c) || !now.HaColonna(t, c) || fresh.chiavePrimaria.value(t).contains(c))
        continue;
      if (!sqlite) db.ExecSQL(QString("ALTER TABLE %1 DROP COLUMN %2").arg(table, c));
      dropped << c;
      const TXRigoTabDef* field = def.GetCampo(c);
      if (field && QRegularExpression("^-?[0-9]+$").match(field->DefaultVal()).hasMatch() &&
          (field->TipoDati() == 1 || field->TipoDati() == 2 || field->TipoDati() == 5))
        out.numericDefaults << qMakePair(table, c);
    }
    if (sqlite && !dropped.isEmpty()) RebuildWithout(db, table, dropped);
    if (!dropped.isEmpty()) out.rows[table] = Count(db, "SELECT COUNT(*) FROM " + table);
  }
  db.Commit();
  return out;
}

class SchemaUpgradeTest : public DatabaseTest {
 protected:
  void SetUp() override {
    SetUpFromTemplate(CompanyAndLoginTemplate());
    if (!db) GTEST_SKIP();
    company = OpenCompanyDatabase(*db, "GlobalDatabase");
    login = ConnectLoginDatabase(*db);
    update.SetCartellaCustom(ShippedCustomFolder(backend()));
  }
  void TearDown() override {
    company.reset();
    login.reset();
    DatabaseTest::TearDown();
  }
  std::unique_ptr<TXDatabase> company, login;
  TXzqvDMDBUpdate update;
};

TEST_P(SchemaUpgradeTest, ADatabaseOfAnEarlierReleaseEndsAsAFreshOne) {
  RecordingMessages messages;
  const DictionaryFolders folders{DictionaryDir(), QString(), QString()};
  // The fresh company, with the agents' tables installed.
  update.UpdateDBDitta(*company);
  ASSERT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
  const TXSchemaDatabase fresh = LeggiSchemaDatabase(*company);
  const TXSchemaDatabase freshLogin = LeggiSchemaDatabase(*login);
  // A fresh database is left as it is.
  EXPECT_TRUE(AllineaSchemaDizionario(*company, folders, "Ditta", true).istruzioni.isEmpty());
  EXPECT_FALSE(AggiornaOggettiDatabase(*company));

  // The earlier release: no system views or functions of this one...
  const Snapshot old = ReadSnapshot();
  const QStringList objects = OggettiScriptDatabase(company->TipoDataBase());
  for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
    if (fresh.viste.contains(*it))
      company->ExecSQL("DROP VIEW " + *it);
    else if (fresh.procedure.contains(*it))
      company->ExecSQL("DROP FUNCTION " + *it);
  }
  // ... the return rows keyed by their own key, the budgets by the year ...
  company->ExecSQL("DROP TABLE CLVMovRientro");
  company->ExecSQL(
      "CREATE TABLE CLVMovRientro ( KMovRieT INTEGER NOT NULL PRIMARY KEY, IdProdotto VARCHAR(30), "
      "IdUm VARCHAR(5), Quantita NUMERIC(19,6), KMovRie INTEGER )");
  company->ExecSQL(
      "INSERT INTO CLVMovRientro VALUES ( 1, 'A', 'PZ', 2, 10 ), ( 2, 'B', 'PZ', 3, 10 ), "
      "( 3, 'C', 'PZ', 1.5, NULL )");
  company->ExecSQL("DROP TABLE Budget");
  company->ExecSQL(
      "CREATE TABLE Budget ( IdBudget VARCHAR(10), DsBudget VARCHAR(50), Esercizio INTEGER NOT NULL "
      "PRIMARY KEY )");
  // ... no dashboard cache (dropped by hand), the dictionary of then, and no
  // row of the steps that came after.
  company->ExecSQL("DROP TABLE TileValues");
  const Degraded degraded = TakeBack(*company, "Ditta", old["Ditta"], fresh);
  for (const char* lost : {"TileValues", "AssOrdFat", "VDVoucher", "Tessere", "BancheCliFor", "PRDRisorseGruppi"})
    ASSERT_FALSE(F::TestEsistenzaOggettoDB(*company, 0, lost)) << lost;
  company->ExecSQL(
      "DELETE FROM TavoVersione WHERE ( IdModulo = 'TavoAgentiServer' AND IdVersione > 270100 ) "
      "OR IdModulo = 'TavoOggettiDB'");
  TakeBack(*login, "Login", old["Login"], freshLogin);
  for (const char* t : {"Tiles", "TilesAree"}) login->ExecSQL(QString("DROP TABLE ") + t);

  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    const TXSchemaDatabase before = LeggiSchemaDatabase(*company);
    const TXSchemaDatabase beforeLogin = LeggiSchemaDatabase(*login);
    messages.presenter->Clear();
    // As the programs do at start-up: the company, then the login database.
    update.UpdateDBDitta(*company);
    update.UpdateDBLogin(*login, folders);
    // The changed key is rebuilt like the rest.
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
    const TXSchemaDatabase after = LeggiSchemaDatabase(*company);
    const TXSchemaDatabase afterLogin = LeggiSchemaDatabase(*login);
    const QStringList missing = Missing(fresh, after) + Missing(freshLogin, afterLogin);
    EXPECT_TRUE(missing.isEmpty()) << "missing after the upgrade:\n" << missing.join("\n").toStdString();
    if (run == 1) {
      EXPECT_TRUE(Same(before, after)) << "the second run changed the company's schema";
      EXPECT_TRUE(Same(beforeLogin, afterLogin)) << "the second run changed the login's schema";
    }
    for (int v = 270101; v <= 270106; ++v) EXPECT_TRUE(F::TestVersione(*company, "TavoAgentiServer", v)) << v;
  }

  // The rows stayed; the columns that came back took their default.
  for (auto it = degraded.rows.begin(); it != degraded.rows.end(); ++it)
    EXPECT_EQ(Count(*company, "SELECT COUNT(*) FROM " + it.key()), it.value()) << it.key().toStdString();
  EXPECT_FALSE(degraded.numericDefaults.isEmpty());
  for (const auto& [table, column] : degraded.numericDefaults)
    EXPECT_EQ(Count(*company, QString("SELECT COUNT(*) FROM %1 WHERE %2 IS NULL").arg(table, column)), 0)
        << table.toStdString() << "." << column.toStdString();
  // The return rows, keyed by the movement.
  QSqlQuery q =
      company->ExecSQL("SELECT KMovRie, KMovRieT, IdProdotto, FlGenFattura FROM CLVMovRientro ORDER BY IdProdotto");
  QStringList rows;
  while (q.next())
    rows << QString("%1 %2 %3 %4")
                .arg(q.value(0).toInt())
                .arg(q.value(1).toInt())
                .arg(q.value(2).toString())
                .arg(q.value(3).toInt());
  EXPECT_EQ(rows, QStringList({"10 0 A 0", "12 0 B 0", "13 0 C 0"}));
  // What came back works: a new table takes rows, a view reads one, an
  // added amount keeps its decimals.
  company->ExecSQL(
      "INSERT INTO BancheCliFor ( IdContoTp, IdConto, ProgRifBanca, IdBanca, IdAgenzia, FlPreferenziale ) "
      "VALUES ( 'FO', 'F0001', 1, '03069', '01', 1 )");
  EXPECT_EQ(Count(*company, "SELECT COUNT(*) FROM vBancheCF WHERE IdConto = 'F0001' AND FlPreferenziale = 1"), 1);
  company->ExecSQL("INSERT INTO TileValues ( IdTile, Valore ) VALUES ( 1, '12' )");
  EXPECT_EQ(Count(*company, "SELECT COUNT(*) FROM TileValues"), 1);
  login->ExecSQL("INSERT INTO TilesAree ( IdTileArea, DsTileArea ) VALUES ( 1, 'Vendite' )");
  EXPECT_EQ(Count(*login, "SELECT COUNT(*) FROM TilesAree"), 1);
}

// The login upgrade upgrades a login database only: a company's or an empty
// one is refused with its name and left as it was (byte for byte on SQLite),
// and the company upgrade takes no empty database for a company; a login
// database gets what a fresh one has, routines included.
TEST_P(SchemaUpgradeTest, OnlyALoginDatabaseIsUpgradedAsOne) {
  const DictionaryFolders folders{DictionaryDir(), QString(), QString()};
  const bool sqlite = backend() == Backend::SQLite;
  auto bytes = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(illeggibile)");
  };
  auto refused = [&](TXDatabase& other, const QString& name) {
    const TXSchemaDatabase before = LeggiSchemaDatabase(other);
    try {
      update.UpdateDBLogin(other, folders);
      ADD_FAILURE() << "upgraded as a login database: " << name.toStdString();
    } catch (const XException& e) {
      EXPECT_TRUE(e.Message().contains(name)) << e.Message().toStdString();
      EXPECT_TRUE(e.Message().contains("non è un database di accesso")) << e.Message().toStdString();
    }
    EXPECT_TRUE(Same(before, LeggiSchemaDatabase(other))) << name.toStdString();
  };
  update.UpdateDBDitta(*company);
  const QString companyFile = company->ParamValue("DataBase");
  const QByteArray companyBytes = sqlite ? bytes(companyFile) : QByteArray();
  refused(*company, sqlite ? companyFile : company->LogicalDatabase());
  if (sqlite) {
    EXPECT_EQ(bytes(companyFile), companyBytes);
  }

  PrepareCompanyDatabase(*db, "vuoto");
  TXDatabase empty;
  ConfigureConnection(empty, *db, "vuoto");
  if (sqlite) {
    QFile(empty.ParamValue("DataBase")).open(QIODevice::WriteOnly);
    ASSERT_EQ(bytes(empty.ParamValue("DataBase")).size(), 0);
  }
  empty.SetPathDizionario(DictionaryDir());
  empty.Open();
  refused(empty, sqlite ? empty.ParamValue("DataBase") : empty.LogicalDatabase());
  // Nor is it taken for a company.
  const TXSchemaDatabase emptySchema = LeggiSchemaDatabase(empty);
  try {
    update.UpdateDBDitta(empty);
    ADD_FAILURE() << "an empty database upgraded as a company";
  } catch (const XException& e) {
    EXPECT_TRUE(e.Message().contains("non è il database di una ditta")) << e.Message().toStdString();
  }
  EXPECT_TRUE(Same(emptySchema, LeggiSchemaDatabase(empty)));
  empty.Close();
  if (sqlite) {
    EXPECT_EQ(bytes(empty.ParamValue("DataBase")).size(), 0);
  }

  // A fresh login database, as the demo's is made.
  PrepareCompanyDatabase(*db, "nuovo");
  TXDatabase fresh;
  ConfigureConnection(fresh, *db, "nuovo");
  fresh.Open();
  ApplicaScriptSistema(fresh);
  CreaSchemaDizionario(fresh, folders, "Login");
  update.UpdateDBLogin(*login, folders);
  const QStringList missing = Missing(LeggiSchemaDatabase(fresh), LeggiSchemaDatabase(*login));
  EXPECT_TRUE(missing.isEmpty()) << missing.join("\n").toStdString();
  fresh.Close();
}

TAVO_INSTANTIATE_BACKENDS(SchemaUpgradeTest);

// The move of the return rows on its own: the former form with its cases,
// then a second move that finds the new form and leaves it.
class ReturnRowsMoveTest : public CompanyDatabaseTest {
 public:
  ReturnRowsMoveTest() : CompanyDatabaseTest(false) {}
};

TEST_P(ReturnRowsMoveTest, RowsKeepTheirMovementAndAnUnknownColumnStopsTheMove) {
  auto former = [&](const QString& extra) {
    company->ExecSQL("DROP TABLE CLVMovRientro");
    company->ExecSQL(
        "CREATE TABLE CLVMovRientro ( KMovRieT INTEGER NOT NULL PRIMARY KEY, IdProdotto VARCHAR(30), "
        "IdUm VARCHAR(5), Quantita NUMERIC(19,6), KMovRie INTEGER" +
        extra + " )");
    // Movement 7 twice, one row without a movement, one with 0.
    company->ExecSQL(
        "INSERT INTO CLVMovRientro ( KMovRieT, IdProdotto, IdUm, Quantita, KMovRie ) VALUES "
        "( 4, 'A', 'PZ', 2.125, 7 ), ( 5, 'B', 'KG', 3, 7 ), ( 9, 'C', 'PZ', 1, NULL ), ( 2, 'D', 'PZ', 1, 0 )");
  };
  auto rows = [&] {
    QSqlQuery q = company->ExecSQL("SELECT KMovRie, IdProdotto, IdUm, Quantita FROM CLVMovRientro ORDER BY IdProdotto");
    QStringList out;
    while (q.next())
      out << QString("%1 %2 %3 %4")
                 .arg(q.value(0).toInt())
                 .arg(q.value(1).toString(), q.value(2).toString())
                 .arg(q.value(3).toString().toDouble());
    return out;
  };
  former(QString());
  for (int run = 0; run < 2; ++run) {
    company->StartTransaction();
    SpostaCLVMovRientroPerMovimento(*company);
    company->Commit();
    // Above every movement and every former key (9): 9 + former key.
    EXPECT_EQ(rows(), QStringList({"7 A PZ 2.125", "14 B KG 3", "18 C PZ 1", "11 D PZ 1"})) << run;
    EXPECT_EQ(LeggiSchemaDatabase(*company).chiavePrimaria.value("clvmovrientro"), QStringList{"kmovrie"});
  }
  // The counter is past the rows moved.
  EXPECT_GT(company->GetContatore("CLVMovRientro"), 18);

  // A column the dictionary does not know: nothing moves.
  former(", UT_Nota VARCHAR(20)");
  company->StartTransaction();
  try {
    SpostaCLVMovRientroPerMovimento(*company);
    ADD_FAILURE() << "the move went on";
  } catch (const XException& e) {
    EXPECT_TRUE(e.Message().contains("UT_Nota", Qt::CaseInsensitive)) << e.Message().toStdString();
  }
  company->Rollback();
  EXPECT_EQ(LeggiSchemaDatabase(*company).chiavePrimaria.value("clvmovrientro"), QStringList{"kmovriet"});
  EXPECT_EQ(Count(*company, "SELECT COUNT(*) FROM CLVMovRientro"), 4);
}

TAVO_INSTANTIATE_BACKENDS(ReturnRowsMoveTest);

}  // namespace

namespace {

// An existing table whose rows refuse a unique index of the dictionary: the
// index is reported at each upgrade, the missing column is added all the same.
class ExistingTableTest : public CompanyDatabaseTest {
 public:
  ExistingTableTest() : CompanyDatabaseTest(false) {}
};

TEST_P(ExistingTableTest, ARefusedIndexLeavesTheAddedColumns) {
  const DictionaryFolders folders{DictionaryDir(), QString(), QString()};
  company->ExecSQL("DROP INDEX IDXCLVMovMagazzinoT2");
  company->ExecSQL("ALTER TABLE CLVMovMagazzinoT DROP COLUMN AnnoCompetenza");
  company->ExecSQL(
      "INSERT INTO CLVMovMagazzinoT ( KMagT, Esercizio, Protocollo ) VALUES ( 1, 2026, 5 ), ( 2, 2026, 5 )");
  for (int run = 0; run < 2; ++run) {
    const TXEsitoAllineamento esito = AllineaSchemaDizionario(*company, folders, "Ditta", true);
    ASSERT_EQ(esito.avvisi.size(), 1) << esito.avvisi.join("\n").toStdString();
    EXPECT_TRUE(esito.avvisi[0].contains("CLVMovMagazzinoT")) << esito.avvisi[0].toStdString();
    EXPECT_EQ(esito.istruzioni.size(), run == 0 ? 1 : 0) << esito.istruzioni.join("\n").toStdString();
  }
  EXPECT_EQ(Count(*company, "SELECT COUNT(*) FROM CLVMovMagazzinoT WHERE AnnoCompetenza = 0"), 2);
  EXPECT_FALSE(LeggiSchemaDatabase(*company).indici.value("clvmovmagazzinot").contains("idxclvmovmagazzinot2"));
}

TAVO_INSTANTIATE_BACKENDS(ExistingTableTest);

}  // namespace

namespace {

// A totals table keyed as before 2026-12-17 (by code), its second index on
// other columns and a view over it: the alignment gives it the descriptor's
// key and index with every row and value kept; rows that the new key
// refuses stop the alignment, naming the table and the rows, changing
// nothing.
class KeyRebuildTest : public CompanyDatabaseTest {
 public:
  KeyRebuildTest() : CompanyDatabaseTest(false) {}

 protected:
  void Former(const QStringList& rows) {
    TXTabellaDef def;
    ASSERT_TRUE(def.Apri(DictionaryDir() + "FattureCliTot.deft", QString()));
    QString create = SchemaTableDDL(def, "FattureCliTot", company->TipoDataBase()).first();
    ASSERT_TRUE(create.contains("PRIMARY KEY (KFattCliT, TipoRecord, Progressivo)")) << create.toStdString();
    create.replace("PRIMARY KEY (KFattCliT, TipoRecord, Progressivo)", "PRIMARY KEY (KFattCliT, TipoRecord, Codice)");
    create.replace("Codice citext", "Codice citext NOT NULL");
    company->ExecSQL("DROP TABLE FattureCliTot");
    company->ExecSQL(create);
    company->ExecSQL("CREATE INDEX IDXFattureCliTot2 ON FattureCliTot (Codice)");
    company->ExecSQL("CREATE VIEW vProvaTotali AS SELECT KFattCliT, Codice, Importo1 FROM FattureCliTot");
    for (const QString& r : rows)
      company->ExecSQL(
          "INSERT INTO FattureCliTot ( KFattCliT, TipoRecord, Progressivo, Codice, Importo1, Data ) "
          "VALUES ( " +
          r + " )");
  }
  QStringList Rows() {
    QStringList out;
    QSqlQuery q = company->ExecSQL(
        "SELECT KFattCliT, TipoRecord, Progressivo, Codice, Importo1, Data FROM FattureCliTot ORDER BY 1, 2, 3, 4");
    while (q.next())
      out << QString("%1 %2 %3 %4 %5 %6")
                 .arg(q.value(0).toInt())
                 .arg(q.value(1).toString())
                 .arg(q.value(2).toInt())
                 .arg(q.value(3).toString(), q.value(4).toString(), q.value(5).toDate().toString(Qt::ISODate));
    return out;
  }
  const DictionaryFolders folders{DictionaryDir(), QString(), QString()};
};

TEST_P(KeyRebuildTest, AChangedKeyAndIndexAreRebuiltWithTheirRows) {
  Former({"1, 'IVA', 1, '22', 100.125, '2026-12-01'", "1, 'IVA', 2, '10', 20.5, '2026-12-01'",
          "1, 'SCA', 1, '22', 7, NULL", "2, 'IVA', 1, '22', 3.333333, '2026-12-02'"});
  const QStringList before = Rows();
  ASSERT_EQ(before.size(), 4);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    const TXEsitoAllineamento esito = AllineaSchemaDizionario(*company, folders, "Ditta", true);
    EXPECT_TRUE(esito.avvisi.isEmpty()) << esito.avvisi.join("\n").toStdString();
    EXPECT_EQ(esito.istruzioni.isEmpty(), run == 1) << esito.istruzioni.join("\n").toStdString();
    const TXSchemaDatabase s = LeggiSchemaDatabase(*company);
    EXPECT_EQ(s.chiavePrimaria.value("fattureclitot"), QStringList({"kfattclit", "tiporecord", "progressivo"}));
    EXPECT_EQ(s.colonneIndice.value("idxfattureclitot2"), QStringList({"kfattclit", "tiporecord", "codice"}));
    EXPECT_EQ(Rows(), before);
    EXPECT_EQ(Count(*company, "SELECT COUNT(*) FROM vProvaTotali WHERE Codice = '22'"), 3);
  }
  // The new key holds; a code empty again is taken (it was in the former key).
  company->ExecSQL("INSERT INTO FattureCliTot ( KFattCliT, TipoRecord, Progressivo ) VALUES ( 1, 'IVA', 3 )");
  EXPECT_THROW(company->ExecSQL("INSERT INTO FattureCliTot ( KFattCliT, TipoRecord, Progressivo, Codice ) VALUES "
                                "( 1, 'IVA', 3, '4' )"),
               XException);
}

TEST_P(KeyRebuildTest, RowsThatBreakTheNewKeyStopTheAlignment) {
  Former({"1, 'IVA', 1, '22', 100, NULL", "1, 'IVA', 1, '10', 20, NULL", "2, 'IVA', 1, '22', 3, NULL"});
  const QStringList before = Rows();
  const TXSchemaDatabase schema = LeggiSchemaDatabase(*company);
  try {
    AllineaSchemaDizionario(*company, folders, "Ditta", true);
    ADD_FAILURE() << "the alignment went on";
  } catch (const XException& e) {
    EXPECT_TRUE(e.Message().contains("FattureCliTot")) << e.Message().toStdString();
    EXPECT_TRUE(e.Message().contains("(1, IVA, 1) 2 volte")) << e.Message().toStdString();
  }
  EXPECT_FALSE(company->InTransaction());
  const TXSchemaDatabase after = LeggiSchemaDatabase(*company);
  EXPECT_EQ(after.chiavePrimaria.value("fattureclitot"), schema.chiavePrimaria.value("fattureclitot"));
  EXPECT_EQ(after.colonneIndice.value("idxfattureclitot2"), QStringList{"codice"});
  EXPECT_EQ(Rows(), before);
}

// Companies made before 2026-12-17: totals keyed by code without their
// number, detail quantities keyed by the row's detail without their own
// counter. The move numbers them, the alignment rebuilds the keys; a second
// run changes nothing.
TEST_P(KeyRebuildTest, TheNumbersANewKeyNeedsAreGivenBeforeTheRebuild) {
  const bool pg = backend() == Backend::PostgreSQL;
  company->ExecSQL("DROP TABLE FattureCliTot");
  company->ExecSQL(
      "CREATE TABLE FattureCliTot ( KFattCliT INTEGER NOT NULL, TipoRecord VARCHAR(3) NOT NULL, Codice VARCHAR(4) NOT "
      "NULL, Importo1 NUMERIC(18,6), CONSTRAINT PK_FattureCliTot PRIMARY KEY ( KFattCliT, TipoRecord, Codice ) )");
  company->ExecSQL(
      "INSERT INTO FattureCliTot VALUES ( 1, 'IVA', '22', 100.5 ), ( 1, 'IVA', '10', 10 ), "
      "( 1, 'SCA', '22', 3 ), ( 2, 'IVA', '22', 7.25 )");
  company->ExecSQL(pg ? "DROP TABLE DettQtaDoc CASCADE" : "DROP TABLE DettQtaDoc");
  company->ExecSQL(
      "CREATE TABLE DettQtaDoc ( FlTipoDocumento SMALLINT NOT NULL, KTestaDoc INTEGER NOT NULL, KRigoDoc INTEGER NOT "
      "NULL, KDettaglio INTEGER NOT NULL, IdProdotto VARCHAR(20), Quantita NUMERIC(18,6), CONSTRAINT PK_DettQtaDoc "
      "PRIMARY KEY ( FlTipoDocumento, KTestaDoc, KRigoDoc, KDettaglio ) )");
  company->ExecSQL(
      "INSERT INTO DettQtaDoc VALUES ( 1, 5, 2, 1, 'B', 2 ), ( 1, 5, 1, 2, 'A', 1.5 ), "
      "( 2, 3, 1, 1, 'C', 4 )");
  auto rows = [&](const QString& sql) {
    QStringList out;
    for (QSqlQuery q = company->ExecSQL(sql); q.next();) {
      QStringList v;
      for (int i = 0; i < q.record().count(); ++i) v << q.value(i).toString();
      out << v.join(' ');
    }
    return out;
  };
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    company->StartTransaction();
    SpostaChiaviNumerate(*company);
    company->Commit();
    const TXEsitoAllineamento esito = AllineaSchemaDizionario(*company, folders, "Ditta", true);
    EXPECT_TRUE(esito.avvisi.isEmpty()) << esito.avvisi.join("\n").toStdString();
    const TXSchemaDatabase s = LeggiSchemaDatabase(*company);
    EXPECT_EQ(s.chiavePrimaria.value("fattureclitot"), QStringList({"kfattclit", "tiporecord", "progressivo"}));
    EXPECT_EQ(s.chiavePrimaria.value("dettqtadoc"), QStringList{"kdettqta"});
    // Numbered within header and kind in the order of the code.
    EXPECT_EQ(rows("SELECT KFattCliT, TipoRecord, Progressivo, Codice, CAST( Importo1 * 100 AS INTEGER ) FROM "
                   "FattureCliTot ORDER BY 1, 2, 3"),
              QStringList({"1 IVA 1 10 1000", "1 IVA 2 22 10050", "1 SCA 1 22 300", "2 IVA 1 22 725"}));
    // Numbered in the order of the former key.
    EXPECT_EQ(
        rows("SELECT KDettQta, FlTipoDocumento, KTestaDoc, KRigoDoc, IdProdotto, CAST( Quantita * 10 AS INTEGER ) "
             "FROM DettQtaDoc ORDER BY 1"),
        QStringList({"1 1 5 1 A 15", "2 1 5 2 B 20", "3 2 3 1 C 40"}));
  }
  // The counter hands out numbers past the rows.
  EXPECT_GT(company->PrelevaChiave("DettQtaDoc"), 3);
}

TAVO_INSTANTIATE_BACKENDS(KeyRebuildTest);

}  // namespace
