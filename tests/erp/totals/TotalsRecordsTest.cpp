// The records, bounds and header arithmetic of the totals engine, without a database.
#include "erp/base/Amounts.h"
#include "erp/base/CodiciDocumento.h"
#include "erp/totals/HeaderTables.h"
#include "erp/totals/TotalsRecords.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// Checks the parts of the totals engine that need no database: clearing the computed totals, the
// texts for an exceeded bound, the lookup of document types and the removal of header discounts
// from a labour figure. The tests call the functions directly on records they fill themselves and
// share no state.
TEST(TotalsRecords, ClearingLeavesNoTraceOfTheLastComputation) {
  auto d = std::make_unique<TKDati_TotaliDocs>();
  d->VIva[0].IdIva = "22";
  // Index 49 is the last of the 50 entries in use. Filling the far end of the lists shows that
  // clearing does not stop at the counters, which are much smaller.
  d->VIva[49].Imponibile = 10;
  d->VRicavi[199].Conto = "40010004";
  d->VCommesse[499].IdContoCCR = "CC1";
  d->VProvv[99].Perc = 5;
  d->VRate[79].Rata = 100;
  d->VRateSplit[79] = 22;
  d->VSpeseImp[49] = 3;
  d->TotaleMerce = 1000;
  d->TotaleStorniForfait = 4;
  d->IdIvaBolloEsenzione = "E15";
  d->MaxIva = 3;
  d->MaxRicavi = 2;
  d->MaxProvv = 1;
  d->MaxRate = 4;
  d->MaxCommesse = 5;
  d->FlDocEvaso = true;
  AzzeraDatiTotali(*d);
  // The counters add up to 15 before the call.
  EXPECT_EQ(d->MaxIva + d->MaxRicavi + d->MaxProvv + d->MaxRate + d->MaxCommesse, 0);
  EXPECT_FALSE(d->FlDocEvaso);
  EXPECT_TRUE(d->VIva[0].IdIva.isEmpty());
  EXPECT_EQ(d->VIva[49].Imponibile, 0);
  EXPECT_TRUE(d->VRicavi[199].Conto.isEmpty());
  EXPECT_TRUE(d->VCommesse[499].IdContoCCR.isEmpty());
  EXPECT_EQ(d->VProvv[99].Perc, 0);
  EXPECT_EQ(d->VRate[79].Rata, 0);
  EXPECT_EQ(d->VRateSplit[79], 0);
  EXPECT_EQ(d->VSpeseImp[49], 0);
  EXPECT_EQ(d->TotaleMerce, 0);
  EXPECT_EQ(d->TotaleStorniForfait, 0);
  EXPECT_TRUE(d->IdIvaBolloEsenzione.isEmpty());
  // One entry more than the engine uses.
  EXPECT_EQ(d->VIva.size(), 51u);
  EXPECT_EQ(d->VRicavi.size(), 201u);
  EXPECT_EQ(d->VCommesse.size(), 501u);
  EXPECT_EQ(d->VProvv.size(), 101u);
  EXPECT_EQ(d->VRate.size(), 81u);
}

TEST(TotalsRecords, OverflowTexts) {
  const QString rif = "Fattura FV-15 del 01/03/2026: ";
  const QString coda = ". I totali calcolati NON sono corretti. Contattare il servizio di assistenza";
  const std::pair<TLimiteTotali, QString> casi[] = {
      {TLimiteTotali::Righe, "4000 righe"},
      {TLimiteTotali::CodiciIva, "50 codici Iva"},
      {TLimiteTotali::Conti, "200 sottoconti di costo/ricavo"},
      {TLimiteTotali::Centri, "500 centri di costo/ricavo"},
      {TLimiteTotali::GruppiProvvigioni, "100 gruppi provvigioni"},
  };
  for (const auto& [limite, testo] : casi)
    EXPECT_EQ(MessaggioLimiteTotali(limite, rif),
              "Attenzione: il documento <" + rif + "> contiene più di " + testo + coda);
}

TEST(TotalsRecords, DocumentTypes) {
  ASSERT_NE(TrovaTipoDocTotali(tipodoc::kOrdineContoLavoro), nullptr);
  EXPECT_STREQ(TrovaTipoDocTotali(tipodoc::kOrdineContoLavoro)->ChiaveTesta, "KOrdTT");
  EXPECT_STREQ(TrovaTipoDocTotali(tipodoc::kVenditaDettaglio)->TabellaRighe, "VenditeDettR");
  EXPECT_STREQ(TrovaTipoDocTotali(tipodoc::kParcella)->TabellaTotali, "PAParcelleTot");
  // An unknown type answers a null pointer, so a caller has to check the result before using it.
  EXPECT_EQ(TrovaTipoDocTotali(tipodoc::kPackingList), nullptr);
  EXPECT_EQ(TrovaTipoDocTotali(102), nullptr);
  EXPECT_EQ(totals::PrefissoRifDocumento(3, 0), "");
}

// The header's labour figure is net of the header discounts.
TEST(TotalsRecords, LabourBeforeTheHeaderDiscounts) {
  struct Caso {
    long double totale, sconto1, sconto2, scontoPag;
    long double atteso;
    const char* perche;
  };
  // Discounts are negative percentages and are divided out one after the other: 81 / 0.9 / 0.9 =
  // 100, and 98 / 0.98 = 100. A discount of 100 % would mean dividing by 0 and answers 0 instead.
  // 0.004 rounds to 0 at two decimals, so the 90 stays as it is.
  const Caso casi[] = {
      {90, -10, 0, 0, 100.00L, "one discount of 10 %"},
      {90.123L, 0, 0, 0, 90.123L, "no discount: unrounded"},
      {81, -10, -10, 0, 100.00L, "compounded"},
      {98, 0, 0, -2, 100.00L, "payment discount"},
      {90, -100, 0, 0, 0, "a discount of 100 % leaves nothing"},
      {90, 0.004L, 0, 0, 90, "below a cent is no discount"},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.perche);
    TXParam_TotaliDocs p;
    p.DecDivisa = 2;
    p.Sconto1 = c.sconto1;
    p.Sconto2 = c.sconto2;
    p.ScontoPag = c.scontoPag;
    // Compares at six decimals, where 0 means equal, so the noise of the divisions does not
    // matter.
    EXPECT_EQ(ConfrontaValori(6, totals::LabourBeforeDiscounts(c.totale, p), c.atteso), 0)
        << double(totals::LabourBeforeDiscounts(c.totale, p));
  }
}

}  // namespace
