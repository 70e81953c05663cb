// The VAT-inclusive documents' entries and the split of the VAT that the
// customer pays apart (split payment) or that is due by reverse charge.

#include <algorithm>
#include <cmath>

#include "erp/base/Amounts.h"
#include "erp/base/Instalments.h"
#include "erp/totals/CalcoloTotaliDocs.h"

namespace {

bool Diverso(int dec, long double a, long double b) { return ConfrontaValori(dec, a, b) != 0; }

}  // namespace

// ---------------------------------------------------------------- VAT-inclusive documents

void TDMICalcoloTotaliDocs::ScorporaIvaDocumento(TXParam_TotaliDocs& P) {
  TKDati_TotaliDocs& D = CDati;
  const bool divisa = MovimentoInDivisa && P.Cambio != 0;
  // A split in the accounting currency's decimals: in another currency the
  // amount goes through the exchange both ways, each part rounded.
  auto scorpora = [&](long double importo, long double aliquota, long double& imponibile, long double& imposta) {
    if (!divisa) {
      ScorporoIva(P.DecLire, imponibile, imposta, importo, aliquota);
      return;
    }
    long double t = 0;
    long double v = 0;
    ScorporoIva(P.DecLire, t, v, ArrotondaValore(P.DecLire, importo * P.Cambio), aliquota);
    imponibile = ArrotondaValore(P.DecDivisa, t / P.Cambio);
    imposta = ArrotondaValore(P.DecDivisa, v / P.Cambio);
  };

  // 1. The expense shares join the entries that have goods or gifts.
  for (int i = 0; i < D.MaxIva; ++i) {
    TKIva_TotaliDocs& V = D.VIva[size_t(i)];
    if (Diverso(P.DecDivisa, V.Imponibile, 0) || Diverso(P.DecDivisa, V.Omaggio, 0))
      V.Imponibile += D.VSpeseImp[size_t(i)];
  }
  // 2. VAT out of every entry.
  long double R = 0;
  for (int i = 0; i < D.MaxIva; ++i) {
    TKIva_TotaliDocs& V = D.VIva[size_t(i)];
    long double& quota = D.VSpeseImp[size_t(i)];
    if (!Diverso(P.DecDivisa, V.Imponibile, 0) && !Diverso(P.DecDivisa, V.Omaggio, 0) &&
        !Diverso(P.DecDivisa, quota, 0) && !Diverso(P.DecDivisa, V.ImportoSpese, 0))
      continue;
    V.Imponibile += V.ImportoSpese;
    if (V.AliquotaScorporo != 0) {
      const long double H = V.Imponibile + V.Omaggio;
      long double imposta = 0;
      scorpora(V.Imponibile, V.AliquotaScorporo, V.Imponibile, V.ImportoIva);
      // Gifts at the plain rate, also under a ventilation rate.
      scorpora(V.Omaggio, V.Aliquota, V.Omaggio, imposta);
      V.ImportoIva += imposta;
      if (divisa && Diverso(P.DecDivisa, V.Imponibile + V.ImportoIva + V.Omaggio, H))
        V.Imponibile = H - V.ImportoIva - V.Omaggio;
      scorpora(quota, V.Aliquota, quota, imposta);
    }
    R += V.Imponibile - ImponibileScorporato(V.IdIva, P.DecDivisa, V.ImportoSpese);
  }
  // Revenue and cost centres follow the taxable amounts.
  long double somma = 0;
  long double ricavi = 0;
  for (int i = 0; i < D.MaxIva; ++i) somma += D.VIva[size_t(i)].Imponibile;
  for (int i = 0; i < D.MaxRicavi; ++i) ricavi += D.VRicavi[size_t(i)].Importo;
  const long double diff = ArrotondaValore(P.DecDivisa, somma - ricavi);
  if (D.MaxRicavi > 0 && Diverso(P.DecDivisa, diff, 0)) {
    TKRicavi_TotaliDocs& ric = D.VRicavi[0];
    ric.Importo += diff;
    for (int i = 0; i < D.MaxCommesse; ++i) {
      TKCommesse_TotaliDocs& C = D.VCommesse[size_t(i)];
      if (C.IdConto == ric.Conto && C.Importo > std::fabs(diff)) {
        C.Importo += diff;
        break;
      }
    }
  }
  // 3. Net expenses: the goods after the header discounts come off; when the
  // discounts ran on the VAT-inclusive amounts that is their net-of-VAT value.
  R -= P.CalcolaScontoSuImportoLordo ? D.ImpNettoIvaEsclusa[5] : D.ImpNetto[5];

  auto netto = [&](const QString& codice, long double importo) {
    return ImponibileScorporato(codice, P.DecDivisa, importo);
  };
  if (Diverso(P.DecDivisa, D.TotaleSpese, 0)) {
    // 4. The expenses without a code of their own take the ratio.
    const long double rapporto = R * 100 / D.TotaleSpese;
    auto spesa = [&](const QString& codice, long double importo) {
      return codice.isEmpty() ? ArrotondaValore(P.DecDivisa, importo * rapporto / 100) : netto(codice, importo);
    };
    D.SpeseTrasporto = spesa(IdIvaSpeseTrasporto, P.SpeseTrasporto);
    D.SpeseImballo = spesa(IdIvaSpeseImballo, P.SpeseImballo);
    D.SpeseVarie = spesa(IdIvaSpeseVarie, P.SpeseVarie);
    D.SpeseIncasso = spesa(IdIvaSpeseIncasso, D.SpeseIncasso);
    D.SpeseIncassoNR = netto(IdIvaSpeseIncasso, D.SpeseIncassoNR);
    D.SpeseVarie += D.SpeseIncasso;
    D.TotaleSpese = D.SpeseTrasporto + D.SpeseImballo + D.SpeseVarie;
    const long double d = ArrotondaValore(P.DecDivisa, R - D.TotaleSpese);
    if (Diverso(P.DecDivisa, d, 0)) {
      if (D.SpeseTrasporto != 0)
        D.SpeseTrasporto += d;
      else if (D.SpeseImballo != 0)
        D.SpeseImballo += d;
      else
        D.SpeseVarie += d;
      D.TotaleSpese += d;
    }
  } else {
    // 5. No expenses to allot: each at its own code.
    D.SpeseTrasporto = netto(IdIvaSpeseTrasporto, P.SpeseTrasporto);
    D.SpeseImballo = netto(IdIvaSpeseImballo, P.SpeseImballo);
    D.SpeseVarie = netto(IdIvaSpeseVarie, P.SpeseVarie);
    D.SpeseIncasso = netto(IdIvaSpeseIncasso, D.SpeseIncasso);
    D.SpeseIncassoNR = netto(IdIvaSpeseIncasso, D.SpeseIncassoNR);
    D.SpeseVarie += D.SpeseIncasso;
  }
}

// ---------------------------------------------------------------- split payment and reverse charge

void TDMICalcoloTotaliDocs::CalcolaIvaSplitReverse(const TXParam_TotaliDocs& P, int NumRate) {
  TKDati_TotaliDocs& D = CDati;
  const bool rc = P.FlFattCEE == 2;
  D.TotaleIvaSplit = rc ? D.TotaleIvaRC : D.TotaleIva;
  // The countervalue of what is split: under reverse charge its VAT is
  // already inside TotaleIva, so only the reverse-charge countervalue.
  if (MovimentoInDivisa)
    D.CVTotaleIvaSplit = rc ? D.CVTotaleIvaRC : D.CVTotaleIva;
  else
    D.CVTotaleIvaSplit = D.TotaleIvaSplit;
  D.VRateSplit.fill(0);
  D.VRateSplitCV.fill(0);
  if (!Diverso(P.DecDivisa, D.TotaleIvaSplit, 0)) return;
  const int n = std::clamp(NumRate, 0, kMaxRateTotali);
  TPercentualiRate perc{};
  std::copy(VTPerc.begin(), VTPerc.begin() + std::min<size_t>(perc.size(), VTPerc.size()), perc.begin());
  TImportiRate importi{};
  RipartisciImportoRate(n, 0, P.DecDivisa, D.TotaleIvaSplit, 0, perc, importi);
  for (int i = 0; i < n && size_t(i) < importi.size(); ++i) D.VRateSplit[size_t(i)] = importi[size_t(i)];
  importi = {};
  RipartisciImportoRate(n, 0, P.DecLire, D.CVTotaleIvaSplit, 0, perc, importi);
  for (int i = 0; i < n && size_t(i) < importi.size(); ++i) D.VRateSplitCV[size_t(i)] = importi[size_t(i)];
}
