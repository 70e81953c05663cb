#pragma once
// Shared pieces of the configuration tests: an in-memory Configurazioni and
// a store installed as the program's one store.

#include "framework/config/XZT4Config.h"
#include "framework/config/ZT4XConfigMod.h"
#include "framework/data/XDBClient.h"

#include <QStringList>
#include <memory>
#include <vector>

namespace configtest {

// The ten class switches of the editor with classes 1 to 5 on.
inline constexpr bool kClasses1to5[10] = {true, true, true, true, true, false, false, false, false, false};

struct ConfigRow {
  QString Modulo;
  QString NumConfig;
  QString Opzioni;
};

// Configurazioni held in memory: each open loads `rows` afresh, as a query
// reads the table again; counts the opens.
class MemoryRows : public TXCustomClientDataSet {
 public:
  std::vector<ConfigRow> rows;
  int reads = 0;
  void SetActive(bool value) override {
    if (!value || Active() || filling_) {
      TXCustomClientDataSet::SetActive(value);
      return;
    }
    ++reads;
    filling_ = true;
    FieldDefs().Clear();
    FieldDefs().Add(QStringLiteral("Modulo"), ftWideString, 4);
    FieldDefs().Add(QStringLiteral("NumConfig"), ftWideString, 2);
    FieldDefs().Add(QStringLiteral("Opzioni"), ftWideMemo);
    CreateDataSet();
    for (const ConfigRow& r : rows) AppendRecord({r.Modulo, r.NumConfig, r.Opzioni});
    MergeChangeLog();
    First();
    filling_ = false;
  }
  void Set(const QString& modulo, const QString& num, const QString& opzioni) {
    for (ConfigRow& r : rows)
      if (r.Modulo == modulo && r.NumConfig == num) {
        r.Opzioni = opzioni;
        return;
      }
    rows.push_back({modulo, num, opzioni});
  }

 private:
  bool filling_ = false;
};

// A store over MemoryRows, installed as XZT4Config while it lives; the
// forced values are emptied at both ends.
class InstalledStore {
 public:
  explicit InstalledStore(bool withOverrides = false) {
    auto source = std::make_unique<MemoryRows>();
    rows = source.get();
    store = std::make_unique<TXZT4Config>(std::move(source));
    XZT4Config = store.get();
    ValoriConfigImposti.clear();
    if (withOverrides) RegisterOverridingConfigRecords(*store);
  }
  ~InstalledStore() {
    ValoriConfigImposti.clear();
    store.reset();
  }
  TXZT4Config& operator*() { return *store; }
  TXZT4Config* operator->() { return store.get(); }

  MemoryRows* rows = nullptr;
  std::unique_ptr<TXZT4Config> store;
};

}  // namespace configtest
