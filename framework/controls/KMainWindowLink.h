#pragma once
// How the main window and the field controls meet: the window's record keys
// from the function-key table, the controls' two events to the window's
// handlers (key hint, search/maintenance buttons), the window's search and
// maintenance buttons to the focused control, and the user's search and
// focus settings copied into the controls at every refresh.

class TFMDIMainBase;
class TIDatiINI;

void CollegaControlliFinestraPrincipale(TFMDIMainBase& window);

// The user's search mode, focus mode and colours into the controls' settings.
void ApplicaImpostazioniUtenteControlli(const TIDatiINI& dati);
