#pragma once
// TDMISPar: the fee notes: the progress of their rows and heads.
// One instance for the program's life (CreaDMISPar, a subclass registered
// under "TDMISPar" is made instead), reached through the global DMISPar.
// Its operations take their slots as they are built.

#include "erp/procedures/ProcedureModule.h"

class TDMISPar : public TXProcedureModule {
  Q_OBJECT
 public:
  explicit TDMISPar(QObject* owner = nullptr);
  ~TDMISPar() override;

  // --- components (created closed on the company connection)
  TXlkTable* lkPACausaliParcelleCli = nullptr;
  TXlkTable* lkAliquoteIVA = nullptr;
  TXlkTable* lkTipiPrestazioni = nullptr;
  TXlkTable* lkCollaboratori = nullptr;
  TXlkTable* lkPAParcelleTeste = nullptr;
  TXSQLDataSet* qAppoDef = nullptr;
  TXSQLDataSet* qFunzioni = nullptr;
  TXClientTable* tPAParcelleTeste = nullptr;
};

extern TDMISPar* DMISPar;

inline constexpr const char* kDMISParClassName = "TDMISPar";

TDMISPar* CreaDMISPar(QObject* owner);
