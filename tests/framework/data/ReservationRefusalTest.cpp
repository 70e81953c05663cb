// A reservation another live session holds is refused at once, also while
// that session holds the company file's write lock (SQLite): the refusal is
// a read, it never waits for the lock.
#include "framework/data/XDatabase.h"
#include "support/TestBackends.h"
#include "support/TestConnections.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace tavotest;

namespace {

class ReservationRefusalTest : public DatabaseTest {};

TEST_P(ReservationRefusalTest, AHeldKeyIsRefusedWithoutWaitingForTheHoldersLock) {
  auto holder = OpenCompany(*db);
  auto other = OpenCompany(*db);
  ASSERT_TRUE(holder->Prenota("TavoAgenti", "TavoAgenti", "TavoAgenti"));
  holder->StartWriteTransaction();
  QElapsedTimer t;
  t.start();
  EXPECT_FALSE(other->Prenota("TavoAgenti", "TavoAgenti", "TavoAgenti"));
  // The connections wait 10 s for a lock.
  EXPECT_LT(t.elapsed(), 5000);
  holder->Rollback();
  // Released: the other session gets it.
  holder->Rilascia("TavoAgenti", "TavoAgenti", "TavoAgenti");
  EXPECT_TRUE(other->Prenota("TavoAgenti", "TavoAgenti", "TavoAgenti"));
  other->Rilascia("TavoAgenti", "TavoAgenti", "TavoAgenti");
}

TAVO_INSTANTIATE_BACKENDS(ReservationRefusalTest);

}  // namespace
