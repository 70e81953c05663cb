// Valuation prices: the load price of the company procedure, the average
// cost, the stock price of a document row, unload prices and the valuation
// of production loads.
#include "LedgerFixture.h"
#include "erp/base/Amounts.h"
#include "erp/base/BusinessRecords.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDBClient.h"

namespace {

using stocktest::Day;

// Stock levels, batch balances and options are written by SQL, and the prices that mag works out
// from them are compared with figures computed by hand. Most tests run a table of cases through
// one call and compare with ConfrontaValori, which answers 0 when two values agree to the given
// number of decimals. Livello and Opzione have to run before the call that should see them, and
// rows written early in a test stay in force for its later checks. Some settings are globals that
// outlive a test, so whoever changes them has to put them back.
class StockPricesTest : public stocktest::LedgerTest {
 protected:
  void TearDown() override {
    // The average cost test sets this global for its cases. Resetting it here works even if that
    // test stops halfway, so no later test inherits the value.
    FlRimInizCarico = false;
    LedgerTest::TearDown();
  }
  // Adds one stock level row. The two lists are pasted into the statement side by side, so columns
  // and values must match in number and order, and text or dates must come already quoted.
  void Livello(const QString& prodotto, int magazzino, int esercizio, const QString& colonne, const QString& valori) {
    Exec(QStringLiteral(
             "INSERT INTO EsistenzeArt (IdProdotto, IdMagazzino, KLotto, Esercizio, %1) VALUES ('%2', %3, 0, %4, %5)")
             .arg(colonne, prodotto)
             .arg(magazzino)
             .arg(esercizio)
             .arg(valori));
  }
  // Inizializza runs first because it sets defaults, FlValoriPrec among them, and would overwrite
  // what is assigned after it. No warehouse is chosen, so a test that wants a single one sets
  // IdMagazzino itself.
  static TXParamCalcoloPrezzoCarico Param(int tipo, int esercizio, bool valoriPrec, DayNumber data = 0) {
    TXParamCalcoloPrezzoCarico p;
    p.Inizializza();
    p.IdProdotto = "DAD-M6";
    p.TipoPrezzo = tipo;
    p.Esercizio = esercizio;
    p.FlValoriPrec = valoriPrec;
    p.DataTest = data;
    return p;
  }
};

TEST_P(StockPricesTest, LoadPriceFromTheProcedure) {
  const QString cols = "AcquistiQta, AcquistiVal, RIQuantita, RIValore, PrezzoUltCar, DataUltCarico";
  // 2023 loaded 10 pieces for 25, a cost of 2.5. The 2025 row has a last price but no loaded
  // quantity, which keeps the average and the last price apart. Warehouse 9 is dear on purpose:
  // its 10 pieces for 1000 show whether it was counted.
  Livello("DAD-M6", 1, 2023, cols, "10, 25, 0, 0, 2.5, '2023-05-01 00:00:00.000'");
  Livello("DAD-M6", 1, 2025, cols, "0, 0, 0, 0, 2.8, '2025-11-01 00:00:00.000'");
  Livello("DAD-M6", 1, 2026, cols, "4, 12, 6, 6, 3.5, '2026-03-01 00:00:00.000'");
  Livello("DAD-M6", 9, 2026, cols, "10, 1000, 0, 0, 0, NULL");
  // The first case is 1018 / 20 = 50.9. No row exists for 2024, yet it finds the 2.5 of 2023
  // without being asked for earlier years, while 2025 gives 0 until it is. The last price needs a
  // load on or before DataTest: 1 February 2026 comes before the load of 1 March, so the answer is
  // the 2.8 of 2025, or 0 when the search is held to the year.
  const struct {
    const char* name;
    TXParamCalcoloPrezzoCarico p;
    long double expected;
  } cases[] = {
      {"average cost of the year, opening stock included", Param(1, 2026, false), (12.0L + 6 + 1000) / (4 + 6 + 10)},
      {"a closed year reads earlier years", Param(1, 2024, false), 2.5L},
      {"an open year without loads", Param(1, 2025, false), 0},
      {"an open year, earlier years asked", Param(1, 2025, true), 2.5L},
      {"last load price", Param(2, 2026, false, Day(2026, 6, 1)), 3.5L},
      {"last load price on its day", Param(2, 2026, false, Day(2026, 3, 1)), 3.5L},
      {"last load before the date, earlier years", Param(2, 2026, true, Day(2026, 2, 1)), 2.8L},
      {"last load before the date, this year only", Param(2, 2026, false, Day(2026, 2, 1)), 0},
      {"another kind", Param(3, 2026, true), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConfrontaValori(6, mag->CalcoloPrezzoCarico(c.p), c.expected), 0)
        << c.name << ": " << double(mag->CalcoloPrezzoCarico(c.p));
  }
  auto one = Param(1, 2026, false);
  // Warehouse 1 alone: (12 + 6) / (4 + 6) = 1.8.
  one.IdMagazzino = 1;
  EXPECT_EQ(ConfrontaValori(6, mag->CalcoloPrezzoCarico(one), 1.8L), 0);
  EXPECT_EQ(mag->CalcoloDataPrezzoCarico(Param(2, 2026, false, Day(2026, 6, 1))), Day(2026, 3, 1));
  // The date is found in 2025 although earlier years weren't asked for. With the same parameters
  // the price above is 0, so date and price don't follow the same rule.
  EXPECT_EQ(mag->CalcoloDataPrezzoCarico(Param(2, 2026, false, Day(2026, 2, 1))), Day(2025, 11, 1));
  EXPECT_EQ(mag->CalcoloDataPrezzoCarico(Param(1, 2026, false)), Day(2026, 6, 15));  // the working date
  // The opening causal that also loads leaves the opening stock out.
  Exec("UPDATE CausaliMagaz SET FlAcquistiQta = 1 WHERE IdCausale = 'RI'");
  EXPECT_EQ(ConfrontaValori(6, mag->CalcoloPrezzoCarico(one), 3), 0);
  EXPECT_TRUE(Titles().isEmpty());

  TXParamCalcoloPrezzoCarico p;
  p.Inizializza();
  EXPECT_TRUE(p.FlValoriPrec);
  EXPECT_TRUE(p.FlEuro);
  Opzione("BMAG", "01", "FlEsclRicercaPrezzi=1");
  // The same record is initialised again to show that the option is read at this moment: the true
  // left by the first call becomes false.
  p.Inizializza();
  EXPECT_FALSE(p.FlValoriPrec);
}

// With the average cost kept per batch, a batch is priced from its own
// balances; without the option, or without a batch, from the stock levels.
TEST_P(StockPricesTest, LoadPriceOfABatch) {
  const QString cols = "AcquistiQta, AcquistiVal, PrezzoUltCar, DataUltCarico";
  // 60 / 10 gives 6, a figure that no batch below yields, so a result of 6 proves that the price
  // came from the stock levels.
  Livello("DAD-M6", 1, 2026, cols, "10, 60, 6, '2026-03-01 00:00:00.000'");
  // Writes one batch balance for warehouse 1. The values follow the order of the columns from
  // Esistenza to DataUltCarico. The batch comes first in the parameters, but the statement lists
  // the variant first.
  const auto saldo = [&](const char* lotto, const char* variante, int esercizio, const char* valori) {
    Exec(QStringLiteral("INSERT INTO LottiSaldi (Esercizio, IdMagazzino, IdProdotto, Variante, Gruppo, IdLotto,"
                        " IdDimensioneD, Esistenza, RIQta, RIValore, QtaCarico, ProgrCaricoVal, PrezzoUltCarico,"
                        " DataUltCarico) VALUES (%1, 1, 'DAD-M6', '%2', '', '%3', '', %4)")
             .arg(esercizio)
             .arg(QLatin1String(variante), QLatin1String(lotto), QLatin1String(valori)));
  };
  saldo("A", "", 2026, "4, 0, 0, 4, 20, 5.5, '2026-02-01 00:00:00.000'");
  saldo("B", "", 2026, "6, 2, 12, 4, 30, 7.5, '2026-04-01 00:00:00.000'");
  saldo("B", "V1", 2026, "6, 0, 0, 6, 60, 10, '2026-05-01 00:00:00.000'");
  saldo("C", "", 2025, "3, 0, 0, 3, 9, 3, '2025-11-01 00:00:00.000'");
  // The test date, 1 June 2026, lies after every load written above, so the date rules out none of
  // them.
  const auto lotto = [](int tipo, const char* l, const char* v = "", bool prec = false) {
    auto p = Param(tipo, 2026, prec, Day(2026, 6, 1));
    p.IdLotto = QString::fromLatin1(l);
    p.IdVariante = QString::fromLatin1(v);
    return p;
  };
  Opzione("SLOT", "01", "FlGesCMULot=1");
  // B without a variant adds up its two rows: (12 + 30 + 60) / (2 + 4 + 6) = 8.5. Its last price
  // is the 10 loaded on 1 May for V1, not the 7.5 of 1 April. C has a balance in 2025 alone, so it
  // gives 0, or 9 / 3 = 3 once earlier years are asked for.
  const struct {
    const char* name;
    TXParamCalcoloPrezzoCarico p;
    long double expected;
  } cases[] = {
      {"a batch's average cost", lotto(1, "A"), 5},
      {"over its variants, opening stock included", lotto(1, "B"), (12.0L + 30 + 60) / (2 + 4 + 6)},
      {"of one variant", lotto(1, "B", "V1"), 10},
      {"a batch's last load price", lotto(2, "B"), 10},
      {"a batch without loads this year", lotto(1, "C"), 0},
      {"earlier years asked", lotto(1, "C", "", true), 3},
      {"no batch: the stock levels", lotto(1, ""), 6},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConfrontaValori(6, mag->CalcoloPrezzoCarico(c.p), c.expected), 0)
        << c.name << ": " << double(mag->CalcoloPrezzoCarico(c.p));
  }
  // 1 February is the batch's own load; the stock level would have answered 1 March.
  EXPECT_EQ(mag->CalcoloDataPrezzoCarico(lotto(2, "A")), Day(2026, 2, 1));
  Opzione("SLOT", "01", "FlGesCMULot=0");
  // The same request that gave 5 now gives 6, since the batch is ignored with the option off.
  EXPECT_EQ(ConfrontaValori(6, mag->CalcoloPrezzoCarico(lotto(1, "A")), 6), 0);
  EXPECT_TRUE(Titles().isEmpty());
}

TEST_P(StockPricesTest, AverageCost) {
  const struct {
    bool riCarico;
    // Quantity and value alternate for two kinds of loads and then for the opening stock at 4 and
    // 5; the last two are quantities without a value. The first case is (50 + 100) / (10 + 5) =
    // 10, and with riCarico the opening stock drops out: 50 / 10 = 5. The last is (40 + 30) / (4 +
    // 2 + 3 + 1) = 7. A divisor of 0 gives 0.
    long double v[8];
    long double expected;
  } cases[] = {
      {false, {10, 50, 0, 0, 5, 100, 0, 0}, 10}, {true, {10, 50, 0, 0, 5, 100, 0, 0}, 5},
      {true, {0, 0, 0, 0, 5, 100, 0, 0}, 0},     {false, {0, 0, 0, 0, 0, 0, 0, 0}, 0},
      {false, {4, 40, 2, 30, 0, 0, 3, 1}, 7},  // loads without value only enlarge the divisor
  };
  for (const auto& c : cases) {
    FlRimInizCarico = c.riCarico;
    const auto& v = c.v;
    EXPECT_EQ(ConfrontaValori(6, mag->CalcolaPrezzoMedio(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]), c.expected),
              0)
        << double(c.expected);
  }
}

TEST_P(StockPricesTest, StockPriceOfADocumentRow) {
  // AppendRecord fills the fields by position, so the order in which they are defined here and for
  // the row must match the value lists in the loop.
  auto testa = std::make_unique<TXCustomClientDataSet>();
  testa->FieldDefs().Add("IdDivisa", ftWideString, 3);
  testa->FieldDefs().Add("Cambio", ftFloat);
  testa->FieldDefs().Add("DataCambio", ftDateTime);
  for (const char* n : {"Sconto1", "Sconto2", "Sconto3", "Sconto4", "Sconto5", "ScontoPagamento"})
    testa->FieldDefs().Add(n, ftFloat);
  testa->CreateDataSet();
  auto rigo = std::make_unique<TXCustomClientDataSet>();
  rigo->FieldDefs().Add("IdProdotto", ftWideString, 20);
  rigo->FieldDefs().Add("IdIva", ftWideString, 4);
  for (const char* n : {"Prezzo", "Quantita", "Sconto1", "Sconto2", "Sconto3", "Sconto4", "Sconto5", "FattConvProd"})
    rigo->FieldDefs().Add(n, ftFloat);
  rigo->CreateDataSet();
  // The price format of the application decides how many decimals count, both for rounding the
  // expected values and for comparing.
  const int decPrezzo = FormatiApplicazione().GetDecimali(fnPrezzoIT);
  // Row discounts 10 and 5 of three counted, header discount 2 of two counted (the third is not), payment 1.
  const long double netto = 100.0L * 0.90L * 0.95L * 0.98L * 0.99L;
  // A factor of 0 leaves the price as it is, while 100 divides it. VAT code 22 takes the net price
  // down to 82.9521 / 1.22 = 67.9935. The dollar price is divided by the rate of 1.1 unless the
  // caller asks for the document's currency.
  const struct {
    const char* name;
    const char* divisa;
    long double cambio;
    long double fattore;
    bool scorporo, inDivisa;
    long double expected;
  } cases[] = {
      {"discounts", "EUR", 1, 0, false, false, netto},
      {"per primary unit", "EUR", 1, 100, false, false, ArrotondaValore(decPrezzo, netto / 100)},
      {"VAT taken out", "EUR", 1, 0, true, false, 67.9935L},
      {"foreign currency converted", "USD", 1.1L, 0, false, false, ArrotondaValore(decPrezzo, netto / 1.1L)},
      {"foreign currency kept", "USD", 1.1L, 0, false, true, 82.9521L},
      {"unknown currency", "XXX", 1, 0, false, false, 0},
  };
  for (const auto& c : cases) {
    testa->EmptyDataSet();
    testa->AppendRecord({c.divisa, double(c.cambio), QDateTime(QDate(2026, 6, 1), QTime()), 2, 0, 50, 0, 0, 1});
    rigo->EmptyDataSet();
    rigo->AppendRecord({"DAD-M6", "22", 100, 10, 10, 5, 0, 0, 0, double(c.fattore)});
    // Cleared for every case, so the message checked after the loop is that of the last one. The
    // unknown currency has to stay at the end of the table.
    presenter->Clear();
    EXPECT_EQ(ConfrontaValori(decPrezzo,
                              mag->CalcoloPrezzoMovMagazzino(testa.get(), rigo.get(), "NR", c.scorporo, c.inDivisa),
                              c.expected),
              0)
        << c.name << ": "
        << double(mag->CalcoloPrezzoMovMagazzino(testa.get(), rigo.get(), "NR", c.scorporo, c.inDivisa));
  }
  EXPECT_EQ(Shown().value(0), "Divisa <XXX> non definita");

  // A product priced by measures takes the gross amount per quantity.
  Exec("UPDATE Articoli SET IdSettore = 'S1', FlTipoGestionePrezzo = 1 WHERE IdProdotto = 'CAV-3G15'");
  // The row has no Prezzo field at all, because this kind of product is priced from its amount:
  // 250 / 4 = 62.5, less 10 per cent, is 56.25.
  auto misure = std::make_unique<TXCustomClientDataSet>();
  misure->FieldDefs().Add("IdProdotto", ftWideString, 20);
  misure->FieldDefs().Add("ImportoLordo", ftFloat);
  misure->FieldDefs().Add("Quantita", ftFloat);
  misure->FieldDefs().Add("Sconto1", ftFloat);
  misure->CreateDataSet();
  misure->AppendRecord({"CAV-3G15", 250, 4, 10});
  testa->EmptyDataSet();
  testa->AppendRecord({"EUR", 1, QVariant(), 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(ConfrontaValori(4, mag->CalcoloPrezzoMovMagazzino(testa.get(), misure.get(), "", false, true), 56.25L), 0);
}

TEST_P(StockPricesTest, UnloadPrices) {
  // The company keeps its amounts in euro from 2002 (the values are not lire).
  const int euro = ApplConfig.EsercizioEURO;
  ApplConfig.EsercizioEURO = 2002;
  const QString cols = "VenditeQta, VenditeVal, ResiCliQta, ResiCliVal, PrezzoScarico, DataUltScaric";
  // Returns are taken off the sales: 8 pieces for 80 in 2026. With the 5 for 40 of 2025 the
  // average over both years is 120 / 13.
  Livello("DAD-M6", 1, 2026, cols, "10, 100, 2, 20, 11, '2026-04-01 00:00:00.000'");
  Livello("DAD-M6", 9, 2026, cols, "100, 100000, 0, 0, 999, '2026-05-01 00:00:00.000'");  // not an ordinary warehouse
  Livello("DAD-M6", 1, 2025, cols, "5, 40, 0, 0, 8, '2025-12-01 00:00:00.000'");
  // Sales and returns are equal here, so the net quantity is 0; the price must come out as 0 and
  // not as a division by it.
  Livello("VIT-M6X20", 1, 2026, cols, "3, 30, 3, 30, 10, '2026-04-01 00:00:00.000'");
  // A bound of 0 leaves that end of the year or warehouse range open. The last sale counts on its
  // own day too; asked for 1 March 2026, the sale of 1 April is still to come, so the answer is
  // the 8 of 2025.
  const struct {
    const char* name;
    int tipo, esDa, esA, magDa, magA;
    const char* prodotto;
    DayNumber data;
    long double expected;
  } cases[] = {
      {"average over every year", 1, 0, 0, 0, 0, "DAD-M6", 0, 120.0L / 13},
      {"average of one year", 1, 2026, 2026, 0, 0, "DAD-M6", 0, 10},
      {"average of the earlier years", 1, 0, 2025, 0, 0, "DAD-M6", 0, 8},
      {"warehouses out of the range", 1, 0, 0, 2, 8, "DAD-M6", 0, 0},
      {"sales and returns cancel out", 1, 0, 0, 0, 0, "VIT-M6X20", 0, 0},
      {"last sale", 2, 0, 2026, 0, 0, "DAD-M6", Day(2026, 6, 1), 11},
      {"last sale on its day", 2, 0, 2026, 0, 0, "DAD-M6", Day(2026, 4, 1), 11},
      {"last sale before the date", 2, 0, 2026, 0, 0, "DAD-M6", Day(2026, 3, 1), 8},
      {"last sale up to a year", 2, 0, 2025, 0, 0, "DAD-M6", Day(2026, 6, 1), 8},
      {"no sale", 2, 0, 2026, 0, 0, "TRP-18V", Day(2026, 6, 1), 0},
      {"another kind", 3, 0, 0, 0, 0, "DAD-M6", Day(2026, 6, 1), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        ConfrontaValori(6, mag->CalcolaPrezzoScarico(c.tipo, c.esDa, c.esA, c.magDa, c.magA, c.prodotto, c.data, true),
                        c.expected),
        0)
        << c.name;
  }
  // Kind 2 gives the date of the last sale, or 0 when there is none. Kind 1 is an average without
  // a date of its own and gives the working date.
  EXPECT_EQ(mag->CalcoloDataPrezzoScarico("", "", "DAD-M6", "", Day(2026, 6, 1), 2, 2026), Day(2026, 4, 1));
  EXPECT_EQ(mag->CalcoloDataPrezzoScarico("", "", "DAD-M6", "", Day(2026, 6, 1), 1, 2026), Day(2026, 6, 15));
  EXPECT_EQ(mag->CalcoloDataPrezzoScarico("", "", "TRP-18V", "", Day(2026, 6, 1), 2, 2026), 0);
  EXPECT_TRUE(Titles().isEmpty());
  // Years before the euro are converted from lire.
  Livello("DAD-M6", 1, 2001, cols, "0, 0, 0, 0, 19362.7, '2001-12-01 00:00:00.000'");
  EXPECT_EQ(ConfrontaValori(6, mag->CalcolaPrezzoScarico(2, 0, 2001, 0, 0, "DAD-M6", Day(2026, 6, 1), true), 10), 0);
  ApplConfig.EsercizioEURO = euro;
}

TEST_P(StockPricesTest, ValuationOfProductionLoads) {
  // Without options the kind passed in is mapped, 3 to 2, and the percentage comes back unchanged.
  EXPECT_EQ(mag->AssegnaTipoValorizzazione(3), 2);
  EXPECT_EQ(mag->AssegnaPercRicarico(15), 15);
  // The option now decides, whatever the caller passes: its kind 2 comes out as 1, and the
  // percentage is switched off and becomes 0.
  Opzione("SPRB", "03", "FlUsaTipoValVersMag=1\nFlTipoValVers=2\nFlUtilizzaPercRicarico=0");
  EXPECT_EQ(mag->AssegnaTipoValorizzazione(3), 1);
  EXPECT_EQ(mag->AssegnaPercRicarico(15), 0);
  // This text gives no usable kind, so both answers are again those found without options.
  Opzione("SPRB", "03", "FlTipoValVers=-1");
  EXPECT_EQ(mag->AssegnaTipoValorizzazione(3), 2);
  EXPECT_EQ(mag->AssegnaPercRicarico(15), 15);
}

TAVO_INSTANTIATE_BACKENDS(StockPricesTest);

}  // namespace
