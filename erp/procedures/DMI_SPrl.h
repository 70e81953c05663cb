#pragma once
// TDMISPRL: the production forecasts: their numbering.
// One instance for the program's life (CreaDMISPRL, a subclass registered
// under "TDMISPRL" is made instead), reached through the global DMISPRL.
// Its operations take their slots as they are built.

#include "erp/procedures/ProcedureModule.h"

class TDMISPRL : public TXProcedureModule {
  Q_OBJECT
 public:
  explicit TDMISPRL(QObject* owner = nullptr);
  ~TDMISPRL() override;

  // --- components (created closed on the company connection)
  TXlkTable* lkCausaliPrevProd = nullptr;
  TXlkTable* lkPrevProduzTeste = nullptr;
  TXlkTable* lkProtPrevProd = nullptr;
};

extern TDMISPRL* DMISPRL;

inline constexpr const char* kDMISPRLClassName = "TDMISPRL";

TDMISPRL* CreaDMISPRL(QObject* owner);
