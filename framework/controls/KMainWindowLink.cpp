/*
 * Fills the main window's keys from the function-key table and installs the callbacks through
 * which window and field controls reach each other. The control events are assigned to shared
 * handlers, so linking another window replaces the previous link. The user settings are looked up
 * again at each refresh instead of being captured here.
 */
#include "framework/controls/KMainWindowLink.h"

#include "framework/controls/KDBCtrls.h"
#include "framework/controls/KTastiFunzione.h"
#include "framework/shell/MdiMainBase.h"
#include "framework/shell/kIMainFN.h"

void ApplicaImpostazioniUtenteControlli(const TIDatiINI& dati) {
  TipoRicercaDefault = dati.TipoRicerca;
  TipoFocusControlli = dati.TipoFocus;
  ColoreFocusControlli = QColor::fromRgb(ColoreRGB(dati.GetColoreFocus()));
  ColoreReadOnlyControlli = QColor::fromRgb(ColoreRGB(dati.GetColoreReadOnly()));
}

void CollegaControlliFinestraPrincipale(TFMDIMainBase& window) {
  TXMainWindowKeys& keys = window.Keys();
  keys.Precedente = SequenzaComando(6);
  keys.Successivo = SequenzaComando(7);
  // The print entry takes the bare key without modifiers, unlike its neighbours, which take a
  // whole key sequence.
  keys.Stampa = TastoFunzione(1).Tasto;
  keys.Ricerca = SequenzaComando(8);
  window.ApplicaTasti();

  // Only while the window is the process's main window: its controls are
  // destroyed after the window's own part, and tell it nothing then.
  TFMDIMainBase* w = &window;
  OnMostraKHint = [w](QObject* sender, const QString& testo) {
    if (MainWindowBase() == w) w->ShowKHint(sender, testo);
  };
  OnAbilitaRicercaManutenzione = [w](bool ricerca, bool manutenzione, bool aiuto, bool navigazione) {
    if (MainWindowBase() == w) w->AbilitaRicercaManutenzione(ricerca, manutenzione, aiuto, navigazione);
  };
  window.Hooks().EventiInterniControllo = [](QWidget* focused, int evento) { EventiInterniControllo(focused, evento); };
  window.Hooks().ApplicaImpostazioniControlli = [] {
    // Without a settings object the controls keep the values they have.
    if (const TIDatiINI* dati = IDatiINI()) ApplicaImpostazioniUtenteControlli(*dati);
  };
}
