/*
 * Keeps two process-wide stores: a table from upper-cased names to data-module classes, and a list
 * of live modules whose caches can be cleared together. XCreaDataModule joins the lookup, the
 * construction and the naming of a module. A registration affects only modules created after it.
 */
#include "framework/shell/XDataModule.h"

#include "framework/data/XErrors.h"

#include <QHash>
#include <algorithm>

namespace {
QHash<QString, TXDataModuleClass>& Registry() {
  static QHash<QString, TXDataModuleClass> registry;
  return registry;
}
}  // namespace

TXDataModule::TXDataModule(QObject* owner) : QObject(owner) {}

// Only the pointer is compared during removal, so a module that was never added can go through
// here too.
TXDataModule::~TXDataModule() { DatamoduleCache().Remove(this); }

void TXDataModule::ApplicaNameRuntime() {
  if (!nameRuntime_.isEmpty() && nameRuntime_.compare(objectName(), Qt::CaseInsensitive) != 0)
    setObjectName(nameRuntime_);
}

void XRegisterDMClass(const QString& name, const TXDataModuleClass& cls, bool replace, bool raise) {
  const QString key = name.toUpper();
  auto& registry = Registry();
  auto it = registry.find(key);
  if (it == registry.end()) {
    registry.insert(key, cls);
  } else if (replace) {
    it.value() = cls;
  } else if (raise) {
    throw XException(QStringLiteral("Il DataModule di nome '%1' è già stato registrato!").arg(name));
  }
}

// The lookup is a single step: a substitute that has its own replacement registered is not
// followed further.
TXDataModuleClass XGetDMClass(const TXDataModuleClass& cls) {
  auto& registry = Registry();
  auto it = registry.constFind(cls.name.toUpper());
  return it == registry.constEnd() ? cls : it.value();
}

void XClearDMClasses() { Registry().clear(); }

TXDataModule* XCreaDataModule(const TXDataModuleClass& cls, QObject* owner) {
  const TXDataModuleClass actual = XGetDMClass(cls);
  TXDataModule* module = actual.create(owner);
  // The default name comes from the requested class, not its substitute, less its first letter:
  // "TXClienti" gives "XClienti". It must precede ApplicaNameRuntime, which compares against it
  // and has the last word.
  if (module->objectName().isEmpty()) module->setObjectName(cls.name.mid(1));
  module->ApplicaNameRuntime();
  return module;
}

void TXDatamoduleCache::Add(TXDataModule* module) {
  if (module && std::find(list_.begin(), list_.end(), module) == list_.end()) list_.push_back(module);
}

void TXDatamoduleCache::Remove(TXDataModule* module) {
  list_.erase(std::remove(list_.begin(), list_.end(), module), list_.end());
}

void TXDatamoduleCache::ClearCache() {
  const auto modules = list_;  // a module may leave the list while clearing
  for (TXDataModule* m : modules) m->ClearCache();
}

TXDatamoduleCache& DatamoduleCache() {
  static TXDatamoduleCache cache;
  return cache;
}
