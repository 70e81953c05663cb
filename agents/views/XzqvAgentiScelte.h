#pragma once
// The agents module's menu choices: the dispatcher every choice of the
// program goes through (EseguiSceltaModulo) and the module's exported entry
// (EseguiScelta), which opens the view of a choice.
//
// Every choice passes the user's rights (SceltaAbilitata), also one that
// comes with the leading "_" of the agents tree: the "_" only says that the
// module is the four characters after it. A print choice is checked on its
// print code (its first 15 characters).

#include <QList>
#include <QString>
#include <functional>

class TFMDIMainBase;

// The choice numbers of the agents tree ("XZQV" + number).
bool IsSceltaAgenti(const QString& scelta);

// The destructive services of the tree, which need an administrator besides the right.
bool IsSceltaRiservataAmministratore(const QString& scelta);

// The code the rights are checked on: a print choice ("XZQVAGENTI...") its
// first 15 characters, any other the text before the first ";".
QString ChiaveAccessoScelta(const QString& scelta);

// One line of the module's choice table.
struct TSceltaAgenti {
  enum Azione {
    Apri,            // open the view class
    ApriGiriVisita,  // open it when visit rounds are managed, else the message
    Configurazione,  // the configuration editor, with no view open
    Servizio,        // an administrator's service (Servizio below)
    DaImplementare,  // an administrator's "Da Implementare"
    Stampa           // a print view, compared on the first 15 characters
  };
  QString scelta;
  Azione azione = Apri;
  QString classe;   // the view class (Apri, ApriGiriVisita, Stampa)
  QString caption;  // the view's caption
  int modo = 0;     // the view kind
};
// The table in its order.
const QList<TSceltaAgenti>& TabellaScelteAgenti();

// What the entry needs from outside the module's own views; a hook left empty
// means that line is not built yet (it matches nothing).
struct TSceltaAgentiHooks {
  // The configuration editor, modal.
  std::function<void()> ApriConfigurazioneApplicazione;
};
TSceltaAgentiHooks& SceltaAgentiHooks();

// Forgets that the first choice ran (the upgrade and the modules run again at
// the next choice; the import and agents modules already made are kept). For tests.
void AzzeraAvvioAgenti();

// The agents module's entry as C++: true when the module handled the choice
// (upper case, without "_"), false when it matched no line of the table.
bool EseguiSceltaAgenti(TFMDIMainBase* form, const QString& scelta);

// The entry the dispatcher calls (the exported one unless a test puts another).
using TEseguiSceltaEntry = std::function<bool(TFMDIMainBase* form, const QString& scelta)>;
void SetEseguiSceltaEntry(TEseguiSceltaEntry entry);

// Upper-cases module and choice; a choice beginning with "_" loses it and
// takes its first four characters as the module. The choice's access code
// (ChiaveAccessoScelta) must be enabled for the user (and, for a destructive
// service, the user an administrator), else "Accesso non consentito al
// programma!". An accepted choice is kept in the window's kUltimaScelta while
// it runs; a module other than "BNAV" goes to EseguiScelta, and a choice no
// module handled gives "Il modulo della scelta selezionata (<module>) non è
// presente!". A refused or unknown choice with no window open runs the
// window's MDIChildClose.
void EseguiSceltaModulo(TFMDIMainBase* form, const QString& Modulo, const QString& Scelta);
// A view's print: the agents' choice `radice` + "A" (preview) or "S" on the
// main window, when there is one.
void EseguiSceltaStampa(const QString& radice, bool Anteprima);

// The exported entry: the main window and the choice as UTF-8 text.
extern "C" bool EseguiScelta(TFMDIMainBase* AForm, const char* AScelta);
