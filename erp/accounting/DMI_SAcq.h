#pragma once
// TDMISAcq: the purchasing procedures module. Its main rule posts a
// selection of purchase documents (supplier invoices, self-invoices,
// subcontracting invoices) to accounting, VAT and open items, one
// transaction per document, or simulates the posting into the local work
// table t_FattureForMovCont; around it the checks of a purchase document
// (VAT data changed, interchangeable causals, competence dates) and the
// repair of the VAT protocol counters. One instance for the program's life
// (CreaDMISAcq, global DMISAcq); every rule is virtual, in slot order.

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "erp/base/BusinessRecords.h"
#include "erp/base/CodiciDocumento.h"
#include "framework/shell/XDataModule.h"

struct TParametriGenAnalitica;
class TDataSet;
class TXClientTable;
class TXDatabase;
class TXQuery;
class TXTable;
class TXlkTable;
class TXCustomClientDataSet;
struct TXParam_TotaliDocs;

// What one posting run selects and how. The datasets may stay null: the
// module then uses its own components for the document kind.
struct TParamContabilizzaAcq {
  bool FlDefinitiva = false;
  int AnnoDa = 0, AnnoA = 0;
  int SerieDa = -1, SerieA = -1;
  int NumeroDa = 0, NumeroA = 0;
  DayNumber DataDa = 0, DataA = 0;
  QString IdCausaleDa, IdCausaleA;
  QString IdTipoMovimento;
  QString IdContoDa, IdContoA;
  int GesDateComp = 0;
  QString Programma;
  int TipoDoc = tipodoc::kFatturaFornitore;
  TDataSet* TTeste = nullptr;
  TXQuery* qSel = nullptr;
  TDataSet* qRate = nullptr;
  TDataSet* qDatiRigheF = nullptr;
  TXQuery* qTotali = nullptr;
  TDataSet* qRateS = nullptr;
  TDataSet* TRSFattureT = nullptr;
  QString KTesta;
  QString TabellaTesta, TabellaTotali;
  TDataSet* LkTabellaTesta = nullptr;
  TDataSet* LkTabellaCausali = nullptr;
  TDataSet* qRigheFCCR = nullptr;
  TDataSet* cdsTotIvaInd = nullptr;
};

class TDMISAcq : public TXDataModule {
  Q_OBJECT
 public:
  explicit TDMISAcq(QObject* owner = nullptr);
  ~TDMISAcq() override;

  // The company connection (null: "GlobalDatabase") and the local work
  // database of the simulation (null: "LocalDatabase").
  void SetDatabase(TXDatabase* db);
  TXDatabase& Database() const;
  void SetDatabaseLocale(TXDatabase* db);
  TXDatabase& DatabaseLocale() const;

  // --- virtual rules, in slot order ---

  // The common fields of the new accounting row of TRigheCont.
  virtual void InizializzaRigoContabile();
  // Clears Dati and fills it from a VAT row and its VAT header.
  virtual void LeggiDatiIva(TDataSet* TMovIva, TDataSet* TMovIvaT, TDatiIva& Dati);
  // The supplier's open items of the posted document.
  virtual bool GeneraScadenzeFornitore(TDataSet* TTesta, TDataSet* TRigoFornitore, int KMovconSplit,
                                       long double ImportoSplit, long double ImportoSplitDiv);
  // The account exists in the chart of accounts (the lookup given, else read)
  // and its state is below Limite.
  virtual bool TestContoUtilizzabile(TDataSet* lkPianoConti, int Limite, const QString& IdConto,
                                     const QString& IdContoTp);
  // Commits (Conferma) or cancels the open transaction of the company
  // connection; an error is shown and answers false.
  virtual bool ChiudiTransazione(bool Conferma);
  // False only under simplified cash accounting for a header without advance.
  virtual bool TestAccontoPresente(TDataSet* TTesta);
  virtual bool GeneraMovimentiTransitori(const TParamContabilizzaAcq& Parametri, const QString& IdIvaAcquistiInd,
                                         long double IVA_Ind, long double IVA_IndDiv);
  // Adds the non-deductible VAT of the totals row's cost account.
  virtual void SommaIvaIndetraibileConto(const TParamContabilizzaAcq& Parametri, TDataSet* TTotali,
                                         long double& Importo, long double& ImportoDiv);
  virtual bool AggiornaNoteCreditoRiferite();
  virtual bool AssegnaNoteCreditoAnticipi(TDataSet* TTesta, TDataSet* TRigoFornitore);
  virtual bool CalcolaTotaleValoreOrdiniFor(TDataSet* DsDocR, TDataSet* DsOrdR, int TipoEvasione, long double& Valore);
  // The posting run; the messages go to _Risultato, one per line.
  virtual bool ContabilizzaFatturaAcq(const TParamContabilizzaAcq& Parametri, QStringList& _Risultato, int& _Esercizio,
                                      int& _ProtDa, int& _ProtA, int& NumCont, QString& NumUltMovCon);
  virtual bool CheckOrdiniForBC(const QString& IdProdotto, long double QtaEva, QStringList& ElencoRigheOrdini,
                                TDataSet* tOrdiniTmpT, TDataSet* tOrdiniTmpR, TDataSet* qOrdiniTmp, int FlTipoDocumento,
                                QStringList* ElencoTeste);
  // Whether the stored VAT data of the document (kinds 11, 13, 21) differ
  // from the header and rows being edited.
  virtual bool CheckDatiIvaModificati(int AFlTipoDocumento, TDataSet* ADsTestaDoc, TDataSet* ADsRigheLocale);
  // For each row of qProtIva (Anno, TipoRegistro, Serie, UltimoProt) brings
  // the register's counter back to its highest registration (0 when none);
  // a missing protocol row raises, the earlier rows stay written.
  virtual void AggiornaProtocolliIva(const QString& NomeTabella, TDataSet* qProtIva);
  virtual DayNumber CalcolaDataCompetenzaAcquisti(TDataSet* ATesta, bool AFlFatturaCEE);
  // Kind 0 the date itself, any other kind the last day of its month (a
  // date of 0 takes the table's DataDocumento).
  virtual DayNumber DataCompetenzaDoc(int ATipoData, DayNumber ADataDoc, TDataSet* ATabella);
  virtual long double CalcolaTotaleValoreOrdiniIntentoFor(int AKLettera, TDataSet* ADsDocR, TDataSet* ADsOrdR,
                                                          int ATipoEvasione);
  // The document's 81 instalment slots as text in the Scadenzario field.
  virtual void FatturaAcq_SalvaScadenzario(TDataSet* ATTotali, const TXParam_TotaliDocs& AParam);
  // Whether two invoice causals (kinds 11 and 21) agree on document kind,
  // VAT register and tax-inclusive pricing; other kinds raise.
  virtual bool CheckCoerenzaCausaliFattura(int AFlTipoDocumento, const QString& AIdCausale1,
                                           const QString& AIdCausale2);

  // --- components: created closed on the company connection (tmpMovCon
  // on the local work database)
  TXlkTable* lkBolleForTeste = nullptr;
  TXlkTable* lkBolleForRighe = nullptr;
  TXlkTable* lkBolleForTot = nullptr;
  TXlkTable* lkFattureForTeste = nullptr;
  TXlkTable* lkFattureForRighe = nullptr;
  TXlkTable* lkFattureForTot = nullptr;
  TXClientTable* tFattureForTeste = nullptr;
  TXClientTable* trsFattForT = nullptr;
  TXClientTable* TRSMovConT = nullptr;
  TXClientTable* trsMovCon = nullptr;
  TXTable* tmpMovCon = nullptr;
  TXClientTable* TRSMovIvaT = nullptr;
  TXClientTable* TRSMovIva = nullptr;
  TXClientTable* TRSContiSaldi = nullptr;
  TXClientTable* TRSProgrIva = nullptr;
  TXClientTable* TRSProgrCliFor = nullptr;
  TXClientTable* TRSProtCont = nullptr;
  TXClientTable* tmpProtCont = nullptr;
  TXClientTable* TRSProtIva = nullptr;
  TXClientTable* tProtIva = nullptr;
  TXClientTable* TRSProtPart = nullptr;
  TXClientTable* TRSScadenze = nullptr;
  TXClientTable* TRSScadenzeNew = nullptr;
  TXClientTable* TRSProvvT = nullptr;
  TXClientTable* TRSProvvR = nullptr;
  TXClientTable* TRSProvvTNew = nullptr;
  TXClientTable* TRSProvvRNew = nullptr;
  TXClientTable* TRSMovComT = nullptr;
  TXClientTable* TRSMovComm = nullptr;
  TXClientTable* TRSSaldiCom = nullptr;
  TXClientTable* TRSCSMovimentiTransitori = nullptr;
  TXClientTable* TRSNAPMovimentiT = nullptr;
  TXClientTable* TRSNAPMovimentiD = nullptr;
  TXClientTable* TRSLettereIntentoDoc = nullptr;
  TXClientTable* TRSMovRitenute = nullptr;
  TXClientTable* TRSProgrPercepente = nullptr;
  TXClientTable* TRSProgrINAIL = nullptr;
  TXQuery* qRate = nullptr;
  TXQuery* qRateS = nullptr;
  TXQuery* qDatiRigheF = nullptr;
  TXQuery* qTotali = nullptr;
  TXQuery* qSel = nullptr;
  TXQuery* cdsTotIvaInd = nullptr;
  TXQuery* QTestReg = nullptr;
  TXQuery* qTestRegCEE = nullptr;
  TXQuery* qRigheFCCR = nullptr;
  TXQuery* XSQLCheckIva = nullptr;
  TXQuery* qAppo = nullptr;
  TXQuery* qProponiRigo = nullptr;
  TXQuery* qPartite = nullptr;
  TXQuery* XSQLCancellaCSMovimenti = nullptr;
  TXQuery* XSQLCercaLettereFat = nullptr;
  TXQuery* qCheckNCRif = nullptr;
  TXQuery* XSQLLeggiNCAN = nullptr;
  TXQuery* qCheckDatiIvaModificati = nullptr;
  TXQuery* qSelS = nullptr;
  TXQuery* XSQLCheckCoerenzaCausaliFTA = nullptr;
  TXQuery* XSQLCheckCoerenzaCausaliFTT = nullptr;
  TXQuery* XSQLLeggiRigheOrdiniRAEE = nullptr;
  TXQuery* XSQLLeggiRigheOrdiniCONAI = nullptr;
  TXQuery* XSQLTesteOrdini = nullptr;

 protected:
  // The VAT and accounting rows of the current document after the
  // supplier's row (VAT registers, costs, expenses, accruals, advance,
  // rounding allowance, split payment). Raises to cancel the document.
  virtual void GeneraRigheDocumento();

  // --- run state (valid while ContabilizzaFatturaAcq runs)
  TDataSet* TRigheCont = nullptr;
  TParamContabilizzaAcq _Parametri;
  bool FlDef = false;
  int ProtCont = 0;
  int EsercizioPrec = 0;
  QString DsRigo;
  bool PrimoRecord = true;
  TDatiIva DatiIva;
  bool FlDare = false, FlAvere = false;
  bool FlCompetenza = false;
  QString IdFornitore, IdFornitoreTp;
  QString IdContoIva1, IdContoIva2, IdContoIva3, IdContoIva4;
  int DecValore = 2;
  int FlPartite = 0;
  int ProtocolloPart = 0;
  bool FlGenPartite = false;
  int KMovconBase = 0;
  int ProtIva = 0, ProtIvaCEE = 0;
  bool FlCommesse = false;
  int SezioneCont = 1, SezioneIVA = 1;
  bool FlPercipiente = false, FlRateiRisconti = false, FlCompBudget = false;
  bool TuttoOK = true, TuttiOK = true;
  TDatiProtCont DatiEsercizio;
  TDatiProtCont DatiEsercizioPrec;
  int TipoRegistro = 0, NumRegistro = 0, TipoDocumento = 0;
  bool Scorporo = false;
  QString IdCausale;
  int Contatore = 0;
  int FlFatturaCEE = 0;
  int NumRegistroCEE = 0;
  QStringList Risultato;
  int Esercizio = 0, ProtDa = 0, ProtA = 0;
  QStringList ListaConti;
  bool FlSplitPayment = false;
  int KMovconSplit = 0;
  long double ImportoSplit = 0, ImportoSplitDiv = 0;

  // "Documento: " year "-" causal "-" number of the current document.
  QString PrefissoDocumento() const;
  // The current document's header (TTeste positioned on it).
  TDataSet* Testa() const;
  // A totals row of the current document (empty map when missing).
  bool LeggiTotale(const QString& TipoRecord, int Progressivo, QVariantMap& riga) const;

 private:
  void CreaComponenti();
  // The document kind's tables and queries where the caller gave none.
  void CompletaParametri(TParamContabilizzaAcq& p);
  // One document of the selection, steps 6 to 20.
  void ContabilizzaDocumento(int chiave);
  void RigoFornitore(TDataSet* testa);
  // The VAT accounts of the document and the rows' description, before the
  // supplier's row.
  void PreparaRighe();
  // One accounting row of the document (with its accrual or deferral pair);
  // `partita` gives it the document's open item. Answers its key.
  int AggiungiRigo(const QString& tipoConto, const QString& conto, const QString& tipoContropartita,
                   const QString& contropartita, bool dare, long double importo, long double importoDiv,
                   DayNumber inizio, DayNumber fine, int origine, bool partita);
  void RateiRisconti(TDataSet* rigo);
  // The analytic rows of the document rows on a cost account.
  void AnaliticaRigo(const QString& conto, long double importo, DayNumber inizio, DayNumber fine);
  // The analytic rows of a non-deductible VAT or expense row; a failure
  // raises `messaggio`.
  void AnaliticaSpese(const QString& conto, long double importo, DayNumber inizio, DayNumber fine,
                      const QString& messaggio);
  // What both hand the analytic module: the document, the account and its
  // competence, the run's tables (opened on the company connection).
  TParametriGenAnalitica ParametriAnalitica(const QString& conto, long double importo, DayNumber inizio,
                                            DayNumber fine);
  // The document's totals rows of a kind, by instalment and number.
  QList<QVariantMap> RigheTotale(const QString& TipoRecord) const;
  // The certification references of the supplier's movement.
  void CreaRiferimentiNAP();
  void RiapriDataSetAcq(TDataSet* ds);
  // The withholding movement of a self-invoice of a payee.
  void GeneraMovimentoRitenuta();
  // The non-deductible VAT of the document's rows on an account.
  void IvaIndetraibileConto(const QString& conto, long double& Importo, long double& ImportoDiv);
  void RigheContBeforePost(TDataSet* ds, bool reale);
  void TRSMovIvaBeforePost(TDataSet* ds);
  // A failed check: its message in the list, the document cancelled.
  [[noreturn]] void Annulla(const QString& messaggio);
  // A skipped document (nothing written yet): its message, TuttoOK false.
  void Salta(const QString& messaggio);

  TXDatabase* database_ = nullptr;
  TXDatabase* databaseLocale_ = nullptr;
  // The current document's key, header values and its totals rows.
  int chiaveDoc_ = 0;
  QString annoDoc_, causaleDoc_, numeroDoc_;
  QMap<QString, QVariantMap> totali_;
  // Reservations this run took (released one by one at the end).
  QStringList prenotati_;
  bool chiediRiuso_ = true, riusaSempre_ = false;
  bool riusoProt_ = false;
  bool saltato_ = false;
  QString collegamento_;
  QString idIvaAcquistiInd_;
  int kMovConT_ = 0;
  int esercizioPart_ = 0;
  // The document's cost went to the suspended-cost account.
  bool sospeso_ = false;
  // The VAT header takes the per-document purchase competence.
  bool competenzaDocumento_ = false;
  long double ivaInd_ = 0, ivaIndDiv_ = 0;
};

extern TDMISAcq* DMISAcq;

inline constexpr const char* kDMISAcqClassName = "TDMISAcq";

// Creates the module through the data-module registry and makes it DMISAcq.
TDMISAcq* CreaDMISAcq(QObject* owner);
