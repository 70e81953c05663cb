// Shared row steps: completion from the article, check, amounts after the details.
#include "agents/import/XzqvAgentiDMGeneraDocumenti.h"

bool TFXzqvAgentiDMGeneraDocumenti::CompletaRigoBase(int, int, TDataSet*, TDataSet*, bool) { return true; }
bool TFXzqvAgentiDMGeneraDocumenti::ControllaRigoBase(int, int, TDataSet*, TDataSet*) { return true; }
bool TFXzqvAgentiDMGeneraDocumenti::AggiornaDatiDettagliBase(int, TDataSet*, TDataSet*, TDataSet*) { return true; }
bool TFXzqvAgentiDMGeneraDocumenti::AggiornaDatiRigheBase(int, TDataSet*, TDataSet*) { return true; }
