// Exchange rates of a date and the conversions between lire, euro and other
// currencies: a rate of that very date only, fixed euro rates, the
// changeover, and 0 whenever a rate is missing.
#include "erp/base/BaseRulesFixture.h"
#include "framework/data/XDecimalText.h"
#include "BaseTestValues.h"

using namespace baserules;

using basetest::L;

namespace {

// Finds exchange rates and converts amounts with them, on a company database holding one dated USD
// rate, 1.08 on 10 March 2026. SetUp first lets the base fixture build the database and the rules,
// then sets the currency configuration that the conversions read. The tests call the rules
// directly, and some change ApplConfig between cases to switch the accounting currency or the
// first euro year. A missing, zero or unreadable rate must come out as 0, not as an error or a
// message.
class ExchangeRatesTest : public BaseRulesTest {
 protected:
  void SetUp() override {
    BaseRulesTest::SetUp();
    // Returning from the base SetUp does not end this one, so a skipped or failed start has to be
    // caught here before the database is used.
    if (IsSkipped() || HasFatalFailure()) return;
    ApplConfig.DivisaEuro = "EUR";
    ApplConfig.DivisaLire = "ITL";
    ApplConfig.CambioEURO = L("1936.27");
    ApplConfig.FlMonetaConto = true;
    ApplConfig.EsercizioEURO = 2002;
    ASSERT_TRUE(addEuroAreaCurrency("DEM", L("1.95583")));
    TDatiProtCont y2026;
    y2026.Esercizio = 2026;
    y2026.DataInizio = Day(2026, 1, 1);
    y2026.DataFine = Day(2026, 12, 31);
    y2026.IdDivisa = "EUR";
    ASSERT_TRUE(addFiscalYear(y2026));
    // With this row 108 USD are worth 100 euro, the round figure several tests expect.
    Exec("INSERT INTO Cambi ( Data, IdDivisa, Cambio ) VALUES ( :d, 'USD', 1.08 )",
         {{"d", QDateTime(QDate(2026, 3, 10), QTime(0, 0))}});
    // The two decimal counts differ on purpose: 1000 / 3 gives 333 with DecValore and would give
    // 333.33 with DecPrezzo.
    Exec("INSERT INTO Divise ( IdDivisa, DsDivisa, DecValore, DecPrezzo ) VALUES ( 'JPY', 'Yen', 0, 2 )");
  }
};

TEST_P(ExchangeRatesTest, LeggiCambioTakesOnlyTheRateOfThatDate) {
  const struct {
    const char* name;
    const char* divisa;
    DayNumber data;
    // 0 asks for a rate of the very day, 1 for the latest one up to that day. On 11 March the
    // first finds nothing, while the second goes back to 10 March and its 1.08.
    int tipoRic;
    DayNumber expectedDate;
    const char* expectedRate;
  } cases[] = {
      {"rate of the day", "USD", Day(2026, 3, 10), 0, Day(2026, 3, 10), "1.08"},
      {"rate of the day, time of day ignored", "usd", Day(2026, 3, 10) + 0.5, 0, Day(2026, 3, 10), "1.08"},
      {"an earlier rate does not count", "USD", Day(2026, 3, 11), 0, 0, "0"},
      {"fixed euro rate", "DEM", Day(2000, 1, 3), 0, Day(2000, 1, 3), "1.95583"},
      {"no fixed rate before 1999", "DEM", Day(1998, 6, 1), 0, 0, "0"},
      {"search: the rate in force", "USD", Day(2026, 3, 11), 1, Day(2026, 3, 10), "1.08"},
      {"search: the rate of the day", "USD", Day(2026, 3, 10), 1, Day(2026, 3, 10), "1.08"},
      {"search: none before the first rate", "USD", Day(2026, 3, 9), 1, 0, "0"},
      {"search: fixed euro rate first", "DEM", Day(2000, 1, 3), 1, Day(2000, 1, 3), "1.95583"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both results start at -1, so a case expecting 0 proves that LeggiCambio wrote them.
    DayNumber data = -1;
    long double cambio = -1;
    rules->LeggiCambio(c.divisa, c.data, c.tipoRic, data, cambio);
    EXPECT_EQ(data, c.expectedDate);
    EXPECT_EQ(cambio, L(c.expectedRate));
  }
}

TEST_P(ExchangeRatesTest, PariAEuroAndPariALire) {
  // A rate of -1 makes the rules look up the rate of the date, and -1 decimals takes the
  // currency's own count. A rate passed in is used as it is: 10 / 3 gives 3.33 whatever the table
  // holds.
  const DayNumber d = Day(2026, 3, 10);
  EXPECT_EQ(rules->PariAEuro(108, "USD", d, -1, 2), 100) << "rate of the date";
  EXPECT_EQ(rules->PariAEuro(108, "USD", d + 1, -1, 2), 0) << "no rate that day";
  EXPECT_EQ(rules->PariAEuro(10, "USD", d, L("3"), 2), L("3.33"));
  EXPECT_EQ(rules->PariAEuro(10, "USD", d, 0, 2), 0) << "a zero rate";
  EXPECT_EQ(rules->PariAEuro(1000, "JPY", d, 3, -1), 333) << "the currency's decimals";
  EXPECT_EQ(rules->PariAEuro(1000, "GBP", d, 3, -1), L("333.33")) << "2 decimals for a currency not in the table";
  // Lire come out whole: 10 x 1936.27 = 19362.7, rounded to 19363.
  EXPECT_EQ(rules->PariALire(10, "EUR", d, L("1936.27")), 19363);
  EXPECT_EQ(rules->PariALire(10, "USD", d + 1, -1), 0);
}

TEST_P(ExchangeRatesTest, PariAImportoByAccountingCurrency) {
  const DayNumber d = Day(2026, 3, 10);
  const struct {
    bool contoInEuro;
    const char* divisa;
    // With lire accounts 10 EUR become 19363 although the rate passed is 0, so the fixed euro rate
    // is used there. The USD rows divide by the given rate in both settings.
    long double importo;
    long double cambio;
    const char* expected;
  } cases[] = {
      {true, "EUR", 10, 0, "0"},
      {true, "USD", 108, L("1.08"), "100"},
      {false, "EUR", 10, 0, "19363"},
      {false, "USD", 108, L("1.08"), "100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.divisa) + (c.contoInEuro ? " euro" : " lire"));
    ApplConfig.FlMonetaConto = c.contoInEuro;
    EXPECT_EQ(rules->PariAImporto(c.importo, c.divisa, d, c.cambio), L(c.expected));
  }
}

TEST_P(ExchangeRatesTest, PariADivisaUsesPlainRatesBeforeTheChangeover) {
  const DayNumber d = Day(2026, 3, 10);
  EXPECT_EQ(rules->PariADivisa(d, d, "USD", "EUR", 0, L("1.08"), 1, 2), 0);
  // The amount keeps its third decimal although 2 decimals are asked for, so equal currencies skip
  // the rounding too.
  EXPECT_EQ(rules->PariADivisa(d, d, "USD", "USD", L("12.345"), L("1.08"), 1, 2), L("12.345")) << "unchanged";
  // Rates count units per euro: plain rates multiply, factors divide.
  const DayNumber before = Day(1998, 12, 31);
  const DayNumber changeover = Day(1999, 1, 1);
  // 108 x 1.08 = 116.64 on the last day before the changeover; one day later the same call divides
  // and gives 100.
  EXPECT_EQ(rules->PariADivisa(before, before, "USD", "EUR", 108, L("1.08"), 1, 2), L("116.64"));
  EXPECT_EQ(rules->PariADivisa(changeover, changeover, "USD", "EUR", 108, L("1.08"), 1, 2), 100);
  EXPECT_EQ(rules->PariADivisa(d, d, "USD", "EUR", 108, L("1.08"), 1, 2), 100) << "euro year";
  // With one date on each side of the changeover, a zero rate still gives 0.
  EXPECT_EQ(rules->PariADivisa(d, Day(1998, 12, 31), "USD", "EUR", 108, L("1.08"), 0, 2), 0) << "zero rate";
}

TEST_P(ExchangeRatesTest, ValLireEuroByTheYearsCurrency) {
  const struct {
    // A year before this one holds its amounts in lire. 19363 of 2001 wanted in euro is 19363 /
    // 1936.27, which rounds to 10.
    int esercizioEuro;
    int esercizio;
    bool inEuro;
    long double importo;
    const char* expected;
  } cases[] = {
      {2002, 2026, false, 10, "19363"},                                      // euro year, wanted in lire
      {2002, 2026, true, 10, "10"},        {2002, 2001, true, 19363, "10"},  // lira year, wanted in euro
      {2002, 2001, false, 19363, "19363"}, {0, 2026, true, 19363, "10"},     // no euro year: every year is a lira year
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.esercizio) + (c.inEuro ? " euro" : " lire"));
    ApplConfig.EsercizioEURO = c.esercizioEuro;
    EXPECT_EQ(rules->ValLireEuro(c.importo, c.esercizio, 0, c.inEuro), L(c.expected));
  }
  // Year 0 is the year of the date.
  ApplConfig.EsercizioEURO = 2002;
  // 5 May 2026 lies inside this period, which makes it a euro year, so 10 wanted in lire gives
  // 19363.
  Exec("INSERT INTO ProtContabili ( Esercizio, DataInizio, DataFine ) VALUES ( 2026, :i, :f )",
       {{"i", QDateTime(QDate(2026, 1, 1), QTime(0, 0))}, {"f", QDateTime(QDate(2026, 12, 31), QTime(0, 0))}});
  EXPECT_EQ(rules->ValLireEuro(10, 0, Day(2026, 5, 5), false), 19363);
  EXPECT_TRUE(presenter->Shown().empty());
}

TEST_P(ExchangeRatesTest, FailingSearchGivesNoRate) {
  // The search goes through a stored function on PostgreSQL, so dropping that is enough to break
  // it there; elsewhere the table itself has to go.
  if (backend() == tavotest::Backend::PostgreSQL) {
    Exec("DROP FUNCTION spcercacambio( citext, timestamp )");
  } else {
    Exec("DROP TABLE Cambi");
  }
  DayNumber data = -1;
  long double cambio = -1;
  // This same search finds 1.08 of 10 March in the first test, so the zeros below come from the
  // failure alone.
  rules->LeggiCambio("USD", Day(2026, 3, 11), 1, data, cambio);
  EXPECT_EQ(data, 0);
  EXPECT_EQ(cambio, 0);
  EXPECT_TRUE(presenter->Shown().empty());
}

TAVO_INSTANTIATE_BACKENDS(ExchangeRatesTest);

}  // namespace
