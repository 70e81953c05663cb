#pragma once
// The base business data module. Its one instance, DMIBase, is created at
// start-up (through the data-module registry, so the agents module's subclass
// takes its place) right after the connections and before every other
// business module. It carries the look-up datasets of the master tables the
// rules share, creates the configuration store and owns the company
// initialisation InitDatiDitta: after login and after each change of company
// it reloads everything the rules take for granted about the company and
// stops the program (ProgramStop()) when any of it cannot be read.
//
// What the module needs of the shell that is not in this layer comes in
// through small seams: the logged-in user's facts (SetUtenteCorrenteProvider),
// the main window (TDMIBaseMainWindow) and the hooks of TDMIBaseHooks, each
// empty until the piece that fills it is there.

#include "framework/shell/XLoadSaveParamsManager.h"
#include "framework/controls/KDBCtrls.h"  // MaxRecRicerca, RicercaEstesaAttiva: set by the base options
#include "framework/shell/XDataModule.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QObject;
class QWidget;

class TDataSet;
class TXClientTable;
class TXDatabase;
class TXlkTable;
class TXParametriConfigAuto;
class TXQuery;
class TXSQLDataSet;
class TXStoredProc;
class TXTable;
class TXElencoTipiDocContab;
class TXElencoTipiDocFatture;

#include "erp/base/ProgramVersion.h"

// The logged-in user as the company initialisation needs it.
struct TDatiUtenteCorrente {
  int IdUtente = 0;
  QString CodiceDitta;  // the current company
  QDate Data;           // the working date
  QStringList Opzioni;  // the user's options, Name=Value lines (FlOperatore)
};
// Tests and tools may install a provider; without one these are the facts of
// the shell's logged-in user (UtenteCorrente()), the working date today
// until the login sets it.
void SetUtenteCorrenteProvider(std::function<TDatiUtenteCorrente()> provider);
TDatiUtenteCorrente DatiUtenteCorrente();

// What the module asks of the main window; absent in the unattended program.
class TDMIBaseMainWindow {
 public:
  virtual ~TDMIBaseMainWindow() = default;
  virtual void SetTabellaDitta(TXTable* tabella) = 0;
  // FAbilitaPaginaWeb, FPaginaWebURL, then ShowPaginaWeb.
  virtual void MostraPaginaWeb(bool abilita, const QString& url) = 0;
  // The connection of the users table, or null; it gets the dictionary path.
  virtual TXDatabase* ConnessioneUtenti() = 0;
  virtual void SetRagioneSocialeDitta(const QString& testo) = 0;
  virtual void SetEsercizio(const QString& testo) = 0;  // the fiscal-year panel
};
void SetDMIBaseMainWindow(TDMIBaseMainWindow* window);

// A new saved-selection manager: the class registered in its place in the
// factory dictionary, or TXLoadSaveParamsManager itself.
std::unique_ptr<TXLoadSaveParamsManager> CreaLoadSaveParamsManager();
TDMIBaseMainWindow* DMIBaseMainWindow();

// Call points of the company initialisation into modules of other layers.
struct TDMIBaseHooks {
  // Closes the company connection and sets both connections up for the
  // current company (the connections module).
  std::function<void()> InizializzaConnessioniDB;
  // Frees the saved-selections manager and makes a new one on the connection.
  std::function<void(TXDatabase&)> InizializzaLoadSaveParamsManager;
  // TXFormGridsAndPosManager.Instance.Initialize.
  std::function<void(TXDatabase&)> InizializzaFormGridsAndPos;
};
TDMIBaseHooks& DMIBaseHooks();

// The lists the company initialisation fills (name=value lines).
extern QStringList ValoriDefault;    // upper-case names, BBAS 02 and the user's preferences
extern QStringList TipiMovScadenza;  // IdTipoMovimento=FlTipoPagamento

// Document-entry extension hook; nothing in the system assigns it.
using TXVMProtoRegDettMulti = std::function<bool(int TipoDoc, int TipoOp, TDataSet* tTesta)>;

// The look-up tables: name, table, Ottimizza.
#define TAVO_DMIBASE_LOOKUPS(X) \
  X(lkAccessi, "Accessi", true) \
  X(lkAgenti, "Agenti", true) \
  X(lkAgenzie, "Agenzie", true) \
  X(lkAliquoteIva, "AliquoteIVA", true) \
  X(lkArticoli, "Articoli", false) \
  X(lkArticoliCF, "ArticoliCliFor", false) \
  X(lkAttivita, "Attivita", true) \
  X(lkBanche, "Banche", true) \
  X(lkCambi, "Cambi", false) \
  X(lkCap, "Cap", true) \
  X(lkCategorieMerc, "CategorieMerc", true) \
  X(lkCausBolleCli, "CausaliBolleCli", false) \
  X(lkCausBolleFor, "CausaliBolleFor", false) \
  X(lkCausContab, "CausaliContab", false) \
  X(lkCausFattCli, "CausaliFattCli", false) \
  X(lkCausFattFor, "CausaliFattFor", false) \
  X(lkCausMagaz, "CausaliMagaz", false) \
  X(lkCausOffCli, "CausaliOffCli", false) \
  X(lkCausOrdCli, "CausaliOrdCli", false) \
  X(lkCausOrdFor, "CausaliOrdFor", false) \
  X(lkCausPacking, "CausaliPacking", false) \
  X(lkCfgScad, "CfgMovScadenze", true) \
  X(lkClienti, "Clienti", false) \
  X(lkCodInventario, "CodiciInventari", true) \
  X(lkCodiciISO, "CodiciISO", true) \
  X(lkConfigCopie, "ConfigCopie", true) \
  X(lkConti, "Conti", false) \
  X(lkContiCEE, "ContiCEE", true) \
  X(lkContiCC, "ContiCorrenti", false) \
  X(lkContropartite, "Contropartite", false) \
  X(lkCostiProd, "CostiProd", true) \
  X(lkDescrLingua, "DescrLingua", false) \
  X(lkDestinazioni, "Destinazioni", false) \
  X(lkFornitori, "Fornitori", false) \
  X(lkGruppiSoc, "GruppiSocieta", true) \
  X(lkGruppiStatAcq, "GruppiStatAcq", true) \
  X(lkGruppiStatVen, "GruppiStatVen", true) \
  X(lkGruppiVociC, "GruppiVociCosto", true) \
  X(lkImballi, "Imballi", false) \
  X(lkLegendaDDT, "LegendaDdt", true) \
  X(lkLingue, "Lingue", true) \
  X(lkMagazzini, "Magazzini", true) \
  X(lkMastri, "Mastri", false) \
  X(lkNazioni, "Nazioni", true) \
  X(lkPagamenti, "Pagamenti", false) \
  X(lkPagamentiEscl, "PagamentiEscl", false) \
  X(lkPianoConti, "PianoConti", false) \
  X(lkPorti, "Porti", true) \
  X(lkProvince, "Province", true) \
  X(lkReparti, "Reparti", true) \
  X(lkSpedizionieri, "Spedizionieri", false) \
  X(lkStabilimenti, "Stabilimenti", true) \
  X(lkStatoConti, "StatoConti", true) \
  X(lkTariffeDog, "TariffeDogana", false) \
  X(lkTestiFissi, "TestiFissi", false) \
  X(lkTestiStampe, "TestiStampe", true) \
  X(lkTipiCostiProd, "TipiCostiProd", true) \
  X(lkTipiCosto, "TipiCosto", true) \
  X(lkTipiListino, "TipiListino", true) \
  X(lkTipiOrdine, "TipiOrdine", true) \
  X(lkTipiRicavo, "TipiRicavo", true) \
  X(lkTipiTrasporto, "TipiTrasporto", true) \
  X(lkUm, "UnitaMisura", true) \
  X(lkZone, "Zone", true) \
  X(lkZoneConsegna, "ZoneConsegna", true) \
  X(lkProtIVABase, "ProtIVABase", false) \
  X(lkModuliPgm, "ModuliPgm", true) \
  X(lkClientiD, "Clienti", false) \
  X(lkDestinazioniD, "Destinazioni", false) \
  X(lkLuoghiPart, "LuoghiPartenza", true) \
  X(lkCategorieVen, "CategorieVen", true) \
  X(lkVociCosto, "VociCosto", true) \
  X(lkProgetti, "Progetti", false) \
  X(lkTipiAccordo, "TipiAccordo", true) \
  X(lkAccordiBanche, "AccordiBanche", true) \
  X(lkComuni, "Comuni", true) \
  X(lkProtDocumenti, "ProtDocumenti", false) \
  X(lkContiCosto, "ContiCosto", false) \
  X(lkTipiStampe, "TipiStampe", true) \
  X(lkVociCostiProd, "VociCostiProd", true) \
  X(lkCollocazioni, "Collocazioni", true) \
  X(lkTipiRigo, "TipiRigo", true) \
  X(lkVersione, "Versione", true) \
  X(lkDivisePRT, "Divise", true) \
  X(lkAspettoBeni, "AspettoBeni", true) \
  X(lkGruppiProvvigioni, "GruppiProvvigioni", true) \
  X(lkSaldiCliFor, "SaldiCliFor", false) \
  X(lkTipiReport, "TipiReport", true) \
  X(lkCausFattAut, "CausaliFattAut", false) \
  X(lkCausaliVendita, "CausaliVendita", false) \
  X(lkTipiBarcode, "TipiBarcode", false) \
  X(lkRepartiVendita, "RepartiVendita", true) \
  X(lkPromozioniT, "PromozioniT", false) \
  X(lkPreferenzeUtenti, "PreferenzeUtenti ", false) \
  X(lkMarchi, "Marchi", false) \
  X(lkCLVCausaliBolle, "CLVCausaliBolle", false) \
  X(lkArticoliPI, "Articoli", true) \
  X(lkPeriodiBilanci, "PeriodiBilanci", false) \
  X(lkRegioni, "Regioni", true) \
  X(lkCausaliContCF, "CausaliContabCF", true) \
  X(lkModelliWord, "ModelliWordT", true) \
  X(lkCausOffFor, "CausaliOffFor", false) \
  X(lkCLVCausaliFatture, "CLVCausaliFatture", false) \
  X(lkClvCausaliOrdini, "CLVCausaliOrdini", false) \
  X(lkUmSI, "UnitaMisuraSI", true) \
  X(lkCodiciHS, "CodiciHS", false)

class TSavedSelections;
struct TSavedSelectionView;

class TDMIBase : public TXDataModule {
  Q_OBJECT
 public:
  // The creation handler's steps: the hook cleared, the lists, the
  // configuration store with its overriding records, the calendars. The
  // connection defaults to the session's "GlobalDatabase".
  explicit TDMIBase(QObject* owner = nullptr, TXDatabase* database = nullptr);
  ~TDMIBase() override;

  TXDatabase* KDBBase() const { return FKDBBase; }

  // ---- operations, in the order subclasses may replace them
  virtual void LeggiConfigDefaults();
  virtual void AssegnaValoriConfigMBAS();
  virtual bool LeggiInfoDitta(TDataSet* ADitta, const QString& CodiceDitta);
  virtual void InitFormatiBase(TDataSet* ADataSet);
  virtual bool LeggiCfgBase(TDataSet* ADataSet);
  virtual bool LeggiDefaults(TDataSet* ADataSet, TDataSet* APreferenze);
  virtual bool LeggiContiFissi(TDataSet* ADataSet);
  virtual void LeggiConfigArchDoc();
  virtual bool InitEURO(TXQuery* AQuery);
  virtual int TrovaEsercizioBase(const QDate& AData, bool FlCheckChiusura);
  virtual void InitEsercizi();
  virtual void InitTipiPagamenti();
  virtual bool LeggiParametri_IvaEditori();
  virtual void InitParametriAutomatici();
  virtual void TestEserciziProtocolli(int Tipo);
  virtual void TestUnitaProduttive();
  // Applies the saved selection of an item of the saved-selection menu (SavedSelections.h).
  virtual void DoMenuElencoParametriClick(QObject* sender);
  virtual void InitDatiDitta(bool InizializzaDB);
  virtual bool VMProtoRegDettMulti(int TipoDoc, int TipoOp, TDataSet* tTesta);
  // The menu of the view's saved selections at the button, and the save of
  // its current selection.
  virtual void MostraMenuElencoParametri(QWidget* form, QWidget* button);
  virtual void SalvaParametri(QWidget* form);
  void mnuGestioneParametriSalvatiClick(QObject* sender);
  // The saved-selection commands on the company connection for the current user.
  TSavedSelections& LoadSaveParamList();
  // The shell's saved-selection manager of the company: made anew by every
  // company initialisation (CreaLoadSaveParamsManager) and the one the main
  // window asks while this module lives.
  std::unique_ptr<TXLoadSaveParamsManager> LoadSaveParamsManager;
  // What the saved-selection commands need of a view: false for a view that
  // does not qualify (the shell's saved-selection manager answers it).
  std::function<bool(QWidget* form, TSavedSelectionView& view)> VistaParametriSalvati;
  // The view as the manager sees it: false for a form of no valid type.
  bool VistaDalManager(QWidget* form, TSavedSelectionView& view) const;
  // After a save or a management: the main window enables its load button
  // when its save button is enabled and the view has saved selections.
  std::function<void(QWidget* form, bool esistonoParametri)> AggiornaLeggiParametri;

  TXVMProtoRegDettMulti fnVMProtoRegDettMulti;

  const TXElencoTipiDocContab* XElencoTipiDocContab() const { return FXElencoTipiDocContab.get(); }
  const TXElencoTipiDocFatture* XElencoTipiDocFatture() const { return FXElencoTipiDocFatture.get(); }
  TXParametriConfigAuto* ParametriConfigAuto() const { return FParametriConfigAuto.get(); }

  // ---- components
#define TAVO_DMIBASE_MEMBER(NAME, TABLE, OTTIMIZZA) TXlkTable* NAME = nullptr;
  TAVO_DMIBASE_LOOKUPS(TAVO_DMIBASE_MEMBER)
#undef TAVO_DMIBASE_MEMBER
  TXQuery* lkConfigurazioni = nullptr;
  TXQuery* lkTipiMovScad = nullptr;
  TXQuery* lkFormatiCampo = nullptr;
  TXQuery* QCambi = nullptr;
  TXQuery* lkProtMaga = nullptr;
  TXQuery* lkqAccessi = nullptr;
  TXQuery* qNote = nullptr;
  TXQuery* lkDivise = nullptr;
  TXQuery* lkVociFisse = nullptr;
  TXQuery* lkVociFisseL = nullptr;
  TXQuery* QRateD = nullptr;
  TXQuery* QTipiRigoDoc = nullptr;
  TXQuery* QTmp = nullptr;
  TXStoredProc* spCercaCambio = nullptr;
  TXStoredProc* spCercaContratto = nullptr;
  TXStoredProc* spLeggiScontiSI = nullptr;
  TXClientTable* lkProtIva = nullptr;
  TXTable* lkDitta = nullptr;
  TXTable* tConfigurazioni = nullptr;
  TXSQLDataSet* XSQL_vPDCAnagrafiche = nullptr;
  TXSQLDataSet* qCheckProtCont = nullptr;
  TXSQLDataSet* qCheckProtMaga = nullptr;
  TXSQLDataSet* qCheckProtCesp = nullptr;
  TXSQLDataSet* qCheckPRDUnitaProd = nullptr;
  TXSQLDataSet* qCheckRegMaga = nullptr;

 private:
  void CreaComponenti();
  // Opens QTmp on a text.
  void ApriQTmp(const QStringList& righe);
  QString NoLock() const;

  TXDatabase* FKDBBase = nullptr;
  std::shared_ptr<TSavedSelections> FLoadSaveParamList;
  int FLoadSaveParamUser = -1;
  std::unique_ptr<TXElencoTipiDocContab> FXElencoTipiDocContab;
  std::unique_ptr<TXElencoTipiDocFatture> FXElencoTipiDocFatture;
  std::unique_ptr<TXParametriConfigAuto> FParametriConfigAuto;
};

// The program's base module (null before start-up creates it).
extern TDMIBase* DMIBase;

// Creates the base module through the data-module registry (a subclass
// registered under "TDMIBASE" is built instead), with run-time name "DMIBase",
// and makes it DMIBase.
TDMIBase* CreaDMIBase(QObject* owner);

// ---- configuration lookups of the base rules (read the lists above)

// One option straight from a dataset over Configurazioni (LeggiConfigVar of the store).
bool LeggiVariabileConfig(TDataSet* tConfig, const QString& Modulo, const QString& NumConfig, const QString& NomeVar,
                          QString& Valore);
void LeggiValoreDefault(const QString& Nome, QString& Valore);
void LeggiContoFisso(const QString& Nome, const QString& Causale, QString& Valore);
// The supplier side (account kind 4, document types 10 to 22) first tries
// Nome + "For". Callers without an account kind pass -1.
void LeggiContoFissoDoc(const QString& Nome, const QString& Causale, int TipoConto, int TipoDocumento, QString& Valore);
// The fixed VAT code of a column valid at the date, else the fixed account of
// the same name. The column must be a plain identifier.
void LeggiCodiceIvaFisso(const QString& Colonna, QString& Valore, const QDate& Data);
void LeggiImportiBollo(long double& ImpBollo, long double& MinimoBollo, const QDate& Data);
void TipoPagamentoMovScad(const QString& TipoMovimento, QString& TipoPagamento);

// "5.05.08" from 50508 (see the implementation for the rule).
QString FormattaVersione(int versione);
