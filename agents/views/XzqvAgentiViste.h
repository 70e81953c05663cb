#pragma once
// The registry of the agents module's view classes the menu dispatch opens.
//
// Every view stands on the framework's child-view bases (TFDBChild,
// TFDBTabChild, TFDBChildPars... in framework/views/) and is an MDI child of
// the main window that ApriFormScelta creates and shows; its global
// reference is kept here by class name and cleared when the view goes, so the
// next choice creates it again. The view classes register their constructor
// under their class name; a class registered under the same name later (a
// customisation, a test) is created in its place.

#include "erp/base/DMI_Base.Routines.h"

#include <QString>
#include <functional>

class TFDBChildBase;

// A print view on the framework's bases that takes the print choice's
// preview flag (the character after the first "_": "A" preview).
class TXzqvAgentiAnteprima {
 public:
  virtual ~TXzqvAgentiAnteprima() = default;
  virtual void InitForm(bool Anteprima) = 0;
};

// The constructor of a view class.
using TVistaDBCreator = std::function<TFDBChildBase*()>;
// Registers a view class (the last registration of a name wins).
void RegistraVistaAgentiDB(const QString& nomeClasse, TVistaDBCreator creator);
// Registers it only when the name has no class yet.
void RegistraVistaAgentiDBSeManca(const QString& nomeClasse, TVistaDBCreator creator);
// Forgets the registrations (tests); the module's own views register again
// at the next RegistraVisteAgentiStandard.
void AzzeraVisteAgenti();
// The module's own views, registered once (without replacing what a
// customisation registered first).
void RegistraVisteAgentiStandard();

// True when a class opens under the name.
bool VistaAgentiRegistrata(const QString& nomeClasse);
// The open view of a class (null when none is open).
TFormScelta* VistaAgentiApertaScelta(const QString& nomeClasse);
TFDBChildBase* VistaDBAgentiAperta(const QString& nomeClasse);

// Opens the view of a class with ApriFormScelta (view kind `modo`): a new view
// is created and shown, an open one comes to the front. False when the class
// has no constructor.
bool ApriVistaAgenti(const QString& nomeClasse, int modo);
