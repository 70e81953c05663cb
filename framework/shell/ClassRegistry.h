#pragma once
// Class substitution for frames, dialogs and factory objects, of the same kind
// as the data-module registry (XDataModule.h): a "class" is its name and its
// constructor; a registry maps the upper-cased class name to the class that is
// created in its place. Every creation site asks its registry first, so a
// subclass takes the framework class's place without touching the site.
// Nothing in the system registers frames, dialogs or factory objects; the
// register operations are there for customisations and tests.

#include <QDialog>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>

#include "framework/data/XErrors.h"

template <class Base, class... Args>
struct TXClassOf {
  QString name;
  std::function<Base*(Args...)> create;
  bool valid() const { return !name.isEmpty() && static_cast<bool>(create); }
};

// One registry: upper-cased name to class. `duplicateMessage` has "%1" for
// the name as passed.
template <class Class>
class TXClassRegistry {
 public:
  explicit TXClassRegistry(QString duplicateMessage) : duplicateMessage_(std::move(duplicateMessage)) {}

  // A new name is added; an existing one takes the new class when `replace`;
  // otherwise raises when `raise`; otherwise nothing changes.
  void Register(const QString& name, const Class& cls, bool replace, bool raise) {
    const QString key = name.toUpper();
    auto it = map_.find(key);
    if (it == map_.end())
      map_.insert(key, cls);
    else if (replace)
      it.value() = cls;
    else if (raise)
      throw XException(duplicateMessage_.arg(name));
  }
  // The class registered under the upper-cased name of `cls`, or `cls` itself.
  Class Get(const Class& cls) const {
    auto it = map_.constFind(cls.name.toUpper());
    return it == map_.constEnd() ? cls : it.value();
  }
  void Clear() { map_.clear(); }
  int Count() const { return static_cast<int>(map_.size()); }

 private:
  QString duplicateMessage_;
  QHash<QString, Class> map_;
};

// Frames ------------------------------------------------------------------
class TXFrame;
using TXFrameClass = TXClassOf<TXFrame, QWidget*>;

template <class T>
TXFrameClass FrameClassOf(const QString& className) {
  return {className, [](QWidget* parent) -> TXFrame* { return new T(parent); }};
}
void XRegisterFrameClass(const QString& name, const TXFrameClass& cls, bool replace, bool raise);
TXFrameClass XGetFrameClass(const TXFrameClass& cls);
void XClearFrameClasses();

// Dialogs -----------------------------------------------------------------
using TXDialogClass = TXClassOf<QDialog, QWidget*>;

template <class T>
TXDialogClass DialogClassOf(const QString& className) {
  return {className, [](QWidget* owner) -> QDialog* { return new T(owner); }};
}
void XRegisterDlgClass(const QString& name, const TXDialogClass& cls, bool replace, bool raise);
TXDialogClass XGetDlgClass(const TXDialogClass& cls);
void XClearDlgClasses();

// Creates the dialog through the registry, typed; raises when the registered
// class is not a T.
template <class T>
T* XCreaDialogo(const QString& className, QWidget* owner) {
  QDialog* d = XGetDlgClass(DialogClassOf<T>(className)).create(owner);
  if (T* typed = qobject_cast<T*>(d)) return typed;
  delete d;
  throw XException(QStringLiteral("La classe registrata al posto di '%1' non ne deriva.").arg(className));
}

// Factory objects -----------------------------------------------------------
// The base of objects created through the factory (plain objects, not QObjects).
class TXFactoryObject {
 public:
  TXFactoryObject() = default;
  virtual ~TXFactoryObject() = default;
};
using TXFactoryObjectClass = TXClassOf<TXFactoryObject>;

template <class T>
TXFactoryObjectClass FactoryClassOf(const QString& className) {
  return {className, []() -> TXFactoryObject* { return new T(); }};
}

// The factory dictionary: a class to the class created in its place.
class TXFactory {
 public:
  static void Register(const QString& name, const TXFactoryObjectClass& replacement, bool replace, bool raise);
  static TXFactoryObjectClass ClassFor(const TXFactoryObjectClass& cls);
  static void Clear();
};

// The factory creation of a class: the registered substitute, or the class.
template <class T>
std::unique_ptr<T> XFactoryCreate(const QString& className) {
  std::unique_ptr<TXFactoryObject> o(TXFactory::ClassFor(FactoryClassOf<T>(className)).create());
  if (T* typed = dynamic_cast<T*>(o.get())) {
    o.release();
    return std::unique_ptr<T>(typed);
  }
  throw XException(QStringLiteral("La classe registrata al posto di '%1' non ne deriva.").arg(className));
}
