#pragma once
// The configuration store: typed, cached access to the options of table
// Configurazioni of the company database.
//
// The whole table is read once; each section's option lines are kept from
// their first request until Clear, with the forced values of
// ValoriConfigImposti applied while the section loads. Each section with a
// record class gets one record (TXZT4Config<MODULO><NN>), built on its first
// request and kept until Clear; a class registered for a section is built in
// place of the standard one. Callers take records from the accessors at each
// use and keep none past a Clear.

#include "framework/config/ConfigOptionReader.h"
#include "framework/config/XZT4ConfigRecords.h"
#include "framework/config/XZT4CustomConfig.h"

#include <QString>
#include <QStringList>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class TDataSet;
class TXDatabase;

// The forced option values collected at company initialisation: entries
// "MODULO.NN.OPTION=V<value>" in upper case (the "V" tells an empty forced
// value from a missing entry). The store only reads it.
extern QStringList ValoriConfigImposti;

// Applies ValoriConfigImposti to the option list of one section: a line with
// a forced entry takes the forced value (one blank when it is empty); lines
// without an entry keep theirs; no line is added.
void ApplicaValoriConfigImposti(const QString& Modulo, const QString& Config, QStringList& Lista);

class TXZT4Config {
 public:
  // The store over the company connection (ADatabase must outlive it): a
  // query over Configurazioni ordered by module and number.
  explicit TXZT4Config(TXDatabase& ADatabase);
  // The store over any dataset with fields Modulo, NumConfig and Opzioni
  // (an in-memory table in tests); opened at the first section load and
  // closed by Clear.
  explicit TXZT4Config(std::unique_ptr<TDataSet> AConfig);
  ~TXZT4Config();

  TXZT4Config(const TXZT4Config&) = delete;
  TXZT4Config& operator=(const TXZT4Config&) = delete;

  // Forgets every section and record; the next request reads the table again.
  // Registered classes stay.
  void Clear();

  // Builds `Classe` for the section in place of its standard record class
  // (after the next Clear when the record already exists).
  void RegistraClasse(const QString& Modulo, const QString& Config, TXZT4ConfigClass Classe);
  template <class T>
  void RegistraClasse(const QString& Modulo, const QString& Config) {
    RegistraClasse(Modulo, Config, ConfigClassOf<T>());
  }

  // One accessor per section: GetSBAS01() (and the property form SBAS01()).
#define TAVO_CONFIG_ACCESSOR(KEY, MODULO, NUM) \
  const TXZT4Config##KEY* Get##KEY(); \
  const TXZT4Config##KEY* KEY() { return Get##KEY(); }
  TAVO_CONFIG_SECTIONS(TAVO_CONFIG_ACCESSOR)
#undef TAVO_CONFIG_ACCESSOR

  // Replaces ValoriConf with the section's option lines (forced values applied).
  void LeggiConfig(const QString& Modulo, const QString& Config, QStringList& ValoriConf);

  // One option by name; Default when it is not set (missing, empty or blank).
  // Text: the value as written. Boolean: true when the value as a whole
  // number (0 when it is not one) is not 0. Integer: the value as a whole
  // number, Default when it is not one.
  QString GetConfigVar(const QString& Modulo, const QString& Config, const QString& NomeVar, const QString& Default);
  QString GetConfigVar(const QString& Modulo, const QString& Config, const QString& NomeVar, const char* Default) {
    return GetConfigVar(Modulo, Config, NomeVar, QString::fromUtf8(Default));
  }
  bool GetConfigVar(const QString& Modulo, const QString& Config, const QString& NomeVar, bool Default);
  int GetConfigVar(const QString& Modulo, const QString& Config, const QString& NomeVar, int Default);

  // Reads one option straight from `TTab`, a dataset over Configurazioni
  // (opened when closed; its current row may move), with the forced values
  // applied, without the cache. Variabile is the trimmed value; true when it
  // is not empty.
  bool LeggiConfigVar(TDataSet& TTab, const QString& Modulo, const QString& Config, const QString& NomeVar,
                      QString& Variabile);

 private:
  enum SectionIndex {
#define TAVO_CONFIG_INDEX(KEY, MODULO, NUM) k##KEY,
    TAVO_CONFIG_SECTIONS(TAVO_CONFIG_INDEX)
#undef TAVO_CONFIG_INDEX
  };

  static QString SectionKey(const QString& Modulo, const QString& Config);
  const QStringList& GetOpzioniModulo(const QString& Modulo, const QString& Config);
  std::unique_ptr<TXZT4CustomConfig> CreaConfigurazione(TXZT4ConfigClass Classe, const QString& Modulo,
                                                        const QString& Config);
  template <class T>
  const T* Record(SectionIndex index, const QString& Modulo, const QString& Config);
  std::optional<QString> OptionSet(const QString& Modulo, const QString& Config, const QString& NomeVar);

  // Places TTab (open) on the row of the section; false when there is none.
  static bool LocateSection(TDataSet& TTab, const QString& Modulo, const QString& Config);

  std::unique_ptr<TDataSet> FLKConfig;
  std::map<QString, std::unique_ptr<QStringList>> FConfigModuli;
  std::map<QString, TXZT4ConfigClass> FConfigClasses;
  std::array<std::unique_ptr<TXZT4CustomConfig>, kConfigSectionCount> FRecords;
  std::set<QString> FBuilding;  // sections whose record is being built
};

// The one store of the program, created on the company connection by the
// base data module; null before that.
extern TXZT4Config* XZT4Config;
