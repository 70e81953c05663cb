#pragma once
// The saved-search store: the definitions of every search beside the
// standard ones of the dictionary, public (the customer's) and private (one
// user's), each the default of its level or a named alternative. Either files
// under the custom dictionary folder or rows of CustomZoom in the login
// database; every definition is addressed by a file name either way, so the
// callers (the descriptor look-up, the search dialog, the chooser) need not
// know which one is in use. With the database store a file on disk always
// wins and is read-only.
//
// Folders are written with "/" at the end; names are compared without regard
// to case. User-interface thread only.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class TXDatabase;

struct TXZoomFile {
  TXZoomFile() = default;
  TXZoomFile(const QString& caption, const QString& fileName, int imageIndex)
      : FCaption(caption), FFileName(fileName), FImageIndex(imageIndex) {}
  QString FCaption;  // "[Standard]", "[Default]", "[Default utente]" or the name
  QString FFileName;
  int FImageIndex = 0;  // 0 standard, 1 private, 2 public
};

// A definition's file name taken apart.
struct TXZoomFileName {
  TXZoomFileName(const QString& dizionario, const QString& customDizionario, const QString& fileName,
                 const QString& zoomName);
  QString FId;    // search code
  QString FName;  // name of a named definition; empty for a default
  bool FIsPrivate = false;
  bool FIsStandard = false;
};

// Where the store looks: the standard dictionary folder, the custom
// dictionary folder (the customer folder + "Dizionario/") and the user whose
// private folder is "User." + code with three digits.
struct TXZoomFolders {
  QString Dizionario;
  QString CustomDizionario;
  std::function<int()> Utente;  // the current user's code
  bool DaUtente = false;        // read again from UtenteCorrente at each operation
  QString CartellaPrivata() const;
};
// The folders of the current user (UtenteCorrente).
TXZoomFolders CartelleRicercheUtente();

class TXCustomZoomPersistance {
 public:
  TXCustomZoomPersistance(TXDatabase* database, int idApplicazione, TXZoomFolders folders);
  virtual ~TXCustomZoomPersistance() = default;
  virtual void GetList(const QString& zoomName, std::vector<TXZoomFile>& list) = 0;
  virtual void Load(const QString& fileName, const QString& zoomName, QStringList& list) = 0;
  virtual void Save(const QString& fileName, const QString& zoomName, const QStringList& list) = 0;
  virtual void Delete(const QString& fileName, const QString& zoomName) = 0;
  virtual bool Exist(const QString& fileName, const QString& zoomName) = 0;
  const TXZoomFolders& Folders() const { return folders_; }

 protected:
  // The current user's folders again, when the store follows them.
  void Aggiorna();
  TXDatabase* FDatabase;
  int FIdApplicazione;
  TXZoomFolders folders_;
};

class TXZoomFileSystemPersistance : public TXCustomZoomPersistance {
 public:
  using TXCustomZoomPersistance::TXCustomZoomPersistance;
  void GetList(const QString& zoomName, std::vector<TXZoomFile>& list) override;
  void Load(const QString& fileName, const QString& zoomName, QStringList& list) override;
  void Save(const QString& fileName, const QString& zoomName, const QStringList& list) override;
  void Delete(const QString& fileName, const QString& zoomName) override;
  bool Exist(const QString& fileName, const QString& zoomName) override;
};

class TXZoomDatabasePersistance : public TXCustomZoomPersistance {
 public:
  using TXCustomZoomPersistance::TXCustomZoomPersistance;
  void GetList(const QString& zoomName, std::vector<TXZoomFile>& list) override;
  void Load(const QString& fileName, const QString& zoomName, QStringList& list) override;
  void Save(const QString& fileName, const QString& zoomName, const QStringList& list) override;
  void Delete(const QString& fileName, const QString& zoomName) override;
  bool Exist(const QString& fileName, const QString& zoomName) override;

 private:
  // The condition of one definition with its bound values.
  QString Condizione(const TXZoomFileName& nome, QHash<QString, QVariant>& params) const;
};

class TXZoomConfig {
 public:
  TXZoomConfig(bool saveOnDatabase, TXDatabase* database, int idApplicazione);
  TXZoomConfig(bool saveOnDatabase, TXDatabase* database, int idApplicazione, TXZoomFolders folders);

  bool SaveOnDatabase() const { return FSaveOnDatabase; }
  TXCustomZoomPersistance& Persistance() { return *FPersistance; }

  void GetList(const QString& name, std::vector<TXZoomFile>& list) { FPersistance->GetList(name, list); }
  void LoadFromFile(const QString& fileName, const QString& zoomName, QStringList& list) {
    FPersistance->Load(fileName, zoomName, list);
  }
  void SaveToFile(const QString& fileName, const QString& zoomName, const QStringList& list) {
    FPersistance->Save(fileName, zoomName, list);
  }
  void DeleteFile(const QString& fileName, const QString& zoomName) { FPersistance->Delete(fileName, zoomName); }
  bool FileExist(const QString& fileName, const QString& zoomName) { return FPersistance->Exist(fileName, zoomName); }

  // Replaces the process-wide store.
  static TXZoomConfig& CreateInstance(bool saveOnDatabase, TXDatabase* database, int idApplicazione);
  static TXZoomConfig& CreateInstance(bool saveOnDatabase, TXDatabase* database, int idApplicazione,
                                      TXZoomFolders folders);
  // Drops it (the next GetZoomConfig makes a file store again).
  static void FreeInstance();

 private:
  bool FSaveOnDatabase;
  std::unique_ptr<TXCustomZoomPersistance> FPersistance;
};

// The process-wide store; a file store (no database, application 0) until
// one is installed.
TXZoomConfig& GetZoomConfig();

// The search code of a definition's file name (its name without folder and
// extension, before a "_" name part when the code is not known).
QString CodiceRicercaDaFile(const QString& fileName);
