#pragma once
// Shared pieces of the configuration tests: an in-memory Configurazioni and
// a store installed as the program's one store.

#include "framework/config/XZT4Config.h"
#include "framework/config/ZT4XConfigMod.h"

#include <QStringList>
#include <memory>
#include <vector>

namespace configtest {

// Configurazioni held in memory; counts how often it is read.
class MemoryRows : public ConfigRowSource {
 public:
  std::vector<ConfigRow> rows;
  int reads = 0;
  std::vector<ConfigRow> ReadRows() override {
    ++reads;
    return rows;
  }
  void Set(const QString& modulo, const QString& num, const QString& opzioni) {
    for (ConfigRow& r : rows)
      if (r.Modulo == modulo && r.NumConfig == num) {
        r.Opzioni = opzioni;
        return;
      }
    rows.push_back({modulo, num, opzioni});
  }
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
