/*
 * Registration and look-up both upper-case the class name before touching one shared map, so they
 * meet on the same key; the map is built on first use, whatever the static initialisation order.
 */
#include "erp/base/ZT4DataModule.h"

#include <map>

namespace {
std::map<QString, TXDataModuleClass>& SubstitutionList() {
  static std::map<QString, TXDataModuleClass> list;
  return list;
}
}  // namespace

TXDataModuleClass GetClasseDataModule(const TXDataModuleClass& cls) {
  const auto it = SubstitutionList().find(cls.name.toUpper());
  return it == SubstitutionList().end() ? cls : it->second;
}

void RegistraClasseDataModule(const QString& className, const TXDataModuleClass& substitute) {
  if (!substitute.valid()) {
    SubstitutionList().erase(className.toUpper());
    return;
  }
  SubstitutionList()[className.toUpper()] = substitute;
}
