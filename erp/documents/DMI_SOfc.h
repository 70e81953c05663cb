#pragma once
// TDMISOfc: the customer-offer rules module. One instance for the program's
// life, made through the data-module registry (CreaDMISOfc, a subclass
// registered under "TDMISOfc" is made instead) and reached through the
// global DMISOfc. Its datasets are here; the offer state updates take their
// slots when they are built. The generation engine reads the offer heads
// (lkOfferteCliTeste by "Anno;Serie;Numero") to refuse a duplicate number.

#include "framework/shell/XDataModule.h"

class TDataSet;
class TXClientTable;
class TXDatabase;
class TXlkTable;

class TDMISOfc : public TXDataModule {
  Q_OBJECT
 public:
  explicit TDMISOfc(QObject* owner = nullptr);
  ~TDMISOfc() override;

  void SetDatabase(TXDatabase* db);
  TXDatabase& Database() const;

  // --- virtual rules, in slot order ---
  // The offer row that the fulfilling row of DsDocR (0 delivery note, 1
  // invoice, 2 order; through its KOffertaR) comes from follows it: TipoOp 2
  // adds, 3 takes off the former quantities, other values re-evaluate; any
  // other kind adds nothing. Errors as information, false.
  virtual bool AggiornaRigoOfferta(int TipoOp, int TipoDoc, TDataSet* DsDocR, TDataSet* DsOffR, long double QtaOld,
                                   long double QtaSaldoOld);
  // The head state of offer KOffT, its acceptance when it first becomes
  // partly fulfilled, then its residual totals. FlDocOrigine: DsOffT is the
  // caller's head, positioned and in edit.
  virtual bool AggiornaStatoTestaOfferta(int KOffT, TDataSet* DsOffT, bool FlDocOrigine);
  // The offer's detail quantities served by the fulfilling row's details:
  // TipoOp 0 adds, 1 takes off. False without a message.
  virtual bool AggiornaDettaglioRigoOfferta(int TipoOp, int TipoDoc, TDataSet* DsOrdR, TDataSet* DsDocR,
                                            TDataSet* DsTDet);

  // --- components (created closed on the company connection)
  TXlkTable* LkClientiProvv = nullptr;
  TXlkTable* LkArticoliProvv = nullptr;
  TXClientTable* TRSOfferteCliTeste = nullptr;  // empty filter "KOfferteCliT = -1"
  TXlkTable* LkCausaliOff = nullptr;
  TXlkTable* lkTestiOfferte = nullptr;
  TXClientTable* TRSDettQtaDoc = nullptr;  // empty filter "FlTipoDocumento = -1"
  TXlkTable* lkOfferteCliTeste = nullptr;

 private:
  TXDatabase* database_ = nullptr;
};

extern TDMISOfc* DMISOfc;

inline constexpr const char* kDMISOfcClassName = "TDMISOfc";

TDMISOfc* CreaDMISOfc(QObject* owner);

// The program version of the company database (Versione.VersionePGM) as the
// import module recorded it when it was made: 0 until then, 999999 when the
// version could not be read. The generation engine handles the packing
// quantity only above 50299.
int VersionePGMCorrente();
void SetVersionePGMCorrente(int versione);
