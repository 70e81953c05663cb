// Steps of the kinds in this file.
#include "agents/import/XzqvAgentiDMGeneraDocumenti.h"

bool TFXzqvAgentiDMGeneraDocumenti::CompletaTestaDDT(TDataSet*, TDataSet*, QString& RifDoc, bool) {
  RifDoc.clear();
  return true;
}
bool TFXzqvAgentiDMGeneraDocumenti::ControllaTestaDDT(TDataSet*) { return true; }
bool TFXzqvAgentiDMGeneraDocumenti::CompletaRigoDDT(TDataSet*, TDataSet*, bool) { return true; }
bool TFXzqvAgentiDMGeneraDocumenti::ControllaRigoDDT(TDataSet*, TDataSet*) { return true; }
bool TFXzqvAgentiDMGeneraDocumenti::AggiornaDatiTestaDDT(TDataSet*) { return true; }
bool TFXzqvAgentiDMGeneraDocumenti::AggiornaDatiRigheDDT(TDataSet*, TDataSet*) { return true; }
bool TFXzqvAgentiDMGeneraDocumenti::AggiornaDatiDettagliDDT(TDataSet*, TDataSet*, TDataSet*) { return true; }
