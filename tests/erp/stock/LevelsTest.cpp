// The stock-level update: a movement row posted on its row of EsistenzeArt
// position by position, taken back, the dates and prices of the last loads,
// and the recomputation of those after a reversal.
#include "LedgerFixture.h"
#include "erp/base/Amounts.h"
#include "erp/stock/StockPositions.h"
#include "framework/data/XDataSetBase.h"
#include "erp/stock/StockMessages.h"

namespace {

using stocktest::Day;
using stocktest::Movimento;

// Each case writes movements, posts them to the stock row through the module and then reads the
// stored row back with Num, Data and Livello, so what is checked is what reached the database.
// Carica leaves its movement current in mov, and Storna takes back the current one, so a test must
// Locate an older movement before reversing it. The causal decides which columns move. The tests
// start from an empty stock table, and one posting creates the row that later ones change.
class StockLevelsTest : public stocktest::LedgerTest {
 protected:
  // The quantities, values and counters of the row, position by position.
  QList<double> Progressivi() {
    // Dates, accounts and prices are left out because a reversal does not restore them by default.
    // The prefix test also drops PrezzoMedio, so the tests check that column by name.
    QList<double> v;
    for (int i = 0; i < kPosizioniMagazzino; ++i) {
      const QString col = QString::fromLatin1(kColonneEsistenze[size_t(i)]);
      if (col.startsWith("Data") || col.startsWith("IdConto") || col.startsWith("Prezzo")) continue;
      v << double(sqlrows::AmountOf(Livello(kColonneEsistenze[size_t(i)])));
    }
    return v;
  }
};

TEST_P(StockLevelsTest, LoadUnloadAndReversal) {
  ASSERT_TRUE(Carica(Mov(1, "CA", 10, 50, 5, Day(2026, 3, 10))));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM EsistenzeArt WHERE IdProdotto = 'DAD-M6' AND IdMagazzino = 1 AND KLotto = 0"
                " AND Esercizio = 2026"),
            1);
  EXPECT_EQ(Num("Esistenza"), 10);
  EXPECT_EQ(Num("AcquistiQta"), 10);
  EXPECT_EQ(Num("AcquistiVal"), 50);
  EXPECT_EQ(Num("NumCarichi"), 1);
  EXPECT_EQ(Num("PrezzoUltCar"), 5);
  // The average is purchase value over purchase quantity: 50 / 10 = 5.
  EXPECT_EQ(Num("PrezzoMedio"), 5);
  EXPECT_EQ(Data("DataUltCarico"), Day(2026, 3, 10));
  // Columns the causal does not flag stay as they were.
  EXPECT_EQ(Num("RIQuantita"), 0);
  EXPECT_EQ(Num("VenditeQta"), 0);
  EXPECT_EQ(Num("NumScarichi"), 0);
  EXPECT_EQ(Livello("IdContoUltScar").toString(), "");
  // Taken before the unload, so that the reversal below can be compared with the whole row and not
  // only with the columns SV is known to move.
  const QList<double> dopoCarico = Progressivi();

  ASSERT_TRUE(Carica(Mov(2, "SV", 4, 40, 10, Day(2026, 3, 12))));
  EXPECT_EQ(Num("Esistenza"), 6);
  EXPECT_EQ(Num("VenditeQta"), 4);
  EXPECT_EQ(Num("VenditeVal"), 40);
  EXPECT_EQ(Num("NumScarichi"), 1);
  EXPECT_EQ(Num("PrezzoScarico"), 10);
  EXPECT_EQ(Data("DataUltScaric"), Day(2026, 3, 12));
  EXPECT_EQ(Num("AcquistiQta"), 10);

  // Taking the unload back restores every quantity, value and counter;
  // its date and price stay (no recomputation by default).
  ASSERT_TRUE(Storna());
  EXPECT_EQ(Progressivi(), dopoCarico);
  EXPECT_EQ(Data("DataUltScaric"), Day(2026, 3, 12));

  // The reversal above worked on movement 2; the load has to be made current before it can be
  // taken back in turn.
  mov->Locate("KMovMag", 1);
  ASSERT_TRUE(Storna());
  for (double v : Progressivi()) EXPECT_EQ(v, 0);
  // With purchases back to quantity 0 and value 0 there is nothing to divide, and the average must
  // read 0.
  EXPECT_EQ(Num("PrezzoMedio"), 0);
  EXPECT_TRUE(Titles().isEmpty());
}

// Dates and prices of the last loads, from a row whose last load is of
// 1 March at 4 and the one before of 1 February at 3.
TEST_P(StockLevelsTest, LastLoadDatesAndPrices) {
  // XD starts without any flag; each case sets its own four below.
  Exec("INSERT INTO CausaliMagaz (IdCausale, DsCausale) VALUES ('XD', 'Prova date')");
  // The first fields are the flags and the load to post, the last four the expected row. For
  // example, a load of 1 April at 6 with all flags 1 makes 1 April and 6 the last load, and pushes
  // 1 March and 4 into the penultimate columns, over 1 February and 3.
  const struct {
    const char* name;
    int flagData, flagPrezzo, flagPen;
    DayNumber data;
    long double prezzo;
    DayNumber ultCarico;
    long double prezzoUlt;
    DayNumber penCarico;
    long double prezzoPen;
  } cases[] = {
      {"date flag 1 without a price: nothing moves", 1, 0, 0, Day(2026, 4, 1), 0, Day(2026, 3, 1), 4, Day(2026, 2, 1),
       3},
      {"date flag 2 without a price: the date moves", 2, 0, 0, Day(2026, 4, 1), 0, Day(2026, 4, 1), 4, Day(2026, 2, 1),
       3},
      {"a load without a price keeps the last-load price", 1, 1, 0, Day(2026, 4, 1), 0, Day(2026, 3, 1), 4,
       Day(2026, 2, 1), 3},
      {"date flag 1 with a price", 1, 1, 0, Day(2026, 4, 1), 6, Day(2026, 4, 1), 6, Day(2026, 2, 1), 3},
      {"a later load shifts the last one to the penultimate", 1, 1, 1, Day(2026, 4, 1), 6, Day(2026, 4, 1), 6,
       Day(2026, 3, 1), 4},
      {"a load of the same day still counts for the price", 1, 1, 1, Day(2026, 3, 1), 6, Day(2026, 3, 1), 6,
       Day(2026, 3, 1), 4},
      {"an earlier load changes nothing", 1, 1, 1, Day(2026, 2, 15), 6, Day(2026, 3, 1), 4, Day(2026, 2, 1), 3},
      {"an earlier load, date flag 2", 2, 1, 2, Day(2026, 1, 15), 6, Day(2026, 3, 1), 4, Day(2026, 2, 1), 3},
  };
  int k = 10;
  for (const auto& c : cases) {
    // The row is rebuilt for each case, since the expected values count from these starting dates
    // and prices and not from what the case before left.
    Exec("DELETE FROM EsistenzeArt");
    Exec(
        "INSERT INTO EsistenzeArt (IdProdotto, IdMagazzino, KLotto, Esercizio, DataUltCarico, PrezzoUltCar,"
        " DataPenCarico, PrezzoPenCar) VALUES ('DAD-M6', 1, 0, 2026, '2026-03-01 00:00:00.000', 4,"
        " '2026-02-01 00:00:00.000', 3)");
    // The parameter Q feeds both penultimate flags, so date and price of the penultimate load are
    // switched together.
    company->ExecSQL(
        "UPDATE CausaliMagaz SET FlDataUltCarico = :D, FlPrezzoUltCar = :P, FlDataPenCarico = :Q,"
        " FlPrezzoPenCar = :Q WHERE IdCausale = 'XD'",
        {{"D", c.flagData}, {"P", c.flagPrezzo}, {"Q", c.flagPen}});
    // Closing the lookup makes the next posting read the changed flags; a causal row still held
    // from the previous case would apply the old ones.
    mag->lkCausaliMagaz->Close();
    // The quantity is 1, so the same number serves as value and as unit price.
    ASSERT_TRUE(Carica(Mov(++k, "XD", 1, c.prezzo, c.prezzo, c.data))) << c.name;
    EXPECT_EQ(Data("DataUltCarico"), c.ultCarico) << c.name;
    EXPECT_EQ(Num("PrezzoUltCar"), c.prezzoUlt) << c.name;
    EXPECT_EQ(Data("DataPenCarico"), c.penCarico) << c.name;
    EXPECT_EQ(Num("PrezzoPenCar"), c.prezzoPen) << c.name;
  }
}

TEST_P(StockLevelsTest, ReversalRecomputesTheLastLoads) {
  // With this option a reversal looks up the remaining movements to set dates and prices again.
  // LoadUnloadAndReversal does not set it, and there the date of the reversed unload stays.
  Opzione("BMAG", "01", "FlRicalcolaCostoUltimoCS=3");
  ASSERT_TRUE(Carica(Mov(1, "CA", 5, 15, 3, Day(2026, 2, 1))));
  ASSERT_TRUE(Carica(Mov(2, "CA", 5, 20, 4, Day(2026, 3, 1))));
  ASSERT_TRUE(Carica(Mov(3, "SV", 2, 20, 10, Day(2026, 3, 5))));
  ASSERT_TRUE(Carica(Mov(4, "SV", 2, 24, 12, Day(2026, 3, 20))));
  ASSERT_TRUE(Carica(Mov(5, "CA", 5, 25, 5, Day(2026, 4, 1))));
  // Of the loads of 1 February at 3, 1 March at 4 and 1 April at 5, the row keeps the latest two
  // dates. The unloads in between do not count.
  EXPECT_EQ(Data("DataUltCarico"), Day(2026, 4, 1));
  EXPECT_EQ(Data("DataPenCarico"), Day(2026, 3, 1));

  // The latest load taken back: the two latest remaining loads.
  ASSERT_TRUE(Storna());
  EXPECT_EQ(Data("DataUltCarico"), Day(2026, 3, 1));
  EXPECT_EQ(Num("PrezzoUltCar"), 4);
  EXPECT_EQ(Data("DataPenCarico"), Day(2026, 2, 1));
  EXPECT_EQ(Num("PrezzoPenCar"), 3);
  // The latest unload taken back: the one before.
  ASSERT_TRUE(mov->Locate("KMovMag", 4));
  ASSERT_TRUE(Storna());
  EXPECT_EQ(Data("DataUltScaric"), Day(2026, 3, 5));
  EXPECT_EQ(Num("PrezzoScarico"), 10);

  // Only the load of 1 February is left: it becomes the last load, and the penultimate columns are
  // emptied rather than left with the same load. Data reads an empty date as 0.
  ASSERT_TRUE(mov->Locate("KMovMag", 2));
  ASSERT_TRUE(Storna());
  EXPECT_EQ(Data("DataUltCarico"), Day(2026, 2, 1));
  EXPECT_EQ(Num("PrezzoUltCar"), 3);
  EXPECT_EQ(Data("DataPenCarico"), 0);
  EXPECT_EQ(Num("PrezzoPenCar"), 0);
  ASSERT_TRUE(mov->Locate("KMovMag", 1));
  ASSERT_TRUE(Storna());
  EXPECT_EQ(Data("DataUltCarico"), 0);
  EXPECT_EQ(Num("PrezzoUltCar"), 0);
  // Stock goes 11 after the five postings, then 6, 8, 3 and -2 as the movements 5, 4, 2 and 1 are
  // taken back; nothing stops it at zero.
  EXPECT_EQ(Num("Esistenza"), -2);  // the first unload remains
}

TEST_P(StockLevelsTest, EmptyCausalCallerPostedRowAndUnknownCausal) {
  Exec("INSERT INTO CausaliMagaz (IdCausale, DsCausale) VALUES ('ZZ', 'Nessun effetto')");
  ASSERT_TRUE(Carica(Mov(1, "ZZ", 10, 50, 5, Day(2026, 3, 10))));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM EsistenzeArt"), 1);
  for (double v : Progressivi()) EXPECT_EQ(v, 0);
  EXPECT_TRUE(Livello("DataUltCarico").isNull());
  EXPECT_EQ(Num("PrezzoMedio"), 0);

  // Without FlTrattaDati the caller's row in edit moves and nothing is written.
  ASSERT_TRUE(Carica(Mov(2, "CA", 10, 50, 5, Day(2026, 3, 11))));
  // Scrivi only writes the movement; the stock row is moved by the explicit call below.
  Scrivi(Mov(3, "CA", 7, 35, 5, Day(2026, 3, 12)));
  // In this mode the rule works on whatever row esist stands on, so the caller has to find the
  // right one and put it in edit first.
  ASSERT_TRUE(esist->Locate("IdProdotto;IdMagazzino;KLotto;Esercizio", QVariantList{"DAD-M6", 1, 0, 2026}));
  esist->Edit();
  ASSERT_TRUE(mag->AggiornaEsistenzeMagazzino(false, mov.get(), mag->lkCausaliMagaz, esist.get(), false));
  EXPECT_EQ(esist->State(), dsEdit);
  // The dataset already shows 10 + 7 = 17 while the table still holds 10, until the caller posts.
  // ConfrontaValori answers 0 for equal values.
  EXPECT_EQ(ConfrontaValori(6, esist->FieldByName("Esistenza")->AsFloat(), 17), 0);
  EXPECT_EQ(Num("Esistenza"), 10);
  esist->Post();
  EXPECT_EQ(Num("Esistenza"), 17);
  // An unload and its reversal on the caller's row move it the same way.
  Scrivi(Mov(5, "SV", 4, 40, 10, Day(2026, 3, 14)));
  ASSERT_TRUE(esist->Locate("IdProdotto;IdMagazzino;KLotto;Esercizio", QVariantList{"DAD-M6", 1, 0, 2026}));
  esist->Edit();
  ASSERT_TRUE(mag->AggiornaEsistenzeMagazzino(false, mov.get(), mag->lkCausaliMagaz, esist.get(), false));
  EXPECT_EQ(ConfrontaValori(6, esist->FieldByName("Esistenza")->AsFloat(), 13), 0);
  EXPECT_EQ(ConfrontaValori(6, esist->FieldByName("VenditeQta")->AsFloat(), 4), 0);
  EXPECT_EQ(ConfrontaValori(6, esist->FieldByName("PrezzoScarico")->AsFloat(), 10), 0);
  // The first argument true takes the movement back. It runs on the same open edit, so 17 - 4 = 13
  // returns to 17 before anything is written.
  ASSERT_TRUE(mag->AggiornaEsistenzeMagazzino(true, mov.get(), mag->lkCausaliMagaz, esist.get(), false));
  EXPECT_EQ(ConfrontaValori(6, esist->FieldByName("Esistenza")->AsFloat(), 17), 0);
  EXPECT_EQ(ConfrontaValori(6, esist->FieldByName("VenditeQta")->AsFloat(), 0), 0);
  esist->Post();
  EXPECT_EQ(Num("Esistenza"), 17);

  // No causal XX exists: the update answers false with one message, and the stock keeps its 17.
  Scrivi(Mov(4, "XX", 1, 1, 1, Day(2026, 3, 13)));
  EXPECT_FALSE(Aggiorna(false));
  EXPECT_EQ(Shown(), QStringList{stockmsg::CausaleNonTrovata("XX")});
  EXPECT_EQ(Titles(), QStringList{"Attenzione"});
  EXPECT_EQ(Num("Esistenza"), 17);
}

// The update writes inside the caller's transaction and never ends it.
TEST_P(StockLevelsTest, TheCallersTransactionDecides) {
  // Movement and stock row are both written in this transaction, so one rollback must remove both.
  // A commit inside the update would leave rows behind and break the two counts at the end.
  company->StartTransaction();
  ASSERT_TRUE(Carica(Mov(1, "CA", 10, 50, 5, Day(2026, 3, 10))));
  EXPECT_TRUE(company->InTransaction());
  EXPECT_EQ(Num("Esistenza"), 10);
  company->Rollback();
  EXPECT_EQ(Int("SELECT COUNT(*) FROM EsistenzeArt"), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovMagazzino"), 0);
}

// Parameterised tests run only once their suite is instantiated; without this line the cases above
// would not be executed.
TAVO_INSTANTIATE_BACKENDS(StockLevelsTest);

}  // namespace
