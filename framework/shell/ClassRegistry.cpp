/*
 * Holds three independent substitution registries, for frames, dialogs and factory objects, behind
 * plain functions. Each is a function static built on first use, so a registration made while
 * other statics are still being initialised finds it ready.
 */
#include "framework/shell/ClassRegistry.h"

namespace {
TXClassRegistry<TXFrameClass>& Frames() {
  static TXClassRegistry<TXFrameClass> registry(QStringLiteral("Il Frame di nome '%1' è già stato registrato!"));
  return registry;
}
TXClassRegistry<TXDialogClass>& Dialogs() {
  static TXClassRegistry<TXDialogClass> registry(QStringLiteral("Il Dialogo di nome '%1' è già stato registrato!"));
  return registry;
}
TXClassRegistry<TXFactoryObjectClass>& Factory() {
  static TXClassRegistry<TXFactoryObjectClass> registry(
      QStringLiteral("La classe di nome '%1' è già stata registrata!"));
  return registry;
}
}  // namespace

void XRegisterFrameClass(const QString& name, const TXFrameClass& cls, bool replace, bool raise) {
  Frames().Register(name, cls, replace, raise);
}
// The lookup takes one step: with A replaced by B and B by C, asking for A gives B, not C.
TXFrameClass XGetFrameClass(const TXFrameClass& cls) { return Frames().Get(cls); }
void XClearFrameClasses() { Frames().Clear(); }

void XRegisterDlgClass(const QString& name, const TXDialogClass& cls, bool replace, bool raise) {
  Dialogs().Register(name, cls, replace, raise);
}
TXDialogClass XGetDlgClass(const TXDialogClass& cls) { return Dialogs().Get(cls); }
void XClearDlgClasses() { Dialogs().Clear(); }

void TXFactory::Register(const QString& name, const TXFactoryObjectClass& replacement, bool replace, bool raise) {
  Factory().Register(name, replacement, replace, raise);
}
// Clearing the registry affects later lookups; objects already created stay as they are.
TXFactoryObjectClass TXFactory::ClassFor(const TXFactoryObjectClass& cls) { return Factory().Get(cls); }
void TXFactory::Clear() { Factory().Clear(); }
