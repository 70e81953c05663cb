// Barcode usability of a product, switched with its state.
#include "erp/base/DMI_BBas.h"
#include "erp/base/SqlRowReader.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XOwnTransaction.h"

using namespace sqlrows;

// Switches the usage flag of a product's barcodes in ArticoliCliFor and VMVariantiBC when its
// state enters or leaves 1. CheckBarcodeObsoleto turns the state change into a flag value and runs
// both updates inside one transaction. Its result tells only whether ArticoliCliFor rows were
// affected, so false can also follow a committed change to VMVariantiBC.
bool TDMIBbas::AggiornaBarcode(int AFlUtilizzo, const QString& AIdProdotto) {
  // One statement over the product's rows (the same as one per key).
  return Database()
             .ExecSQL(
                 QStringLiteral("UPDATE ArticoliCliFor SET FlUtilizzo = :FlUtilizzo WHERE IdProdotto = :IdProdotto"),
                 {{QStringLiteral("FlUtilizzo"), AFlUtilizzo}, {QStringLiteral("IdProdotto"), TextParam(AIdProdotto)}})
             .numRowsAffected() > 0;
}

void TDMIBbas::AggiornaBarcodeVM(int AFlUtilizzo, const QString& AIdProdotto) {
  Database().ExecSQL(
      QStringLiteral("UPDATE VMVariantiBC SET FlUtilizzo = :FlUtilizzo WHERE IdProdotto = :IdProdotto"),
      {{QStringLiteral("FlUtilizzo"), AFlUtilizzo}, {QStringLiteral("IdProdotto"), TextParam(AIdProdotto)}});
}

bool TDMIBbas::CheckBarcodeObsoleto(int AOldStato, int ANewStato, const QString& IdProdotto) {
  int utilizzo = -1;
  // Going from 0 to 1 gives flag 1 and going from 1 to 3 gives flag 0. A change such as 2 to 3
  // leaves -1, and nothing is written.
  if (ANewStato == 1 && AOldStato != 1)
    utilizzo = 1;
  else if (AOldStato == 1 && (ANewStato == 0 || ANewStato == 2 || ANewStato == 3))
    utilizzo = 0;
  if (utilizzo < 0) return false;
  // Both tables change together or neither.
  OwnTransaction tr(Database());
  const bool cambiato = AggiornaBarcode(utilizzo, IdProdotto);
  AggiornaBarcodeVM(utilizzo, IdProdotto);
  tr.Commit();
  return cambiato;
}
