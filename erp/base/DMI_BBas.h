#pragma once
// TDMIBbas: the base rules data module. One instance for the program's life,
// created through the data-module class substitution (CreaDMIBbas), reached
// through the global DMIBbas by every business area. Its rules are virtual,
// so that a registered subclass can replace any of them; they are declared
// in the order of their slots.
//
// Statements run on the company connection: the one given with SetDatabase,
// else the session's connection named "GlobalDatabase". Dates are day
// numbers (BusinessRecords.h).

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

#include "erp/base/BusinessRecords.h"
#include "erp/base/AccountRecords.h"
#include "erp/base/Prices.h"
#include "erp/base/Products.h"
#include "framework/shell/XDataModule.h"

class QColor;
class QComboBox;
class QTextEdit;
class QUrl;
class TKDBEdit;
class QLabel;
class QWidget;
class TDMLettereIntento;
class TXField;
class TXQuery;
class TAbstractMisureArt;
class TXClientTable;
class TXlkTable;
class TXStoredProc;
class TDataSet;
class TXDatabase;
class TPriceListRules;
class TXElencoModificheListino;

// The save of a document form, run by Safe_SalvaDocumento.
using TXSalvaDocumento = std::function<bool()>;

// Parameters of the assignment of declarations of intent to a document.
struct tParamSelLettereIntento {
  int FlTipoDocumento = -1;
  QString IdContoTp;
  QString IdConto;
  DayNumber DataDocumento = 0;
  int Anno = -1;
  int FlDogana = 0;
  long double ValoreDocumento = 0;
  TDataSet* dsLettereIntentoDoc = nullptr;
  int KTestaDoc = 0;
  int KLettera = 0;
  int NotaVariazione = 0;
  int KFatturaRif = 0;
  int KProforma = 0;
  QString IdEsenzione;
  bool FlCheckResiduoLocale = false;
  QString NomeTabLocale;

  void Inizializza();
};

// The customer, destination, customs tariff, regime and date of a row whose
// VAT code may become a member state's code (OSS/IOSS distance sales).
struct TParamAssegnaIdIvaClienteUE {
  QString IdCliente;
  int IdDestinazione = 0;
  QString IdTariffaDogana;
  int FlTipoRegimeOSS = 0;  // 0 none, 1 OSS, 2 IOSS
  DayNumber DataDocumento = 0;
};

// The minimum-quantity check of a document kind's causal.
enum TXTipoControlloQuantita { cqNessuno = 0, cqNonVincolante = 1, cqVincolante = 2 };

// One row to check against the purchasable minimum.
struct TParamCtrlMinimoAcq {
  int FlTipoDocumento = 0;
  QString IdCausale;
  QString IdProdotto;
  QString IdUmDoc;
  int TipoRigo = 0;
  long double Quantita = 0;
  long double FattConvProd = 0;
  QString IdFornitore;

  void Inizializza();
};

// Operations of the stock rules the base rules use; erp/stock may install
// them (erp/base cannot link it). Without ConvQuantitaProdotto a row's
// quantity is multiplied by its factor, rounded at the quantity decimals,
// and a factor of 0 cannot be converted.
struct TDMIBbasHooks {
  std::function<bool(const QString& IdProdotto, const QString& IdUM, long double FattConvProd, long double& Quantita,
                     bool FlDivisore)>
      ConvQuantitaProdotto;
  // The stock year of a date, and the open stock years up to it (a list for
  // an IN clause); the automatic details cannot run without them.
  std::function<bool(DayNumber DataReg, int& Esercizio, bool FlCheck, bool FlMessaggi, bool FlCheckDataVal)>
      TrovaEsercizioDallaData;
  std::function<bool(int EsercizioElab, DayNumber DataElab, DayNumber& DataInizio, QString& ListaEsercizi,
                     bool FlAddEseCorrente)>
      ElencoEserciziAperti;
  // The product's lot is in the stock rules' lots look-up.
  std::function<bool(const QString& IdProdotto, const QString& IdLotto)> EsisteLotto;
};
TDMIBbasHooks& DMIBbasHooks();

// Where an electronic invoice comes from.
enum TXFlOrigineDocBFV { odZT4Ven = 0, odAltreFonti = 1, odZT4Con = 2 };

// Opens an address on the desktop (QDesktopServices by default; tests
// record it).
std::function<void(const QUrl&)>& ApriIndirizzoDesktop();
// The machine setting with the map service's search address (its "q"
// parameter gets the searched text); empty: no map is opened.
inline const QString kChiaveServizioMappe = QStringLiteral("\\SOFTWARE\\Brevanta\\ZT4\\Mappe");
inline const QString kValoreServizioMappe = QStringLiteral("IndirizzoRicerca");

// Parameters of lot-code generation.
struct TXParamGeneraCodiceLotto {
  QString IdProdotto;
  QString IdClasseLotto;
  DayNumber DataCreazione = 0;
  bool FlAggProtocolli = true;
  int UltProtolloLotto = 0;
  QString IdLotto;

  void Inizializza();
};

class TDMIBbas : public TXDataModule {
  Q_OBJECT
 public:
  explicit TDMIBbas(QObject* owner = nullptr);
  ~TDMIBbas() override;

  // The company connection of the statements (null: "GlobalDatabase").
  void SetDatabase(TXDatabase* db) { database_ = db; }
  // The connection the statements run on; raises when there is none.
  TXDatabase& Database() const;

  // The price-list rules and client tables on the company connection; their
  // operations call back the module's virtual ones.
  TPriceListRules& PriceListRules();
  // The change list the price-row table events fill (only during RegistraVariazioniPrezzi).
  TXElencoModificheListino* ElencoListiniMod();

  // Row types already classified by the document-header discount rules.
  std::map<int, int>& ListaTRRitDocs() { return FListaTRRitDocs; }

  // The price look-up procedure (made on first use).
  TXStoredProc* SpLeggiPrezzoSconti();

  // --- virtual rules, in slot order ---

  // Price registrations of RegistraVariazioniPrezzi (PriceListChanges.h):
  // false after showing their error.
  virtual bool RegistraPrezziContratto(const QString& IdContratto, TDataSet* dsDati, DayNumber Data);
  virtual bool RegistraPrezziListinoSpeciale(TDataSet* dsDati);
  virtual bool RegistraPrezziListinoProdotto(TDataSet* dsDati);

  // The label of a document type in the header's language (IdLingua, else 0).
  virtual QString GetDescrizioneTipoDocumento(int FlTipoDoc, TDataSet* TabTesta);
  // The finished-product lots of the production orders behind a
  // subcontracting order row (kind 1), base lot excepted, as SQL literals
  // separated by ", " for an IN list; empty with the lots option off.
  virtual QString ElencoLottiODPRigo(int Tipo, int KRigo);
  // The EU nation (not Italy, in use) of a private customer: the valid
  // nation of the destination when it has one, else the customer's.
  virtual QString GetNazioneClientePrivatoUE(const QString& IdCliente, int IdDestinazione);
  virtual void RicercaUtentiZT4(QObject* Sender, QString& Filtro);
  // The residual of the account's declarations of intent after the pending
  // delivery notes and orders up to the date are assigned to them.
  virtual long double SimulaResiduoLettere(bool FlCliente, const QString& IdConto, DayNumber Data);
  // The kind under which a code exists in PianoConti; with several kinds the
  // user chooses (SceltaTipoConto); empty when none or not chosen.
  virtual QString AssegnaTipoConto(QWidget* Controllo, const QString& IdConto);
  // Some row of the table holds the value in that column. Table and column
  // must be plain names of the calling code.
  virtual bool CodiceInUso(const QString& NomeCampo, const QString& NomeTabella, const QString& Valore);
  // Runs spCalcolaSaldiCliFor when the balance level TipoCFG is above 1:
  // its Risultato, 0 when nothing was done, -1 (after a message) on error.
  virtual int CalcolaSaldiCF(const TCalcolaSaldiCF& ParamCalcolaSaldi, int TipoCFG);
  // The counterpart row of a kind of revenue (FlCR 0) or cost (1) for the
  // account's ledger and activity and the warehouse, most specific first.
  virtual bool TrovaContropartita(const QString& TipoRicavo, const QString& ContoTp, const QString& Conto,
                                  int Magazzino, QString& Ricavo, QString& ContoCCR, QString& VoceCR, QString& Commessa,
                                  int FlCR, bool FlStorno);
  // Draws the next value of a table's counter (Contatori) in one atomic
  // statement, reserving IncrRitorno more numbers when that is above 0, and
  // answers the last one: 41 gives 42, or 47 with IncrRitorno 5. 0 for an
  // empty name or a table without a counter row.
  virtual int LeggiContatore(const QString& NomeTabella, int IncrRitorno);
  // The reference text of a document after the layout set for its type and
  // causal (CfgRifDocs); RifDocOri when nothing is configured.
  virtual QString ImpostaRiferimentoDoc(int TipoDoc, const QString& IdCausale, int Anno, int Serie, int Numero,
                                        const QString& RifDocOri, bool FormattaNumero);
  // Opens a document list (a TXTable) with a condition or a record limit.
  virtual void AttivaFiltroMovDoc(TDataSet* TabTesta, const QString& FiltroW, const QString& FiltroWVuoto,
                                  const QString& FiltroO, const QString& FiltroFisso);
  // Lot codes: from the product's lot class when there is one, else from
  // the lot settings of the configuration. Never raise.
  virtual void GeneraCodiceLotto(TXParamGeneraCodiceLotto& ParamGeneraCodiceLotto);
  virtual void GeneraCodiceLottoDaCFG(TXParamGeneraCodiceLotto& ParamGeneraCodiceLotto);
  virtual void GeneraCodiceLottoDaClasse(TXParamGeneraCodiceLotto& ParamGeneraCodiceLotto);
  // Splits a row's quantity (QtaTot, in the row's unit) into details of
  // tDetQta taken from the stock of the row's warehouse in the open stock
  // years, in the order of the product's lot policy, and answers the
  // quantity left without detail (0 when covered). A row that already names
  // its lot or location is answered untouched. tmpProgressivi (name=value,
  // may be null) carries the quantities already assigned in the run. A
  // failed unit conversion raises; the details the call appended are then
  // removed and tmpProgressivi gets back its values. Needs the stock rules
  // (DMIBbasHooks); without them it raises.
  virtual long double GeneraDettaglioAuto(int TipoDoc, TDataSet* tRighe, TDataSet* tDetQta, const QString& IdVariante,
                                          const QString& Gruppo, const QString& IdLotto, const QString& IdDimensioneD,
                                          long double QtaTot, long double QtaSaldo, int KDetOri, DayNumber DataElab,
                                          const QString& IdCausale, QStringList* tmpProgressivi, int KMovRie);
  // The key under which a run keeps the quantities already assigned to a
  // combination: product, phase, variant, location, batch (each followed by
  // U+0001) and the detail dimension, read from the positioned detail or
  // stock row (with Indice above 0 the columns Gruppo<nn>, IdLotto<nn>,
  // IdDimensioneD<nn>). Empty when the row has no variant column.
  virtual QString CreaChiaveXTmpProgressivi(const QString& IdProdotto, TDataSet* TDettaglio, int Indice,
                                            const QString& IdFase);
  // Keeps the single automatic detail (base location or base lot) of an
  // order, offer, forecast or subcontracting row in step with the row's
  // quantity, creating it when the row has none; with FlCheck only answers
  // whether the row is in that automatic state (false) or not (true). The
  // details are in the view's work table on the local work database.
  virtual bool CheckModDettQtaAuto(int FlTipoDoc, bool FlCheck, bool GesVariante, bool GesGruppo, bool GesLotto,
                                   TDataSet* TTestaDoc, TDataSet* TRigheDoc, TDataSet* TDettQta, long double OldQtaDoc);
  // The title of a document's print: its label, a blank and its reference.
  virtual QString GetTitoloReport(int FlTipoDoc, TDataSet* TabTesta);
  // The account may be used: it exists in TConti and its state (IdStato) is
  // below FlagTest, or 10 and not obsolete at DataDoc; refusals are shown.
  virtual bool TestContoTp(TDataSet* TConti, TDataSet* TStato, const QString& Codice, const QString& CodiceTp,
                           int FlagTest, DayNumber DataDoc);
  // The account exists in PianoConti; with ChkStato a blocked or obsolete
  // one (state above 8) only when the user confirms.
  virtual bool TestCodiceConto(const QString& Tipo, const QString& Codice, bool ChkStato);
  // The rate of a currency at a date: the fixed euro rate, else (TipoRic 0)
  // the rate of that very date in Cambi, else the choice of spCercaCambio.
  // Both 0 when there is none.
  virtual void LeggiCambio(const QString& IdDivisa, DayNumber DataTest, int TipoRic, DayNumber& DataCambio,
                           long double& Cambio);
  virtual long double PariAEuro(long double Importo, const QString& IdDivisa, DayNumber DataTest,
                                long double CambioTest, int NumDec);
  virtual long double PariALire(long double Importo, const QString& IdDivisa, DayNumber DataTest,
                                long double CambioTest);
  virtual long double PariAImporto(long double Importo, const QString& Divisa, DayNumber vvData, long double Cambio);
  virtual long double PariADivisa(DayNumber DataDa, DayNumber DataA, const QString& DivisaDa, const QString& DivisaA,
                                  long double Importo, long double CambioDa, long double CambioA, int Decimali);
  // Product code valid at the document date (Products.h).
  virtual bool TestProdotto(TDataSet* TArticoli, const QString& Codice, DayNumber DataDoc, bool FlProvvisorio);
  // Price-list code: kind 0 sale, 1 purchase, other no kind check.
  virtual bool TestCodiceListino(const QString& Codice, int TipoLis, bool AccettaNullo);
  // Recomputes every figure of an account after a document of TipoDoc at
  // the company's balance level: the refresh did not fail.
  virtual bool AggiornaSaldiCF(const QString& Tipo, const QString& IdConto, int TipoDoc);
  // The fiscal year containing the date (ProtContabili), -1 when none or,
  // with FlCheck, closed; FlMessaggi tells the user why.
  virtual int LeggiEsercizio(DayNumber vvData, bool FlCheck, bool FlMessaggi);
  virtual long double ValLireEuro(long double Importo, int Esercizio, DayNumber DataMovimento, bool FlEuro);
  // A fixed label in a language (VociFisseLingua), else its own text.
  virtual QString LeggiVoce(int Voce, int Lingua);
  // Prices the current document row by calling mode (Prices.h); a failing
  // look-up leaves the row as it was and raises its message.
  virtual bool AssegnaPrezzoRigoDoc(TDataSet* TTesta, TDataSet* TRighe, TDataSet* lkArticoli, int TipoDoc,
                                    int FlTipoAnagrafica, int TipoChiamata, int& KContratto, int& FlQuantita,
                                    TDatiListino& DatiListino);
  virtual bool CercaContrattoCliFor(const TXParamCercaContratto& AParamCercaContratto, int& KContratto,
                                    int& FlQuantita);
  virtual void LeggiScontiSI(const QString& IdAttivita, const QString& IdContoTp, const QString& IdConto,
                             const QString& IdDivisa, DayNumber DataTest, long double Valore, int Decimali,
                             long double& Sconto1, long double& Sconto2, long double& Sconto3, long double& Sconto4,
                             long double& Sconto5, int& FlTrovato);
  // Header discounts (FlTesta) or row discounts, as many as configured.
  virtual bool ScontiAssegnati(TDataSet* DS, const QString& Prefisso, bool FlTesta);
  virtual void AssegnaSconti(TDataSet* DS, const QString& Prefisso, long double Sconto1, long double Sconto2,
                             long double Sconto3, long double Sconto4, long double Sconto5, bool FlTesta);
  // The highest series of the causals in use of a document type; 0 for a
  // type without causals.
  virtual int SerieMaxDocumenti(int TipoDoc);
  // The VAT code stands for an export of kind FlTipo (1 or 2).
  virtual bool CheckTipoEsportazione(const QString& IdIva, int FlTipo);
  // The VAT code is a purchase under the exporter's ceiling.
  virtual bool CheckEsenzioneAcquisti(const QString& IdIva);
  // The product a typed or scanned code stands for (Products.h).
  virtual QString CercaProdotto(TDataSet* TArticoli, TDataSet* TArticoliCF, TXQuery* QAppo, const QString& Prodotto,
                                const QString& TipoConto, const QString& Conto, const std::array<int, 4>& OrdineRicerca,
                                PDatiBarcode DatiBarcode);
  // The agent code is in the agents' look-up and not retired (empty allowed
  // as AccettaNullo says); with area managers handled, it is not an area
  // manager's (FlTipoAgente 2). A failure is shown as a warning.
  virtual bool TestCodiceAgente(TXField* CampoAgente, bool AccettaNullo);
  virtual bool MBASTestProdotto(int TipoCTRL, const QString& IdProdotto);
  virtual int VMTestStagione(TXAreaDoc AreaDoc);
  virtual void LeggiPrezzoSconti(const TXParamLeggiPrezzoListino& AParamLeggiPrezzoListino, TDatiListino& DatiListino);
  virtual void ImpostaLabelPrezzo(int FlClasse, TDatiListino DatiListino, QLabel* lblTipoPrezzo, int FlTipo);
  // One EventiLog row; the event code gets its EventiAppl row on first use.
  // A failure is shown (or collected) as a warning and the caller goes on.
  // Answers whether the row was written (an empty code writes none); the
  // failure's text goes to Errore when given.
  virtual bool RegistraLogEventi(const QString& IdEvento, int FlStato, const QStringList& TestoLog,
                                 QString* Errore = nullptr);
  // The same row, raising its failure (for a caller that must know); with a
  // valid Data the row keeps that moment instead of the database's.
  void ScriviLogEventi(const QString& IdEvento, int FlStato, const QStringList& TestoLog, const QDateTime& Data = {});
  // RegistraLogEventi for a row of an earlier moment (a queued one).
  bool RegistraLogEventiDel(const QString& IdEvento, int FlStato, const QStringList& TestoLog, const QDateTime& Data,
                            QString* Errore = nullptr);
  // The same with the header of user, time and computer before the message.
  virtual bool RegistraLogEventiInfo(const QString& IdEvento, int FlStato, const QString& Messaggio);
  // Prices decided on a document into a contract (1), special prices (2) or
  // a price list (3), then the derived lists; failures raise.
  virtual bool RegistraVariazioniPrezzi(int FlTipoAggPre, const QString& IdContrattoAgg, TDataSet* dsDatiPre,
                                        DayNumber DataDocumento);
  virtual bool AggiornaPrezziDaRegole(TXElencoModificheListino* VElencoDL, DayNumber DataCambio);
  // Removes VAT from a VAT-inclusive price when the document's causal says so.
  virtual void ScorporaIvaPrezzoDoc(int TipoDoc, TDataSet* tTesta, TDataSet* tDatiMod, TXField* CampoPrezzo,
                                    const QString& IdIva, int NumDecPrezzo);
  // A delivery address typed on master data or a document: it exists in
  // TDestinazioni (IdContoTp, IdConto, IdDestinazione), is not retired at
  // DataDoc (0: the working date) and, with CtrlTipoDest >= 0, is of that
  // kind (0 goods, 1 registered office, 2 administrative office, 3 bills).
  // A failure is shown as a warning and answers false.
  virtual bool TestDestinazione(TDataSet* TDestinazioni, const QString& CodiceTp, const QString& Codice,
                                int IdDestinazione, DayNumber DataDoc, int CtrlTipoDest);
  // The address has a retirement date not after ADataDoc.
  virtual bool IsDestinazioneObsoleta(const QString& ACodiceTp, const QString& ACodice, DayNumber ADataDoc,
                                      int AIdDestinazione);
  virtual bool TestUbicazione(const QString& IdProdotto, int IdMagazzino, int FlArt);
  // Tipo 0: a cost counterpart is handled in purchases, purchase invoices or
  // subcontracting; 1: a revenue counterpart in sales; otherwise false.
  virtual bool CFG_TestTipoCostoRicavo(int Tipo);
  // Measures are handled in any document module.
  virtual bool CFG_TestGesMisure();
  // The credit position of an account: 0 within the limit, 1 no limit to
  // check, 2 over the limit, 3 nothing to check, -1 balances not managed.
  virtual int TestStatoAmm(const QString& AIdContoTp, const QString& AIdConto, long double AValoreAggiuntivo);
  virtual long double ConvPrezzoProdotto(long double Prezzo, long double OldFattConvProd, long double NewFattConvProd,
                                         int DecPrezzo);
  // The VAT code of a product row under the document's exemption.
  virtual QString AssegnaIdEsenzioneBase(const QString& IdEsenzione, const QString& IdProdotto, int TipoRigo,
                                         int TipoDoc);
  // The gift code of the VAT code on gift rows (classes 1, 4 and 5).
  virtual QString AssegnaIdIvaBase(const QString& IdIva, int TipoRigo, int TipoDoc);
  // The exemption of the row of DsCli (IdContoTp, IdConto, IdEsenzione) is
  // backed by a valid declaration of intent at the date.
  virtual bool BBAS_LettIntentoValida(DayNumber DataTest, TDataSet* DsCli, int FlTipoAnagrafica, int FlDogana);
  // Works out the exemption of a document header (account, destination,
  // invoicing customer, causal) and writes it when it changes.
  virtual void BBAS_ImpostaIdEsenzione(int FlTipoAnagrafica, TDataSet* Testa, DayNumber vvData, int FlTipoDocumento);
  // The document still fits the amount of its declaration (asks or warns).
  virtual bool BBAS_TestLetteraIntentoImporto(int TipoDoc, int KLettera, int KTestaDoc, const QString& IdCliFor,
                                              long double CvlDocumento, bool FlMessaggi);
  // No other unposted document uses the single-operation declaration.
  virtual bool TestLetteraIntentoOpSpec(int TipoDoc, int KLettera, int KTestaDoc);
  // The number of valid declarations of the account (history mode), else 0.
  virtual int BBAS_CheckMultiEsenzione(const QString& IdContoTp, const QString& IdConto, DayNumber vDataDoc,
                                       int FlDogana);
  // The amount of the declaration used by the other documents.
  virtual long double CalcolaTotLettIntento(int TipoDoc, int KLettera, int KTestaDoc, const QString& IdCliFor);
  // The kind of a declaration (FlTipoOperazione), -1 when it does not exist.
  virtual int BBAS_TestTipoLetteraIntento(int KLettera);
  // Runs a form's save with the form disabled and the focused edit committed.
  virtual bool Safe_SalvaDocumento(QWidget* F, const TXSalvaDocumento& SalvaDocumento);
  // Refreshes the balances of a document's holder and, when a change
  // (TipoOperazione 1) moved it, of the previous one; after a failure the
  // user is asked whether to try again. Both refreshes succeeded.
  virtual bool AggiornaSaldiCFDoc(const QString& IdContoTp, const QString& IdConto, const QString& IdContoPre,
                                  int TipoDoc, int TipoOperazione);
  // Classifies a customer (CL) or supplier (FO): ledger kind, foreign,
  // private, condominium, public body, payee, split-proceedings subject.
  virtual bool GetTipoCliFor(TXTipoCliFor& XTipoCliFor);
  // The revenue or cost account, cost-centre account, analysis item and job
  // of the row being edited; false only for a missing phase or product.
  virtual bool CalcolaContiRigo(int TipoDoc, TDataSet* tTesta, TDataSet* tRighe, QString& IdConto, QString& IdContoCCR,
                                QString& IdVoceCR, QString& IdCommessa);
  // 1-based index of the year in the loaded fiscal years, 0 when absent.
  virtual int GetPosizioneEsercizio(int Esercizio);
  // An exemption code a user typed for a document of the type.
  virtual bool ValidaIdEsenzione(const QString& IdEsenzione, int FlTipoDocumento);
  // The VAT code is in dsIva (and, with CrtlObs, in use or confirmed).
  virtual bool ValidaIdIva(TDataSet* dsIva, const QString& IdIva, bool CrtlObs);
  // The customs tariff of the field is in the tariffs' look-up and not
  // retired (empty allowed as AAccettaVuoto says); else raises
  // "<label> <value> non valida".
  virtual void ValidaTariffaDoganale(TXField* ACampoCodice, bool AAccettaVuoto);
  // The nation code of the field is in the nations' look-up and not retired
  // (empty allowed as AAccettaVuoto says); else raises
  // "<label> <value> non valida".
  virtual void ValidaNazione(TXField* ACampoCodice, bool AAccettaVuoto);
  // The description of a code of a table in a language (lkDescrLingua),
  // empty when there is none.
  virtual QString LeggiDescrizioneLingua(const QString& Tabella, const QString& Codice, int IdLingua);
  // Copies between accounts (a new customer or supplier made from another):
  // the marked columns of the source go to the columns of the same name the
  // target has. Each copy that writes applies its rows in one transaction (a
  // savepoint inside the caller's): an error rolls them all back and answers
  // false with the text in ErrMsg. A source account that does not exist
  // copies nothing and succeeds.
  // The master record of IdConto ("CL" customers, "FO" suppliers) into the
  // new row of tAnagrafica (appended unless in edit or insert), unposted.
  virtual bool CopiaAnagrafica(TDataSet* tAnagrafica, const QString& IdContoTp, const QString& IdConto,
                               QString& ErrMsg);
  // The delivery addresses in use, not obsolete.
  virtual bool CopiaAnagraficaDestinazioni(const QString& IdContoTpDa, const QString& IdContoDA,
                                           const QString& IdContoTpA, const QString& IdContoA, QString& ErrMsg);
  // The contacts not retired.
  virtual bool CopiaAnagraficaContatti(const QString& IdContoTpDa, const QString& IdContoDA, const QString& IdContoTpA,
                                       const QString& IdContoA, QString& ErrMsg);
  // The document recipients in use whose address is none or exists for the
  // target; unless Duplica, moved to the target's side (document types of
  // the other side skipped, orders and offers turned, IdTesto kept only for
  // every-document recipients).
  virtual bool CopiaAnagraficaRecapiti(const QString& IdContoTpDa, const QString& IdContoDA, const QString& IdContoTpA,
                                       const QString& IdContoA, bool Duplica, QString& ErrMsg);
  // The recurring services not retired at the working date, in their order,
  // with no link to generated documents or labour movements.
  virtual bool CopiaAnagraficaPrestazioni(const QString& IdContoTpDa, const QString& IdContoDA,
                                          const QString& IdContoTpA, const QString& IdContoA, QString& ErrMsg);
  // Customer materials ("CL") or subcontractor materials ("FO") in use.
  virtual bool CopiaMateriali(const QString& IdContoTpDa, const QString& IdContoDA, const QString& IdContoTpA,
                              const QString& IdContoA, QString& ErrMsg);
  virtual bool CheckOfferteSpeciali(const QString& IdProdotto, DayNumber DataTest);
  // The price-list exchange rates (ListiniCambi) and a price between two currencies.
  virtual void LeggiCambioListini(const QString& IdDivisa, DayNumber DataTest, int TipoRic, DayNumber& DataCambio,
                                  long double& Cambio);
  virtual long double CalcolaPrezzoCambioListini(const QString& IdDivisaOri, const QString& IdDivisaDest,
                                                 DayNumber DataCambio, long double ValoreOri);
  // Withholding on sales: the subject percentage and rate of a kind (1 base,
  // 2 additional) from SBAS01, replaced with the ceiling, its kind and date
  // by the latest AliquoteRDA row valid at the date; without a row the
  // ceiling, its kind and date keep the caller's values.
  virtual void RDAAttivaLeggiParametri(DayNumber DataRicerca, int TipoRicerca, long double& PercAss,
                                       long double& PercRit, long double& Massimale, int& TipoCalcoloMassimale,
                                       DayNumber& ADataMassimale);
  // Brings an invoice's base of kind 1 or 2 within the yearly ceiling less
  // the bases of the year's other invoices (of the header's customer with
  // ceiling kind 1, of every customer with 0) from the ceiling's date.
  virtual void RDACalcolaImponibile(int ATipoRDA, long double AMassimale, int ANumDec, int AFlTipoCalcMassimale,
                                    TDataSet* ADsTestaDoc, long double& TotaleImponibileRDA, int AFlSoggettoRda,
                                    int AFlTipoRda, DayNumber ADataMassimale);
  virtual void AssegnaMagazzinoRigo(int FlTipoDocumento, int IdUtente, const QString& IdCausale, int IdMagTesta,
                                    int IdMagCausale, int IdMagProdotto, TXField* CampoMagazzino);
  // Minimum quantities of order and offer rows (types 2, 4, 12, 14). True
  // when the row passes; below the minimum ErrMsg gets the text and a
  // binding causal (cqVincolante) raises it instead.
  virtual bool ControllaMinQuantita(int FlTipoDocumento, const QString& IdCausale, const QString& IdProdotto,
                                    const QString& IdUmDoc, int TipoRigo, long double Quantita,
                                    long double FattConvProd, bool FlControllaTipoRigo, QString& ErrMsg);
  // The same against the preferred supplier's minimum, else the product's.
  virtual bool ControllaMinQuantitaAcquistabile(const TParamCtrlMinimoAcq& ARecord, bool FlControllaTipoRigo,
                                                QString& ErrMsg);
  // Whether the row is checked, and how (the causal's FlMinOrdine or
  // FlMinAcquisto); with FlControllaTipoRigo the contribution, equipment-tax
  // and non-product rows are not.
  virtual bool EseguiControlliQuantitaMinima(int AFlTipoDocumento, const QString& AIdCausale,
                                             const QString& AIdProdotto, const QString& AIdUmDoc, int ATipoRigo,
                                             long double AQuantita, long double AFattConvProd, bool FlControllaTipoRigo,
                                             TXTipoControlloQuantita& ATipoControllo);
  // Every row of the dataset (QuantitaOrd) until the first that fails.
  virtual bool ControllaQuantitaRighe(int AFlTipoDocumento, const QString& AIdFornitore, const QString& AIdCausale,
                                      TDataSet* ADatasetRighe, bool FlControllaTipoRigo, QString& ErrMsg);
  // TipoData 0: the date itself; otherwise the last day of its month.
  virtual DayNumber BBAS_DataCompetenzaDoc(int TipoData, DayNumber DataDoc, TDataSet* Tabella);
  // Fills the empty competence dates of the row being edited.
  virtual void BBAS_AssegnaDateCompetenzaRigoDoc(int FlGestione, TDataSet* tTesta, TDataSet* tRighe,
                                                 DayNumber ADataCompetenzaContabile);
  // Creates the lot record of a product (posted when FlRegistra); false
  // after a reported failure.
  virtual bool InserisciNuovoLotto(TDataSet* TabLotti, const QString& IdProdotto, const QString& IdLotto,
                                   const QString& FlTipoLotto, int FlTipoDocumento, DayNumber DataDocumento,
                                   DayNumber DataRegistrazione, bool FlRegistra);
  // The date a document's lots refer to: registration (TipoData 1) or
  // document date of the header, by document type; DataDocNoTesta otherwise.
  virtual DayNumber GetDataXLotti(int TipoData, int TipoDoc, TDataSet* dsTestaDoc, DayNumber DataDocNoTesta);
  // Electronic invoices and orders: whether the exchange is active (the
  // configuration facts), the recipient codes valid at a date, the XML state
  // of a document (-1 outputs and false without its row), its caption and
  // colour, and the print filter on the order's state (-5 no filter, -1 to
  // send, -2 sent, -3 not generated with an ordering address, -4 received,
  // n >= 0 sent in state n, 1 rejected).
  virtual bool FatturaXMLAttiva();
  virtual QString GetRecapitoPA(const QString& IdContoTP, const QString& IdConto, int IdDestinazione,
                                DayNumber DataDocumento);
  virtual bool CheckStatoFattureXML(TXFlOrigineDocBFV AOrigine, int AKFattCliT, int& FlStatoFattura, int& FlInviata,
                                    int& FlTipoCliente);
  virtual bool CheckStatoFattureCTXML(int AKFattAutT, int& FlStatoFattura, int& FlInviata);
  virtual QString SetCaptionStatoFattureXML(int AStatoFattura, int AInviata);
  virtual QColor SetColorStatoFattureXML(int ATipoCliente, int AStatoFattura, int AInviata);
  // The management view of an order or delivery note through the main
  // window's menu choice (the key after ";").
  virtual void EseguiGestioneOrdiniClienti(int KTesta);
  virtual void EseguiGestioneDdtClienti(int KTesta);
  // Products sold by measure (MisureArt.h): weight, volume and weight per
  // length of the adapter's record in edit or insert.
  virtual void CalcolaDatiFormulaMisure(TAbstractMisureArt* AMisureArt);
  virtual void CalcolaFormulaArticoliMisureArt(TDataSet* ADsArtMisureArt);
  virtual void CalcolaFormulaDocumentiMisureArt(TDataSet* ADsDocMisureArt);
  // Moves the measure rows of a document row to new header and row keys;
  // the dataset is never left filtered. Keys that change nothing: true,
  // nothing changed.
  virtual bool AggiornaRiferimentiMisure(TDataSet* cdsDati, int OldTesta, int NewTesta, int OldRigo, int NewRigo,
                                         QString& MsgErr);
  // "40121 Bologna (BO)", without a province "40121 Bologna".
  virtual QString GetIndirizzoStampa(const QString& IdCap, const QString& Localita, const QString& IdProvincia);
  // The address searched on the map service of the machine settings.
  virtual void VisualizzaGoogleMaps(const QString& RagioneSociale, const QString& Indirizzo, const QString& IdCap,
                                    const QString& Localita, const QString& IdProvincia, const QString& DsNazione);
  // Warns about the first row of the view's work table with a variable
  // component to check and positions dsRighe on it.
  virtual bool SegnalaRigheCmpVariabili(int FlTipoDocumento, TDataSet* dsRighe);
  // The field's font grown by the user's form scale above 100 percent.
  virtual void ScalaRichEdit(QTextEdit* reCampo);
  // The login connection (null: the main window's users connection, else
  // the session's "DBLogon").
  void SetDatabaseLogin(TXDatabase* db) { databaseLogin_ = db; }
  TXDatabase& DatabaseLogin() const;
  // The nation of the ISO code belongs to the European Union.
  virtual bool IsCodiceIsoCEE(const QString& IdIso);
  // The start of the account's split payment at the date, 0 when none.
  virtual DayNumber DataInizioSplitPayment(const QString& IdContoTp, const QString& IdConto, DayNumber DataElab);
  virtual bool CheckDataInSplitPayment(const QString& IdContoTp, const QString& IdConto, DayNumber DataElab);
  // Divides the document's value among the account's declarations in date
  // order; answers the first declaration assigned (0 none) and, when the
  // value is not covered, the reason in ErrMsg.
  virtual int AssegnaLettereIntentoMultiple(bool FlSimula, const tParamSelLettereIntento& ParamSelLettereIntento,
                                            QString& ErrMsg);
  // The part of a document whose VAT codes are export codes.
  virtual long double CalcolaImportoIntento(int FlTipoDocumento, int KTesta, TDataSet* tTotali, TDataSet* ADsTesta,
                                            bool FlFattDef);
  // Writes into each order row (KOrdiniCliT / KOrdiniForT, FlTipoEvasione)
  // the value still to be delivered under the declaration.
  virtual void CalcolaValoreIntentoAssegnatoOrdini(TDataSet* dsOrdiniT, const QString& NomeCampoTotale);
  virtual void CalcolaValoreIntentoAssegnatoOrdiniFor(TDataSet* AdsOrdiniT, const QString& ANomeCampoTotale);
  // Every entry of a ";"-separated list is a plain e-mail address (the sender
  // prefix "MITTENTE:" allowed); an empty text is not (EmailAddressCheck.h).
  virtual bool TestIndirizzoEMail(const QString& AEmails);
  // The postcode's shape for the nation: an "IT" nation (by its ISO code)
  // wants exactly 5 characters, others pass; an unknown nation fails. The
  // text goes to ErrorMex, nothing is shown.
  virtual bool TestStrutturaCAP(const QString& IdNazione, const QString& IdCAP, QString& ErrorMex, bool IsEsterna);
  // The first nation with that ISO code, empty when none.
  virtual QString CercaNazioneDaISO(const QString& AIdIso);
  // The expense totals of an open order.
  virtual long double LeggiSpeseOrdiniIntento(int AKOrdineT);
  virtual long double LeggiSpeseOrdiniForIntento(int AKOrdineT);
  // Rows of this type take no header discounts (withholding row types).
  virtual bool RitDocsTRScontiTesta(int ATipoRigo);
  // Raises when the account is used by the CRM's appointments or opportunities.
  virtual bool CMT_CheckContoMovimentato(const QString& AIdContoTP, const QString& AIdConto);
  // Deletes the account's CRM profiling rows; raises on failure.
  virtual void CMT_DeleteConto(const QString& AIdContoTP, const QString& AIdConto);
  // The tax code in upper case.
  virtual void ConvertiCodiceFiscale(TXField* ACodFiscale);
  // The provisional product row types of customer and supplier offers.
  virtual bool IsTipoRigoProvvisorio(int TipoDocumento, int TipoRigo);
  virtual bool OrdineXMLAttivo();
  virtual bool CheckStatoOrdineXML(int AKOrdiniCliT, int& FlStatoOrdine, int& FlInviato, int& FlRicevuto);
  virtual bool CheckStatoOrdineXMLStampa(int AKOrdiniCliT, int AStatoXML);
  virtual QString SetCaptionStatoOrdineXML(int AStatoOrdine, int AInviato, int ARicevuto);
  virtual QColor SetColorStatoOrdineXML(int AStatoOrdine, int AInviato, int ARicevuto);
  virtual QString GetRecapitoOrdineXML(const QString& AIdContoTP, const QString& AIdConto, int AIdDestinazione,
                                       DayNumber ADataDocumento);
  // The IBAN of its parts, without separators.
  virtual QString SetCampiIban(const TIbanElementi& AParamDatiIban);
  // Barcode usability follows the product state (1 obsolete): becoming 1 makes
  // the product's alternative codes and variant barcodes unusable, leaving 1
  // for 0, 2 or 3 usable again; both tables change together, in the caller's
  // transaction or one of their own. False when the state change moves
  // nothing or the product has no alternative codes.
  virtual bool CheckBarcodeObsoleto(int AOldStato, int ANewStato, const QString& IdProdotto);
  // The product's ArticoliCliFor rows get AFlUtilizzo; true when a row changed.
  virtual bool AggiornaBarcode(int AFlUtilizzo, const QString& AIdProdotto);
  // The same over the variant barcodes (VMVariantiBC).
  virtual void AggiornaBarcodeVM(int AFlUtilizzo, const QString& AIdProdotto);

  // Traceability: the movement kind of a warehouse causal (-1 not listed),
  // whether a document's causal is traced, and the state of the lots of a
  // row or of one lot (-1 when not traced or not recorded).
  virtual int BLCCheckCausaleAttiva(const QString& AIdCausale);
  virtual bool BLCTestCausaleDoc(short ATipoDoc, const QString& AIdCausale);
  virtual int BLCStatoProdottoLotto(short ATipoDoc, const QString& AIdCausale, const QString& AIdProdotto,
                                    const QString& AIdLotto);
  virtual int BLCStatoProdotto(short ATipoDoc, int AKTestaDoc, int AKRigoDoc, const QString& AIdProdotto,
                               const QString& AIdCausale);
  // Login users of the current company (application 1, with a group), on
  // the login connection: the search filter, its event, the validation
  // ("Utente non valido"; 0 refused unless accepted), the description
  // ("*** Utente inesistente ***"), and an edit's look-up search.
  virtual QString GetFiltroRicercaUtentiZT4();
  virtual void ValidaUtenteZT4(TXField* ACampo, bool AAccettaZero);
  virtual QString GetDescrizioneUtenteZT4(int AIdUtente);
  virtual void ImpostaRicercaLookupUtente(TKDBEdit* AComponent);
  // OSS/IOSS: the regime combo, the start dates, the regime of a document.
  virtual void MostraComboRegimeOSS(QComboBox* AComboRegime);
  virtual bool IsDataValidaOSS(DayNumber AData);
  virtual bool IsDataValidaIOSS(DayNumber AData);
  virtual int CalcolaTipoRegimeOSSDocumento(const QString& AIdCliente, int AIdDestinazione, DayNumber ADataDocumento);
  virtual int GetTipoRegimeOSSDocumento(int ATipoDocumento, TDataSet* ADsTestaDoc);
  virtual bool CheckIsDocumentoVendita(int AFlTipoDocumento);
  // The member state's VAT code of a distance sale replaces AIdIva.
  virtual void AssegnaIdIvaClientePrivatoUE(const TParamAssegnaIdIvaClienteUE& AParametri, QString& AIdIva);
  virtual QString GetContoIvaOSS(int AFlTipoRegime, const QString& AIdContoIva, const QString& AIdCausaleCont);
  // Asks for the key "X" when the pending documents exceed the declarations.
  virtual void ControllaResiduoLettereSimulate(int ATipoDocumento, const QString& AIdConto, DayNumber ADataDocumento);
  // A numeric field at 0 (as an integer) raises "Il campo <label> non può
  // avere valore 0"; other fields pass.
  virtual void ControllaValoreNonZero(TXField* ACampo);
  // Every value must appear in the SQL text (case-sensitive); the first
  // missing one raises.
  virtual void ControllaPresenzaClausoleNecessarieInSQL(const QStringList& ASQL, const QStringList& AValues);

  // The datasets of the copies between accounts (bound to the company
  // connection at each copy).
  TXlkTable* lkCopiaClienti = nullptr;
  TXlkTable* lkCopiaFornitori = nullptr;
  TXQuery* XSQLCopiaContatti = nullptr;
  TXQuery* XSQLCopiaDestinazioni = nullptr;
  TXQuery* XSQLCopiaRecapiti = nullptr;
  TXQuery* XSQLCopiaPrestazioni = nullptr;
  TXQuery* XSQLCopiaMaterialiCLI = nullptr;
  TXQuery* XSQLCopiaMaterialiFOR = nullptr;
  TXClientTable* TRSContatti = nullptr;
  TXClientTable* TRSDestinazioni = nullptr;
  TXClientTable* TRSRecapiti = nullptr;
  TXClientTable* TRSPrestazioni = nullptr;
  TXClientTable* TRSCLAMaterialiCliente = nullptr;
  TXClientTable* TRSPRDMaterialiTerzista = nullptr;

  // The declarations-of-intent module (owned).
  TDMLettereIntento* LettereIntento() const { return FDMLettereIntento; }
  // The work-database connection (null: the session's "LocalDatabase").
  void SetDatabaseLocale(TXDatabase* db) { databaseLocale_ = db; }
  TXDatabase& DatabaseLocale() const;

 protected:
  // The creation and destruction handlers (the creation one runs again from
  // CreaDMIBbas once the object is whole).
  friend TDMIBbas* CreaDMIBbas(QObject* owner);
  virtual void XDataModuleCreate();
  virtual void XDataModuleDestroy();

 private:
  void CreaComponentiCopia();
  // The module's client table of the lots (made on first use).
  TXClientTable* TabellaLotti();
  bool QuantitaInUmPrimaria(TDataSet* prodotto, const QString& IdProdotto, const QString& IdUmDoc,
                            long double FattConvProd, long double& Quantita);

 private:
  TXDatabase* database_ = nullptr;
  TXDatabase* databaseLocale_ = nullptr;
  TXDatabase* databaseLogin_ = nullptr;
  QString IndirizzoServizioMappe();
  std::map<int, int> FListaTRRitDocs;
  TDMLettereIntento* FDMLettereIntento = nullptr;
  TXStoredProc* spLeggiPrezzoSconti_ = nullptr;
  TXClientTable* TRSLotti_ = nullptr;
  std::shared_ptr<TPriceListRules> priceListRules_;
};

// The program's one instance (or the registered subclass); null before
// CreaDMIBbas and after its destruction.
extern TDMIBbas* DMIBbas;

// The class name the substitution registry knows the module by.
inline constexpr const char* kDMIBbasClassName = "TDMIBbas";

// Creates the module through the class substitution (the class registered
// under "TDMIBbas", else TDMIBbas), owned by `owner`, and sets DMIBbas.
TDMIBbas* CreaDMIBbas(QObject* owner);
