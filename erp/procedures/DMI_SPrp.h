#pragma once
// TDMISPrp: the production scheduling: realignment of the scheduled activities, Gantt configuration.
// One instance for the program's life (CreaDMISPrp, a subclass registered
// under "TDMISPrp" is made instead), reached through the global DMISPrp.
// Its operations take their slots as they are built.

#include "erp/procedures/ProcedureModule.h"

class TDMISPrp : public TXProcedureModule {
  Q_OBJECT
 public:
  explicit TDMISPrp(QObject* owner = nullptr);
  ~TDMISPrp() override;

  // --- components (created closed on the company connection)
  TXSQLDataSet* XSQLRiallinea = nullptr;
  TXSQLDataSet* XSQLAggiorna = nullptr;
  TXClientTable* TRSPRDODLFasiSK = nullptr;
  TXSQLDataSet* XSQLTestSchedulato = nullptr;
  TXSQLDataSet* XSQLTestModificato = nullptr;
  TXSQLDataSet* XSQLLeggiODLSK = nullptr;
};

extern TDMISPrp* DMISPrp;

inline constexpr const char* kDMISPrpClassName = "TDMISPrp";

TDMISPrp* CreaDMISPrp(QObject* owner);
