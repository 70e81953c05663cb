#pragma once
// TDMISCom: the projects: codes, creation, assignment and valuation.
// One instance for the program's life (CreaDMISCom, a subclass registered
// under "TDMISCom" is made instead), reached through the global DMISCom.
// Its operations take their slots as they are built.

#include "erp/procedures/ProcedureModule.h"
#include "erp/base/BusinessRecords.h"

class TDataSet;
class TXField;
class TXTable;
class TXCustomClientDataSet;
struct TParamValorizzaProgetti;

class TDMISCom : public TXProcedureModule {
  Q_OBJECT
 public:
  explicit TDMISCom(QObject* owner = nullptr);
  ~TDMISCom() override;

  // --- operations (virtual: a registered subclass may replace any of them)
  virtual bool EsisteSchedaTecnica(const QString& IdProdotto, const QString& IdVariante, DayNumber DataElab);
  // The project valuation (CalcolaValoriProgetti.h): the calculator made
  // through the factory, filled with the parameters, run and freed; its
  // answer. An empty or unknown project raises; a second valuation while
  // one runs is refused.
  virtual bool CalcolaValoriProgetto(const TParamValorizzaProgetti& AParamValorizzaProgetti);
  // The labour row a document row was generated from follows it: a supplier
  // invoice (11) marks it invoiced with TipoOp.
  virtual bool AggiornaRigoIntervento(int TipoOp, int TipoDoc, TDataSet* DsDocR, TDataSet* DsMovR);
  // The valuation detail of a document row; false when there is none.
  virtual bool TrovaPrezzoValoreDoc(int KRigo, int TipoDoc, long double& Prezzo, long double& Valore,
                                    long double& Quantita, int& KProgettoD);
  virtual bool ValidaIdOperatore(bool AccettaNullo, TXField* Campo);
  // TipoProgetto 0 header, 1 row; FlAssProgetto 2 one project per row;
  // FlCreaProgetto -1 structure of the cause, 0 year/cause/number,
  // 1 year/series/number, 2 "2" + key + check digit.
  virtual bool AssegnaProgetto(int TipoProgetto, int FlAssProgetto, TDataSet* tTestaDoc, TDataSet* tRigoDoc,
                               int FlCreaProgetto);
  virtual QString GeneraCodiceProgetto(bool FlRigo, TDataSet* tTestaDoc, TDataSet* tRigoDoc, int FlCreaProgetto);
  // FlRigo: 0 no group, 1 group = code without its last 4 characters,
  // 2 group = "2" + the order key in 11 digits.
  virtual bool GeneraProgetto(const QString& IdProgetto, TDataSet* tTestaDoc, TDataSet* tRigoDoc, int FlRigo,
                              int TipoProgetto);
  virtual QString ComponiCodiceProgetto(TDataSet* tTestaDoc);
  virtual quint8 GetInfoStatoProgetto(const QString& IdProgetto);
  virtual bool GetInfoStatoProgetto(const QString& IdProgetto, DayNumber DataTest, QString& Messaggio);
  virtual QString GetClienteProgetto(const QString& IdProgetto);
  virtual QString GetClienteProgetto(const QString& IdProgetto, const QString& ClienteDoc, int& Stato);

  // --- components (created closed on the company connection)
  TXlkTable* LkTipiOperatore = nullptr;
  TXlkTable* LkOperatori = nullptr;
  TXlkTable* LkGruppiProgetti = nullptr;
  TXlkTable* LkStatiProgetto = nullptr;
  TXlkTable* LkTerminali = nullptr;
  TXlkTable* LkProgetti = nullptr;
  TXlkTable* LkMovManodoperaT = nullptr;
  TXlkTable* lkProtProgetti = nullptr;
  TXlkTable* LkEsistenzeProgetti = nullptr;
  TXlkTable* LkArticoliProgetti = nullptr;
  TXClientTable* TRSProgetti = nullptr;
  TXClientTable* TRSGruppiProgetti = nullptr;
  TXClientTable* TRSProtProgetti = nullptr;
  TXClientTable* TRSValoriProgetti = nullptr;
  TXClientTable* TRSValoriProgettiD = nullptr;
  TXClientTable* TRSPRDValoriSKProgettoT = nullptr;
  TXClientTable* TRSPRDValoriSKProgettoD = nullptr;
  TXSQLDataSet* XSQLTestEsisteProgetto = nullptr;
  TXSQLDataSet* XSQLCheckSKTecnica = nullptr;
  TXSQLDataSet* XSQLLeggiStrutturaCodice = nullptr;
  TXSQLDataSet* qTrovaPrezzoValDett = nullptr;
  TXSQLDataSet* qValidaCausMagaz = nullptr;

  // --- the project valuation's datasets
  // Work table t_ValDBProgettiPRD of the local work database: the
  // bill-of-materials valuation of one product.
  TXTable* tDatiValSK = nullptr;
  TXSQLDataSet* qDeleteValoriD = nullptr;  // template: "{AND XWHERE}" holds the condition
  TXSQLDataSet* QMax = nullptr;
  TXSQLDataSet* XSQLLeggiValoriProgettiDDesc = nullptr;
  TXSQLDataSet* qMovProgetti = nullptr;  // template: "{WHERE XWHERE}", "{ORDER BY XORDERBY}"
  // The document queries are kept as designed, with @IdProgetto, @DataNulla,
  // @DataA and their own variables; the valuation renders them for the
  // connection's server (TestoConLimiteData).
  TXSQLDataSet* qPrevCosti = nullptr;
  TXSQLDataSet* qPrevRicavi = nullptr;
  TXSQLDataSet* qPrevRicaviValD = nullptr;
  TXSQLDataSet* XSQLTrovaAlternativa = nullptr;
  TXSQLDataSet* XSQLTmpAppo = nullptr;  // on the local work database
  // Actual, expected and invoiced values.
  TXSQLDataSet* qConsCostiMatNoPRD = nullptr;
  TXSQLDataSet* XSQLConsCostiMatPRD = nullptr;
  TXSQLDataSet* qConsRicMatF = nullptr;
  TXSQLDataSet* qConsRicMatB = nullptr;
  TXSQLDataSet* qConsRicMatM = nullptr;
  TXSQLDataSet* qConsRicMatFValD = nullptr;
  TXSQLDataSet* qConsRicMatBValD = nullptr;
  TXSQLDataSet* qConsManodopera = nullptr;
  TXSQLDataSet* XSQLConsManodoperaFattValD = nullptr;
  TXSQLDataSet* qConsManodoperaValD = nullptr;  // template: "{WHERE XWHERE}"
  TXSQLDataSet* qConsCostiLV = nullptr;
  TXSQLDataSet* qConsCostiLVValD = nullptr;
  TXSQLDataSet* qConsRicLV = nullptr;
  TXSQLDataSet* qConsRicLVValD = nullptr;
  TXSQLDataSet* XSQLLeggiVersamentiPRD = nullptr;
  TXCustomClientDataSet* cdsVersamentiNoQta = nullptr;  // the simulated deposits of job events
  TXSQLDataSet* qConsCostiCLV = nullptr;
  TXSQLDataSet* qConsCostiCLVValD = nullptr;
  TXSQLDataSet* XSQLPRDCostiProd = nullptr;
  TXSQLDataSet* qPrevistiCosti = nullptr;
  TXSQLDataSet* qPrevistiCostiValD = nullptr;
  TXSQLDataSet* qPrevistiCostiCLV = nullptr;
  TXSQLDataSet* qPrevistiRicavi = nullptr;
  TXSQLDataSet* qPrevistiRicaviValD = nullptr;
  TXSQLDataSet* qFatturato = nullptr;
  TXSQLDataSet* qFatturatoValD = nullptr;

  // The local work database (SetDatabaseLocale's, else the session's
  // "LocalDatabase").
  void SetDatabaseLocale(TXDatabase* db) { databaseLocale_ = db; }
  TXDatabase& DatabaseLocale() const;

 private:
  void CreaComponentiConsuntivi();
  TXDatabase* databaseLocale_ = nullptr;
  bool valorizzazioneInCorso_ = false;
};

extern TDMISCom* DMISCom;

inline constexpr const char* kDMISComClassName = "TDMISCom";

TDMISCom* CreaDMISCom(QObject* owner);
