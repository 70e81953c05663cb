#pragma once
// TDMISOff: the supplier offers and the supplier orders generated from them.
// One instance for the program's life (CreaDMISOff, a subclass registered
// under "TDMISOff" is made instead), reached through the global DMISOff.
// Its operations take their slots as they are built: so far the offers
// following the orders made from them. No transaction of its own.

#include "erp/procedures/ProcedureModule.h"

class TDataSet;

class TDMISOff : public TXProcedureModule {
  Q_OBJECT
 public:
  explicit TDMISOff(QObject* owner = nullptr);
  ~TDMISOff() override;

  // --- virtual operations (the order generation's steps come before these
  // slots when they are built)
  // The offer row (KOffertaR of the order row DsDocR) follows it: TipoOp 2
  // adds the order row's quantity (type 12), 3 takes back QtaOld and
  // QtaSaldoOld; state and ordered amounts. Failures as information, false.
  virtual bool AggiornaRigoOfferta(int TipoOp, int TipoDoc, TDataSet* DsDocR, TDataSet* DsOffR, long double QtaOld,
                                   long double QtaSaldoOld);
  // The head state of offer KOffT from its rows (FlDefinito 0-2, types
  // carried into orders) by the purchase requests' rule.
  virtual bool AggiornaStatoTestaOfferta(int KOffT, TDataSet* DsOffT, bool FlDocOrigine);
  // The order row's details onto the offer details (type 14) they fulfil;
  // failures as a warning and false.
  virtual bool AggiornaDettaglioRigoOfferta(int TipoOp, int TipoDoc, TDataSet* DsOrdR, TDataSet* DsDocR,
                                            TDataSet* DsTDet);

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
