#pragma once
// The data dictionary: descriptor files that say, outside the database, how
// every table (".deft") and memory table (".defm") is shown and edited, with
// the customer's extension files (".deftx", ".defmx") beside them. This unit
// reads them (TXTabellaDef, TXRigoTabDef), finds them in the company, custom
// and standard folders, caches them per connection, and answers the field
// questions every dictionary dataset asks.

#include "framework/data/XAnsi.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <vector>

// One field of a descriptor.
class TXRigoTabDef {
 public:
  TXRigoTabDef() = default;

  const QString& NomeCampo() const { return FNomeCampo; }
  int TipoDati() const { return FTipoDati; }  // 0 text, 1 small int, 2 int, 5/8 float, 6 date, 7 memo
  int Lunghezza() const { return FLunghezza; }
  int Decimali() const { return FDecimali; }
  bool Visibile() const { return FVisibile; }
  bool Modificabile() const { return FModificabile; }
  bool Richiesto() const { return FRichiesto; }
  const QString& ValoreMin() const { return FValoreMin; }
  const QString& ValoreMax() const { return FValoreMax; }
  int Formato() const { return FFormato; }
  int TipoInput() const { return FTipoInput; }
  int LivelloProt() const { return FLivelloProt; }
  int TipoRicerca() const { return FTipoRicerca; }
  int ColonnaRicerca() const { return FColonnaRicerca; }
  const QString& Manutenzione() const { return FManutenzione; }
  const QString& DefaultVal() const { return FDefaultVal; }  // "+++" counter field
  const QString& FileRicerca() const { return FFileRicerca; }
  const QString& Ricerca() const { return FRicerca; }
  const QString& Etichetta() const { return FEtichetta; }
  const QString& ElencoValori() const { return FElencoValori; }
  const QString& AssocCampi() const { return FAssocCampi; }
  const QString& Help() const { return FHelp; }
  const QVariant& Valore() const { return FValore; }
  void SetValore(const QVariant& v) { FValore = v; }
  int Spz() const { return FSpz; }
  void SetSpz(int v) { FSpz = v; }
  bool Password() const { return FPassword; }

 private:
  friend class TXTabellaDef;
  QString FNomeCampo;
  int FTipoDati = 0;
  int FLunghezza = 0;
  int FDecimali = 0;
  bool FVisibile = true;
  bool FModificabile = true;
  bool FRichiesto = false;
  QString FValoreMin;
  QString FValoreMax;
  int FFormato = 0;
  int FTipoInput = 0;
  int FLivelloProt = 0;
  int FTipoRicerca = 0;
  int FColonnaRicerca = 0;
  QString FManutenzione;
  QString FDefaultVal;
  QString FFileRicerca;
  QString FRicerca;
  QString FEtichetta;
  QString FElencoValori;
  QString FAssocCampi;
  QString FHelp;
  QVariant FValore = 1;
  int FSpz = 0;
  bool FPassword = false;
};

// One descriptor: the fields in file order (extension fields after them) and
// the key definitions.
class TXTabellaDef {
 public:
  TXTabellaDef() = default;
  TXTabellaDef(const TXTabellaDef&) = delete;
  TXTabellaDef& operator=(const TXTabellaDef&) = delete;

  // Reads a descriptor and, when NomeFileEXT is not empty, its extension
  // file; true when the result is usable. A format error shows a warning and
  // gives false.
  bool Apri(const QString& NomeFile, const QString& NomeFileEXT);

  // The first field of that name, without regard to case, or null.
  TXRigoTabDef* GetCampo(const QString& NomeCampo) const;

  const std::vector<std::unique_ptr<TXRigoTabDef>>& Items() const { return FLista; }
  int Count() const { return static_cast<int>(FLista.size()); }
  // "U;Campo1;Campo2": kind "U" unique (either case), anything else plain.
  const QStringList& Chiavi() const { return FChiavi; }
  const QString& Nome() const { return FNomeTabella; }
  void SetNome(const QString& nome) { FNomeTabella = nome; }
  int Versione() const { return FVersione; }
  // Names of the fields the extension file added, ";" between them.
  const QString& CampiAreaUT() const { return FCampiAreaUT; }

 private:
  std::vector<std::unique_ptr<TXRigoTabDef>> FLista;
  QStringList FChiavi;
  QString FNomeTabella;
  int FVersione = 0;
  QString FCampiAreaUT;

  int ReadFile(const QString& fileName, bool extension);
};

// Splits at every separator; in quote mode a double quote toggles a stretch
// in which the separator is plain text (the quotes are dropped). Every part
// loses its trailing blanks. Gives the number of parts (an empty text is one
// empty part).
int DividiTesto(const QString& testo, QChar separatore, QStringList& parti, bool usaApici = false);

// The lines of a dictionary text file: with a byte-order mark in its
// encoding, otherwise Windows-1252. False when the file cannot be read.
bool ReadDictionaryText(const QString& path, QStringList& lines);

// The existing file a path names, matching every component without regard
// to case ("CLIENTI.DEFT" finds "Clienti.deft"); empty when there is none.
// Backslashes count as folder separators.
QString FindFileNoCase(const QString& path);

// Where the dictionary files of a connection are.
struct DictionaryFolders {
  QString standard;     // the standard dictionary folder, empty for none
  QString custom;       // the custom folder, empty for none
  QString codiceDitta;  // the company code: a sub-folder of the custom folder
};

// The process-wide facts of the search files: the current user's code (its
// searches live in "User.<code>") and the saved-search store's test for a
// ".ric" file, which also knows searches kept in the database. Without a hook
// a ".ric" counts when the file exists.
void SetDictionaryUserCode(std::function<int()> userCode);
void SetSearchFileExistsHook(std::function<bool(const QString& path)> exists);
// Reading a ".ric" that GetNomeDescrittore named: through the store's hook
// (which also reads searches kept in the database), else from the file.
void SetSearchFileReadHook(std::function<bool(const QString& path, QStringList& lines)> read);
bool ReadSearchFile(const QString& path, QStringList& lines);

// The full path of a dictionary file (".deft", ".defm", ".deftx", ".defmx",
// ".ric", ".ricx"), or empty when there is none. A custom ".deft"/".defm"
// that also exists in the standard folder raises; so does an unknown
// extension, and a company or user code that is not a plain folder name.
QString FindDictionaryFile(const DictionaryFolders& folders, const QString& nome, const QString& estensione);

// The names (without ".defm") of the memory-table descriptors matching a
// pattern ("*", "Tmp*") in the standard folder, then in the custom folder;
// sorted, a name in both folders listed twice.
void GetMemFileNames(const DictionaryFolders& folders, QStringList& lista, const QString& pattern);

// The descriptors a connection has read; they stay for the connection's life
// (a file changed on disk is read again only by a new connection).
class TXDescrittoriCache {
 public:
  using Simplifier = std::function<QString(const QString&)>;

  // The descriptor of a table, extension ".deft" or ".defm"; null when there
  // is none or it does not read. A ".defm" name carrying a folder is read
  // directly from name + ".defm", without extension file and not cached.
  std::shared_ptr<TXTabellaDef> GetTabellaDef(const DictionaryFolders& folders, const QString& nome,
                                              const QString& estensione, const Simplifier& simplifier = {});
  void Clear() {
    cache_.clear();
    missing_.clear();
    ++generation_;
  }
  // Moves on at every Clear: what was read before may differ now.
  quint64 Generation() const { return generation_; }
  // The descriptors held (names known to have none are not counted).
  int Count() const { return static_cast<int>(cache_.size()); }

 private:
  std::map<QString, std::shared_ptr<TXTabellaDef>> cache_;  // upper-case name + extension
  QSet<QString> missing_;                                   // names without a descriptor file
  quint64 generation_ = 0;
};

// ---- the connection's dictionary services (the connection owns the cache)
class TXDatabase;

// The standard and custom folders and the company code of a connection.
DictionaryFolders DictionaryFoldersOf(const TXDatabase& db);
// The full path of a dictionary file of the connection, or empty.
QString GetNomeDescrittore(const TXDatabase& db, const QString& nome, const QString& estensione);
// The connection's descriptor cache, made on first use.
TXDescrittoriCache& DescrittoriCacheOf(TXDatabase& db);
// The cached descriptor of a table of the connection (the name is reduced
// with NomeTabellaSemplice), or null.
std::shared_ptr<TXTabellaDef> GetTabellaDef(TXDatabase& db, const QString& nome, const QString& estensione);
void GetMemFileNames(const TXDatabase& db, QStringList& lista, const QString& pattern);
// The field a table's counter fills (default "+++"), or empty; installed as
// the connection's counter-field look-up.
QString CampoContatore(TXDatabase& db, const QString& tabella);

// The attributes the controls ask of a field.
enum TAttributoCampo { acTipoInput, acTipoNumero, acTipoRicerca, acProtezione, acVisibile, acPassword };

// A code field: not editable, or a search field (TipoRicerca 1) shorter than 23.
bool IsCampoCodiceRicerca(const TXRigoTabDef* campo);
// Kind 1: the field is a code field (false without definition); kind 2: the
// field is not a password field (true without definition); other kinds false.
// The field is looked up by name in the table definition when one is given.
bool VerificaAttributoCampo(int tipo, const TXTabellaDef* tabella, const TXRigoTabDef* campo, const QString& nomeCampo);
// False when the text holds an apostrophe or a double quote.
bool TestoSenzaApici(const QString& testo);
// Raises when a code field's value holds an apostrophe or a double quote.
void ControllaApiciCampo(const TXTabellaDef* tabella, const TXRigoTabDef* campo, const QString& nomeCampo,
                         const QString& valore);
// Every "|" of a value list becomes the character of code 1.
QString ConvertiSeparatoriLista(const QString& lista);

// The field questions of the dictionary datasets, answered from a descriptor
// (null: the dataset has none).
namespace dizionario {
bool CheckCampoModificabile(const TXTabellaDef* def, const QString& campo);
// The caption; without one the display label, without that the field name.
QString GetCaptionCampo(const TXTabellaDef* def, const QString& campo, const QString& displayLabel);
QString GetHelpCampo(const TXTabellaDef* def, const QString& campo, const QString& predefinito = QString());
QString GetDefaultCampo(const TXTabellaDef* def, const QString& campo);
// 0 without definition; the search column goes to `colonna` for
// acTipoRicerca, which is -1 otherwise.
int GetAttributoCampo(const TXTabellaDef* def, const QString& campo, TAttributoCampo tipo, int& colonna);
QString GetManutenzioneCampo(const TXTabellaDef* def, const QString& campo, const QString& manutenzione);
QString GetListaValori(const TXTabellaDef* def, const QString& campo);
QString GetAssociazioneCampi(const TXTabellaDef* def, const QString& campo);
// FileRicerca + "|" + Ricerca; empty without definition.
QString GetDescrittoreRicerca(const TXTabellaDef* def, const QString& campo);
// Both limits, or both empty unless both are given.
void GetMinMaxCampo(const TXTabellaDef* def, const QString& campo, QString& min, QString& max);
}  // namespace dizionario
