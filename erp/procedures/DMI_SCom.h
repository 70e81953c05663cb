#pragma once
// TDMISCom: the projects: codes, creation, assignment and valuation.
// One instance for the program's life (CreaDMISCom, a subclass registered
// under "TDMISCom" is made instead), reached through the global DMISCom.
// Its operations take their slots as they are built.

#include "erp/procedures/ProcedureModule.h"

class TDMISCom : public TXProcedureModule {
  Q_OBJECT
 public:
  explicit TDMISCom(QObject* owner = nullptr);
  ~TDMISCom() override;

  // --- components (created closed on the company connection)
  TXlkTable* LkTipiOperatore = nullptr;
  TXlkTable* LkOperatori = nullptr;
  TXlkTable* LkGruppiProgetti = nullptr;
  TXlkTable* LkStatiProgetto = nullptr;
  TXlkTable* LkTerminali = nullptr;
  TXlkTable* LkProgetti = nullptr;
  TXlkTable* LkMovManodoperaT = nullptr;
  TXlkTable* lkProtProgetti = nullptr;
  TXlkTable* LkEsistenzeProgetti = nullptr;
  TXlkTable* LkArticoliProgetti = nullptr;
  TXClientTable* TRSProgetti = nullptr;
  TXClientTable* TRSGruppiProgetti = nullptr;
  TXClientTable* TRSProtProgetti = nullptr;
  TXClientTable* TRSValoriProgetti = nullptr;
  TXClientTable* TRSValoriProgettiD = nullptr;
  TXClientTable* TRSPRDValoriSKProgettoT = nullptr;
  TXClientTable* TRSPRDValoriSKProgettoD = nullptr;
  TXSQLDataSet* XSQLTestEsisteProgetto = nullptr;
  TXSQLDataSet* XSQLCheckSKTecnica = nullptr;
  TXSQLDataSet* XSQLLeggiStrutturaCodice = nullptr;
  TXSQLDataSet* qTrovaPrezzoValDett = nullptr;
  TXSQLDataSet* qValidaCausMagaz = nullptr;
};

extern TDMISCom* DMISCom;

inline constexpr const char* kDMISComClassName = "TDMISCom";

TDMISCom* CreaDMISCom(QObject* owner);
