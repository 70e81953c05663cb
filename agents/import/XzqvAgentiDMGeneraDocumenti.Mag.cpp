// The stock-movement steps (kind 99). Base bodies: the movement goes on.
#include "agents/import/XzqvAgentiDMGeneraDocumenti.h"

bool TFXzqvAgentiDMGeneraDocumenti::CompletaTestaMAG(TDataSet*, TDataSet*, QString& RifDoc, bool) {
  RifDoc.clear();
  return true;
}
bool TFXzqvAgentiDMGeneraDocumenti::ControllaTestaMAG(TDataSet*) { return true; }
bool TFXzqvAgentiDMGeneraDocumenti::CompletaRigoMAG(TDataSet*, TDataSet*) { return true; }
bool TFXzqvAgentiDMGeneraDocumenti::ControllaRigoMAG(TDataSet*, TDataSet*) { return true; }
bool TFXzqvAgentiDMGeneraDocumenti::AggiornaDatiTestaMAG(TDataSet*) { return true; }
bool TFXzqvAgentiDMGeneraDocumenti::AggiornaDatiRigheMAG(TDataSet*, TDataSet*) { return true; }
bool TFXzqvAgentiDMGeneraDocumenti::AggiornaDatiDettagliMAG(TDataSet*, TDataSet*, TDataSet*) { return true; }
