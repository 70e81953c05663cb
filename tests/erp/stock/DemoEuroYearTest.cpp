// The DEMO company keeps its amounts in euro from 2002: its stock values are
// never taken for lire.
#include "StockFixture.h"
#include "erp/base/Amounts.h"
#include "framework/controls/KFormati.h"

namespace {

class DemoEuroYearTest : public stocktest::StockTest {};

TEST_P(DemoEuroYearTest, UnloadPriceOfNineNutsForThirteen) {
  EXPECT_EQ(ApplConfig.EsercizioEURO, 2002);
  Exec(
      "INSERT INTO EsistenzeArt (IdProdotto, IdMagazzino, KLotto, Esercizio, VenditeQta, VenditeVal)"
      " VALUES ('DAD-M6', 1, 0, 2026, 9, 13)");
  const int dec = FormatiApplicazione().GetDecimali(fnPrezzoIT);
  EXPECT_EQ(ConfrontaValori(dec, mag->CalcolaPrezzoScarico(1, 0, 0, 0, 0, "DAD-M6", 0, true),
                            ArrotondaValore(dec, 13.0L / 9)),
            0);
}

TAVO_INSTANTIATE_BACKENDS(DemoEuroYearTest);

}  // namespace
