#pragma once
// The application menu as one process-wide tree, built once after the login
// from the application's menu lines, the menu packages of the custom folder
// ("Packages/*.kmnu") and the user's favourites.
//
// A menu line has six fields separated by ";": ID (two characters per level,
// the parent's ID is the ID without its last two), Description ("-" is a
// separator), Command (empty or beginning with "[" for a folder), CommandType
// (upper case), Hint, MinVersion (default 1). The favourites folder is "^^".
//
// The model takes plain inputs from the session (TXMenuUserData) instead of
// the login's record; the login copies its lists in and the enabled choices
// and maintenance aliases back.

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class TXMenuItem;

// What the model reads from the session and writes back.
struct TXMenuUserData {
  QString UserCode;
  int GroupCode = 0;
  QStringList Menu;                    // the application's lines, exclusions already applied
  QStringList AliasMenu;               // Name=Value lines that replace items
  QStringList AliasMenu_Manutenzioni;  // receives "old=new" per replaced choice
  QStringList MenuP;                   // the favourites lines
  QStringList ScelteABL;               // the enabled choices
  QStringList MenuU;                   // the user's excluded menu codes
  QStringList MenuG;                   // the group's excluded menu codes
  bool ShrinkMenu = false;
  QString CustomFolder;
};

// A menu code is excluded when it, or the code of one of its parents, is in
// the user's or the group's exclusion list (case ignored).
bool CodiceMenuEscluso(const TXMenuUserData& user, const QString& id);

class TXMenuItems {
 public:
  explicit TXMenuItems(TXMenuItem* parent = nullptr) : parent_(parent) {}

  TXMenuItem* Parent() const { return parent_; }
  void Add(std::unique_ptr<TXMenuItem> item);
  void AddFirst(std::unique_ptr<TXMenuItem> item);
  // Removes and frees the item.
  void Remove(TXMenuItem* item);
  // Removes the item and hands it over.
  std::unique_ptr<TXMenuItem> Take(TXMenuItem* item);
  bool IsEmpty() const { return items_.empty(); }
  int Count() const { return static_cast<int>(items_.size()); }
  TXMenuItem* operator[](int i) const { return items_[static_cast<size_t>(i)].get(); }

  class Iterator {
   public:
    using Base = std::vector<std::unique_ptr<TXMenuItem>>::const_iterator;
    explicit Iterator(Base it) : it_(it) {}
    TXMenuItem* operator*() const { return it_->get(); }
    Iterator& operator++() {
      ++it_;
      return *this;
    }
    bool operator!=(const Iterator& o) const { return it_ != o.it_; }

   private:
    Base it_;
  };
  Iterator begin() const { return Iterator(items_.begin()); }
  Iterator end() const { return Iterator(items_.end()); }

 private:
  TXMenuItem* parent_;
  std::vector<std::unique_ptr<TXMenuItem>> items_;
};

// Walks a list in order: MoveNext, then Current.
class TXMenuItemsEnumerator {
 public:
  explicit TXMenuItemsEnumerator(const TXMenuItems& list) : list_(list) {}
  bool MoveNext() { return ++index_ < list_.Count(); }
  TXMenuItem* Current() const { return list_[index_]; }

 private:
  int index_ = -1;
  const TXMenuItems& list_;
};

class TXMenuItem {
 public:
  // How an item came to be: a favourite (or a copy) never enables a choice
  // through its alias, as the user's saved lines are not rights.
  enum class Source { Menu, Favorite };

  // The alias list by upper-cased name (the first line of a name wins).
  using AliasIndex = QHash<QString, QString>;
  static AliasIndex IndexAliases(const QStringList& aliasMenu);

  // Parses one menu line, then applies the alias replacement of `user` (none
  // when null); `aliases` is the index of user->AliasMenu when the caller has one.
  explicit TXMenuItem(const QString& AValue, TXMenuUserData* user = nullptr, Source source = Source::Menu,
                      const AliasIndex* aliases = nullptr);

  TXMenuItem* Parent() const { return parent_; }
  // Also recomputes the level: the number of ancestors.
  void SetParent(TXMenuItem* parent);
  QString ID() const { return id_; }
  QString Description() const { return description_; }
  // A ";" cannot be stored in a line: it becomes ",".
  void SetDescription(const QString& value);
  QString Command() const { return command_; }
  QString CommandType() const { return commandType_; }
  QString Hint() const { return hint_; }
  int MinVersion() const { return minVersion_; }
  int Level() const { return level_; }
  TXMenuItems& Items() { return items_; }
  const TXMenuItems& Items() const { return items_; }
  // The visible flag itself (the shrink pass clears it); IsVisible is what shows.
  bool VisibleFlag() const { return visible_; }
  void SetVisibleFlag(bool v) { visible_ = v; }

  bool IsCommand() const;
  bool IsSeparator() const;
  bool IsFolder() const;
  bool IsVisible() const;
  int ImageIndex() const;
  // "%s;%s;%s;%s;%s;%d": always six fields.
  QString Line() const;

 private:
  void ApplyAlias(TXMenuUserData& user, Source source, const AliasIndex* aliases);

  TXMenuItem* parent_ = nullptr;
  QString id_, description_, command_, commandType_, hint_;
  int32_t minVersion_ = 1;
  int32_t level_ = 0;
  bool visible_ = true;
  TXMenuItems items_;
};

using TXMenuArea = std::uint8_t;

class TXMenu {
 public:
  TXMenu() = default;

  TXMenuItems& Items() { return items_; }
  const TXMenuItems& Items() const { return items_; }
  const QHash<QString, TXMenuArea>& Areas() const { return areas_; }
  // The top-level "^^" item, or null.
  TXMenuItem* FavoritesItem() const;

  // Builds the tree from the session: the area table, the menu (with the
  // packages) and the favourites. Adds to what the tree holds. The model keeps
  // `user` for the favourites operations below.
  void Initialize(TXMenuUserData& user);
  TXMenuUserData* UserData() const { return user_; }
  void SetUserData(TXMenuUserData* user) { user_ = user; }

  void AddToFavorites(const TXMenuItem* AItem);
  bool ContainsFavorite(const TXMenuItem* AItem) const;
  void ClearFavorites();
  // Empties the session's MenuP and writes the favourites' lines into it.
  void SaveFavorites();

  // The steps of Initialize, for callers that need one of them.
  void LoadAreas();
  void LoadMenu();
  void LoadFavorites();
  // The package lines of the custom folder (exclusions applied); their
  // commands are added to the enabled choices.
  QStringList LoadPackages();
  static void ShrinkItems(TXMenuItems& items);

  // Empties the tree (a new session in the same process, and tests).
  void Clear();

 private:
  TXMenuItem* EnsureFavoritesFolder();

  TXMenuItems items_;
  QHash<QString, TXMenuArea> areas_;
  TXMenuUserData* user_ = nullptr;
};

// The process's one model.
TXMenu& XMenu();
