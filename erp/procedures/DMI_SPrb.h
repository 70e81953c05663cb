#pragma once
// TDMISPrb: the production procedures: work orders, production requests and planning, cycles and technical cards, deposit values.
// One instance for the program's life (CreaDMISPrb, a subclass registered
// under "TDMISPrb" is made instead), reached through the global DMISPrb.
// Its operations take their slots as they are built.

#include "erp/procedures/DatiVersamenti.h"
#include "erp/procedures/ProcedureModule.h"

#include <QDateTime>

class TDataSet;
class TXCustomClientDataSet;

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

  // --- deposit values (erp/procedures/DMI_SPrb.Versamenti.cpp)
  // True when more than one resource has valued events on the movement.
  virtual bool CheckMultiRisorsa(int KMovBM);
  // Values the deposit of the current record of dsVersamento: the times and
  // costs of its resources and operators, the flat rate and the setup cost.
  // False only when its work order does not exist.
  virtual bool CalcolaValoriVersamento(TDataSet* dsVersamento, TDatiVersamentiVal& DatiVersamentiVal);
  // Refills the caller's dataset with the deposits the closed events without
  // quantity and without movement would make, valued as deposits; aWHERE is
  // a condition of the calling program added to both reads of the events.
  virtual void SimulaVersamentoNoQta(const QDateTime& DataElab, TXCustomClientDataSet* dsVersamentoSim,
                                     const QString& aWHERE);
  // The operators' value of the movement by the hourly cost bands, rounded to
  // the value decimals; 0 when one of the events lasts more than a day.
  virtual long double CalcolaValoreOperatoriOrario(const QString& IdOperatore, int KMovimentiBM);

  TXSQLDataSet* qContaRisorseV = ComponenteVersamenti("qContaRisorseV");
  TXSQLDataSet* qContaOperatori = ComponenteVersamenti("qContaOperatori");
  TXSQLDataSet* XSQLODLFasi = ComponenteVersamenti("XSQLODLFasi");
  TXSQLDataSet* XSQLLeggiCiclo = ComponenteVersamenti("XSQLLeggiCiclo");
  TXSQLDataSet* qLeggiEventi = ComponenteVersamenti("qLeggiEventi");
  TXSQLDataSet* qLeggiEventiNoQta = ComponenteVersamenti("qLeggiEventiNoQta");  // its text is the template
  TXSQLDataSet* qContaOperatoriNoQta = ComponenteVersamenti("qContaOperatoriNoQta");
  TXSQLDataSet* XSQLCkEvPiuGiorni = ComponenteVersamenti("XSQLCkEvPiuGiorni");
  // One statement of the deposit values with its fixed SQL.
  TXSQLDataSet* ComponenteVersamenti(const char* name);
  // --- end of deposit values
};

extern TDMISPrb* DMISPrb;

inline constexpr const char* kDMISPrbClassName = "TDMISPrb";

TDMISPrb* CreaDMISPrb(QObject* owner);
