#pragma once
// TDMISRaf: the purchase requests: quantities, states, details, workflow and history.
// One instance for the program's life (CreaDMISRaf, a subclass registered
// under "TDMISRaf" is made instead), reached through the global DMISRaf.
// Its operations take their slots as they are built.

#include "erp/procedures/ProcedureModule.h"

class TDMISRaf : public TXProcedureModule {
  Q_OBJECT
 public:
  explicit TDMISRaf(QObject* owner = nullptr);
  ~TDMISRaf() override;

  // --- components (created closed on the company connection)
  TXClientTable* TRSRDARighe = nullptr;
  TXClientTable* TRSDettQtaDoc = nullptr;
  TXClientTable* TRSRDACronologia = nullptr;
  TXlkTable* lkRDAUtentiAcq = nullptr;
  TXSQLDataSet* qCheckTMCron = nullptr;
  TXSQLDataSet* qCheckOrdFor = nullptr;
  TXSQLDataSet* qCheckRDO = nullptr;
  TXSQLDataSet* qCheckQta = nullptr;
  TXlkTable* lkRDATeste = nullptr;
  TXlkTable* lkRDACausali = nullptr;
  TXlkTable* lkRDAUtentiPrd = nullptr;
  TXlkTable* lkRDACausaliUtenti = nullptr;
  TXlkTable* lkRDATipiCronologia = nullptr;
};

extern TDMISRaf* DMISRaf;

inline constexpr const char* kDMISRafClassName = "TDMISRaf";

TDMISRaf* CreaDMISRaf(QObject* owner);
