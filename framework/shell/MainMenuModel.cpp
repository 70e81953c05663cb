/*
 * Turns semicolon-separated menu lines into an owned tree of items, and turns the favourites
 * branch back into lines. TXMenu::Initialize keeps a pointer to the session data, then loads
 * areas, menu and favourites. LoadMenu joins the session's lines with those of the packages, sorts
 * them so that parents come before children, and hangs each item under the ID without its last two
 * characters. Building an item can also change the session data, since an alias replaces its
 * command and renames the matching enabled choice. The favourites operations use the same pointer
 * later, so the session data must outlive them.
 */
#include "framework/shell/MainMenuModel.h"

#include "framework/data/XFormatSettings.h"
#include "framework/shell/XIniText.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace {

const char kFavoritesId[] = "^^";

// The value of `name` in Name=Value lines (names compared without regard to
// case, the first line wins); empty when missing.
QString AliasValueOf(const QStringList& lines, const QString& name) {
  for (const QString& line : lines) {
    const int eq = line.indexOf(u'=');
    if (eq >= 0 && line.left(eq).compare(name, Qt::CaseInsensitive) == 0) return line.mid(eq + 1);
  }
  return {};
}

// The order of a string list sorted without regard to case, with ";" before
// every other character, so that a parent's line ("10;...") comes before its
// children's ("1010;..."). Lines are compared by their case-folded keys.
bool FoldedLess(const QString& fa, const QString& fb) {
  // Given "10;A" and "1010;B", the third characters are ";" and "1": the parent wins here, while
  // plain character order would put "1" first. When one key is the beginning of the other, the
  // shorter one comes first.
  const qsizetype n = std::min(fa.size(), fb.size());
  for (qsizetype i = 0; i < n; ++i) {
    const QChar ca = fa[i], cb = fb[i];
    if (ca == cb) continue;
    if (ca == u';') return true;
    if (cb == u';') return false;
    return ca < cb;
  }
  return fa.size() < fb.size();
}

void SortMenuLines(QStringList& lines) {
  std::vector<std::pair<QString, QString>> keyed;
  keyed.reserve(static_cast<size_t>(lines.size()));
  for (const QString& line : lines) keyed.emplace_back(line.toCaseFolded(), line);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return FoldedLess(a.first, b.first); });
  for (qsizetype i = 0; i < lines.size(); ++i) lines[i] = keyed[static_cast<size_t>(i)].second;
}

// An entry of `folder` named `name` without regard to case (the exact name first).
QString SubfolderIgnoringCase(const QString& folder, const QString& name) {
  const QString exact = QDir(folder).filePath(name);
  if (QFileInfo(exact).isDir()) return exact;
  for (const QString& e : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    if (e.compare(name, Qt::CaseInsensitive) == 0) return QDir(folder).filePath(e);
  return {};
}

void AddChoice(QStringList& choices, const QString& choice) {
  if (!choices.contains(choice, Qt::CaseInsensitive)) choices << choice;
}

}  // namespace

// The match is by prefix, because a child's ID begins with its parent's: an entry "1010;x"
// excludes "1010" and "101020" but not "1020". Entries with an empty code are skipped, as every ID
// starts with the empty string and the whole menu would be excluded.
bool CodiceMenuEscluso(const TXMenuUserData& user, const QString& id) {
  for (const QStringList* list : {&user.MenuU, &user.MenuG})
    for (const QString& entry : *list) {
      const QString code = entry.section(u';', 0, 0).trimmed();
      if (!code.isEmpty() && id.startsWith(code, Qt::CaseInsensitive)) return true;
    }
  return false;
}

// TXMenuItems ------------------------------------------------------------------

void TXMenuItems::Add(std::unique_ptr<TXMenuItem> item) { items_.push_back(std::move(item)); }

void TXMenuItems::AddFirst(std::unique_ptr<TXMenuItem> item) { items_.insert(items_.begin(), std::move(item)); }

// Looks only in this list, not in the lists of the children, and answers null when the item is not
// there. The item taken keeps its parent pointer.
std::unique_ptr<TXMenuItem> TXMenuItems::Take(TXMenuItem* item) {
  auto it = std::find_if(items_.begin(), items_.end(), [item](const auto& p) { return p.get() == item; });
  if (it == items_.end()) return nullptr;
  std::unique_ptr<TXMenuItem> taken = std::move(*it);
  items_.erase(it);
  return taken;
}

void TXMenuItems::Remove(TXMenuItem* item) { Take(item); }

// TXMenuItem -------------------------------------------------------------------

TXMenuItem::AliasIndex TXMenuItem::IndexAliases(const QStringList& aliasMenu) {
  AliasIndex index;
  for (const QString& line : aliasMenu) {
    const int eq = line.indexOf(u'=');
    if (eq < 0) continue;
    const QString name = line.left(eq).toUpper();
    // QHash::insert would overwrite the value, so this check is what keeps the first line of a
    // name, as AliasValueOf does.
    if (!index.contains(name)) index.insert(name, line.mid(eq + 1));
  }
  return index;
}

TXMenuItem::TXMenuItem(const QString& AValue, TXMenuUserData* user, Source source, const AliasIndex* aliases)
    : items_(this) {
  const QStringList f = AValue.split(u';');
  const auto field = [&f](int i) { return i < f.size() ? f[i] : QString(); };
  id_ = field(0);
  description_ = field(1);
  command_ = field(2);
  commandType_ = field(3).toUpper();
  hint_ = field(4);
  int minVersion = 1;
  if (!TryStrToInt(field(5), minVersion)) minVersion = 1;
  minVersion_ = minVersion;
  // A first level from the ID's length: "10" gives 0 and "1010" gives 1. LoadMenu uses it to
  // recognise orphans before SetParent replaces it with the number of ancestors.
  level_ = static_cast<int32_t>(id_.size() / 2 - 1);
  visible_ = true;
  if (user) ApplyAlias(*user, source, aliases);
}

void TXMenuItem::ApplyAlias(TXMenuUserData& user, Source source, const AliasIndex* aliases) {
  if (command_.isEmpty() || user.AliasMenu.isEmpty()) return;
  const QString name = command_.toUpper();
  // The index has upper-cased keys, so the name must be upper-cased before the lookup. An empty
  // value counts as no alias.
  const QString value = aliases ? aliases->value(name) : AliasValueOf(user.AliasMenu, name);
  if (value.isEmpty()) return;
  const QStringList f = value.split(u';');
  // Field 0 is the replacement's module code, which the item does not keep.
  const auto take = [&f](int i, QString& target) {
    if (i < f.size() && !f[i].isEmpty()) target = f[i];
  };
  const QString oldCommand = command_;
  take(1, description_);
  take(2, command_);
  take(3, commandType_);
  commandType_ = commandType_.toUpper();
  take(4, hint_);

  const QString oldUpper = oldCommand.toUpper(), newUpper = command_.toUpper();
  // A choice already enabled under the old command is renamed in place, whatever the source. When
  // it is not enabled, only a menu item adds the new command; a favourite leaves the choices as
  // they are.
  qsizetype at = -1;
  for (qsizetype i = 0; i < user.ScelteABL.size() && at < 0; ++i)
    if (user.ScelteABL[i].compare(oldUpper, Qt::CaseInsensitive) == 0) at = i;
  if (at >= 0)
    user.ScelteABL[at] = newUpper;
  else if (source == Source::Menu)
    AddChoice(user.ScelteABL, newUpper);
  user.AliasMenu_Manutenzioni << QStringLiteral("%1=%2").arg(oldCommand, command_);
}

// Changes the link and level of this item only. The parent's list is not touched and the levels of
// descendants are not updated, so a tree has to be linked from the top down.
void TXMenuItem::SetParent(TXMenuItem* parent) {
  parent_ = parent;
  int level = 0;
  for (TXMenuItem* p = parent_; p; p = p->parent_) ++level;
  level_ = level;
}

void TXMenuItem::SetDescription(const QString& value) {
  QString v = value;
  v.replace(u';', u',');
  description_ = v;
}

bool TXMenuItem::IsCommand() const { return !command_.isEmpty() && !command_.startsWith(u'['); }
bool TXMenuItem::IsSeparator() const { return description_ == QLatin1String("-"); }
bool TXMenuItem::IsFolder() const { return !IsCommand() && !IsSeparator(); }

// A folder with children passes here even if all of them are hidden; it is ShrinkItems that looks
// at the children's own visibility.
bool TXMenuItem::IsVisible() const { return visible_ && (IsCommand() || IsSeparator() || !items_.IsEmpty()); }

int TXMenuItem::ImageIndex() const {
  if (!IsCommand()) return 0;
  static const QString kinds[] = {QStringLiteral("M"), QStringLiteral("G"), QStringLiteral("R"), QStringLiteral("A"),
                                  QStringLiteral("S")};
  for (int i = 0; i < 5; ++i)
    if (commandType_ == kinds[i]) return i + 1;
  return 0;
}

QString TXMenuItem::Line() const {
  return QStringLiteral("%1;%2;%3;%4;%5;%6").arg(id_, description_, command_, commandType_, hint_).arg(minVersion_);
}

// TXMenu -------------------------------------------------------------------------

TXMenuItem* TXMenu::FavoritesItem() const {
  for (TXMenuItem* item : items_)
    if (item->ID() == QLatin1String(kFavoritesId)) return item;
  return nullptr;
}

// LoadMenu empties AliasMenu_Manutenzioni, so the favourites are loaded after it; otherwise the
// replacements they record there would be lost.
void TXMenu::Initialize(TXMenuUserData& user) {
  user_ = &user;
  LoadAreas();
  LoadMenu();
  LoadFavorites();
}

void TXMenu::LoadAreas() {
  areas_.clear();
  const std::pair<const char*, TXMenuArea> table[] = {{"^^", 1}, {"10", 2}, {"20", 3}, {"30", 3}, {"35", 4}, {"40", 4},
                                                      {"50", 5}, {"55", 8}, {"60", 6}, {"80", 7}, {"90", 6}, {"95", 6}};
  for (const auto& [id, area] : table) areas_.insert(QString::fromLatin1(id), area);
}

QStringList TXMenu::LoadPackages() {
  QStringList lines;
  if (!user_ || user_->CustomFolder.isEmpty()) return lines;
  QString custom = user_->CustomFolder;
  while (custom.size() > 1 && (custom.endsWith(u'/') || custom.endsWith(u'\\'))) custom.chop(1);
  const QString folder = SubfolderIgnoringCase(custom, QStringLiteral("Packages"));
  if (folder.isEmpty()) return lines;
  const QStringList files =
      QDir(folder).entryList({QStringLiteral("*.kmnu")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
  const TXMenuItem::AliasIndex aliases = TXMenuItem::IndexAliases(user_->AliasMenu);
  for (const QString& file : files) {
    XIniText ini;
    if (!ini.LoadFromFile(QDir(folder).filePath(file))) continue;
    for (const QString& section : ini.ReadSection(QStringLiteral("Moduli"))) {
      for (QString line : ini.ReadSectionValues(section)) {
        if (!line.contains(u'=')) continue;
        // Turns an ini entry into a menu line: "1010=Clienti;CLI" becomes "1010;Clienti;CLI".
        line.replace(u'=', u';');
        // A package cannot bring back what the user's or the group's
        // exclusions took away: its lines pass the same check.
        if (CodiceMenuEscluso(*user_, line.section(u';', 0, 0))) continue;
        lines << line;
        // A temporary item applies the alias, so the command enabled below is the replacement and
        // not the one written in the package.
        TXMenuItem item(line, user_, TXMenuItem::Source::Menu, &aliases);
        if (item.IsCommand()) AddChoice(user_->ScelteABL, item.Command().toUpper());
      }
    }
  }
  return lines;
}

void TXMenu::LoadMenu() {
  if (!user_) return;
  QStringList lines = user_->Menu;
  lines += LoadPackages();
  SortMenuLines(lines);
  // Emptied only after LoadPackages, whose temporary items have already recorded replacements; the
  // loop below parses the same lines again and records them anew.
  user_->AliasMenu_Manutenzioni.clear();
  const TXMenuItem::AliasIndex aliases = TXMenuItem::IndexAliases(user_->AliasMenu);

  // The raw pointers stay good while the lists grow, because the lists hold unique_ptrs and the
  // items themselves do not move.
  QHash<QString, TXMenuItem*> byId;
  for (const QString& line : lines) {
    if (line.trimmed().isEmpty()) continue;
    auto item = std::make_unique<TXMenuItem>(line, user_, TXMenuItem::Source::Menu, &aliases);
    const QString id = item->ID();
    const QString parentId = id.size() > 2 ? id.left(id.size() - 2) : QString();
    TXMenuItem* parent = parentId.isEmpty() ? nullptr : byId.value(parentId);
    // Its own children find no parent in byId either, so the whole branch is dropped.
    if (!parent && item->Level() > 0) continue;  // an orphan
    item->SetParent(parent);
    if (!byId.contains(id)) byId.insert(id, item.get());  // of two equal IDs the first gets the children
    (parent ? parent->Items() : items_).Add(std::move(item));
  }
  if (user_->ShrinkMenu) ShrinkItems(items_);
}

// Children are handled first, so a folder whose subfolders have all just been hidden is hidden
// too. Separators alone do not keep a folder. Only flags change; the items stay in the tree.
void TXMenu::ShrinkItems(TXMenuItems& items) {
  for (TXMenuItem* item : items) {
    ShrinkItems(item->Items());
    if (!item->IsFolder() || !item->VisibleFlag()) continue;
    bool keep = false;
    for (const TXMenuItem* child : item->Items())
      if (child->IsVisible() && !child->IsSeparator()) keep = true;
    if (!keep) item->SetVisibleFlag(false);
  }
}

TXMenuItem* TXMenu::EnsureFavoritesFolder() {
  if (TXMenuItem* folder = FavoritesItem()) return folder;
  auto folder = std::make_unique<TXMenuItem>(QStringLiteral("^^;Preferiti"));
  TXMenuItem* raw = folder.get();
  items_.AddFirst(std::move(folder));
  return raw;
}

void TXMenu::LoadFavorites() {
  if (!user_) return;
  QStringList favorites;
  for (const QString& line : user_->MenuP)
    if (!line.trimmed().isEmpty()) favorites << line;
  // Without favourites no folder is made here.
  if (favorites.isEmpty()) return;
  auto folder = std::make_unique<TXMenuItem>(QStringLiteral("^^;Preferiti"));
  for (const QString& line : favorites) {
    auto item = std::make_unique<TXMenuItem>(line, user_, TXMenuItem::Source::Favorite);
    item->SetParent(folder.get());
    folder->Items().Add(std::move(item));
  }
  items_.AddFirst(std::move(folder));
}

// The copy is parsed from Line(), so it carries no children. Duplicates are not checked here;
// ContainsFavorite is the test for them, by ID.
void TXMenu::AddToFavorites(const TXMenuItem* AItem) {
  if (!AItem) return;
  TXMenuItem* folder = EnsureFavoritesFolder();
  auto copy = std::make_unique<TXMenuItem>(AItem->Line(), user_, TXMenuItem::Source::Favorite);
  copy->SetParent(folder);
  folder->Items().Add(std::move(copy));
}

bool TXMenu::ContainsFavorite(const TXMenuItem* AItem) const {
  const TXMenuItem* folder = FavoritesItem();
  if (!folder) return false;
  if (!AItem) return true;
  for (const TXMenuItem* f : folder->Items())
    if (f->ID() == AItem->ID()) return true;
  return false;
}

void TXMenu::ClearFavorites() {
  if (TXMenuItem* folder = FavoritesItem()) items_.Remove(folder);
}

void TXMenu::SaveFavorites() {
  if (!user_) return;
  user_->MenuP.clear();
  if (const TXMenuItem* folder = FavoritesItem())
    for (const TXMenuItem* f : folder->Items()) user_->MenuP << f->Line();
}

// user_ stays set. SaveFavorites called after this would find no folder and leave MenuP empty, so
// favourites worth keeping are saved first.
void TXMenu::Clear() {
  while (!items_.IsEmpty()) items_.Remove(items_[0]);
  areas_.clear();
}

TXMenu& XMenu() {
  static TXMenu menu;
  return menu;
}
