// The per-connection descriptor cache remembers the tables that have no
// descriptor (asked on every field write), and what a client dataset learnt
// from it lasts until the cache is cleared.
#include "framework/data/XClientDataSet.h"
#include "framework/data/XDizionario.h"
#include "support/TestConnections.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace {

void WriteDescriptor(const QString& path, const QByteArray& text) {
  QFile f(path);
  // ASSERT_TRUE needs a function that returns void, and on failure it leaves this helper only: the
  // calling test runs on without the file.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The file is flushed and closed when f goes out of scope, so the text is on disk by the time a
  // caller asks the cache for it.
  f.write(text);
}

// The Descrizione row carries the default "Nuova riga" that the tests look for; the Codice row
// carries none.
const QByteArray kRighe =
    "_VERSIONE_=1\r\n"
    "Codice=0|10|0|1|1|1|||0|0|0|0|0|||||Codice\r\n"
    "Descrizione=0|40|0|1|1|0|||0|0|0|0|0||Nuova riga|||Descrizione\r\n";

TEST(DescriptorCache, RemembersAMissingDescriptorUntilCleared) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const DictionaryFolders folders{dir.path(), QString(), QString()};
  TXDescrittoriCache cache;
  // Read before Clear(), because the test needs only that the number changes, not by how much.
  const quint64 generation = cache.Generation();
  EXPECT_EQ(cache.GetTabellaDef(folders, "Righe", ".deft"), nullptr);
  EXPECT_EQ(cache.Count(), 0) << "a missing descriptor is not one held";

  // Written meanwhile: the connection goes on seeing what it saw, like a
  // descriptor it read, until the cache is cleared.
  WriteDescriptor(dir.filePath("Righe.deft"), kRighe);
  // Another spelling of the name must meet the miss remembered for "Righe", although Righe.deft is
  // on disk by now.
  EXPECT_EQ(cache.GetTabellaDef(folders, "RIGHE", ".deft"), nullptr);
  cache.Clear();
  EXPECT_NE(cache.Generation(), generation);
  const auto def = cache.GetTabellaDef(folders, "Righe", ".deft");
  ASSERT_NE(def, nullptr);
  // Compares pointers, not contents: a second lookup hands back the definition already held, so
  // Count() stays at 1 for the two spellings.
  EXPECT_EQ(cache.GetTabellaDef(folders, "righe", ".deft"), def);
  EXPECT_EQ(cache.Count(), 1);
}

// Each test looks at db before it calls OpenWithDictionary(), which dereferences it; without a
// database the test is skipped.
class ClientDataSetDescriptors : public tavotest::DatabaseTest {
 protected:
  // A company connection whose dictionary folder is `diz`, empty.
  std::unique_ptr<TXDatabase> OpenWithDictionary() {
    auto conn = tavotest::OpenCompany(*db);
    diz = db->folder + QStringLiteral("/diz");
    QDir().mkpath(diz);
    // From here on the connection takes its descriptors from diz, so a .deft written there can
    // supply a dataset's defaults.
    conn->SetPathDizionario(diz);
    return conn;
  }
  // Empty until OpenWithDictionary() has run. It ends without a slash, so the tests put one before
  // the file name.
  QString diz;
};

// The dataset stays open over three appends: A1 with no file, A2 with a file the cache has not
// read, A3 after Clear(). Only A3 gets the default, and no reopening is needed for it.
TEST_P(ClientDataSetDescriptors, DefinitionsFollowTheConnectionsCache) {
  if (!db) GTEST_SKIP();
  auto conn = OpenWithDictionary();
  conn->ExecSQL("CREATE TABLE Righe (Codice VARCHAR(10) NOT NULL PRIMARY KEY, Descrizione VARCHAR(40))");

  TXClientDataSet cds;
  cds.SetDBConnection(conn.get());
  cds.SetCommandText("SELECT Codice, Descrizione FROM Righe");
  cds.Open();
  // Descrizione is read between Append() and Post(), so the text returned is what the new record
  // was given. Codice is the table's NOT NULL key, hence a different code for each call.
  auto appendOne = [&](const QString& code) {
    cds.Append();
    cds.FieldByName("Codice")->SetAsString(code);
    const QString text = cds.FieldByName("Descrizione")->AsString();
    cds.Post();
    return text;
  };
  EXPECT_EQ(appendOne("A1"), "") << "no descriptor: no default";
  EXPECT_EQ(cds.DefinizioneCampo("Descrizione"), nullptr);

  WriteDescriptor(diz + "/Righe.deft", kRighe);
  EXPECT_EQ(appendOne("A2"), "") << "the connection has not read it yet";
  DescrittoriCacheOf(*conn).Clear();
  EXPECT_EQ(appendOne("A3"), "Nuova riga");
  const TXRigoTabDef* d = cds.DefinizioneCampo("descrizione");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->DefaultVal(), "Nuova riga");
  EXPECT_EQ(cds.DefinizioneCampo("Descrizione"), d);
  EXPECT_EQ(cds.DefinizioneCampo("Nessuno"), nullptr);
  // Sends the posted records to the server; the query after it reads the default back from the
  // table, not from the dataset.
  EXPECT_EQ(cds.ApplyUpdates(0), 0);
  EXPECT_EQ(conn->ScalarValue("SELECT Descrizione FROM Righe WHERE Codice = 'A3'").toString(), "Nuova riga");

  // Open again on another table: a new record gets that table's defaults,
  // not what the first open worked out.
  conn->ExecSQL(
      "CREATE TABLE Colli (Codice VARCHAR(10) NOT NULL PRIMARY KEY, Descrizione VARCHAR(40), "
      "Numero INTEGER, Peso NUMERIC(15, 3))");
  WriteDescriptor(diz + "/Colli.deft",
                  "_VERSIONE_=1\r\n"
                  "Codice=0|10|0|1|1|1|||0|0|0|0|0|||||Codice\r\n"
                  "Descrizione=0|40|0|1|1|0|||0|0|0|0|0||Nuovo collo|||Descrizione\r\n"
                  "Numero=2|0|0|1|1|0|||0|0|0|0|0||5|||Numero\r\n"
                  "Peso=5|15|3|1|1|0|||0|0|0|0|0||2,5|||Peso\r\n");
  // Cleared with Colli.deft already written and before Open(), so the reopened dataset meets the
  // new descriptor.
  DescrittoriCacheOf(*conn).Clear();
  cds.Close();
  cds.SetCommandText("SELECT Codice, Descrizione, Numero, Peso FROM Colli");
  cds.Open();
  // The second record shows that the defaults serve more than one Append(). The descriptor writes
  // Peso as "2,5" with a decimal comma, and the field must read 2.5.
  for (const char* code : {"C1", "C2"}) {
    EXPECT_EQ(appendOne(code), "Nuovo collo") << code;
    EXPECT_EQ(cds.FieldByName("Numero")->AsInteger(), 5) << code;
    EXPECT_EQ(cds.FieldByName("Peso")->AsFloat(), 2.5L) << code;
  }
}

// Every new record gets the defaults again, however the last one was
// changed; a field somebody watches is written through its handler each time.
TEST_P(ClientDataSetDescriptors, EveryNewRecordGetsTheDefaultsAndHandlersSeeThem) {
  if (!db) GTEST_SKIP();
  auto conn = OpenWithDictionary();
  conn->ExecSQL(
      "CREATE TABLE Colli (Codice VARCHAR(10) NOT NULL PRIMARY KEY, Descrizione VARCHAR(40), "
      "Numero INTEGER, Peso NUMERIC(15, 3), Tara NUMERIC(15, 3))");
  WriteDescriptor(diz + "/Colli.deft",
                  "_VERSIONE_=1\r\n"
                  "Codice=0|10|0|1|1|1|||0|0|0|0|0|||||Codice\r\n"
                  "Descrizione=0|40|0|1|1|0|||0|0|0|0|0|||||Descrizione\r\n"
                  "Numero=2|0|0|1|1|0|||0|0|0|0|0||5|||Numero\r\n"
                  "Peso=5|15|3|1|1|0|||0|0|0|0|0||0|||Peso\r\n"
                  "Tara=5|15|3|1|1|0|||0|0|0|0|0||1,25|||Tara\r\n");
  TXClientDataSet cds;
  cds.SetDBConnection(conn.get());
  cds.SetCommandText("SELECT Codice, Descrizione, Numero, Peso, Tara FROM Colli");
  cds.Open();
  std::optional<bool> modified;  // as the first new record left it
  for (const char* code : {"C1", "C2", "C3"}) {
    cds.Append();
    // The first pass compares the flag with itself. The passes for C2 and C3 do the checking, each
    // after a record that was changed and posted.
    if (!modified) modified = cds.Modified();
    EXPECT_EQ(cds.Modified(), *modified) << code;
    // An empty default gives an empty text and not a null, so both the flag and the text are
    // checked.
    EXPECT_FALSE(cds.FieldByName("Descrizione")->IsNull()) << code;
    EXPECT_EQ(cds.FieldByName("Descrizione")->AsString(), "") << code;
    EXPECT_EQ(cds.FieldByName("Numero")->AsInteger(), 5) << code;
    EXPECT_EQ(cds.FieldByName("Peso")->AsFloat(), 0.0L) << code;
    EXPECT_EQ(cds.FieldByName("Tara")->AsFloat(), 1.25L) << code;
    cds.FieldByName("Codice")->SetAsString(code);
    // These values differ from the defaults (9 against 5, 3.5 against 0), so anything carried over
    // from the last record would show in the next pass.
    cds.FieldByName("Descrizione")->SetAsString("Scatola");
    cds.FieldByName("Numero")->SetAsInteger(9);
    cds.FieldByName("Peso")->SetAsFloat(3.5L);
    cds.Post();
  }
  int changes = 0;
  cds.FieldByName("Numero")->OnChange = [&](TXField* f) {
    ++changes;
    EXPECT_EQ(f->AsInteger(), 5);
  };
  cds.Append();
  // One Append() writes the default once. The Cancel() that follows must not call the handler, or
  // the next check would find 3 instead of 2.
  EXPECT_EQ(changes, 1);
  cds.Cancel();
  cds.Append();
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(cds.FieldByName("Numero")->AsInteger(), 5);
  cds.Cancel();
}

// TEST_P only defines the tests; they run for the backends that this line gives the fixture.
TAVO_INSTANTIATE_BACKENDS(ClientDataSetDescriptors);

}  // namespace
