#pragma once
// TDMIBClv: the base rules of work cycles, phase stock and subcontracting.
// One instance for the program's life, created through the data-module
// registry (CreaDMIBClv) and reached through the global DMIBClv; every rule
// is virtual so that a registered subclass can replace it. The rules are
// declared in the order of their slots; those whose area is not built yet
// are left out.
//
// A product reaches its cycle through its technical sheet: PRDArticoliSchedeT
// (product, variant, alternative, validity) names the sheet, the sheet
// (PRDSchedaTecnicaT) its cycle (IdCiclo), PRDCicliFasi lists the cycle's
// phases and CLVFasi is the phase master (FlUtilizzo 0 in use, 1 obsolete).
//
// Statements run on the company connection: the one given with SetDatabase,
// else the session's "GlobalDatabase". Values are bound parameters. Dates
// are day numbers compared as whole days. Database errors reach the caller;
// messages go through the message box (collected in its collecting mode).

#include <QString>
#include <functional>
#include <memory>

#include "erp/base/BusinessRecords.h"
#include "erp/stock/InventoryAdjustment.h"
#include "framework/shell/XDataModule.h"

class QWidget;
class TDataSet;
class TXClientTable;
class TXDatabase;
class TXQuery;
class TXSQLDataSet;
class TXlkTable;

// Which phases of a cycle are read.
enum TXTipoLetturaCiclo { tlcfTutte = 0, tlcfInterne = 1, tlcfEsterne = 2 };

// The data of one phase of a product's cycle, read through its own query.
class TXDatiCicloFase {
 public:
  explicit TXDatiCicloFase(TXDatabase* DB);
  virtual ~TXDatiCicloFase();
  TXDatiCicloFase(const TXDatiCicloFase&) = delete;
  TXDatiCicloFase& operator=(const TXDatiCicloFase&) = delete;

  // --- in slot order
  // Sets the phase query: the column list and the filter on product,
  // variant, phase, date within the sheet's validity and alternative (-1 any).
  virtual void SetCommandText();
  // Reads one phase into the fields; false (fields cleared, the three keys
  // kept) when the product's cycle valid on DataRicerca has no such phase.
  virtual bool Locate(const QString& IdProdotto, const QString& IdVariante, const QString& IdFase,
                      DayNumber DataRicerca, int IdAlternativa);
  // The phase column list, trailing blank included: sheet, cycle phase,
  // product and phase master joined.
  virtual QString GetElencoCampi();

  const QString& IdProdotto() const { return FIdProdotto; }
  const QString& IdVariante() const { return FIdVariante; }
  const QString& IdFase() const { return FIdFase; }
  int NumSequenza() const { return FNumSequenza; }
  const QString& IdUm() const { return FIdUM; }
  long double Quantita() const { return FQuantita; }
  long double Costo() const { return FCosto; }
  long double CostoForfait() const { return FCostoForfait; }
  const QString& IdFornitorePref() const { return FIdFornitorePref; }
  const QString& IdFasePrec() const { return FIdFasePrec; }
  const QString& IdFaseSucc() const { return FIdFaseSucc; }
  int FlControllaFase() const { return FFlControllaFase; }
  int FlTipoValFP() const { return FFlTipoValFP; }
  bool Obsoleto() const { return FObsoleto; }
  // The production start date of SPRB 01 (the name keeps its one-letter slip).
  DayNumber DataAttivatione() const { return FDataAttivazione; }

 protected:
  QString FIdProdotto;
  QString FIdVariante;
  QString FIdFase;
  int FNumSequenza = 0;
  QString FIdUM;
  long double FQuantita = 0;
  long double FCosto = 0;
  long double FCostoForfait = 0;
  QString FIdFornitorePref;
  QString FIdFasePrec;
  QString FIdFaseSucc;
  int FFlControllaFase = 0;
  int FFlTipoValFP = 0;
  bool FObsoleto = false;
  DayNumber FDataAttivazione = 0;
  std::unique_ptr<TXSQLDataSet> FQuery;
};

// A question to the subcontractors' price lists.
struct TParamCLVListino {
  QString IdFornitore;
  QString IdProdotto;
  QString IdVariante;
  QString IdFase;
  QString IdDivisa;  // the currency the price is wanted in
  QString IdUm;      // the unit the price is wanted in
  DayNumber DataTest = 0;
  long double Cambio = 0;
  long double Quantita = 0;
};

// The answer: the price in the asked currency at its price decimals.
struct TDatiCLVListino {
  long double Prezzo = 0;
  long double Sconto1 = 0, Sconto2 = 0, Sconto3 = 0, Sconto4 = 0, Sconto5 = 0;
  int TipoPrezzo = -1;      // TipoListino of the row found; 0 when none was found
  bool FlagDivisa = false;  // the row is in the asked currency
  QString IdDivisa;         // the row's currency
  int Quantita = 0;         // the row's quantity break
};

// The valuation of an external phase: DatiFase stands on a phase row with
// the columns of the phase reader's list.
struct TParamValorizzazioneFaseEsterna {
  TDataSet* DatiFase = nullptr;
  long double Quantita = 0;
  DayNumber DataCalcolo = 0;
  long double CostoFase = 0;
  bool CostoFaseIsForfait = false;
};

// The class of the phase reader a module creates.
using TXClasseDatiCicloFase = std::function<std::unique_ptr<TXDatiCicloFase>(TXDatabase* DB)>;

class TDMIBClv : public TXDataModule {
  Q_OBJECT
 public:
  explicit TDMIBClv(QObject* owner = nullptr);
  ~TDMIBClv() override;

  void SetDatabase(TXDatabase* db);
  TXDatabase& Database() const;

  // OnCreate: creates DatiCicloFase of the class GetClasseDatiCicloFase
  // gives; OnDestroy frees it. CreaDMIBClv runs the first, the destructor
  // the second.
  void XDataModuleCreate();
  void XDataModuleDestroy();

  // --- virtual rules, in slot order ---

  virtual TXClasseDatiCicloFase GetClasseDatiCicloFase();
  // The phases in use of the product's cycle valid on DataRicerca for the
  // alternative, into qDati (left open); the answer is the row count.
  virtual int LeggiCicloPerProdotto(TXQuery* qDati, TXTipoLetturaCiclo TipoSelezione, const QString& IdProdotto,
                                    const QString& IdVariante, DayNumber DataRicerca, int IdAlternativa,
                                    const QString& vOrderBY);
  // The same for the cycle of a technical sheet (alternative 0).
  virtual int LeggiCicloPerKScheda(TXQuery* qDati, TXTipoLetturaCiclo TipoSelezione, int KScheda, DayNumber DataRicerca,
                                   const QString& vOrderBY);
  // TipoRicerca 0 by product and variant, any other also by cycle.
  // vOrderBY is an ORDER BY list of the caller's (column names only).
  virtual int LeggiCicloBase(TXQuery* qDati, TXTipoLetturaCiclo TipoSelezione, int TipoRicerca, const QString& IdCiclo,
                             const QString& IdProdotto, const QString& IdVariante, DayNumber DataRicerca,
                             int IdAlternativa, const QString& vOrderBY);
  virtual QString RicercaFase_NomeDescrittore();
  // The filter of the phase search of a product, values as literals of the
  // company connection; FiltroFisso is the caller's own text, appended as is.
  virtual QString RicercaFase_ImpostaWHERE(const QString& IdProdotto, const QString& IdVariante, DayNumber DataRicerca,
                                           int IdAlternativa, const QString& FiltroFisso);
  // Whether the product has a cycle valid on the date (any alternative).
  virtual bool CLV_CheckCicloLav(const QString& IdProdotto, const QString& IdVariante, DayNumber DataRicerca,
                                 int IdAlternativa);
  // Checks a phase of the product and gives its neighbours; a work order
  // (KODL > 0) answers with its own phases.
  virtual bool CLV_ControllaDatiFase(bool Controllo, const QString& IdProdotto, const QString& IdVariante,
                                     const QString& IdFase, QString& IdFaseP, QString& IdFaseS, int& FlCF,
                                     DayNumber DataRicerca, int IdAlternativa, int KODL);
  // The price of a phase from the subcontractor's list (spLeggiPrezzoTerzista,
  // first row): by unit for list kinds 1, 7, 9, the price for 3 and 5, the
  // flat price for 2, 4, 6, 8, 10; a row in another currency is taken as in
  // the accounting currency and converted. An unknown currency raises
  // "Codice divisa <%s> non valido" and runs nothing.
  virtual TDatiCLVListino CLV_LeggiPrezzoTerzista(const TParamCLVListino& AParamCLVListino);
  // Points a data-aware edit's search at the phase descriptor of the day.
  virtual void RicercaFase_ImpostaDescrittore(QWidget* Controllo);
  virtual QString DatiTestaDBSK_SetCommandText(int TipoRicerca);
  virtual bool GetDatiTestaDBSKByKScheda(TXSQLDataSet* AQDati, int AKScheda, DayNumber ADataRicerca);
  virtual bool GetDatiTestaDBSKByProdotto(TXSQLDataSet* qDati, const QString& IdProdotto, const QString& IdVariante,
                                          DayNumber DataRicerca);
  virtual int LeggiIdAlternativaDaRigoOT(int KOrdineR);
  virtual int TrovaAlternativa(const QString& IdProdotto, const QString& IdVariante, DayNumber Data,
                               const QString& IdCliente);

  // --- production periods and work orders
  virtual void PRD_LeggiAnniChiusure(int& AnnoInizio, int& AnnoFine);
  virtual void PRD_EliminaDatePeriodi();
  virtual void PRD_GenerazioneDatePeriodi();

  // Hides the controls tagged 1 (Tag property) when the user's option
  // "FlPrezzoProduzione" is "N".
  virtual void NascondoCampiValore(QWidget* F);
  // The key of the technical sheet valid on the date, -1 when none.
  virtual int TrovaSchedaTecnica(const QString& IdProdotto, const QString& IdVariante, int IdAlternativa,
                                 DayNumber DataElab);

  virtual bool UltimaFaseODP(int KODL);
  virtual int CalcolaKODLOrdineTerzista(int KRigo);
  virtual QString CalcolaFaseSuccessivaODL(int KODL);
  virtual bool CalcolaDatiFaseODL(int KODL, QString& IdFaseP, QString& IdFaseS, int& FlCF);
  virtual int LeggiFlMatDaCliODLDaOrdiniTerD(int KOrdTD, const QString& IdComponenete, const QString& IdVarianteComp);

  // Whether a component is left out because it moves no stock (SPRB 03
  // FlScartaPrestazioni and FlTipoCarico above 9).
  virtual bool EscludiComponente(const QString& IdComponente, const QString& IdVarianteComp, bool FlMessaggi);

  // The cost of an external phase: the subcontractor's list (SPRB 02
  // FlValorizzaDaListinoTerzista and a preferred subcontractor), else the
  // phase's flat cost, else its unit cost.
  virtual void GetCostoValorizzazioneFaseEsterna(TParamValorizzazioneFaseEsterna& AParamValorizzazioneFaseEsterna);

  // --- phase stock movements, their mirror in the ordinary stock and the
  // phase inventory adjustment (DMI_BClv.Fasi.cpp, DMI_BClv.Replica.cpp,
  // InventoryAdjustment.cpp); their slots sit among the rules above.

  // The phase protocol of a subcontracting document (kind 20, 21: also put
  // into the header's ProtMagazzino, header left in edit); 0 when the
  // document moves no stock, -1 after a warning.
  virtual int CLV_GetProtocolloMagazzino(int TipoDoc, TDataSet* tTesta);
  // The next phase protocol of a year (of DataElab's when EsercizioElab is
  // 0): CLVProgressivo raised by one UPDATE and read back in the caller's
  // transaction (its own when none is open), so numbers are consecutive and
  // never given twice. False after a warning.
  virtual bool CLV_SetProtocolloMagazzino(int EsercizioElab, DayNumber DataElab, int& ProtMagazzino);
  // Keeps the ordinary movement row (FlTipoDocum 199, KRigoDoc = KMagTR)
  // that mirrors the phase row DsMovMag stands on, with its header
  // (FlOrigine 2, one per phase protocol), detail quantities, cost details,
  // stock levels, batch balances, project stock and serials: TipoOp 1
  // rewrites it under its protocol, 2 writes it, 3 removes it. False after a
  // warning, the module's client tables cancelled and closed.
  virtual bool CLV_ReplicaMagazzinoBase(int TipoOp, TDataSet* DsMovMag);
  // The phase movement header of a document header (by stock year and
  // ProtMagazzino): TipoOp 1 updates or inserts, 2 inserts, 3 deletes.
  virtual bool CLV_GeneraTestaMovMagazzinoFase(int TipoOp, int TipoDoc, const QString& IdCausMag, TDataSet* DsDocT,
                                               TDataSet* DsMovMagT, int Mag1, int Mag2, int FlTipoMovimento);
  // The phase movement rows of one document row (SubNumOrdine 0, and 1 for
  // a transfer) with their detail quantities (kind 199), phase stock, cost
  // details (FlDettCosti, into DsMovMagD) and mirror; TipoOp as above.
  virtual bool CLV_GeneraMovimentoMagazzinoFase(int TipoOp, int TipoDoc, const QString& IdCausMag, bool FlDettCosti,
                                                TDataSet* DsDocT, TDataSet* DsDocR, TDataSet* DsMovMag,
                                                TDataSet* DsEsistMag, TDataSet* DsMovMagD, TXQuery* QAppo,
                                                int FlTipoMovimento, TDataSet* cdsMovMatricole);
  // The stock check of the components consumed by production receipts
  // (TipoV 0) or subcontracting returns (1) whose keys ListaKV lists
  // (integers separated by commas, anything else refused).
  virtual bool CheckGiacenzaCompVersamenti(int TipoV, const QString& ListaKV, bool MostraErrori);
  // Whether the subcontractor supplies the product himself (any variant or
  // that one).
  virtual bool TestMaterialeTerzista(const QString& IdFornitore, const QString& IdProdotto, const QString& IdVariante);

  // The phase twin of TDMIBMag::CreaMovRettificaInvFisico: rows of
  // CLVMovMagazzino under a header with FlOrigine 3 (FlEsterna 0), detail
  // lines of kind 199, the phase stock taken off at the row's old unit
  // value and put back at the new one; the protocol drawn from
  // ProtMagazzino.CLVProgressivo. False after a warning.
  virtual bool CreaMovRettificaCLVInvFisico(bool vDettAuto, const TParamCLVMovRetInvFis& vParametri, int& Sezione,
                                            int& Protocollo);

  TXlkTable* lkCLVCausaliBolle = nullptr;
  TXlkTable* lkCLVCausaliFatture = nullptr;
  TXlkTable* lkCLVMovMagazzino = nullptr;
  TXlkTable* lkProgetti = nullptr;
  TXQuery* qCercaMovMag = nullptr;
  TXQuery* qAggMagBase = nullptr;
  TXClientTable* TRSMovMagD = nullptr;
  TXClientTable* TRSMovMag = nullptr;
  TXClientTable* TRSMovMagT = nullptr;
  TXClientTable* TRSDettQtaDoc = nullptr;
  TXClientTable* TRSEsistenze = nullptr;
  TXClientTable* TRSLottiSaldi = nullptr;
  TXClientTable* TRSEsistenzeProgetti = nullptr;
  TXQuery* cdsMatricole = nullptr;
  TXQuery* cdsMatricoleMagReplica = nullptr;
  TXSQLDataSet* XSQLTestMatTerzista = nullptr;
  TXSQLDataSet* XSQLLeggiVers = nullptr;
  TXClientTable* TRSMATDettMatricole = nullptr;

 private:
  // Creates the components of the phase movements (constructor).
  void CreaComponentiFasi();

 public:
  // --- end of the phase stock movements

  // --- components
  TXlkTable* lkCLVFasi = nullptr;
  TXSQLDataSet* qEsisteCiclo = nullptr;
  TXSQLDataSet* qDBSKDatiTesta = nullptr;
  TXSQLDataSet* XSQLLeggiIdAlternativa = nullptr;
  TXSQLDataSet* XSQLCercaAlternativa = nullptr;
  TXSQLDataSet* XSQLCercaAlternativaCli = nullptr;
  TXSQLDataSet* XSQLDatiComponente = nullptr;
  TXSQLDataSet* XSQLEliminaDatePeriodi = nullptr;
  TXSQLDataSet* XSQLNumAnni = nullptr;
  TXSQLDataSet* XSQLLeggiPeriodi = nullptr;
  TXClientTable* TRSPRDDatePeriodi = nullptr;
  TXSQLDataSet* XSQLUltimaFaseODP = nullptr;
  TXSQLDataSet* XSQLKODLOrdTer = nullptr;
  TXSQLDataSet* XSQLFaseSuccODL = nullptr;
  TXSQLDataSet* XSQLDatiFaseODL = nullptr;
  TXSQLDataSet* XSQLLeggiCompDaOrdTD = nullptr;

  // The phase reader (owned); null before XDataModuleCreate.
  TXDatiCicloFase* DatiCicloFase() const { return datiCicloFase_.get(); }

 private:
  // The SQL datasets on the module's connection before a run.
  void Collega(TXSQLDataSet* ds) const;

  TXDatabase* database_ = nullptr;
  std::unique_ptr<TXDatiCicloFase> datiCicloFase_;
};

// The one instance, set by CreaDMIBClv and cleared by its destructor.
extern TDMIBClv* DMIBClv;

inline constexpr const char* kDMIBClvClassName = "TDMIBClv";

// Creates the module through the class-substitution registry (a registered
// subclass replaces it), runs its XDataModuleCreate and sets DMIBClv.
TDMIBClv* CreaDMIBClv(QObject* owner);

// The period number of a day by kind (0 day of the year, 1 week, 2 tenth of
// month, 3 half month, 4 month) and repetitions: ceil(unit / N); -1 for any
// other kind. N must be positive for kinds 0 to 4.
int PeriodoDelGiorno(const QDate& giorno, int FlTipo, int NRipetizioni);
