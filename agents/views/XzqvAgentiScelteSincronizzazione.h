#pragma once
// The agents choices of the synchronisation and its services, and what
// every agents choice needs first.
//
//   "XZQV0"   TFXzqvAgentiViewSincronizzazione ("Sincronizzazione Dati")
//   "XZQV19"  TFXzqvAgentiViewCreaConcentratore ("Creazione database Concentratore")
//   "XZQV22"  the reservation reset (administrators only)
//   "XZQV100" TFXzqvAgentiViewDispositiviIELog ("Analisi Log Import / Export")

#include <QString>
#include <functional>

class TFMDIMainBase;
class TFXzqvAgentiDMConcetratore;
class TXzqvDMDBUpdate;

// Before the first agents choice of a run: the schema-upgrade module, whose
// company upgrade runs once (done only once it succeeded), and the
// concentrator module. Both live until the program ends.
void PreparaModuliAgenti();
extern TXzqvDMDBUpdate* XzqvDMDBUpdate;
extern TFXzqvAgentiDMConcetratore* FXzqvAgentiDMConcetratore;
// The company upgrade the first choice runs (the module's UpdateDBDitta unless replaced).
std::function<void()>& AggiornamentoDittaAgenti();
// Back to a run that made no choice yet (tests).
void RipristinaModuliAgenti();

// One of the four choices (upper case, without "_"): true when it is one
// of them, with `gestita` the entry's answer (a non-administrator's reset
// matches nothing).
bool EseguiSceltaSincronizzazione(TFMDIMainBase* form, const QString& scelta, bool& gestita);
