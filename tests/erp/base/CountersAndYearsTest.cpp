// Counters drawn in one statement, fiscal years of a date, fixed labels.
#include <QSqlError>
#include <mutex>
#include <set>
#include <thread>

#include "erp/base/BaseRulesFixture.h"
#include "erp/base/BaseMessages.h"

using namespace baserules;
using namespace tavotest;

namespace {

// The helpers reach the counter rows directly, without the rules module, so a test sets the
// starting value and checks the stored one independently of LeggiContatore.
class CountersAndYearsTest : public BaseRulesTest {
 protected:
  // Contatori lives beside the company file on SQLite, in the company schema
  // on PostgreSQL: the counter connection reaches it on both.
  void SetCounter(const QString& table, int value) {
    // Deleting before inserting works whether or not the table already has a counter.
    QSqlQuery q(conn->CounterConnection());
    q.prepare("DELETE FROM Contatori WHERE Tabella = ?");
    q.addBindValue(table);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    q.prepare("INSERT INTO Contatori ( Tabella, Contatore ) VALUES ( ?, ? )");
    q.addBindValue(table);
    q.addBindValue(value);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
  }
  int Counter(const QString& table) {
    QSqlQuery q(conn->CounterConnection());
    q.prepare("SELECT Contatore FROM Contatori WHERE Tabella = ?");
    q.addBindValue(table);
    // -1 stands for a missing row or a failed query, which keeps both apart from a stored 0.
    return q.exec() && q.next() ? q.value(0).toInt() : -1;
  }
};

TEST_P(CountersAndYearsTest, LeggiContatoreDrawsAndReservesTheIncrement) {
  // A draw takes one number plus the increment and returns the last one. From 41, increment 0
  // gives 42, while 5 reserves 42 to 47 and gives 47; -3 counts as 0. A "dbo." prefix and the
  // letter case of the table name make no difference.
  const struct {
    const char* table;
    int increment;
    int expected;
    int stored;
  } cases[] = {
      {"Documenti", 0, 42, 42},
      {"Documenti", 5, 47, 47},
      {"Documenti", -3, 42, 42},
      {"dbo.DOCUMENTI", 0, 42, 42},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " " + std::to_string(c.increment));
    SetCounter("Documenti", 41);
    EXPECT_EQ(rules->LeggiContatore(c.table, c.increment), c.expected);
    EXPECT_EQ(Counter("Documenti"), c.stored) << "the numbers handed out are taken";
  }
  // An empty name or a table without a counter gives 0 and no error, so callers must not take 0
  // for a drawn number.
  EXPECT_EQ(rules->LeggiContatore("", 5), 0);
  EXPECT_EQ(rules->LeggiContatore("SenzaContatore", 0), 0);
  EXPECT_EQ(Counter("SenzaContatore"), -1) << "no row is made";
}

TEST_P(CountersAndYearsTest, DrawsAreNotGivenBackByARollback) {
  SetCounter("Documenti", 0);
  conn->StartTransaction();
  EXPECT_EQ(rules->LeggiContatore("Documenti", 0), 1);
  conn->Rollback();
  // The rolled-back 1 is not handed out again: a gap in the numbers is accepted, a repeated number
  // is not.
  EXPECT_EQ(rules->LeggiContatore("Documenti", 0), 2);
}

TEST_P(CountersAndYearsTest, TwoConnectionsDrawingAtOnceNeverShareANumber) {
  SetCounter("Documenti", 0);
  constexpr int kDraws = 40;
  std::mutex guard;  // the session's connection list is not shared between threads
  std::set<int> seen;
  // Each thread writes only to its own slot, and the slots are read after both joins, so they need
  // no lock.
  std::vector<int> numbers[2];
  QString errors[2];
  auto worker = [&](int index) {
    std::unique_ptr<TXDatabase> mine;
    {
      // Only opening and closing the connection are serialised; the draws run outside the lock, or
      // the threads would not compete at all.
      std::lock_guard<std::mutex> lock(guard);
      mine = std::make_unique<TXDatabase>();
      ConfigureConnection(*mine, *db);
      mine->Open();
    }
    TDMIBbas own;
    own.SetDatabase(mine.get());
    try {
      for (int i = 0; i < kDraws; ++i) numbers[index].push_back(own.LeggiContatore("Documenti", 0));
    } catch (const XException& e) {
      // An exception leaving a thread's function would end the whole program, so its text is kept
      // and checked after the joins.
      errors[index] = e.Message();
    }
    std::lock_guard<std::mutex> lock(guard);
    mine.reset();
  };
  std::thread a(worker, 0);
  std::thread b(worker, 1);
  a.join();
  b.join();
  EXPECT_TRUE(errors[0].isEmpty()) << errors[0].toStdString();
  EXPECT_TRUE(errors[1].isEmpty()) << errors[1].toStdString();
  for (const auto& list : numbers)
    for (int n : list) EXPECT_TRUE(seen.insert(n).second) << "number handed out twice: " << n;
  EXPECT_EQ(seen.size(), 2u * kDraws);
  // 80 different numbers and a counter at 80 mean that nothing was repeated and nothing skipped.
  EXPECT_EQ(Counter("Documenti"), 2 * kDraws);
}

TEST_P(CountersAndYearsTest, FailedDrawRaisesTheCounterError) {
  // Unlike a missing row, which gives 0, a missing table makes the statement itself fail, and that
  // must reach the caller as an exception.
  QSqlQuery(conn->CounterConnection()).exec("DROP TABLE Contatori");
  try {
    rules->LeggiContatore("Documenti", 0);
    FAIL() << "no error";
  } catch (const EXDatabaseError& e) {
    EXPECT_TRUE(e.Message().startsWith(basemsg::kErroreContatore)) << e.Message().toStdString();
  }
}

TEST_P(CountersAndYearsTest, LeggiEsercizioFindsTheYearOfADate) {
  const struct {
    int year;
    int closed;
  } years[] = {{2025, 1}, {2026, 0}};
  for (const auto& y : years) {
    Exec(
        "INSERT INTO ProtContabili ( Esercizio, DataInizio, DataFine, NumeroMesi, FlChiusura ) "
        "VALUES ( :e, :i, :f, 12, :c )",
        {{"e", y.year},
         {"i", QDateTime(QDate(y.year, 1, 1), QTime(0, 0))},
         {"f", QDateTime(QDate(y.year, 12, 31), QTime(0, 0))},
         {"c", y.closed}});
  }
  // With check set a closed year is refused; messages decides only whether a box explains it, the
  // result being -1 either way. DataFine is stored at midnight, so the time of day must be ignored
  // for 31 December at 18:00 (.75) to belong to 2026.
  const struct {
    DayNumber date;
    bool check;
    bool messages;
    int expected;
    const char* message;  // empty: none
  } cases[] = {
      {Day(2026, 6, 15), true, true, 2026, ""},
      {Day(2026, 12, 31) + 0.75, true, true, 2026, ""},  // the last day, in the evening
      {Day(2025, 3, 1), false, true, 2025, ""},
      {Day(2025, 3, 1), true, true, -1, "Esercizio 2025 già chiuso"},
      {Day(2025, 3, 1), true, false, -1, ""},
      {Day(2030, 1, 1), false, true, -1, "Protocolli contabili non trovati per la data specificata (01/01/2030)"},
      {Day(2030, 1, 1), false, false, -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(dateFromDayNumber(c.date).toString().toStdString());
    // The presenter keeps what earlier cases showed, which would upset the counts below.
    presenter->Clear();
    EXPECT_EQ(rules->LeggiEsercizio(c.date, c.check, c.messages), c.expected);
    if (QString(c.message).isEmpty()) {
      EXPECT_TRUE(presenter->Shown().empty());
    } else {
      ASSERT_EQ(presenter->Shown().size(), 1u);
      EXPECT_EQ(presenter->Shown()[0].text, c.message);
      EXPECT_EQ(presenter->Shown()[0].icon, TMessageIcon::Exclamation);
    }
  }
}

TEST_P(CountersAndYearsTest, LeggiVoceTakesTheLanguageWhenItHasTheLabel) {
  Exec("INSERT INTO VociFisse ( IdVoceFissa, DsVoceFissa ) VALUES ( 161, 'Documento di trasporto' )");
  Exec("INSERT INTO VociFisseLingua ( IdVoceFissa, IdLingua, DsVoceFissa ) VALUES ( 161, 2, 'Delivery note' )");
  EXPECT_EQ(rules->LeggiVoce(161, 0), "Documento di trasporto");
  EXPECT_EQ(rules->LeggiVoce(161, 2), "Delivery note");
  // Language 3 has no label of its own, so the general one is used; a number unknown to both
  // tables gives an empty text.
  EXPECT_EQ(rules->LeggiVoce(161, 3), "Documento di trasporto");
  EXPECT_EQ(rules->LeggiVoce(999, 2), "");
}

TAVO_INSTANTIATE_BACKENDS(CountersAndYearsTest);

TEST(FiscalYearPosition, OneBasedIndexInTheLoadedYears) {
  clearCompanySettings();
  for (int year : {2024, 2025, 2026}) {
    TDatiProtCont y;
    y.Esercizio = year;
    ASSERT_TRUE(addFiscalYear(y));
  }
  // No database is set: the position comes from the years loaded in memory alone.
  TDMIBbas rules;
  // Positions start at 1, which leaves 0 for a year that is not loaded; the matching slot in
  // EserciziContabili is the position minus one.
  EXPECT_EQ(rules.GetPosizioneEsercizio(2024), 1);
  EXPECT_EQ(rules.GetPosizioneEsercizio(2026), 3);
  EXPECT_EQ(rules.GetPosizioneEsercizio(2027), 0);
  clearCompanySettings();
  // The same object now finds nothing, so the years are looked up at each call and not remembered.
  EXPECT_EQ(rules.GetPosizioneEsercizio(2024), 0);
}

}  // namespace
