// Due dates of payment terms and the split of amounts over instalments.
#include "erp/base/Instalments.h"

#include <gtest/gtest.h>

#include <QDate>
#include <vector>

#include "erp/base/Amounts.h"
#include "framework/data/XClientDataSet.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XQuery.h"
#include "framework/data/XSchema.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"
#include "support/TestBackends.h"
#include "support/TestConnections.h"
#include "DMIBaseTestSupport.h"
#include "BaseTestValues.h"
#include "CompanyTablesTemplate.h"

using basetest::Day;

namespace {

using namespace tavotest;

// Computes due dates and instalment amounts and compares them with values worked out by hand. The
// first tests pass plain arrays to CalcolaDateScadenze and RipartisciImportoRate. The later ones
// go through CalcolaScadenze, which takes the term, its instalment rows, the exclusion and the
// account from datasets and returns the number of dates, or -1 when the term or exclusion is
// missing. Those datasets come first from small tables filled in SetUp, then from the DEMO
// company. Output arrays are often filled with a marker beforehand, so a write beyond the
// instalments or after a failure shows up.
QString Text(DayNumber day) { return dateFromDayNumber(day).toString("dd/MM/yyyy"); }

struct Exclusion {
  // Kind 1 excludes the whole month, 2 its first half and 3 its second half; 0 excludes nothing.
  // An excluded date moves to the given day, in the same month if that day is free and otherwise
  // in a later one. A control of -1 turns the distance check off.
  int month, kind, day, control;
};

struct DateCase {
  const char* name;
  int n, g;
  QDate start;
  std::vector<int> intervals;  // entry 0 first; missing entries repeat the last
  // 0 means none. From 15 January plus 30 days the date is 15 February: fixed day 20 is still
  // ahead and gives 20 February, fixed day 10 is past and gives 10 March. Day 31 in April becomes
  // the 30th.
  int fixedDay = 0;
  // Applied before the fixed day: 10 January plus 30 days falls in February, moves to the 28th,
  // and fixed day 10 then leads to 10 March.
  bool endOfMonth = false;
  std::vector<Exclusion> exclusions = {};
  // Mode 1 starts from the end of the month: 15 January becomes the 31st, and 30 calendar days
  // later it is 2 March. A start already on the last day moves to the next month's end under mode
  // 1, so 31 January gives 28 February and then 30 March. Mode 2 leaves 31 January where it is and
  // gives 2 March.
  int startMode = 0;
  // False counts in months of 30 days, so 30 January plus 30 is the end of February. True counts
  // real days, which gives 1 March and then 31 March.
  bool civil = false;
  std::vector<QDate> expected = {};
};

TEST(Instalments, CalcolaDateScadenze) {
  // Excludes all of August and moves its dates to the 10th of the next month: 20 August becomes 10
  // September. If September is excluded too, with day 5, the date moves on to 5 October.
  const Exclusion aug10{8, 1, 10, -1};
  // The two control cases differ in the distance alone. 15 August moves to 10 September, and the
  // next candidate, 15 September, is 5 days later. With distance 10 it is too close and 15 October
  // is taken; with distance 2 it stays. The case with a period of 10 shows that each interval runs
  // from the date before it: 1 March plus 10 is the 11th, plus 20 the 31st.
  const DateCase cases[] = {
      {"30/60/90 from the 15th",
       3,
       30,
       QDate(2025, 1, 15),
       {30},
       0,
       false,
       {},
       0,
       false,
       {QDate(2025, 2, 15), QDate(2025, 3, 15), QDate(2025, 4, 15)}},
      {"from the 30th: day 0 is the month before's last",
       3,
       30,
       QDate(2025, 1, 30),
       {30},
       0,
       false,
       {},
       0,
       false,
       {QDate(2025, 2, 28), QDate(2025, 3, 31), QDate(2025, 4, 30)}},
      {"from the 31st as from the 30th",
       3,
       30,
       QDate(2025, 1, 31),
       {30},
       0,
       false,
       {},
       0,
       false,
       {QDate(2025, 2, 28), QDate(2025, 3, 31), QDate(2025, 4, 30)}},
      {"leap year",
       3,
       30,
       QDate(2024, 1, 30),
       {30},
       0,
       false,
       {},
       0,
       false,
       {QDate(2024, 2, 29), QDate(2024, 3, 31), QDate(2024, 4, 30)}},
      {"end of month", 1, 30, QDate(2025, 1, 10), {30}, 0, true, {}, 0, false, {QDate(2025, 2, 28)}},
      {"end of month, leap year",
       2,
       30,
       QDate(2024, 1, 10),
       {30},
       0,
       true,
       {},
       0,
       false,
       {QDate(2024, 2, 29), QDate(2024, 3, 31)}},
      {"end of month, fixed day, calendar months",
       1,
       30,
       QDate(2025, 1, 10),
       {30},
       10,
       true,
       {},
       0,
       true,
       {QDate(2025, 3, 10)}},
      {"fixed day behind the day moves on",
       2,
       30,
       QDate(2025, 1, 15),
       {30},
       10,
       false,
       {},
       0,
       false,
       {QDate(2025, 3, 10), QDate(2025, 4, 10)}},
      {"fixed day ahead stays in the month",
       1,
       30,
       QDate(2025, 1, 15),
       {30},
       20,
       false,
       {},
       0,
       false,
       {QDate(2025, 2, 20)}},
      {"fixed day beyond the month's length",
       1,
       60,
       QDate(2025, 2, 15),
       {60},
       31,
       false,
       {},
       0,
       false,
       {QDate(2025, 4, 30)}},
      {"into the next year",
       2,
       30,
       QDate(2024, 12, 15),
       {30},
       0,
       false,
       {},
       0,
       false,
       {QDate(2025, 1, 15), QDate(2025, 2, 15)}},
      {"August excluded", 1, 30, QDate(2025, 7, 20), {30}, 0, false, {aug10}, 0, false, {QDate(2025, 9, 10)}},
      {"second half of December excluded",
       1,
       30,
       QDate(2025, 11, 20),
       {30},
       0,
       false,
       {{12, 3, 10, -1}},
       0,
       false,
       {QDate(2026, 1, 10)}},
      {"first half of December stays",
       1,
       30,
       QDate(2025, 11, 10),
       {30},
       0,
       false,
       {{12, 3, 10, -1}},
       0,
       false,
       {QDate(2025, 12, 10)}},
      {"first half excluded, day in the second half",
       1,
       30,
       QDate(2025, 2, 5),
       {30},
       0,
       false,
       {{3, 2, 20, -1}},
       0,
       false,
       {QDate(2025, 3, 20)}},
      {"first half excluded, day in the first half",
       1,
       30,
       QDate(2025, 2, 5),
       {30},
       0,
       false,
       {{3, 2, 5, -1}},
       0,
       false,
       {QDate(2025, 4, 5)}},
      {"exclusions chain",
       1,
       30,
       QDate(2025, 7, 20),
       {30},
       0,
       false,
       {aug10, {9, 1, 5, -1}},
       0,
       false,
       {QDate(2025, 10, 5)}},
      {"control distance skips the next candidate",
       3,
       30,
       QDate(2025, 6, 15),
       {30},
       0,
       false,
       {{8, 1, 10, 10}},
       0,
       false,
       {QDate(2025, 7, 15), QDate(2025, 9, 10), QDate(2025, 10, 15)}},
      {"control distance not reached",
       3,
       30,
       QDate(2025, 6, 15),
       {30},
       0,
       false,
       {{8, 1, 10, 2}},
       0,
       false,
       {QDate(2025, 7, 15), QDate(2025, 9, 10), QDate(2025, 9, 15)}},
      {"calendar days",
       2,
       10,
       QDate(2025, 3, 1),
       {10, 20},
       0,
       false,
       {},
       0,
       false,
       {QDate(2025, 3, 11), QDate(2025, 3, 31)}},
      {"calendar months asked",
       2,
       30,
       QDate(2025, 1, 30),
       {30},
       0,
       false,
       {},
       0,
       true,
       {QDate(2025, 3, 1), QDate(2025, 3, 31)}},
      {"start mode 1", 1, 30, QDate(2025, 1, 15), {30}, 0, false, {}, 1, false, {QDate(2025, 3, 2)}},
      {"start mode 1 from a month's last day",
       1,
       30,
       QDate(2025, 1, 31),
       {30},
       0,
       false,
       {},
       1,
       false,
       {QDate(2025, 3, 30)}},
      {"start mode 2 from a month's last day",
       1,
       30,
       QDate(2025, 1, 31),
       {30},
       0,
       false,
       {},
       2,
       false,
       {QDate(2025, 3, 2)}},
  };
  for (const DateCase& c : cases) {
    TIntervalliRate intervals{};
    // The list must hold at least one interval, because size() - 1 on an empty one would wrap
    // round to a huge index.
    for (int i = 0; i < kMaxRate; ++i) intervals[size_t(i)] = c.intervals[std::min(size_t(i), c.intervals.size() - 1)];
    TMesiRate kinds{}, days{}, controls{};
    // Zero would be a real distance for the control, so "no control" has to be filled in; for the
    // kinds zero already means no exclusion.
    controls.fill(-1);
    for (const Exclusion& e : c.exclusions) {
      // Months are written 1 to 12 in the cases, while the arrays start at 0 for January.
      kinds[size_t(e.month - 1)] = e.kind;
      days[size_t(e.month - 1)] = e.day;
      controls[size_t(e.month - 1)] = e.control;
    }
    TScadenzeRate due{};
    const int written = CalcolaDateScadenze(c.n, c.g, dayNumberFromDate(c.start), intervals, c.fixedDay, c.endOfMonth,
                                            kinds, days, controls, due, c.startMode, c.civil);
    std::vector<QDate> got;
    // Taking as many dates as the function reports makes a wrong count fail the comparison as
    // well.
    for (int i = 0; i < written; ++i) got.push_back(dateFromDayNumber(due[size_t(i)]));
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// With no free month the search for one could go on for ever; it must give up and still return
// both dates, with the exclusion's day applied.
TEST(Instalments, EveryMonthExcludedStillEnds) {
  TIntervalliRate intervals{};
  intervals.fill(30);
  TMesiRate kinds{}, days{}, controls{};
  kinds.fill(1);
  days.fill(10);
  controls.fill(-1);
  TScadenzeRate due{};
  due.fill(-7);
  EXPECT_EQ(CalcolaDateScadenze(2, 30, Day(2025, 1, 15), intervals, 0, false, kinds, days, controls, due, 0, false), 2);
  EXPECT_EQ(dateFromDayNumber(due[0]).day(), 10);
  EXPECT_EQ(due[2], -7);  // beyond the instalments nothing is written
}

TEST(Instalments, RipartisciImportoRate) {
  struct Case {
    const char* name;
    // Mode 0 spreads taxable and VAT together, 1 spreads the taxable amount and adds the VAT to
    // the first instalment, 2 makes the VAT an instalment of its own. For 100 + 22 over three,
    // mode 1 gives 33.34 + 22 = 55.34 first, and mode 2 gives 22, 50, 50.
    int n, mode;
    long double taxable, vat;
    std::vector<long double> percentages;  // empty: none
    std::vector<long double> expected;
  };
  // The later instalments are rounded and the first takes what is left: 122 / 3 gives 40.67 twice
  // and 40.66 first. Percentages work alike, with 30% and 20% of 122 giving 36.60 and 24.40 and
  // leaving 61. Negative totals mirror the positive ones.
  const Case cases[] = {
      {"even split, first takes the remainder", 3, 0, 100, 22, {}, {40.66L, 40.67L, 40.67L}},
      {"VAT alone on the first", 3, 2, 100, 22, {}, {22, 50, 50}},
      {"mode 2 without VAT spreads over all", 3, 2, 100, 0, {}, {33.34L, 33.33L, 33.33L}},
      {"VAT added to the first", 3, 1, 100, 22, {}, {55.34L, 33.33L, 33.33L}},
      {"percentages, first takes the rest", 3, 0, 100, 22, {50, 30, 20}, {61, 36.6L, 24.4L}},
      {"percentages after the VAT instalment", 3, 2, 100, 22, {0, 70, 30}, {22, 70, 30}},
      {"one instalment in mode 2 takes everything", 1, 2, 100, 22, {}, {122}},
      {"unknown mode spreads nothing", 2, 7, 100, 22, {}, {0, 0}},
      {"negative amounts (credit notes)", 3, 0, -100, -22, {}, {-40.66L, -40.67L, -40.67L}},
  };
  for (const Case& c : cases) {
    TPercentualiRate perc{};
    perc.fill(0);
    // -1 in the first entry means that there are no percentages. It can't be 0, because the case
    // with the VAT instalment starts its percentages with 0.
    if (c.percentages.empty()) perc[0] = -1;
    for (size_t i = 0; i < c.percentages.size(); ++i) perc[i] = c.percentages[i];
    TImportiRate amounts{};
    amounts.fill(99);
    RipartisciImportoRate(c.n, c.mode, 2, c.taxable, c.vat, perc, amounts);
    long double sum = 0;
    for (int i = 0; i < c.n; ++i) {
      // Compared at two decimals, since values such as 36.6 have no exact binary form.
      EXPECT_EQ(ConfrontaValori(2, amounts[size_t(i)], c.expected[size_t(i)]), 0)
          << c.name << " #" << i << ": " << double(amounts[size_t(i)]);
      sum += amounts[size_t(i)];
    }
    // The parts must add up to the full amount without losing a cent. Mode 7 is left out because
    // it spreads nothing and its sum is 0.
    if (c.mode <= 2) {
      EXPECT_EQ(ConfrontaValori(2, sum, c.taxable + c.vat), 0) << c.name;
    }
    EXPECT_EQ(amounts[size_t(c.n)], 99) << c.name;  // nothing beyond the instalments
  }
  TImportiRate untouched{};
  untouched.fill(5);
  TPercentualiRate none{};
  none[0] = -1;
  // Zero instalments must leave even the first entry alone.
  RipartisciImportoRate(0, 0, 2, 100, 22, none, untouched);
  EXPECT_EQ(untouched[0], 5);
}

// CalcolaScadenze over the payment-term tables of the company database.
class InstalmentsDbTest : public DatabaseTest {
 protected:
  void SetUp() override {
    SetUpFromTemplate(baserules::BaseRulesTemplate());
    // No database means the backend is not available here, so the test is skipped before anything
    // is opened.
    if (!db) GTEST_SKIP();
    conn = baserules::OpenCompanyTables(*db);
    const char* insTerm =
        "INSERT INTO Pagamenti ( IdPagamento, DsPagamento, FlTipoScadenza, GiornoFisso, NumeroRate, Periodicita, "
        "Giorni1Scadenza, FlCivile ) VALUES ( :id, :ds, :tipo, :fisso, :rate, :per, :g1, 0 )";
    struct Term {
      const char* id;
      int tipo, fisso, rate, per, g1;
    };
    // Each term serves one rule: 3690 is periodic, RD takes its intervals from its rows, ALT can
    // start from an alternative date, and FM'3 runs to the end of the month. The quote in the last
    // code checks that it is looked up as a plain value.
    for (const Term& t : {Term{"3690", 0, 0, 3, 30, 30}, Term{"RD", 0, 0, 2, 0, 0}, Term{"ALT", 2, 0, 1, 30, 30},
                          Term{"FM'3", 1, 0, 1, 30, 30}})
      conn->ExecSQL(insTerm, {{"id", t.id},
                              {"ds", "Pagamento"},
                              {"tipo", t.tipo},
                              {"fisso", t.fisso},
                              {"rate", t.rate},
                              {"per", t.per},
                              {"g1", t.g1}});
    // Rows given out of order: the instalment number decides.
    for (auto [n, dec] : {std::pair{2, 15}, std::pair{1, 10}})
      conn->ExecSQL("INSERT INTO PagamentiD ( IdPagamento, NumeroRata, Decorrenza ) VALUES ( 'RD', :n, :d )",
                    {{"n", n}, {"d", dec}});
    QString cols = "IdEsclusione, Descrizione", vals = "'AGO', 'Agosto'";
    // Three columns for each month, numbered 01 to 12. August gets kind 1, day 10 and control
    // distance 10; the other months get no exclusion and no control.
    for (int m = 1; m <= 12; ++m) {
      const QString mm = QString("%1").arg(m, 2, 10, QChar('0'));
      cols += ", TipoEscl" + mm + ", GiornoEscl" + mm + ", FlControlloScadenza" + mm;
      vals += m == 8 ? ", 1, 10, 10" : ", 0, 0, -1";
    }
    conn->ExecSQL("INSERT INTO PagamentiEscl ( " + cols + " ) VALUES ( " + vals + " )");

    for (TXlkTable* lk : {&pagamenti, &escl}) lk->SetSQLConnection(conn.get());
    pagamenti.SetTableName("Pagamenti");
    escl.SetTableName("PagamentiEscl");
    rateD.SetDatabase(conn.get());

    // The accounts live in memory, as the calculation needs just a dataset with these fields. C1
    // has no rules of its own, FISSO has fixed day 5 and AGOSTO moves August dates to day 20.
    conti.FieldDefs().Add("IdContoTp", ftWideString, 2);
    conti.FieldDefs().Add("IdConto", ftWideString, 10);
    conti.FieldDefs().Add("GiornoFissoPag", ftSmallint);
    conti.FieldDefs().Add("GiornoEsclAgosto", ftSmallint);
    conti.FieldDefs().Add("GiornoEsclDicembre", ftSmallint);
    conti.CreateDataSet();
    conti.AppendRecord({"CL", "C1", 0, 0, 0});
    conti.AppendRecord({"CL", "FISSO", 5, 0, 0});
    conti.AppendRecord({"CL", "AGOSTO", 0, 20, 0});
  }

  int Calcola(const QString& pag, const QString& esc, const QString& conto, QDate doc, TScadenzeRate& due,
              QDate alt = QDate()) {
    // An invalid QDate stands for no alternative date and is passed as 0; the calculation then
    // starts from the document date.
    return CalcolaScadenze(&pagamenti, &escl, &rateD, &conti, dayNumberFromDate(doc),
                           alt.isValid() ? dayNumberFromDate(alt) : 0, pag, esc, "CL", conto, due, 0);
  }

  // Declared before the tables and the query that use it, so it is destroyed after them.
  std::unique_ptr<TXDatabase> conn;
  TXlkTable pagamenti, escl;
  TXQuery rateD;
  TXCustomClientDataSet conti;
};

TEST_P(InstalmentsDbTest, DueDatesFromTheTables) {
  // Keeps any message from being displayed while the cases run.
  ScopedMessagePresenter quiet(std::make_shared<TRecordingMessagePresenter>());
  struct Case {
    const char* name;
    const char* term;
    const char* exclusion;
    const char* account;
    QDate doc, alt;
    std::vector<const char*> expected;
  };
  // The account's own rules act on top of the term: FISSO turns 15 February into 5 March, and
  // AGOSTO turns 20 August into 20 September with no exclusion named. An unknown account is no
  // error: FM'3 still takes 10 January to 28 February.
  const Case cases[] = {
      {"periodic term", "3690", "", "C1", QDate(2025, 1, 15), {}, {"15/02/2025", "15/03/2025", "15/04/2025"}},
      {"instalment rows override the term", "RD", "", "C1", QDate(2025, 3, 1), {}, {"11/03/2025", "26/03/2025"}},
      {"account's fixed day", "3690", "", "FISSO", QDate(2025, 1, 15), {}, {"05/03/2025", "05/04/2025", "05/05/2025"}},
      {"account's August day without an exclusion", "ALT", "", "AGOSTO", QDate(2025, 7, 20), {}, {"20/09/2025"}},
      {"exclusion table with control distance",
       "3690",
       "AGO",
       "C1",
       QDate(2025, 6, 15),
       {},
       {"15/07/2025", "10/09/2025", "15/10/2025"}},
      {"alternative start date", "ALT", "", "C1", QDate(2025, 1, 15), QDate(2025, 2, 15), {"15/03/2025"}},
      {"account missing: no account rules", "FM'3", "", "NESSUNO", QDate(2025, 1, 10), {}, {"28/02/2025"}},
  };
  for (const Case& c : cases) {
    TScadenzeRate due{};
    due.fill(-1);
    EXPECT_EQ(Calcola(c.term, c.exclusion, c.account, c.doc, due, c.alt), int(c.expected.size())) << c.name;
    std::vector<QString> got, want;
    for (size_t i = 0; i < c.expected.size(); ++i) {
      got.push_back(Text(due[i]));
      want.push_back(c.expected[i]);
    }
    EXPECT_EQ(got, want) << c.name;
  }
}

TEST_P(InstalmentsDbTest, MissingTermOrExclusionWarnsAndLeavesTheDates) {
  auto recorder = std::make_shared<TRecordingMessagePresenter>();
  ScopedMessagePresenter quiet(recorder);
  TScadenzeRate due{};
  // One array serves both failing calls, so the marker found afterwards covers the missing term
  // and the missing exclusion.
  due.fill(-5);
  EXPECT_EQ(Calcola("NOPE", "", "C1", QDate(2025, 1, 15), due), -1);
  EXPECT_EQ(Calcola("3690", "X'Y", "C1", QDate(2025, 1, 15), due), -1);
  EXPECT_EQ(due[0], -5);
  // Each failure gives one message; the count is asserted before the list is indexed. The quote in
  // X'Y must reach the text unchanged.
  ASSERT_EQ(recorder->Shown().size(), 2u);
  EXPECT_EQ(recorder->Shown()[0].text, "Errore in lettura pagamento <NOPE>");
  EXPECT_EQ(recorder->Shown()[1].text, "Errore in lettura esclusione <X'Y>");
}

TAVO_INSTANTIATE_BACKENDS(InstalmentsDbTest);

// The DEMO company's payment terms through the base module's own datasets.
class InstalmentsDemoTest : public basetest::DMIBaseTest {};

TEST_P(InstalmentsDemoTest, DemoTermsThroughTheBaseModule) {
  if (!company) GTEST_SKIP();
  struct Case {
    const char *term, *exclusion, *account;
    QDate doc;
    std::vector<const char*> expected;
  };
  // The same rules on real company data. RB30 takes 10 January to 28 February, while C0001's
  // August day takes 10 July to 10 September. R369 with AGO repeats the distance check: after 10
  // September the next date is 15 October.
  const Case cases[] = {
      {"R369", "", "C0004", QDate(2026, 1, 15), {"15/02/2026", "15/03/2026", "15/04/2026"}},
      {"RB30", "", "C0004", QDate(2026, 1, 10), {"28/02/2026"}},
      {"RB36", "", "C0002", QDate(2026, 1, 10), {"15/03/2026", "15/04/2026"}},  // the account's fixed day
      {"RB30", "", "C0001", QDate(2026, 7, 10), {"10/09/2026"}},                // the account's August day
      {"R369", "AGO", "C0004", QDate(2026, 6, 15), {"15/07/2026", "10/09/2026", "15/10/2026"}},
      {"B345", "", "C0004", QDate(2026, 1, 15), {"15/02/2026", "28/02/2026"}},  // instalment rows
  };
  // Comes before Module(), whose datasets are used below.
  Init();
  TDMIBase& m = Module();
  for (const Case& c : cases) {
    TScadenzeRate due{};
    // All cases run on the same open datasets, so they also show that one calculation leaves
    // nothing behind that disturbs the next.
    ASSERT_EQ(CalcolaScadenze(m.lkPagamenti, m.lkPagamentiEscl, m.QRateD, m.lkPianoConti, dayNumberFromDate(c.doc), 0,
                              c.term, c.exclusion, "CL", c.account, due, 0),
              int(c.expected.size()))
        << c.term;
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(Text(due[i]), c.expected[i]) << c.term << " #" << i;
  }
  // A missing term or exclusion would have been reported, so an empty list confirms that the DEMO
  // rows were found.
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join(" | ").toStdString();
}

TAVO_INSTANTIATE_BACKENDS(InstalmentsDemoTest);

}  // namespace
