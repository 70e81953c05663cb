/*
 * Builds the fee-note data module with its lookups, statements and client table, and keeps the
 * global pointer DMISPar in step with the life of the instance it points to.
 */
#include "erp/procedures/DMI_SPar.h"

#include "framework/data/XClientTable.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/data/XlkTable.h"

TDMISPar* DMISPar = nullptr;

TDMISPar::TDMISPar(QObject* owner) : TXProcedureModule(owner, QStringLiteral("DMISPar")) {
  lkPACausaliParcelleCli = Lookup("lkPACausaliParcelleCli", "PACausaliParcelleProforma");
  lkAliquoteIVA = Lookup("lkAliquoteIVA", "AliquoteIVA");
  lkTipiPrestazioni = Lookup("lkTipiPrestazioni", "PATipiPrestazioni");
  lkCollaboratori = Lookup("lkCollaboratori", "Operatori");
  lkPAParcelleTeste = Lookup("lkPAParcelleTeste", "PAParcelleTeste", false);
  qAppoDef = Statement("qAppoDef");
  qFunzioni = Statement("qFunzioni");
  tPAParcelleTeste = Client("tPAParcelleTeste", "PAParcelleTeste", "KParcellaT = -1");
  SetDatabase(nullptr);
}

TDMISPar::~TDMISPar() {
  // Clears the global only when it points to this instance, so destroying another one leaves the
  // current module reachable.
  if (DMISPar == this) DMISPar = nullptr;
}

TDMISPar* CreaDMISPar(QObject* owner) {
  DMISPar = XCreaDataModule<TDMISPar>(QString::fromLatin1(kDMISParClassName), owner);
  return DMISPar;
}
