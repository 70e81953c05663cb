#pragma once
// TDMISOff: the supplier offers and the supplier orders generated from them.
// One instance for the program's life (CreaDMISOff, a subclass registered
// under "TDMISOff" is made instead), reached through the global DMISOff.
// Its operations take their slots as they are built.

#include "erp/procedures/ProcedureModule.h"

class TDMISOff : public TXProcedureModule {
  Q_OBJECT
 public:
  explicit TDMISOff(QObject* owner = nullptr);
  ~TDMISOff() override;

  // --- components (created closed on the company connection)
  TXClientTable* TRSOrdiniTF = nullptr;
  TXClientTable* TRSOrdiniRF = nullptr;
  TXClientTable* TRSOrdiniTotF = nullptr;
  TXClientTable* TRSProtoDoc = nullptr;
  TXClientTable* TRSOfferteForTeste = nullptr;
  TXClientTable* TRSOfferteForRighe = nullptr;
  TXClientTable* TRSRDATeste = nullptr;
  TXClientTable* TRSRDARighe = nullptr;
  TXClientTable* TRSDettQtaDoc = nullptr;
  TXlkTable* lkOfferteForTeste = nullptr;
  TXSQLDataSet* qAppo = nullptr;
  TXSQLDataSet* TRSQAppo = nullptr;
  TXSQLDataSet* qRigheGen = nullptr;
  TXSQLDataSet* qSelRighe = nullptr;
  TXSQLDataSet* cdsCPConaiDatiDoc = nullptr;
  TXSQLDataSet* cdsRAEDatiDoc = nullptr;
  TXlkTable* lkFornitoriProvv = nullptr;
  TXlkTable* lkCausaliOffFor = nullptr;
  TXlkTable* lkRichiesteTestiNote = nullptr;
  TXlkTable* lkRichiesteCauseAnn = nullptr;
  TXlkTable* lkvFornitoriOff = nullptr;
};

extern TDMISOff* DMISOff;

inline constexpr const char* kDMISOffClassName = "TDMISOff";

TDMISOff* CreaDMISOff(QObject* owner);
