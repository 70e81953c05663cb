// Fiscal years of movement dates, the printed year of a fiscal year, the
// opening date and the lists of years.
#include "AccountingFixture.h"
#include "framework/data/XErrors.h"

namespace {

using accountingtest::Day;

// Checks how cge turns dates and year numbers into fiscal years, and what it reports when it
// cannot. Each test adds or changes rows through SQL, calls one or two cge methods, then compares
// return values, output records and the messages collected by Shown(). BeforeInit has to extend
// the stored configuration before the component initialises, because the opening causal is picked
// up at that point. The tests lean on the year records of the shared fixture, so changing those
// years shifts the expected numbers here.
class FiscalYearsTest : public accountingtest::AccountingTest {
 protected:
  // The opening causal among the fixed accounts the initialisation reads.
  void BeforeInit() override {
    // The current options are read first and the new line is appended, so the other settings of
    // this record survive; overwriting Opzioni would drop the fixed accounts stored with it.
    const QString opzioni =
        company->ScalarValue("SELECT Opzioni FROM Configurazioni WHERE Modulo = 'BBAS' AND NumConfig = '03'")
            .toString();
    company->ExecSQL("UPDATE Configurazioni SET Opzioni = :O WHERE Modulo = 'BBAS' AND NumConfig = '03'",
                     {{"O", opzioni + "\nIdCausApertura=APE"}});
  }
};

TEST_P(FiscalYearsTest, MovementDateAgainstJournalAndClosing) {
  // Year 2024 is both closed and printed up to 30 June, which reveals the order of the checks: 1
  // March 2024 reports the printed journal, while 1 September, past the print date, reports the
  // closed year.
  Exec("UPDATE ProtContabili SET DataStGiornale = '2026-03-31 00:00:00.000' WHERE Esercizio = 2026");
  Exec("UPDATE ProtContabili SET DataStGiornale = '2024-06-30 00:00:00.000' WHERE Esercizio = 2024");
  const struct {
    DayNumber data;
    // Decides whether the last printed day itself is accepted: 31 March 2026 passes with true and
    // fails with false, while 15 March fails even with true.
    bool giornaleSi;
    int esercizio;
    const char* msg;
  } cases[] = {
      {Day(2026, 3, 31), true, 2026, ""},
      {Day(2026, 3, 31), false, -1, "Esercizio <2026>: libro giornale già stampato"},
      {Day(2026, 3, 15), true, -1, "Esercizio <2026>: libro giornale già stampato"},
      {Day(2026, 4, 1), false, 2026, ""},
      {Day(2024, 9, 1), true, -1, "Esercizio <2024>: esercizio già chiuso"},
      {Day(2024, 3, 1), true, -1, "Esercizio <2024>: libro giornale già stampato"},
      {Day(2031, 6, 15), true, -1, "Esercizio contabile con trovato per la data <15/06/2031>"},
  };
  for (const auto& c : cases) {
    // The stale text proves that a successful check empties msg instead of leaving the caller's
    // old message in it.
    QString msg = "stale";
    EXPECT_EQ(cge->ControlloDataMC(c.data, msg, c.giornaleSi), c.esercizio) << c.msg;
    EXPECT_EQ(msg, QString::fromUtf8(c.msg));
  }
  EXPECT_TRUE(Shown().isEmpty());
}

TEST_P(FiscalYearsTest, YearRecordsByDateAndNumber) {
  TDatiProtCont ese;
  ASSERT_TRUE(cge->LeggiDatiEsercizio(Day(2026, 5, 5), ese, true));
  EXPECT_EQ(ese.Esercizio, 2026);
  EXPECT_EQ(ese.EsercizioP, 2025);
  EXPECT_EQ(ese.EsercizioS, 2027);
  EXPECT_EQ(ese.DataInizio, Day(2026, 1, 1));
  EXPECT_TRUE(ese.FlApertura);
  EXPECT_FALSE(ese.FlChiusura);
  EXPECT_FALSE(cge->LeggiDatiEsercizio(Day(2031, 1, 2), ese, true));
  EXPECT_EQ(Shown(), QStringList{"Nessun esercizio contabile trovato per la data <02/01/2031>"});
  ASSERT_TRUE(cge->LeggiDatiNumEsercizio(2024, ese));
  EXPECT_TRUE(ese.FlChiusura);
  EXPECT_FALSE(cge->LeggiDatiNumEsercizio(2031, ese));
  // Still one message: the failed lookup by number is silent, unlike the failed lookup by date
  // above.
  EXPECT_EQ(Shown().size(), 1);
}

TEST_P(FiscalYearsTest, PrintedYearOfAccountingAndStockYears) {
  // This year is added to the accounting table only, so number 2023 resolves as an accounting year
  // and throws as a stock year.
  Exec(
      "INSERT INTO ProtContabili (Esercizio, DataInizio, DataFine, NumeroMesi, EsercizioPrec, EsercizioSucc, FlChiusura, "
      "FlApertura, ProtStGiornale) VALUES (2023, '2023-07-01 00:00:00.000', '2024-06-30 00:00:00.000', 12, 0, 2024, 1, "
      "1, 0)");
  EXPECT_EQ(cge->GetEsercizioStampa(2023, 0, 0, true), 2023);
  EXPECT_EQ(cge->GetEsercizioStampa(2026, 0, 0, false), 2026);
  // Given dates win over the given number: 2026 is passed, but February to March 2027 yields 2027.
  // Zero dates leave the number as it is.
  EXPECT_EQ(cge->GetEsercizioStampa(2026, Day(2027, 2, 1), Day(2027, 3, 1), false), 2027);
  // Returns the exception text so that both failures can be compared exactly; a call that does not
  // throw yields a text matching neither expectation.
  auto message = [&](int esercizio, bool contabile) {
    try {
      cge->GetEsercizioStampa(esercizio, 0, 0, contabile);
    } catch (const XException& e) {
      return e.Message();
    }
    return QString("no exception");
  };
  EXPECT_EQ(message(2023, false), "Esercizio di magazzino non trovato.");
  EXPECT_EQ(message(2031, true), "Errore in lettura esercizio selezionato.");
}

TEST_P(FiscalYearsTest, OpeningDateOnlyWhenItIsOne) {
  auto riga = [&](int k, const char* data, int origine, const char* causale) {
    company->ExecSQL(
        "INSERT INTO MovContabili (KMovCon, KMovConT, Esercizio, Protocollo, EsercizioComp, DataMovimento, "
        "FlOrigine, IdCausale) VALUES (:K, 1, 2026, 1, 2026, :D, :O, :C)",
        {{"K", k},
         {"D", QDateTime(QDate::fromString(data, Qt::ISODate), QTime(0, 0))},
         {"O", origine},
         {"C", causale}});
  };
  EXPECT_EQ(cge->TrovaDataApertura(2026), 0);
  riga(1, "2026-01-01", 7, "");
  riga(2, "2026-01-01", 0, "APE");
  riga(3, "2026-01-20", 0, "INC");
  EXPECT_EQ(cge->TrovaDataApertura(2026), Day(2026, 1, 1));
  // A second APE date makes the opening ambiguous, and the result falls back to 0, the same value
  // as for no opening at all.
  riga(4, "2026-01-02", 0, "APE");
  EXPECT_EQ(cge->TrovaDataApertura(2026), 0);
}

TEST_P(FiscalYearsTest, YearsOfAPeriodAndTheListUpToADate) {
  TDatiEserciziRange r;
  EXPECT_TRUE(cge->CalcolaDatiEserciziPeriodo(Day(2025, 3, 1), Day(2026, 8, 1), r));
  EXPECT_EQ(r.EseInizio, 2025);
  EXPECT_EQ(r.EsePrec, 2024);
  EXPECT_EQ(r.EseFine, 2026);
  EXPECT_EQ(r.DataFine, Day(2026, 12, 31));
  std::vector<TDatiProtCont> anni;
  // The lower year is exclusive: 2024 is left out and the list runs from 2025 to 2027, the year
  // that contains the date.
  EXPECT_EQ(cge->CalcolaElencoEsercizi(0, Day(2027, 5, 1), 2024, anni), 3);
  ASSERT_EQ(anni.size(), 3u);
  EXPECT_EQ(anni[0].Esercizio, 2025);
  EXPECT_EQ(anni[2].Esercizio, 2027);
  // Beyond the last year: every later year that ended before the date.
  EXPECT_EQ(cge->CalcolaElencoEsercizi(0, Day(2035, 1, 1), 2025, anni), 3);
  EXPECT_EQ(anni.back().Esercizio, 2028);
}

TAVO_INSTANTIATE_BACKENDS(FiscalYearsTest);

}  // namespace
