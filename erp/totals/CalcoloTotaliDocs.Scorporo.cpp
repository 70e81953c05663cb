// The VAT-inclusive documents' entries and the split of the VAT that the
// customer pays apart (split payment) or that is due by reverse charge.

#include <algorithm>
#include <cmath>

#include "erp/base/Amounts.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/Instalments.h"
#include "erp/base/SqlRowReader.h"
#include "erp/totals/CalcoloTotaliDocs.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XFields.h"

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

// ---------------------------------------------------------------- withholding tax on sales

void TDMICalcoloTotaliDocs::CalcolaRitenutaVendite(const TXParam_TotaliDocs& P, int NumRate) {
  TKDati_TotaliDocs& D = CDati;
  const int dec = P.DecDivisa;
  // 1. The rows under withholding through the configured header discounts,
  // then the payment discount, each on the result of the one before.
  // The parameters' discounts already carry FlTipoSconti's sign.
  const long double sconti[] = {P.Sconto1, P.Sconto2, P.Sconto3, P.Sconto4, P.Sconto5};
  long double B = D.TotaleRigheRDA;
  const int numSconti = XZT4Config ? std::clamp(int(XZT4Config->BBAS01()->FlNumScontiT()), 0, 5) : 5;
  for (int k = 0; k < numSconti; ++k) B += B * sconti[k] / 100;
  B += B * P.ScontoPag / 100;
  B = ArrotondaValore(FormatiApplicazione().GetDecimali(fnValoreES), B);
  D.TotaleRigheRDA = B;

  // 2. Parameters of the two parts.
  struct Parametri {
    long double S = 0, A = 0, M = 0;
    int K = 0;
    DayNumber Data = 0;
  };
  Parametri p1, p2;
  const QDate dd = dateFromDayNumber(P.DataDoc);
  p1.Data = p2.Data = dayNumberFromDate(QDate(dd.isValid() ? dd.year() : 1900, 1, 1));
  auto leggi = [&](int tipo, Parametri& par) {
    // The base module answers unless a hook replaces it.
    if (const auto& f = CalcoloTotaliDocsHooks().RDAAttivaLeggiParametri) {
      if (!f(tipo, P.DataDoc, par.S, par.A, par.M, par.K, par.Data)) par.S = par.A = par.M = 0;
    } else if (DMIBbas) {
      DMIBbas->RDAAttivaLeggiParametri(P.DataDoc, tipo, par.S, par.A, par.M, par.K, par.Data);
    }
    par.S /= 100;
    par.A /= 100;
  };
  if (P.FlTipoRdA == 0) {
    leggi(1, p1);
    leggi(2, p2);
  } else {
    leggi(P.FlTipoRdA, p1);
    p2.S = p2.A = 0;
  }

  // 3. A credit note follows the bases stored with the invoice it refers to.
  int KFatturaRif = 0;
  long double F = 0, R1 = 0, R2 = 0;
  if (P.FlNotaCredito && P.DST)
    if (TXField* f = P.DST->FindField(QStringLiteral("KFatturaRif"))) KFatturaRif = int(f->AsFloat());
  if (P.FlNotaCredito && KFatturaRif != 0) {
    const auto r = sqlrows::FirstRowValues(
        Database(),
        QStringLiteral("SELECT TI.Importo1, T1.Importo1, T2.Importo1 FROM FattureCliTeste TF "
                       "INNER JOIN FattureCliTot TI ON TI.KFattCliT = TF.KFattCliT AND TI.TipoRecord = 'TII' AND "
                       "TI.Progressivo = 1 "
                       "LEFT OUTER JOIN FattureCliTot T1 ON T1.KFattCliT = TF.KFattCliT AND T1.TipoRecord = 'TDN' "
                       "AND T1.Progressivo = 2 "
                       "LEFT OUTER JOIN FattureCliTot T2 ON T2.KFattCliT = TF.KFattCliT AND T2.TipoRecord = 'TDN' "
                       "AND T2.Progressivo = 3 "
                       "WHERE TF.KFattCliT = :KFattCliT"),
        {{QStringLiteral("KFattCliT"), KFatturaRif}});
    if (r && r->size() >= 3) {
      F = sqlrows::AmountOf(r->at(0));
      R1 = sqlrows::AmountOf(r->at(1));
      R2 = sqlrows::AmountOf(r->at(2));
    }
  }
  auto daFatturaRif = [&](long double& imponibile, long double base) {
    if (KFatturaRif == 0 || !Diverso(dec, imponibile, 0)) return;
    long double q = Diverso(dec, F, 0) ? D.TotaleImponibile / F : 1;
    if (ConfrontaValori(6, q, 1) > 0) q = 1;
    imponibile = ArrotondaValore(dec, q * base);
  };
  auto parte = [&](int tipo, const Parametri& par, long double& imponibile, long double& ritenuta, long double base) {
    imponibile = ArrotondaValore(dec, B * par.S);
    if (P.FlTipoDocumento == 1 && Diverso(dec, par.M, 0)) {
      if (P.FlNotaCredito)
        daFatturaRif(imponibile, base);
      else if (const auto& f = CalcoloTotaliDocsHooks().RDACalcolaImponibile)
        f(tipo, dec, par.Data, P.FlTipoRdA, P.FlSoggettoRDA, imponibile, P.DST, par.K, par.M);
      else if (DMIBbas)
        DMIBbas->RDACalcolaImponibile(tipo, par.M, dec, par.K, P.DST, imponibile, P.FlSoggettoRDA, P.FlTipoRdA,
                                      par.Data);
    }
    ritenuta = ArrotondaValore(dec, imponibile * par.A);
  };
  // 4. Base part.
  D.TotaleImponibileRDABase = D.TotaleRdaBase = 0;
  if (P.FlSoggettoRDA == 1 || P.FlSoggettoRDA == 2 || (P.FlSoggettoRDA != 0 && P.FlTipoRdA != 0))
    parte(1, p1, D.TotaleImponibileRDABase, D.TotaleRdaBase, R1);
  // 5. Additional part.
  D.TotaleImponibileRDAAgg = D.TotaleRdaAgg = 0;
  if ((P.FlSoggettoRDA == 1 || P.FlSoggettoRDA == 3) && P.FlTipoRdA == 0)
    parte(2, p2, D.TotaleImponibileRDAAgg, D.TotaleRdaAgg, R2);
  // 6, 7.
  D.TotaleImponibileRDA = D.TotaleImponibileRDABase + D.TotaleImponibileRDAAgg;
  D.TotaleRda = D.TotaleRdaBase + D.TotaleRdaAgg;
  D.VRateRDA.fill(0);
  const int n = std::clamp(NumRate, 0, kMaxRateTotali);
  TPercentualiRate perc{};
  std::copy(VTPerc.begin(), VTPerc.begin() + std::min<size_t>(perc.size(), VTPerc.size()), perc.begin());
  TImportiRate importi{};
  RipartisciImportoRate(n, 0, dec, D.TotaleRda, 0, perc, importi);
  for (int i = 0; i < n && size_t(i) < importi.size(); ++i) D.VRateRDA[size_t(i)] = importi[size_t(i)];
}
