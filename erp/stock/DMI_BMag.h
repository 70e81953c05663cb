#pragma once
// TDMIBMag: the stock rules module. One instance for the program's life,
// created through the data-module registry (CreaDMIBMag) and reached through
// the global DMIBMag; every rule is virtual so that a registered subclass can
// replace it. The rules are declared in the order of their slots; those whose
// area is not built yet are left out.
//
// Statements run on the company connection: the one given with SetDatabase,
// else the session's "GlobalDatabase". Values are bound parameters. Dates are
// day numbers (erp/base/BusinessRecords.h) compared as whole days, so "on or
// before a date" includes that day. Messages go through the message box
// (warning or information, OK button), collected in its collecting mode.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "erp/base/BusinessRecords.h"
#include "erp/stock/StockLedgerRows.h"
#include "erp/stock/InventoryAdjustment.h"
#include "erp/stock/StockRecords.h"
#include "framework/shell/XDataModule.h"

class TDataSet;
class TXClientTable;
class TXQuery;
class XSqlDialect;
class TXDatabase;
class TXEspandiDistintaBase;
class TXCostiProduzione;
class TXlkTable;

// Sets the caption of a label (AssegnaLabelQtaSec).
using TImpostaCaption = std::function<void(const QString& caption)>;
// Shows a report of notices: a title and pages as (caption, text) pairs.
// Empty: the default report channel (a dialog when the message box is
// interactive, else the message box).
using TMostraSegnalazioni = std::function<void(const QString& titolo, const QStringList& pagine)>;

class TDMIBMag : public TXDataModule {
  Q_OBJECT
 public:
  explicit TDMIBMag(QObject* owner = nullptr);
  ~TDMIBMag() override;

  // The company connection of the statements (null: "GlobalDatabase").
  void SetDatabase(TXDatabase* db);
  TXDatabase& Database() const;

  // --- virtual rules, in slot order ---

  // The stock-progressives reader: a request back to no filters (the
  // answers are kept), and its seven answers from the company procedure
  // (spGetProgressiviProdottiUP with a production unit, else
  // spGetProgressiviProdotti). An empty product answers zeros unread; the
  // location is passed only when the product is kept by location there.
  virtual void InitInternalGetProgressivi(TInternalGetProgressivi& Dati);
  virtual void InternalGetProgressivi(TInternalGetProgressivi& Dati);
  // Whether the warehouse is left out of a stock check of kind 1 or 2.
  virtual bool MagazzinoEscludeGiacDisp(int IdMagazzino, int FlCheck);
  // Whether a row of NomeTabella has the product in NomeCampo (with the
  // unit in IdUM unless SoloProdotto or the unit is empty). Only the tables
  // and columns that the unit rules probe are accepted; any other raises.
  virtual bool EsisteProdottoInTabella(const QString& NomeTabella, const QString& NomeCampo, const QString& IdProdotto);
  virtual bool EsisteProdottoUMInTabella(const QString& NomeTabella, const QString& NomeCampo,
                                         const QString& IdProdotto, const QString& IdUm, bool SoloProdotto);

  // Whether a stock movement may be registered on DataReg: a closed year is
  // refused silently, a date on or before the last printed stock journal
  // with a warning; a date on or before the last valuation only informs.
  virtual bool ControllaDataMovimento(DayNumber DataReg, bool FlMessaggi, bool FlCheckDataVal);
  // The stock year that holds DataReg (lowest Esercizio on overlaps); with
  // FlCheck also whether the year accepts movements on that date.
  virtual bool TrovaEsercizioDallaData(DayNumber DataReg, int& Esercizio, bool FlCheck, bool FlMessaggi,
                                       bool FlCheckDataVal);
  // The open year that holds DataTest; DatiEse untouched when none.
  virtual bool LeggiDatiEsercizio(DayNumber DataTest, TDatiProtMaga& DatiEse);
  // The open years before the working year as a list for an IN clause
  // ("-1" when none) and the earliest start among them and the working year.
  virtual bool ElencoEserciziAperti(int EsercizioElab, DayNumber DataElab, DayNumber& DataInizio,
                                    QString& ListaEsercizi, bool FlAddEseCorrente);
  // Gives the header (put in edit, not posted) a new stock protocol when its
  // causal moves stock; true also when nothing was to be done.
  virtual bool GetProtocolloMagazzino(int TipoDoc, TDataSet* tTesta);
  // The next protocol number of a year (of the year of DataElab when
  // EsercizioElab is 0), 0 on failure. The counter is raised by one UPDATE
  // and read back in the same transaction: the caller's when one is open
  // (its rollback gives the number back), else one of its own.
  virtual bool SetProtocolloMagazzino(int EsercizioElab, DayNumber DataElab, int& ProtMagazzino);

  // Converts Quantita with a unit's factor (multiplied, or divided with
  // FlDivisore), rounded to the quantity decimals; a factor of 1 leaves it.
  // The product's lot is in the lots look-up.
  bool EsisteLotto(const QString& IdProdotto, const QString& IdLotto);
  virtual bool ConvQuantitaProdotto(const QString& IdProdotto, const QString& IdUM, long double FattConvProd,
                                    long double& Quantita, bool FlDivisore);
  // Verifica 1: the unit may be added to the product; 2: it must be one of
  // the product's units. ErrMsg receives the reason, empty when valid.
  virtual bool ValidaIdUmProdotto(const QString& IdProdotto, const QString& IdUm, QString& ErrMsg, int Verifica,
                                  bool AccettaVuoto, bool IsIdUmQta2);
  // A filter on table UnitaMisura: the product's units, or with Escluse the
  // units it does not use yet.
  virtual QString CreaFiltroRicercaUmProdotto(const QString& IdProdotto, bool Escluse);
  virtual bool TestProdottoUMMovimentato(const QString& IdProdotto, const QString& IdUm, bool Primaria,
                                         bool SoloProdotto);
  // The product has units beyond the primary one.
  virtual bool AbilitaCampoIdUm(const QString& IdProdotto);
  // The unit to propose on a new row of a document type; dsArticoli, when
  // given, stands on the product.
  virtual QString ProponiIdUmPref(int TipoDoc, const QString& IdProdotto, TDataSet* dsArticoli);
  // The factor of a unit of the product, 1 when it has none.
  virtual long double ProponiFattConvProd(const QString& IdProdotto, const QString& IdUm);
  virtual bool IsIdUmPrimaria(bool Leggi, const QString& IdProdotto, const QString& IdUm);
  // Caption of the secondary-quantity field.
  virtual void AssegnaLabelQtaSec(const TImpostaCaption& lblCampo, const QString& IdUMSec, const QString& IdProdotto,
                                  const QString& lblDef);
  // True when no product in the range (empty bound: open) has a unit twice;
  // else the products are reported through `mostra` and the answer is false.
  virtual bool CheckCoerenzaArticoliUM(const TMostraSegnalazioni& mostra, const QString& AProdottoDa,
                                       const QString& AProdottoA);

  // --- stock levels (erp/stock/DMI_BMag.Levels.cpp)

  // Posts (or with FlStorno takes back) the current movement row of
  // DsMovMag on its stock-level row, column by column as the causal's 42
  // flags say (StockPositions.h). DsCausMag is searched for the causal.
  // With FlTrattaDati the row of DsEsistMag is located or inserted and
  // posted here, and a reversal may recompute the last load and unload
  // dates and prices from the remaining movements; without, DsEsistMag
  // stands on the row in edit and the caller posts. False after a warning,
  // the stock-level row left in edit.
  virtual bool AggiornaEsistenzeMagazzino(bool FlStorno, TDataSet* DsMovMag, TDataSet* DsCausMag, TDataSet* DsEsistMag,
                                          bool FlTrattaDati);

  // --- parcels and project stock (erp/stock/DMI_BMag.Parcels.cpp)

  // Posts (or takes back) the current movement row of DsMovMag on its
  // parcel (PartiteMaga, "Partita;IdProdotto") when the causal's FlPartita
  // is set and the row has a parcel code: 1 opens or loads the parcel (and
  // moves it to the row's warehouse), 2 or more needs it to exist. A load
  // adds to QuantitaCarico, an unload its absolute quantity to
  // QuantitaScarico. With FlTrattaDati the parcel row is located or
  // appended and posted here; without, DsPartite stands on it in edit and
  // the caller posts. Callers run it only when BMAG01 FlGesPartite is 2 or
  // more. False after a warning.
  virtual bool AggiornaPartiteMagazzino(bool FlStorno, TDataSet* DsMovMag, TDataSet* DsCausMag, TDataSet* DsPartite,
                                        bool FlTrattaDati);
  // Posts (or takes back) the current movement row on the project stock
  // (EsistenzeProgetti, "IdProgetto;IdProdotto;Esercizio") when the row has
  // a project, SCOM01 FlSaldiProgetto is on and the causal's FlGesProgetti
  // is set; the row is located or inserted and posted here. False after a
  // warning.
  virtual bool AggiornaEsistenzeProgetti(bool FlStorno, TDataSet* DsMovMag, TDataSet* DsCausMag, TDataSet* DsEsistProg);

  // --- batch balances and phase stock (erp/stock/DMI_BMag.Batches.cpp)

  // --- stock on hand and stock checks
  // Stock on hand of the product in the stock year of DataDocumento: in
  // IdMagazzino for TipoCalcolo 1 or 2, else in every warehouse; less the
  // reserved quantity with GiacNetta.
  virtual long double LeggiGiacenza(int TipoCalcolo, const QString& IdProdotto, int IdMagazzino,
                                    DayNumber DataDocumento, bool GiacNetta);
  // Whether a row (state 2, a product row, a causal that moves stock) may
  // take Qta (in IdUM) out: stock less the minimum stock must cover it.
  // FlCheckGiacenza as in ControlloGiacenzaLotto.
  virtual bool ControlloGiacenza(int TipoDoc, const QString& IdProdotto, const QString& IdUM, int IdMagazzino,
                                 int FlTipoCausale, int FlCheckGiacenza, long double FattConvProd, long double Qta,
                                 int TipoRigo, int StatoRigo, DayNumber vvData, bool GiacNetta);
  // Stock on hand of the combination at its phase.
  virtual long double LeggiGiacenzaFase(int TipoCalcolo, const TDatiLotti& DatiLotto);
  // Whether a row may take DatiLotto.Quantita out of the phase stock
  // (TipoCtrl 0 the whole combination, else the product's figures).
  virtual bool ControlloGiacenzaFase(int TipoCtrl, int TipoDoc, const TDatiLotti& DatiLotto, const QString& IdUM,
                                     bool FlTipoCausale, int FlCheckGiacenza, int TipoRigo, int StatoRigo);
  // The phase figures of the request; all 0 (nothing read) without a phase.
  virtual void GetProgressiviProdottiFasi(TGetProgressiviArt& DatiProgr);

  // --- detail quantities of a document row
  // TipoAgg 0 stores the buffer's lines of the row (state 2 new, 1
  // changed, 3 deleted, 0 unchanged) and applies every line to the batch
  // balances; 1 deletes the stored lines of the row and takes them off;
  // 2 takes the stored lines the buffer names off without deleting them.
  // Balances move only for retail sales (6) and stock movements (99). The
  // batch master records the first document that stored a line of it.
  // False after a warning.
  virtual bool AggiornaDettaglioQta(int TipoAgg, int TipoDoc, int AggSaldi, const QString& IdCauMag, TDataSet* TRigo,
                                    TDataSet* TDetQtaTemp, TDataSet* qAggCollegati, TDataSet* cdsAggCollegatiAdd);
  // Whether every product row of the document that needs a detail has
  // lines in its work table (local work database) that are valid for the
  // product and warehouse and add up to the row's quantity. False after a
  // warning at the first failure.
  virtual bool ControllaDettaglioQta(int TipoDoc, TDataSet* tRighe, int IdMagazzinoTesta);

  // --- movement generation of documents (StockDocumentMovements.h says
  // what each does; the free functions there reach these through DMIBMag)
  virtual bool GeneraTestaMovMagazzino(int TipoOp, int TipoDoc, const QString& IdCausMag, TDataSet* DsDocT,
                                       TDataSet* DsMovMagT, int Mag1, int Mag2);
  virtual bool GeneraTestaMovMagazzinoDaRigo(TDataSet* DsMovMag, TDataSet* DsMovMagT);
  virtual bool GeneraMovimentoMagazzino(int TipoOp, int TipoDoc, const QString& IdCausMag, const QString& IdVoceMerce,
                                        bool FlDettCosti, TDataSet* DsDocT, TDataSet* DsDocR, TDataSet* DsMovMag,
                                        TDataSet* DsEsistMag, TDataSet* DsPartite, TDataSet* DsMovMagD, TXQuery* QAppo,
                                        TDataSet* cdsMovMatricole);

  // --- stock rows that hang on other rows
  // Deletes the stock row with all it posted (levels, project stock,
  // parcels, cost details, detail lines and their batch balances) and its
  // head when it was the last row. False with the reason in ErrMsg.
  virtual bool CancellaRigheMagazzino(int KMovMag, TDataSet* TRSEsistenze, TDataSet* TRSEsistenzeProgetti,
                                      TDataSet* TRSPartiteMaga, QString& ErrMsg);
  // CancellaRigheMagazzino for every row whose KMovMagRif is KMovMag.
  virtual bool EliminaRigheMagazzinoRiferite(int KMovMag, TDataSet* TRSEsistenze, TDataSet* TRSEsistenzeProgetti,
                                             TDataSet* TRSPartiteMaga, QString& ErrMsg);
  // Whether other rows refer to the row (BMAG01.FlMovDaDbRif): in the
  // local work table t_MovMag (Locale), else rows of other movements.
  virtual bool ChekMovMagRiferito(bool Locale, int KMovMag, int Esercizio, int Protocollo);
  // The detail lines of a document row whose product changes: true (with
  // SBAS01.FlCtrlDetProd and no line fulfilling another document's) drops
  // the new lines and marks the others deleted; false warns.
  virtual bool ControllaCambioProdotto(int TipoDoc, const QString& OldIdProdotto, TDataSet* tRigo, TDataSet* tDetQta,
                                       QStringList* SLProgressivi);

  // The local work database (null: the session's "LocalDatabase").
  void SetDatabaseLocale(TXDatabase* db) { databaseLocale_ = db; }
  TXDatabase& DatabaseLocale() const;

  // One movement on the batch balance (LottiSaldi) of its combination:
  // TipoAgg 0 applies it, 1 takes it back (no date or price then). The
  // positions of the causal IdCauMag (qCausaliMag, else the base module's
  // look-up) move Esistenza (0), RIQta (3), RIValore (4), DataUltCarico
  // (6), PrezzoUltCarico (7), QtaCarico (11, 15; 29 subtracts unless 11 is
  // set), ProgrCaricoVal (12, 16; 30 unless 12), QtaScarico (23, 26),
  // ProgrScaricoVal (24, 27). EsercizioMov 0: the year of DataDoc. With
  // FlTrattaDati the row is located or inserted and posted here (nothing
  // when variant, location, batch and dimension are all empty); without,
  // TLottiSaldi stands on it in edit. False after a warning.
  virtual bool AggiornaSaldiLotti(int TipoAgg, const QString& IdCauMag, const TDatiLotti& DatiLotto,
                                  TDataSet* TLottiSaldi, bool FlTrattaDati, TDataSet* qCausaliMag, int EsercizioMov);
  // Stock on hand of the combination (TipoCalcolo 1 or 2: in its warehouse,
  // else all), less the reserved quantity with GiacNetta.
  virtual long double LeggiGiacenzaLotto(int TipoCalcolo, const TDatiLotti& DatiLotto, bool GiacNetta);
  // Whether a document row (state 2, a product row) may take DatiLotto's
  // quantity out of its combination. FlCheckGiacenza: 1 per warehouse,
  // warning; 2 per warehouse, blocking; 3 all warehouses, warning; other
  // positive values all warehouses, blocking; 0 silent block. QtaDoc is
  // the quantity of the row the stored stock already reflects.
  virtual bool ControlloGiacenzaLotto(int TipoDoc, const TDatiLotti& DatiLotto, const QString& IdUM, bool FlTipoCausale,
                                      int FlCheckGiacenza, int TipoRigo, int StatoRigo, long double QtaDoc,
                                      bool GiacNetta);
  virtual void InitDatiLotto(TDatiLotti& DatiLotto);
  // The same walk on the phase stock (CLVEsistenzeArtFase) for a causal
  // with FlGesFase and a phase; positions 29 and 30 do nothing here.
  virtual bool SCLV_AggiornaEsistenzeFasi(bool FlStorno, const QString& IdCauMag, const TDatiLotti& DatiLotto,
                                          TDataSet* tEsistenzeFasi, bool FlTrattaQta, bool FlTrattaDati,
                                          int EsercizioMov);

  // --- commitments and availability (erp/stock/DMI_BMag.Availability.cpp)

  // Refreshes the commitment movements of one document through the company
  // procedures: customer commitments (types 2, 3; spAggiornaMovImpegniIC),
  // supplier orders (12; ...OF), production commitments (2, 5, 22, 33;
  // ...IPP), production orders (5, 12, 22, 31, 32; ...OPP), each only when
  // FlAzione is -1 or its own (0 to 3) and its SBAS01 option is on. A type
  // and action where none applies, or a failing procedure: a warning and
  // false.
  virtual bool AggiornaMovImpegno(int TipoDocumento, int KTesta, int FlAzione);
  virtual void InitParamCheckDisponibile(TXParamCheckDisp& DatiCheck);
  // Stock less commitments plus expected receipts (less reservations with
  // GiacNetta). TipoCalcolo (the check kind): units digit 1 or 2 the
  // warehouse, else all; below 10 the progressive commitments, above 10
  // those dated up to DataConsegna, 10 none.
  virtual long double LeggiQtaDisponibile(int TipoCalcolo, const QString& IdProdotto, int IdMagazzino,
                                          DayNumber DataConsegna, DayNumber DataDocumento, bool GiacNetta);
  // The availability check of a document row (state 2): kinds 1 and 3
  // warn and pass, 2 and 4 block (ParamCheck cleared); it runs only when
  // the row's values differ from ParamCheck. A row fulfilling an order row
  // (KOrdineR) checks only what exceeds the residual QtaSaldo.
  virtual bool ControlloDisponibilita(int TipoDoc, TXParamCheckDisp& ParamCheck, const QString& IdProdotto,
                                      const QString& IdUM, int IdMagazzino, int FlCheckDisponibilita,
                                      long double FattConvProd, long double Qta, int TipoRigo, int StatoRigo,
                                      DayNumber DataConsegna, DayNumber DataDocumento, int KOrdineR,
                                      long double QtaSaldo);
  virtual long double LeggiQtaDisponibileDettaglio(int TipoCalcolo, const TDatiLotti& DatiLotto, DayNumber DataConsegna,
                                                   DayNumber DataDocumento, bool GiacNetta);
  virtual bool ControlloDisponibilitaDettaglio(int TipoDoc, const TDatiLotti& DatiLotto, int FlCheckDisponibilita,
                                               int TipoRigo, int StatoRigo, DayNumber DataConsegna);
  // Runs one commitment procedure in place of the company database's (set
  // by tests and by a program that keeps commitments its own way).
  std::function<void(const QString& procedura, int TipoDoc, int KTesta)> ProceduraImpegni;

  // --- valuation prices (erp/stock/DMI_BMag.Prices.cpp)

  // The load price from spCalcoloPrezzoCarico (a closed year always reads
  // earlier years); 0 after a warning.
  virtual long double CalcoloPrezzoCarico(const TXParamCalcoloPrezzoCarico& Param);
  // The date of that price; 0 after a warning.
  virtual DayNumber CalcoloDataPrezzoCarico(const TXParamCalcoloPrezzoCarico& Param);
  // Stock on hand, commitments, orders and the available quantity of the
  // product in the stock year of DataElab.
  virtual void GetProgressiviProdotti(TGetProgressiviArt& DatiProgr, bool GiacNetta);
  virtual void InitGetProgressiviArt(TGetProgressiviArt& DatiProgr);
  // Loaded value over loaded quantity (0 when none); the opening stock
  // counts unless the company's opening causal already loads.
  virtual long double CalcolaPrezzoMedio(long double AcquistiQta, long double AcquistiVal, long double CaricoLavQta,
                                         long double CaricoLavVal, long double RIQuantita, long double RIValore,
                                         long double AcquistiNonV, long double CaricoLavNonV);
  // The stock price of a document row (tTesta its header): discounts,
  // unit factor, VAT taken out with FlScorporo, in the document's currency
  // with FlInDivisa else in the accounting currency. 0 after a warning.
  virtual long double CalcoloPrezzoMovMagazzino(TDataSet* tTesta, TDataSet* tRigo, const QString& IdUm, bool FlScorporo,
                                                bool FlInDivisa);
  // The columns of master data the movements of a document row read.
  struct TProdottoMovimento {
    int FlTipoCarico = 0;
    QString IdUm1;
    QString IdSettore;
    int FlTipoGestionePrezzo = 0;
  };
  struct TDecimaliDivisa {
    int DecValore = 0;
    int DecPrezzo = 0;
  };
  // What the rows of one document read of the products, currencies and VAT
  // rates they name, kept by the movement generation for that document
  // (StockDocumentMovements.h) and lent to the module for each call, so
  // that a row reads nothing another row of the document has read.
  struct TLettureDocumento {
    QHash<QString, TProdottoMovimento> prodotti;
    QHash<QString, TDecimaliDivisa> divise;
    QHash<QString, long double> aliquote;
  };
  class TUsaLettureDocumento {
   public:
    TUsaLettureDocumento(TDMIBMag& mag, TLettureDocumento& letture) : mag_(mag), prima_(mag.letture_) {
      mag.letture_ = &letture;
    }
    ~TUsaLettureDocumento() { mag_.letture_ = prima_; }
    TUsaLettureDocumento(const TUsaLettureDocumento&) = delete;
    TUsaLettureDocumento& operator=(const TUsaLettureDocumento&) = delete;

   private:
    TDMIBMag& mag_;
    TLettureDocumento* prima_;
  };
  // While one lives, a stock level posted on a client table is not read back
  // into it (unless the posting itself needs the row: average cost, last
  // loads after a reversal): the movement generation of a document row,
  // whose callers find the levels in the database, saves a read per row.
  class TLivelliSenzaRiga {
   public:
    explicit TLivelliSenzaRiga(TDMIBMag& mag) : mag_(mag), prima_(mag.livelliSenzaRiga_) {
      mag.livelliSenzaRiga_ = true;
    }
    ~TLivelliSenzaRiga() { mag_.livelliSenzaRiga_ = prima_; }
    TLivelliSenzaRiga(const TLivelliSenzaRiga&) = delete;
    TLivelliSenzaRiga& operator=(const TLivelliSenzaRiga&) = delete;

   private:
    TDMIBMag& mag_;
    bool prima_;
  };
  // A product, a currency's decimals, a VAT rate: none when missing; read
  // once per document while its movements are generated, else every time.
  std::optional<TProdottoMovimento> ProdottoMovimento(const QString& IdProdotto);
  std::optional<TDecimaliDivisa> DecimaliDivisa(const QString& IdDivisa);
  std::optional<long double> AliquotaIva(const QString& IdIva);
  // 1 the average sale price over the years and warehouses (0 bounds
  // open), 2 the last sale price up to DateTest; 0 silently otherwise.
  virtual long double CalcolaPrezzoScarico(int TipoPrezzo, int EsercizioDa, int EsercizioA, int IdMagazzinoDa,
                                           int IdMagazzinoA, const QString& IdProdotto, DayNumber DateTest,
                                           bool FlEuro);
  virtual DayNumber CalcoloDataPrezzoScarico(const QString& IdStabilimento, const QString& IdMagazzino,
                                             const QString& IdProdotto, const QString& IdVariante, DayNumber DataTest,
                                             int TipoPrezzo, int Esercizio);
  // The valuation type (0-based) and markup of a production load.
  virtual int AssegnaTipoValorizzazione(int ATipoValorizzazioneDistinta);
  virtual long double AssegnaPercRicarico(long double APercRicarico);

  // --- causals, reorder levels, stock checks (erp/stock/DMI_BMag.Causals.cpp)

  // Whether the location may be used in the warehouse (vCollocazioniMag).
  virtual bool CheckCollocazioniMagazzino(int IdMagazzino, const QString& IdCollocazione);
  virtual QString LeggiDescrizioneProdotto(const QString& IdProdotto);
  // FlTipoCausale (0 load, 1 unload) of the stock causal of a document
  // causal and row type, or the document type's default.
  virtual int CausaleMagazzinoTipoCausale(int TipoDocumento, const QString& IdCausale, int TipoRigo);
  // A reorder level: Tipo 0 minimum, 1 maximum, 2 reorder quantity, 3
  // production run; the most specific level set among variant in the
  // warehouse, variant, warehouse, else the article's.
  virtual long double LeggiScorta(int Tipo, const QString& IdProdotto, const QString& IdVariante, int IdMagazzino);
  // Whether the current row of dsDati may take its stock below the minimum:
  // ParCFG 0 no check, 1 a warning and true, 2 a warning and false.
  virtual bool CheckEsistenzaNegativa(int ParCFG, TDataSet* dsDati);
  virtual QString LeggiDesProdMagDaDoc(int KMovMag, const QString& IdProdotto, const QString& DsProdotto);
  virtual bool IsLottoBase(const QString& AIdLotto);
  virtual bool IsVarianteBase(const QString& AIdVariante);
  virtual bool IsUbicazioneBase(const QString& AIdUbicazione);

  // The project's FlStato, 255 when the code is empty or unknown.
  virtual quint8 GetInfoStatoProgetto(const QString& IdProgetto);
  // Whether the project may be used at DataTest (0: no date).
  virtual bool GetInfoStatoProgetto(const QString& IdProgetto, DayNumber DataTest, QString& Messaggio);
  // The project's main customer, empty when none.
  virtual QString GetClienteProgetto(const QString& IdProgetto);
  // The problem in using the project for the document's customer, empty
  // when there is none; Stato receives that customer's state.
  virtual QString GetClienteProgetto(const QString& IdProgetto, const QString& ClienteDoc, int& Stato);

  // --- price of one product (erp/stock/DMI_BMag.Valuation.cpp)

  virtual void InitCalcolaPrezzo(TCalcolaPrezzoDB& DatiCalcolo);
  // The unit cost or price of a product by valuation type, with the
  // standard cost or sale price as fall-backs and the markup; Prezzo is left
  // alone when no stock year holds the date (after a warning).
  virtual void CalcolaPrezzoDB(TCalcolaPrezzoDB ParamCalcPrezzo, long double& Prezzo, int FlRicalcolaMagazzino);

  // --- bill-of-materials price (erp/stock/DMI_BMag.BillPrice.cpp)

  // The unit price of a composite from its expanded bill (every level up to
  // SDBA 01 MaxLivello, scrap left out), with labour and markups as asked;
  // ElencoPrezzi receives "IdComponente#IdVarianteComp#FlTipoVal=price" of
  // each valued component (the first price of a key kept). False, price 0,
  // without a bill or after any error (not shown).
  virtual bool ValorizzaDBScalare(const TXParamValorizzaDBScalare& ParamValorizzaDBScalare, long double& Prezzo,
                                  QStringList& ElencoPrezzi);
  // Splits a production load's value into the cost items of the group
  // (materials, labour, markups) in the cost details and revalues the row.
  // True also when there is nothing to do; false after a warning.
  virtual bool GeneraDettCostiMagDaDistinta(
      const TXParamGeneraDettCostiMagDaDistinta& AParameGeneraDettCostiMagDaDistinta);
  // The key of the product's structure valid at the date (its preferred
  // alternative), 0 or less when none.
  virtual void TrovaDistintaBase(const QString& IdProdotto, DayNumber DataElab, int& KDistintaB,
                                 const QString& IdVariante);
  // Whether a technical sheet of the product is valid at the date.
  virtual bool ProdottoHasDB(const QString& IdProdotto, DayNumber DataElab);

  // --- production costs (erp/stock/DMI_BMag.ProductionCosts.cpp)

  // Hours of a working time (with TipoCalcolo 1 plus a setup time), at 6
  // decimals.
  virtual long double GetTempoOre(int HL, int ML, int SL, int MSL, int HS, int MS, int SS, int TipoCalcolo);
  // The setup cost of a piece: kind 1 CostoSetup / Quantita (0 counts as 1),
  // kind 2 the cost of the actual setup time (SPRB 02 FlCostoSetupTempo),
  // other kinds 0; rounded to NumDecimali.
  virtual long double CalcolaCostoSetup(int TipoCalcolo, const TXCostiProduzione& CostiProd,
                                        long double LottoProduzione, long double Quantita,
                                        long double TempoSetupConsuntivo, int NumDecimali);
  // The unit cost of a phase row of a cycle (columns of the phase reader).
  virtual long double CalcolaCostoFase(TDataSet* Rigo, DayNumber DataElab, long double LottoProduzione,
                                       long double Quantita);
  // The labour cost of the cycle of technical sheet KDistinta (only phase
  // IdFase when given): kind 1 a total value, otherwise a unit cost.
  virtual long double CalcolaCostoLavorazione(int KDistinta, DayNumber DataElab, long double Quantita, int TipoCalcolo,
                                              const QString& IdFase);
  // The production markups of a cost scheme on CostoBase, levels cascading
  // on every line; FlValoreCosto selects the items counted (-1 all).
  virtual long double CalcolaRicarichiProduzione(const QString& IdCostoProd, const QString& IdStabilimento,
                                                 DayNumber DataElab, long double CostoBase, long double QtaComposto,
                                                 int FlValoreCosto);
  // The same with the scheme of the product's technical sheet; 0 without one.
  virtual long double CalcolaRicarichiProduzioneProdotto(const QString& IdProdotto, const QString& IdVariante,
                                                         const QString& IdStabilimento, DayNumber DataElab,
                                                         long double CostoBase, long double QtaComposto,
                                                         int FlValoreCosto);
  // The number of capacity batches (whole, or exact with SPRB 02
  // FlIgnoraCapVal) of a capacity phase, else the quantity.
  virtual long double CalcolaQuantitaPerCapacita(TDataSet* ADatiCiclo, long double Quantita);

  // --- physical-inventory adjustment and batch return split
  // (InventoryAdjustment.cpp)

  // Books the difference of one counted line (counted less booked) as a
  // row of an adjustment movement (header FlOrigine 3, at most 101 rows
  // numbered Sezione x 1024): a new row, or with BMAG 01 FlChDettInvGiac
  // other than 2 the line's detail added to the inventory's existing row of
  // the product, date, causal and warehouse; valued, posted on the stock
  // levels, detail line and batch balance (quantity only), serials booked.
  // Sezione 0 opens a new movement, whose protocol is drawn from
  // ProtMagazzino.Progressivo by one increment in the caller's transaction.
  // False after a warning.
  virtual bool CreaMovRettificaInvFisico(bool vDettAuto, const TParamMovRetInvFis& vParametri, int& Sezione,
                                         int& Protocollo);
  // Splits a load row whose batches have different load prices (SLOT 01
  // FlGesCMULot, valuation type 1 or 2): one row per batch at its price,
  // the ledgers taken off and put back with FlAggProgressivi. TipoMov 0 a
  // stock row, 1 a subcontracting return, 2 a production deposit (phase
  // rows). False after a warning.
  virtual bool ScomponiRientroXPrezzoLotto(int TipoMov, TDataSet* dsMovMag, bool FlAggProgressivi, bool FlDetMagazzino,
                                           long double& PrezzoComposto, QStringList* ListaKMovGen);
  TXClientTable* TRSMovMagCLV = nullptr;
  TXClientTable* TRSEsistenzeArtFase = nullptr;
  TXClientTable* TRSMATDettMatricole = nullptr;

 private:
  void CreaComponentiRettifica();

 public:
  // --- end of the physical-inventory adjustment

  // --- components (created closed on the company connection)
  TXlkTable* lkProtMaga = nullptr;
  TXClientTable* tProtMaga = nullptr;
  TXlkTable* lkMovMagT = nullptr;
  TXlkTable* lkMovMag = nullptr;  // a stock-movement row by KMovMag (read by the import)
  TXlkTable* lkEsistenze = nullptr;
  TXlkTable* lkPartiteMaga = nullptr;  // a parcel by "Partita;IdProdotto" (read by the import)
  TXlkTable* lkLotti = nullptr;        // a batch by "IdProdotto;IdLotto" (read by the import)
  TXlkTable* lkCausaliMagaz = nullptr;
  TXlkTable* lkCausaliMagScar = nullptr;
  TXlkTable* lkPRDCausaliBP = nullptr;
  TXlkTable* lkDettScorte = nullptr;
  TXlkTable* lkVarianti = nullptr;
  TXlkTable* lkVariantiCliFor = nullptr;
  TXlkTable* lkInventarioGiacT = nullptr;
  // Client tables of the movement rules (StockDocumentMovements.h): each
  // holds the row its last Locate found and writes it back at once.
  TXClientTable* TRSLottiSaldi = nullptr;
  TXClientTable* TRSDettQtaDoc = nullptr;
  TXClientTable* TRSEsistenzeProgetti = nullptr;
  TXClientTable* TRSMovMagGes = nullptr;
  TXClientTable* TRSEsistenze = nullptr;
  TXClientTable* TRSPartiteMaga = nullptr;
  TXClientTable* TRSMovMagazzinoT = nullptr;
  TXlkTable* lkTemp = nullptr;  // table set at run time
  // The expander of bills of materials of the module's life (its cache too).
  std::unique_ptr<TXEspandiDistintaBase> vEspandiDistinta;

 private:
  struct Esercizio;
  // A progressives request on the line of a batch detail (product, variant,
  // location, batch) in the stock year of its date, of kind Tipo; the
  // warehouse only for the calculations 1 and 2.
  TInternalGetProgressivi ProgressiviDettaglio(int Tipo, int TipoCalcolo, const TDatiLotti& DatiLotto);
  // The stock year of a movement: EsercizioMov, else the year of DataDoc
  // (raises when none accepts movements on that date).
  int EsercizioDelMovimento(int EsercizioMov, DayNumber DataDoc);
  void RicalcolaUltimiCarichi(TDataSet* DsMovMag, TDataSet* DsEsistMag, bool Scarichi);
  // AggiornaEsistenzeMagazzino on a client table: the kept update statement.
  void PostaEsistenze(bool FlStorno, TDataSet* DsMovMag, TDataSet* DsCausMag, TXClientTable& tabella);
  void PostaEsistenzeProgetto(bool FlStorno, TDataSet* DsMovMag, TDataSet* DsCausMag, TXClientTable& tabella,
                              const QString& progetto, const QString& prodotto, int esercizio);
  void PostaLedgerLotti(const QString& tabella, const QStringList& chiavi, const QVariantList& valori,
                        TDataSet* causale, TXClientTable& riga, bool storno, const TDatiLotti& d, bool resi);
  bool CercaEsercizio(DayNumber giorno, Esercizio& e);
  void Avviso(const QString& testo) const;
  void Informazione(const QString& testo) const;

  TXDatabase* database_ = nullptr;
  TXDatabase* databaseLocale_ = nullptr;
  TLettureDocumento* letture_ = nullptr;
  bool livelliSenzaRiga_ = false;  // see TLivelliSenzaRiga
  // The ledger updates (stock levels, parcels, batch balances, project and
  // phase stock) by what they were built from.
  stockledger::Istruzioni istruzioniLedger_;
  stockledger::CampiPerNome flagCausale_;  // the stock-level flags of the causal
};

// The program's one instance (or the registered subclass); null before
// CreaDMIBMag and after its destruction.
extern TDMIBMag* DMIBMag;

inline constexpr const char* kDMIBMagClassName = "TDMIBMag";

// Creates the module through the registry (a subclass registered under
// "TDMIBMag" is built instead), owned by `owner`, and sets DMIBMag.
TDMIBMag* CreaDMIBMag(QObject* owner);

// The stock-level update of a causal's 42 flags (FlEsistenza onward, as
// stored: a reversal negates them) in the dialect's text.
QString TestoAggiornamentoEsistenze(const XSqlDialect& dialect, const int (&flag)[42], bool storno);

// CalcolaPrezzoDB of the program's stock module (Prezzo untouched without one).
void SDBA_CalcolaPrezzoDB(TCalcolaPrezzoDB ParamCalcPrezzo, long double& Prezzo, int FlRicalcolaMagazzino);

// The document area of a document type for the preferred units: 0 sales,
// 1 purchases, 2 stock, 3 production, 4 subcontracting, -1 any other.
int AreaDocumentoUm(int TipoDoc);
