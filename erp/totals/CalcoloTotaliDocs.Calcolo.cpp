// The computation of a document's totals: the order of its steps, the VAT
// entries, expenses and header discounts, collection fees, stamp duty, meal
// vouchers, instalments and countervalues.
#include <algorithm>
#include <cmath>

#include "erp/base/Amounts.h"
#include "erp/base/Currencies.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/Instalments.h"
#include "erp/base/SqlRowReader.h"
#include "erp/totals/CalcoloTotaliDocs.h"
#include "erp/totals/IvaTotDoc.h"
#include "erp/totals/TotalsHelpers.h"
#include "erp/totals/TotalsMessages.h"
#include "framework/config/XParametriConfigAuto.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

using namespace totals;
using totalshelpers::Configurazione;
using totalshelpers::In;
using totalshelpers::InModifica;
using totalshelpers::Zero;

namespace {

// Supplier-side documents with an intra-EU or reverse-charge causal carry the
// VAT out of the document total.
bool IvaFuoriTotale(const TXParam_TotaliDocs& P) {
  // With this true, CalcolaImportiDocumento and CalcolaControvalori put TotaleIvaRC in the total
  // where TotaleIva would stand, and the instalments follow. TotaleIvaRC is filled only when
  // FlFattCEE is 2. Taxable 1000 with VAT 220 therefore totals 1000 for a supplier document with
  // FlFattCEE 1, but 1220 with FlFattCEE 0.
  return (In(P.FlTipoDocumento, {10, 11, 12, 13, 14}) || In(P.FlTipoDocumento, {20, 21, 22})) && P.FlFattCEE != 0;
}

// A division whose divisor is zero gives a share of 0.
long double Quota(long double a, long double b) { return b == 0 ? 0 : a / b; }

// Restores a dataset's Tag on every path.
class TagTemporaneo {
 public:
  // The old tag is read before the new one is set. The guard does not own the dataset, which must
  // outlive it.
  TagTemporaneo(TDataSet* ds, qintptr tag) : ds_(ds), tag_(ds->Tag()) { ds_->SetTag(tag); }
  ~TagTemporaneo() { ds_->SetTag(tag_); }

 private:
  TDataSet* ds_;
  qintptr tag_;
};

}  // namespace

// ---------------------------------------------------------------- plain arithmetic

long double totals::BolloCambiale(long double x, long double perc, long double minimo, int decimali) {
  // The answer is never below minimo. An exception while rounding counts as 0 and so also ends at
  // the minimum, as does an amount of 0, for which the formula gives -0.01 before rounding.
  long double bollo = 0;
  try {
    const long double t = ArrotondaModo(1, decimali, x / 1000, 0);
    bollo = ArrotondaValore(decimali, ((t * 1000 * perc / 100) - 1) / 100);
  } catch (...) {
    bollo = 0;
  }
  return std::max(bollo, minimo);
}

// Discounts are signed percentages applied one on the result of the other, so a reduction must
// arrive negative: 200 with Sconto1 -10 and Sconto2 -5 goes to 180, then 171, not 170. The payment
// discount comes last and its step is not rounded by arrotondaPassi; only arrotondaFine rounds the
// result.
long double totals::CatenaSconti(const TXParam_TotaliDocs& P, long double a, bool arrotondaPassi, bool arrotondaFine) {
  for (long double d : {P.Sconto1, P.Sconto2, P.Sconto3, P.Sconto4, P.Sconto5}) {
    long double passo = a * d / 100;
    if (arrotondaPassi) passo = ArrotondaValore(P.DecDivisa, passo);
    a += passo;
  }
  a += a * P.ScontoPag / 100;
  return arrotondaFine ? ArrotondaValore(P.DecDivisa, a) : a;
}

// ---------------------------------------------------------------- payment terms

bool TDMICalcoloTotaliDocs::LeggiTerminiPagamento(const QString& IdPagamento, TTerminiPagamento& T) {
  // Besides T this fills VTPerc, VTTipi and CDati.MaxRate, which CalcolaRate and the stamp duty on
  // bills read later. These always describe the payment read last, so a second call for an
  // alternate payment replaces the first completely. An unknown payment answers false but still
  // leaves usable shares and a MaxRate.
  T = TTerminiPagamento{};
  const TTotalsMasterData anagrafiche = Anagrafiche();
  if (const auto p = anagrafiche.Pagamento(IdPagamento)) {
    T.Trovato = true;
    T.IdTipoMovimento = p->IdTipoMovimento;
    T.NumeroRate = std::clamp(p->NumeroRate, 1, kMaxRateTotali);
    T.FlTrattamIva = p->FlTrattamIva;
    T.SpeseIncasso = p->SpeseIncasso;
    T.IdDivisa = p->IdDivisa;
    T.ValoreMinimo = p->ValoreMinimo;
    T.IdPagamentoAlt = p->IdPagamentoAlt.trimmed();
    T.ScontoPagamento = p->ScontoPagamento;
  }
  VTPerc.fill(0);
  for (QString& t : VTTipi) t.clear();
  const QList<TPaymentLine> righe = T.Trovato ? anagrafiche.RighePagamento(IdPagamento) : QList<TPaymentLine>{};
  long double percentuali = 0;
  for (const TPaymentLine& r : righe) percentuali += r.Percentuale;
  // Payment lines, when there are any, decide the number of instalments over the payment's own
  // NumeroRate, up to kMaxRateTotali.
  if (!righe.isEmpty()) T.NumeroRate = std::min<int>(int(righe.size()), kMaxRateTotali);
  if (!righe.isEmpty() && !Zero(-1, percentuali)) {
    for (int i = 0; i < T.NumeroRate; ++i) {
      VTPerc[size_t(i)] = righe[i].Percentuale;
      VTTipi[size_t(i)] = righe[i].IdTipoMovimento;
    }
  } else {
    // Lines without percentages share the amount as a payment without lines does.
    const int s = T.FlTrattamIva == 2 && T.NumeroRate > 1 ? 1 : 0;
    // With FlTrattamIva 2 and more than one instalment the first gets a share of 0, and the others
    // divide the 100 percent among them.
    if (s == 1) {
      VTPerc[0] = 0;
      VTTipi[0] = T.IdTipoMovimento;
    }
    long double somma = 0;
    for (int i = s; i < T.NumeroRate; ++i) {
      VTPerc[size_t(i)] = ArrotondaValore(10, 100.0L / (T.NumeroRate - s));
      VTTipi[size_t(i)] = T.IdTipoMovimento;
      somma += VTPerc[size_t(i)];
    }
    // The shares must add up to 100. Three equal instalments give 33.3333333333 each,
    // 99.9999999999 in all, so the first sharing one becomes 33.3333333334.
    if (ConfrontaValori(10, somma, 100) != 0) VTPerc[size_t(s)] += 100 - somma;
    for (int i = 0; i < T.NumeroRate && i < int(righe.size()); ++i)
      if (!righe[i].IdTipoMovimento.isEmpty()) VTTipi[size_t(i)] = righe[i].IdTipoMovimento;
  }
  // A line without its own movement type takes the payment's.
  for (int i = 0; i < T.NumeroRate; ++i)
    if (VTTipi[size_t(i)].isEmpty()) VTTipi[size_t(i)] = T.IdTipoMovimento;
  // RateConSpese counts the instalments whose movement type has both FlScadenza and FlSpeseIncasso
  // at 1. Step 12 multiplies the payment's collection fee by it, so the types must be settled
  // before this loop.
  CDati.MaxRate = T.NumeroRate;
  T.RateConSpese = 0;
  for (int i = 0; i < T.NumeroRate; ++i) {
    const auto m = anagrafiche.TipoMovimentoScadenza(VTTipi[size_t(i)]);
    if (m && m->FlScadenza == 1 && m->FlSpeseIncasso == 1) ++T.RateConSpese;
  }
  return T.Trovato;
}

QString TDMICalcoloTotaliDocs::TipoPagamentoRata(const QString& IdTipoMovimento) {
  // An unknown movement type gives an empty text, which matches none of the payment kinds the
  // callers compare with.
  const auto m = Anagrafiche().TipoMovimentoScadenza(IdTipoMovimento);
  return m ? m->FlTipoPagamento : QString();
}

// ---------------------------------------------------------------- VAT entries

int TDMICalcoloTotaliDocs::VoceIva(const QString& IdIva) {
  // Finds the entry of a VAT code or appends one, and answers its index. When the table is full it
  // reports the limit and answers -1, which callers must test before indexing. A code not found
  // among the VAT codes still gets an entry, with the default rate and flags.
  TKDati_TotaliDocs& D = CDati;
  for (int i = 0; i < D.MaxIva; ++i)
    if (D.VIva[size_t(i)].IdIva == IdIva) return i;
  if (D.MaxIva >= kMaxIvaTotali) {
    SegnalaLimiteTotali(TLimiteTotali::CodiciIva);
    return -1;
  }
  TKIva_TotaliDocs& V = D.VIva[size_t(D.MaxIva)];
  V = TKIva_TotaliDocs{};
  V.IdIva = IdIva;
  if (const TVatCodeRow* c = CodiceIvaRighe(IdIva)) {
    V.Aliquota = c->Aliquota;
    V.FlOmaggio = c->FlOmaggio;
    V.FlLiquidazione = c->FlLiquidazione;
    // A nonzero AliqVentilaz replaces the ordinary rate for AliquotaScorporo only; Aliquota keeps
    // the ordinary one.
    V.AliquotaScorporo = c->AliqVentilaz != 0 ? c->AliqVentilaz : c->Aliquota;
  }
  return D.MaxIva++;
}

void TDMICalcoloTotaliDocs::CalcolaIvaVoce(const TXParam_TotaliDocs& P, int i) {
  // The expenses are added to Imponibile on each call, while the tax starts again from 0. Once
  // VSpeseImp and ImportoSpese are filled, a further call would count them twice; step 8 calls
  // this before CalcolaImportiDocumento fills them, step 16 after. Example: taxable 100, allotted
  // share 5, own expenses 10, rate 22 give taxable 115 and VAT 25.30.
  TKIva_TotaliDocs& V = CDati.VIva[size_t(i)];
  V.Imponibile += CDati.VSpeseImp[size_t(i)] + V.ImportoSpese;
  V.ImportoIva = 0;
  if ((!Zero(-1, V.Imponibile) || !Zero(-1, V.Omaggio) || !Zero(-1, V.ImportoSpese)) && V.Aliquota != 0) {
    long double a = 0;
    long double b = 0;
    // The tax on the goods leaves out ImpArrotondamento. Goods and gifts are taxed separately and
    // then added, so ImportoIva also holds the VAT on gifts.
    CalcolaPercentuale(a, P.DecDivisa, V.Imponibile - V.ImpArrotondamento, V.Aliquota);
    CalcolaPercentuale(b, P.DecDivisa, V.Omaggio, V.Aliquota);
    V.ImportoIva = a + b;
  }
}

bool TDMICalcoloTotaliDocs::AggiungiSpeseConIva(const TXParam_TotaliDocs& P) {
  struct Spesa {
    long double importo;
    const QString* codice;
    const char* testo;
  };
  // The codes are read through pointers to the members, so a code emptied in steps 10 or 11 drops
  // its expense from this list. That expense is then part of TotaleSpese and allotted by
  // RipartisciSpese instead. The collection fee is taken from SpeseIncassoNR, so step 12 must have
  // set it already.
  const Spesa spese[] = {
      {CDati.SpeseIncassoNR, &IdIvaSpeseIncasso, "%1 Codice Iva spese di incasso <%2> non esistente"},
      {P.SpeseTrasporto, &IdIvaSpeseTrasporto, "%1 Codice Iva spese di trasporto <%2> non esistente"},
      {P.SpeseImballo, &IdIvaSpeseImballo, "%1 Codice Iva spese di imballo <%2> non esistente"},
      {P.SpeseVarie, &IdIvaSpeseVarie, "%1 Codice Iva spese varie <%2> non esistente"},
  };
  for (const Spesa& s : spese) {
    if (s.codice->isEmpty() || Zero(P.DecDivisa, s.importo)) continue;
    // A code that does not exist stops the computation with an exception; false is answered only
    // when the VAT table is full.
    if (!CodiceIvaRighe(*s.codice)) throw XException(QString::fromUtf8(s.testo).arg(RifDocumento, *s.codice));
    const int i = VoceIva(*s.codice);
    if (i < 0) return false;
    CDati.VIva[size_t(i)].ImportoSpese += s.importo;
  }
  return true;
}

void TDMICalcoloTotaliDocs::ApplicaScontiTesta(const TXParam_TotaliDocs& P) {
  // The same discount chain runs over several breakdowns of the same goods: VAT entries, revenue
  // accounts, cost centres and commission groups. Separate rounding makes their sums drift, so in
  // the first three the first entry that is not 0 takes the difference from a total discounted as
  // a whole. TotaleImponibile and TotaleImponibileNoSCT must hold the sums of step 13 on entry.
  TKDati_TotaliDocs& D = CDati;
  const bool passi = P.ArrotondaImportoScontoTesta;
  // 1. The VAT entries.
  long double sommaIva = 0;
  for (int i = 0; i < D.MaxIva; ++i) {
    TKIva_TotaliDocs& V = D.VIva[size_t(i)];
    if (V.Imponibile != 0) {
      // The part not subject to discount is set aside and added back: 100 with ImportoNoSCT 20 and
      // a discount of -10 gives 72 + 20 = 92.
      V.Imponibile = CatenaSconti(P, V.Imponibile - V.ImportoNoSCT, passi) + V.ImportoNoSCT;
      sommaIva += V.Imponibile;
    }
    if (V.Omaggio != 0) V.Omaggio = CatenaSconti(P, V.Omaggio - V.ImportoNoSCT, passi) + V.ImportoNoSCT;
  }
  // 2. The revenue accounts, rounded only at the end.
  long double sommaRicavi = 0;
  for (int i = 0; i < D.MaxRicavi; ++i) {
    TKRicavi_TotaliDocs& R = D.VRicavi[size_t(i)];
    if (R.Importo == 0) continue;
    R.Importo = CatenaSconti(P, R.Importo - R.ImportoNoSCT, false) + R.ImportoNoSCT;
    sommaRicavi += R.Importo;
  }
  // 3. The taxable total as a whole: the first entry takes the difference.
  const long double X = CatenaSconti(P, D.TotaleImponibile - D.TotaleImponibileNoSCT, passi) + D.TotaleImponibileNoSCT;
  // With steps rounded to 2 decimals, two entries of 10.10 at -3 become 9.80 each, 19.60 together,
  // while their total of 20.20 becomes 19.59. The first entry then drops to 9.79. Only one entry
  // is touched, hence the break.
  for (int i = 0; i < D.MaxIva; ++i) {
    TKIva_TotaliDocs& V = D.VIva[size_t(i)];
    if (V.Imponibile == 0) continue;
    if (ConfrontaValori(P.DecDivisa, X, sommaIva) != 0)
      V.Imponibile = ArrotondaValore(P.DecDivisa, V.Imponibile + X - sommaIva);
    break;
  }
  // 4, 8, 9. The goods step by step.
  const long double sconti[6] = {P.Sconto1, P.Sconto2, P.Sconto3, P.Sconto4, P.Sconto5, P.ScontoPag};
  auto passiMerce = [&](std::array<long double, 6>& out, long double totale, long double noSct, bool arrotonda) {
    // out[k] is the goods after k + 1 discounts with the undiscounted part back in: index 4 is
    // after the five header discounts, index 5 after the payment discount too. Commissions and the
    // summary read these positions. Without arrotonda the running amount stays unrounded and only
    // the stored values are rounded.
    long double a = totale - noSct;
    for (int k = 0; k < 6; ++k) {
      long double passo = a * sconti[k] / 100;
      if (arrotonda) passo = ArrotondaValore(P.DecDivisa, passo);
      a += passo;
      out[size_t(k)] = ArrotondaValore(P.DecDivisa, a + noSct);
    }
  };
  passiMerce(D.ImpNetto, D.TotaleMerce, D.TotaleMerceNoSCT, passi);
  // 5. The revenue accounts add up to the discounted goods.
  for (int i = 0; i < D.MaxRicavi; ++i) {
    TKRicavi_TotaliDocs& R = D.VRicavi[size_t(i)];
    if (R.Importo == 0) continue;
    // ImpNetto[5] is the goods after all six discounts, so passiMerce has to run before this and
    // before the cost centres below.
    R.Importo = ArrotondaValore(P.DecDivisa, R.Importo + D.ImpNetto[5] - sommaRicavi);
    break;
  }
  // 6. The cost centres, likewise.
  long double sommaCentri = 0;
  for (int i = 0; i < D.MaxCommesse; ++i) {
    TKCommesse_TotaliDocs& C = D.VCommesse[size_t(i)];
    if (C.Importo == 0) continue;
    C.Importo = CatenaSconti(P, C.Importo - C.ImportoNoSCT, false) + C.ImportoNoSCT;
    sommaCentri += C.Importo;
  }
  for (int i = 0; i < D.MaxCommesse; ++i) {
    TKCommesse_TotaliDocs& C = D.VCommesse[size_t(i)];
    if (C.Importo == 0) continue;
    C.Importo = ArrotondaValore(P.DecDivisa, C.Importo + D.ImpNetto[5] - sommaCentri);
    break;
  }
  // 7. Commission groups of the rows.
  if (P.FlProvvigioniRigo) {
    for (int g = 0; g < D.MaxProvv; ++g) {
      TKProvv_TotaliDocs& G = D.VProvv[size_t(g)];
      if (G.Imponibile == 0) continue;
      // Two independent flags decide which discounts lower a group's commission base. With base
      // 1000, Sconto1 -10, ScontoPag -2 and Perc 5, both flags give 882 and a commission of 44.10;
      // FlScontiTesta alone gives 900 and 45.00; neither gives 1000 and 50.00.
      long double b = G.Imponibile - G.ImportoNoSCT;
      if (G.FlScontiTesta == 1) {
        for (long double d : {P.Sconto1, P.Sconto2, P.Sconto3, P.Sconto4, P.Sconto5}) {
          long double passo = b * d / 100;
          if (passi) passo = ArrotondaValore(P.DecDivisa, passo);
          b += passo;
        }
      }
      if (G.FlScontoPag == 1) b += b * P.ScontoPag / 100;
      G.Imponibile = ArrotondaValore(P.DecDivisa, b) + G.ImportoNoSCT;
      G.Provvigioni = ArrotondaValore(P.DecDivisa, G.Imponibile * G.Perc / 100);
    }
  }
  passiMerce(D.ImpNettoIvaEsclusa, D.TotaleMerceIvaEsclusa, D.TotaleMerceNoSCT, passi);
  // The gross goods are discounted whole, with no undiscounted part set aside, and their steps are
  // rounded whatever ArrotondaImportoScontoTesta says.
  passiMerce(D.ImpLordo, D.TotaleMerceLordo, 0, true);
}

void TDMICalcoloTotaliDocs::RipartisciSpese(const TXParam_TotaliDocs& P) {
  // Shares TotaleSpese among the VAT entries in proportion to their taxable amount less
  // ImponibileStornoAnticipi. Entries of 300 and 100 with expenses of 10 get 7.50 and 2.50. It
  // fills only VSpeseImp; CalcolaIvaVoce adds the shares to the taxable amounts later. The
  // discounts must already be applied, since the proportions use the discounted amounts.
  TKDati_TotaliDocs& D = CDati;
  if (Zero(P.DecDivisa, D.TotaleSpese)) return;
  long double B = 0;
  long double C = 0;
  for (int i = 0; i < D.MaxIva; ++i) {
    B += D.VIva[size_t(i)].Imponibile;
    if (D.VIva[size_t(i)].FlOmaggio == 0) C += D.VIva[size_t(i)].ImponibileStornoAnticipi;
  }
  long double S = 0;
  for (int i = 0; i < D.MaxIva; ++i) {
    const TKIva_TotaliDocs& V = D.VIva[size_t(i)];
    if (Zero(P.DecDivisa, V.Imponibile) || Zero(P.DecDivisa, B - C)) continue;
    D.VSpeseImp[size_t(i)] =
        ArrotondaValore(P.DecDivisa, (V.Imponibile - V.ImponibileStornoAnticipi) * D.TotaleSpese / (B - C));
    S += D.VSpeseImp[size_t(i)];
  }
  // Compared at the currency's decimals: binary noise is no difference.
  if (ConfrontaValori(P.DecDivisa, S, D.TotaleSpese) == 0) return;
  // The first entry with a share takes what rounding left over: three equal entries with expenses
  // of 10 get 3.33 each, 9.99 in all, so the first becomes 3.34.
  for (int i = 0; i < D.MaxIva; ++i) {
    if (D.VSpeseImp[size_t(i)] == 0) continue;
    D.VSpeseImp[size_t(i)] = ArrotondaValore(P.DecDivisa, D.VSpeseImp[size_t(i)] + D.TotaleSpese - S);
    return;
  }
  // Reached when no entry received a share, for example when the taxable amounts are all 0: the
  // first position takes the whole amount.
  if (!Zero(-1, D.TotaleSpese)) D.VSpeseImp[0] = ArrotondaValore(P.DecDivisa, D.VSpeseImp[0] + D.TotaleSpese - S);
}

void TDMICalcoloTotaliDocs::AllineaIvaFatturaElettronica(const TXParam_TotaliDocs& P) {
  // Replaces small rounding differences in the computed VAT with the tax stated in the electronic
  // invoice. Sales invoices (type 1) are found by their own key, purchase documents (11 and 21) by
  // P.KFatturaXML; other types, or an add-on version below the limit, leave the VAT as it is.
  const int tipo = P.FlTipoDocumento;
  const TXParametriConfigAuto* config = DMIBase ? DMIBase->ParametriConfigAuto() : nullptr;
  if (!config) return;
  QString testa, riepilogo, condizione;
  QVariantMap parametri;
  if (tipo == 1 && config->BoxFattureVersione() >= 141) {
    testa = QStringLiteral("FELFattureTeste");
    riepilogo = QStringLiteral("FELFattRiepilogoIva");
    condizione = QStringLiteral("T.KFattCliT = :KFattCliT");
    parametri[QStringLiteral("KFattCliT")] = InteroCampo(P.DST, QStringLiteral("KFattCliT"));
  } else if ((tipo == 11 || tipo == 21) && config->BoxFattureAcquistiVersione() >= 117) {
    testa = QStringLiteral("FEAFattureTeste");
    riepilogo = QStringLiteral("FEAFattRiepilogoIva");
    condizione = QStringLiteral("T.KFatturaT = :KFattura");
    parametri[QStringLiteral("KFattura")] = P.KFatturaXML;
  } else {
    return;
  }
  TXDatabase& db = Database();
  // The electronic-invoice tables belong to an add-on: without them there is nothing to align.
  if (db.ScalarValue(db.Dialect().SqlTableExists(riepilogo)).toInt() == 0) return;
  // A sum without GROUP BY answers a row of nulls even when nothing matches; the HAVING clause
  // removes that row, so no match means no row.
  const QString sql = QStringLiteral(
                          "SELECT SUM(I.Arrotondamento) AS Arrotondamento, SUM(I.Imponibile) AS Imponibile, "
                          "SUM(I.Imposta) AS Imposta FROM %1 T INNER JOIN %2 I ON I.KFatturaT = T.KFatturaT "
                          "WHERE %3 AND I.AliquotaIva = :Aliquota HAVING COUNT(*) > 0")
                          .arg(testa, riepilogo, condizione);
  TKDati_TotaliDocs& D = CDati;
  // The invoice sums the tax per rate: the entries of one rate are compared
  // together and the first of them takes the difference.
  for (int i = 0; i < D.MaxIva; ++i) {
    // Several VAT codes can share one rate while the invoice has one tax amount per rate. Only the
    // first entry of each rate runs the query, comparing the tax of the whole group, so a
    // difference is not applied twice.
    const long double aliquota = D.VIva[size_t(i)].Aliquota;
    bool primo = true;
    for (int j = 0; j < i; ++j)
      if (ConfrontaValori(-1, D.VIva[size_t(j)].Aliquota, aliquota) == 0) primo = false;
    if (!primo) continue;
    long double somma = 0;
    for (int j = i; j < D.MaxIva; ++j)
      if (ConfrontaValori(-1, D.VIva[size_t(j)].Aliquota, aliquota) == 0) somma += D.VIva[size_t(j)].ImportoIva;
    QVariantMap p = parametri;
    p[QStringLiteral("Aliquota")] = double(aliquota);
    const auto r = sqlrows::FirstRow(db, sql, p);
    if (!r || r->IsNull(QStringLiteral("Imposta"))) continue;
    const long double imposta = r->Amount(QStringLiteral("Imposta"));
    if (ConfrontaValori(P.DecDivisa, imposta, somma) == 0) continue;
    const long double d = ArrotondaValore(P.DecDivisa, imposta - somma);
    // Only differences below one currency unit are taken over. Computed 22.01 against 22.00 is
    // corrected by -0.01; computed 22.00 against 30.00 is left alone.
    if (ConfrontaValori(P.DecDivisa, std::fabs(d), 1) < 0)
      D.VIva[size_t(i)].ImportoIva = ArrotondaValore(P.DecDivisa, D.VIva[size_t(i)].ImportoIva + d);
  }
}

// ---------------------------------------------------------------- instalments

void TDMICalcoloTotaliDocs::CalcolaRate(const TXParam_TotaliDocs& P, const TTerminiPagamento& T) {
  // Needs the shares left by the last LeggiTerminiPagamento, and the final SpeseArt15 and
  // BolloEsenzione of step 21, because the amounts shared out must add up to the document total.
  // Rata is the amount before deductions; the deducted part is kept apart in Acconto.
  TKDati_TotaliDocs& D = CDati;
  const int n = std::clamp(D.MaxRate, 0, kMaxRateTotali);
  // 1. Due dates (a missing payment is due on the document date).
  TScadenzeRate scadenze{};
  // Counts the due dates found. Instalments beyond that number, or all of them when the payment or
  // a lookup table is missing, fall due on the document date.
  int date = 0;
  if (T.Trovato && DMIBase && DMIBase->lkPagamenti && DMIBase->lkPagamentiEscl && DMIBase->QRateD &&
      DMIBase->lkPianoConti)
    date = CalcolaScadenze(DMIBase->lkPagamenti, DMIBase->lkPagamentiEscl, DMIBase->QRateD, DMIBase->lkPianoConti,
                           P.DataDoc, P.DataDiv, P.IdPagamento, P.IdEsclusione, P.IdClienteTp, P.IdCliente, scadenze,
                           P.FlDurata > 0 ? P.TipoEmissione : 0);
  for (int i = 0; i < n; ++i) D.VRate[size_t(i)].Scadenza = i < date ? scadenze[size_t(i)] : P.DataDoc;
  // 2. Amounts.
  const long double iva = IvaFuoriTotale(P) ? D.TotaleIvaRC : D.TotaleIva;
  TImportiRate importi{};
  TPercentualiRate perc{};
  std::copy(VTPerc.begin(), VTPerc.begin() + kMaxRate, perc.begin());
  RipartisciImportoRate(n, T.FlTrattamIva, P.DecDivisa, D.TotaleImponibile + D.SpeseArt15 + D.BolloEsenzione, iva, perc,
                        importi);
  for (int i = 0; i < n; ++i) {
    D.VRate[size_t(i)].Rata = importi[size_t(i)];
    D.VRate[size_t(i)].Acconto = 0;
  }
  // 3. Deductions.
  long double A = 0;
  // Tracked apart from the sum because deductions of opposite sign can cancel out: 50 and -50 add
  // up to 0 but still count as deductions.
  bool deduzioni = false;
  for (long double v : {P.Acconto, P.Abbuono, P.ValoreVoucher, P.Arrotondamenti, P.ScontoAPagare, P.ValoreContributo}) {
    A += v;
    deduzioni = deduzioni || !Zero(P.DecDivisa, v);
  }
  if (!deduzioni || n == 0) return;
  // Below 2 the deductions are spread over the instalments by their percentages; otherwise they
  // pay off the instalments in order, from the first.
  if (P.FlTipoRipartizione < 2) {
    TImportiRate acconti{};
    RipartisciImportoRate(n, 0, P.DecDivisa, A, 0, perc, acconti);
    for (int i = 0; i < n; ++i) D.VRate[size_t(i)].Acconto = acconti[size_t(i)];
    return;
  }
  // Three instalments of 100 with deductions of 150 get 100, 50 and 0. With 350 they get 100 each,
  // and the last takes the remaining 50 as well, reaching 150. A negative sum deducts nothing
  // here.
  for (int i = 0; i < n && ConfrontaValori(P.DecDivisa, A, 0) > 0; ++i) {
    TKRataTotali& R = D.VRate[size_t(i)];
    if (ConfrontaValori(P.DecDivisa, A, R.Rata) >= 0) {
      R.Acconto = R.Rata;
      A -= R.Rata;
    } else {
      R.Acconto = A;
      A = 0;
    }
  }
  if (ConfrontaValori(P.DecDivisa, A, 0) > 0) D.VRate[size_t(n - 1)].Acconto += A;
}

// ---------------------------------------------------------------- countervalues

void TDMICalcoloTotaliDocs::CalcolaControvalori(const TXParam_TotaliDocs& P) {
  TKDati_TotaliDocs& D = CDati;
  // In the accounting currency the countervalues are plain copies of the document totals. The
  // countervalues of the single VAT entries, accounts, cost centres and instalments are not set on
  // this path, which is why step 27 reads ImportoIva instead of CVIva.
  if (!MovimentoInDivisa) {
    D.CVTotaleImponibile = D.TotaleImponibile;
    D.CVSpeseTrasporto = D.SpeseTrasporto;
    D.CVSpeseImballo = D.SpeseImballo;
    D.CVSpeseVarie = D.SpeseVarie;
    D.CVSpeseIncassoNR = D.SpeseIncassoNR;
    D.CVSpeseArt15 = D.SpeseArt15;
    D.CVBolloEsenzione = D.BolloEsenzione;
    D.CVTotaleIva = D.TotaleIva;
    D.CVTotaleIvaRC = D.TotaleIvaRC;
    D.CVTotaleDocumento = D.TotaleDocumento;
    D.TotaleAcconti = 0;
    // Adds all the positions and not just MaxRate of them, so the unused instalments must hold 0.
    for (int i = 0; i < kMaxRateTotali; ++i) D.TotaleAcconti += D.VRate[size_t(i)].Acconto;
    D.CVTotaleAcconti = D.TotaleAcconti;
    D.CVTotaleAbbuoni = D.TotaleAbbuoni;
    D.CVTotValoreVoucher = D.TotValoreVoucher;
    D.CVTotValoreArrotondamenti = D.TotValoreArrotondamenti;
    D.CVTotValoreScontoAPagare = D.TotValoreScontoAPagare;
    D.CVTotValoreContributo = D.TotValoreContributo;
    return;
  }
  // Cambio is the local amount of one unit of the document currency, so conversion multiplies.
  // Each amount is rounded to DecLire by itself, so converted parts need not add up to the
  // converted whole; the steps below move each difference onto one item.
  auto cv = [&](long double v) { return ArrotondaValore(P.DecLire, v * P.Cambio); };
  // 1.
  D.CVTotaleAbbuoni = cv(P.Abbuono);
  D.CVTotValoreVoucher = cv(P.ValoreVoucher);
  D.CVTotValoreArrotondamenti = cv(P.Arrotondamenti);
  D.CVTotValoreScontoAPagare = cv(P.ScontoAPagare);
  D.CVTotValoreContributo = cv(P.ValoreContributo);
  // 2.
  D.TotaleAcconti = 0;
  D.CVTotaleAcconti = 0;
  long double sommaRate = 0;
  for (int i = 0; i < kMaxRateTotali; ++i) {
    TKRataTotali& R = D.VRate[size_t(i)];
    R.CVRata = cv(R.Rata);
    R.CVAcconto = cv(R.Acconto);
    D.TotaleAcconti += R.Acconto;
    D.CVTotaleAcconti += R.CVAcconto;
    sommaRate += R.CVRata;
  }
  // 3.
  D.CVTotaleImponibile = 0;
  D.CVTotaleIva = 0;
  D.CVTotaleIvaOmaggi = 0;
  D.CVTotaleIvaRC = 0;
  for (int i = 0; i < D.MaxIva; ++i) {
    TKIva_TotaliDocs& V = D.VIva[size_t(i)];
    V.CVImponibile = cv(V.Imponibile);
    V.CVIva = cv(V.ImportoIva);
    V.CVOmaggi = cv(V.Omaggio);
    D.CVTotaleImponibile += V.CVImponibile;
    (V.FlOmaggio == 2 ? D.CVTotaleIvaOmaggi : D.CVTotaleIva) += V.CVIva;
    if (P.FlFattCEE == 2 && V.FlLiquidazione != 2) D.CVTotaleIvaRC += V.CVIva;
  }
  // 4.
  D.CVSpeseArt15 = cv(D.SpeseArt15);
  D.CVBolloEsenzione = cv(D.BolloEsenzione);
  // 5. The taxable base as a whole.
  const long double K = cv(D.TotaleImponibile) + cv(D.SpeseArt15) + cv(D.BolloEsenzione);
  // Two entries of 10.03 at 1.1 convert to 11.03 each, 22.06 together, while 20.06 as a whole
  // gives 22.07. The 0.01 goes to both the total and the first entry, which keeps them equal.
  const long double d = K - (D.CVTotaleImponibile + D.CVSpeseArt15 + D.CVBolloEsenzione);
  D.CVTotaleImponibile += d;
  D.VIva[0].CVImponibile += d;
  // 6.
  D.CVTotaleDocumento = D.CVTotaleImponibile + (IvaFuoriTotale(P) ? D.CVTotaleIvaRC : D.CVTotaleIva) + D.CVSpeseArt15 +
                        D.CVBolloEsenzione;
  // 7.
  D.VRate[0].CVRata += D.CVTotaleDocumento - sommaRate;
  const long double acconti = cv(D.TotaleAcconti);
  D.VRate[0].CVAcconto += acconti - D.CVTotaleAcconti;
  D.CVTotaleAcconti = acconti;
  // 8.
  D.TotaleRicavi = 0;
  for (int i = 0; i < D.MaxRicavi; ++i) {
    D.VRicavi[size_t(i)].CValore = cv(D.VRicavi[size_t(i)].Importo);
    D.TotaleRicavi += D.VRicavi[size_t(i)].CValore;
  }
  for (int i = 0; i < D.MaxCommesse; ++i) D.VCommesse[size_t(i)].CValore = cv(D.VCommesse[size_t(i)].Importo);
  // 9.
  D.CVSpeseTrasporto = cv(D.SpeseTrasporto);
  D.CVSpeseImballo = cv(D.SpeseImballo);
  D.CVSpeseVarie = cv(D.SpeseVarie);
  D.CVSpeseIncassoNR = cv(D.SpeseIncassoNR);
  // 10. The largest positive revenue account takes the difference.
  const long double dr = K - (D.CVSpeseTrasporto + D.CVSpeseImballo + D.CVSpeseVarie + D.CVSpeseArt15 +
                              D.CVBolloEsenzione + D.TotaleRicavi + D.CVSpeseIncassoNR);
  // The comparison is strict, so the first of equal accounts is chosen. When no account is
  // positive the index stays -1 and the difference is not placed on any of them.
  int massimo = -1;
  for (int i = 0; i < D.MaxRicavi; ++i)
    if (D.VRicavi[size_t(i)].CValore > 0 &&
        (massimo < 0 || D.VRicavi[size_t(i)].CValore > D.VRicavi[size_t(massimo)].CValore))
      massimo = i;
  if (massimo >= 0) D.VRicavi[size_t(massimo)].CValore += dr;
  // 11. The cost centres of each account add up to it.
  for (int i = 0; i < D.MaxRicavi; ++i) {
    // Must follow step 10, which may have changed the account's countervalue. The first cost
    // centre of the account takes the difference; an account without cost centres is skipped.
    const TKRicavi_TotaliDocs& R = D.VRicavi[size_t(i)];
    long double somma = 0;
    int primo = -1;
    for (int j = 0; j < D.MaxCommesse; ++j) {
      if (D.VCommesse[size_t(j)].IdConto != R.Conto) continue;
      if (primo < 0) primo = j;
      somma += D.VCommesse[size_t(j)].CValore;
    }
    if (primo >= 0) D.VCommesse[size_t(primo)].CValore += R.CValore - somma;
  }
}

// ---------------------------------------------------------------- summary write-back

void TDMICalcoloTotaliDocs::ScriviRiepilogo(TXParam_TotaliDocs& P) {
  // Leaves the dataset in edit or insert state: posting is not done here. On both the normal and
  // the error path the controls are enabled until no disabling is left, which also undoes any the
  // caller had made before.
  TDataSet* S = P.DSTotDoc;
  const TKDati_TotaliDocs& D = CDati;
  S->DisableControls();
  try {
    if (S->State() != dsInsert && S->State() != dsEdit) S->Edit();
    auto set = [&](const char* campo, long double v) { S->FieldByName(QLatin1String(campo))->SetAsFloat(v); };
    const bool lordo = P.Scorporo;
    set("TotMerceLordo", lordo ? D.TotaleMerceLordo : D.TotaleMerce);
    set("TotMerceNetto1", lordo ? D.ImpLordo[0] : D.ImpNetto[0]);
    set("TotMerceNetto2", lordo ? D.ImpLordo[1] : D.ImpNetto[1]);
    set("TotMerceNetto3", lordo ? D.ImpLordo[5] : D.ImpNetto[5]);
    set("TotDocumento", D.TotaleDocumento);
    set("TotImponibile", D.TotaleImponibile);
    set("CvlDocumento", D.CVTotaleDocumento);
    set("CvlImponibile", D.CVTotaleImponibile);
    set("CVLIva", D.CVTotaleIva);
    set("TotSconto", D.TotaleMerce - D.ImpNetto[5]);
    set("TotIva", D.TotaleIva);
    // With discounts, the product and non-product goods go through the same chain as the document,
    // again without their undiscounted part and without final rounding.
    bool sconti = false;
    for (long double s : {P.Sconto1, P.Sconto2, P.Sconto3, P.Sconto4, P.Sconto5, P.ScontoPag})
      sconti = sconti || !Zero(2, s);
    if (sconti) {
      set("TotProdotti",
          CatenaSconti(P, D.TotaleProdotti - D.TotaleProdottiNoSCT, P.ArrotondaImportoScontoTesta, false) +
              D.TotaleProdottiNoSCT);
      set("TotRicavi",
          CatenaSconti(P, D.TotaleNoProdotti - D.TotaleNoProdottiNoSCT, P.ArrotondaImportoScontoTesta, false) +
              D.TotaleNoProdottiNoSCT);
    } else {
      set("TotProdotti", D.TotaleProdotti);
      set("TotRicavi", D.TotaleNoProdotti);
    }
    if (InModifica(P.DST)) ElencoScadenze(S, P);
    // The summary has ten numbered groups of columns, IdIva01 to IdIva10 and their amounts. Groups
    // beyond MaxIva are emptied, so a recalculation with fewer VAT codes leaves no old values
    // behind. The taxable column includes the gifts.
    for (int i = 0; i < 10; ++i) {
      const QString n = QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0'));
      const bool uso = i < D.MaxIva;
      const TKIva_TotaliDocs& V = D.VIva[size_t(i)];
      S->FieldByName(QStringLiteral("IdIva") + n)->SetAsString(uso ? V.IdIva : QString());
      S->FieldByName(QStringLiteral("Imponibile") + n)->SetAsFloat(uso ? V.Imponibile + V.Omaggio : 0);
      S->FieldByName(QStringLiteral("Iva") + n)->SetAsFloat(uso ? V.ImportoIva : 0);
    }
    if (TXField* f = S->FindField(QStringLiteral("TotRA"))) f->SetAsFloat(D.TotaleRda);
    if (TXField* f = S->FindField(QStringLiteral("NettoPagare"))) {
      // The amount to pay is not allowed below 0: whatever exceeds the document total is cut off.
      const long double netto = D.TotaleDocumento - D.TotaleRda - D.TotValoreContributo;
      f->SetAsFloat(ConfrontaValori(P.DecDivisa, netto, 0) < 0 ? 0 : netto);
    }
    if (P.FlTipoDocumento == 1) set("Bollo", D.BolloEsenzione);
    if (S->FindField(QStringLiteral("TotRigheRAE"))) {
      // One guard: the first field the dataset lacks ends these quietly.
      try {
        set("TotRigheRAE", D.TotaleProdottiNoSCT + D.TotaleNoProdottiNoSCT);
        set("CVLImponibile", D.CVTotaleImponibile);
        set("CVLIva", D.CVTotaleIva);
        set("TotMerceNettoSC3", lordo ? D.ImpLordo[2] : D.ImpNetto[2]);
        set("TotMerceNettoSC4", lordo ? D.ImpLordo[3] : D.ImpNetto[3]);
        set("TotMerceNettoSC5", lordo ? D.ImpLordo[4] : D.ImpNetto[4]);
        set("SpeseTrasporto", D.SpeseTrasporto);
        set("CVLSpeseTrasporto", D.CVSpeseTrasporto);
        set("SpeseImballo", D.SpeseImballo);
        set("CVLSpeseImballo", D.CVSpeseImballo);
        set("SpeseVarie", D.SpeseVarie + D.SpeseIncassoNR);
        set("CVLSpeseVarie", D.CVSpeseVarie + D.CVSpeseIncassoNR);
        set("SpeseEsenti", D.SpeseArt15 + D.BolloEsenzione);
        set("CVLSpeseEsenti", D.CVSpeseArt15 + D.CVBolloEsenzione);
      } catch (const EAbort&) {
        // An abort still reaches the caller; only ordinary errors, such as a missing field, end
        // this block quietly.
        throw;
      } catch (const std::exception&) {
      }
    }
  } catch (...) {
    while (S->ControlsDisabled()) S->EnableControls();
    throw;
  }
  while (S->ControlsDisabled()) S->EnableControls();
}

// ---------------------------------------------------------------- the computation

bool TDMICalcoloTotaliDocs::CalcolaTotali(TXParam_TotaliDocs& P, bool Residuo) {
  // 1 - 3.
  AzzeraTotali();
  // The order matters: header and fixed accounts first, then the payment terms, then the rows,
  // then the amounts built on all of them. P is also an output: the payment, its discount and the
  // expenses may come back changed.
  RifDocumento.clear();
  LeggiTestaDocumento(P);
  MovimentoInDivisa = !IsDivisaConto(P.IdDivisa, 0);
  LeggiContiFissiTotali(P);
  const int tipo = P.FlTipoDocumento;
  // 4. Private EU customers.
  if (DMIBbas && DMIBbas->CheckIsDocumentoVendita(tipo) && P.IdClienteTp == QLatin1String("CL")) {
    // The customer's country can replace the fixed VAT codes. Those of transport, packing and
    // other expenses are looked up only when FlTipoIvaSpese is 1; with 0 they are emptied in step
    // 11 as soon as there are goods.
    TParamAssegnaIdIvaClienteUE r;
    r.IdCliente = P.IdCliente;
    r.IdDestinazione = P.IdDestinazione;
    r.FlTipoRegimeOSS = DMIBbas->GetTipoRegimeOSSDocumento(tipo, P.DST);
    r.DataDocumento = P.DataDoc;
    if (P.FlTipoIvaSpese == 1) {
      DMIBbas->AssegnaIdIvaClientePrivatoUE(r, IdIvaSpeseTrasporto);
      DMIBbas->AssegnaIdIvaClientePrivatoUE(r, IdIvaSpeseImballo);
      DMIBbas->AssegnaIdIvaClientePrivatoUE(r, IdIvaSpeseVarie);
    }
    DMIBbas->AssegnaIdIvaClientePrivatoUE(r, IdIvaSpeseIncasso);
    DMIBbas->AssegnaIdIvaClientePrivatoUE(r, IdIvaRidottaRistr);
  }
  // 5. Payment terms.
  TTerminiPagamento T;
  if (!LeggiTerminiPagamento(P.IdPagamento, T))
    MostraMessaggio(RifDocumento + totalsmsg::ErroreLetturaPagamento(P.IdPagamento), mtWarning, {mbOK});
  // 6. Rows.
  int righe = ControllaRighe(P, Residuo);
  // A false from here or from the amounts ends the method before anything is written to the totals
  // or the summary, though CDati already holds partial values.
  if (!AccumulaRighe(P, righe)) return false;
  if (!CalcolaImportiDocumento(P, Residuo, T)) return false;
  // 32, 33.
  if (P.DSTotDoc && !P.DSTotali) ScriviRiepilogo(P);
  // Without a totals dataset the results stay in CDati, plus the summary when one is given, and
  // the answer is true. With one, the rows are aligned before the totals are written, and
  // SPAR_CalcolaTotali runs only after a successful write that is not a residual calculation.
  if (!P.DSTotali) {
    SPAR_CalcolaTotali(P);
    return true;
  }
  if (!Residuo) AllineaImportiRighe(P);
  const bool ok = ScriviTotali(P, Residuo);
  if (!Residuo && ok) SPAR_CalcolaTotali(P);
  return ok;
}

bool TDMICalcoloTotaliDocs::CalcolaImportiDocumento(TXParam_TotaliDocs& P, bool Residuo, TTerminiPagamento& T) {
  // The steps feed one another through CDati and P: expense codes before the split of expenses,
  // discounts before the allotment, the allotment before VAT, VAT before totals, totals before
  // instalments and countervalues. False means a VAT or account table is full; a nonexistent
  // expense code throws instead.
  TXZT4Config& cfg = Configurazione();
  TKDati_TotaliDocs& D = CDati;
  const int tipo = P.FlTipoDocumento;
  const int dec = P.DecDivisa;
  const bool modifica = InModifica(P.DST);

  // 7. A fulfilled document has no expenses left.
  if (Residuo && D.FlDocEvaso) P.SpeseTrasporto = P.SpeseImballo = P.SpeseVarie = P.SpeseArt15 = P.SpeseIncasso = 0;
  // 8. Provisional VAT.
  if (!P.Scorporo)
    for (int i = 0; i < D.MaxIva; ++i) CalcolaIvaVoce(P, i);
  // 9. Provisional total and the alternate payment.
  long double merceIva = 0;
  // The provisional total leaves out the collection fee, because that fee depends on the payment
  // still to be chosen here. The alternate payment applies when the total is at or below
  // ValoreMinimo: with a minimum of 50, a total of 50.00 switches and 50.01 does not. The
  // alternate's own alternative is not followed.
  for (int i = 0; i < D.MaxIva; ++i) merceIva += D.VIva[size_t(i)].Imponibile + D.VIva[size_t(i)].ImportoIva;
  const long double provvisorio = merceIva + P.SpeseTrasporto + P.SpeseImballo + P.SpeseVarie;
  if (tipo == 1 && T.Trovato && ConfrontaValori(dec, T.ValoreMinimo, provvisorio) >= 0 && !T.IdPagamentoAlt.isEmpty() &&
      modifica) {
    const QString alternativo = T.IdPagamentoAlt;
    P.IdPagamento = alternativo;
    P.DST->FieldByName(QStringLiteral("IdPagamento"))->SetAsString(alternativo);
    if (!LeggiTerminiPagamento(alternativo, T)) {
      MostraMessaggio(RifDocumento + QStringLiteral("Errore in lettura pagamento alternativo <") + alternativo +
                          QStringLiteral(">"),
                      mtWarning, {mbOK});
    } else {
      // The new payment's discount must reach P.ScontoPag before step 14 applies it. FlTipoSconti
      // is the factor that turns the stored percentage into the signed one CatenaSconti expects.
      TXField* sconto = P.DST->FieldByName(QStringLiteral("ScontoPagamento"));
      if (ConfrontaValori(-1, sconto->AsFloat(), T.ScontoPagamento) != 0) {
        sconto->SetAsFloat(T.ScontoPagamento);
        P.ScontoPag = T.ScontoPagamento * cfg.BBAS01()->FlTipoSconti();
      }
    }
  }
  // 10. Exemption of the header.
  FlDocSoggettoBollo = false;
  const QString esenzione = TestoCampo(P.DST, QStringLiteral("IdEsenzione"));
  if (!esenzione.isEmpty()) {
    // An exemption at rate 0 empties the expense codes, so the expenses are allotted over the
    // goods' VAT entries instead of carrying VAT of their own.
    if (const TVatCodeRow* c = CodiceIvaRighe(esenzione)) {
      if (Zero(-1, c->Aliquota)) {
        IdIvaSpeseIncasso.clear();
        IdIvaSpeseTrasporto.clear();
        IdIvaSpeseImballo.clear();
        IdIvaSpeseVarie.clear();
      }
      FlDocSoggettoBollo = c->FlBollo == 1;
    }
  }
  // 11. Expenses following the goods.
  if (P.FlTipoIvaSpese == 0 && !Zero(dec, provvisorio - P.SpeseTrasporto - P.SpeseImballo - P.SpeseVarie)) {
    // Only done when the goods have a value. Without goods there is no taxable amount to follow,
    // so the expenses keep their own codes.
    IdIvaSpeseTrasporto.clear();
    IdIvaSpeseImballo.clear();
    IdIvaSpeseVarie.clear();
  }
  // 12. Collection fee, then the expenses with a VAT code of their own.
  D.SpeseIncasso = D.SpeseIncassoNR = D.CVSpeseIncassoNR = 0;
  long double fee = 0;
  // Purchase documents, and headers not being edited, keep the fee they came with. Otherwise the
  // payment's fee is charged once per instalment that bears it, so 2.50 on three instalments gives
  // 7.50, and is divided by the exchange rate when it is in another currency. With FlSpeseIncasso
  // off the given fee stays; with it on and no fee in the payment, it is 0.
  if (tipo == 11 || tipo == 21 || !modifica) {
    fee = P.SpeseIncasso;
  } else if (T.NumeroRate > 0 && P.FlSpeseIncasso && !Zero(-1, T.SpeseIncasso)) {
    long double perRata = T.SpeseIncasso;
    if (T.IdDivisa.trimmed() != P.IdDivisa) perRata = Quota(perRata, P.Cambio);
    fee = ArrotondaValore(dec, perRata * T.RateConSpese);
  } else if (!P.FlSpeseIncasso) {
    fee = P.SpeseIncasso;
  }
  // The fee takes one of two forms, never both: SpeseIncassoNR with a VAT code of its own, or
  // SpeseIncasso to be allotted with the other expenses.
  if (!IdIvaSpeseIncasso.isEmpty()) {
    if (!(Residuo && D.FlDocEvaso)) {
      D.SpeseIncassoNR = fee;
      P.SpeseIncasso = fee;
    }
  } else {
    D.SpeseIncasso = fee;
    P.SpeseIncasso = fee;
  }
  if (!AggiungiSpeseConIva(P)) return false;
  // 13.
  D.TotaleImponibile = 0;
  D.TotaleImponibileNoSCT = 0;
  for (int i = 0; i < D.MaxIva; ++i) {
    D.TotaleImponibile += D.VIva[size_t(i)].Imponibile;
    D.TotaleImponibileNoSCT += D.VIva[size_t(i)].ImportoNoSCT;
  }
  // 14. Header discounts.
  bool sconti = false;
  for (long double s : {P.Sconto1, P.Sconto2, P.Sconto3, P.Sconto4, P.Sconto5, P.ScontoPag}) sconti = sconti || s != 0;
  if (sconti) {
    ApplicaScontiTesta(P);
  } else {
    // Without discounts each position holds the undiscounted goods, so later readers can use index
    // 4 or 5 in either case.
    D.ImpNetto.fill(D.TotaleMerce);
    D.ImpNettoIvaEsclusa.fill(D.TotaleMerceIvaEsclusa);
    D.ImpLordo.fill(D.TotaleMerceLordo);
  }
  // 15. Revenue and the expenses to allot.
  D.TotaleRicavi = 0;
  for (int i = 0; i < D.MaxRicavi; ++i) D.TotaleRicavi += D.VRicavi[size_t(i)].Importo;
  // Only expenses without a VAT code of their own are allotted. The others already sit in their
  // entry's ImportoSpese and would be taxed twice if added here.
  D.TotaleSpese = (IdIvaSpeseTrasporto.isEmpty() ? P.SpeseTrasporto : 0) +
                  (IdIvaSpeseImballo.isEmpty() ? P.SpeseImballo : 0) + (IdIvaSpeseVarie.isEmpty() ? P.SpeseVarie : 0) +
                  D.SpeseIncasso;
  D.SpeseTrasporto = P.SpeseTrasporto;
  D.SpeseImballo = P.SpeseImballo;
  D.SpeseVarie = P.SpeseVarie;
  // 16. Allotment and VAT.
  RipartisciSpese(P);
  if (P.Scorporo) {
    ScorporaIvaDocumento(P);
  } else {
    // The alignment with the electronic invoice has to follow this loop, which computes ImportoIva
    // again from 0. An allotted fee is then folded into SpeseVarie, since the revenue sum of step
    // 23 adds SpeseVarie and SpeseIncassoNR but not SpeseIncasso.
    for (int i = 0; i < D.MaxIva; ++i) CalcolaIvaVoce(P, i);
    AllineaIvaFatturaElettronica(P);
    // 17.
    D.SpeseVarie += D.SpeseIncasso;
    D.CVSpeseVarie = D.SpeseVarie;
  }
  // 18. The caller's VAT summary of a purchase invoice prevails over the computed VAT.
  if (TXDatiIvaTotDoc* riepilogo = P.DatiIvaDocumento) {
    // Placed between the VAT and step 19, so that the document totals add up the entries as the
    // summary leaves them.
    if (!riepilogo->ComparaDatiIvaDoc(dec))
      riepilogo->ScriviDatiCalcTotali(D);
    else if (P.DSTotali && !riepilogo->ComparaDatiIvaCalc(D, dec))
      riepilogo->ScriviDatiCalcTotali(D);
  }
  // 19. Document totals.
  D.TotaleImponibile = D.TotaleIva = D.TotaleIvaRC = D.TotaleIvaOmaggi = 0;
  // VAT on entries with FlOmaggio 2 is kept apart in TotaleIvaOmaggi and does not enter the
  // document total; step 26 posts it to an account of its own.
  for (int i = 0; i < D.MaxIva; ++i) {
    const TKIva_TotaliDocs& V = D.VIva[size_t(i)];
    D.TotaleImponibile += V.Imponibile;
    (V.FlOmaggio == 2 ? D.TotaleIvaOmaggi : D.TotaleIva) += V.ImportoIva;
    if (P.FlFattCEE == 2 && V.FlLiquidazione != 2) D.TotaleIvaRC += V.ImportoIva;
  }
  D.TotaleDocumento = D.TotaleImponibile + (IvaFuoriTotale(P) ? D.TotaleIvaRC : D.TotaleIva);
  D.SpeseArt15 = P.SpeseArt15;
  // 20. Meal vouchers of a retail sale.
  if (tipo == 6 && ConfrontaValori(dec, D.IncassoTicket, 0) > 0 && ConfrontaValori(dec, D.TotaleDocumento, 0) > 0) {
    // The share paid by voucher is applied to taxable amount and VAT alike. A total of 110 (100 +
    // 10) with vouchers of 55 gives a ratio of 0.5, so 50 and 5. The ratio stops at 1, and the
    // first entry takes the difference from the voucher amount.
    const long double r = D.TotaleDocumento > D.IncassoTicket ? D.IncassoTicket / D.TotaleDocumento : 1;
    D.TotaleDocumentoTIK = D.IncassoTicket;
    long double S = 0;
    for (int i = 0; i < D.MaxIva; ++i) {
      TKIva_TotaliDocs& V = D.VIva[size_t(i)];
      V.ImponibileTIK = ArrotondaValore(dec, V.Imponibile * r);
      V.ImportoIvaTIK = ArrotondaValore(dec, V.ImportoIva * r);
      S += V.ImponibileTIK + V.ImportoIvaTIK;
    }
    if (ConfrontaValori(dec, S, D.TotaleDocumentoTIK) != 0)
      D.VIva[0].ImponibileTIK = ArrotondaValore(dec, D.VIva[0].ImponibileTIK + D.TotaleDocumentoTIK - S);
    D.TotaleImponibileTIK = D.TotaleIvaTIK = 0;
    for (int i = 0; i < D.MaxIva; ++i) {
      D.TotaleImponibileTIK += D.VIva[size_t(i)].ImponibileTIK;
      D.TotaleIvaTIK += D.VIva[size_t(i)].ImportoIvaTIK;
    }
  }
  // 21. Stamp duty on bills, the expenses under an exemption, the exempt-amount stamp.
  const long double ivaRate = IvaFuoriTotale(P) ? D.TotaleIvaRC : D.TotaleIva;
  if (P.FlSpeseBolli) {
    const long double A =
        P.Acconto + P.Abbuono + P.ValoreVoucher + P.Arrotondamenti + P.ScontoAPagare + P.ValoreContributo;
    // Duty is due on what remains to be paid, so nothing is computed when the deductions cover the
    // total. The instalments are shared out here provisionally, on the amount less deductions;
    // CalcolaRate writes them again with the duty included.
    if (A < D.TotaleDocumento) {
      const int n = std::clamp(D.MaxRate, 0, kMaxRateTotali);
      TImportiRate importi{};
      TPercentualiRate perc{};
      std::copy(VTPerc.begin(), VTPerc.begin() + kMaxRate, perc.begin());
      RipartisciImportoRate(n, T.FlTrattamIva, dec, D.TotaleImponibile + D.SpeseArt15 - A, ivaRate, perc, importi);
      const bool estero = MovimentoInDivisa;
      const long double p = estero ? cfg.BBAS01()->PercBolloEstero() : cfg.BBAS01()->PercBolloItalia();
      const long double m = estero ? cfg.BBAS01()->MinBolloEstero() : cfg.BBAS01()->MinBolloItalia();
      long double bolli = 0;
      for (int i = 0; i < n; ++i) {
        D.VRate[size_t(i)].Rata = importi[size_t(i)];
        if (TipoPagamentoRata(VTTipi[size_t(i)]) != QLatin1String("TR")) continue;
        // The duty is worked out in local currency. A foreign instalment is multiplied by the
        // exchange rate first, and the resulting duty divided back into the document currency.
        long double bollo = BolloCambiale(estero ? importi[size_t(i)] * P.Cambio : importi[size_t(i)], p, m, P.DecLire);
        if (estero) bollo = Quota(bollo, P.Cambio);
        bolli += ArrotondaValore(dec, bollo);
      }
      D.SpeseArt15 += bolli;
    }
  }
  // On a document whose header exemption is subject to the stamp, the expenses count towards the
  // threshold too. The stamp is due from MinBolloEsenzione itself upwards. Types 1, 2 and 101
  // qualify directly; of the others only type 0, with a "CR" payment and FlRaggFattura 0.
  if (FlDocSoggettoBollo) D.TotaleRigheBollo += D.SpeseTrasporto + D.SpeseImballo + D.SpeseVarie + D.SpeseArt15;
  bool bolloEsenti = P.FlSpeseBolliEse && ConfrontaValori(dec, D.TotaleRigheBollo, P.MinBolloEsenzione) >= 0;
  if (bolloEsenti && !In(tipo, {1, 2, 101}))
    bolloEsenti = tipo == 0 && TipoPagamentoRata(T.IdTipoMovimento) == QLatin1String("CR") && P.FlRaggFattura == 0;
  D.BolloEsenzione = 0;
  if (bolloEsenti) {
    D.BolloEsenzione = P.FlNotaCredito ? -P.BolloEsenzione : P.BolloEsenzione;
    // The VAT code of the stamp is the header's exemption when the configuration says so, else the
    // fixed account for the accounting causal, else the fixed code valid on DataRicerca. Step 31
    // posts the stamp under it.
    if (!esenzione.isEmpty() && cfg.SBAS03()->FlApplicaEsenzioneBollo()) {
      D.IdIvaBolloEsenzione = esenzione;
    } else {
      LeggiContoFisso(QStringLiteral("IdIvaArt15"), P.IdCausaleCont, D.IdIvaBolloEsenzione);
      if (D.IdIvaBolloEsenzione.isEmpty())
        LeggiCodiceIvaFisso(QStringLiteral("IdIvaArt15"), D.IdIvaBolloEsenzione, dateFromDayNumber(P.DataRicerca));
    }
  }
  D.CVSpeseArt15 = D.SpeseArt15;
  D.CVBolloEsenzione = D.BolloEsenzione;
  // Added only now because the voucher split of step 20 and the test on deductions in step 21 work
  // on the total without these amounts.
  D.TotaleDocumento += D.SpeseArt15 + D.BolloEsenzione;
  // 22. Instalments.
  CalcolaRate(P, T);
  // 23. Revenue accounts.
  D.TotaleRicavi = 0;
  for (int i = 0; i < D.MaxRicavi; ++i) D.TotaleRicavi += D.VRicavi[size_t(i)].Importo;
  if (tipo == 6 && !Zero(dec, D.TotaleImponibileTIK)) {
    // The accounts get the same voucher proportion as the VAT entries, and the first one takes the
    // rounding, so their voucher parts add up to TotaleImponibileTIK.
    const long double q =
        D.TotaleImponibile > D.TotaleImponibileTIK ? Quota(D.TotaleImponibileTIK, D.TotaleImponibile) : 1;
    long double S = 0;
    for (int i = 0; i < D.MaxRicavi; ++i) {
      D.VRicavi[size_t(i)].ImportoTIK = ArrotondaValore(dec, D.VRicavi[size_t(i)].Importo * q);
      S += D.VRicavi[size_t(i)].ImportoTIK;
    }
    if (D.MaxRicavi > 0 && ConfrontaValori(dec, S, D.TotaleImponibileTIK) != 0)
      D.VRicavi[0].ImportoTIK = ArrotondaValore(dec, D.VRicavi[0].ImportoTIK + D.TotaleImponibileTIK - S);
  }
  D.TotaleRicavi +=
      D.SpeseTrasporto + D.SpeseImballo + D.SpeseVarie + D.SpeseArt15 + D.BolloEsenzione + D.SpeseIncassoNR;
  const long double netto = D.TotaleDocumento - (IvaFuoriTotale(P) ? D.TotaleIvaRC : D.TotaleIva);
  // Goods and expenses together must equal the document total without its VAT. The first account
  // takes the difference, and the first cost centre takes the same one so that the two breakdowns
  // move together.
  if (D.MaxRicavi > 0 && ConfrontaValori(dec, D.TotaleRicavi, netto) != 0) {
    D.VRicavi[0].Importo = ArrotondaValore(dec, D.VRicavi[0].Importo + netto - D.TotaleRicavi);
    if (D.MaxCommesse > 0)
      D.VCommesse[0].Importo = ArrotondaValore(dec, D.VCommesse[0].Importo + netto - D.TotaleRicavi);
  }
  // 24. Deductions and countervalues.
  D.TotaleAbbuoni = P.Abbuono;
  // The deductions are copied before CalcolaControvalori, which reads them from CDati on the
  // local-currency path. It also needs the instalments and accounts of steps 22 and 23 to be
  // final.
  D.TotValoreVoucher = P.ValoreVoucher;
  D.TotValoreArrotondamenti = P.Arrotondamenti;
  D.TotValoreScontoAPagare = P.ScontoAPagare;
  D.TotValoreContributo = P.ValoreContributo;
  CalcolaControvalori(P);
  // 25. Commissions of the header agents.
  if (!P.FlProvvigioniRigo) {
    // Commissions per row were already settled by the discounts of step 14. Here the agent's flags
    // choose the base: goods of 1000 with a header discount of -10 and a payment discount of -2
    // give 1000 without FlScontiTesta, 900 with it, 882 with FlScontoPag as well. FlScontoPag
    // alone has no effect.
    D.MaxProvv = 0;
    const std::pair<QString, long double> agenti[] = {
        {P.IdAgente1, P.ProvvAgente1}, {P.IdAgente2, P.ProvvAgente2}, {P.IdAgente3, P.ProvvAgente3}};
    for (const auto& [agente, perc] : agenti) {
      if (agente.isEmpty()) continue;
      AgenteTipoSconti(agente, _FlScontoPag, _FlScontiTesta, _FlScontiRigo);
      TKProvv_TotaliDocs& G = D.VProvv[size_t(D.MaxProvv)];
      G = TKProvv_TotaliDocs{};
      G.IdAgente = agente;
      G.Perc = perc;
      G.FlScontoPag = _FlScontoPag;
      G.FlScontiTesta = _FlScontiTesta;
      G.FlScontiRigo = _FlScontiRigo;
      const bool esclusa = P.Scorporo && P.CalcolaScontoSuImportoLordo;
      if (G.FlScontiTesta == 0)
        G.Imponibile = esclusa ? D.TotaleMerceIvaEsclusa : D.TotaleMerce;
      else if (G.FlScontoPag == 0)
        G.Imponibile = esclusa ? D.ImpNettoIvaEsclusa[4] : D.ImpNetto[4];
      else
        G.Imponibile = esclusa ? D.ImpNettoIvaEsclusa[5] : D.ImpNetto[5];
      G.Provvigioni = ArrotondaValore(dec, G.Imponibile * G.Perc / 100);
      ++D.MaxProvv;
    }
  }
  // 26. Gift VAT borne by the seller.
  if (!Zero(-1, D.TotaleIvaOmaggi)) {
    // The account is appended after the revenue was balanced in step 23 and the countervalues were
    // made in step 24, so it disturbs neither and must set its own CValore. The amount is negative
    // because this VAT is a cost taken from revenue.
    if (D.MaxRicavi >= kMaxRicaviTotali) {
      SegnalaLimiteTotali(TLimiteTotali::Conti);
      return false;
    }
    TKRicavi_TotaliDocs& R = D.VRicavi[size_t(D.MaxRicavi)];
    R = TKRicavi_TotaliDocs{};
    R.Conto = IvaOmaggi;
    R.Importo = -D.TotaleIvaOmaggi;
    D.CVTotaleIvaOmaggi = ArrotondaValore(P.DecLire, D.TotaleIvaOmaggi * P.Cambio);
    R.CValore = -D.CVTotaleIvaOmaggi;
    ++D.MaxRicavi;
  }
  // 27. Non-deductible VAT.
  if (In(tipo, {11, 13, 21})) {
    long double X = 0;
    long double Y = 0;
    for (int i = 0; i < D.MaxIva; ++i) {
      TKIva_TotaliDocs& V = D.VIva[size_t(i)];
      if (Zero(-1, V.Indetraibilita)) continue;
      // Indetraibilita is a percentage: VAT of 220 at 40 leaves 88 non-deductible. If the entry's
      // taxable 1000 contains 50 of allotted expenses, 4.40 of that belongs to them and goes into
      // X, with its countervalue in Y.
      V.ImportoIvaInd = ArrotondaValore(dec, V.ImportoIva * V.Indetraibilita / 100);
      V.CValoreIvaInd =
          ArrotondaValore(P.DecLire, (MovimentoInDivisa ? V.CVIva : V.ImportoIva) * V.Indetraibilita / 100);
      if (!Zero(dec, D.VSpeseImp[size_t(i)])) {
        V.ImpSpeseIvaInd =
            ArrotondaValore(dec, Quota(V.ImportoIvaInd * D.VSpeseImp[size_t(i)], V.Imponibile + V.Omaggio));
        V.CVSpeseIvaInd =
            ArrotondaValore(P.DecLire, Quota(V.CValoreIvaInd * D.VSpeseImp[size_t(i)], V.Imponibile + V.Omaggio));
        X += V.ImpSpeseIvaInd;
        Y += V.CVSpeseIvaInd;
      }
    }
    auto indetraibile = [&](const QString& codice, long double spesa, long double& imp, long double& cv) {
      // Expenses with their own VAT code are not part of TotaleSpese and are skipped. The others
      // take X in proportion: of 4.40 on total expenses of 50, transport of 30 bears 2.64.
      if (!codice.isEmpty() || Zero(dec, spesa)) return;
      imp = ArrotondaValore(dec, Quota(X * spesa, D.TotaleSpese));
      cv = ArrotondaValore(P.DecLire, Quota(Y * spesa, D.TotaleSpese));
    };
    indetraibile(IdIvaSpeseTrasporto, P.SpeseTrasporto, D.SpeseTrasporto_IvaInd, D.CVSpeseTrasporto_IvaInd);
    indetraibile(IdIvaSpeseImballo, P.SpeseImballo, D.SpeseImballo_IvaInd, D.CVSpeseImballo_IvaInd);
    indetraibile(IdIvaSpeseVarie, P.SpeseVarie, D.SpeseVarie_IvaInd, D.CVSpeseVarie_IvaInd);
    indetraibile(IdIvaSpeseIncasso, P.SpeseIncasso, D.SpeseIncasso_IvaInd, D.CVSpeseIncasso_IvaInd);
  }
  // 28. The collection fee on the header being edited.
  if (tipo != 11 && tipo != 21 && modifica) {
    if (TXField* f = P.DST->FindField(QStringLiteral("SpeseIncasso"))) {
      // The tag is -90 only while the field is assigned; leaving the block restores it, even if
      // the assignment throws.
      TagTemporaneo tag(P.DST, -90);
      f->SetAsFloat(P.SpeseIncasso);
    }
  }
  // 29, 30. Withholding, split payment and reverse charge.
  CalcolaRitenutaVendite(P, D.MaxRate);
  if (In(tipo, {0, 1, 2, 11})) {
    TParamSplitPayment s;
    s.IdContoTp = P.IdClienteTp;
    s.IdConto = P.IdCliente;
    s.IdCausale = P.IdCausale;
    s.FlTipoDoc = P.FlTipoDoc;
    s.DataDocumento = P.DataDoc;
    if (IsCodiceSplitPayment(s)) CalcolaIvaSplitReverse(P, D.MaxRate);
  }
  // 31. Out-of-scope amounts as VAT entries.
  auto fuoriCampo = [&](const QString& codice, long double importo, long double cv) {
    // These amounts are already in the document total. Adding them to the VAT entries only now
    // keeps them out of the taxable total, the discounts and the allotment of expenses.
    const int i = VoceIva(codice);
    if (i < 0) return false;
    D.VIva[size_t(i)].Imponibile += importo;
    D.VIva[size_t(i)].CVImponibile += cv;
    return true;
  };
  if (D.SpeseArt15 != 0) {
    QString art15;
    LeggiContoFisso(QStringLiteral("IdIvaArt15"), P.IdCausaleCont, art15);
    if (art15.isEmpty()) LeggiCodiceIvaFisso(QStringLiteral("IdIvaArt15"), art15, dateFromDayNumber(P.DataRicerca));
    if (!fuoriCampo(art15, D.SpeseArt15, D.CVSpeseArt15)) return false;
  }
  if (D.BolloEsenzione != 0 && !fuoriCampo(D.IdIvaBolloEsenzione, D.BolloEsenzione, D.CVBolloEsenzione)) return false;
  return true;
}
