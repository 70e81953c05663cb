// Production calendars on the DEMO calendar "STD" (Monday to Friday from
// 8.00 for 8 hours, one pause at 12.00 of 60 minutes, no tolerance): working
// days, stepping, closures, working seconds between instants, and the
// calendars that cannot be read or have no worked day.
#include <gtest/gtest.h>

#include <functional>

#include "erp/base/XPRDCalendari.h"
#include "framework/data/XErrors.h"
#include "support/CompanyDatabase.h"

namespace {

// Hours and minutes default to zero, so a call with a bare date means midnight.
QDateTime Alle(int y, int m, int d, int h = 0, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

// Each test gets its own TXCalendariProduzione over the company database. That object reads a
// calendar on first request and keeps it, so rows for a calendar or year must be inserted before
// the first question about it, or be followed by Clear.
class ProductionCalendarsTest : public tavotest::CompanyDatabaseTest {
 protected:
  // The base SetUp has to run first because it provides company. With no backend the skip returns
  // before calendari is built and GoogleTest leaves the test body out.
  void SetUp() override {
    CompanyDatabaseTest::SetUp();
    if (!company) GTEST_SKIP() << "backend not available";
    calendari = std::make_unique<TXCalendariProduzione>(company.get());
  }
  // calendari works on the raw company pointer, so it goes before the base class tears down. After
  // a skipped SetUp it is still null and the reset does nothing.
  void TearDown() override {
    calendari.reset();
    CompanyDatabaseTest::TearDown();
  }
  // A closure of `ore` (hours.minutes) on a date.
  void Chiusura(const QDate& data, double ore, int tipo = 0, const QString& calendario = {}) {
    // The incremented counter gives each closure of a test a key of its own, starting from 1. Rows
    // written without a calendar code still count for STD in the tests below, while a row naming
    // another calendar does not.
    company->ExecSQL(
        "INSERT INTO PRDCalendariChiusure (KChiusura, Data, OreChiusura, FlTipoChiusura, IdCalendario)"
        " VALUES (:K, :D, :O, :T, :C)",
        {{"K", ++chiusure}, {"D", QDateTime(data, QTime(0, 0))}, {"O", ore}, {"T", tipo}, {"C", calendario}});
  }
  std::unique_ptr<TXCalendariProduzione> calendari;
  int chiusure = 0;
};

TEST_P(ProductionCalendarsTest, TimesWrittenHoursMinutes) {
  // The decimals are minutes, not a fraction of an hour: 8.30 is 8 * 3600 + 30 * 60 = 30600, where
  // eight hours and three tenths would give 29880.
  EXPECT_EQ(OreMinutiInSecondi(8.30L), 30600);
  EXPECT_EQ(OreMinutiInSecondi(22.45L), 81900);
  EXPECT_EQ(OreMinutiInSecondi(0), 0);
  TXCalendarioProduzione* std = calendari->Calendario("std");  // codes without regard to case
  // Day 1 is Monday and day 6 Saturday. Worked time is in minutes (8 * 60 = 480), whereas starts
  // and pauses are in seconds: 8.00 is 28800 after midnight, 12.00 is 43200, and the 60 minute
  // pause lasts 3600.
  const TXCalInfoPerDay lun = std->GetInfoPerDay(1);
  EXPECT_EQ(lun.MinutiLavorativi, 480);
  EXPECT_EQ(lun.StartTime, 28800);
  EXPECT_EQ(lun.StartPausa1, 43200);
  EXPECT_EQ(lun.DurataPausa1, 3600);
  EXPECT_EQ(std->GetInfoPerDay(6).MinutiLavorativi, 0);
  // The same pointer for both spellings and a count of 1 show that they share one loaded entry.
  EXPECT_EQ(calendari->Calendario("STD"), std);
  EXPECT_EQ(calendari->Count(), 1);
}

TEST_P(ProductionCalendarsTest, WorkingDaysAndSteps) {
  // flag makes the count include both ends of the interval, but just for worked dates: Monday to
  // Friday goes from 4 to 5, while a week end stays at 0.
  struct Caso {
    QDateTime da, a;
    bool flag;
    int giorni;
  };
  const Caso casi[] = {
      {Alle(2026, 1, 12), Alle(2026, 1, 16), false, 4},  // Monday to Friday
      {Alle(2026, 1, 12), Alle(2026, 1, 16), true, 5},
      {Alle(2026, 1, 16), Alle(2026, 1, 12), false, 4},  // either order
      {Alle(2026, 1, 17), Alle(2026, 1, 18), false, 0},  // Saturday to Sunday
      {Alle(2026, 1, 17), Alle(2026, 1, 18), true, 0},
      {Alle(2026, 1, 14), Alle(2026, 1, 14), false, 0},  // one working date
      {Alle(2026, 1, 14), Alle(2026, 1, 14), true, 1},
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.da.toString().toStdString() + " " + c.a.toString().toStdString());
    EXPECT_EQ(calendari->NumeroGiorni("STD", c.da, c.a, c.flag), c.giorni);
  }
  // The step from Friday lands on Monday and carries the time of day along.
  EXPECT_EQ(calendari->DataSuccessiva("STD", Alle(2026, 1, 16, 15, 20)), Alle(2026, 1, 19, 15, 20));
  // Three worked days back from Monday the 19th are Friday the 16th, Thursday the 15th and
  // Wednesday the 14th.
  EXPECT_EQ(calendari->DataPrecedente("STD", Alle(2026, 1, 19), 3), Alle(2026, 1, 14));
  EXPECT_EQ(calendari->DataPrecedente("STD", Alle(2026, 1, 18), 0), Alle(2026, 1, 18));  // a Sunday unchanged
  EXPECT_EQ(calendari->DataSuccessiva("STD", Alle(2026, 1, 18, 9), 0), Alle(2026, 1, 18, 9));
  EXPECT_TRUE(calendari->DataValida("STD", Alle(2026, 1, 16)));
  EXPECT_FALSE(calendari->DataValida("STD", Alle(2026, 1, 17)));
  EXPECT_EQ(calendari->MinutiLavorativi("STD", Alle(2026, 1, 16)), 480);
}

TEST_P(ProductionCalendarsTest, ClosuresAcrossYears) {
  Chiusura(QDate(2027, 1, 1), 8);              // a Friday, closed
  Chiusura(QDate(2026, 3, 2), 4.30);           // 210 minutes left
  Chiusura(QDate(2026, 3, 3), 9);              // longer than the day
  Chiusura(QDate(2026, 3, 4), 5, 5, "ALTRO");  // another calendar's
  Chiusura(QDate(2026, 3, 5), 2);              // two of one day add up
  Chiusura(QDate(2026, 3, 5), 1.30);
  Chiusura(QDate(2026, 3, 6), 8, 7);  // a kind not read here
  // Thursday 31/12/2026: the next working day skips the closed 1 January.
  EXPECT_EQ(calendari->DataSuccessiva("STD", Alle(2026, 12, 31, 10)), Alle(2027, 1, 4, 10));
  // Going back from Monday 4 January passes Sunday, Saturday and the closed Friday, so the
  // closures of 2027 and the days of 2026 both take part in one step.
  EXPECT_EQ(calendari->DataPrecedente("STD", Alle(2027, 1, 4)), Alle(2026, 12, 31));
  // The closure 4.30 is 270 minutes, and 480 - 270 = 210.
  EXPECT_EQ(calendari->MinutiLavorativi("STD", Alle(2026, 3, 2)), 210);
  // Nine hours are 540 minutes against 480 worked; the result stops at 0 instead of going to -60,
  // and the date then no longer counts as valid.
  EXPECT_EQ(calendari->MinutiLavorativi("STD", Alle(2026, 3, 3)), 0);
  EXPECT_FALSE(calendari->DataValida("STD", Alle(2026, 3, 3)));
  EXPECT_EQ(calendari->MinutiLavorativi("STD", Alle(2026, 3, 4)), 480);
  // Closures of 120 and 90 minutes together take 210 from 480.
  EXPECT_EQ(calendari->MinutiLavorativi("STD", Alle(2026, 3, 5)), 270);
  EXPECT_EQ(calendari->MinutiLavorativi("STD", Alle(2026, 3, 6)), 480);
  // A leap year: day 366 (Sunday 31/12/2028) is stepped over, not skipped.
  TXCalendarioProduzione* std = calendari->Calendario("STD");
  // getGiorno takes the ordinal day of the year, where 1 January is 1, and gives its worked
  // minutes. In 2028 day 364 is Friday 29 December.
  TXCalendarioProduzioneDettXAnno* anno = std->GetDettaglioAnno(2028);
  EXPECT_EQ(anno->MaxGiorni(), 366);
  EXPECT_EQ(anno->getGiorno(366), 0);
  EXPECT_EQ(anno->getGiorno(365), 0);  // Saturday 30/12
  EXPECT_EQ(anno->getGiorno(364), 480);
  EXPECT_EQ(calendari->DataSuccessiva("STD", Alle(2028, 12, 29)), Alle(2029, 1, 1));
  EXPECT_EQ(std->GetDettaglioAnno(2028), anno);  // built once
  // A changed table is read after Clear.
  Chiusura(QDate(2026, 3, 9), 8);
  // The closure just added is not seen yet, because the days of 2026 were already worked out by
  // the checks above.
  EXPECT_EQ(calendari->MinutiLavorativi("STD", Alle(2026, 3, 9)), 480);
  calendari->Clear();
  EXPECT_EQ(calendari->MinutiLavorativi("STD", Alle(2026, 3, 9)), 0);
}

TEST_P(ProductionCalendarsTest, WorkingSecondsBetweenInstants) {
  TXCalendarioProduzione* std = calendari->Calendario("STD");
  struct Caso {
    QDateTime da, a;
    int secondi;
  };
  // Eight worked hours plus the pause end the shift at 17.00. From Monday 16.00 to Tuesday 9.00
  // that gives 3600 up to 17.00 and 3600 from 8.00, so 7200. Swapped instants give the same
  // positive figure, which leaves -1 free to mean that an instant lies outside the worked time.
  const Caso casi[] = {
      {Alle(2026, 1, 12, 10), Alle(2026, 1, 12, 14), 10800},  // the pause left out
      {Alle(2026, 1, 12, 14), Alle(2026, 1, 12, 10), 10800},
      {Alle(2026, 1, 12, 16), Alle(2026, 1, 13, 9), 7200},
      {Alle(2026, 1, 13, 9), Alle(2026, 1, 12, 16), 7200},
      {Alle(2026, 1, 16, 16), Alle(2026, 1, 19, 9), 7200},  // over the week end
      {Alle(2026, 1, 17, 10), Alle(2026, 1, 19, 9), -1},    // a Saturday instant
      {Alle(2026, 1, 12, 10), Alle(2026, 1, 12, 18), -1},   // past the shift's end
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.da.toString().toStdString() + " " + c.a.toString().toStdString());
    EXPECT_EQ(std->DifferenzaInSecondi(c.da, c.a), c.secondi);
  }
}

TEST_P(ProductionCalendarsTest, NightShiftAndLongPauses) {
  company->ExecSQL(
      "INSERT INTO PRDCalendari (IdCalendario, DsCalendario, OreNumeroLun, OraInizioLun, OreNumeroMar,"
      " OraInizioMar, OreNumeroMer, OraInizioMer)"
      " VALUES ('NOTTE', 'Turno di notte', 8, 22, 8, 22, 8, 22)");
  // 02:00 of Tuesday is second 93,600 of Monday's shift from 22.00.
  TXCalendarioProduzione* notte = calendari->Calendario("NOTTE");
  EXPECT_EQ(notte->DifferenzaInSecondi(Alle(2026, 1, 12, 22), Alle(2026, 1, 13, 2)), 93600 - 79200);
  // Monday's shift runs from 22.00 to 6.00, so 23.00 leaves 7 hours; Tuesday's adds 3 up to 1.00
  // of Wednesday. The daytime gap between the shifts is not counted.
  EXPECT_EQ(notte->DifferenzaInSecondi(Alle(2026, 1, 12, 23), Alle(2026, 1, 14, 1)), 3600 * 7 + 3600 * 3);

  // A pause of 600 minutes: 36,000 seconds, no wrap.
  company->ExecSQL(
      "INSERT INTO PRDCalendari (IdCalendario, DsCalendario, OreNumeroLun, OraInizioLun,"
      " OraInizioPausa01Lun, MinutiPausa01Lun, MinutiPostTurnoLun)"
      " VALUES ('LUNGA', 'Pausa lunga', 8, 8, 9, 600, 600)");
  TXCalendarioProduzione* lunga = calendari->Calendario("LUNGA");
  // 36000 is above 32767, the largest value of a signed 16 bit integer, so a narrow field could
  // not hold it.
  EXPECT_EQ(lunga->GetInfoPerDay(1).DurataPausa1, 36000);
  EXPECT_EQ(lunga->GetInfoPerDay(1).ExtraTimePost, 36000);
  // The pause lasts from 9.00 to 19.00, leaving one hour before it and one after within the
  // twelve.
  EXPECT_EQ(lunga->DifferenzaInSecondi(Alle(2026, 1, 12, 8), Alle(2026, 1, 12, 20)), 7200);
}

TEST_P(ProductionCalendarsTest, CalendarsThatCannotAnswer) {
  for (int volta = 0; volta < 2; ++volta) {  // asked again, read again
    try {
      calendari->Calendario("NESSUNO");
      ADD_FAILURE() << "no error";
    } catch (const XException& e) {
      EXPECT_EQ(e.Message(), "Calendario \"NESSUNO\" non esistente!");
    }
  }
  // A failed lookup leaves no entry behind, which is why the second round raises the error again.
  EXPECT_EQ(calendari->Count(), 0);

  // This calendar exists, so it loads, but no weekday has hours. Stepping through it has no day to
  // stop at and ends with the error.
  company->ExecSQL("INSERT INTO PRDCalendari (IdCalendario, DsCalendario) VALUES ('VUOTO', 'Nessun giorno')");
  const QString atteso = "Calendario \"VUOTO\": nessun giorno lavorativo entro dieci anni";
  // Gives the message of the error raised by the step, or an empty string when none was raised, so
  // a missing error fails the comparison. Both returns must be QString for the lambda's return
  // type to be deduced.
  auto errore = [&](const std::function<void()>& passo) {
    try {
      passo();
    } catch (const XException& e) {
      return e.Message();
    }
    return QString();
  };
  EXPECT_EQ(errore([&] { calendari->DataSuccessiva("VUOTO", Alle(2026, 1, 12)); }), atteso);
  EXPECT_EQ(errore([&] { calendari->DataPrecedente("VUOTO", Alle(2026, 1, 12), 2); }), atteso);
  EXPECT_EQ(errore([&] { calendari->NumeroGiorni("VUOTO", Alle(2026, 1, 12), Alle(2026, 2, 12), false); }), atteso);
  // Unlike the stepping calls, the difference in seconds raises nothing here and answers -1.
  EXPECT_EQ(calendari->Calendario("VUOTO")->DifferenzaInSecondi(Alle(2026, 1, 12, 9), Alle(2026, 1, 13, 9)), -1);
}

// The TEST_P bodies run through this instantiation, which supplies the backend parameter.
TAVO_INSTANTIATE_BACKENDS(ProductionCalendarsTest);

}  // namespace
