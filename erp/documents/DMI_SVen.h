#pragma once
// TDMISVen: the rules of sales documents as a group: invoice numbering on
// the VAT protocols (ProtIva), the agri-food payment rule and the small
// services of customer invoices. One instance for the program's life, made
// through the data-module registry (CreaDMISVen, a subclass registered under
// "TDMISVen" is made instead) and reached through the global DMISVen. Every
// rule is virtual, declared in slot order; the rules of the areas built
// later take their place among them.
//
// Statements run on the company connection (SetDatabase, else the session's
// "GlobalDatabase"); the invoice numbering reads through the connection of
// the caller's ProtIva dataset, inside the caller's transaction, and locks
// the protocol row first (ProtocolRowLock.h). Values are bound parameters.

#include "erp/base/BusinessRecords.h"
#include "framework/shell/XDataModule.h"

#include <QString>
#include <QStringList>
#include <functional>

class TDataSet;
class TXClientTable;
class TXDatabase;
class TXlkTable;
class TXQuery;
struct TProvvInfo;

// The caller's answer to "the highest NumOrdine among the invoice rows".
using TXGetMaxNumOrdine = std::function<int()>;

class TDMISVen : public TXDataModule {
  Q_OBJECT
 public:
  explicit TDMISVen(QObject* owner = nullptr);
  ~TDMISVen() override;

  void SetDatabase(TXDatabase* db);
  TXDatabase& Database() const;

  // --- virtual rules, in slot order ---

  // "<label 157> <reference> <label 158> <dd/mm/yyyy>" of an invoice head in
  // the head's language (the notes of reversal rows).
  virtual QString GetDescrizioneFatturaLingua(TDataSet* Testa);
  // The countervalue of the orders the rows of DsDocR fulfil (KOrdineR > 0),
  // each row valued at its order row of DsOrdR: TipoEvasione 0 by quantity,
  // other values by value; VAT added for an order causal of net prices.
  // False with Valore -1 after an information message (an order row missing).
  virtual bool CalcolaTotaleValoreOrdini(TDataSet* DsDocR, TDataSet* DsOrdR, int TipoEvasione, long double& Valore);
  // The same for the rows of orders bound to declaration KLettera at an
  // export VAT code, with each order's expenses once and the rows'
  // packaging-contribution and WEEE fee shares; 0 after a message.
  virtual long double CalcolaTotaleValoreOrdiniIntento(int KLettera, TDataSet* DsDocR, TDataSet* DsOrdR,
                                                       int TipoEvasione);
  // Gives back invoice number Progressivo of register kind 1, 2 or 3 in the
  // row (Anno, Serie) of Tabella when it is the last one (of the counter or
  // of the invoices stored): the counter steps back and the date becomes the
  // latest of the lower invoices (empty when none). True also when nothing
  // had to change; false after a warning. DataDoc is not consulted.
  virtual bool RilasciaNumeroFattura(TDataSet* Tabella, int Anno, int Serie, int TipoRegistro, int Progressivo,
                                     DayNumber DataDoc);
  // Spreads QtaEva of a product read by a barcode terminal over the open
  // (FlStato < 2) rows of the selected (FlSelez 1) orders in the caller's
  // selection tables (t_SelOrdCliBT/BR, t_SelOrdCliPacT/R for a packing
  // list, FlTipoDocumento 3) through qOrdiniTmp, in the precedence of BPOS 01
  // and then by row key. Appends "<KOrdiniCliR>#<quantity>#<1 ended inside
  // the row, 2 row taken whole>" and "0#<left over>#0"; reserves each order
  // head once when ElencoTeste is given (a refused one is shown and its rows
  // skipped). False for an empty product, a quantity of 0 or no open row.
  // tOrdiniTmpT and tOrdiniTmpR are not consulted.
  virtual bool CheckOrdiniBC(const QString& IdProdotto, long double QtaEva, QStringList& ElencoRigheOrdini,
                             TDataSet* tOrdiniTmpT, TDataSet* tOrdiniTmpR, TXQuery* qOrdiniTmp, int FlTipoDocumento,
                             QStringList* ElencoTeste);
  // Settled advances and allowances of the delivery notes behind invoice
  // KFattura (or of those listed by key), the part that came from their
  // orders apart in AccontoORD and AbbuonoORD (invoice only).
  virtual void CalcolaTotaleIncassiDDT(int KFattura, const QStringList* ElencoDdtT, long double& Acconto,
                                       long double& Abbuono, long double& AccontoORD, long double& AbbuonoORD);
  // Settled advances and allowances of the orders taken over by delivery note
  // (FlTipoDoc 0) or invoice KTestaDoc, or, with NomeTabTmpRighe, of the
  // orders whose rows the work table's rows refer to (FLTipoOp 0: only orders
  // not yet taken over). The table name must be a plain identifier.
  virtual void CalcolaTotaleIncassiORD(int FlTipoDoc, int KTestaDoc, const QString& NomeTabTmpRighe, int FLTipoOp,
                                       long double& Acconto, long double& Abbuono);
  // Whether a retail sale generated the document: kind 0 delivery note,
  // 1 invoice, 2 receipt, 3 deferred invoice (any other raises).
  virtual bool CheckCollegamentoSVED(int TipoDoc, int KTesta);
  // The delivery-note row of DsDdtR that the current invoicing row of DsDocR
  // invoices (its KBollaR) follows it: TipoOp 2 adds the row's Quantita and
  // QuantitaSaldo, 3 takes off QtaOld and QtaSaldoOld, any other value only
  // re-evaluates; the state follows and is passed on to the row's
  // packaging-contribution and WEEE fee rows. False when the row is not
  // found, or after a warning (the row may stay in edit for the caller to
  // cancel).
  virtual bool AggiornaRigoDDT(int TipoOp, TDataSet* DsDocR, TDataSet* DsDdtR, long double QtaOld,
                               long double QtaSaldoOld);
  // The delivery note's detail quantities (DettQtaDoc, type 0) that the
  // invoicing row's details in DsTDet serve: TipoOp 0 adds, 1 takes off.
  // False without a message on any failure; DsTDet is left closed and
  // unfiltered.
  virtual bool AggiornaDettaglioRigoDDT(int TipoOp, TDataSet* DsDdtR, TDataSet* DsDocR, TDataSet* DsTDet);
  // The head state of delivery note KDdtT from its invoiced rows, the rows
  // never invoiced set with it, then its residual totals. FlDocOrigine: DsDdtT
  // is the caller's head, positioned and in edit (neither located nor
  // posted). False after a warning, or when the residual totals failed.
  virtual bool AggiornaStatoTestaDDT(int KDdtT, TDataSet* DsDdtT, bool FlDocOrigine);
  // The article's duration class; for an empty code SVEN 01 FlRaggruppaRigheNoAA.
  virtual int ProdottiAA_LeggiDurata(const QString& IdProdotto);
  // Under BBAS 00 FlNormativaArt62, a head of a duration takes the payment
  // foreseen for it (left in edit for the caller to post); with FlRichiedi
  // the user may fall back on the destination's or the customer's payment.
  virtual void ProdottiAA_CalcolaPagamento(TDataSet* Testa, bool FlRichiedi);
  // True when the product fits the document's duration; else false and the reason.
  virtual bool ProdottiAA_TestDurata(int FlDurataDoc, int FlDurataArt, const QString& IdProdotto, QString& Messaggio);
  // Under unique numbering, the first invoice of the start year continues
  // the previous year's numbers: answers that year's last + 1 (written into
  // TProtIva), -1 when nothing is to be done, 0 when the user refused.
  virtual int AllineaProtocolliFatture(TDataSet* TProtIva, int Anno, int Serie, int TipoRegistro, int FlTipoDoc,
                                       bool FlRichiesta);
  // Under unique numbering, whether Numero may be used in Anno: not when an
  // invoice of a later year has it, or a later year already starts lower.
  virtual bool TestNumeroFatturaSequenziale(int Anno, int Serie, int Numero, int TipoRegistro, int FlTipoDoc,
                                            DayNumber DataDocumento, QString& Msg);
  // The expense parts of the advances of the order of the current link of
  // ADsAssOrdFat, each charged once.
  virtual void AggiungiAnticipiSpese(TDataSet* ADsAssOrdFat, int AKFatturaVen, int AKFatturaAnt, int ANumDecimali,
                                     QStringList& AListaAnticipi);
  // Charges the value of Quantita of order row KRigoOrd against its order's
  // advances (TAssOrdFat, the caller's dataset over AssOrdFat) in link order,
  // one list entry "<invoice>#<advance invoice>#<VAT>#<link>#<amount>" per
  // charge. Each charge is added to the stored ImportoFatt by one statement
  // in the caller's transaction (what is left is read as stored), and the
  // dataset shows the stored amount without a pending change of its own.
  // False only on an error, without a message.
  virtual bool StornoFattAnticipo(TDataSet* tTestaFat, TDataSet* TAssOrdFat, int KRigoOrd, int NumDec,
                                  long double Quantita, QStringList& ListaAnticipi);
  // One reversal row per final invoice, advance invoice and VAT code of the
  // list, appended to tRigheFat. FlDefinitivo < 0 trial rows (Stato 2),
  // 0 adds the charges to the stored AssOrdFatD (one upsert each; the
  // dataset shows the stored amounts), > 0 records nothing. False with
  // ErrMsg; a row left half-built is cancelled.
  virtual bool GeneraStornoAnticipi(int FlDefinitivo, TDataSet* tTestaFat, TDataSet* tRigheFat, TDataSet* TAssOrdFatD,
                                    QStringList ListaAnticipi, int NumDec, TProvvInfo& ProvvInfo,
                                    const TXGetMaxNumOrdine& GetMaxNumOrdine, QString& ErrMsg);
  // The taxable part of a VAT-inclusive value at the VAT code of the current row of DsRighe.
  virtual long double ValoreScorporatoIva(long double AValore, TDataSet* DsRighe, int ADecimali);
  // Folder (with a final separator) and file prefix of electronic-invoice attachments.
  virtual void GetCFGAllegatiBoxFatture(QString& PathAllegati, QString& PrefAllegato);
  // The attachments folder of a document date: by year and month when the
  // box keeps them so (the folder is created), else the folder unchanged.
  virtual QString GetCartellaAllegati(const QString& APathAllegati, DayNumber ADataDoc);
  // The latest date of the delivery notes an invoice invoiced, 0 when none.
  virtual DayNumber GetMaxDataDDtFatturati(int AKFattCliT);
  // The row type of an expense-recovery row of a customer invoice for a VAT code.
  virtual int GetTipoRigoRecSpesaFatturaDaIva(const QString& AIdCausale, const QString& AIdIva);

  // --- components (created closed on the company connection)
  TXlkTable* lkBolleCliTeste = nullptr;  // by "Anno;Serie;Numero" (duplicate checks) or key
  TXlkTable* lkBolleCliRighe = nullptr;
  TXlkTable* lkBolleCliTot = nullptr;  // by "KBolleCliT;TipoRecord;Progressivo"
  TXClientTable* TBolleCliTeste = nullptr;
  TXlkTable* lkFattureCliTeste = nullptr;
  TXlkTable* lkFattureCliRighe = nullptr;
  TXlkTable* lkFattureCliTot = nullptr;  // by "KFattCliT;TipoRecord;Progressivo"
  TXClientTable* TFattCliTeste = nullptr;
  TXlkTable* lkPagamentiDurate = nullptr;  // by "IdPagamento;FlDurata"
  TXClientTable* TRSDettQtaDoc = nullptr;  // detail quantities of every document type

 protected:
  void Avviso(const QString& testo) const;
  // Fills the appended reversal row of one group of the advances list.
  void ImpostaRigoStorno(int FlDefinitivo, TDataSet* tTestaFat, TDataSet* tRigheFat, const QString& IdIva,
                         long double Totale, const QStringList& Note, int NumDec, int NumOrdine, TProvvInfo& ProvvInfo);

 private:
  TXDatabase* database_ = nullptr;
};

extern TDMISVen* DMISVen;

inline constexpr const char* kDMISVenClassName = "TDMISVen";

TDMISVen* CreaDMISVen(QObject* owner);
