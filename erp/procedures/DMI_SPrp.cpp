#include "erp/procedures/DMI_SPrp.h"

#include "framework/data/XClientTable.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/data/XlkTable.h"

TDMISPrp* DMISPrp = nullptr;

TDMISPrp::TDMISPrp(QObject* owner) : TXProcedureModule(owner, QStringLiteral("DMISPrp")) {
  XSQLRiallinea = Statement("XSQLRiallinea");
  XSQLAggiorna = Statement("XSQLAggiorna");
  TRSPRDODLFasiSK = Client("TRSPRDODLFasiSK", "PRDODLFasiSK", "KODLSK = -1");
  XSQLTestSchedulato = Statement("XSQLTestSchedulato");
  XSQLTestModificato = Statement("XSQLTestModificato");
  XSQLLeggiODLSK = Statement("XSQLLeggiODLSK");
  SetDatabase(nullptr);
}

TDMISPrp::~TDMISPrp() {
  if (DMISPrp == this) DMISPrp = nullptr;
}

TDMISPrp* CreaDMISPrp(QObject* owner) {
  DMISPrp = XCreaDataModule<TDMISPrp>(QString::fromLatin1(kDMISPrpClassName), owner);
  return DMISPrp;
}
