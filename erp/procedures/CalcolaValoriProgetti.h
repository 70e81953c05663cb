#pragma once
// The project valuation: the economic position of one project (estimate,
// actual, expected and invoiced values of materials, labour, processing
// and sundries) with its totals row in ValoriProgetti and, with detail
// rows enabled (FlGesDetValori of SCOM01), one ValoriProgettiD row per
// contributing document row.
//
// TXCalcolaValoriProgetti is made through the class-substitution factory
// (a subclass registered under "TXCalcolaValoriProgetti" replaces any of
// its virtual steps); the only way in is TDMISCom::CalcolaValoriProgetto,
// which fills, runs and frees it. Its datasets are the projects module's.
//
// Two modes. Stored: the results replace the project's rows in one
// transaction of the company connection and every document counts.
// Temporary (a DataMaxElab and both caller's datasets given): the results
// go to the caller's two datasets, only documents dated up to DataMaxElab
// count, nothing is deleted or stored and no transaction is opened.
//
// Value lines (FlVoce) = kind + 3 x group: kind 0 estimate, 1 actual,
// 2 expected; group 0 materials, 1 labour, 2 processing, 3 sundries;
// 12 the invoiced amount. With the cost/revenue flag a line selects one of
// the running totals.

#include <QString>
#include <QVariantMap>

#include "erp/base/BusinessRecords.h"
#include "erp/base/SqlRowReader.h"
#include "framework/data/XDatabaseTypes.h"
#include "framework/shell/ClassRegistry.h"

class TDataSet;
class TDMISCom;
class TXDatabase;
class TXSQLDataSet;
struct TValorizzaDB_Parametri;

// What the caller asks; Inizializza sets the defaults (every flag false,
// no project, no date, no datasets).
struct TParamValorizzaProgetti {
  bool FlPreventivi = false;
  bool FlConsuntivi = false;
  bool FlPrevisti = false;
  bool FlFatturato = false;
  bool FlTutti = false;
  QString IdProgetto;
  DayNumber DataMaxElab = 0;
  // Temporary mode only: supplier costs also count by the end of their
  // accrual period, manual movements by that of their accounting entry.
  bool FlDataCompetenza = false;
  TDataSet* tTempValori = nullptr;   // receives the totals row
  TDataSet* tTempValoriD = nullptr;  // receives the detail rows
  void Inizializza();
};

// One detail row as a step hands it to ScriviDettaglioValore.
struct ValoriProgettiD {
  int FlCostoRic = 0;  // 0 cost, 1 revenue
  int FlVoce = 0;
  int NumOrdine = 0;  // negative: the writer assigns it
  int FlTipoDoc = 0;
  QString RifDoc;
  DayNumber DataDoc = 0;
  QString IdProdotto;
  QString IdUm;
  long double Qta = 0;
  long double Prezzo = 0;
  long double Valore = 0;
  int KRigoDoc = 0;
  int Serie = 0;
  int Numero = 0;
  QString IdCausale;
};

// One value of a production structure or deposit: Tipo 0 materials,
// 1 resources, 2 operators, 3 external work, 4 production costs.
struct TParamAssegnaValoriProduzione {
  int Tipo = 0;
  long double Quantita = 0;
  long double Prezzo = 0;
  long double Importo = 0;
  QString IdUm;
  TDataSet* DsDatiValori = nullptr;  // the source document's dataset
  // The source document's row as the step read it (the steps read their
  // queries into rows: this is DsDatiValori's current row).
  sqlrows::SqlRow Riga;
  // The unit, quantity, price and amount of a detail row made from it.
  void Riempie(ValoriProgettiD& d) const {
    d.IdUm = IdUm;
    d.Qta = Quantita;
    d.Prezzo = Prezzo;
    d.Valore = Importo;
  }
};

// The detail row of document row `r` on line `voce`: its reason, series,
// number, date and product, keyed by its column `chiave`. The reference,
// the unit and the amounts are the caller's.
ValoriProgettiD DettaglioDaRigo(const sqlrows::SqlRow& r, int costoRic, int voce, int tipoDoc, const char* chiave);

inline constexpr const char* kCalcolaValoriProgettiClassName = "TXCalcolaValoriProgetti";

class TXCalcolaValoriProgetti : public TXFactoryObject {
 public:
  TXCalcolaValoriProgetti();
  ~TXCalcolaValoriProgetti() override;

  // --- virtual steps, in slot order
  virtual void ScriviDettaglioValore(ValoriProgettiD& DatiValD);
  virtual int TrovaAlternativaProgetto(const QString& IdProdotto, const QString& IdVariante);
  virtual void SalvaValoriSchedaProgetto(TValorizzaDB_Parametri& ParamValor);
  virtual void CalcolaPreventivoCosti();
  virtual void AssegnaValorePreventivo(TParamAssegnaValoriProduzione& Valore);
  virtual void CalcolaPreventivoDaProduzione();
  virtual void CalcolaPreventivoRicavi();
  virtual void CalcolaConsuntivoMateriali();
  virtual void CalcolaConsuntivoMaterialiProduzione();
  virtual void CalcolaRicaviMateriali();
  virtual void CalcolaManodopera();
  virtual void CalcolaCostiLavorazioniVarie();
  virtual void AssegnaValoreConsuntivo(TParamAssegnaValoriProduzione& Valore);
  virtual void CalcolaVersamentiProduzione();
  virtual void CalcolaEventiProduzione();
  virtual void CalcolaLavorazioniEsterne();
  virtual void CalcolaCostiProduzione();
  virtual void CalcolaRicaviLavorazioniVarie();
  virtual void CalcolaPrevistiCosti();
  virtual void CalcolaPrevistiCostiTerzisti();
  virtual void CalcolaPrevistiRicavi();
  virtual void CalcolaFatturato();
  virtual void CalcolaMovimentiProgetto();
  virtual void ScriviTotaliProgetto();
  // Runs the valuation: true when every step completed and, in stored
  // mode, the transaction was committed. An empty or unknown project
  // raises to the caller with nothing changed; any later failure is shown
  // as a warning, rolls the stored mode back and answers false.
  virtual bool Calcola();

  // --- copies of the parameters
  bool FFlPreventivi = false;
  bool FFlConsuntivi = false;
  bool FFlPrevisti = false;
  bool FFlFatturato = false;
  bool FFlTutti = false;
  QString FIdProgetto;
  DayNumber FDataMaxElab = 0;
  bool FFlDataCompetenza = false;
  TDataSet* FtTempValori = nullptr;
  TDataSet* FtTempValoriD = nullptr;
  // The module whose datasets the valuation uses (DMISCom unless set).
  TDMISCom* Modulo = nullptr;

  // --- state of a run
  int FKProgetto = 0;
  bool FFlTemporanea = false;
  TDataSet* FtValoriProgetti = nullptr;   // not owned
  TDataSet* FtValoriProgettiD = nullptr;  // not owned

  long double FTMaterialiPC = 0, FTManodoperaPC = 0, FTLavorazioniPC = 0, FTVariePC = 0;
  long double FTMaterialiPR = 0, FTManodoperaPR = 0, FTLavorazioniPR = 0, FTVariePR = 0;
  long double FTMaterialiCC = 0, FTManodoperaCC = 0, FTLavorazioniCC = 0, FTVarieCC = 0;
  long double FTMaterialiCR = 0, FTManodoperaCR = 0, FTLavorazioniCR = 0, FTVarieCR = 0;
  long double FTMaterialiPrC = 0, FTManodoperaPrC = 0, FTLavorazioniPrC = 0, FTVariePrC = 0;
  long double FTMaterialiPrR = 0, FTManodoperaPrR = 0, FTLavorazioniPrR = 0, FTVariePrR = 0;
  long double FTFatturato = 0;

  int FFlVoce = 0;
  int FFlCostoRic = 0;
  int FMaxNumOrdine = 0;
  int FMaxNumOrdineMan = 0;
  int FMaxNumOrdineLV = 0;
  ValoriProgettiD FDatiValD;
  // The current row of qPrevCosti while CalcolaPreventivoCosti walks it.
  sqlrows::SqlRow FRigaPrevCosti;

  // --- helpers the steps share
  // The running total of a line and cost/revenue flag (null for none).
  long double* Totale(int FlVoce, int FlCostoRic);
  // The group of a product load type: 0 materials (below 10), 1 labour
  // (11), 2 processing (12), 3 sundries (10, 13); -1 for none (14 and up).
  static int GruppoTipoCarico(int FlTipoCarico);
  bool GruppoEstimate() const { return FFlPreventivi || FFlTutti; }
  bool GruppoConsuntivi() const { return FFlConsuntivi || FFlTutti; }
  bool GruppoPrevisti() const { return FFlPrevisti || FFlTutti; }
  bool GruppoFatturato() const { return FFlFatturato || FFlTutti; }
  bool DettaglioAttivo() const;
  TDMISCom& M() const;
  TXDatabase& Db() const;
  // A document query of the project with its date limit. `corpo` is written
  // with @IdProgetto, @DataNulla, @DataA and the `extra` variables: SQL
  // Server declares and sets them from the parameters, the other servers
  // bind the parameters in their place. `extra` maps a variable (without
  // "@") to its SQL Server declared type; its parameter has the same name.
  QString TestoConLimiteData(const QString& corpo, const QList<QPair<QString, QString>>& extra = {}) const;
  static QString TestoConLimiteData(TTipoDataBase kind, const QString& corpo,
                                    const QList<QPair<QString, QString>>& extra = {});
  // IdProgetto, DataNulla and DataMax of the mode.
  QVariantMap ParametriLimiteData() const;
  // Deletes, in stored mode, the project's detail rows of a condition.
  void CancellaDettagli(const QString& condizione);
  // Rounding at the decimals of the value and price formats.
  static long double Arrotonda(long double v);
  static long double ArrotondaPrezzo(long double v);
  static bool ValoreZero(long double v);
  static bool QuantitaZero(long double v);
  // The labour movements of the processing and sundry lines (cost or
  // revenue) with the step's own condition, one detail row each.
  void ScriviManodoperaLV(int FlCostoRic, const QString& condizione);
  // The expected values of open orders by load type, and their detail rows.
  void ScriviPrevisti(TXSQLDataSet* qTotali, TXSQLDataSet* qDettagli, int FlCostoRic);
  // The stock movements of the materials line valued as cost or revenue,
  // one detail row each; answers their sum.
  long double ScriviMovimentiMateriali(const QList<sqlrows::SqlRow>& righe, bool ricavo);

 private:
  int contatoreTemp_ = 0;
};

// The calculator as the factory makes it.
std::unique_ptr<TXCalcolaValoriProgetti> CreaCalcolaValoriProgetti();
