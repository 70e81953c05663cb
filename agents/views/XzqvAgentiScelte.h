#pragma once
// The agents module's menu choices: the dispatcher every choice of the
// program goes through (EseguiSceltaModulo) and the module's exported entry
// (EseguiScelta), which opens the view of a choice.
//
// Every choice passes the user's rights (SceltaAbilitata), also one that
// comes with the leading "_" of the agents tree: the "_" only says that the
// module is the four characters after it.

#include <QString>
#include <functional>

class TFMDIMainBase;

// The choice numbers of the agents tree ("XZQV" + number).
bool IsSceltaAgenti(const QString& scelta);

// The destructive services of the tree, which need an administrator besides the right.
bool IsSceltaRiservataAmministratore(const QString& scelta);

// The agents module's entry as C++: true when the module handled the choice
// (upper case, without "_"). The views of the choices come later: a choice
// of the agents tree is accepted and opens nothing yet; any other answers false.
bool EseguiSceltaAgenti(TFMDIMainBase* form, const QString& scelta);

// The entry the dispatcher calls (the exported one unless a test puts another).
using TEseguiSceltaEntry = std::function<bool(TFMDIMainBase* form, const QString& scelta)>;
void SetEseguiSceltaEntry(TEseguiSceltaEntry entry);

// Upper-cases module and choice; a choice beginning with "_" loses it and
// takes its first four characters as the module. The choice up to the first
// ";" must be enabled for the user (and, for a destructive service, the user
// an administrator), else "Accesso non consentito al programma!". An accepted choice is kept in the window's kUltimaScelta while
// it runs; a module other than "BNAV" goes to EseguiScelta, and a choice no
// module handled gives "Il modulo della scelta selezionata (<module>) non è
// presente!". A refused or unknown choice with no window open runs the
// window's MDIChildClose.
void EseguiSceltaModulo(TFMDIMainBase* form, const QString& Modulo, const QString& Scelta);

// The exported entry: the main window and the choice as UTF-8 text.
extern "C" bool EseguiScelta(TFMDIMainBase* AForm, const char* AScelta);
