/*
 * Builds the forecast module with its three lookup tables and holds it in the global DMISPRL:
 * CreaDMISPRL sets the pointer, and the destructor clears it only while it still points to the
 * module being destroyed.
 */
#include "erp/procedures/DMI_SPrl.h"

#include "framework/data/XClientTable.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/data/XlkTable.h"

TDMISPRL* DMISPRL = nullptr;

TDMISPRL::TDMISPRL(QObject* owner) : TXProcedureModule(owner, QStringLiteral("DMISPRL")) {
  lkCausaliPrevProd = Lookup("lkCausaliPrevProd", "CausaliPrevProd");
  lkPrevProduzTeste = Lookup("lkPrevProduzTeste", "PrevProduzTeste");
  lkProtPrevProd = Lookup("lkProtPrevProd", "ProtPrevProd");
  SetDatabase(nullptr);
}

TDMISPRL::~TDMISPRL() {
  if (DMISPRL == this) DMISPRL = nullptr;
}

TDMISPRL* CreaDMISPRL(QObject* owner) {
  DMISPRL = XCreaDataModule<TDMISPRL>(QString::fromLatin1(kDMISPRLClassName), owner);
  return DMISPRL;
}
