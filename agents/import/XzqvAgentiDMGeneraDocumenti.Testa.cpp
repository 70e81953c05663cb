// Shared head steps: completion, check, packages and weights, totals.
#include "agents/import/XzqvAgentiDMGeneraDocumenti.h"

void TFXzqvAgentiDMGeneraDocumenti::CalcolaPesiVolumeRigo(int, TDataSet*, const QString&) {}
bool TFXzqvAgentiDMGeneraDocumenti::CompletaTestaBase(int, TDataSet*, bool, bool) { return true; }
bool TFXzqvAgentiDMGeneraDocumenti::ControllaTestaBase(int, TDataSet*) { return true; }
bool TFXzqvAgentiDMGeneraDocumenti::CalcolaTotaliTesta(int, TDataSet*) { return true; }
bool TFXzqvAgentiDMGeneraDocumenti::AssegnaAnaliticaRigo(int, TDataSet*, TDataSet*) { return true; }
bool TFXzqvAgentiDMGeneraDocumenti::EsistonoMatricole(int, int) { return false; }
