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

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

#include "erp/base/BusinessRecords.h"
#include "erp/stock/StockRecords.h"
#include "framework/shell/XDataModule.h"

class TDataSet;
class TXClientTable;
class TXDatabase;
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
  virtual bool EsisteProdottoUMInTabella(const QString& NomeTabella, const QString& NomeCampo, const QString& IdProdotto,
                                         const QString& IdUm, bool SoloProdotto);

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
  // 1 the average sale price over the years and warehouses (0 bounds
  // open), 2 the last sale price up to DateTest; 0 silently otherwise.
  virtual long double CalcolaPrezzoScarico(int TipoPrezzo, int EsercizioDa, int EsercizioA, int IdMagazzinoDa,
                                           int IdMagazzinoA, const QString& IdProdotto, DayNumber DateTest, bool FlEuro);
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

  // --- parcels and batch balances (erp/stock/DMI_BMag.Lots.cpp)

  // Loads (or unloads) the parcel of the current movement row (PartiteMaga,
  // "Partita;IdProdotto") as the causal's FlPartita and FlEsistenza say;
  // with FlStorno takes it back. With FlTrattaDati the parcel row is located
  // or appended and posted here. True also when nothing was to be done;
  // false after a warning.
  virtual bool AggiornaPartiteMagazzino(bool FlStorno, TDataSet* DsMovMag, TDataSet* DsCausMag, TDataSet* DsPartite,
                                        bool FlTrattaDati);
  // Applies (TipoAgg 0) or takes back (1) one movement on the batch balance
  // of the combination (LottiSaldi) by the causal's flags; qCausaliMag null
  // means the base module's causal lookup, EsercizioMov 0 the stock year of
  // DataDoc. False after a warning.
  virtual bool AggiornaSaldiLotti(int TipoAgg, const QString& IdCauMag, const TDatiLotti& DatiLotto,
                                  TDataSet* TLottiSaldi, bool FlTrattaDati, TDataSet* qCausaliMag, int EsercizioMov);
  virtual void InitDatiLotto(TDatiLotti& DatiLotto);

  // --- price of one product (erp/stock/DMI_BMag.Valuation.cpp)

  virtual void InitCalcolaPrezzo(TCalcolaPrezzoDB& DatiCalcolo);
  // The unit cost or price of a product by valuation type, with the
  // standard cost or sale price as fall-backs and the markup; Prezzo is left
  // alone when no stock year holds the date (after a warning).
  virtual void CalcolaPrezzoDB(TCalcolaPrezzoDB ParamCalcPrezzo, long double& Prezzo, int FlRicalcolaMagazzino);

  // --- components (created closed on the company connection)
  TXlkTable* lkProtMaga = nullptr;
  TXClientTable* tProtMaga = nullptr;
  TXlkTable* lkMovMagT = nullptr;
  TXlkTable* lkMovMag = nullptr;      // a stock-movement row by KMovMag (read by the import)
  TXlkTable* lkEsistenze = nullptr;
  TXlkTable* lkPartiteMaga = nullptr; // a parcel by "Partita;IdProdotto" (read by the import)
  TXlkTable* lkLotti = nullptr;       // a batch by "IdProdotto;IdLotto" (read by the import)
  TXlkTable* lkCausaliMagaz = nullptr;
  TXlkTable* lkCausaliMagScar = nullptr;
  TXlkTable* lkPRDCausaliBP = nullptr;
  TXlkTable* lkDettScorte = nullptr;
  TXlkTable* lkVarianti = nullptr;
  TXlkTable* lkVariantiCliFor = nullptr;
  TXlkTable* lkInventarioGiacT = nullptr;
  TXlkTable* lkTemp = nullptr;        // table set at run time

 private:
  struct Esercizio;
  void RicalcolaUltimiCarichi(TDataSet* DsMovMag, TDataSet* DsEsistMag, bool Scarichi);
  bool CercaEsercizio(DayNumber giorno, Esercizio& e);
  void Avviso(const QString& testo) const;
  void Informazione(const QString& testo) const;

  TXDatabase* database_ = nullptr;
};

// The program's one instance (or the registered subclass); null before
// CreaDMIBMag and after its destruction.
extern TDMIBMag* DMIBMag;

inline constexpr const char* kDMIBMagClassName = "TDMIBMag";

// Creates the module through the registry (a subclass registered under
// "TDMIBMag" is built instead), owned by `owner`, and sets DMIBMag.
TDMIBMag* CreaDMIBMag(QObject* owner);

// CalcolaPrezzoDB of the program's stock module (Prezzo untouched without one).
void SDBA_CalcolaPrezzoDB(TCalcolaPrezzoDB ParamCalcPrezzo, long double& Prezzo, int FlRicalcolaMagazzino);

// The document area of a document type for the preferred units: 0 sales,
// 1 purchases, 2 stock, 3 production, 4 subcontracting, -1 any other.
int AreaDocumentoUm(int TipoDoc);
