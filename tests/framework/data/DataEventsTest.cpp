// Process-wide data events: multicast handlers, order against the dataset's
// own handlers, silent abort.
#include "framework/data/XDBClient.h"
#include "framework/data/XTable.Events.h"

#include <gtest/gtest.h>

namespace {

// Fires the data events as the framework's SQL datasets do.
class EventDataSet : public TXCustomClientDataSet {
 protected:
  // Opts this dataset in to the process-wide events. Without the override a client dataset stays
  // silent, as the plain dataset case below checks.
  bool FiresDataEvents() const override { return true; }
};

struct Listener {
  QStringList* log;
  QString name;
  void Heard(TDataSet*) { *log << name; }
};

class DataEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ds.FieldDefs().Add("Codice", ftWideString, 10);
    ds.CreateDataSet();
    ds.AppendRecord({"A"});
    ds.AppendRecord({"B"});
    // Takes the two rows as the starting state, so ChangeCount() is 0 before a case acts and the
    // abort case can expect it to be 0 still.
    ds.MergeChangeLog();
  }
  // The event lists outlive the fixture while a and b do not, so a handler left behind would point
  // at a destroyed Listener. Removing one that was never added does nothing, so each case can
  // share this list whatever it registered.
  void TearDown() override {
    DataEvents().BeforePost().Remove(&a, &Listener::Heard);
    DataEvents().BeforePost().Remove(&b, &Listener::Heard);
    DataEvents().BeforeDelete().Remove(&a, &Listener::Heard);
    DataEvents().BeforeDelete().Remove(&b, &Listener::Heard);
    DataEvents().BeforeDelete().Remove(this);
  }
  QStringList log;
  Listener a{&log, "A"}, b{&log, "B"};
  EventDataSet ds;
};

TEST_F(DataEventsTest, HandlersRunInOrderBeforeTheDataSetsOwn) {
  DataEvents().BeforePost().Add(&a, &Listener::Heard);
  DataEvents().BeforePost().Add(&b, &Listener::Heard);
  DataEvents().BeforePost().Add(&a, &Listener::Heard);  // held once
  EXPECT_EQ(DataEvents().BeforePost().Count(), 2);
  ds.BeforePost = [&](TDataSet*) { log << "own"; };
  ds.Edit();
  ds.FieldByName("Codice")->SetAsString("C");
  ds.Post();
  EXPECT_EQ(log, (QStringList{"A", "B", "own"}));
  EXPECT_EQ(ds.FieldByName("Codice")->AsString(), "C");

  DataEvents().BeforePost().Remove(&a, &Listener::Heard);
  DataEvents().BeforePost().Remove(&a, &Listener::Heard);  // not there: nothing happens
  log.clear();
  // No field is changed this time, yet Post still runs the handlers that are left.
  ds.Edit();
  ds.Post();
  EXPECT_EQ(log, (QStringList{"B", "own"}));
}

TEST_F(DataEventsTest, AbortFromAHandlerCancelsSilently) {
  // The handler is registered under the fixture's address, which is the key TearDown removes it
  // by.
  DataEvents().BeforeDelete().Add(this, [&](TDataSet*) {
    log << "abort";
    Abort();
  });
  DataEvents().BeforeDelete().Add(&b, &Listener::Heard);
  ds.BeforeDelete = [&](TDataSet*) { log << "own"; };
  // Abort() raises EAbort out of the first handler and through Delete, so neither b nor the
  // dataset's own handler is reached and both rows stay.
  EXPECT_THROW(ds.Delete(), EAbort);
  EXPECT_EQ(log, QStringList{"abort"});
  EXPECT_EQ(ds.RecordCount(), 2);
  EXPECT_EQ(ds.ChangeCount(), 0);
}

TEST_F(DataEventsTest, PlainClientDataSetsFireNothing) {
  TXCustomClientDataSet plain;
  DataEvents().BeforeDelete().Add(&a, &Listener::Heard);
  plain.FieldDefs().Add("X", ftInteger);
  plain.CreateDataSet();
  plain.AppendRecord({1});
  plain.Delete();
  EXPECT_TRUE(log.isEmpty());
}

TEST(DataMulticastEvent, HandlerMayRemoveItselfWhileInvoked) {
  TDataMulticastEvent e;
  int calls = 0;
  int key = 0;
  // The address of key serves only as the identity to remove by. The handler drops its own entry
  // while Invoke is still running it, so the second Invoke finds nothing and calls stays at 1.
  e.Add(&key, [&](TDataSet*) {
    ++calls;
    e.Remove(&key);
  });
  e.Invoke(nullptr);
  e.Invoke(nullptr);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(e.Count(), 0);
}

}  // namespace
