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

  // --- virtual operations
  // Completes a generated order: dates from the rows, the CONAI and WEEE
  // fee rows, totals, commitments, supplier figures; commits the open
  // transaction. False after a warning.
  virtual bool ChiudiOrdineFornitore(TDataSet* Testa);
  // Creates and numbers one order head from the offer head OffT and the
  // selected row SelRighe. Numeri: the preview's numbers ("anno.serie=n").
  virtual bool CreaTestaOrdineFornitore(bool FlDefinitivo, TDataSet* Testa, TDataSet* OffT, TDataSet* SelRighe,
                                        const QString& IdCausaleORF, bool ProgettoTesta, QStringList& Numeri);
  // The order row (and its reference row) of the selected offer row.
  virtual bool CreaRigaOrdineFornitore(bool FlDefinitivo, TDataSet* Righe, TDataSet* Dettaglio, TDataSet* OffT,
                                       TDataSet* Testa, TDataSet* SelRighe, int FlOrdinato, int FlStRifOfferta,
                                       bool ProgettoTesta, bool FlProgettoRigo, bool FlGesCronologia,
                                       const QString& DescDocumento, int& Contatore);
  // Exemption and declaration of intent of a new order head.
  virtual void AssegnaLetteraIntentoOrdine(TDataSet* Testa);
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
  // Supplier orders from the offer rows of ListaKR ("12, 15"): definitive,
  // one transaction per order into the company tables; else a preview into
  // tTesta, tRighe, tDettaglio.
  virtual void GeneraOrdiniFornitori(bool FlDefinitivo, const QString& IdCausaleORF, const QString& ListaKR,
                                     TDataSet* tTesta, TDataSet* tRighe, TDataSet* tDettaglio);

  // A new fee row takes the order head's key, date and supplier.
  void ImpostaCampiTesta(TDataSet* DataSet);
  // The orders of the last generation ("2026/OF1/000001"), for callers and tests.
  QStringList OrdiniGenerati;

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
  TXClientTable* cdsCPConaiDatiDoc = nullptr;  // links of the order's CONAI rows
  TXClientTable* cdsRAEDatiDoc = nullptr;      // links of the order's WEEE rows
  TXlkTable* lkFornitoriProvv = nullptr;
  TXlkTable* lkCausaliOffFor = nullptr;
  TXlkTable* lkRichiesteTestiNote = nullptr;
  TXlkTable* lkRichiesteCauseAnn = nullptr;
  TXlkTable* lkvFornitoriOff = nullptr;
};

extern TDMISOff* DMISOff;

class TXDatabase;
// The company upgrade step of the supplier orders' numbers: the index on
// (Anno, Serie, Numero) of OrdiniForTeste made unique where it is not yet;
// refused, with the repeated numbers, while two orders share one.
void AggiornaIndiceNumeriOrdiniFor(TXDatabase& db);

inline constexpr const char* kDMISOffClassName = "TDMISOff";

TDMISOff* CreaDMISOff(QObject* owner);
