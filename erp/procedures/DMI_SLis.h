#pragma once
// TDMISLis: the derived price lists realigned from their base or supplier list.
// One instance for the program's life (CreaDMISLis, a subclass registered
// under "TDMISLis" is made instead), reached through the global DMISLis.
// Its operations take their slots as they are built.

#include "erp/procedures/ProcedureModule.h"

class TDMISLis : public TXProcedureModule {
  Q_OBJECT
 public:
  explicit TDMISLis(QObject* owner = nullptr);
  ~TDMISLis() override;

  // --- components (created closed on the company connection)
  TXlkTable* tListiniD = nullptr;
  TXlkTable* lkContrattiT = nullptr;
  TXlkTable* lkListini = nullptr;
  TXSQLDataSet* XSQLEliminaLis = nullptr;
  TXSQLDataSet* XSQLSelDest = nullptr;
};

extern TDMISLis* DMISLis;

inline constexpr const char* kDMISLisClassName = "TDMISLis";

TDMISLis* CreaDMISLis(QObject* owner);
