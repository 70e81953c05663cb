#pragma once
// TDMISOrf: the supplier orders: fulfilment, states, commercial users and suspension.
// One instance for the program's life (CreaDMISOrf, a subclass registered
// under "TDMISOrf" is made instead), reached through the global DMISOrf.
// Its operations take their slots as they are built.

#include "erp/procedures/ProcedureModule.h"

class TDMISOrf : public TXProcedureModule {
  Q_OBJECT
 public:
  explicit TDMISOrf(QObject* owner = nullptr);
  ~TDMISOrf() override;

  // --- components (created closed on the company connection)
  TXClientTable* tOrdiniForTeste = nullptr;
  TXlkTable* lkOrdiniForTeste = nullptr;
  TXlkTable* lkOrdiniForRighe = nullptr;
  TXlkTable* lkOrdiniForTot = nullptr;
  TXClientTable* TRSDettQtaDoc = nullptr;
  TXSQLDataSet* qAppo = nullptr;
  TXSQLDataSet* XSQLAggRigheNoEsp = nullptr;
  TXSQLDataSet* XSQLCheckUtente = nullptr;
  TXSQLDataSet* XSQLTestAddetti = nullptr;
  TXSQLDataSet* XSQLCercaUtenti = nullptr;
  TXSQLDataSet* XSQLAggiornaOrdinato = nullptr;
};

extern TDMISOrf* DMISOrf;

inline constexpr const char* kDMISOrfClassName = "TDMISOrf";

TDMISOrf* CreaDMISOrf(QObject* owner);
