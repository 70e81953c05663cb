// The saved-search store: the file store's list, and the database store on
// CustomZoom of the login database (both backends), with the login choosing
// the store and the dictionary look-up asking it.
#include "framework/data/XDizionario.h"
#include "framework/data/XErrors.h"
#include "framework/search/KRicercaLancio.h"
#include "framework/search/XZoomConfig.h"
#include "framework/search/XZoomDescrittore.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/XSqlRows.h"
#include "framework/shell/kIMainFN.h"
#include "support/TestLoginDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// These tests never create the folders they write into, so they rely on ScriviFileDescrittore to
// make them. The ASSERT ends just this helper: the calling test goes on after the failure.
void Write(const QString& path, const QStringList& lines) { ASSERT_TRUE(ScriviFileDescrittore(path, lines)); }

// A private folder nested in the custom one, beside the standard folder, below a temporary
// directory that goes with the object. priv() is fixed to user 7, the default of zoom(), so the
// two must change together.
struct Folders {
  QTemporaryDir dir;
  QString standard() const { return dir.filePath("diz") + "/"; }
  QString custom() const { return dir.filePath("cliente/Dizionario") + "/"; }
  QString priv() const { return custom() + "User.007/"; }
  TXZoomFolders zoom(int user = 7) const {
    TXZoomFolders f;
    f.Dizionario = standard();
    f.CustomDizionario = custom();
    f.Utente = [user] { return user; };
    return f;
  }
};

// Reduces each entry to caption and image index, so one comparison checks content and order
// together.
std::vector<std::pair<QString, int>> Captions(TXZoomConfig& store, const QString& code) {
  std::vector<TXZoomFile> list;
  store.GetList(code, list);
  std::vector<std::pair<QString, int>> out;
  for (const auto& f : list) out.emplace_back(f.FCaption, f.FImageIndex);
  return out;
}

// The image index tells the kinds apart: 1 private, 2 public, 0 standard. The caption is what
// follows "Clienti_" in the file name, and a private file without a suffix shows as "[Default
// utente]".
TEST(SearchFileStoreTest, ListsPrivatePublicAndStandardDefinitions) {
  Folders f;
  Write(f.priv() + "Clienti.ric", {"Campi=1"});
  Write(f.priv() + "Clienti_Mie.ric", {"Campi=1"});
  Write(f.custom() + "Clienti_Milano.ric", {"Campi=1"});
  Write(f.custom() + "ClientiEsteri.ric", {"Campi=1"});  // another search's file
  Write(f.standard() + "Clienti.ric", {"Campi=1"});
  TXZoomConfig store(false, nullptr, 0, f.zoom());
  EXPECT_EQ(Captions(store, "Clienti"), (std::vector<std::pair<QString, int>>{
                                            {"[Default utente]", 1}, {"Mie", 1}, {"Milano", 2}, {"[Standard]", 0}}));
  // Another user sees only the public and standard ones.
  TXZoomConfig other(false, nullptr, 0, f.zoom(8));
  EXPECT_EQ(Captions(other, "Clienti"), (std::vector<std::pair<QString, int>>{{"Milano", 2}, {"[Standard]", 0}}));

  // Save, read back, delete.
  store.SaveToFile(f.priv() + "Clienti_Nuova.ric", "Clienti", {"Descrizione=Nuova", "Campi=1"});
  QStringList lines;
  store.LoadFromFile(f.priv() + "Clienti_Nuova.ric", "Clienti", lines);
  EXPECT_EQ(lines, (QStringList{"Descrizione=Nuova", "Campi=1"}));
  // The name on disk is in mixed case, so the look-up has to ignore case even where the file
  // system does not.
  EXPECT_TRUE(store.FileExist(f.priv() + "CLIENTI_NUOVA.RIC", "Clienti"));
  store.DeleteFile(f.priv() + "Clienti_Nuova.ric", "Clienti");
  EXPECT_FALSE(store.FileExist(f.priv() + "Clienti_Nuova.ric", "Clienti"));
  EXPECT_THROW(store.DeleteFile(f.priv() + "Clienti_Nuova.ric", "Clienti"), XException);
  // A marker value: loading a missing definition must leave the caller's list as it was, neither
  // emptied nor filled.
  lines = QStringList{"prima"};
  store.LoadFromFile(f.priv() + "Manca.ric", "Manca", lines);
  EXPECT_EQ(lines, QStringList{"prima"});
}

class SearchDatabaseStoreTest : public tavotest::DatabaseTest {
 protected:
  void SetUp() override {
    SetUpFromTemplate(tavotest::LoginTemplate());
    // Without a database the body is skipped but TearDown still runs, with login null.
    if (!db) GTEST_SKIP();
    login = tavotest::ConnectLoginDatabase(*db);
  }
  void TearDown() override {
    // The installed store can hold the login connection, so it goes before the connection, and the
    // connection before the database itself.
    TXZoomConfig::FreeInstance();
    login.reset();
    DatabaseTest::TearDown();
  }
  // The condition is pasted into the statement as text; COUNT yields a row even when nothing
  // matches, so front() has one to read.
  int Rows(const QString& where = "1=1") {
    return SelectRows(*login, "SELECT COUNT(*) AS N FROM CustomZoom WHERE " + where).front().value("N").toInt();
  }
  std::unique_ptr<TXDatabase> login;
  Folders f;
};

TEST_P(SearchDatabaseStoreTest, RowsPerUserAndApplicationFilesOnDiskReadOnly) {
  // Both folders hold the same file name, yet one "[Standard]" entry is expected: the custom file
  // hides the shipped one.
  Write(f.custom() + "Clienti.ric", {"Descrizione=Cliente del cliente", "Campi=1"});
  Write(f.standard() + "Clienti.ric", {"Descrizione=Standard", "Campi=1"});
  TXZoomConfig store(true, login.get(), 1, f.zoom(7));

  // A custom-folder file is the standard one here, and stays as it is.
  EXPECT_EQ(Captions(store, "Clienti"), (std::vector<std::pair<QString, int>>{{"[Standard]", 0}}));
  // FAIL() leaves the test when nothing was thrown; the try block is there to compare the message,
  // which EXPECT_THROW cannot do.
  try {
    store.SaveToFile(f.custom() + "Clienti.ric", "Clienti", {"Campi=2"});
    FAIL();
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), "Non è possibile sostituire una ricerca standard.");
  }
  try {
    store.DeleteFile(f.custom() + "Clienti.ric", "Clienti");
    FAIL();
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), "Non è possibile eliminare una ricerca standard.");
  }
  EXPECT_THROW(store.SaveToFile(f.standard() + "Clienti.ric", "Clienti", {"Campi=2"}), XException);
  EXPECT_TRUE(QFile::exists(f.custom() + "Clienti.ric"));
  EXPECT_EQ(Rows(), 0);

  // A named private definition saved twice is one row.
  const QString mine = f.priv() + "Clienti_Mie.ric";
  store.SaveToFile(mine, "Clienti", {"Descrizione=Prima", "Campi=1"});
  store.SaveToFile(mine, "Clienti", {"Descrizione=Seconda d'Amico", "Campi=1"});
  EXPECT_EQ(Rows(), 1);
  // The key of the row comes from several places: the application from the constructor, the name
  // from the part after "Clienti_", the private flag from the user folder in the path.
  EXPECT_EQ(Rows("IdApplicazione = 1 AND IdRicerca = 'Clienti' AND NomeZoom = 'Mie' AND FlPrivato = 1 AND "
                 "IdUtente = 7"),
            1);
  QStringList lines;
  store.LoadFromFile(mine, "Clienti", lines);
  EXPECT_EQ(lines, (QStringList{"Descrizione=Seconda d'Amico", "Campi=1"}));
  EXPECT_FALSE(QFile::exists(mine));  // kept in the database only

  // Public default and named ones, listed after the private ones.
  store.SaveToFile(f.custom() + "Clienti_Milano.ric", "Clienti", {"Campi=1"});
  EXPECT_EQ(Rows("FlPrivato = 0 AND IdUtente = 0 AND NomeZoom = 'Milano'"), 1);
  std::vector<TXZoomFile> list;
  store.GetList("clienti", list);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].FCaption, "Mie");
  EXPECT_EQ(list[0].FImageIndex, 1);
  // The entry names a path although no such file exists; the same path serves to load, find and
  // delete the row.
  EXPECT_EQ(list[0].FFileName, mine);
  EXPECT_EQ(list[1].FCaption, "Milano");
  EXPECT_EQ(list[2].FCaption, "[Standard]");
  EXPECT_EQ(list[2].FFileName, f.custom() + "Clienti.ric");

  // Another user's private definition is neither listed nor found.
  TXZoomConfig other(true, login.get(), 1, f.zoom(8));
  EXPECT_EQ(Captions(other, "Clienti"), (std::vector<std::pair<QString, int>>{{"Milano", 2}, {"[Standard]", 0}}));
  // User 8 asks with his own folder and the same name, and the row of user 7 must not answer.
  EXPECT_FALSE(other.FileExist(f.custom() + "User.008/Clienti_Mie.ric", "Clienti"));
  EXPECT_TRUE(store.FileExist(mine, "Clienti"));
  lines.clear();
  other.LoadFromFile(f.custom() + "User.008/Clienti_Mie.ric", "Clienti", lines);
  EXPECT_TRUE(lines.isEmpty());
  // Another application neither.
  TXZoomConfig otherApp(true, login.get(), 2, f.zoom(7));
  EXPECT_FALSE(otherApp.FileExist(mine, "Clienti"));

  // A row whose name leads out of the folder is not offered.
  tavotest::InsertRow(*login, "CustomZoom",
                      {{"IdApplicazione", 1},
                       {"IdRicerca", "Clienti"},
                       {"NomeZoom", "../../Fuori"},
                       {"FlPrivato", 0},
                       {"IdUtente", 0},
                       {"Ricerca", "Campi=1"}});
  // The list still holds the earlier three entries, so a count of 3 also shows that GetList starts
  // afresh instead of appending.
  store.GetList("Clienti", list);
  EXPECT_EQ(list.size(), 3u);

  store.DeleteFile(mine, "Clienti");
  EXPECT_EQ(Rows(), 2);
  EXPECT_FALSE(store.FileExist(mine, "Clienti"));
}

TEST_P(SearchDatabaseStoreTest, LoginInstallsTheStoreAndTheDictionaryAsksIt) {
  InstallaRicerche();
  tavotest::InsertRow(*login, "Applicazioni", {{"IdApplicazione", 1}, {"FlRicercheSuDatabase", 1}});
  UtenteCorrente().Codice = 7;
  UtenteCorrente().Cartelle.Dizionario = f.standard();
  UtenteCorrente().Cartelle.Custom = f.dir.filePath("cliente");
  QTemporaryDir home;
  TIDatiINI dati(QStringList(), home.filePath("tavo-agenti"));
  dati.IdApplicazione = 1;
  dati.LeggiDatiDB(*login, 7);
  ASSERT_TRUE(GetZoomConfig().SaveOnDatabase());

  // The private default kept in the database comes before the standard file.
  Write(f.standard() + "Clienti.ric", {"Descrizione=Standard", "Campi=1"});
  TXDatabase company;
  company.SetPathDizionario(f.standard() + ";" + f.custom());
  EXPECT_EQ(GetNomeDescrittore(company, "Clienti", ".ric"), f.standard() + "Clienti.ric");
  GetZoomConfig().SaveToFile(f.priv() + "Clienti.ric", "Clienti", {"Descrizione=Mia", "Campi=1"});
  const QString found = GetNomeDescrittore(company, "Clienti", ".ric");
  EXPECT_EQ(found, f.priv() + "Clienti.ric");
  QStringList lines;
  // The path exists in the store alone, so ReadSearchFile has to go through it.
  ASSERT_TRUE(ReadSearchFile(found, lines));
  EXPECT_EQ(ValoreDescrittore(lines, "Descrizione"), "Mia");

  // Without the flag the files are the store.
  ExecuteCommand(*login, "UPDATE Applicazioni SET FlRicercheSuDatabase = 0");
  // The flag takes effect when the login data is read, so changing the row is not enough.
  dati.LeggiDatiDB(*login, 7);
  EXPECT_FALSE(GetZoomConfig().SaveOnDatabase());
  // The private row is still in the table but no longer consulted.
  EXPECT_EQ(GetNomeDescrittore(company, "Clienti", ".ric"), f.standard() + "Clienti.ric");
  // Global state: user 7 and his folders would otherwise reach the next test.
  UtenteCorrente() = TUtenteCorrente();
}

TAVO_INSTANTIATE_BACKENDS(SearchDatabaseStoreTest);

}  // namespace
