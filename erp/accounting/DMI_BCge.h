#pragma once
// TDMIBCge: the general accounting and VAT rules module. One instance for the
// program's life, created through the data-module registry (CreaDMIBCge) and
// reached through the global DMIBCge; every rule is virtual so that a
// registered subclass can replace it. The rules are declared in the order of
// their slots.
//
// Statements run on the company connection: the one given with SetDatabase,
// else the session's "GlobalDatabase". Values are bound parameters. Running
// totals (balances, progressives, protocol counters) are changed by one
// statement that adds to the stored value, so two connections never undo
// each other's update. Dates are day numbers (erp/base/BusinessRecords.h).

#include <QString>
#include <QStringList>
#include <vector>

#include "erp/base/BusinessRecords.h"
#include "framework/shell/XDataModule.h"

class TDataSet;
class TXClientTable;
class TXDatabase;
class TXlkTable;
class TXQuery;
class TXSQLDataSet;
class TXTipoDocumentoContab;

// The collection/payment options of an accounting causal.
struct TXOpzioniCausaleContab {
  bool FlRegIncassi = false;
  bool FlRegPagamenti = false;
  int FlTipoContIncassi = 0;
  int FlTipoContPagamenti = 0;
};

// The most years CalcolaElencoEsercizi lists.
inline constexpr int kMaxElencoEsercizi = 20;

// Deferred VAT of a document: its identification and, as results, the
// amounts that have fallen due. TipoSelezione 0 own rows and collection
// rows, 1 own rows, 2 collection rows; TipoCodici 0 all codes, 1 only codes
// excluded from deferral, 2 only the others.
struct TXParam_IvaDifferitaCalcoloIncassi {
  QString IdContoTP, IdConto, NumDocumento;
  DayNumber DataDocumento = 0;
  QString IdIva;
  int FlTipoDocumento = 0, TipoSelezione = 0, TipoCodici = 0;
  long double Imponibile = 0, Imposta = 0, Totale = 0, ImponibileDiv = 0, ImpostaDiv = 0, TotaleDiv = 0;
};

class TDMIBCge : public TXDataModule {
  Q_OBJECT
 public:
  explicit TDMIBCge(QObject* owner = nullptr);
  ~TDMIBCge() override;

  // The company connection of the statements (null: "GlobalDatabase").
  void SetDatabase(TXDatabase* db);
  TXDatabase& Database() const;

  // Copies onto the current row of TProgr (a monthly VAT progressive) the
  // attribute columns of the current VAT code row of TAliquote that both
  // have, and with BCGE 01 FlMultiAttIva the VAT activity of the row's
  // register (when the register has one).
  void CopiaDatiCodiceIva(TDataSet* TProgr, TDataSet* TAliquote);

  // --- virtual rules, in slot order ---

  // What one VAT row adds (FlSomma) to or takes from the current settlement
  // row of the monthly VAT progressives in TProgr: taxable and VAT net of the
  // code's non-deductible share, that share, and with FlCompetenza (the row
  // is also its competence period) the competence amounts. TDivise is not
  // used. The caller positioned the row and posts it.
  virtual void AggiornaImportiProgrIva(TDataSet* TProgr, TDataSet* TDivise, TDataSet* TAliquote, const TDatiIva& Dati,
                                       bool FlSomma, bool FlCompetenza);
  // The same for the competence amounts on the current competence row.
  virtual void AggiornaImportiCompetenzaIva(TDataSet* TProgr, TDataSet* TAliquote, const TDatiIva& Dati, bool FlSomma);
  // Adds (FlSomma) or subtracts one VAT row on the current ProgrCliFor row
  // of TProg; the caller positioned the row and posts it.
  virtual void AggiornaImportiProgrCliFor(TDataSet* TProg, TDataSet* TAliquote, const TDatiIva& Dati, bool FlSomma,
                                          bool PrimoRecord);
  // False for a purchase-register row whose VAT is deducted in the yearly
  // return or not at all (FlDetrazioneIva neither 0 nor 1).
  virtual bool IvaInProgressivi(const TDatiIva& Dati);
  // Anno1 * 12 + Mese1 is the month after Anno2 * 12 + Mese2.
  virtual bool IsMeseSuccessivo(int Anno1, int Mese1, int Anno2, int Mese2);
  // The quarters of Mese1 and Mese2 differ and Data is on or before the
  // deadline of Mese2's quarter in Anno2 (Anno1 is not used).
  virtual bool TestTrimestreSuccessivo(int Anno1, int Mese1, int Anno2, int Mese2, DayNumber Data);
  // The 15th of month 3 * Trimestre + 2, or 0 when there is none (quarter 4).
  virtual DayNumber DataScadenzaTrimestre(int Anno, int Trimestre);
  // The fiscal year of a movement date, or -1 with the reason in Msg. A date
  // equal to the journal's print date passes only with FlDataStGiornaleSi.
  virtual int ControlloDataMC(DayNumber vvData, QString& Msg, bool FlDataStGiornaleSi);
  virtual int LeggiEsercizio(DayNumber vvData, bool FlCheck);
  virtual bool LeggiDatiEsercizio(DayNumber vvData, TDatiProtCont& DatiEse, bool FlMessaggi);
  virtual bool LeggiDatiNumEsercizio(int NumEse, TDatiProtCont& DatiEse);
  // The date is open for VAT: settlement, register print, telematic sending.
  virtual bool ControlloDataIva(TDataSet* TTabGen, TDataSet* TTabProt, DayNumber vvData, int Tipo, int Serie,
                                QString& Msg, bool FlRichieste);
  // The next VAT protocol of the register type and series, -1 when none.
  virtual int LeggiProtIva(TDataSet* TTabProt, DayNumber vvData, int Tipo, int Serie);
  // Raises the counter to Numero (only when below) or, with FlRipristina,
  // gives back Numero (only when it is the last one).
  virtual bool AggiornaProtIva(TDataSet* TTabProt, DayNumber vvData, int Tipo, int Serie, int Numero,
                               bool FlRipristina);
  // Balance of an account at the end of a year (with the previous year's,
  // except for accounts of FlTipoConto 3 and 4).
  virtual long double LeggiSaldoConto(TDataSet* TPianoConti, TDataSet* TSaldi, TDataSet* TProtCont, const QString& Tipo,
                                      const QString& Conto, int Esercizio);
  // Balances with reversal; FlTipoAgg 0 insert, 1 modify, 2 delete.
  virtual bool AggiornaSaldiConti(TDataSet* TSaldi, const QString& TipoNew, const QString& ContoNew,
                                  const QString& TipoOld, const QString& ContoOld, int EsercizioNew, int EsercizioOld,
                                  long double DareNew, long double AvereNew, long double DareOld, long double AvereOld,
                                  int FlTipoAgg);
  // Monthly VAT progressives of one VAT row with reversal: FlTipoAgg is the
  // kind (0 insert, 1 modify, 2 delete) + 100 x h, h 1 leaving settlement
  // amounts alone and h 2 competence amounts (missing rows are still made).
  // A new movement dated outside DaData..AData (when given) is ignored;
  // FlDatiAnagrafici gives new rows the VAT code's attributes. Each row's
  // amounts go in as one addition; all of it under a savepoint (or a
  // transaction of its own), rolled back when a reversal finds no row.
  virtual bool AggiornaProgressiviIva(TDataSet* TProgrIva, TDataSet* TDivise, TDataSet* TAliquoteIva,
                                      const TDatiIva& DatiOld, const TDatiIva& DatiNew, int FlTipoAgg, DayNumber DaData,
                                      DayNumber AData, bool FlDatiAnagrafici);
  virtual bool AggiornaProgrCliFor(TDataSet* TProg, TDataSet* TAliquoteIva, const TDatiIva& DatiOld,
                                   const TDatiIva& DatiNew, int FlTipoAgg, bool PrimoRecord);
  // Ties the open-item rows of a document to the item year + protocol.
  virtual bool RaggruppaPartiteContabili(int EsercizioNew, int ProtocolloNew, int TipoScadenza, int Esercizio,
                                         int Protocollo, bool AggProtocollo);
  // Every VAT movement of the months rebuilt into TProgIva (check mode: a
  // work table, given empty, where the stored rows' keys are added; FlDef:
  // the rows of the table given and every movement marked FlProgrIva), then
  // the stored rows of the period compared with the rebuilt ones: 1 all
  // equal, 0 a difference or a missing row, -1 stopped before comparing.
  virtual int RicalcoloProgressiviIva(bool FlDef, TDataSet* TMovIva, TDataSet* TProgIva, TDataSet* TDivise,
                                      TDataSet* TAliquote, int Anno, int MeseDa, int MeseA);
  // The same for the customer/supplier progressives of the whole year
  // (FlProgrCliFor; TDivise, MeseDa and MeseA are not used).
  virtual int RicalcoloProgressiviCliFor(bool FlDef, TDataSet* TMovIva, TDataSet* TProgCliFor, TDataSet* TDivise,
                                         TDataSet* TAliquote, int Anno, int MeseDa, int MeseA);
  virtual bool CreaTestaMovimento(TDataSet* Testa, TDataSet* Rigo);
  virtual bool CreaTestaMovimentoIva(TDataSet* Testa, TDataSet* Rigo, bool FlScrittura);
  // Deletes a movement (by a row key, or by the header key with RifTesta),
  // reversing each row's balance. A key that does not exist answers true.
  virtual bool EliminaMovContabile(int KMovcon, TDataSet* tTeste, TDataSet* tRighe, TDataSet* tSaldi, bool RifTesta);
  virtual void TrascodificaDescMovContabile(TDataSet* TMovCont);
  virtual QString DecodificaDescMovContabile(const QString& FormatoRigo, TDataSet* TMovCon, TDataSet* TMovConT);
  // The one date of the year's opening entries, 0 when none or several.
  virtual DayNumber TrovaDataApertura(int Esercizio);
  virtual QString FormattaDsRigoCont(int TipoRegistro, int NumRegistro, int NRegistrazione, const QString& NumDocumento,
                                     DayNumber DataDocumento, const QString& vFissoDOC, const QString& vFissoPR,
                                     const QString& vFissoN, const QString& vFissoDEL);
  virtual bool ControllaDocumentiRegistroIva(int Anno, int TipoRegistro, int NumRegistro, QStringList& NumDocs);
  virtual bool ControllaDataRegistrazioneIva(DayNumber DataReg, int TipoRegistro, int NumRegistro, DayNumber& DataMax);
  virtual bool CalcolaDatiEserciziPeriodo(DayNumber DataInizio, DayNumber DataFine, TDatiEserciziRange& Parametri);
  // The years after EsercizioBase up to the one holding DataA, at most 20.
  virtual int CalcolaElencoEsercizi(DayNumber DataDa, DayNumber DataA, int EsercizioBase,
                                    std::vector<TDatiProtCont>& VTDatiEse);
  virtual bool TrovaDocumentoDaPNota(int KMovConT, int Esercizio, int Protocollo, int TipoRicerca, int& TipoOrigine,
                                     int& KDocumento);
  virtual bool LeggiOpzioniCausale(const QString& IdCausale, TXOpzioniCausaleContab& OpzioniCausale);
  // The period is locked by the telematic communication of VAT settlements.
  virtual bool CheckBoxFiscaleLiquidazioniIva(int Anno, int Mese, bool FlRichieste, bool FlMsgBlk, bool FlCtrlProvv,
                                              bool FlLiquidazione, QString& Messaggio);
  // The calendar year a fiscal year starts in (accounting or stock year).
  virtual int GetEsercizioStampa(int Esercizio, DayNumber DataTestDa, DayNumber DataTestA, bool IsContabile);
  virtual QString ImpostaNumDocumentoIva(const QString& NumDocumento, int TipoControllo);
  // Plafond and business volume from the monthly VAT progressives; months
  // are compared as year x 12 + month, an empty sum is 0.
  virtual bool CalcolaPlafondParametri(int Anno, int Mese, int& TipoCalcolo, DayNumber& DataCalcolo);
  virtual long double CalcolaPlafondDisponibile(int Anno, int Mese, int& TipoCalcolo, const QString& IdAttivitaIva,
                                                bool FlLiquidazione);
  virtual long double CalcolaPlafondUtilizzato(int Anno, int MeseDa, int MeseA, const QString& IdAttivitaIva);
  virtual long double CalcolaPlafondVendite(int AnnoDa, int MeseDa, int AnnoA, int MeseA, const QString& IdAttivitaIva);
  virtual long double CalcolaVolumeAffari(int AnnoDa, int MeseDa, int AnnoA, int MeseA);
  virtual long double CalcolaCreditoIvaEstromesso(int Anno, int MeseDa, int MeseA);
  virtual void AzzeraRifSimulazioneOrigine(int FlTipoOrigine, int KMovSimT);
  // Posts simulated movement KMovSimT as a real movement of IdCausale at
  // DataElab (0: the first row's date and year) and removes it; the
  // caller's datasets write in the caller's transaction. A failure is a
  // warning and false.
  virtual bool ContabilizzaRettifiche(TDataSet* TRSContiSaldi, TDataSet* TRSProtCont, TDataSet* RettificheT,
                                      TDataSet* RettificheR, TDataSet* MovConT, TDataSet* MovConR, int KMovSimT,
                                      const QString& IdCausale, DayNumber DataElab, TDataSet* TRSMovAnaliticaT,
                                      TDataSet* TRSMovAnaliticaR, TDataSet* TRSSaldiCommesse);
  // The competence year of a movement of the causal in Esercizio.
  virtual int AssegnaEsercizioCompetenza(const QString& IdCausale, int Esercizio);
  // Moves the analytic movements of simulated row KMovSim onto row KmovCon.
  virtual void AggAnaliticaRettifiche(int KMovSim, int KmovCon, TDataSet* TRigheCont, TDataSet* TRSMovAnaliticaT,
                                      TDataSet* TRSMovAnaliticaR, TDataSet* TRSSaldiComm);
  // Purchase VAT deducted in an earlier period (from 24 October 2018, BCGE 01
  // FlCompIvaAcqMesePrec): the document year is 2017 or later and before the
  // registration year; the month or quarter of the operation.
  virtual bool TestAcquistoAnnoPrecedente(DayNumber DataDocumento, DayNumber DataMovimento);
  virtual bool TestAcquistoMesePrecedente(DayNumber DataDocumento, DayNumber DataMovimento, int AAnnoCompetenza,
                                          int AMeseCompetenza, int FlFatturaCEE);
  // The header's competence year and month become the operation's when its
  // period is still open (only while the header is inserted or edited).
  virtual void ImpostaCompetenzaAcquistiPerDocumento(TDataSet* TTestaIva, DayNumber ADataMovimento);
  // The document date of a purchase registered by the 15th of the next month
  // (or within the quarter's deadline), else the end of the competence month
  // when given, else 0.
  virtual DayNumber GetDataEffettuazioneOperazione(DayNumber ADataDocumento, DayNumber ADataMovimento,
                                                   int AAnnoCompetenza, int AMeseCompetenza);
  // The period is still open to VAT settlement (after the year's DataUltLiquid).
  virtual bool ControllaDataLiquidazione(int AAnno, int AAnnoCompetenza, int AMeseCompetenza);
  virtual bool ControllaDataLiquidazione(int AAnno, DayNumber ADataTest);
  virtual DayNumber AssegnaDataEffettuazioneOperazione(DayNumber ADataDocumento, DayNumber ADataMovimento,
                                                       int AAnnoCompetenza, int AMeseCompetenza);
  // The accounting competence date of a purchase or a sale.
  virtual DayNumber AssegnaDataCompetenzaAcquisti(DayNumber ADataDocumento, DayNumber ADataMovimento,
                                                  int AAnnoCompetenza, int AMeseCompetenza, int AFlFatturaCEE);
  virtual DayNumber AssegnaDataCompetenzaVendite(DayNumber ADataDocumento, DayNumber ADataMovimento,
                                                 int AAnnoCompetenza, int AMeseCompetenza);
  // DataCompetenza of a VAT row (sales by competence month or the code's
  // PerCompetenza days, purchases deducted in the previous period); errors
  // leave the row as it was.
  virtual void CalcolaDataCompetenzaIva(TDataSet* DataSet);
  // AnnoCompetenza/MeseCompetenza of a VAT row: the registration month moved
  // by the code's PerCompetenza days, else AnnoD/MeseD.
  virtual void CalcolaPeriodoCompetenzaIva(TDataSet* DataSet, int AnnoD, int MeseD);
  // The VAT row falls under split payment. FlTipoDoc -1 and FlTipoDocumento
  // below 0 mean "not given".
  virtual bool IsCodiceSplitPayment(const QString& IdContoTP, const QString& IdConto, DayNumber DataDocumento,
                                    const QString& IdCausaleFattura, const QString& IdCausaleContabile,
                                    const QString& NumDocumento, int KRegIvaT, int FlTipoDoc, int FlTipoDocumento,
                                    int FlOmaggio, long double Aliquota, int FlLiquidazione);
  // The VAT header (register 3, document type 11) is the fiscal receipt of a
  // customer invoice whose causal issues fiscal receipts for services.
  virtual bool CheckRicevutaFiscaleServizi(int KRegivaT);
  // The code is a publishing-VAT code (TipoControllo 0 both lists, 1 the
  // invoice codes, 2 the other list).
  virtual bool IvaEditoria_ControllaIdIva(const QString& IdIva, int TipoControllo);
  // The date is after the last definitive print of the margin-scheme
  // registers of its year (the general VAT protocol row; TTabGen is not
  // needed, the row is read by year), else false with the reason in Msg.
  virtual bool ControlloDataRegimeMargine(TDataSet* TTabGen, DayNumber vvData, int Tipo, int RegimeScheda,
                                          QString& Msg);
  // True when no margin-scheme movement is linked to the invoice KOrigine
  // (or to the invoices of ListaKDoc, keys separated by commas); TipoDocumento
  // 2 customer invoices, 3 supplier invoices; TipoOperazione 2 a deletion.
  virtual bool CheckMovMargine(int TipoOperazione, int TipoDocumento, int KOrigine, QString& Messaggio,
                               const QString& ListaKDoc);
  // The supplier is the customs (TipoControllo 0 this account, 1 any).
  virtual bool IsFornitoreDogana(const QString& Conto, const QString& TipoConto, const QString& Causale,
                                 int TipoControllo);
  // The VAT code stays out of deferred VAT (zero rate, not settled, or a
  // purchase code wholly non-deductible). A negative Aliquota reads the
  // code's rate, settlement flag and non-deductibility.
  virtual bool IvaDifferitaIdIvaEscluso(const QString& IdIva, int TipoRegistro, long double Aliquota,
                                        int FlLiquidazione, long double Indetraibilita);
  // The deferred VAT of a document that has fallen due (its own rows of a
  // VAT-transforming type, its credit notes or their invoice), into the
  // results of Param. Always true.
  virtual bool CalcoliFattureIvaDifferita(TXParam_IvaDifferitaCalcoloIncassi& Param);
  // Taxable + VAT of the invoice (account, number, date, code when given)
  // on codes that defer; whether it has any such row.
  virtual bool CheckDatiFatturaAssociata(TXParam_IvaDifferitaCalcoloIncassi& Param);
  // The non-deductible VAT of a commercial document from its stored totals,
  // and per code into cdsTotaliIvaInd (its parameters KCodice and, for
  // delivery notes, TipoDocumento; columns Aliquota, FlScorporo,
  // Indetraibilita, ImportoNN, ControvaloreNN, IVA_Ind, IVA_IndDiv); the last
  // row takes the rounding difference. Whether the totals hold any.
  virtual bool CalcolaIvaIndetraibileDocumento(int TipoDocumento, int DecValore, int ValoreChiave, int FlFatturaCEE,
                                               long double& IVA_Ind, long double& IVA_IndDiv, long double& IVARC_Ind,
                                               long double& IVARC_IndDiv, TDataSet* cdsTotaliIvaInd);
  // The text of a deduction kind of purchase VAT.
  virtual QString FlDetrazioneIvaTesto(int FlDetrazioneIva);
  virtual bool TestAcquistoTrimestrePrecedente(DayNumber DataDocumento, DayNumber DataMovimento, int AAnnoCompetenza,
                                               int AMeseCompetenza, int FlFatturaCEE);
  // Raises "Impossibile eliminare: conto <..> movimentato in contabilità".
  virtual void BCGE_CheckContoMovimentato(const QString& AIdContoTP, const QString& AIdConto);
  virtual DayNumber CercaDataGenerazioneGiroConti(int AEsercizio);
  virtual bool GIEsisteCfg();

  // --- components (lookups stay closed until an operation needs them)
  TXlkTable* lkAcquistiVent = nullptr;
  TXlkTable* lkCfgBollatiIva = nullptr;
  TXClientTable* TProgrCliFor = nullptr;
  TXClientTable* TProgrIva = nullptr;
  TXClientTable* TProtContabili = nullptr;
  TXlkTable* lkCausaliCont = nullptr;
  TXlkTable* lkMovIva = nullptr;
  TXlkTable* lkContiSaldi = nullptr;
  TXlkTable* lkMovCont = nullptr;
  TXlkTable* lkMovcontT = nullptr;
  TXlkTable* lkMovSimulazione = nullptr;
  TXlkTable* lkMovSimulazioneT = nullptr;
  TXlkTable* lkCreditiIva = nullptr;
  TXlkTable* lkMovIvaT = nullptr;
  TXlkTable* lkLiquidazioniIva = nullptr;
  TXlkTable* lkProtContabili = nullptr;
  TXlkTable* lkAttivitaIvaD = nullptr;
  TXlkTable* lkProtIvaAttivita = nullptr;

 private:
  // The fiscal year of a date (or of a number), as the year query reads it.
  bool CercaEsercizio(DayNumber vvData, int numero, TDatiProtCont& dati, bool perNumero);
  // Every fiscal year in start-date order.
  std::vector<TDatiProtCont> ElencoEsercizi();
  // Shows a warning, or collects it in collecting mode.
  void Avviso(const QString& testo) const;
  // The base module's accounting document type (a neutral one when missing).
  static const TXTipoDocumentoContab& TipoDocumentoContab(int tipo);

  TXDatabase* database_ = nullptr;
};

// The program's one instance (or the registered subclass); null before
// CreaDMIBCge and after its destruction.
extern TDMIBCge* DMIBCge;

inline constexpr const char* kDMIBCgeClassName = "TDMIBCge";

// Creates the module through the registry (a subclass registered under
// "TDMIBCge" is built instead), owned by `owner`, and sets DMIBCge.
TDMIBCge* CreaDMIBCge(QObject* owner);

// Clears a VAT row record and sets FlCompIvaAcqMesePrec from BCGE 01.
void InitDatiIva(TDatiIva& Dati);

// Some customer invoice of the year and series has that number or a higher one.
bool EsistonoFattureDaNumero(TXDatabase& db, int Anno, int Serie, int Numero);
