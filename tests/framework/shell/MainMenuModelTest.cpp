/*
 * Checks how the menu model turns semicolon-separated lines into a tree, and what it writes back
 * to the session's user data. The table-driven test gives Initialize() one set of lines, aliases,
 * exclusions and an optional package file, then compares a text dump of the tree and the changed
 * lists. The later tests cover a single item's parsing and the life of the favourites, from adding
 * to saving and reloading. Initialize() also ties the model to the TXMenuUserData it receives:
 * SaveFavorites() takes no argument and writes there, so that object has to outlive its use by the
 * model.
 */
#include "framework/shell/MainMenuModel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>

// Readable failures.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
// Both overloads stay outside the unnamed namespace because GoogleTest finds PrintTo by
// argument-dependent lookup, which for Qt's types searches the global namespace.
void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(", ").toStdString() << ']'; }

namespace {

// The tree as text: each item's ID, "*" when it does not show, its children in braces.
QString Dump(const TXMenuItems& items) {
  // Hidden items are listed too, with their children, so "10*{1010 1020}" is a hidden folder over
  // two visible items. Order and duplicates stay visible in the text.
  QStringList parts;
  for (const TXMenuItem* item : items) {
    QString s = item->ID() + (item->IsVisible() ? "" : "*");
    if (!item->Items().IsEmpty()) s += "{" + Dump(item->Items()) + "}";
    parts << s;
  }
  return parts.join(' ');
}

// Every item's level is the number of its ancestors.
void ExpectLevels(const TXMenuItems& items, int depth) {
  // The caller passes 0 for the root items, and each step down adds one.
  for (const TXMenuItem* item : items) {
    EXPECT_EQ(item->Level(), depth) << item->ID().toStdString();
    ExpectLevels(item->Items(), depth + 1);
  }
}

// Searches depth first, each item before its children, and returns the first with this ID or
// nullptr. The pointer refers to the item inside the tree, so it is good only while that item
// exists.
const TXMenuItem* Find(const TXMenuItems& items, const QString& id) {
  for (const TXMenuItem* item : items) {
    if (item->ID() == id) return item;
    if (const TXMenuItem* found = Find(item->Items(), id)) return found;
  }
  return nullptr;
}

// One row of the table: the fields down to shrink are input, the last three are the expected
// results. Rows are filled by position, so a field added or moved here shifts the values of each
// row.
struct MenuCase {
  const char* name;
  // Lines may come in any order. The parent's ID is the item's own without its last two digits, so
  // 1010 goes under 10 even when listed first, and 1030 without a 10 is dropped.
  QStringList menu;
  QStringList scelte;  // enabled choices the login left
  // Each entry is the old command, "=", then three fields of which the second is the new
  // description and the third the new command. The old command matches in either case, and an
  // empty description is accepted.
  QStringList alias;
  // These go into a folder with ID "^^" placed ahead of the other root items. An alias changes
  // them too, but without enabling the new command.
  QStringList favorites;
  // An entry counts by the ID before its first semicolon, so "1050;Totale" excludes 1050. In these
  // cases the exclusions act on package lines, whose commands then are not enabled either.
  QStringList excludedUser;
  QStringList excludedGroup;
  QByteArray package;  // a "Packages/*.kmnu" file, when not empty
  // Hides a folder whose children are all separators or hidden folders. Children are settled
  // before their parent: with 10, 1010 and the separator 101010, folder 1010 is hidden first and
  // 10 follows.
  bool shrink;
  QString tree;
  // Compared in order: an alias replaces an enabled command in place, so {X, ANAG01} becomes {X,
  // ANAG02}, while a command that was not enabled is appended, as are those from packages.
  QStringList scelteAfter;
  // One "old=new" line for each alias, with the old command in upper case and the new one as it
  // was typed: "ANAG01=anag02".
  QStringList manutenzioni;
};

// The [Moduli] section names Extra, whose lines then join the menu. "1040=Nuova
// funzione;PKG01;M;..." becomes an item with command PKG01, while the line without "=" and the
// comment add nothing.
const char kPackage[] =
    "[Moduli]\r\nExtra=1\r\n[Extra]\r\n1040=Nuova funzione;PKG01;M;Dal pacchetto\r\nsenza uguale\r\n"
    "1050=Totale=parziale\r\n; commento\r\n";

class MenuModelCases : public ::testing::TestWithParam<MenuCase> {};

TEST_P(MenuModelCases, BuildsTheTree) {
  const MenuCase& c = GetParam();
  QTemporaryDir dir;
  TXMenuUserData user;
  user.Menu = c.menu;
  user.ScelteABL = c.scelte;
  user.AliasMenu = c.alias;
  user.MenuP = c.favorites;
  user.MenuU = c.excludedUser;
  user.MenuG = c.excludedGroup;
  user.ShrinkMenu = c.shrink;
  user.CustomFolder = dir.path() + "/";
  // A leftover from an earlier login. No expected list contains it, so Initialize() has to replace
  // the old content and not add to it.
  user.AliasMenu_Manutenzioni = {"vecchia=riga"};
  if (!c.package.isEmpty()) {
    ASSERT_TRUE(QDir().mkpath(dir.filePath("Packages")));
    // The upper-case extension shows that the file is found whatever the case of its name. The
    // QFile must go out of scope at the end of this block, which flushes and closes it before
    // Initialize() reads the folder.
    QFile f(dir.filePath("Packages/Vendite.KMNU"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.package);
  }
  const QStringList menuBefore = user.Menu;
  TXMenu menu;
  menu.Initialize(user);
  EXPECT_EQ(Dump(menu.Items()), c.tree);
  ExpectLevels(menu.Items(), 0);
  EXPECT_EQ(user.ScelteABL, c.scelteAfter);
  EXPECT_EQ(user.AliasMenu_Manutenzioni, c.manutenzioni);
  EXPECT_EQ(user.Menu, menuBefore);  // the session's lines stay as they were
  // Expected in each case, even the one with an empty menu, so these entries do not depend on the
  // lines supplied.
  EXPECT_EQ(menu.Areas().value("55"), 8);
  EXPECT_EQ(menu.Areas().value("^^"), 1);
}

// Some rows are best read in pairs: the two shrink rows with the same three lines differ only in
// the flag and show that without it the folder stays visible. With two folders numbered 10, the
// first in the input gets the child and the second stays empty and hidden. The name of a row
// becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Menu, MenuModelCases,
    ::testing::Values(
        MenuCase{"FolderCommandAndEmptyFolder",
                 {"20;Vuota", "1010;Clienti;ANAG01;M", "10;Anagrafiche"},
                 {"ANAG01"},
                 {},
                 {},
                 {},
                 {},
                 {},
                 false,
                 "10{1010} 20*",
                 {"ANAG01"},
                 {}},
        MenuCase{
            "OrphanDropped", {"1030;Orfano;ORF01;M", "30;Cima;TOP01;M"}, {}, {}, {}, {}, {}, {}, false, "30", {}, {}},
        MenuCase{"DuplicateIdsFirstGetsTheChildren",
                 {"10;B", "1010;Figlio;CMD01;M", "10;A"},
                 {},
                 {},
                 {},
                 {},
                 {},
                 {},
                 false,
                 "10{1010} 10*",
                 {},
                 {}},
        // Every "=" of a package line is a field separator: "Totale=parziale" gives a command.
        MenuCase{"PackageLineJoinsTheMenu",
                 {"10;Cartella"},
                 {"ANAG01"},
                 {},
                 {},
                 {},
                 {},
                 kPackage,
                 false,
                 "10{1040 1050}",
                 {"ANAG01", "PKG01", "PARZIALE"},
                 {}},
        MenuCase{"PackageLineRefusedByTheGroup",
                 {"10;Cartella"},
                 {"ANAG01"},
                 {},
                 {},
                 {},
                 {"1040"},
                 kPackage,
                 false,
                 "10{1050}",
                 {"ANAG01", "PARZIALE"},
                 {}},
        MenuCase{"PackageLinesRefusedByTheUser",
                 {"10;Cartella"},
                 {},
                 {},
                 {},
                 {"1040", "1050;Totale"},
                 {},
                 kPackage,
                 false,
                 "10*",
                 {},
                 {}},
        MenuCase{"PackageLineUnderAnExcludedFolder",
                 {"20;Altro;ALT01;M"},
                 {"ALT01"},
                 {},
                 {},
                 {"10"},
                 {},
                 kPackage,
                 false,
                 "20",
                 {"ALT01"},
                 {}},
        MenuCase{"AliasReplacesCommandAndDescription",
                 {"10;A", "1010;Clienti;ANAG01;M;Suggerimento"},
                 {"X", "ANAG01"},
                 {"anag01=ANAG;Clienti nuovi;anag02"},
                 {},
                 {},
                 {},
                 {},
                 false,
                 "10{1010}",
                 {"X", "ANAG02"},
                 {"ANAG01=anag02"}},
        MenuCase{"AliasOfAChoiceNotEnabledAppendsIt",
                 {"10;A", "1010;Clienti;ANAG01;M"},
                 {},
                 {"ANAG01=A;;NUOVO"},
                 {},
                 {},
                 {},
                 {},
                 false,
                 "10{1010}",
                 {"NUOVO"},
                 {"ANAG01=NUOVO"}},
        MenuCase{"FavoriteAliasNeverEnablesAChoice",
                 {},
                 {},
                 {"VECCHIO=A;Nuovo;NUOVO"},
                 {"1010;Clienti;VECCHIO;M;;1"},
                 {},
                 {},
                 {},
                 false,
                 "^^{1010}",
                 {},
                 {"VECCHIO=NUOVO"}},
        MenuCase{"FavoritesFolderFirst",
                 {"10;A", "1010;Clienti;ANAG01;M"},
                 {},
                 {},
                 {"1010;Clienti;ANAG01;M;H;3"},
                 {},
                 {},
                 {},
                 false,
                 "^^{1010} 10{1010}",
                 {},
                 {}},
        MenuCase{"ShrinkHidesFolderOfSeparators",
                 {"10;Cartella", "1010;-", "1020;-"},
                 {},
                 {},
                 {},
                 {},
                 {},
                 {},
                 true,
                 "10*{1010 1020}",
                 {},
                 {}},
        MenuCase{"WithoutShrinkTheFolderShows",
                 {"10;Cartella", "1010;-", "1020;-"},
                 {},
                 {},
                 {},
                 {},
                 {},
                 {},
                 false,
                 "10{1010 1020}",
                 {},
                 {}},
        MenuCase{"ShrinkWorksDepthFirst",
                 {"10;A", "1010;B", "101010;-", "1020;C;CMD01;M"},
                 {},
                 {},
                 {},
                 {},
                 {},
                 {},
                 true,
                 "10{1010*{101010} 1020}",
                 {},
                 {}},
        MenuCase{"ShrinkHidesFolderOfHiddenFolders",
                 {"10;A", "1010;B", "101010;-"},
                 {},
                 {},
                 {},
                 {},
                 {},
                 {},
                 true,
                 "10*{1010*{101010}}",
                 {},
                 {}}),
    [](const ::testing::TestParamInfo<MenuCase>& info) { return std::string(info.param.name); });

// Reading fills in missing fields and writing gives all six, with the type in upper case:
// "10;Cartella" comes back as "10;Cartella;;;;1".
TEST(MenuItem, ParsesAndWritesSixFields) {
  const struct {
    const char* line;
    const char* written;
    // A missing or unreadable version counts as 1, and a leading "$" marks a hexadecimal number,
    // so "$10" is 16.
    int minVersion;
    // Comes from the length of the ID, two digits a level: 10 is 0, 1010 is 1 and 101010 is 2.
    int level;
    // M gives 1, G gives 2 and R gives 3; the other types here, and a missing one, give 0.
    int image;
  } cases[] = {
      {"1010;Clienti;ANAG01;m;Suggerimento;4", "1010;Clienti;ANAG01;M;Suggerimento;4", 4, 1, 1},
      {"10;Cartella", "10;Cartella;;;;1", 1, 0, 0},
      {"101010;Voce;X;G;;abc", "101010;Voce;X;G;;1", 1, 2, 2},
      {"20;Stampa;S1;R", "20;Stampa;S1;R;;1", 1, 0, 3},
      {"20;Voce;S1;xA;;$10", "20;Voce;S1;XA;;16", 16, 0, 0},
      {"20;Apri;[CARTELLA];A", "20;Apri;[CARTELLA];A;;1", 1, 0, 0},
      {"20;-", "20;-;;;;1", 1, 0, 0},
  };
  for (const auto& c : cases) {
    TXMenuItem item(c.line);
    EXPECT_EQ(item.Line(), c.written) << c.line;
    EXPECT_EQ(item.MinVersion(), c.minVersion) << c.line;
    EXPECT_EQ(item.Level(), c.level) << c.line;
    EXPECT_EQ(item.ImageIndex(), c.image) << c.line;
  }
  // Square brackets around the command mark a folder. Without children it does not show, whereas a
  // separator shows by itself.
  TXMenuItem folder("20;Apri;[CARTELLA]");
  EXPECT_TRUE(folder.IsFolder());
  EXPECT_FALSE(folder.IsVisible());
  TXMenuItem separator("20;-");
  EXPECT_TRUE(separator.IsSeparator());
  EXPECT_TRUE(separator.IsVisible());
  // A description cannot break the line it is saved as.
  TXMenuItem renamed("1010;Clienti;ANAG01;M");
  // The semicolon separates fields, so it is turned into a comma; otherwise " fornitori" would be
  // read back as the command.
  renamed.SetDescription("Clienti; fornitori");
  EXPECT_EQ(renamed.Line(), "1010;Clienti, fornitori;ANAG01;M;;1");
}

TEST(MenuFavorites, AddContainSaveAndLoadBack) {
  TXMenuUserData user;
  user.Menu = {"10;Anagrafiche", "1010;Clienti;ANAG01;M;Suggerimento;5", "1020;Articoli;ART01;G"};
  TXMenu menu;
  menu.Initialize(user);
  EXPECT_EQ(menu.FavoritesItem(), nullptr);
  // With nullptr the question is whether there are favourites at all: no here, yes after the first
  // addition.
  EXPECT_FALSE(menu.ContainsFavorite(nullptr));

  const TXMenuItem* clienti = Find(menu.Items(), "1010");
  const TXMenuItem* articoli = Find(menu.Items(), "1020");
  ASSERT_TRUE(clienti && articoli);
  EXPECT_FALSE(menu.ContainsFavorite(clienti));
  // The first addition creates the folder at the front of the tree. The original item stays under
  // 10, as the dump after ClearFavorites() confirms.
  menu.AddToFavorites(clienti);
  ASSERT_NE(menu.FavoritesItem(), nullptr);
  EXPECT_EQ(menu.Items()[0], menu.FavoritesItem());
  EXPECT_EQ(menu.FavoritesItem()->Description(), "Preferiti");
  EXPECT_TRUE(menu.ContainsFavorite(nullptr));
  EXPECT_TRUE(menu.ContainsFavorite(clienti));
  EXPECT_FALSE(menu.ContainsFavorite(articoli));
  menu.AddToFavorites(articoli);
  EXPECT_EQ(menu.FavoritesItem()->Items()[1]->Level(), 1);
  EXPECT_EQ(menu.FavoritesItem()->Items()[1]->Parent(), menu.FavoritesItem());

  menu.SaveFavorites();
  EXPECT_EQ(user.MenuP, QStringList({"1010;Clienti;ANAG01;M;Suggerimento;5", "1020;Articoli;ART01;G;;1"}));

  // Removes the folder itself and not just its children, so the root again starts with 10. The
  // save that follows leaves an empty list.
  menu.ClearFavorites();
  EXPECT_EQ(menu.FavoritesItem(), nullptr);
  EXPECT_EQ(Dump(menu.Items()), "10{1010 1020}");
  menu.SaveFavorites();
  EXPECT_TRUE(user.MenuP.isEmpty());

  // Saved lines load back as they were.
  TXMenuUserData again;
  again.MenuP = {"1010;Clienti;ANAG01;M;Suggerimento;5", "1020;Articoli;ART01;G;;1"};
  TXMenu reloaded;
  // Menu is empty here: favourites load from their own lines and need no matching item in the
  // tree.
  reloaded.Initialize(again);
  const QStringList saved = again.MenuP;
  reloaded.SaveFavorites();
  EXPECT_EQ(again.MenuP, saved);
}

}  // namespace
