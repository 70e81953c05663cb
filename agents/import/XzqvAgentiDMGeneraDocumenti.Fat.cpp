// Steps of the kinds in this file.
#include "agents/import/XzqvAgentiDMGeneraDocumenti.h"

bool TFXzqvAgentiDMGeneraDocumenti::CompletaTestaFAT(TDataSet*, TDataSet*, QString& RifDoc, bool) {
  RifDoc.clear();
  return true;
}
bool TFXzqvAgentiDMGeneraDocumenti::ControllaTestaFAT(TDataSet*, bool) { return true; }
bool TFXzqvAgentiDMGeneraDocumenti::CompletaRigoFAT(TDataSet*, TDataSet*, bool) { return true; }
bool TFXzqvAgentiDMGeneraDocumenti::ControllaRigoFAT(TDataSet*, TDataSet*) { return true; }
bool TFXzqvAgentiDMGeneraDocumenti::AggiornaDatiTestaFAT(TDataSet*) { return true; }
bool TFXzqvAgentiDMGeneraDocumenti::AggiornaDatiRigheFAT(TDataSet*, TDataSet*) { return true; }
bool TFXzqvAgentiDMGeneraDocumenti::AggiornaDatiDettagliFAT(TDataSet*, TDataSet*, TDataSet*) { return true; }
