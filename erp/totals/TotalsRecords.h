#pragma once
// The records of a totals computation: the totals of one document
// (TKDati_TotaliDocs) with its VAT, account, commission, instalment and
// cost-centre entries, the line buffer entry of a loaded row, a totals row,
// the parameters of one computation (TXParam_TotaliDocs), the bounds of the
// buffers with their overflow texts, and the table of the document types the
// engine handles. Plain value types: the arithmetic of the engine works on
// them without a database.
//
// Amounts are long double, rounded only through erp/base/Amounts.h. Dates are
// day numbers (erp/base/BusinessRecords.h).

#include <QString>
#include <array>
#include <cstdint>

#include "erp/base/BusinessRecords.h"

class TDataSet;
class TXQuery;
class TXDatiIvaTotDoc;

// ---------------------------------------------------------------- bounds

// Entries used at most; every buffer is declared one entry larger and the
// last entry is never filled.
inline constexpr int kMaxRigheCalc = 4000;
inline constexpr int kMaxIvaTotali = 50;
inline constexpr int kMaxRicaviTotali = 200;
inline constexpr int kMaxCommesseTotali = 500;
inline constexpr int kMaxProvvTotali = 100;
inline constexpr int kMaxRateTotali = 80;

enum class TLimiteTotali { Righe, CodiciIva, Conti, Centri, GruppiProvvigioni };

// "Attenzione: il documento <rif> contiene più di N ... Contattare il servizio di assistenza".
QString MessaggioLimiteTotali(TLimiteTotali limite, const QString& RifDocumento);

// ---------------------------------------------------------------- entries

struct TKIva_TotaliDocs {
  QString IdIva;
  long double Imponibile = 0;
  long double Aliquota = 0;
  long double AliquotaScorporo = 0;
  long double ImportoIva = 0;
  long double Omaggio = 0;
  long double NettoIva = 0;
  long double ImpOmaggi = 0;
  long double ImportoSpese = 0;
  long double CVImponibile = 0;
  long double CVIva = 0;
  long double CVOmaggi = 0;
  long double CVImpOmaggi = 0;
  long double ImportoNoSCT = 0;
  long double NettoIvaNoSCT = 0;
  int FlOmaggio = 0;  // 2: gift whose VAT the seller bears
  bool FlRegistrato = false;
  int FlLiquidazione = 0;  // 2: excluded from reverse-charge VAT
  long double Indetraibilita = 0;
  long double ImportoIvaInd = 0;
  long double CValoreIvaInd = 0;
  long double ImpSpeseIvaInd = 0;
  long double CVSpeseIvaInd = 0;
  long double ImponibileTIK = 0;
  long double ImportoIvaTIK = 0;
  long double ImpArrotondamento = 0;
  long double CVArrotondamento = 0;
  long double ImponibileStornoAnticipi = 0;
};

struct TKRicavi_TotaliDocs {
  QString Conto;
  DayNumber DataInizio = 0;
  DayNumber DataFine = 0;
  long double Importo = 0;
  long double CValore = 0;
  long double ImportoNoSCT = 0;
  bool FlRegistrato = false;
  int NRigo = 0;
  long double ImportoTIK = 0;
};

struct TKProvv_TotaliDocs {
  QString IdAgente;
  int TipoProvv = 0;
  int FlScontoPag = 0;
  int FlScontiTesta = 0;
  int FlScontiRigo = 0;
  long double Perc = 0;
  long double Imponibile = 0;
  long double Provvigioni = 0;
  long double ImportoNoSCT = 0;
  bool FlRegistrato = false;
};

struct TKCommesse_TotaliDocs {
  QString IdConto;
  DayNumber DataInizio = 0;
  DayNumber DataFine = 0;
  QString IdContoCCR;
  long double Importo = 0;
  long double CValore = 0;
  long double ImportoNoSCT = 0;
  bool FlRegistrato = false;
};

// One instalment of the document (the record has no name of its own).
struct TKRataTotali {
  DayNumber Scadenza = 0;
  long double Acconto = 0;
  long double CVAcconto = 0;
  long double Rata = 0;
  long double CVRata = 0;
};

// One loaded document row as the computation sees it.
struct TKRigheCalc {
  std::int16_t TipoRigo = 0;
  QString IdProdotto;
  long double Imponibile = 0;
  QString IdIva;
  QString IdAgente1;
  long double PercProvv1 = 0;
  QString IdAgente2;
  long double PercProvv2 = 0;
  QString IdAgente3;
  long double PercProvv3 = 0;
  QString IdContoRC;
  long double ImportoRC = 0;
  long double ImponibilePR = 0;
  long double ImponibilePRL = 0;
  QString IdContoCCR;
  DayNumber DataInizio = 0;
  DayNumber DataFine = 0;
  bool FlArrotondamento = false;
};

// One row of a totals table.
struct TKRigoTotali {
  int FlTipoDocumento = 0;
  int KDoc = 0;
  QString TipoRecord;
  int Progressivo = 0;
  QString Codice;
  long double Importo1 = 0;
  long double Importo2 = 0;
  long double Importo3 = 0;
  long double Controvalore1 = 0;
  long double Controvalore2 = 0;
  long double Controvalore3 = 0;
  DayNumber Data = 0;
  int NumRata = 0;
  DayNumber DataInizio = 0;
  DayNumber DataFine = 0;
};

// One instalment of a variable schedule given by the caller.
struct TElencoScadenze {
  QString IdTipoMov;
  DayNumber Scadenza = 0;
  long double Rata = 0;
  long double Acconto = 0;
  long double Netto = 0;
};

// ---------------------------------------------------------------- totals

struct TKDati_TotaliDocs {
  std::array<TKIva_TotaliDocs, kMaxIvaTotali + 1> VIva{};
  std::array<TKRicavi_TotaliDocs, kMaxRicaviTotali + 1> VRicavi{};
  std::array<TKProvv_TotaliDocs, kMaxProvvTotali + 1> VProvv{};
  std::array<TKRataTotali, kMaxRateTotali + 1> VRate{};
  std::array<TKCommesse_TotaliDocs, kMaxCommesseTotali + 1> VCommesse{};
  std::array<long double, kMaxIvaTotali + 1> VSpeseImp{};
  long double TotaleMerce = 0;
  long double TotaleRigheBollo = 0;
  long double TotaleProdotti = 0;
  long double TotaleNoProdotti = 0;
  long double TotaleRicavi = 0;
  long double TotaleOmaggi = 0;
  long double TotaleCessioni = 0;
  long double TotaleRigheRDA = 0;
  long double TotaleImponibileRDA = 0;
  long double TotaleRda = 0;
  long double TotaleImponibileRDABase = 0;
  long double TotaleRdaBase = 0;
  long double TotaleImponibileRDAAgg = 0;
  long double TotaleRdaAgg = 0;
  long double TotaleMerceNoSCT = 0;
  long double TotaleProdottiNoSCT = 0;
  long double TotaleNoProdottiNoSCT = 0;
  long double TotaleMerceIvaEsclusa = 0;
  long double TotaleMerceLordo = 0;
  long double TotaleStorniForfait = 0;
  std::array<long double, 6> ImpNetto{};
  std::array<long double, 6> ImpNettoIvaEsclusa{};
  std::array<long double, 6> ImpLordo{};
  long double SpeseTrasporto = 0;
  long double CVSpeseTrasporto = 0;
  long double SpeseImballo = 0;
  long double CVSpeseImballo = 0;
  long double SpeseVarie = 0;
  long double CVSpeseVarie = 0;
  long double SpeseArt15 = 0;
  long double CVSpeseArt15 = 0;
  long double SpeseIncasso = 0;
  long double SpeseIncassoNR = 0;
  long double CVSpeseIncassoNR = 0;
  long double TotaleSpese = 0;
  long double BolloEsenzione = 0;
  long double CVBolloEsenzione = 0;
  long double TotaleImponibile = 0;
  long double CVTotaleImponibile = 0;
  long double TotaleImponibileNoSCT = 0;
  long double TotaleIva = 0;
  long double CVTotaleIva = 0;
  long double TotaleIvaRC = 0;
  long double CVTotaleIvaRC = 0;
  long double TotaleDocumento = 0;
  long double CVTotaleDocumento = 0;
  long double TotaleAcconti = 0;
  long double CVTotaleAcconti = 0;
  long double TotaleAbbuoni = 0;
  long double CVTotaleAbbuoni = 0;
  long double TotValoreVoucher = 0;
  long double CVTotValoreVoucher = 0;
  long double TotValoreArrotondamenti = 0;
  long double CVTotValoreArrotondamenti = 0;
  long double TotValoreScontoAPagare = 0;
  long double CVTotValoreScontoAPagare = 0;
  long double TotValoreContributo = 0;
  long double CVTotValoreContributo = 0;
  long double TotaleIvaOmaggi = 0;
  long double CVTotaleIvaOmaggi = 0;
  long double TotaleImpOmaggi = 0;
  long double CVTotaleImpOmaggi = 0;
  std::array<long double, kMaxRateTotali + 1> VRateRDA{};
  std::array<long double, kMaxRateTotali + 1> VRateSplit{};
  std::array<long double, kMaxRateTotali + 1> VRateSplitCV{};
  long double SpeseTrasporto_IvaInd = 0;
  long double CVSpeseTrasporto_IvaInd = 0;
  long double SpeseImballo_IvaInd = 0;
  long double CVSpeseImballo_IvaInd = 0;
  long double SpeseVarie_IvaInd = 0;
  long double CVSpeseVarie_IvaInd = 0;
  long double SpeseIncasso_IvaInd = 0;
  long double CVSpeseIncasso_IvaInd = 0;
  long double TotaleManodoperaAss = 0;
  long double IncassoTicket = 0;
  long double TotaleDocumentoTIK = 0;
  long double TotaleImponibileTIK = 0;
  long double TotaleIvaTIK = 0;
  long double TotaleIvaSplit = 0;
  long double CVTotaleIvaSplit = 0;
  QString IdIvaBolloEsenzione;
  int MaxIva = 0;
  int MaxRicavi = 0;
  int MaxProvv = 0;
  int MaxRate = 0;
  int MaxCommesse = 0;
  bool FlDocEvaso = false;
};

// Clears the totals for a new computation: the entries in use, the
// instalment shares, the running totals, the five counters and FlDocEvaso.
// The other totals are assigned by the computation before they are read.
void AzzeraDatiTotali(TKDati_TotaliDocs& D);

// ---------------------------------------------------------------- parameters

struct TXParam_TotaliDocs {
  // Filled by the caller.
  int FlTipoDocumento = 0;
  TDataSet* DST = nullptr;       // header, positioned on the document
  TDataSet* DSR = nullptr;       // the document's rows
  TDataSet* DSTotDoc = nullptr;  // receives the summary when no totals table is given
  TDataSet* DSTotali = nullptr;  // the totals table; null: nothing is written
  TXQuery* QAppo = nullptr;
  int TipoOperazione = 0;  // 0 generation, 1 import and residuals, 2 no totals rows
  // From the header (LeggiTestaDocumento).
  QString IdClienteTp;
  QString IdCliente;
  int IdDestinazione = 0;
  QString IdCausale;
  QString IdDivisa;
  long double Cambio = 0;     // amount in the accounting currency = amount * Cambio
  long double CambioDoc = 0;  // the header's exchange rate
  DayNumber DataDoc = 0;
  DayNumber DataDiv = 0;
  QString IdPagamento;
  QString IdAgente1;
  long double ProvvAgente1 = 0;
  QString IdAgente2;
  long double ProvvAgente2 = 0;
  QString IdAgente3;
  long double ProvvAgente3 = 0;
  long double Sconto1 = 0;  // signed percentages: d acts as (100 + d) / 100
  long double Sconto2 = 0;
  long double Sconto3 = 0;
  long double Sconto4 = 0;
  long double Sconto5 = 0;
  long double ScontoPag = 0;
  long double SpeseTrasporto = 0;
  long double SpeseImballo = 0;
  long double SpeseVarie = 0;
  long double SpeseArt15 = 0;
  long double SpeseIncasso = 0;
  long double Acconto = 0;
  long double Abbuono = 0;
  long double ValoreVoucher = 0;
  long double Arrotondamenti = 0;
  long double ScontoAPagare = 0;
  long double ValoreContributo = 0;
  bool FlSpeseBolli = false;
  bool FlSpeseIncasso = false;
  bool FlSpeseBolliEse = false;
  QString IdListino;
  int FlTipoDoc = 0;
  int FlScadVariate = 0;
  long double TotaleManodopera = 0;
  DayNumber DataRicerca = 0;
  int FlDurata = 0;
  int FlTipoRdA = 0;
  long double IncassoTicket = 0;  // caller
  int DecDivisa = 0;
  int DecLire = 0;
  bool FlProvvigioniRigo = false;
  bool FlAgentiRigo = false;
  bool FlScontoProvv = false;
  int TipoCalcoloProvv = 0;
  bool FlScadenzeVariabili = false;  // caller
  int FlTipoRipartizione = 0;
  int FlGesDateCompetenza = 0;
  int FlTipoIvaSpese = 0;
  long double BolloEsenzione = 0;
  long double MinBolloEsenzione = 0;
  bool Scorporo = false;
  QString IdCausaleCont;
  bool FlIvaManodopera = false;
  bool FlNotaCredito = false;
  int TipoEmissione = 0;
  bool FlFatturaXML = false;
  bool CalcolaScontoSuImportoLordo = false;
  bool ArrotondaImportoScontoTesta = false;
  int FlFattCEE = 0;
  QString IdEsclusione;
  QString IdRicavoCliente;
  int FlSoggettoRDA = 0;
  int FlRaggFattura = 0;
  std::array<TElencoScadenze, kMaxRateTotali + 1> ElencoScadenze{};  // caller
  int KFatturaXML = 0;                                               // caller
  TXDatiIvaTotDoc* DatiIvaDocumento = nullptr;                       // caller's; kept only for types 11 and 21
};

// ---------------------------------------------------------------- document types

struct TTipoDocTotali {
  int FlTipoDocumento;
  const char* Documento;
  const char* TabellaTeste;
  const char* ChiaveTesta;
  const char* TabellaRighe;
  const char* ChiaveRighe;
  const char* TabellaTotali;
  bool Cliente;  // customer side (the header names IdClienteTp/IdCliente)
};

// The fourteen types in the order of their codes.
extern const std::array<TTipoDocTotali, 14> kTipiDocTotali;

// The type of the code, or null for a type the engine does not handle.
const TTipoDocTotali* TrovaTipoDocTotali(int FlTipoDocumento);
