#pragma once
// TDMISOrc: the customer-order rules module. One instance for the program's
// life, made through the data-module registry (CreaDMISOrc, a subclass
// registered under "TDMISOrc" is made instead) and reached through the
// global DMISOrc. Its datasets are here; the order state updates take their
// slots when they are built. The generation engine reads the order heads
// (lkOrdiniCliTeste by "Anno;Serie;Numero") to refuse a duplicate number.

#include "framework/shell/XDataModule.h"

#include <QString>

class TDataSet;
class TXClientTable;
class TXDatabase;
class TXlkTable;

class TDMISOrc : public TXDataModule {
  Q_OBJECT
 public:
  explicit TDMISOrc(QObject* owner = nullptr);
  ~TDMISOrc() override;

  void SetDatabase(TXDatabase* db);
  TXDatabase& Database() const;

  // --- virtual rules, in slot order ---
  // Fulfilling rows (DsDocR) of kind TipoDoc (0 delivery note, 1 invoice, 2
  // order, 3 packing list, 5 production forecast, 6 retail sale, 16
  // withdrawal list) update the order row they refer to in DsOrdR. TipoOp 2
  // adds the row, 3 removes it with its former quantities, any other value
  // only re-evaluates; TipoEvasione 0 fulfils by quantity, other values by
  // value. These and the head updates show their errors as information and
  // answer false; the caller cancels the edit inside its transaction.
  virtual bool AggiornaRigoOrdine(int TipoOp, int TipoDoc, int TipoEvasione, TDataSet* DsDocR, TDataSet* DsOrdR,
                                  long double QtaOld, long double QtaSaldoOld);
  // The head state of order KOrdT from its rows, the rows never fulfilled
  // set with it, its residual totals and its commitment rows. FlDocOrigine:
  // DsOrdT is the caller's head, positioned and in edit.
  virtual bool AggiornaStatoTestaOrdine(int KOrdT, TDataSet* DsOrdT, bool FlDocOrigine);
  // The order's detail quantities served by the details of the fulfilling
  // row in DsTDet: TipoOp 0 adds, 1 takes off. False without a message.
  virtual bool AggiornaDettaglioRigoOrdine(int TipoOp, int TipoDoc, TDataSet* DsOrdR, TDataSet* DsDocR,
                                           TDataSet* DsTDet);
  // A hook for subclasses: true.
  virtual bool GestioneQtaSaldo(TDataSet* tRighe);
  // FlPrenotato 1 when every product row of the order has a reserved quantity.
  virtual bool AggiornaPrenotatoTestaOrdine(int KOrdT, TDataSet* DsOrdT, bool FlDocOrigine);
  // Links (or, FlStorno, unlinks) the order heads whose advances delivery
  // note (FlTipoDoc 0) or invoice (1) KTestaDoc takes over; false with the
  // text in ErrMsg.
  virtual bool AggiornaTestaOrdiniAcconti(bool FlStorno, int FlTipoDoc, int KTestaDoc, QString& ErrMsg);
  // True when no commercial user is in use.
  virtual bool TestNessunUtenteComm();
  // The approval right of AIdUtente over an order entered by AIdUtenteOrd:
  // his own FlApprovazione for his own orders (or none given), else 1 when he
  // manages that user; ImportoMin his minimum amount.
  virtual int CheckUtenteCommerciale(int AIdUtente, int AIdUtenteOrd, long double& ImportoMin);
  // The order's projects suspended (2) or in use again (0); closed ones (1)
  // are left alone. False without a message.
  virtual bool AggiornaStatoProgetti(bool ASospendi, int AKTesta);

  // --- components (created closed on the company connection)
  TXlkTable* lkOrdiniCliTeste = nullptr;
  TXlkTable* lkOrdiniCliRighe = nullptr;
  TXlkTable* lkOrdiniCliTot = nullptr;
  TXClientTable* tOrdiniCliTeste = nullptr;  // empty filter "KOrdiniCliT = -1"
  TXClientTable* TRSDettQtaDoc = nullptr;    // empty filter "FlTipoDocumento = -1"

 private:
  TXDatabase* database_ = nullptr;
};

extern TDMISOrc* DMISOrc;

inline constexpr const char* kDMISOrcClassName = "TDMISOrc";

TDMISOrc* CreaDMISOrc(QObject* owner);
