#pragma once
// TDMISLpr: the pick-list progressives.
// One instance for the program's life (CreaDMISLpr, a subclass registered
// under "TDMISLpr" is made instead), reached through the global DMISLpr.
// Its operations take their slots as they are built.

#include "erp/procedures/ProcedureModule.h"

class TDMISLpr : public TXProcedureModule {
  Q_OBJECT
 public:
  explicit TDMISLpr(QObject* owner = nullptr);
  ~TDMISLpr() override;

  // --- components (created closed on the company connection)
  TXlkTable* lkCausaliPrelievi = nullptr;
  TXlkTable* lkPrelieviT = nullptr;
  TXlkTable* lkLPRProgressivi = nullptr;
  TXSQLDataSet* qDettRigo = nullptr;
  TXSQLDataSet* XSQLTestProd = nullptr;
};

extern TDMISLpr* DMISLpr;

inline constexpr const char* kDMISLprClassName = "TDMISLpr";

TDMISLpr* CreaDMISLpr(QObject* owner);
