/*
 * Lists, reads, writes and deletes saved search definitions, either as .ric files or as rows of
 * CustomZoom. GetZoomConfig hands out one process-wide TXZoomConfig, which passes the work to the
 * store chosen when it was built. Each store operation first calls Aggiorna, so that a change of
 * user moves the folders. The file store then looks the file name up on disk; the database store
 * looks there too, and otherwise lets TXZoomFileName turn the name into the code, name and private
 * flag that Condizione puts into SQL.
 */
#include "framework/search/XZoomConfig.h"

#include "framework/data/XDatabase.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XErrors.h"
#include "framework/search/SearchHelpers.h"
#include "framework/search/XZoomDescrittore.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/XSqlRows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kRic = QStringLiteral(".ric");

using search::Slash;

QString FolderOf(const QString& fileName) {
  QString f = fileName;
  f.replace(QLatin1Char('\\'), QLatin1Char('/'));
  const qsizetype slash = f.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QString() : f.left(slash + 1);
}

// For "C:\Custom\User.007\CLI_Attivi.ric" this gives "CLI_Attivi" and FolderOf gives
// "C:/Custom/User.007/"; since the folder is cut off first, its dot does not count as the start of
// an extension.
QString BaseName(const QString& fileName) {
  QString f = fileName;
  f.replace(QLatin1Char('\\'), QLatin1Char('/'));
  f = f.mid(f.lastIndexOf(QLatin1Char('/')) + 1);
  const qsizetype dot = f.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? f : f.left(dot);
}

bool SameFolder(const QString& a, const QString& b) { return Slash(a).compare(Slash(b), Qt::CaseInsensitive) == 0; }

// The file on disk a name stands for (matching without regard to case), or empty.
QString OnDisk(const QString& fileName) {
  if (fileName.isEmpty()) return QString();
  const QString found = FindFileNoCase(fileName);
  return !found.isEmpty() && QFileInfo(found).isFile() ? found : QString();
}

// The ".ric" files of a folder whose name begins with the code, sorted.
QStringList FilesOf(const QString& folder, const QString& code) {
  const QString dir = FindFileNoCase(Slash(folder).chopped(Slash(folder).isEmpty() ? 0 : 1));
  if (dir.isEmpty() || !QFileInfo(dir).isDir()) return {};
  QStringList out;
  const QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
  for (const QString& n : names) {
    if (n.startsWith(code, Qt::CaseInsensitive) && n.endsWith(kRic, Qt::CaseInsensitive)) out << Slash(dir) + n;
  }
  return out;
}

// "[Default utente]"/"[Default]" for the code's own file, the name for a
// "code_name.ric" file, nothing for any other file.
void AddFolderEntries(const QString& folder, const QString& code, const QString& defaultCaption, int image,
                      std::vector<TXZoomFile>& list) {
  for (const QString& file : FilesOf(folder, code)) {
    // With the code "CLI", "CLI.ric" is the default, "CLI_Attivi.ric" is listed as "Attivi", and
    // "CLIENTI.ric", which FilesOf lets through by its prefix, is dropped.
    const QString base = BaseName(file);
    if (base.compare(code, Qt::CaseInsensitive) == 0) {
      list.emplace_back(defaultCaption, file, image);
    } else if (base.size() > code.size() && base.at(code.size()) == QLatin1Char('_')) {
      list.emplace_back(base.mid(code.size() + 1), file, image);
    }
  }
}

bool NomeSicuro(const QString& name) {
  return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1String(".."));
}

// The list is replaced after a successful read, so a failed one leaves the caller's lines as they
// were.
void ReadFile(const QString& path, QStringList& list) {
  QStringList righe;
  if (LeggiFileDescrittore(path, righe)) list = righe;
}

}  // namespace

// ---------------------------------------------------------------- names

QString TXZoomFolders::CartellaPrivata() const {
  const int user = Utente ? Utente() : 0;
  // Three digits are the least width: user 7 gives "User.007/", user 1234 gives "User.1234/".
  return Slash(CustomDizionario) + QStringLiteral("User.%1/").arg(user, 3, 10, QLatin1Char('0'));
}

TXZoomFolders CartelleRicercheUtente() {
  const TCartelle& c = UtenteCorrente().Cartelle;
  TXZoomFolders f;
  f.Dizionario = Slash(c.Dizionario);
  // An empty customer folder must stay empty: the file store's GetList takes that as no custom
  // level, while "Dizionario/" alone would be a relative path.
  f.CustomDizionario = c.Custom.isEmpty() ? QString() : Slash(c.Custom) + QStringLiteral("Dizionario/");
  f.Utente = [] { return UtenteCorrente().Codice; };
  f.DaUtente = true;
  return f;
}

TXZoomFileName::TXZoomFileName(const QString& dizionario, const QString& customDizionario, const QString& fileName,
                               const QString& zoomName) {
  FId = BaseName(fileName);
  const QString folder = FolderOf(fileName);
  // The standard folder is tested first, so a file there is standard even when both folders are
  // the same, and its FId keeps the whole base name.
  if (SameFolder(folder, dizionario)) {
    FIsStandard = true;
    return;
  }
  // A folder that is neither the dictionary nor the custom one counts as private; the "User." part
  // is not checked.
  if (!SameFolder(folder, customDizionario)) FIsPrivate = true;
  const QString prefix = zoomName.toUpper() + QLatin1Char('_');
  // With the code "CLI", "CLI_Attivi" becomes FId "CLI" and FName "Attivi"; "CLI" alone does not
  // match the prefix and keeps an empty FName, which marks a default. On a match FId takes the
  // caller's spelling of the code.
  if (!zoomName.isEmpty() && FId.toUpper().startsWith(prefix)) {
    FName = FId.mid(prefix.size());
    FId = zoomName;
  }
}

QString CodiceRicercaDaFile(const QString& fileName) { return BaseName(fileName); }

TXCustomZoomPersistance::TXCustomZoomPersistance(TXDatabase* database, int idApplicazione, TXZoomFolders folders)
    : FDatabase(database), FIdApplicazione(idApplicazione), folders_(std::move(folders)) {
  // The methods join folder and file name without a separator, so both folders need their final
  // slash from here on.
  folders_.Dizionario = Slash(folders_.Dizionario);
  folders_.CustomDizionario = Slash(folders_.CustomDizionario);
}

void TXCustomZoomPersistance::Aggiorna() {
  // Folders handed in with DaUtente false stay fixed. Otherwise this must run before a path is
  // built or compared, as the user may have changed since the last call.
  if (folders_.DaUtente) folders_ = CartelleRicercheUtente();
}

// ---------------------------------------------------------------- file store

void TXZoomFileSystemPersistance::GetList(const QString& zoomName, std::vector<TXZoomFile>& list) {
  Aggiorna();
  list.clear();
  // Without a custom folder CartellaPrivata would be just "User.nnn/", relative to the working
  // directory, so both levels are skipped. Entries run private, public, standard.
  if (!folders_.CustomDizionario.isEmpty()) {
    AddFolderEntries(folders_.CartellaPrivata(), zoomName, QStringLiteral("[Default utente]"), 1, list);
    AddFolderEntries(folders_.CustomDizionario, zoomName, QStringLiteral("[Default]"), 2, list);
  }
  if (const QString standard = OnDisk(folders_.Dizionario + zoomName + kRic); !standard.isEmpty()) {
    list.emplace_back(QStringLiteral("[Standard]"), standard, 0);
  }
}

void TXZoomFileSystemPersistance::Load(const QString& fileName, const QString&, QStringList& list) {
  Aggiorna();
  const QString path = OnDisk(fileName);
  // A missing file is no error: the list stays as the caller passed it.
  if (!path.isEmpty()) ReadFile(path, list);
}

void TXZoomFileSystemPersistance::Save(const QString& fileName, const QString&, const QStringList& list) {
  Aggiorna();
  const QString existing = OnDisk(fileName);
  // An existing file is written under its own spelling, so on a case-sensitive file system no
  // second file differing in case appears beside it.
  if (!ScriviFileDescrittore(existing.isEmpty() ? fileName : existing, list)) {
    throw XException(QStringLiteral("Impossibile scrivere il file '") + fileName + QStringLiteral("'!"));
  }
}

void TXZoomFileSystemPersistance::Delete(const QString& fileName, const QString&) {
  Aggiorna();
  const QString path = OnDisk(fileName);
  // A name not found on disk is still tried, so that remove() fails and its error text goes into
  // the exception.
  QFile file(path.isEmpty() ? fileName : path);
  if (!file.remove()) {
    throw XException(QStringLiteral("Impossibile eliminare il file '") + fileName + QStringLiteral("': ") +
                     file.errorString());
  }
}

bool TXZoomFileSystemPersistance::Exist(const QString& fileName, const QString&) {
  Aggiorna();
  return !OnDisk(fileName).isEmpty();
}

// ---------------------------------------------------------------- database store

QString TXZoomDatabasePersistance::Condizione(const TXZoomFileName& nome, QHash<QString, QVariant>& params) const {
  // The condition and params are filled together, and the callers use both for SELECT, UPDATE and
  // DELETE, so a placeholder added to one must be added to the other.
  QString c = QStringLiteral("IdApplicazione = :IdApplicazione");
  params.insert(QStringLiteral("IdApplicazione"), FIdApplicazione);
  if (nome.FIsPrivate) {
    c += QStringLiteral(" AND FlPrivato <> 0 AND IdUtente = :IdUtente");
    params.insert(QStringLiteral("IdUtente"), folders_.Utente ? folders_.Utente() : 0);
  } else {
    c += QStringLiteral(" AND FlPrivato = 0");
  }
  c += QStringLiteral(" AND IdRicerca = :IdRicerca AND NomeZoom = :NomeZoom");
  params.insert(QStringLiteral("IdRicerca"), nome.FId);
  params.insert(QStringLiteral("NomeZoom"), nome.FName);
  return c;
}

void TXZoomDatabasePersistance::GetList(const QString& zoomName, std::vector<TXZoomFile>& list) {
  Aggiorna();
  list.clear();
  if (!FDatabase) throw XException(QStringLiteral("Database delle ricerche non indicato!"));
  const int user = folders_.Utente ? folders_.Utente() : 0;
  // Other users' private rows are left out; the descending flag puts the current user's
  // definitions before the public ones, as in the file store.
  const auto rows = SelectRows(*FDatabase,
                               QStringLiteral("SELECT IdRicerca, NomeZoom, FlPrivato FROM CustomZoom "
                                              "WHERE IdApplicazione = :IdApplicazione "
                                              "AND (FlPrivato = 0 OR IdUtente = :IdUtente) "
                                              "AND IdRicerca = :IdRicerca ORDER BY FlPrivato DESC, NomeZoom"),
                               {{QStringLiteral("IdApplicazione"), FIdApplicazione},
                                {QStringLiteral("IdUtente"), user},
                                {QStringLiteral("IdRicerca"), zoomName}});
  for (const XSqlRow& row : rows) {
    const bool privato = RowValue(row, "FlPrivato").toInt() != 0;
    const QString id = RowValue(row, "IdRicerca").toString();
    const QString name = RowValue(row, "NomeZoom").toString();
    // A row whose names would lead out of its folder is no definition of this search.
    if (!NomeSicuro(id) || !NomeSicuro(name)) continue;
    const QString folder = privato ? folders_.CartellaPrivata() : folders_.CustomDizionario;
    // No file need exist at this path: it is the row's address, which TXZoomFileName takes apart
    // again in Load, Save and Delete. For user 7, the private row "CLI" with the name "Attivi"
    // ends in "User.007/CLI_Attivi.ric".
    const QString file = folder + id + (name.isEmpty() ? QString() : QLatin1Char('_') + name) + kRic;
    const QString caption = !name.isEmpty() ? name
                            : privato       ? QStringLiteral("[Default utente]")
                                            : QStringLiteral("[Default]");
    list.emplace_back(caption, file, privato ? 1 : 2);
  }
  QString standard;
  // With rows holding the public definitions, a file in the custom folder counts as the standard
  // one and comes before the dictionary's.
  if (!folders_.CustomDizionario.isEmpty()) standard = OnDisk(folders_.CustomDizionario + zoomName + kRic);
  if (standard.isEmpty()) standard = OnDisk(folders_.Dizionario + zoomName + kRic);
  if (!standard.isEmpty()) list.emplace_back(QStringLiteral("[Standard]"), standard, 0);
}

void TXZoomDatabasePersistance::Load(const QString& fileName, const QString& zoomName, QStringList& list) {
  Aggiorna();
  if (const QString path = OnDisk(fileName); !path.isEmpty()) {
    ReadFile(path, list);
    return;
  }
  const TXZoomFileName nome(folders_.Dizionario, folders_.CustomDizionario, fileName, zoomName);
  // A standard name has no row to look for; as with an absent row below, the list stays unchanged.
  if (nome.FIsStandard || !FDatabase) return;
  QHash<QString, QVariant> params;
  const QString where = Condizione(nome, params);
  const auto rows = SelectRows(*FDatabase, QStringLiteral("SELECT Ricerca FROM CustomZoom WHERE ") + where, params);
  if (!rows.empty()) list = RigheDescrittore(RowValue(rows.front(), "Ricerca").toString());
}

void TXZoomDatabasePersistance::Save(const QString& fileName, const QString& zoomName, const QStringList& list) {
  Aggiorna();
  const TXZoomFileName nome(folders_.Dizionario, folders_.CustomDizionario, fileName, zoomName);
  // Load prefers a file on disk, so a row saved under the same name would not be seen.
  if (!OnDisk(fileName).isEmpty() || nome.FIsStandard) {
    throw XException(QStringLiteral("Non è possibile sostituire una ricerca standard."));
  }
  if (!FDatabase) throw XException(QStringLiteral("Database delle ricerche non indicato!"));
  QHash<QString, QVariant> params;
  const QString where = Condizione(nome, params);
  params.insert(QStringLiteral("Ricerca"), TestoDescrittore(list));
  // UPDATE comes first; zero changed rows is taken to mean that the definition is new.
  if (ExecuteCommand(*FDatabase, QStringLiteral("UPDATE CustomZoom SET Ricerca = :Ricerca WHERE ") + where, params) > 0)
    return;
  const int user = folders_.Utente ? folders_.Utente() : 0;
  try {
    ExecuteCommand(*FDatabase,
                   QStringLiteral("INSERT INTO CustomZoom (IdApplicazione, IdRicerca, NomeZoom, FlPrivato, IdUtente, "
                                  "Ricerca) VALUES (:IdApplicazione, :IdRicerca, :NomeZoom, :FlPrivato, :IdUtente, "
                                  ":Ricerca)"),
                   {{QStringLiteral("IdApplicazione"), FIdApplicazione},
                    {QStringLiteral("IdRicerca"), nome.FId},
                    {QStringLiteral("NomeZoom"), nome.FName},
                    {QStringLiteral("FlPrivato"), nome.FIsPrivate ? 1 : 0},
                    {QStringLiteral("IdUtente"), nome.FIsPrivate ? user : 0},
                    {QStringLiteral("Ricerca"), TestoDescrittore(list)}});
  } catch (const std::exception&) {
    // Another session inserted the same definition in between: update it.
    if (ExecuteCommand(*FDatabase, QStringLiteral("UPDATE CustomZoom SET Ricerca = :Ricerca WHERE ") + where, params) >
        0)
      return;
    // No row matched this time either, so the INSERT failed for another reason and its own
    // exception goes on to the caller.
    throw;
  }
}

void TXZoomDatabasePersistance::Delete(const QString& fileName, const QString& zoomName) {
  Aggiorna();
  const TXZoomFileName nome(folders_.Dizionario, folders_.CustomDizionario, fileName, zoomName);
  if (!OnDisk(fileName).isEmpty() || nome.FIsStandard) {
    throw XException(QStringLiteral("Non è possibile eliminare una ricerca standard."));
  }
  // Unlike in Save, a missing database is passed over in silence; so is a DELETE that matches no
  // row, as its count is not read.
  if (!FDatabase) return;
  QHash<QString, QVariant> params;
  const QString where = Condizione(nome, params);
  ExecuteCommand(*FDatabase, QStringLiteral("DELETE FROM CustomZoom WHERE ") + where, params);
}

bool TXZoomDatabasePersistance::Exist(const QString& fileName, const QString& zoomName) {
  Aggiorna();
  if (!OnDisk(fileName).isEmpty()) return true;
  const TXZoomFileName nome(folders_.Dizionario, folders_.CustomDizionario, fileName, zoomName);
  if (nome.FIsStandard || !FDatabase) return false;
  QHash<QString, QVariant> params;
  const QString where = Condizione(nome, params);
  return !SelectRows(*FDatabase, QStringLiteral("SELECT IdRicerca FROM CustomZoom WHERE ") + where, params).empty();
}

// ---------------------------------------------------------------- the store

TXZoomConfig::TXZoomConfig(bool saveOnDatabase, TXDatabase* database, int idApplicazione)
    : TXZoomConfig(saveOnDatabase, database, idApplicazione, CartelleRicercheUtente()) {}

TXZoomConfig::TXZoomConfig(bool saveOnDatabase, TXDatabase* database, int idApplicazione, TXZoomFolders folders)
    : FSaveOnDatabase(saveOnDatabase) {
  if (saveOnDatabase) {
    FPersistance = std::make_unique<TXZoomDatabasePersistance>(database, idApplicazione, std::move(folders));
  } else {
    FPersistance = std::make_unique<TXZoomFileSystemPersistance>(database, idApplicazione, std::move(folders));
  }
}

namespace {
// A local static is built at the first call, so the store does not depend on the order in which
// source files initialise.
std::unique_ptr<TXZoomConfig>& Instance() {
  static std::unique_ptr<TXZoomConfig> instance;
  return instance;
}
}  // namespace

TXZoomConfig& TXZoomConfig::CreateInstance(bool saveOnDatabase, TXDatabase* database, int idApplicazione) {
  // The old store is destroyed here, so references taken earlier from GetZoomConfig or Persistance
  // must not be used afterwards.
  Instance() = std::make_unique<TXZoomConfig>(saveOnDatabase, database, idApplicazione);
  return *Instance();
}

TXZoomConfig& TXZoomConfig::CreateInstance(bool saveOnDatabase, TXDatabase* database, int idApplicazione,
                                           TXZoomFolders folders) {
  Instance() = std::make_unique<TXZoomConfig>(saveOnDatabase, database, idApplicazione, std::move(folders));
  return *Instance();
}

void TXZoomConfig::FreeInstance() { Instance().reset(); }

TXZoomConfig& GetZoomConfig() {
  if (!Instance()) Instance() = std::make_unique<TXZoomConfig>(false, nullptr, 0);
  return *Instance();
}
