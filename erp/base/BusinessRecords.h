#pragma once
// Plain records that the business rules of several areas pass to each other,
// and the process-wide company settings that the company initialisation fills
// and every rule reads. The records are value types: declare one, clear it
// with its initialiser where it has one, fill it, pass it on. Every member
// starts cleared (0, empty, false) so that a forgotten initialiser never
// leaves garbage behind.
//
// Dates are day numbers counted from 30 December 1899 (day 0), the time of
// day as the fraction.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>

class TXDataSet;  // the framework dataset; records only refer to datasets owned elsewhere

using DayNumber = double;

// Day number of a date (30/12/1899 is 0) and back; an invalid date is 0.
DayNumber dayNumberFromDate(const QDate& date);
DayNumber dayNumberFromDateTime(const QDateTime& dateTime);
QDate dateFromDayNumber(DayNumber day);
QDateTime dateTimeFromDayNumber(DayNumber day);

// Date constants.
inline constexpr DayNumber kEarliestDate = 2;                    // 1 January 1900
inline constexpr DayNumber kOpenEndDate = 73415;                 // 31 December 2100: an end that never comes
inline constexpr DayNumber kDeclarationsOfIntentCutOff = 42794;  // 28 February 2017
inline constexpr DayNumber kEuroStartDate = 36161;               // 1 January 1999
inline constexpr DayNumber kLastEuroAreaCurrencyDate = 37256;    // 31 December 2001

// The open end and the earliest date as one pair of bounds (price-list
// periods, lot expiry).
struct DateBounds {
  DayNumber openEnd = kOpenEndDate;
  DayNumber earliest = kEarliestDate;
};
inline constexpr DateBounds kDateBounds{};

// Capacities of the settings tables.
inline constexpr int kMaxDiviseUE = 31;
inline constexpr int kMaxEserciziContabili = 101;
inline constexpr int kMaxContiFissi = 201;
inline constexpr int kMaxParsIvaEditoria = 11;

struct TDiviseUE {
  QString Divisa;
  long double Cambio = 0;  // fixed rate: units of the currency per euro
};

struct TApplConfig {
  QString RagioneDitta;
  QString DatiAggDitta;
  QString DivisaLire;
  QString DivisaEuro;
  QString NazioneDef;
  bool FlMonetaConto = false;  // accounts kept in euro
  int EsercizioEURO = 0;       // first fiscal year kept in euro; 0 unset
  long double CambioEURO = 0;  // lire per euro
  std::array<TDiviseUE, kMaxDiviseUE> DiviseUE{};
  int MaxDiviseUE = 0;
  int MaxDecimaliValore = 0;
  int MaxDecimaliPrezzo = 0;
  bool FlLingue = false;
  int FlTipoMagazzini = 0;
  int SegnoSconto = 0;
  int NumScontiT = 0;
  int NumScontiR = 0;
  int LivelliConto = 0;
  int EsercizioAttuale = -1;  // fiscal year of the working date; -1 none
  QString DsMonetaConto;
  bool FlScadVariabili = false;
  int FlGesSaldiCliFor = 0;
  bool FlConferma = false;
  int MaxRecordApertura = 0;
  int FlFiltroOperatore = -1;  // -1, or 0, 1, 2 for the user option FlOperatore N, S, B
  int FlBaseSconti = 0;
  bool FlBancheMultiple = false;
  bool FlGesUmAgg = false;
  bool FlGesUmPref = false;
  int FlGesFattConv = 0;
  int FlTipoCodificaCC = 0;
  bool FlTipoCodifica = false;
  long double PercBolloItalia = 0;
  long double MinBolloItalia = 0;
  long double PercBolloEstero = 0;
  long double MinBolloEstero = 0;
  QString RagioneDittaBollati;
  QString DatiAggDittaBollati;
};

struct TContiFissi {
  int MaxConti = 0;
  std::array<QString, kMaxContiFissi> IdConto{};
  std::array<QString, kMaxContiFissi> VFConto{};
};

// One fiscal year.
struct TDatiProtCont {
  int Esercizio = 0;
  DayNumber DataInizio = 0;
  DayNumber DataFine = 0;
  DayNumber DataStGiornale = 0;
  int ProtStGiornale = 0;
  int EsercizioP = 0;  // previous year
  int EsercizioS = 0;  // next year
  bool FlChiusura = false;
  bool FlApertura = false;
  int NumeroMesi = 0;
  QString IdDivisa;  // currency of the year's accounts
};

// One stock year.
struct TDatiProtMaga {
  int Esercizio = 0;
  DayNumber DataInizio = 0;
  DayNumber DataFine = 0;
  DayNumber DataChiusura = 0;
};

// Publishers' VAT settings.
struct TParsIvaEditoria {
  std::array<QString, kMaxParsIvaEditoria> IdIvaEditoriF{};
  std::array<QString, kMaxParsIvaEditoria> IdIvaEditoriFOIM{};
  std::array<QString, kMaxParsIvaEditoria> IdIvaEditoriFOII{};
  std::array<QString, kMaxParsIvaEditoria> IdScontiEditori{};
  std::array<long double, kMaxParsIvaEditoria> PercAbbEditoria{};
  std::array<QString, kMaxParsIvaEditoria> IdIvaEditoriL{};
  int NumCfg = 0;
};

// Document-archiving settings of this computer.
struct TBARCConfig {
  bool FlAbilita = false;
  bool FlScanner = false;
  int FlTipoAcquisizione = 0;
  int FlScanDifferita = 0;
  bool FlUsaQuivelPlugIn = false;
  QString PathExe;
  int FlTipoBarcode = 0;
};

// One document row for price and value computations.
struct TKRigoDoc {
  long double Quantita = 0;
  long double Prezzo = 0;
  long double Sconto1R = 0, Sconto2R = 0, Sconto3R = 0, Sconto4R = 0, Sconto5R = 0;
  long double Sconto1T = 0, Sconto2T = 0, Sconto3T = 0, Sconto4T = 0, Sconto5T = 0;
  long double ScontoPag = 0;
  QString IdDivisa;
  long double Cambio = 0;
  DayNumber Data = 0;
  int FlTipoDocumento = 0;
  int KTesta = 0;
  int KRigo = 0;
  QString IdProdotto;
  int DecPrezzo = 0;
  int DecValore = 0;
  TXDataSet* lkDivise = nullptr;
};

// One VAT movement.
struct TDatiIva {
  int Anno = 0;
  int TipoRegistro = 0;
  int NumRegistro = 0;
  int AnnoCompetenza = 0;
  int MeseCompetenza = 0;
  DayNumber DataMovimento = 0;
  DayNumber DataDocumento = 0;
  QString IdIva;
  long double Imponibile = 0;
  long double Imposta = 0;
  QString IdDivisa;
  int FlTipoDocumento = 0;
  bool FlFatturaCEE = false;
  QString IdConto;
  QString IdContoTp;
  QString IdCausale;
  int KRegivaT = 0;
  int FlDetrazioneIva = 0;
  bool FlCompIvaAcqMesePrec = false;

  // Clears the record; the purchase-VAT-of-previous-month flag comes from the
  // configuration (option FlCompIvaAcqMesePrec of record BCGE 01), read by
  // the caller at the time of the call.
  void InitValori(bool flCompIvaAcqMesePrec);
  // Same, with the flag read now from the program's configuration store
  // (false while no company store exists).
  void InitValori();
};

// A price found in a price list.
struct TDatiListino {
  long double Prezzo = 0;
  long double Sconto1 = 0, Sconto2 = 0, Sconto3 = 0, Sconto4 = 0, Sconto5 = 0;
  int TipoListino = -1;
  bool FlagDivisa = false;
  DayNumber DataListino = 0;
  QString IdDivisa;
  int TipoSconti = -1;
  int CodContratto = 0;
  int FlQuantita = 0;
  int FlScontiCM = 2;
  int FlScontiCF = 2;
  int TipoDocRet = -1;
  int SerieDocRet = -1;
  int NumDocRet = 0;
  DayNumber DataDocRet = 0;
  QString IdUm;

  void Inizializza();
};

// Commission data of one agent on a row.
struct TAgenteInfo {
  bool FLValida = false;
  QString Codice;
  std::int16_t LivNazione = 0, LivZona = 0, LivCateg = 0, LivProdotto = 0, LivImporto = 0, LivSconto = 0;
  std::int16_t LivListino = 0, LivDivisa = 0, LivCliente = 0, LivAttivita = 0, LivGruppoPrv = 0, LivScontoT = 0;
  long double PercProvv = 0;
  TXDataSet* QProvv = nullptr;
  long double TotScR = 0, TotScT = 0, TotScG = 0;
  bool FlCalcola = false;

  void Inizializza();
};

// Commission data of a row.
struct TProvvInfo {
  bool FlProvvRigo = false;
  bool FlAgentiRigo = false;
  TAgenteInfo Agente1, Agente2, Agente3;

  void Inizializza();
};

struct TDatiVenScheda {
  QString IdCausale;
  long double Importo = 0;
  long double ImportoC = 0;
};

// Reference to an open item.
struct TPartitaRif {
  int Esercizio = 0;
  int Protocollo = 0;
  int NumRata = 0;
  int Contatore = 0;
  int NumRegistro = 0;
  QString NumDocumento;
  DayNumber DataDocumento = 0;
  int KEffetto = 0;
  long double Scoperto = 0;
  int KScadenze = 0;
  long double Esposizione = 0;
  long double ImportoAss = 0;
};

// Accounting of a bill.
struct TContEffetti {
  DayNumber DataMovimento = 0;
  QString IdCausale, IdTipoMovimento, IdContoTp, IdConto, IdDivisa;
  long double Cambio = 0;
  DayNumber DataScadenza = 0;
  int EsercizioEP = 0;
  int ProtocolloEP = 0;
  long double Importo = 0;
  long double ImportoDiv = 0;
  int EsercizioPart = 0, ProtocolloPart = 0, NumRataPart = 0, KEffetto = 0;
  QString IdAgente1, IdAgente2;
  int NumRegistro = 0;
  QString NumDocumento;
  DayNumber DataDocumento = 0;
  QString IdContoPres;
  bool FlEsitoEff = false;
  bool FlContabEffetto = false;
  long double ImportoRit = 0, CValoreRit = 0, ImportoRitAgg = 0, CValoreRitAgg = 0;
  TXDataSet* tMovCon = nullptr;
  TXDataSet* tMovConT = nullptr;
  TXDataSet* tSaldiCon = nullptr;
};

// Options of a customer or supplier balance computation.
struct TCalcolaSaldiCF {
  int FlTipoDoc = 0;
  bool FlMonteOrdini = false, FlDaFatturare = false, FlFatturato = false;
  bool FlScoperto = false, FlInsoluto = false, FlScaduto = false;
  QString IdContoTp, IdConto;
  bool FlDefinitivo = false;
};

struct TDatiBarcode {
  QString CodArticolo, BarcodeArticolo, ArticoloCliFor, IdVariante, IdGruppo, IdLotto;
  long double Quantita = 0;
  long double Prezzo = 0;
  QString IdBarcode;
};

// Kind of customer or supplier.
struct TXTipoCliFor {
  QString IdContoTp, IdConto;
  int FlTipoMastro = 0, FlEstero = 0, FlPrivato = 0, FlCondominio = 0;
  int FlEntePubblico = 0, FlPercipiente = 0, FlSoggProcConc = 0;
};

// Availability check.
struct TXParamCheckDisp {
  QString IdProdotto, IdUM;
  long double Quantita = 0;
  int IdMagazzino = 0;
  DayNumber DataConsegna = 0;
};

struct TDatiEserciziRange {
  int EseInizio = 0, EseFine = 0, EsePrec = 0;
  DayNumber DataFine = 0;
};

// Company settings, rewritten by every company initialisation and otherwise
// read-only. Unguarded: everything runs on the user-interface thread.
extern TApplConfig ApplConfig;
extern TContiFissi ContiFissi;
extern std::array<TDatiProtCont, kMaxEserciziContabili> EserciziContabili;
extern int NumEsercizi;  // rows of EserciziContabili in use, ordered by start date
extern TParsIvaEditoria ParametriIvaEditoria;
extern TBARCConfig BARCConfig;
extern bool FlRimInizCarico;  // the opening-stock causal also counts as a load
extern QString TestoErrore;   // message of a failure left by a rule for its caller

// Clears every company setting above, before a company initialisation loads
// its own.
void clearCompanySettings();

// Appends a fiscal year to EserciziContabili; false (nothing changed) when the
// table is full.
bool addFiscalYear(const TDatiProtCont& year);

// Appends a euro-area currency to ApplConfig.DiviseUE; false when full.
bool addEuroAreaCurrency(const QString& divisa, long double cambio);
