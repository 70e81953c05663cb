/*
 * Defines the single UtenteCorrente object that the header declares extern.
 */
#include "framework/shell/XUtenteCorrente.h"

TUtenteCorrente UtenteCorrente;
