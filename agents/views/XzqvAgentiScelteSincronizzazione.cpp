/*
 * Creates the agents modules on demand and turns a menu choice into an open view or a service
 * call. The function-local statics own the modules, while the two globals only point at them.
 * PreparaModuliAgenti has to run before EseguiSceltaSincronizzazione, since the reservation reset
 * works through FXzqvAgentiDMConcetratore.
 */
#include "agents/views/XzqvAgentiScelteSincronizzazione.h"

#include "agents/replication/XzqvAgentiDMConcentratore.h"
#include "agents/replication/XzqvDMDBUpdate.h"
#include "agents/views/ViewsHelpers.h"
#include "agents/views/XzqvAgentiViewCreaConcentratore.h"
#include "agents/views/XzqvAgentiViewDispositiviIELog.h"
#include "agents/views/XzqvAgentiViewSincronizzazione.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/shell/KUTFunctions.h"

#include <memory>

TXzqvDMDBUpdate* XzqvDMDBUpdate = nullptr;
TFXzqvAgentiDMConcetratore* FXzqvAgentiDMConcetratore = nullptr;

namespace {

std::unique_ptr<TXzqvDMDBUpdate>& ModuloAggiornamento() {
  static std::unique_ptr<TXzqvDMDBUpdate> modulo;
  return modulo;
}
std::unique_ptr<TFXzqvAgentiDMConcetratore>& ModuloConcentratore() {
  static std::unique_ptr<TFXzqvAgentiDMConcetratore> modulo;
  return modulo;
}
bool& DittaAggiornata() {
  static bool aggiornata = false;
  return aggiornata;
}

}  // namespace

std::function<void()>& AggiornamentoDittaAgenti() {
  static std::function<void()> aggiorna = [] {
    XzqvDMDBUpdate->SetCartellaCustom(UtenteCorrente().Cartelle.Custom);
    XzqvDMDBUpdate->UpdateDBDitta();
  };
  return aggiorna;
}

void PreparaModuliAgenti() {
  if (!ModuloAggiornamento()) {
    ModuloAggiornamento() = std::make_unique<TXzqvDMDBUpdate>();
    XzqvDMDBUpdate = ModuloAggiornamento().get();
  }
  // The flag is set only after the upgrade returns. If the upgrade throws, the next call keeps the
  // module already made, tries the upgrade again and only then creates the concentrator.
  if (!DittaAggiornata()) {
    AggiornamentoDittaAgenti()();
    DittaAggiornata() = true;
  }
  if (!ModuloConcentratore()) {
    ModuloConcentratore() = std::make_unique<TFXzqvAgentiDMConcetratore>();
    FXzqvAgentiDMConcetratore = ModuloConcentratore().get();
  }
}

// A function put into AggiornamentoDittaAgenti stays in place; only the modules, their pointers
// and the flag go back to the start.
void RipristinaModuliAgenti() {
  ModuloAggiornamento().reset();
  ModuloConcentratore().reset();
  XzqvDMDBUpdate = nullptr;
  FXzqvAgentiDMConcetratore = nullptr;
  DittaAggiornata() = false;
}

bool EseguiSceltaSincronizzazione(TFMDIMainBase*, const QString& scelta, bool& gestita) {
  gestita = true;
  if (scelta == QLatin1String("XZQV0")) {
    ApriVista<TFXzqvAgentiViewSincronizzazione>(FXzqvAgentiViewSincronizzazione, taNessuno);
  } else if (scelta == QLatin1String("XZQV19")) {
    ApriVista<TFXzqvAgentiViewCreaConcentratore>(FXzqvAgentiViewCreaConcentratore, taNessuno);
  } else if (scelta == QLatin1String("XZQV22")) {
    // A refused reset still returns true: the choice is known, and gestita = false carries the
    // refusal.
    if (!UtenteCorrente().Admin) {
      gestita = false;
      return true;
    }
    FXzqvAgentiDMConcetratore->RipuliscePrenotazioni(DittaDi(nullptr), UtenteCorrente().Cartelle.Custom);
  } else if (scelta == QLatin1String("XZQV100")) {
    ApriVista<TFXzqvAgentiViewDispositiviIELog>(FXzqvAgentiViewDispositiviIELog, taNessuno);
  } else {
    // gestita is still true here, so the caller has to test the return value first.
    return false;
  }
  return true;
}
