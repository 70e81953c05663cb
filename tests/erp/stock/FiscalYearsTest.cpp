// Stock fiscal years: the checks of a movement date, the year of a date, the
// data of an open year and the list of the open years before one.
#include "StockFixture.h"
#include "erp/stock/StockMessages.h"

namespace {

using stocktest::Day;

// Works on the seeded stock years. The cases below rely on 2024 being closed, 2025 and 2026 being
// open, and 2030 and 2031 having no year at all.
class StockYearsTest : public stocktest::StockTest {
 protected:
  // Cuts 2026 into three zones: up to 31 January the journal is printed and dates are refused,
  // from 1 to 28 February dates pass with an information, and from 1 March they pass in silence.
  void SetDates() {
    Exec(
        "UPDATE ProtMagazzino SET DataStGiornale = '2026-01-31 00:00:00.000', "
        "DataValutazione = '2026-02-28 00:00:00.000' WHERE Esercizio = 2026");
  }
};

TEST_P(StockYearsTest, MovementDatesAgainstJournalValuationAndClosing) {
  SetDates();
  // Both limits include their own day, although the texts say "inferiore". The fractions add a
  // time of day: 31 January + 0.75 is 18:00 and still counts as the journal day.
  const struct {
    const char* name;
    DayNumber data;
    bool result;
    std::vector<const char*> shown;
  } cases[] = {
      {"journal day refused",
       Day(2026, 1, 31) + 0.75,
       false,
       {"Data documento <31/01/2026> inferiore a data ultima valorizzazione magazzino <28/02/2026>",
        "Data documento <31/01/2026> inferiore a data ultima stampa libro giornale di magazzino <31/01/2026>"}},
      {"valuation day informs",
       Day(2026, 2, 28) + 0.5,
       true,
       {"Data documento <28/02/2026> inferiore a data ultima valorizzazione magazzino <28/02/2026>"}},
      {"after both", Day(2026, 3, 1), true, {}},
      {"closed year silent", Day(2024, 6, 1), false, {}},
      {"no year silent", Day(2030, 6, 15), false, {}},
  };
  for (const auto& c : cases) {
    // Emptied for each case because the whole list of messages is compared, order included: the
    // valuation text comes before the journal text.
    presenter->Clear();
    EXPECT_EQ(mag->ControllaDataMovimento(c.data, true, true), c.result) << c.name;
    QStringList expected;
    for (const char* s : c.shown) expected << QString::fromUtf8(s);
    EXPECT_EQ(Shown(), expected) << c.name;
  }
  // The valuation is only an information, the journal a warning.
  presenter->Clear();
  mag->ControllaDataMovimento(Day(2026, 1, 31), true, true);
  EXPECT_EQ(Titles(), (QStringList{"Informazione", "Attenzione"}));
  // Without messages nothing is shown, without the valuation check no information.
  presenter->Clear();
  // 15 January lies before the journal day and is refused even when silent. 10 February lies
  // inside the valued period and passes without a text once that check is off.
  EXPECT_FALSE(mag->ControllaDataMovimento(Day(2026, 1, 15), false, true));
  EXPECT_TRUE(mag->ControllaDataMovimento(Day(2026, 2, 10), true, false));
  EXPECT_TRUE(Shown().isEmpty());
}

TEST_P(StockYearsTest, YearOfADate) {
  SetDates();
  const struct {
    const char* name;
    DayNumber data;
    bool check;
    bool result;
    int esercizio;
    const char* shown;
  } cases[] = {
      {"open year", Day(2026, 6, 15), true, true, 2026, ""},
      {"no year", Day(2030, 6, 15), true, false, 0,
       "Protocolli di magazzino non trovati per la data specificata <15/06/2030>"},
      {"closed year checked", Day(2024, 3, 1), true, false, 0, "Esercizio di magazzino chiuso <2024>"},
      {"closed year unchecked", Day(2024, 3, 1), false, true, 2024, ""},
      {"journal day", Day(2026, 1, 31), true, false, 0,
       "Data <31/01/2026> inferiore a data ultima stampa libro giornale di magazzino <31/01/2026>"},
      {"valuation day", Day(2026, 2, 28), true, true, 2026,
       "Data <28/02/2026> inferiore ad ultima valorizzazione magazzino <28/02/2026>"},
  };
  for (const auto& c : cases) {
    presenter->Clear();
    // The odd start value shows that a refused date writes 0 into the year instead of leaving it
    // alone.
    int esercizio = -7;
    EXPECT_EQ(mag->TrovaEsercizioDallaData(c.data, esercizio, c.check, true, true), c.result) << c.name;
    EXPECT_EQ(esercizio, c.esercizio) << c.name;
    EXPECT_EQ(Shown().join("|"), QString::fromUtf8(c.shown)) << c.name;
  }
}

TEST_P(StockYearsTest, OverlappingYearsTheLowestDecides) {
  // Year 2029 runs from July 2026 to June 2027, so 1 September 2026 falls both in it and in 2026.
  Exec(
      "INSERT INTO ProtMagazzino (Esercizio, DataInizio, DataFine, FlChiusura) VALUES "
      "(2029, '2026-07-01 00:00:00.000', '2027-06-30 00:00:00.000', 0)");
  Exec("UPDATE ProtMagazzino SET FlChiusura = 1 WHERE Esercizio = 2026");
  int esercizio = 0;
  EXPECT_TRUE(mag->TrovaEsercizioDallaData(Day(2026, 9, 1), esercizio, false, true, true));
  EXPECT_EQ(esercizio, 2026);
  // The lowest is closed: refused, though a later year also holds the date.
  EXPECT_FALSE(mag->ControllaDataMovimento(Day(2026, 9, 1), true, true));
  EXPECT_FALSE(mag->TrovaEsercizioDallaData(Day(2026, 9, 1), esercizio, true, true, true));
  // A single text means that the movement check before it refused the closed year without a
  // message.
  EXPECT_EQ(Shown(), QStringList{stockmsg::EsercizioChiuso(2026)});
  // The data of an open year skip the closed one.
  TDatiProtMaga dati;
  ASSERT_TRUE(mag->LeggiDatiEsercizio(Day(2026, 9, 1), dati));
  EXPECT_EQ(dati.Esercizio, 2029);
}

TEST_P(StockYearsTest, DataOfTheOpenYear) {
  SetDates();
  TDatiProtMaga dati;
  // A time late on the last day still belongs to the year.
  ASSERT_TRUE(mag->LeggiDatiEsercizio(Day(2026, 12, 31) + 0.9, dati));
  EXPECT_EQ(dati.Esercizio, 2026);
  EXPECT_EQ(dati.DataInizio, Day(2026, 1, 1));
  EXPECT_EQ(dati.DataFine, Day(2026, 12, 31));
  // This field returns the valuation date written by SetDates, not the end of the year.
  EXPECT_EQ(dati.DataChiusura, Day(2026, 2, 28));
  TDatiProtMaga untouched;
  // Unlike the search by date, which writes 0, a failed read must leave the caller's record as it
  // was.
  untouched.Esercizio = 99;
  EXPECT_FALSE(mag->LeggiDatiEsercizio(Day(2024, 5, 5), untouched));  // closed
  EXPECT_FALSE(mag->LeggiDatiEsercizio(Day(2031, 5, 5), untouched));
  EXPECT_EQ(untouched.Esercizio, 99);
}

TEST_P(StockYearsTest, OpenYearsBeforeAYear) {
  DayNumber inizio = 0;
  QString lista;
  // The last argument decides whether the given year itself joins the list. Without it 2027 gives
  // 2025 and 2026, and inizio is the first day of the earliest one.
  ASSERT_TRUE(mag->ElencoEserciziAperti(2027, Day(2027, 3, 3), inizio, lista, false));
  EXPECT_EQ(lista, "2025 ,2026");
  EXPECT_EQ(inizio, Day(2025, 1, 1));
  // 2024 is closed, so no open year precedes 2025: the call still succeeds and the list holds "-1"
  // rather than an empty text.
  ASSERT_TRUE(mag->ElencoEserciziAperti(2025, Day(2025, 3, 3), inizio, lista, false));
  EXPECT_EQ(lista, "-1");
  EXPECT_EQ(inizio, Day(2025, 1, 1));
  ASSERT_TRUE(mag->ElencoEserciziAperti(2025, Day(2025, 3, 3), inizio, lista, true));
  EXPECT_EQ(lista, "2025");
  // The working year from the date; the current one first.
  ASSERT_TRUE(mag->ElencoEserciziAperti(0, Day(2026, 3, 3), inizio, lista, true));
  EXPECT_EQ(lista, "2026 ,2025");
  EXPECT_TRUE(Shown().isEmpty());
  // Both calls fail with different texts: year 0 is looked up through the date, 2031 by its
  // number.
  EXPECT_FALSE(mag->ElencoEserciziAperti(0, Day(2031, 3, 3), inizio, lista, true));
  EXPECT_FALSE(mag->ElencoEserciziAperti(2031, Day(2031, 3, 3), inizio, lista, true));
  EXPECT_EQ(Shown(), (QStringList{"Esercizio di magazzino non trovato o non valido con la data <03/03/2031>",
                                  "Protocolli di magazzino non trovati per l'esercizio <2031>."}));
}

TAVO_INSTANTIATE_BACKENDS(StockYearsTest);

}  // namespace
