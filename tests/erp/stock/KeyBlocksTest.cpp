// Keys of a table drawn in blocks: two connections drawing alternately never
// share one, a rolled-back document leaves a gap, and a new connection (a
// new process) goes on after the highest key handed out.
#include <mutex>
#include <set>

#include "StockFixture.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XFields.h"
#include "support/TestConnections.h"

namespace {

class KeyBlocksTest : public stocktest::StockTest {
 protected:
  std::unique_ptr<TXClientTable> Movimenti(TXDatabase* conn) {
    auto t = std::make_unique<TXClientTable>();
    t->SetXTableName("MovMagazzino");
    t->SetXWhereVuoto("KMovMag = -1");
    t->SetDBConnection(conn);
    t->Open();
    return t;
  }
  // A new record's key, the record given up.
  int Chiave(TXClientTable& t) {
    t.Append();
    const int k = t.FieldByName("KMovMag")->AsInteger();
    t.Cancel();
    return k;
  }
};

TEST_P(KeyBlocksTest, NeverTheSameKeyTwice) {
  auto altra = tavotest::OpenCompanyDatabase(*db);
  auto a = Movimenti(company.get());
  auto b = Movimenti(altra.get());
  std::set<int> viste;
  for (int i = 0; i < 200; ++i) {
    EXPECT_TRUE(viste.insert(Chiave(*a)).second);
    EXPECT_TRUE(viste.insert(Chiave(*b)).second);
  }
  EXPECT_EQ(viste.size(), 400u);

  // A document rolled back: its keys are gone, the next one is new.
  company->StartTransaction();
  int ultimaAnnullata = 0;
  for (int i = 0; i < 3; ++i) {
    a->Append();
    ultimaAnnullata = a->FieldByName("KMovMag")->AsInteger();
    a->FieldByName("Esercizio")->SetAsInteger(2026);
    a->FieldByName("IdProdotto")->SetAsString("DAD-M6");
    a->Post();
    EXPECT_TRUE(viste.insert(ultimaAnnullata).second);
  }
  company->Rollback();
  const int dopo = Chiave(*a);
  EXPECT_GT(dopo, ultimaAnnullata);
  EXPECT_TRUE(viste.insert(dopo).second);

  // A new connection starts after every key handed out so far.
  auto nuova = tavotest::OpenCompanyDatabase(*db);
  auto c = Movimenti(nuova.get());
  EXPECT_GT(Chiave(*c), *viste.rbegin());

  // A block the caller sizes: a three-row document takes three keys, and the
  // next connection's block starts right after them.
  auto terza = tavotest::OpenCompanyDatabase(*db);
  auto d = Movimenti(terza.get());
  d->SetRighePreviste(3);
  const int k1 = Chiave(*d), k2 = Chiave(*d), k3 = Chiave(*d);
  EXPECT_EQ(k2, k1 + 1);
  EXPECT_EQ(k3, k1 + 2);
  auto quarta = tavotest::OpenCompanyDatabase(*db);
  auto e = Movimenti(quarta.get());
  EXPECT_EQ(Chiave(*e), k3 + 1);
  d.reset();
  e.reset();
  a.reset();
  b.reset();
  c.reset();
}

TAVO_INSTANTIATE_BACKENDS(KeyBlocksTest);

}  // namespace
