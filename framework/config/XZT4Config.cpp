#include "framework/config/XZT4Config.h"

#include "framework/data/XErrors.h"

QStringList ValoriConfigImposti;
TXZT4Config* XZT4Config = nullptr;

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
    if (value.isEmpty()) continue;
    value.remove(0, 1);  // the "V" marker
    if (value.isEmpty()) value = QStringLiteral(" ");
    // The first line with this name takes it (a later duplicate is never read).
    const qsizetype target = FindOptionLine(Lista, name);
    Lista[target] = Lista.at(target).left(Lista.at(target).indexOf(u'=') + 1) + value;
  }
}

TXZT4Config::TXZT4Config(std::unique_ptr<ConfigRowSource> source) : FLKConfig(std::move(source)) {}

TXZT4Config::TXZT4Config(TXDatabase& ADatabase)
    : TXZT4Config(std::make_unique<DatabaseConfigRowSource>(ADatabase)) {}

TXZT4Config::~TXZT4Config() {
  Clear();
  if (XZT4Config == this) XZT4Config = nullptr;
}

void TXZT4Config::Clear() {
  for (auto& record : FRecords) record.reset();
  FConfigModuli.clear();
  FLKConfigRows.reset();
}

QString TXZT4Config::SectionKey(const QString& Modulo, const QString& Config) {
  return (Modulo + u'.' + Config).toUpper();
}

void TXZT4Config::RegistraClasse(const QString& Modulo, const QString& Config, TXZT4ConfigClass Classe) {
  FConfigClasses[SectionKey(Modulo, Config)] = Classe;
}

const QStringList& TXZT4Config::GetOpzioniModulo(const QString& Modulo, const QString& Config) {
  const QString key = SectionKey(Modulo, Config);
  if (const auto found = FConfigModuli.find(key); found != FConfigModuli.end()) return *found->second;
  if (!FLKConfigRows) FLKConfigRows = FLKConfig->ReadRows();
  auto list = std::make_unique<QStringList>();
  // The table look-up is exact, letter case included.
  for (const ConfigRow& row : *FLKConfigRows) {
    if (row.Modulo == Modulo && row.NumConfig == Config) {
      *list = SplitOptionLines(row.Opzioni);
      break;
    }
  }
  ApplicaValoriConfigImposti(Modulo, Config, *list);
  // Lists live behind pointers, so a record being built keeps its list while
  // it asks the store for other sections.
  return *FConfigModuli.emplace(key, std::move(list)).first->second;
}

std::unique_ptr<TXZT4CustomConfig> TXZT4Config::CreaConfigurazione(TXZT4ConfigClass Classe,
                                                                   const QString& Modulo,
                                                                   const QString& Config) {
  const QString key = SectionKey(Modulo, Config);
  if (const auto registered = FConfigClasses.find(key); registered != FConfigClasses.end())
    Classe = registered->second;
  if (!FBuilding.insert(key).second)
    throw XException(QStringLiteral("La configurazione %1 richiede se stessa durante la lettura.").arg(key));
  try {
    const QStringList& options = GetOpzioniModulo(Modulo, Config);
    std::unique_ptr<TXZT4CustomConfig> record = Classe(options);
    FBuilding.erase(key);
    return record;
  } catch (...) {
    FBuilding.erase(key);
    throw;
  }
}

template <class T>
const T* TXZT4Config::Record(SectionIndex index, const QString& Modulo, const QString& Config) {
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

#define TAVO_CONFIG_ACCESSOR_BODY(KEY, MODULO, NUM)                            \
  const TXZT4Config##KEY* TXZT4Config::Get##KEY() {                            \
    return Record<TXZT4Config##KEY>(k##KEY, QStringLiteral(MODULO), QStringLiteral(NUM)); \
  }
TAVO_CONFIG_SECTIONS(TAVO_CONFIG_ACCESSOR_BODY)
#undef TAVO_CONFIG_ACCESSOR_BODY

void TXZT4Config::LeggiConfig(const QString& Modulo, const QString& Config, QStringList& ValoriConf) {
  ValoriConf = GetOpzioniModulo(Modulo, Config);
}

std::optional<QString> TXZT4Config::OptionSet(const QString& Modulo, const QString& Config,
                                              const QString& NomeVar) {
  QString value = OptionValue(GetOpzioniModulo(Modulo, Config), NomeVar);
  // A value forced to empty is kept as one blank: it reads as not set too.
  if (TrimBlanks(value).isEmpty()) return std::nullopt;
  return value;
}

QString TXZT4Config::GetConfigVar(const QString& Modulo, const QString& Config, const QString& NomeVar,
                                  const QString& Default) {
  return OptionSet(Modulo, Config, NomeVar).value_or(Default);
}

bool TXZT4Config::GetConfigVar(const QString& Modulo, const QString& Config, const QString& NomeVar,
                               bool Default) {
  const std::optional<QString> value = OptionSet(Modulo, Config, NomeVar);
  if (!value) return Default;
  return ParseWholeNumber(*value).value_or(0) != 0;
}

int TXZT4Config::GetConfigVar(const QString& Modulo, const QString& Config, const QString& NomeVar,
                              int Default) {
  const std::optional<QString> value = OptionSet(Modulo, Config, NomeVar);
  if (!value) return Default;
  return ParseWholeNumber(*value).value_or(Default);
}

bool TXZT4Config::LeggiConfigVar(ConfigRowSource& TTab, const QString& Modulo, const QString& Config,
                                 const QString& NomeVar, QString& Variabile) {
  Variabile.clear();
  for (const ConfigRow& row : TTab.ReadRows()) {
    if (row.Modulo != Modulo || row.NumConfig != Config) continue;
    QStringList options = SplitOptionLines(row.Opzioni);
    ApplicaValoriConfigImposti(Modulo, Config, options);
    Variabile = TrimBlanks(OptionValue(options, NomeVar));
    return !Variabile.isEmpty();
  }
  return false;
}
