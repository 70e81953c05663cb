// The engine's own driver. Base body: nothing to generate.
#include "agents/import/XzqvAgentiDMGeneraDocumenti.h"

bool TFXzqvAgentiDMGeneraDocumenti::ElaboraDocumenti(TDataSet*, TDataSet*, TDataSet*) { return true; }
