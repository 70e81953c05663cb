#pragma once
// The base of the business data modules created on demand (the letters of
// intent, the document totals and generation engines) and the process-wide
// substitution list that maps a module class to the class built in its place.
// Nothing registers a substitute in this system, so every look-up answers the
// class it was given; a customer's subclass would register itself here.

#include "framework/shell/XDataModule.h"

class TXZT4DataModule : public TXDataModule {
  Q_OBJECT
 public:
  explicit TXZT4DataModule(QObject* owner = nullptr) : TXDataModule(owner) {}
};

// The class registered for the upper-cased name of `cls` (names compared
// without regard to case), or `cls` itself.
TXDataModuleClass GetClasseDataModule(const TXDataModuleClass& cls);
// Adds (or replaces) the substitute of a class name; an empty substitute
// removes the entry.
void RegistraClasseDataModule(const QString& className, const TXDataModuleClass& substitute);
