/*
 * Answers, for a document type number, which header fields, configuration options and causal flags
 * the totals computation has to read, and does the small arithmetic that goes with them. Four
 * constant tables hold one row per type and share one search, which gives null for a type they do
 * not list. The prefix and causal functions turn such a row into text or into fields of the
 * parameters. The last two functions work on discounts, currency and decimals, so these must
 * already be in the parameters when they are called.
 */
#include "erp/totals/HeaderTables.h"

#include <array>

#include "erp/base/Amounts.h"
#include "erp/base/Currencies.h"

namespace totals {

namespace {

// Compares the type with each row because the type numbers have gaps (2, 4, 6, 10) and cannot
// serve as an index. The pointer returned leads into a constant table that lasts as long as the
// program, so callers must not free it. If a type were listed twice, the first row would win.
template <class T, std::size_t N>
const T* ByType(const std::array<T, N>& table, int tipo) {
  for (const auto& row : table)
    if (row.FlTipoDocumento == tipo) return &row;
  return nullptr;
}

using D = THeaderDate;

// Type 10 is the only row whose two dates differ: the document date comes from DataDocumento, the
// search date from DataDocEsterno.
const std::array<TDocumentReference, 14> kReferences = {{
    {0, "DDT. ", D::DataDocumento, D::DataDocumento},
    {1, "Fattura ", D::DataDocumento, D::DataDocumento},
    {2, "Ordine ", D::DataDocumento, D::DataDocumento},
    {4, "Offerta ", D::DataDocumento, D::DataDocumento},
    {6, "Mov. vendita ", D::DataDocumento, D::DataDocumento},
    {10, "DDT. acquisto", D::DataDocumento, D::DataDocEsterno},
    {11, "Fattura acquisto ", D::DataDocEsterno, D::DataDocEsterno},
    {12, "Ordine fornitore ", D::DataDocumento, D::DataDocumento},
    {13, "Autofattura ", D::DataDocEsterno, D::DataDocEsterno},
    {14, "Richiesta ", D::DataDocumento, D::DataDocumento},
    {20, "DDT ", D::DataDocumento, D::DataDocumento},
    {21, "Fattura terzista ", D::DataDocEsterno, D::DataDocEsterno},
    {22, "Ordine terzista ", D::DataDocumento, D::DataDocumento},
    {101, "Parcella ", D::DataDocumento, D::DataDocumento},
}};

using A = THeaderAgents;
constexpr unsigned kFlagBolle = kFlSpeseIncasso | kFlSpeseBolli | kFlSpeseBolliEse | kIdListino | kFlScadVariate;
// Every expense except SpeseIncasso.
constexpr unsigned kSpeseAcquisto = kSpeseTrasporto | kSpeseImballo | kSpeseVarie | kSpeseArt15;

// The expense, amount and flag masks each number their bits from 1, so kSpeseTrasporto, kAcconto
// and kFlSpeseIncasso are all 1. A constant put in the wrong column still compiles and selects a
// different field.
const std::array<THeaderValues, 14> kValues = {{
    {0, A::OneAndTwo, kTutteLeSpese, kAcconto | kAbbuono, kFlagBolle | kFlTipoDocDelChiamante},
    {1, A::OneAndTwo, kTutteLeSpese, kAcconto | kAbbuono | kValoreContributo,
     kFlagBolle | kFlTipoDoc | kFlDurata | kFlTipoRdA},
    {2, A::OneAndTwo, kTutteLeSpese, kAcconto | kAbbuono, kFlagBolle},
    {4, A::None, kSpeseTrasporto | kSpeseImballo | kSpeseArt15 | kSpeseIncasso, 0,
     kFlSpeseIncasso | kFlSpeseBolli | kIdListino},
    {6, A::OneTwoAndShopAssistant, 0, kAcconto | kAbbuono | kValoreVoucher | kArrotondamenti | kScontoAPagare,
     kIdListino},
    {10, A::None, kSpeseAcquisto, kAcconto | kAbbuono, 0},
    {11, A::None, kTutteLeSpese, kAcconto | kAbbuono, 0},
    {12, A::None, kSpeseAcquisto, 0, 0},
    {13, A::None, kSpeseAcquisto, kAcconto | kAbbuono, 0},
    {14, A::None, kSpeseTrasporto | kSpeseImballo, 0, kIdListino},
    {20, A::None, kTutteLeSpese, 0, 0},
    {21, A::None, kTutteLeSpese, 0, 0},
    {22, A::None, kTutteLeSpese, 0, 0},
    {101, A::OneAndTwo, kTutteLeSpese, 0, kFlagBolle},
}};

using S = TOptionSide;
using C = TCompetenceOption;

const std::array<THeaderOptions, 14> kOptions = {{
    {0, S::Customers, C::SVEN01, S::Customers},
    {1, S::Customers, C::SVEN01, S::Customers},
    {2, S::Customers, C::None, S::Customers},
    {4, S::Customers, C::None, S::Customers},
    {6, S::Customers, C::None, S::Customers},
    {10, S::Suppliers, C::None, S::Suppliers},
    {11, S::Suppliers, C::SACQ01, S::Suppliers},
    {12, S::Suppliers, C::None, S::Suppliers},
    {13, S::Suppliers, C::None, S::Suppliers},
    // Quotation requests spread credit notes by the customer-side option.
    {14, S::Customers, C::None, S::Suppliers},
    {20, S::Suppliers, C::None, S::Suppliers},
    {21, S::Suppliers, C::SCLV01, S::Suppliers},
    {22, S::Suppliers, C::None, S::Suppliers},
    {101, S::Customers, C::None, S::Customers},
}};

using T = TCausalTable;
using N = TCreditNoteRule;
using I = TIntraSupplier;

// The three booleans after the table are IvaManodopera, CausaleCont and FatturaCEE, in that order;
// the one after the credit note rule is EmissioneEFattura, set for type 1 alone. No row has both
// FatturaCEE and a FornitoreIntra rule.
const std::array<TCausalRules, 14> kCausals = {{
    {0, T::BolleCli, true, false, false, N::None, false, I::None},
    {1, T::FattCli, true, true, false, N::InvoiceTypeList, true, I::None},
    {2, T::OrdCli, true, false, false, N::None, false, I::None},
    {4, T::OffCli, true, false, false, N::None, false, I::None},
    {6, T::Vendita, false, true, false, N::None, false, I::None},
    {10, T::BolleFor, false, false, false, N::None, false, I::InvoicingSupplierElseSupplier},
    {11, T::FattFor, false, true, true, N::CausalKind3, false, I::None},
    {12, T::None, false, false, false, N::None, false, I::InvoicingSupplierElseSupplier},
    {13, T::FattAut, false, true, true, N::None, false, I::None},
    {14, T::None, false, false, false, N::None, false, I::Supplier},
    {20, T::None, false, false, false, N::None, false, I::Supplier},
    {21, T::CLVFatture, false, true, true, N::None, false, I::None},
    {22, T::None, false, false, false, N::None, false, I::Supplier},
    {101, T::None, false, false, false, N::None, false, I::None},
}};

}  // namespace

// All four tables list the same fourteen types, so a new type needs a row in each of them and a
// larger array size.
const TDocumentReference* DocumentReference(int FlTipoDocumento) { return ByType(kReferences, FlTipoDocumento); }
const THeaderValues* HeaderValues(int FlTipoDocumento) { return ByType(kValues, FlTipoDocumento); }
const THeaderOptions* HeaderOptions(int FlTipoDocumento) { return ByType(kOptions, FlTipoDocumento); }
const TCausalRules* CausalRules(int FlTipoDocumento) { return ByType(kCausals, FlTipoDocumento); }

QString PrefissoRifDocumento(int FlTipoDocumento, int FlTipoDocTesta) {
  // Any other FlTipoDocTesta of type 1 falls through to the table and gets "Fattura ".
  if (FlTipoDocumento == 1) {
    if (FlTipoDocTesta == 1) return QStringLiteral("Ricevuta fiscale ");
    if (FlTipoDocTesta == 2) return QStringLiteral("Parcella definitiva");
  }
  const TDocumentReference* r = DocumentReference(FlTipoDocumento);
  return r ? QString::fromUtf8(r->Prefisso) : QString();
}

QString CausalTableName(TCausalTable tabella) {
  switch (tabella) {
    case T::None: return {};
    case T::BolleCli: return QStringLiteral("CausaliBolleCli");
    case T::FattCli: return QStringLiteral("CausaliFattCli");
    case T::OrdCli: return QStringLiteral("CausaliOrdCli");
    case T::OffCli: return QStringLiteral("CausaliOffCli");
    case T::Vendita: return QStringLiteral("CausaliVendita");
    case T::BolleFor: return QStringLiteral("CausaliBolleFor");
    case T::FattFor: return QStringLiteral("CausaliFattFor");
    case T::FattAut: return QStringLiteral("CausaliFattAut");
    case T::CLVFatture: return QStringLiteral("CLVCausaliFatture");
  }
  // Reached only by a value that is none of the enumerators.
  return {};
}

void ApplyCausalRow(const TCausalRules& regole, const std::optional<TCausalRow>& causale, TXParam_TotaliDocs& P) {
  // Cleared before the early return, so that a parameter record used again does not keep these
  // values from an earlier causal.
  P.Scorporo = false;
  P.FlIvaManodopera = false;
  P.IdCausaleCont.clear();
  if (!causale || regole.Tabella == T::None) return;
  P.Scorporo = causale->FlScorporo == 1;
  // For a type without this rule the flag stays false, even when the row holds 1.
  if (regole.IvaManodopera) P.FlIvaManodopera = causale->FlIvaManodopera == 1;
  if (regole.CausaleCont) P.IdCausaleCont = causale->IdCausaleCont.trimmed();
  if (regole.EmissioneEFattura) {
    P.TipoEmissione = causale->FlTipoEmissione;
    P.FlFatturaXML = causale->FlFatturaXML == 1;
  }
}

long double LabourBeforeDiscounts(long double x, const TXParam_TotaliDocs& P) {
  // Last applied, first undone: the payment discount follows Sconto1 to Sconto5 when discounts are
  // applied. Discounts are negative percentages: with Sconto1 -10 and ScontoPag -2, 100 became
  // 88.2, and going back gives 88.2 * 100 / 98 = 90, then 90 * 100 / 90 = 100.
  const long double sconti[] = {P.ScontoPag, P.Sconto5, P.Sconto4, P.Sconto3, P.Sconto2, P.Sconto1};
  bool nessuno = true;
  for (long double d : sconti)
    if (ConfrontaValori(2, d, 0) != 0) nessuno = false;
  if (nessuno) return x;
  for (long double d : sconti) {
    if (ConfrontaValori(2, d, 0) == 0) continue;
    // A discount of 100 % leaves no net figure to go back from.
    if (ConfrontaValori(6, d + 100, 0) == 0) return 0;
    x = x * 100 / (d + 100);
  }
  // Rounded once, after the last step, so that rounding errors do not build up from one discount
  // to the next.
  return ArrotondaValore(P.DecDivisa, x);
}

void StampDutyInCurrency(TXParam_TotaliDocs& P, long double ImpBolloEuro, long double MinimoBolloEuro,
                         long double ImpBolloLire, long double MinimoBolloLire) {
  if (IsDivisaConto(P.IdDivisa, 0) || IsDivisaEuro(P.IdDivisa)) {
    P.BolloEsenzione = ImpBolloEuro;
    P.MinBolloEsenzione = MinimoBolloEuro;
  } else if (IsDivisaLire(P.IdDivisa)) {
    P.BolloEsenzione = ImpBolloLire;
    P.MinBolloEsenzione = MinimoBolloLire;
  } else {
    // Duty and threshold are converted with the same rate, date and decimals, which keeps them in
    // proportion to each other apart from rounding.
    P.BolloEsenzione = ConvertiDaDivisaConto(P.IdDivisa, P.DecDivisa, ImpBolloEuro, P.CambioDoc, P.DataDoc);
    P.MinBolloEsenzione = ConvertiDaDivisaConto(P.IdDivisa, P.DecDivisa, MinimoBolloEuro, P.CambioDoc, P.DataDoc);
  }
}

}  // namespace totals
