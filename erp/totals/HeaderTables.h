#pragma once
// What the header reading takes from a document header, by document type, as
// data: the reference prefix and the dates (DocumentReferences), the agents,
// amounts and flags read (HeaderValues), the configuration options
// (HeaderOptions) and the causal lookup with its flags (CausalRules). Every
// later step of the engine reads what these tables gave. Plus the plain
// arithmetic of the header: labour before the header discounts and the stamp
// duty in the document's currency.

#include <QString>
#include <optional>

#include "erp/totals/TotalsRecords.h"

namespace totals {

// ---------------------------------------------------------------- table 1

enum class THeaderDate { DataDocumento, DataDocEsterno };

struct TDocumentReference {
  int FlTipoDocumento;
  const char* Prefisso;  // type 1 depends on the header's FlTipoDoc: see PrefissoRifDocumento
  THeaderDate DataDoc;
  THeaderDate DataRicerca;
};
const TDocumentReference* DocumentReference(int FlTipoDocumento);

// The prefix of RifDocumento; empty for a type the engine does not handle.
// "DDT. acquisto" and "Parcella definitiva" have no trailing blank.
QString PrefissoRifDocumento(int FlTipoDocumento, int FlTipoDocTesta);

// ---------------------------------------------------------------- table 2

enum class THeaderAgents { None, OneAndTwo, OneTwoAndShopAssistant };

// Expenses read from the header fields of the same name.
enum : unsigned {
  kSpeseTrasporto = 1u << 0,
  kSpeseImballo = 1u << 1,
  kSpeseVarie = 1u << 2,
  kSpeseArt15 = 1u << 3,
  kSpeseIncasso = 1u << 4,
  kTutteLeSpese = kSpeseTrasporto | kSpeseImballo | kSpeseVarie | kSpeseArt15 | kSpeseIncasso,
};
// Advances and other amounts.
enum : unsigned {
  kAcconto = 1u << 0,
  kAbbuono = 1u << 1,
  kValoreVoucher = 1u << 2,
  kArrotondamenti = 1u << 3,  // header Arrotondamento
  kScontoAPagare = 1u << 4,
  kValoreContributo = 1u << 5,  // only when the header's FlNoContabContributo is 0
};
// Header flags and codes.
enum : unsigned {
  kFlSpeseIncasso = 1u << 0,
  kFlSpeseBolli = 1u << 1,
  kFlSpeseBolliEse = 1u << 2,
  kIdListino = 1u << 3,
  kFlScadVariate = 1u << 4,
  kFlTipoDoc = 1u << 5,
  kFlDurata = 1u << 6,
  kFlTipoRdA = 1u << 7,              // header FlTipoRDA
  kFlTipoDocDelChiamante = 1u << 8,  // FlTipoDoc left as the caller set it
};

struct THeaderValues {
  int FlTipoDocumento;
  THeaderAgents Agenti;
  unsigned Spese;
  unsigned Importi;
  unsigned Flag;
};
const THeaderValues* HeaderValues(int FlTipoDocumento);

// ---------------------------------------------------------------- table 2b

enum class TOptionSide { Customers, Suppliers };
enum class TCompetenceOption { None, SVEN01, SACQ01, SCLV01 };

struct THeaderOptions {
  int FlTipoDocumento;
  TOptionSide Ripartizione;  // BPCF01 FlAssNCCli / FlAssNCFor
  TCompetenceOption DateCompetenza;
  TOptionSide IvaSpese;  // SBAS01 FlTipoIvaSpeseAtt / FlTipoIvaSpesePas
};
const THeaderOptions* HeaderOptions(int FlTipoDocumento);

// ---------------------------------------------------------------- table 3

enum class TCausalTable { None, BolleCli, FattCli, OrdCli, OffCli, Vendita, BolleFor, FattFor, FattAut, CLVFatture };
// The database table of a causal table; empty for None.
QString CausalTableName(TCausalTable tabella);

enum class TCreditNoteRule { None, InvoiceTypeList, CausalKind3 };
enum class TIntraSupplier { None, InvoicingSupplierElseSupplier, Supplier };

struct TCausalRules {
  int FlTipoDocumento;
  TCausalTable Tabella;
  bool IvaManodopera;  // FlIvaManodopera from the causal
  bool CausaleCont;    // IdCausaleCont from the causal
  bool FatturaCEE;     // FlFattCEE from the accounting causal
  TCreditNoteRule NotaCredito;
  bool EmissioneEFattura;  // TipoEmissione and FlFatturaXML (customer invoices)
  TIntraSupplier FornitoreIntra;
};
const TCausalRules* CausalRules(int FlTipoDocumento);

// What a causal row gives (the columns its table has; the others stay 0).
struct TCausalRow {
  int FlScorporo = 0;
  int FlIvaManodopera = 0;
  QString IdCausaleCont;
  int FlTipoDocumento = 0;
  int FlTipoEmissione = 0;
  int FlFatturaXML = 0;
};

// Scorporo, FlIvaManodopera, IdCausaleCont, TipoEmissione and FlFatturaXML of
// the parameters from the causal row (none: all false or empty); the credit
// note, the accounting causal and the supplier test are the caller's.
void ApplyCausalRow(const TCausalRules& regole, const std::optional<TCausalRow>& causale, TXParam_TotaliDocs& P);

// ---------------------------------------------------------------- arithmetic

// The labour figure x of the header taken as net of the header discounts:
// with every discount 0 at 2 decimals x itself, unrounded; else x * 100 /
// (d + 100) for ScontoPag, Sconto5 ... Sconto1 that differ from 0, rounded at
// DecDivisa. A discount of -100 % leaves nothing to gross up: 0.
long double LabourBeforeDiscounts(long double x, const TXParam_TotaliDocs& P);

// The stamp duty and its threshold in the document's currency, from the
// amounts in euro (the SpeseBolli row of the date) and in lire (SVEN 01):
// accounting currency and euro take the euro amounts, the lira the lire
// amounts, any other currency the euro amounts converted at CambioDoc.
void StampDutyInCurrency(TXParam_TotaliDocs& P, long double ImpBolloEuro, long double MinimoBolloEuro,
                         long double ImpBolloLire, long double MinimoBolloLire);

}  // namespace totals
