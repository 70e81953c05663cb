// The enabling of the serial entry of a document row.
#include <cmath>

#include "erp/base/TipiRigoDoc.h"
#include "erp/base/VatTables.h"
#include "erp/stock/DMI_BMat.h"
#include "erp/stock/RigheDoc.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XDataSetBase.h"

// Each test can only close the entry; true is what remains. A row still in edit or insert is
// refused before the configuration is read.
bool TDMIBMat::AttivaPulsanteMatricola(int FlTipoDocumento, int TipoRigo, TDataSet* dsRigo, DayNumber DataDoc) {
  if (!dsRigo) return false;
  if (dsRigo->State() == dsEdit || dsRigo->State() == dsInsert) return false;
  const TXZT4ConfigSMAT01* smat = ConfigStore().GetSMAT01();
  // Whole days are compared: a start of 100.5 and a document of 100.2 both give 100, so the first
  // day passes.
  if (std::floor(smat->DataInizioGestione()) > std::floor(DataDoc)) return false;
  // A TipoRigo of 0 or less skips the row type checks.
  if (TipoRigo > 0) {
    const TTipoRigoDoc* tipo = TrovaTipoRigoDoc(FlTipoDocumento, QString(), TipoRigo);
    if (!tipo || tipo->FlClasseRigo == 2 || !tipo->FlProdotto || tipo->FlVociRecSpesa || !tipo->FlTrattaQta)
      return false;
  }
  const bool dichiarazione =
      FlTipoDocumento == 23 || FlTipoDocumento == 32 || FlTipoDocumento == 33 || FlTipoDocumento == 96;
  if (smat->FlAssegnaMatPrdUF() && dichiarazione && dsRigo->Active()) {
    std::unique_ptr<TXRigheDoc> rigo = CreaRigheDoc();
    rigo->Campi->SetDatabase(&Database());
    rigo->Campi->SetByDataSet(FlTipoDocumento, nullptr, dsRigo, nullptr);
    // With a phase set, only the last one may take serials.
    if (!rigo->Campi->IdFase.isEmpty() && !rigo->Campi->FlUltimaFase) return false;
  }
  return true;
}
