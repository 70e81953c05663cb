// Steps of the kinds in this file.
#include "agents/import/XzqvAgentiDMGeneraDocumenti.h"

bool TFXzqvAgentiDMGeneraDocumenti::CompletaTestaOFC(TDataSet*, TDataSet*, QString& RifDoc, bool) {
  RifDoc.clear();
  return true;
}
bool TFXzqvAgentiDMGeneraDocumenti::ControllaTestaOFC(TDataSet*) { return true; }
bool TFXzqvAgentiDMGeneraDocumenti::CompletaRigoOFC(TDataSet*, TDataSet*, bool) { return true; }
bool TFXzqvAgentiDMGeneraDocumenti::ControllaRigoOFC(TDataSet*, TDataSet*) { return true; }
bool TFXzqvAgentiDMGeneraDocumenti::AggiornaDatiTestaOFC(TDataSet*) { return true; }
bool TFXzqvAgentiDMGeneraDocumenti::AggiornaDatiRigheOFC(TDataSet*, TDataSet*) { return true; }
bool TFXzqvAgentiDMGeneraDocumenti::AggiornaDatiDettagliOFC(TDataSet*, TDataSet*, TDataSet*) { return true; }

bool TFXzqvAgentiDMGeneraDocumenti::CompletaTestaORC(TDataSet*, TDataSet*, QString& RifDoc, bool) {
  RifDoc.clear();
  return true;
}
bool TFXzqvAgentiDMGeneraDocumenti::ControllaTestaORC(TDataSet*) { return true; }
bool TFXzqvAgentiDMGeneraDocumenti::CompletaRigoORC(TDataSet*, TDataSet*, bool) { return true; }
bool TFXzqvAgentiDMGeneraDocumenti::ControllaRigoORC(TDataSet*, TDataSet*) { return true; }
bool TFXzqvAgentiDMGeneraDocumenti::AggiornaDatiTestaORC(TDataSet*) { return true; }
bool TFXzqvAgentiDMGeneraDocumenti::AggiornaDatiRigheORC(TDataSet*, TDataSet*) { return true; }
bool TFXzqvAgentiDMGeneraDocumenti::AggiornaDatiDettagliORC(TDataSet*, TDataSet*, TDataSet*) { return true; }
