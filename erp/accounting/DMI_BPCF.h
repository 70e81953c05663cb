#pragma once
// TDMIBPCF: the open-items module of customers, suppliers and accounts. One
// instance for the program's life, created through the data-module registry
// (CreaDMIBPCF) and reached through the global DMIBPCF; every rule is
// virtual, declared in the order of its slot, the bill, payment-list and
// certification rules among them.
//
// An instalment is TipoScadenza (1 customer, 2 supplier, 3 account) +
// Esercizio + Protocollo + NumRata of table Scadenze, one row per movement on
// it. Statements run on the company connection (SetDatabase, else
// "GlobalDatabase") with bound values; amounts are compared at 6 decimals
// with ConfrontaValori. The item counters of ProtPartite rise in one
// statement read back in the same transaction.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <map>
#include <vector>

#include "erp/base/BusinessRecords.h"
#include "framework/shell/XDataModule.h"

class TDataSet;
class TXClientDataSet;
class TXClientTable;
class TXDatabase;
class TXlkTable;
class TXQuery;

// Mode 3 of RipartizioneDoc: the amount to place on each instalment number.
// A number the map lacks places nothing.
using TImportiRipartizione = std::map<int, long double>;

// The most open instalments one allocation handles.
inline constexpr int kMaxRateRipartizione = 100;
// The deepest chain of reissued bills followed.
inline constexpr int kMaxLivelliRiemissioni = 100;

class TXTable;

// The movement type pays by bill ("RB", "TR", "CE", "RI").
bool IsEffettoTipoPagamento(const QString& TipoPagamento);

class TDMIBPCF : public TXDataModule {
  Q_OBJECT
 public:
  explicit TDMIBPCF(QObject* owner = nullptr);
  ~TDMIBPCF() override;

  void SetDatabase(TXDatabase* db);
  TXDatabase& Database() const;

  // --- virtual rules, in slot order ---

  // Gives the three caller's datasets the statements of the reissues to
  // examine, the bills that carry reissues and the reissue rows with their
  // documents (closing the open ones).
  virtual void Riemissioni_ImpostaSQL(TXClientDataSet* cdsElenco, TXClientDataSet* cdsEffetti,
                                      TXClientDataSet* cdsIncassi);
  // The next item protocol of the side (1 customers, 2 suppliers, 3
  // accounts) in the year; 0 for a missing year (after a warning), another
  // side or a failed write. Tab, when given, is re-read on the year.
  virtual int CalcolaProtPartita(TDataSet* Tab, int TipoPartita, int Esercizio);
  // The six amounts of the current row of TScad from its movement type's
  // sides in TCfg (the CfgMovScadenze dataset); a negative amount goes to
  // the other side. An unconfigured type: a warning and all amounts 0.
  virtual void SetImportiScadenze(TDataSet* TScad, TDataSet* TCfg, long double ImportoCvl, long double ImportoDiv);
  virtual void CalcoloStatoRata(int TipoScadenza, int Esercizio, int Protocollo, int NumRata, int& FlStato,
                                int& FlEsposizione);
  // Writes the state on every row of the instalment; a negative FlStato or
  // FlEsposizione computes both, a negative EsitoEffetto leaves it alone.
  virtual bool AggiornaStatoRata(int TipoScadenza, int Esercizio, int Protocollo, int NumRata, int FlStato,
                                 int FlEsposizione, int EsitoEffetto);
  // Customers and accounts debit - credit (customers + exposure on request),
  // suppliers credit - debit; not rounded.
  virtual long double CalcoloSaldoRata(int TipoScadenza, int Esercizio, int Protocollo, int NumRata, bool ImportiDivisa,
                                       bool FlEsposizione);
  // Every row of the item gets KEffetto = year in four digits and protocol
  // in five, read as a number.
  virtual bool RaggruppaScadenze(int EsercizioNew, int ProtocolloNew, int RataNew, int TipoScadenza, int Esercizio,
                                 int Protocollo, int NumRata);
  // Spreads a movement row of trsScadenze over the open instalments of its
  // item (TipoAss 1 evenly, 2 in order, 3 by VImporti), appending the shares
  // to trsScadenzeNew and splitting its commissions; the caller's datasets
  // write, the caller owns the transaction.
  virtual bool RipartizioneDoc(int KScadenze, int TipoPartita, int TipoAss, TDataSet* trsScadenze,
                               TDataSet* trsScadenzeNew, TDataSet* trsProvvT, TDataSet* trsProvvR,
                               TDataSet* trsProvvTNew, TDataSet* trsProvvRNew, const TImportiRipartizione& VImporti,
                               int EsercizioBase, int ProtocolloBase, int NumRataBase);
  // The exposure of a customer item's bills at DataTest, split between
  // posted bills and (with GesNoCont) bills not posted yet. NumRata <= 0 is
  // every instalment; a date bound <= 0 is no bound.
  virtual void CalcolaEsposizione(int Esercizio, int Partita, int NumRata, DayNumber DataTest, DayNumber DataInizio,
                                  DayNumber DataFine, long double& EspCvl, long double& EspDiv,
                                  long double& EspCvlNoCont, long double& EspDivNoCont, bool GesNoCont,
                                  bool CalcoloAData);
  // Open qElencoDocEP / qElencoDocMC; whether they have rows (false on error).
  virtual bool ElencoDocumentiEffetto(int Esercizio, int Protocollo, int TipoScadenza);
  virtual bool ElencoDocumentiKMovCon(int KMovCon);
  // 0 without "RS" rows on the customer bill, else their lowest FlOrigine + 1.
  virtual int CheckRiemissione(int Esercizio, int Protocollo);
  // Lists the reissues of the period and fills IncassatoRS / DataIncassoRS
  // with what was collected on their bills; the number of rows listed.
  virtual int Riemissioni_Elabora(DayNumber DataElaborazione, DayNumber DataMinima, const QString& IdContoDa,
                                  const QString& IdContoA, TXClientDataSet* cdsElenco, TXClientDataSet* cdsEffetti,
                                  TXClientDataSet* cdsIncassi, bool FlTrattaTutto);
  // What was collected on the bill of the reissue row Rigo and on the bills
  // that reissued it again, and the latest date; true when above 0.
  virtual bool Riemissioni_CalcolaIncassato(TDataSet* Rigo, int TipoCalcolo, int TipoControlloDate,
                                            DayNumber DataCalcolo, long double& ImportoSaldo, DayNumber& DataSaldo,
                                            TDataSet* cdsEffetti, TDataSet* cdsIncassi);
  // The VAT of the item carried by its split-payment rows ('AC', FlScadVista 1).
  virtual long double CalcolaIvaSplitPaymentDaScadenze(int ATipoScadenza, int AEsercizio, int AProtocollo);
  // Bills.
  // The descriptions, notes and value date of accounting row KMovcon (in
  // TMovCon) onto the current row of TScad, with its key; false when the
  // row is not there (nothing changed).
  virtual bool CopiaDatiMovContabile(int KMovcon, TDataSet* TScad, TDataSet* TMovCon);
  // The accounting movement of one bill (issue or outcome) into the work
  // tables of EFF, never committing; KMovcon is its first row (0 none).
  // Every refusal is a warning and false.
  virtual bool ContabEffetto(const TContEffetti& EFF, int& KMovcon);
  // The candidate instalments into tDati (t_GenEffetti of the local work
  // database, made when missing and emptied), each with a provisional bill
  // number; XWHERE is the caller's condition on S (Scadenze), TS
  // (TipiMovScadenze) and CS (CfgMovScadenze).
  virtual bool PreparaTempGenEff(const QString& IdTipoEffetto, const QString& XWHERE, TXTable* tDati,
                                 int FlRaggruppaEff, DayNumber vDataReg);
  // The bills of the prepared table whose total is above ImportoMinimo, in
  // one transaction: each instalment taken by a conditional update (a bill
  // with an instalment already on a bill is left out, with a warning that
  // names it), numbered from the year's counter, posted (BPCF 01
  // FlContabEffetti 0), one bill row per instalment, states updated and the
  // items regrouped; the work table is emptied after the commit. No bill
  // generated: "Nessun effetto generato", nothing kept, false. Any failure:
  // a warning, everything rolled back, false.
  virtual bool GeneraEffetti(DayNumber DataMovimento, long double ImportoMinimo);
  // Manual bills (customer bill rows entered by hand, FlOrigine 2) and the
  // open instalments of the listed customers ("|") and instalment keys
  // (","): exactly the listed ones. True when both sides have rows.
  virtual bool EffettiManuali_LeggiScadenze(const QString& ListaClienti, const QString& ListaKScadenze);
  // Pairs the read bills with the instalments of each customer (FlSetting 2
  // never, 1 without asking, else asking), a reissue row "RS" in TScadenze
  // per pairing, then regroups invoice and bill into one item (unless BPCF
  // 01 FlTipoContIncassi). FlSelezioneManuale: only the ticked rows
  // (EffettiManuali_Seleziona), nobody asked. Commits only a transaction
  // it started; any failure: a warning, its own transaction rolled back, false.
  virtual bool EffettiManuali_SalvaAssegnazione(int FlSetting, TDataSet* TScadenze, const QString& ListaClienti,
                                                bool FlSelezioneManuale);
  // Ticks (or unticks) an instalment (by KScadenze) or a bill (by number) read
  // by EffettiManuali_LeggiScadenze for a manual selection.
  void EffettiManuali_SelezionaScadenza(int KScadenze, bool Selezione);
  void EffettiManuali_SelezionaEffetto(int EsercizioEP, int ProtocolloEP, bool Selezione);
  virtual bool IsEffetto(const QString& IdTipoMovimento);
  // The text with accents, "&" and "\" replaced, and whether every character
  // is one of the 74 SEPA files allow.
  virtual bool SEPATestStringaValida(QString& Stringa);
  // The current bill row is due before ADataControllo (AMessaggio says so).
  virtual bool DataScadenzaEffettoAnteData(TDataSet* ADsScadenze, DayNumber ADataControllo, QString& AMessaggio);
  // BCSP 01 FlTipoCont 1 and the causal makes transitory movements of that kind.
  bool IsCausaleTransitoria(const QString& IdCausale, int FlMovPartite);

  // Fills TDati (recreated in memory) with supplier payment list
  // EsercizioD/NumeroD: payments (Progressivo 0 the head row), credit notes
  // (from 10000), totals and, for fee-invoice and advance lists, the
  // withholding. A missing list throws before anything changes; other
  // errors are warnings and false.
  virtual bool LeggiPagamenti(int EsercizioD, int NumeroD, const QString& ContoDa, const QString& ContoA, int FlStampa,
                              TXTable* TDati);
  // Leaves XSQLInfoScadenza open on the instalments of one document
  // (NumRata 0: every instalment); true when there is one.
  virtual bool LeggiInfoScadenza(int TipoScadenza, const QString& Tipo, const QString& Codice,
                                 const QString& NumDocumento, DayNumber DataDocumento, int NumRata);
  // Certification of subcontracting. Database errors reach the caller, who
  // owns the transaction (except in NAP_IsCliFor, false on any error).
  virtual bool NAP_IsCliFor(const QString& IdContoTP, const QString& IdConto);
  virtual bool NAP_CercaKRifAppalto(int FlTipoDocumento, int KTesta, int& KRifAppalto, int& FlBloccato);
  // TipoChiamata 0 invoice posting, 1 journal entry; links KMovConT to the
  // document's reference, creating a blocked one when the mode says so.
  virtual bool NAP_CreaRiferimentiFor(int TipoChiamata, const QString& IdContoTP, const QString& IdConto,
                                      int FlTipoDocumento, int KTesta, int Anno, int Mese, int KMovConT,
                                      TDataSet* tMovimentiT, TDataSet* tMovimentiD);
  virtual bool NAP_EliminaRiferimentiFor(int FlTipoDocumento, int KTesta);
  virtual bool NAP_ScadenzaBloccata(int KScadenze);
  // The lowest available contract of the supplier, 0 when none.
  int NAP_CercaContratto(const QString& IdContoTP, const QString& IdConto);

  // --- calculated fields
  // FlStato / FlEsposizione of a dataset with TotDare, TotAvere, TotEspos.
  void QCalcolaStatoCalcFields(TDataSet* DataSet);
  void qElencoDocEPCalcFields(TDataSet* DataSet);
  void qElencoDocMCCalcFields(TDataSet* DataSet);

  // --- components (closed until an operation or a caller opens them)
  TXClientTable* TScadenze = nullptr;
  TXlkTable* lkScadenze = nullptr;  // every column of Scadenze, by KScadenze
  // The banks of customers and suppliers (view vBancheCF), by
  // IdContoTp;IdConto;FlPreferenziale: the preferred bank of an account.
  TXlkTable* lkvBancheCF = nullptr;
  TXClientTable* TRSScadenze = nullptr;
  TXClientTable* TProtPartite = nullptr;
  TXlkTable* lkProtPartite = nullptr;
  TXQuery* qElencoDocEP = nullptr;  // with the calculated _TipoDoc
  TXQuery* qElencoDocMC = nullptr;  // with the calculated _TipoDoc
  // The work tables of the bills' accounting entries.
  TXClientTable* TRSMovConT = nullptr;
  TXClientTable* TRSMovCon = nullptr;
  TXClientTable* TRSContiSaldi = nullptr;
  // Account name, movement and VAT registration of a document's instalments.
  TXQuery* XSQLInfoScadenza = nullptr;
  // Suspends the supplier instalments of the items posted by the movement head :KMovConT.
  QString xsqlNAPBloccaScadenze;

 private:
  // Renumbers the row as the item's next instalment; posts unless asked not to.
  void RinumeraRata(TDataSet* ds, bool posta);
  void Avviso(const QString& testo) const;

  TXDatabase* database_ = nullptr;
  TXTable* tGenEffetti_ = nullptr;  // the table the last preparation filled
  TXlkTable* lkCfgScad_ = nullptr;  // the sides of the movement types without a base module
  // What EffettiManuali_LeggiScadenze read.
  struct RataDaAssegnare {
    int KScadenze = 0, TipoScadenza = 0, Esercizio = 0, Protocollo = 0, NumRata = 0, KEffetto = 0;
    QString IdConto;
    long double Residuo = 0, Assegnato = 0;
    bool Selezione = false;
  };
  struct EffettoManuale {
    int EsercizioEP = 0, ProtocolloEP = 0;
    QString IdConto;
    long double Residuo = 0, Assegnato = 0;
    bool Selezione = false;
  };
  std::vector<RataDaAssegnare> scadenzeDaAss_;
  std::vector<EffettoManuale> effettiManuali_;
};

// Cuts Text at each Separatore (one character) into trimmed items, the last
// being the rest; Lista is emptied first. The number of items.
int DividiInLista(const QString& Text, const QString& Separatore, QStringList& Lista);

// The program's one instance (or the registered subclass); null before
// CreaDMIBPCF and after its destruction.
extern TDMIBPCF* DMIBPCF;

inline constexpr const char* kDMIBPCFClassName = "TDMIBPCF";

// Creates the module through the registry (a subclass registered under
// "TDMIBPCF" is built instead), owned by `owner`, and sets DMIBPCF.
TDMIBPCF* CreaDMIBPCF(QObject* owner);

// The far date that stands for "no upper bound" (13 October 2173).
inline constexpr DayNumber kDataMassimaRiemissioni = 99999;
