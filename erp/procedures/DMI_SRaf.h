#pragma once
// TDMISRaf: the purchase requests: quantities, states, details, workflow and history.
// One instance for the program's life (CreaDMISRaf, a subclass registered
// under "TDMISRaf" is made instead), reached through the global DMISRaf.
//
// The operations keep a request in step with the supplier documents that
// fulfil it (10 delivery note, 11 invoice, 12 order, 14 quotation request;
// 15 is the request itself). They open no transaction: the caller's covers
// their writes and is rolled back when one answers false. Failures are shown
// as warnings and answered false.

#include <QDateTime>

#include "erp/procedures/ProcedureModule.h"

class TDataSet;

// The measure filter of CercaRDAdaEva.
struct TXParamMisureArt {
  bool FlFiltraMisure = false;
  int FlUmPSpecifico = 0;
  long double PesoSpecifico = 0;
  int FlUmMisure = 0;
  long double Larghezza = 0;
  long double Lunghezza = 0;
  long double Altezza = 0;
  long double Diametro = 0;
  long double Spessore = 0;
  long double ChiaveEsagonale = 0;
};
// Every field false or 0.
void AzzeraParamMisureArt(TXParamMisureArt& p);

class TDMISRaf : public TXProcedureModule {
  Q_OBJECT
 public:
  explicit TDMISRaf(QObject* owner = nullptr);
  ~TDMISRaf() override;

  // --- virtual operations, in slot order
  // The request row a supplier row fulfils (KRDARifR; KRDAR for type 15):
  // TipoOp 2 adds the row's quantities, 3 takes back QtaOld and QtaSaldoOld,
  // 1 changes none; then the state. An order row from an offer fulfils the
  // whole request. A request row type of class 2 gets only a state.
  virtual bool AggiornaRigoRichiesta(int TipoOp, int TipoDoc, TDataSet* DsDocR, TDataSet* DsRDAR, long double QtaOld,
                                     long double QtaSaldoOld);
  // The head state of request KRDAT from its counted rows; FlDocOrigine:
  // DsRDAT is the caller's head, current and in edit.
  virtual bool AggiornaStatoTestaRichiesta(int KRDAT, TDataSet* DsRDAT, bool FlDocOrigine);
  // The order row's details (DsTDet) carried onto the request details they
  // fulfil (TipoOp 0) or taken back (1); from an offer every detail of the
  // request row at once. DsOrdR holds the request rows.
  virtual bool AggiornaDettaglioRigoRichiesta(int TipoOp, int TipoDoc, TDataSet* DsOrdR, TDataSet* DsDocR,
                                              TDataSet* DsTDet);
  // The workflow state FlIter of the request row (DataAccettazione too for
  // a request set to 3 or 9).
  virtual bool AggiornaStatoRigo(int TipoDoc, int Stato, TDataSet* DsDocR, TDataSet* DsRDAR);
  // One history row of kind TipoOp for the request row; DsDocT (may be
  // null) is the supplier document's head.
  virtual bool GesCronologia(int TipoDoc, int TipoOp, TDataSet* DsDocR, TDataSet* DsRDAR, TDataSet* DsDocT);
  // The received quantity of the request row behind a delivery-note or
  // invoice row: TipoOp 2 adds, 3 takes back; FlIter 5 or 4; the history.
  virtual bool AggiornaQtaRicevutaDaOrd(int TipoDoc, int TipoOp, TDataSet* DsDocR, TDataSet* DsDocT);
  // The open quantity of the requests for a product (0 when none); a
  // database error reaches the caller.
  virtual long double CercaRDAdaEva(const QString& IdProgetto, const QString& IdProdotto, const QString& IdVariante,
                                    const QString& RifCommProd, const QDateTime& DataConsegnaDa,
                                    const QDateTime& DataConsegnaA, int FlGesCommProd,
                                    const TXParamMisureArt& ParamMisureArt);

  // --- components (created closed on the company connection)
  TXClientTable* TRSRDARighe = nullptr;
  TXClientTable* TRSDettQtaDoc = nullptr;
  TXClientTable* TRSRDACronologia = nullptr;
  TXlkTable* lkRDAUtentiAcq = nullptr;
  TXSQLDataSet* qCheckTMCron = nullptr;
  TXSQLDataSet* qCheckOrdFor = nullptr;
  TXSQLDataSet* qCheckRDO = nullptr;
  TXSQLDataSet* qCheckQta = nullptr;
  TXlkTable* lkRDATeste = nullptr;
  TXlkTable* lkRDACausali = nullptr;
  TXlkTable* lkRDAUtentiPrd = nullptr;
  TXlkTable* lkRDACausaliUtenti = nullptr;
  TXlkTable* lkRDATipiCronologia = nullptr;
};

extern TDMISRaf* DMISRaf;

inline constexpr const char* kDMISRafClassName = "TDMISRaf";

TDMISRaf* CreaDMISRaf(QObject* owner);
