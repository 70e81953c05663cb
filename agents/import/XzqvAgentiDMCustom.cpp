/*
 * Both default hooks ignore their arguments and answer true, while CreaDMCustom turns a null
 * result of the registry into an exception, so its callers need not test the pointer they get.
 */
#include "agents/import/XzqvAgentiDMCustom.h"

#include "framework/data/XErrors.h"

TFXzqvAgentiDMCustom::TFXzqvAgentiDMCustom(QObject* owner) : TXDataModule(owner) {
  setObjectName(QStringLiteral("FXzqvAgentiDMCustom"));
}

TFXzqvAgentiDMCustom::~TFXzqvAgentiDMCustom() = default;

bool TFXzqvAgentiDMCustom::PrimaDi_CompletaRigo(int, TDataSet*, TDataSet*) { return true; }

bool TFXzqvAgentiDMCustom::PrimaDi_PostRigo(int, TDataSet*, TDataSet*) { return true; }

TFXzqvAgentiDMCustom* CreaDMCustom(QObject* owner) {
  auto* m = XCreaDataModule<TFXzqvAgentiDMCustom>(TFXzqvAgentiDMCustom::kNomeClasse, owner);
  if (!m) throw XException(QStringLiteral("Impossibile creare il modulo di personalizzazione dell'importazione!"));
  return m;
}
