#pragma once
// TDMISPrb: the production procedures: work orders, production requests and planning, cycles and technical cards, deposit values.
// One instance for the program's life (CreaDMISPrb, a subclass registered
// under "TDMISPrb" is made instead), reached through the global DMISPrb.
// Its operations take their slots as they are built.

#include "erp/procedures/ProcedureModule.h"

class TDMISPrb : public TXProcedureModule {
  Q_OBJECT
 public:
  explicit TDMISPrb(QObject* owner = nullptr);
  ~TDMISPrb() override;

  // --- components (created closed on the company connection)
  TXlkTable* lkPRDRisorse = nullptr;
  TXlkTable* lkPRDCicli = nullptr;
  TXlkTable* lkSegnaposto = nullptr;
  TXlkTable* lkPRDCicliFasi = nullptr;
  TXlkTable* lkCLVFasi = nullptr;
  TXlkTable* lkPRDReparti = nullptr;
  TXlkTable* lkPRDOperatori = nullptr;
  TXlkTable* lkPRDArticoliSchedeT = nullptr;
  TXlkTable* lkPRDSchedaTecnicaT = nullptr;
  TXlkTable* lkPRDUnitaProd = nullptr;
  TXlkTable* lkPRDSchedaTecnicaD = nullptr;
  TXlkTable* lkPRDCausaliBP = nullptr;
  TXlkTable* lkPRDCalendari = nullptr;
  TXlkTable* lkPRDBPTeste = nullptr;
  TXlkTable* lkPRDRisorseGruppi = nullptr;
  TXlkTable* lkPRDODP = nullptr;
  TXlkTable* lkPRDTipiAttivita = nullptr;
  TXClientTable* TRSPRDLogOperazioni = nullptr;
  TXClientTable* TRSPRDRichieste = nullptr;
  TXClientTable* TRSPRDODLFasiRagg = nullptr;
  TXClientTable* TRSOrdiniT = nullptr;
  TXClientTable* TRSOrdiniR = nullptr;
  TXClientTable* TRSOrdiniTot = nullptr;
  TXClientTable* TRSRichiesteLav = nullptr;
  TXClientTable* TRSPRDODLFasi = nullptr;
  TXSQLDataSet* XSQLAppo = nullptr;
  TXSQLDataSet* XSQLAggStatoODP = nullptr;
  TXSQLDataSet* XSQLDuplicaAppo = nullptr;
  TXSQLDataSet* XSQLAggiorna = nullptr;
  TXSQLDataSet* XSQLLeggiMatricole = nullptr;
  TXSQLDataSet* XSQLLeggiOrdiniCLV = nullptr;
  TXSQLDataSet* XSQLAggiornaOT = nullptr;
  TXSQLDataSet* TRSQAppo = nullptr;

  // Tick counts in milliseconds: FFTick is the last use of the delivery-times cache.
  quint32 FTick = 0;
  quint32 FFTick = 0;
};

extern TDMISPrb* DMISPrb;

inline constexpr const char* kDMISPrbClassName = "TDMISPrb";

TDMISPrb* CreaDMISPrb(QObject* owner);
