#pragma once
// Business data modules and their class substitution. A data module is a
// QObject owned by its creator (Qt parent/child). Modules are never named by
// their C++ type at a creation site: the site asks the registry for the class
// registered under the module's upper-cased class name, so a subclass can take
// the base module's place without touching the code that creates it.

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class TXDataModule : public QObject {
  Q_OBJECT
 public:
  explicit TXDataModule(QObject* owner = nullptr);
  ~TXDataModule() override;

  // The run-time name: when set and different (without regard to case) from
  // the object name, the module takes it once constructed (ApplicaNameRuntime).
  QString NameRuntime() const { return nameRuntime_; }
  void SetNameRuntime(const QString& name) { nameRuntime_ = name; }
  void ApplicaNameRuntime();

  // Modules with caches clear them here; the base has none.
  virtual void ClearCache() {}

 private:
  QString nameRuntime_;
};

// A data-module "class": its name and its virtual constructor.
struct TXDataModuleClass {
  QString name;
  std::function<TXDataModule*(QObject* owner)> create;
  bool valid() const { return !name.isEmpty() && static_cast<bool>(create); }
};

// The class of T, for registering it or asking for its substitute.
template <class T>
TXDataModuleClass DataModuleClassOf(const QString& className) {
  return {className, [](QObject* owner) -> TXDataModule* { return new T(owner); }};
}

// Registers `cls` under the upper-cased `name`. An existing name takes the new
// class when `replace`; otherwise, when `raise`, raises "Il DataModule di nome
// '<name>' è già stato registrato!"; otherwise nothing changes.
void XRegisterDMClass(const QString& name, const TXDataModuleClass& cls, bool replace, bool raise);

// The class registered under the upper-cased name of `cls`, or `cls` itself.
TXDataModuleClass XGetDMClass(const TXDataModuleClass& cls);

// Removes every registration (tests and program shut-down).
void XClearDMClasses();

// Creates the module through the registry and applies its run-time name.
TXDataModule* XCreaDataModule(const TXDataModuleClass& cls, QObject* owner);

// Typed convenience: the created module as T (the registered class must derive
// from T); null when it does not.
template <class T>
T* XCreaDataModule(const QString& className, QObject* owner) {
  TXDataModule* m = XCreaDataModule(DataModuleClassOf<T>(className), owner);
  if (T* typed = dynamic_cast<T*>(m)) return typed;
  delete m;
  return nullptr;
}

// The process-wide list of modules whose caches the company initialisation
// clears. A module removes itself when destroyed.
class TXDatamoduleCache {
 public:
  void Add(TXDataModule* module);
  void Remove(TXDataModule* module);
  void ClearCache();
  const std::vector<TXDataModule*>& Modules() const { return list_; }

 private:
  std::vector<TXDataModule*> list_;
};
TXDatamoduleCache& DatamoduleCache();
