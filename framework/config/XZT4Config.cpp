/*
 * Answers option requests from the Configurazioni dataset through two layers of memory: the option
 * lines of a section, held by upper-case key, and the typed record built from them, held by
 * section index. An accessor goes through Record and CreaConfigurazione to GetOpzioniModulo, which
 * opens the dataset when needed, finds the row, splits its text and applies the forced values.
 * LeggiConfig and GetConfigVar stop at the same lines and build no record. LeggiConfigVar bypasses
 * both layers and reads the dataset it is given.
 */
#include "framework/config/XZT4Config.h"

#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XQuery.h"

QStringList ValoriConfigImposti;
TXZT4Config* XZT4Config = nullptr;

// Works in place on lines already split. With the entry "SBAS.01.ABC=V5", the line "Abc=1" of SBAS
// 01 becomes "Abc=5": the name keeps its own spelling and only the text after the equals sign
// changes.
void ApplicaValoriConfigImposti(const QString& Modulo, const QString& Config, QStringList& Lista) {
  if (ValoriConfigImposti.isEmpty()) return;
  const QString prefix = (Modulo + u'.' + Config + u'.').toUpper();
  for (qsizetype i = 0; i < Lista.size(); ++i) {
    const QString name = OptionLineName(Lista.at(i));
    if (name.isEmpty()) continue;
    const qsizetype entry = FindOptionLine(ValoriConfigImposti, QString(prefix + name.toUpper()));
    if (entry < 0) continue;
    const QString& forced = ValoriConfigImposti.at(entry);
    QString value = forced.mid(forced.indexOf(u'=') + 1);
    // An entry with nothing after its equals sign, not even the marker, forces nothing. A bare "V"
    // passes this test and becomes one blank below.
    if (value.isEmpty()) continue;
    value.remove(0, 1);  // the "V" marker
    if (value.isEmpty()) value = QStringLiteral(" ");
    // The first line with this name takes it (a later duplicate is never read).
    const qsizetype target = FindOptionLine(Lista, name);
    Lista[target] = Lista.at(target).left(Lista.at(target).indexOf(u'=') + 1) + value;
  }
}

TXZT4Config::TXZT4Config(std::unique_ptr<TDataSet> AConfig) : FLKConfig(std::move(AConfig)) {}

// The query is only set up here; GetOpzioniModulo opens it, and the connection if needed, at the
// first section load.
TXZT4Config::TXZT4Config(TXDatabase& ADatabase) {
  auto query = std::make_unique<TXQuery>();
  query->SetName(QStringLiteral("lkConfig"));
  query->SetDatabase(&ADatabase);
  query->SetUsaDizionario(false);
  query->SetSQLText(QStringLiteral("SELECT Modulo, NumConfig, Opzioni FROM Configurazioni ORDER BY 1, 2"));
  FLKConfig = std::move(query);
}

// The global pointer is reset only when it points to this store, so destroying another instance
// leaves it alone.
TXZT4Config::~TXZT4Config() {
  Clear();
  if (XZT4Config == this) XZT4Config = nullptr;
}

// Destroys the records and lists that earlier calls returned by pointer or reference. Closing the
// dataset is what makes the next load fetch fresh rows, because GetOpzioniModulo opens it only
// when it is not active.
void TXZT4Config::Clear() {
  for (auto& record : FRecords) record.reset();
  FConfigModuli.clear();
  FLKConfig->Close();
}

// One key serves the line cache, the registered classes and the set of records being built, so all
// three must use this function. "sbas" and "01" give "SBAS.01".
QString TXZT4Config::SectionKey(const QString& Modulo, const QString& Config) {
  return (Modulo + u'.' + Config).toUpper();
}

// A second registration for the same section replaces the first.
void TXZT4Config::RegistraClasse(const QString& Modulo, const QString& Config, TXZT4ConfigClass Classe) {
  FConfigClasses[SectionKey(Modulo, Config)] = Classe;
}

// A section without a row is cached too, as an empty list, so it is not searched for again until
// Clear.
const QStringList& TXZT4Config::GetOpzioniModulo(const QString& Modulo, const QString& Config) {
  const QString key = SectionKey(Modulo, Config);
  if (const auto found = FConfigModuli.find(key); found != FConfigModuli.end()) return *found->second;
  if (!FLKConfig->Active()) {
    // The company connection is opened on the first read when it is closed.
    if (auto* query = dynamic_cast<TXDataSet*>(FLKConfig.get());
        query && query->Database() && !query->Database()->Connected())
      query->Database()->Open();
    FLKConfig->Open();
  }
  auto list = std::make_unique<QStringList>();
  if (LocateSection(*FLKConfig, Modulo, Config))
    *list = SplitOptionLines(FLKConfig->FieldByName(QStringLiteral("Opzioni"))->AsString());
  ApplicaValoriConfigImposti(Modulo, Config, *list);
  // Lists live behind pointers, so a record being built keeps its list while
  // it asks the store for other sections.
  return *FConfigModuli.emplace(key, std::move(list)).first->second;
}

// A record constructor may ask the store for other sections, which leads back here. FBuilding
// holds the keys in progress, so a chain that returns to its own section raises an error instead
// of recursing without end.
std::unique_ptr<TXZT4CustomConfig> TXZT4Config::CreaConfigurazione(TXZT4ConfigClass Classe, const QString& Modulo,
                                                                   const QString& Config) {
  const QString key = SectionKey(Modulo, Config);
  if (const auto registered = FConfigClasses.find(key); registered != FConfigClasses.end()) Classe = registered->second;
  if (!FBuilding.insert(key).second)
    throw XException(QStringLiteral("La configurazione %1 richiede se stessa durante la lettura.").arg(key));
  try {
    const QStringList& options = GetOpzioniModulo(Modulo, Config);
    std::unique_ptr<TXZT4CustomConfig> record = Classe(options);
    FBuilding.erase(key);
    return record;
  } catch (...) {
    // The mark must also go when the build fails; otherwise every later request for this section
    // would be reported as asking for itself.
    FBuilding.erase(key);
    throw;
  }
}

template <class T>
const T* TXZT4Config::Record(SectionIndex index, const QString& Modulo, const QString& Config) {
  // The slot is filled only once the record is built and its type checked. A failure therefore
  // leaves it empty and the next request tries again, and the static cast below can rely on the
  // check.
  if (!FRecords[index]) {
    std::unique_ptr<TXZT4CustomConfig> record = CreaConfigurazione(ConfigClassOf<T>(), Modulo, Config);
    if (!dynamic_cast<T*>(record.get()))
      throw XException(QStringLiteral("La classe registrata per la configurazione %1 non deriva dalla "
                                      "classe standard della sezione.")
                           .arg(SectionKey(Modulo, Config)));
    FRecords[index] = std::move(record);
  }
  return static_cast<const T*>(FRecords[index].get());
}

// Expands to one accessor body per configured section. The enum in the header expands the same
// list, which gives each accessor its own slot in FRecords.
#define TAVO_CONFIG_ACCESSOR_BODY(KEY, MODULO, NUM) \
  const TXZT4Config##KEY* TXZT4Config::Get##KEY() { \
    return Record<TXZT4Config##KEY>(k##KEY, QStringLiteral(MODULO), QStringLiteral(NUM)); \
  }
TAVO_CONFIG_SECTIONS(TAVO_CONFIG_ACCESSOR_BODY)
#undef TAVO_CONFIG_ACCESSOR_BODY

void TXZT4Config::LeggiConfig(const QString& Modulo, const QString& Config, QStringList& ValoriConf) {
  ValoriConf = GetOpzioniModulo(Modulo, Config);
}

std::optional<QString> TXZT4Config::OptionSet(const QString& Modulo, const QString& Config, const QString& NomeVar) {
  // Trimming only decides whether the option counts as set; the value is returned with its blanks.
  QString value = OptionValue(GetOpzioniModulo(Modulo, Config), NomeVar);
  // A value forced to empty is kept as one blank: it reads as not set too.
  if (TrimBlanks(value).isEmpty()) return std::nullopt;
  return value;
}

QString TXZT4Config::GetConfigVar(const QString& Modulo, const QString& Config, const QString& NomeVar,
                                  const QString& Default) {
  return OptionSet(Modulo, Config, NomeVar).value_or(Default);
}

bool TXZT4Config::GetConfigVar(const QString& Modulo, const QString& Config, const QString& NomeVar, bool Default) {
  const std::optional<QString> value = OptionSet(Modulo, Config, NomeVar);
  if (!value) return Default;
  // Default no longer counts once the option is set: a value such as "abc" gives false even when
  // Default is true.
  return ParseWholeNumber(*value).value_or(0) != 0;
}

int TXZT4Config::GetConfigVar(const QString& Modulo, const QString& Config, const QString& NomeVar, int Default) {
  const std::optional<QString> value = OptionSet(Modulo, Config, NomeVar);
  if (!value) return Default;
  return ParseWholeNumber(*value).value_or(Default);
}

bool TXZT4Config::LocateSection(TDataSet& TTab, const QString& Modulo, const QString& Config) {
  // An empty dataset has no row to compare. Otherwise the current row is tried first, which saves
  // a search when several options of one section are read in succession.
  if (TTab.IsEmpty()) return false;
  // The table look-up is exact, letter case included.
  if (TTab.FieldByName(QStringLiteral("Modulo"))->AsString() == Modulo &&
      TTab.FieldByName(QStringLiteral("NumConfig"))->AsString() == Config)
    return true;
  return TTab.Locate(QStringLiteral("Modulo;NumConfig"), QVariantList{Modulo, Config});
}

bool TXZT4Config::LeggiConfigVar(TDataSet& TTab, const QString& Modulo, const QString& Config, const QString& NomeVar,
                                 QString& Variabile) {
  // Cleared before anything can fail, so a missing section does not leave the caller's old text in
  // place.
  Variabile.clear();
  if (!TTab.Active()) TTab.Open();
  if (!LocateSection(TTab, Modulo, Config)) return false;
  QStringList options = SplitOptionLines(TTab.FieldByName(QStringLiteral("Opzioni"))->AsString());
  ApplicaValoriConfigImposti(Modulo, Config, options);
  Variabile = TrimBlanks(OptionValue(options, NomeVar));
  return !Variabile.isEmpty();
}
