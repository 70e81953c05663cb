#pragma once
// TDMISOrf: the supplier orders: fulfilment, states, commercial users and suspension.
// One instance for the program's life (CreaDMISOrf, a subclass registered
// under "TDMISOrf" is made instead), reached through the global DMISOrf.
//
// The operations open no transaction: every write is in the caller's, which
// the caller rolls back when an operation answers false.

#include "erp/procedures/ProcedureModule.h"

class TDataSet;

class TDMISOrf : public TXProcedureModule {
  Q_OBJECT
 public:
  explicit TDMISOrf(QObject* owner = nullptr);
  ~TDMISOrf() override;

  // --- virtual operations, in slot order
  // The order row that the current fulfilling row of DsDocR names (TipoDoc
  // 0 delivery note, 1 invoice: KOrdineR; 2 order: KOrdineRigo): TipoOp 2
  // adds it, 3 takes back QtaOld and QtaSaldoOld; TipoEvasione 0 by
  // quantity (with the linked CONAI and WEEE rows), else by amount.
  // Failures as information, false.
  virtual bool AggiornaRigoOrdineFor(int TipoOp, int TipoDoc, int TipoEvasione, TDataSet* DsDocR, TDataSet* DsOrdR,
                                     long double QtaOld, long double QtaSaldoOld);
  // The head state of order KOrdT from its counted rows, the rows exported
  // nowhere, the residual totals, the documents hook and the commitments.
  virtual bool AggiornaStatoTestaOrdineFor(int KOrdT, TDataSet* DsOrdT, bool FlDocOrigine);
  // The fulfilling row's details (DsTDet) onto the order details they fulfil.
  virtual bool AggiornaDettaglioRigoOrdineFor(int TipoOp, int TipoDoc, TDataSet* DsOrdR, TDataSet* DsDocR,
                                              TDataSet* DsTDet);
  // No commercial user in use.
  virtual bool TestNessunUtenteComm();
  // Whether AIdUtente may approve orders of AIdUtenteOrd (non-zero: yes);
  // ImportoMin: AIdUtente's limit.
  virtual int CheckUtenteCommerciale(int AIdUtente, int AIdUtenteOrd, long double& ImportoMin);
  // 1 when an order of AIdUtenteOrd with that total, saved by the current
  // user, is to be suspended.
  virtual int SetSospensioneOrdine(int AIdUtenteOrd, long double ATotDoccumento);
  // Suspends the saved order head when SetSospensioneOrdine says so; never
  // lifts a suspension. Database errors reach the caller.
  virtual void AggiornaSospensioneSalvataggio(TDataSet* ADSTestaOrd);

  // --- components (created closed on the company connection)
  TXClientTable* tOrdiniForTeste = nullptr;
  TXlkTable* lkOrdiniForTeste = nullptr;
  TXlkTable* lkOrdiniForRighe = nullptr;
  TXlkTable* lkOrdiniForTot = nullptr;
  TXClientTable* TRSDettQtaDoc = nullptr;
  TXSQLDataSet* qAppo = nullptr;
  TXSQLDataSet* XSQLAggRigheNoEsp = nullptr;
  TXSQLDataSet* XSQLCheckUtente = nullptr;
  TXSQLDataSet* XSQLTestAddetti = nullptr;
  TXSQLDataSet* XSQLCercaUtenti = nullptr;
  TXSQLDataSet* XSQLAggiornaOrdinato = nullptr;
};

extern TDMISOrf* DMISOrf;

inline constexpr const char* kDMISOrfClassName = "TDMISOrf";

TDMISOrf* CreaDMISOrf(QObject* owner);
