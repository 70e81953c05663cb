#pragma once
// TDMISVed: the rules of retail sales (VenditeDettT/R/Tot/Inc): the change
// of a sale's total to the amount collected, the total rounding rule,
// loyalty cards, vouchers and the cash-desk helpers, the connection to an
// external data file, and the posting of sales into accounting. One instance for the program's life, made through the
// data-module registry (CreaDMISVed, a subclass registered under "TDMISVed"
// is made instead) and reached through the global DMISVed. Every rule is
// virtual, declared in slot order.
//
// Statements run on the company connection (SetDatabase, else the session's
// "GlobalDatabase"); values are bound parameters. The rules change only the
// caller's datasets of a sale; saving them is the caller's task.

#include "erp/accounting/DMI_BCan.h"
#include "erp/base/BusinessRecords.h"
#include "framework/shell/XAvanzamento.h"
#include "framework/shell/XDataModule.h"

#include <QString>
#include <QList>
#include <QVariantMap>
#include <QStringList>
#include <array>
#include <map>
#include <memory>

namespace sqlrows {
class SqlRow;
}
class TDataSet;
class TKFormati;
class TXClientTable;
class TXDatabase;
class TXlkTable;
class TXQuery;
class TXTable;

// Parameters of a posting run of retail sales.
struct TParamContabilizzaVendDett {
  bool FlDefinitiva = false;
  int AnnoDa = 0;
  int AnnoA = 0;
  int SerieDa = 0;
  int SerieA = 0;
  int NumeroDa = 0;
  int NumeroA = 0;
  DayNumber DataDa = 0;
  DayNumber DataA = 0;
  QString IdCausaleDa;
  QString IdCausaleA;
  QString IdTipoMovimento;
  QString IdContoDa;
  QString IdContoA;
  int GesDateComp = 0;
  int FlTipoDoc = 0;
  QString Programma;
  bool FlRaggIncassi = false;
  QString IdContoCassa;
  QString IdContoAssegni;
  QString IdContoBancomat;
  QString IdContoCartaCredito;
  QString IdContoTicket;
  QString IdContoSospesi;
  QString IdContoCorrispettivi;
};

// Input of the voucher test: the code read, the sale header, the decimals
// of amounts and the sale's total (0 skips the minimum-sale check).
struct TTestVoucherParam {
  QString Barcode;
  TDataSet* dsTesta = nullptr;
  int NumDec = 0;
  long double TotVendita = 0;
};
void InitTestVoucherParam(TTestVoucherParam& p);

// --- the external data file ------------------------------------------------

// A connection to a data file outside the company database, given by a
// connection string of "Name=Value" parts separated by ";".
class IXConnessioneDatiEsterni {
 public:
  virtual ~IXConnessioneDatiEsterni() = default;
  virtual QString ConnectionString() const = 0;
  virtual void SetConnectionString(const QString& value) = 0;
  // Raises an XException carrying the driver's reason when it cannot open.
  virtual void Apri() = 0;
  virtual void Chiudi() = 0;
  virtual bool Aperta() const = 0;
};

// The connection string with its "Data Source=" part (the first of at most
// 50 parts split at ";") pointing at Percorso; every other non-empty part
// unchanged, the final ";" dropped. A path holding ";", quotes or outer
// blanks is written in double quotes (inner ones doubled), so it stays one
// value and never adds options.
QString ImpostaDataSourceConnessione(const QString& ConnectionString, const QString& Percorso);
// The value of a part of a connection string (name without regard to case,
// a double-quoted value unquoted); empty when absent.
QString ValoreConnessione(const QString& ConnectionString, const QString& Nome);

// The data file opened through Qt's ODBC driver: the "Data Source" of the
// connection string becomes the file (DBQ) of the ODBC driver named by
// Driver, which must be installed for the file to open.
class TXConnessioneDatiEsterniOdbc : public IXConnessioneDatiEsterni {
 public:
  TXConnessioneDatiEsterniOdbc();
  ~TXConnessioneDatiEsterniOdbc() override;
  QString ConnectionString() const override { return connectionString_; }
  void SetConnectionString(const QString& value) override { connectionString_ = value; }
  void Apri() override;
  void Chiudi() override;
  bool Aperta() const override;
  // The ODBC driver's name as the driver manager knows it.
  QString Driver = QStringLiteral("Microsoft Access Driver (*.mdb, *.accdb)");

 private:
  QString connectionString_;
  QString nome_;  // the Qt connection's name
  bool aperta_ = false;
};

// The connection string the module starts with.
extern const char kConnessioneDBExploraIniziale[];

class TDMISVed : public TXDataModule {
  Q_OBJECT
 public:
  explicit TDMISVed(QObject* owner = nullptr);
  ~TDMISVed() override;

  void SetDatabase(TXDatabase* db);
  TXDatabase& Database() const;

  // --- virtual rules, in slot order ---

  // The common fields of the row just appended to the run's accounting rows.
  virtual void ImpostaTestataRigoCont();
  // Ends the current group's transaction: commits, or cancels the posting
  // tables' pending changes and rolls back. False after a warning.
  virtual bool ChiudiTransazione(bool Conferma);
  // The VAT data of the current VAT row.
  virtual void CaricaDatiIva(TDataSet* DataSet, TDatiIva& Dati);
  // The account exists and its state is below StatoMax.
  virtual bool ContoUtilizzabile(TDataSet* Conti, const QString& IdContoTp, const QString& IdConto, int StatoMax);
  // The instalments of kind Tipo of the group's sale on the accounting row's
  // item: 0 its "SCD" rows (with their commissions), 1 Acconto ("AC"), 2
  // Abbuono, 3 ValoreVoucher, 4 ScontoAPagare, 5 Arrotondamento ("SC"); then
  // the state of the sale's instalments.
  virtual void GeneraPartiteVendita(int Tipo, TDataSet* dsGruppo, TDataSet* dsRigoCont);
  // The sale's shop-assistant agent; empty when the sale is not there.
  virtual QString GetAgenteAddetto(int KVenditaDettT);
  // The sale has a "PRV" total row of an agent other than its shop assistant.
  virtual bool EsisteProvvAgente(int KVenditaDettT);
  // The common fields of the instalment just appended to TRSScadenze, from
  // the accounting row and the counterpart's chart row (the group's agents
  // and payment for a sale of its own); DecValore: the currency's decimals.
  // dsGruppo is not read: the group being posted is the module's.
  virtual void ImpostaTestaScadenza(TDataSet* dsGruppo, TDataSet* dsRigoCont, int& DecValore);
  // Puts the accounting row in edit and marks it as opening the customer's
  // item Esercizio/Protocollo (FlTipoPartita 1).
  virtual void ImpostaPartitaRigo(TDataSet* dsRigoCont, int Esercizio, int Protocollo);
  // The generator's parameter block for the current group (dsGruppo is not
  // read: the group being posted is the module's).
  virtual void InitParametriGenAnalitica(TDataSet* dsGruppo);
  // Cost-centre rows of the current accounting row's amount through the
  // accounting module's generator; its messages go to Messaggi.
  virtual bool GeneraAnaliticaImporto(int GestioneDateComp, QStringList& Messaggi, long double Importo);

  // Opens DBExplora on the data file PathDati. An empty path warns "Nome
  // file dati non corretto" and leaves the connection as it was; a failure
  // warns "Errore di connessione: " with the driver's reason.
  virtual bool ConnettiDBExplora(const QString& PathDati);
  // Posts the retail sales of the ranges not yet posted: one accounting
  // movement with its VAT movement per posting group (the sales of one day,
  // whatever their time), each group one transaction of the company
  // connection that takes its sales by a conditional update (a definitive
  // run); a trial run writes the accounting rows into t_FattureMovCont
  // only. The run's messages go to _Risultato; true when there was none.
  virtual bool ContabilizzaFatturaVenDett(const TParamContabilizzaVendDett& Parametri, QStringList& _Risultato,
                                          int& _Esercizio, int& _ProtDa, int& _ProtA, int& NumCont,
                                          QString& NumUltMovCon);
  // Lowers the sale's total to TotIncasso (less the rounding): FlCfg 1
  // negative voucher rows per VAT slot, 2 the product rows scaled (voucher
  // rows when none could be). Rounding differences go to ScontoAPagare.
  // False when the user declines, FlCfg is neither, the sale's total is 0
  // (nothing changes) or an error was shown.
  virtual bool ModificaTotaleVendita(long double TotIncasso, TDataSet* dsTesta, TDataSet* dsRighe, TDataSet* dsTotali,
                                     const TKFormati& nFormati, int FlCfg, bool FlRichiesta);
  // Rounds ValoreArr by the rule of VDCfgArrTotVendita valid at the date;
  // false, value unchanged, when there is none.
  virtual bool GetValoreArrTotVendita(DayNumber DataRicerca, long double& ValoreArr);
  // The highest closure number of the cash desk in the date's year up to the date; 0 when none.
  virtual int LeggiUltimoNumChiusura(DayNumber ADataMov, int AIdCassa);
  // The highest receipt number of the cash desk on the date; 0 when none.
  virtual int LeggiUltimoNumScontrino(DayNumber ADataMov, int AIdCassa);
  // The voucher key when usable; 0 (with the reason) when not; -9999 used up.
  virtual int TestVoucherValido(const TTestVoucherParam& ATestVoucher, QString& ErrMsg);
  // Whether the card's balance (header fields _TipoTessera ...) can be spent.
  virtual bool TesseraScalabile(TDataSet* ADsTesta);
  // Adds the loyalty card's bonus of the sale to the header (IncBonusP,
  // IncBonusV and, with AAssegnaBonus, Abbuono or ScontoPagamento).
  virtual void CalcoliTessera(TDataSet* ADsTesta, TDataSet* ADsRighe, long double ATotDocumento,
                              const QStringList* AListaProdotti, const TKFormati& AFormati, bool AAssegnaBonus);
  // The value with ADecimali decimals written with ASeparatore.
  virtual QString FormattaNumeroConSeparatore(long double AValue, int ADecimali, QChar ASeparatore);
  // The value times 10^ADecimali as a whole number of at least ADecimali + 1 digits.
  virtual QString FormattaNumeroSenzaSeparatore(long double AValue, int ADecimali);
  virtual bool AbilitaCodiceLotteria(int ATipoFinestra, int AFlStampaScontrino, TDataSet* ADsTestaMovimento);
  virtual bool GestionePosAttiva();
  virtual bool AttivaTipologieIncassoAuto(int ATipoIncasso);

  // The progress display of the last posting run (its steps kept also
  // without a main window); null before the first run.
  const TXAvanzamento* Avanzamento() const { return avanzamento_.get(); }

  // Sets FGeneraPartite and FGeneraProvvigioni (the form's OnCreate).
  void XDataModuleCreate();
  // Handlers of the accounting and VAT rows.
  void trsMovConBeforePost(TDataSet* DataSet);
  void tmpMovConBeforePost(TDataSet* DataSet);
  void tmpMovConNewRecord(TDataSet* DataSet);
  void TRSMovIvaBeforePost(TDataSet* DataSet);
  void TRSMovIvaAfterPost(TDataSet* DataSet);
  void TRSMovCommBeforePost(TDataSet* DataSet);

  // The local work database of the trial rows (else the session's "LocalDatabase").
  void SetDatabaseLocale(TXDatabase* db);

  // --- components (created closed on the company connection)
  TXlkTable* lkRepartiVendita = nullptr;
  TXlkTable* lkCodiciIvaCassa = nullptr;
  TXlkTable* lkPromozioniT = nullptr;
  TXlkTable* lkTessere = nullptr;
  TXClientTable* tVenditeDettT = nullptr;  // empty filter "KVenditaDettT = -1"
  TXClientTable* tVenditeDettR = nullptr;  // empty filter "KVenditaDettR = -1"
  TXlkTable* lkTessereClienti = nullptr;
  TXlkTable* lkCatalogoPremiT = nullptr;
  TXlkTable* lkVenditeDettT = nullptr;
  TXlkTable* lkTipiDispositivi = nullptr;
  TXlkTable* lkVDOperatori = nullptr;
  TXlkTable* lkVDCasse = nullptr;
  TXlkTable* lkCausaliContab = nullptr;
  // The posting tables.
  TXClientTable* TRSContiSaldi = nullptr;   // "IdContoTP = 'AX'"
  TXClientTable* TRSMovConT = nullptr;      // "KMovConT = -1"
  TXClientTable* trsMovCon = nullptr;       // "KMovcon = -1"
  TXTable* tmpMovCon = nullptr;             // t_FattureMovCont, local work database
  TXClientTable* TRSMovIvaT = nullptr;      // "KRegivaT = -1"
  TXClientTable* TRSMovIva = nullptr;       // "KRegiva = -1"
  TXClientTable* TRSProgrIva = nullptr;     // "Anno = -1"
  TXClientTable* TRSProgrCliFor = nullptr;  // "IdContoTp = 'AX'"
  TXClientTable* TRSMovComT = nullptr;      // "KMovcomT = -1"
  TXClientTable* TRSMovComm = nullptr;      // "KMovcom = -1"
  TXClientTable* TRSSaldiCom = nullptr;     // "IdContoCCR = ''"
  TXClientTable* TRSProtCont = nullptr;     // "Esercizio = -1"
  TXClientTable* tmpProtCont = nullptr;     // ProtContabili read in trial runs
  TXClientTable* TRSProtIva = nullptr;      // "Anno = -1"
  TXClientTable* TRSScadenze = nullptr;     // "KScadenze = -1"
  TXClientTable* TRSProtPartite = nullptr;  // "Esercizio = -1"
  TXClientTable* TRSProvvT = nullptr;       // "KProvviT = -1"
  TXClientTable* TRSProvvR = nullptr;       // "KProvviR = -1"
  // The external data file; the ODBC one unless a caller puts another in.
  std::unique_ptr<IXConnessioneDatiEsterni> DBExplora;

  bool GeneraPartite() const { return FGeneraPartite; }
  bool GeneraProvvigioni() const { return FGeneraProvvigioni; }

 protected:
  void Avviso(const QString& testo) const;

 private:
  void AggiungiRigheBuono(TDataSet* dsTesta, TDataSet* dsRighe, TDataSet* dsTotali, const TKFormati& nFormati,
                          long double TotDoc, long double Riduzione, bool Scorporo);
  bool ScalaRighe(TDataSet* dsTesta, TDataSet* dsRighe, const TKFormati& nFormati, long double TotDoc,
                  long double Nuovo, bool Scorporo);

  // One posting group: a row of the grouping union.
  struct Gruppo {
    QString IdCausaleCont;
    DayNumber Data = 0;
    QString IdDivisa;
    long double Cambio = 0;
    int FlScorporo = 0;
    int FlGenPartite = 0;
    int FlTipoIncasso = -1;  // -1: the group spans every payment kind
    QString IdCliente;
    QString IdPagamento;
    QString IdAgente1;
    QString IdAgente2;
    int Serie = 0;
    int Numero = 0;
    int NumeroScontrino = 0;
    int NumeroChiusura = 0;
    int KVenditaDettT = 0;
    int FlTipoRegimeOSS = 0;
    // The sales of the group as a condition on T (VenditeDettT) and CV
    // (CausaliVendita), with its values.
    QString Filtro;
    QVariantMap Param;
  };
  QList<TXClientTable*> TabellePosting() const;
  // The steps of the run (ContabilizzaFatturaVenDett), in order: the sales
  // of the ranges; their reservations (false, with the message in
  // `_Risultato`, when another user holds one; `prenotate` gets each key
  // taken); the posting groups of those sales (`elenco`, their keys); each
  // group read from its row of the grouping union and posted in a
  // transaction of its own; the balances of the customers touched.
  QList<sqlrows::SqlRow> VenditeDaContabilizzare(const TParamContabilizzaVendDett& P);
  bool PrenotaVendite(const TParamContabilizzaVendDett& P, const QList<sqlrows::SqlRow>& vendite,
                      QStringList& prenotate, QStringList& _Risultato);
  QList<sqlrows::SqlRow> GruppiDaContabilizzare(const TParamContabilizzaVendDett& P, const QString& elenco);
  Gruppo GruppoDaRiga(const TParamContabilizzaVendDett& P, const sqlrows::SqlRow& r, const QString& elenco) const;
  void ContabilizzaUnGruppo(const TParamContabilizzaVendDett& P, const Gruppo& g, QString& NumUltMovCon);
  void AggiornaSaldiClienti();
  // One sum of the group's totals rows (a TipoRecord and Codice).
  struct TotaleGruppo {
    QString Codice;
    long double I1 = 0, I2 = 0, I3 = 0, C1 = 0, C2 = 0, C3 = 0;
  };
  // A VAT code's share of a VAT-inclusive group.
  struct ScorporoGruppo {
    long double impCV = 0, ivaCV = 0, impDiv = 0, ivaDiv = 0;
  };
  // What the posting of one group carries from step to step; the rows'
  // hooks read the members (IdCliente, protocols, ...) the steps set.
  struct StatoGruppo {
    bool partiteCausale = false;                    // the causal keeps open items
    QString fissaTp, fissa;                         // the causal's own counterpart
    std::map<QString, QList<TotaleGruppo>> totali;  // by TipoRecord
    int annoData = 0;                               // year of the group's day
    bool filtraZeri = false;                        // rows of no amount left out
    std::map<QString, ScorporoGruppo> scorpori;
    long double sommaCV = 0, sommaDiv = 0;      // VAT of the split
    long double adjCV = 0, adjDiv = 0;          // what the split leaves, onto the first revenue
    int esercizioPart = 0, protocolloPart = 0;  // the customer's open item
    const TotaleGruppo* Primo(const char* tipo) const;
  };
  // Posts one group; false when it is skipped (its reason among the run's
  // messages) and the caller drops its transaction.
  bool ContabilizzaGruppo(const TParamContabilizzaVendDett& P, const Gruppo& g, QString& NumUltMovCon);
  // Its steps, in order; a false answer skips the group.
  bool SaltaGruppo(const QString& testo);
  bool LeggiCausaleGruppo(const Gruppo& g, StatoGruppo& s);
  void ScegliContropartita(const TParamContabilizzaVendDett& P, const Gruppo& g, const StatoGruppo& s);
  bool ControllaContoEDivisa(const Gruppo& g, const StatoGruppo& s);
  bool LeggiTotaliGruppo(const Gruppo& g, StatoGruppo& s);  // false: nothing to post
  bool AssegnaProtocolli(const Gruppo& g, const StatoGruppo& s);
  bool PostaTotaleDocumento(const Gruppo& g, StatoGruppo& s);
  void CalcolaScorpori(const Gruppo& g, StatoGruppo& s);
  bool ScriviMovimentoIva(const Gruppo& g, const StatoGruppo& s);
  void PostaIvaERicavi(const TParamContabilizzaVendDett& P, const Gruppo& g, StatoGruppo& s);
  void PostaSpeseEAbbuoni(const TParamContabilizzaVendDett& P, const Gruppo& g, const StatoGruppo& s);
  void PostaIncassiPerTipo(const TParamContabilizzaVendDett& P, const Gruppo& g, const StatoGruppo& s);
  void PostaIncassiRaggruppati(const TParamContabilizzaVendDett& P, const Gruppo& g, const StatoGruppo& s);
  void ChiudiGruppo(QString& NumUltMovCon);
  // Small pieces the steps share.
  QString ContoFissoCausale(const char* nome) const;
  void ScriviContropartitaRigo();
  void DateCompetenzaRigo(const TParamContabilizzaVendDett& P, const Gruppo& g);
  void PartitaRigo(const StatoGruppo& s, int tipo);
  void NotaIncassoRigo(const QString& nota);
  bool AliquotaDi(const QString& codice, long double& aliquota, int* omaggio = nullptr);
  bool IvaNulla(const TotaleGruppo& t) const;
  long double ArrCV(long double v) const;
  long double ArrDiv(long double v) const;
  void NuovoRigo(const Gruppo& g);
  void Importi(bool dare, long double controvalore, long double importo);
  void PostaRigo();
  void Messaggio(const QString& testo);
  // The cost-centre movement of the revenue row just posted (countervalue M).
  void AnaliticaRicavo(const QString& Conto, long double M);
  // GeneraAnaliticaImporto for the row just posted, raising the message given.
  void AnaliticaImporto(long double Importo, const char* Cosa);
  // The commissions of the instalment just appended (kind 0 of GeneraPartiteVendita).
  void ProvvigioniRata(int KScadenze, int Progressivo, const QString& Addetto, bool NotaCredito,
                       QList<int>& TesteCapoArea);
  void ProvvigioniCapoArea(int KProvviT, int DecDivisa);
  // The document type of the movement is a credit note.
  bool NotaCreditoMovimento() const;

  TXDatabase* database_ = nullptr;
  TXDatabase* databaseLocale_ = nullptr;
  const Gruppo* gruppo_ = nullptr;  // the group being posted
  std::unique_ptr<TXAvanzamento> avanzamento_;
  const TParamContabilizzaVendDett* parametri_ = nullptr;
  bool partiteGruppo_ = false;     // the group opens an open item
  QList<int> tipiPartitaScritti_;  // kinds 1 to 5 the group's item already has
  QString causaleVendita_;         // description of the accounting causal
  QString numDocumento_;           // document number text of the rows

  // The posting's working state (one posting at a time).
  TDataSet* tRigheCont = nullptr;
  int KMovconBase = 0;
  int ProtIva = 0;
  TDatiProtCont DatiEsercizio;
  bool FlDare = false;
  bool FlAvere = false;
  bool FlCompetenza = false;
  bool FlCommesse = false;
  int DecValore = 0;
  int DecControValore = 0;
  QString IdContoIva1;
  QString IdContoIva2;
  int SezioneCont = 1;
  int SezioneIVA = 1;
  int SezioneComm = 1;
  int MaxCDC = 0;
  std::array<TDatiCDC, 201> CDCRigo{};
  TDatiIva DatiIva;
  QStringList Risultato;
  QString DsSerie;
  QString IdCliente;
  QString IdClienteTp;
  bool UscitaOK = false;
  bool FlDef = false;
  bool ScritturaTesta = false;
  bool TuttoOK = false;
  bool PrimoRecord = false;
  int Esercizio = 0;
  int ProtCont = 0;
  int EsercizioPrec = 0;
  int ProtDa = 0;
  int ProtA = 0;
  int Contatore = 0;
  QStringList ListaConti;
  bool FGeneraProvvigioni = false;
  bool FGeneraPartite = false;
  TParametriGenAnalitica FParametriGenAnalitica;
  int TipoRegistro = 0;
  int NumRegistro = 0;
  int TipoDocumento = 0;
  QString IdCausale;
  QString DsRigo;
};

extern TDMISVed* DMISVed;

inline constexpr const char* kDMISVedClassName = "TDMISVed";

TDMISVed* CreaDMISVed(QObject* owner);
