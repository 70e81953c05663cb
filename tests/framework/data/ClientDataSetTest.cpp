// The in-memory dataset: change log and delta, indexes, locate, filters,
// clones, streams, field lookup by name, notifications.
#include "framework/data/XDBClient.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

// Articles: Codice (text), Gruppo (integer), Prezzo (amount).
class Articles : public ::testing::Test {
 protected:
  // Inserts the rows in the order C, A, B, D, which differs from code order, so a test can tell
  // record order from index order. A and D share group 1, B and C group 2.
  void SetUp() override {
    ds.FieldDefs().Add("Codice", ftWideString, 10);
    ds.FieldDefs().Add("Gruppo", ftInteger);
    ds.FieldDefs().Add("Prezzo", ftFloat);
    ds.CreateDataSet();
    for (const auto& [c, g, p] :
         std::vector<std::tuple<QString, int, double>>{{"C", 2, 3.5}, {"A", 1, 1.25}, {"B", 2, 2.0}, {"D", 1, 4.0}}) {
      ds.Append();
      ds.FieldByName("Codice")->SetAsString(c);
      ds.FieldByName("Gruppo")->SetAsInteger(g);
      ds.FieldByName("Prezzo")->SetAsFloat(p);
      ds.Post();
    }
    // Turns the four inserts into original rows. Without the merge each test would start with four
    // pending changes, and CancelUpdates would take the rows away again.
    ds.MergeChangeLog();
    ds.First();
  }
  // Walks the dataset through its own cursor, so the result follows the index, range and filter in
  // force. It leaves the cursor at the end: a test that needs a certain record afterwards has to
  // locate it again.
  QStringList Codes() {
    QStringList out;
    for (ds.First(); !ds.Eof(); ds.Next()) out << ds.FieldByName("Codice")->AsString();
    return out;
  }
  QString Code() { return ds.FieldByName("Codice")->AsString(); }
  TXCustomClientDataSet ds;
};

TEST_F(Articles, ChangeLogTracksStatusOriginalsAndCount) {
  EXPECT_EQ(ds.ChangeCount(), 0);
  ASSERT_TRUE(ds.Locate("Codice", "B"));
  ds.Edit();
  // The edit is still open here. OldValue and CurValue keep answering the stored 2.0, and NewValue
  // gives the 9.75 waiting in the edit buffer.
  ds.FieldByName("Prezzo")->SetAsFloat(9.75L);
  EXPECT_EQ(ds.FieldByName("Prezzo")->OldValue().toDouble(), 2.0);
  EXPECT_EQ(ds.FieldByName("Prezzo")->CurValue().toDouble(), 2.0);
  EXPECT_EQ(ds.FieldByName("Prezzo")->NewValue().toDouble(), 9.75);
  ds.Post();
  EXPECT_EQ(ds.UpdateStatus(), usModified);
  // Posting does not move the original: OldValue stays at the value of the last merge, so the log
  // can still restore 2.0.
  EXPECT_EQ(XVariantToFloat(ds.FieldByName("Prezzo")->OldValue()), 2.0L);
  EXPECT_EQ(ds.FieldByName("Prezzo")->AsFloat(), 9.75L);
  EXPECT_EQ(ds.ChangeCount(), 1);

  // A cancelled edit changes nothing.
  ds.Edit();
  // The cancel goes back to the last posted value, 9.75, and not to the original 2.0. The entry
  // logged by the earlier post stays, so the count remains 1.
  ds.FieldByName("Prezzo")->SetAsFloat(1);
  ds.Cancel();
  EXPECT_EQ(ds.FieldByName("Prezzo")->AsFloat(), 9.75L);
  EXPECT_EQ(ds.ChangeCount(), 1);

  // An inserted record has no original row, which is why OldValue is null rather than empty text.
  ds.Append();
  ds.FieldByName("Codice")->SetAsString("E");
  ds.Post();
  EXPECT_EQ(ds.UpdateStatus(), usInserted);
  EXPECT_TRUE(ds.FieldByName("Codice")->OldValue().isNull());
  EXPECT_EQ(ds.ChangeCount(), 2);

  // Deleting an original row adds a log entry instead of removing one: B modified, E inserted and
  // A deleted make 3. The visible rows are 4 + 1 - 1 = 4, and the deleted one can no longer be
  // located.
  ASSERT_TRUE(ds.Locate("Codice", "A"));
  ds.Delete();
  EXPECT_EQ(ds.ChangeCount(), 3);
  EXPECT_EQ(ds.RecordCount(), 4);
  EXPECT_FALSE(ds.Locate("Codice", "A"));
}

TEST_F(Articles, CancelRevertMergeUndoOrKeep) {
  ASSERT_TRUE(ds.Locate("Codice", "C"));
  ds.Edit();
  ds.FieldByName("Gruppo")->SetAsInteger(7);
  ds.Post();
  ds.Append();
  ds.FieldByName("Codice")->SetAsString("Z");
  ds.Post();
  ASSERT_TRUE(ds.Locate("Codice", "D"));
  ds.Delete();
  ASSERT_EQ(ds.ChangeCount(), 3);

  // RevertRecord on the edited record only.
  ASSERT_TRUE(ds.Locate("Codice", "C"));
  // Restores Gruppo from 7 to the original 2 and takes the record out of the log. The insert of Z
  // and the delete of D stay pending, so the count goes from 3 to 2.
  EXPECT_TRUE(ds.RevertRecord());
  EXPECT_EQ(ds.FieldByName("Gruppo")->AsInteger(), 2);
  EXPECT_EQ(ds.UpdateStatus(), usUnmodified);
  EXPECT_EQ(ds.ChangeCount(), 2);

  // Undoes the two changes left: Z disappears, and D returns to its old place at the end of the
  // record order.
  ds.CancelUpdates();
  EXPECT_EQ(ds.ChangeCount(), 0);
  EXPECT_EQ(Codes(), (QStringList{"C", "A", "B", "D"}));

  ds.Append();
  ds.FieldByName("Codice")->SetAsString("Z");
  ds.Post();
  ASSERT_TRUE(ds.Locate("Codice", "A"));
  ds.Delete();
  // Makes the pending insert and delete final. From here A has no log entry to bring it back, so
  // the CancelUpdates further down finds nothing to do.
  ds.MergeChangeLog();
  EXPECT_EQ(ds.ChangeCount(), 0);
  EXPECT_EQ(Codes(), (QStringList{"C", "B", "D", "Z"}));
  ds.CancelUpdates();  // nothing left to undo
  EXPECT_EQ(Codes(), (QStringList{"C", "B", "D", "Z"}));
}

TEST_F(Articles, UndoLastChangeAndSavePoint) {
  // The mark is taken while the log is empty, so going back to it later undoes both posts below.
  const int sp = ds.SavePoint();
  ASSERT_TRUE(ds.Locate("Codice", "A"));
  ds.Edit();
  ds.FieldByName("Gruppo")->SetAsInteger(5);
  ds.Post();
  ds.Edit();
  ds.FieldByName("Gruppo")->SetAsInteger(6);
  ds.Post();
  // Undo works post by post, although the two posts count as one change of the record. It takes
  // Gruppo from 6 back to 5, and since the original is 1 the record is still modified.
  EXPECT_TRUE(ds.UndoLastChange(true));
  EXPECT_EQ(ds.FieldByName("Gruppo")->AsInteger(), 5);
  EXPECT_EQ(ds.UpdateStatus(), usModified);
  // Drops what was logged after the mark, which brings Gruppo from 5 back to 1. With the log empty
  // again, UndoLastChange has nothing to take back and returns false.
  ds.SetSavePoint(sp);
  ASSERT_TRUE(ds.Locate("Codice", "A"));
  EXPECT_EQ(ds.FieldByName("Gruppo")->AsInteger(), 1);
  EXPECT_EQ(ds.ChangeCount(), 0);
  EXPECT_FALSE(ds.UndoLastChange(true));
}

TEST_F(Articles, DeltaListsEachChangeOnceCoalescedInChangeOrder) {
  // modified twice -> one modification with the first originals
  ASSERT_TRUE(ds.Locate("Codice", "B"));
  ds.Edit();
  ds.FieldByName("Prezzo")->SetAsFloat(5);
  ds.Post();
  // inserted then modified -> an insert with the last values
  ds.Append();
  ds.FieldByName("Codice")->SetAsString("N1");
  ds.Post();
  ds.Edit();
  ds.FieldByName("Gruppo")->SetAsInteger(9);
  ds.Post();
  // inserted then deleted -> nothing
  ds.Append();
  ds.FieldByName("Codice")->SetAsString("N2");
  ds.Post();
  // Relies on the posted record staying current, so the delete hits N2. A row that was neither in
  // the originals nor in the final state leaves no trace in the delta.
  ds.Delete();
  // modified then deleted -> a delete with the originals
  ASSERT_TRUE(ds.Locate("Codice", "D"));
  ds.Edit();
  ds.FieldByName("Prezzo")->SetAsFloat(8);
  ds.Post();
  ds.Delete();
  // B is changed once more after D was deleted. Its entry keeps the place of its first change, so
  // B stays at index 0 with old price 2.0 and new price 6.0; the intermediate 5 does not appear.
  ASSERT_TRUE(ds.Locate("Codice", "B"));
  ds.Edit();
  ds.FieldByName("Prezzo")->SetAsFloat(6);
  ds.Post();

  const auto delta = ds.GetDelta();
  ASSERT_EQ(delta.size(), 3u);
  EXPECT_EQ(ds.ChangeCount(), 3);
  // The positions in this list are the column positions used in OldValues, NewValues and Changed
  // below: 0 is Codice, 1 is Gruppo, 2 is Prezzo.
  EXPECT_EQ(ds.DeltaFieldNames(), (QStringList{"Codice", "Gruppo", "Prezzo"}));

  EXPECT_EQ(delta[0].UpdateStatus, usModified);
  EXPECT_EQ(delta[0].OldValues[0].toString(), "B");
  EXPECT_EQ(XVariantToFloat(delta[0].OldValues[2]), 2.0L);
  EXPECT_EQ(XVariantToFloat(delta[0].NewValues[2]), 6.0L);
  EXPECT_FALSE(delta[0].Changed(0));
  EXPECT_TRUE(delta[0].Changed(2));

  EXPECT_EQ(delta[1].UpdateStatus, usInserted);
  EXPECT_EQ(delta[1].NewValues[0].toString(), "N1");
  EXPECT_EQ(delta[1].NewValues[1].toInt(), 9);

  EXPECT_EQ(delta[2].UpdateStatus, usDeleted);
  EXPECT_EQ(delta[2].OldValues[0].toString(), "D");
  // The price of 8 posted just before the delete is not reported. A delete carries the original
  // 4.0, the value the row had before the first change.
  EXPECT_EQ(XVariantToFloat(delta[2].OldValues[2]), 4.0L);

  // The resolver commits what reached the database.
  ds.CommitDeltaRecord(delta[1].RecordId);
  EXPECT_EQ(ds.ChangeCount(), 2);
  EXPECT_EQ(ds.GetDelta()[1].UpdateStatus, usDeleted);
}

// ChangeCount is kept as changes happen; it must always equal the delta's size,
// and undoing everything must give back the original rows.
TEST_F(Articles, ChangeCountFollowsTheDeltaThroughAnySequence) {
  // With this index an edit of Gruppo can move the record, so the steps below also exercise the
  // reordering of rows in the cursor.
  ds.SetIndexFieldNames("Gruppo;Codice");
  TXCustomClientDataSet clone;
  clone.CloneCursor(&ds, true);
  // A fixed seed gives the same sequence of steps on each run, so the step number printed by a
  // failed check can be reached again. Adding or removing a call of next changes every step after
  // it.
  quint32 seed = 12345;
  auto next = [&](int n) {
    // The product is meant to wrap around: unsigned 32-bit arithmetic is defined modulo 2^32,
    // where a signed type would overflow with undefined behaviour.
    seed = seed * 1103515245u + 12345u;
    // Uses the upper 16 bits because the low bits of such a generator repeat after short periods.
    // The result runs from 0 to n - 1, and n must not be 0, since the remainder would be
    // undefined.
    return int((seed >> 16) % quint32(n));
  };
  for (int step = 0; step < 400; ++step) {
    // About one step in three goes through the clone, so the shared log is changed from both
    // cursors in mixed order.
    TXCustomClientDataSet& cur = next(3) == 0 ? clone : ds;
    // Record numbers start at 1: with four rows the expression yields 1 to 4. The check for an
    // empty dataset also keeps next from being called with 0.
    if (!cur.IsEmpty()) cur.SetRecNo(1 + next(cur.RecordCount()));
    // Of the seven outcomes two append, two edit, and one each deletes, undoes and reverts. Undo
    // also runs when the log is empty, where it has nothing to do.
    switch (next(7)) {
      case 0:
      case 1:
        cur.Append();
        cur.FieldByName("Codice")->SetAsString(QString("N%1").arg(step));
        cur.FieldByName("Gruppo")->SetAsInteger(next(4));
        cur.Post();
        break;
      case 2:
      case 3:
        // Edit on an empty dataset would start an insert, so the step is skipped to keep this
        // branch to real modifications.
        if (cur.IsEmpty()) break;
        cur.Edit();
        cur.FieldByName("Gruppo")->SetAsInteger(next(4));
        cur.Post();
        break;
      case 4:
        if (!cur.IsEmpty()) cur.Delete();
        break;
      case 5: cur.UndoLastChange(true); break;
      default:
        if (!cur.IsEmpty()) cur.RevertRecord();
    }
    // Checking after each step stops the test at the first one where the running count and the
    // delta disagree, while the cause is still that single operation.
    ASSERT_EQ(ds.ChangeCount(), int(ds.GetDelta().size())) << step;
    ASSERT_EQ(clone.RecordCount(), ds.RecordCount()) << step;
  }
  // The log was empty when the test began, so save point 0 lies before the first of the 400 steps
  // and going back to it undoes them all, including those made through the clone.
  ds.SetSavePoint(0);
  // Back to record order, in which the four original rows must read C, A, B, D. Under the index
  // they would read A, D, B, C.
  ds.SetIndexFieldNames("");
  EXPECT_EQ(ds.ChangeCount(), 0);
  EXPECT_EQ(Codes(), (QStringList{"C", "A", "B", "D"}));
}

TEST_F(Articles, WithoutLogChangesNothingIsLogged) {
  // With logging off, the delete and the insert act on the rows directly. The row count is 4 - 1 +
  // 1 = 4, and there is no entry from which either could be undone.
  ds.SetLogChanges(false);
  ASSERT_TRUE(ds.Locate("Codice", "A"));
  ds.Delete();
  ds.Append();
  ds.FieldByName("Codice")->SetAsString("X");
  ds.Post();
  EXPECT_EQ(ds.ChangeCount(), 0);
  EXPECT_EQ(ds.RecordCount(), 4);
}

TEST_F(Articles, ApplyUpdatesWithoutProviderAndRefreshWithPendingChanges) {
  // Without a provider this succeeds as long as nothing is pending. The same call with a posted
  // change, further down, throws.
  EXPECT_EQ(ds.ApplyUpdates(0), 0);  // nothing pending: nothing sent
  ds.Edit();
  ds.FieldByName("Gruppo")->SetAsInteger(3);
  ds.Post();
  // The command name is matched without regard to case. ApplyUpdates answers 3 while a change is
  // pending; CancelUpdates answers 1 after the merge, and an unknown name 0.
  EXPECT_EQ(ds.GetCommandStates("applyupdates"), 3);
  // Written as try and catch because the message text is part of what is checked. FAIL ends the
  // test if Refresh lets the pending change through.
  try {
    ds.Refresh();
    FAIL();
  } catch (const EDBClient& e) {
    EXPECT_EQ(e.Message(), "Must apply updates before refreshing data");
  }
  EXPECT_THROW(ds.ApplyUpdates(0), EDBClient);
  ds.MergeChangeLog();
  // Refresh refuses because of pending changes, not because a provider is absent: once the log is
  // merged, the same call passes.
  EXPECT_NO_THROW(ds.Refresh());
  EXPECT_EQ(ds.GetCommandStates("CancelUpdates"), 1);
  EXPECT_EQ(ds.GetCommandStates("Other"), 0);
}

// A merge after each post (as a table that writes every post through does)
// leaves the records, their order and the current one as they were, settles
// each change, and still empties a cursor that shows only changed records.
TEST_F(Articles, MergingAfterEachPostKeepsTheViewAndSettlesEveryChange) {
  TXCustomClientDataSet clone;
  clone.CloneCursor(&ds, true);
  // Both new records belong to group 1, so the index puts them among existing rows: E goes after
  // D, then AA between A and D. The merge must not lose that place or the current record.
  ds.SetIndexFieldNames("Gruppo;Codice");
  for (const QString& c : {QStringLiteral("E"), QStringLiteral("AA")}) {
    ds.Append();
    ds.FieldByName("Codice")->SetAsString(c);
    ds.FieldByName("Gruppo")->SetAsInteger(1);
    ds.Post();
    ds.MergeChangeLog();
    EXPECT_EQ(Code(), c);
    EXPECT_EQ(ds.UpdateStatus(), usUnmodified);
  }
  ASSERT_TRUE(ds.Locate("Codice", "B"));
  ds.Edit();
  ds.FieldByName("Prezzo")->SetAsFloat(9);
  ds.Post();
  ds.MergeChangeLog();
  EXPECT_EQ(Code(), "B");
  EXPECT_EQ(ds.ChangeCount(), 0);
  EXPECT_EQ(Codes(), (QStringList{"A", "AA", "D", "E", "B", "C"}));
  EXPECT_EQ(clone.RecordCount(), 6);
  // The merged values are the originals of the next change.
  ASSERT_TRUE(ds.Locate("Codice", "B"));
  ds.Edit();
  ds.FieldByName("Prezzo")->SetAsFloat(10);
  ds.Post();
  EXPECT_EQ(ds.UpdateStatus(), usModified);
  // The merge made 9 the new original. Without that, OldValue would still answer the 2.0 from the
  // setup.
  EXPECT_EQ(ds.FieldByName("Prezzo")->OldValue().toDouble(), 9.0);
  TXCustomClientDataSet changed;
  // A second clone with a status filter shows just the changed record, B. The same filter on the
  // main cursor lets the test check how a merge affects both a cursor that runs it and one that
  // merely shares the rows.
  changed.CloneCursor(&ds, true);
  changed.SetStatusFilter({usModified, usInserted});
  EXPECT_EQ(changed.RecordCount(), 1);
  ds.SetStatusFilter({usModified, usInserted});
  EXPECT_EQ(ds.RecordCount(), 1);
  // After the merge B is unmodified, so it no longer passes the status filter. The cursor that ran
  // the merge becomes empty and reports its end at once, although no row was deleted.
  ds.MergeChangeLog();
  EXPECT_EQ(ds.RecordCount(), 0);
  EXPECT_TRUE(ds.Eof());
  changed.First();
  EXPECT_EQ(changed.RecordCount(), 0);
}

TEST_F(Articles, IndexFieldNamesSortsAndPostedRecordMovesAndStaysCurrent) {
  ds.SetIndexFieldNames("Gruppo;Codice");
  EXPECT_EQ(Codes(), (QStringList{"A", "D", "B", "C"}));
  EXPECT_EQ(ds.GetIndexFieldNames(), "Gruppo;Codice");
  ASSERT_TRUE(ds.Locate("Codice", "A"));
  ds.Edit();
  ds.FieldByName("Gruppo")->SetAsInteger(3);
  ds.Post();
  EXPECT_EQ(Code(), "A");
  // With group 3 the record A sorts behind D (1), B (2) and C (2), so its number is 4. The cursor
  // follows the record and does not stay at its former position.
  EXPECT_EQ(ds.RecNo(), 4);
  ds.Append();
  ds.FieldByName("Codice")->SetAsString("AA");
  ds.FieldByName("Gruppo")->SetAsInteger(1);
  ds.Post();
  EXPECT_EQ(Code(), "AA");
  // Append does not keep a record last when an index is active. AA in group 1 sorts before D, so
  // after the post it is number 1.
  EXPECT_EQ(ds.RecNo(), 1);
  EXPECT_EQ(Codes(), (QStringList{"AA", "D", "B", "C", "A"}));
}

TEST_F(Articles, NamedIndexesDescendingAndCaseInsensitive) {
  ds.Append();
  ds.FieldByName("Codice")->SetAsString("b");
  ds.FieldByName("Gruppo")->SetAsInteger(1);
  ds.Post();
  ds.AddIndex("ByCodeDesc", "Codice", ixDescending);
  // The last two arguments name the fields sorted downwards and those compared without regard to
  // case. They act per field, so the groups can run down while the codes run up.
  ds.AddIndex("ByGroupThenCode", "Gruppo;Codice", {}, "Gruppo", "Codice");
  EXPECT_EQ(ds.GetIndexNames(), (QStringList{"ByCodeDesc", "ByGroupThenCode"}));
  ds.SetIndexName("ByCodeDesc");
  // Case counts in this index, and a small letter sorts above the capitals, so b comes first in
  // descending order.
  EXPECT_EQ(Codes(), (QStringList{"b", "D", "C", "B", "A"}));
  // Group 2 comes first with B and C, then group 1 with A, b and D. Ignoring case puts b between A
  // and D; an exact comparison would put it after D.
  ds.SetIndexName("ByGroupThenCode");
  // Groups descending, codes ascending without regard to case (stable for B/b).
  EXPECT_EQ(Codes(), (QStringList{"B", "C", "A", "b", "D"}));
  // Deleting the index in use clears IndexName and returns the dataset to record order, in which
  // the appended b is last.
  ds.DeleteIndex("ByGroupThenCode");
  EXPECT_EQ(ds.IndexName(), "");
  EXPECT_EQ(Codes(), (QStringList{"C", "A", "B", "D", "b"}));
  EXPECT_THROW(ds.SetIndexName("Missing"), EDBClient);
}

TEST_F(Articles, LocateOptionsAndLookup) {
  ds.Append();
  ds.FieldByName("Codice")->SetAsString("Bianchi");
  ds.FieldByName("Gruppo")->SetAsInteger(1);
  ds.Post();
  struct Case {
    QString fields;
    QVariant values;
    TLocateOptions options;
    bool found;
    QString code;
  };
  // With several fields the values are matched by position and must fit together: group 1 with
  // code D finds a record, while group 2 with D finds none, although both values exist. Partial
  // matching has to be asked for, and it combines with ignoring case.
  const std::vector<Case> cases = {
      {"Codice", "B", {}, true, "B"},
      {"Codice", "b", {}, false, ""},
      {"Codice", "b", loCaseInsensitive, true, "B"},
      {"Codice", "Bia", {}, false, ""},
      {"Codice", "Bia", loPartialKey, true, "Bianchi"},
      {"Codice", "bia", TLocateOptions(loPartialKey) | loCaseInsensitive, true, "Bianchi"},
      {"Gruppo;Codice", QVariantList{1, "D"}, {}, true, "D"},
      {"Gruppo;Codice", QVariantList{2, "D"}, {}, false, ""},
      {"prezzo", "3.5", {}, true, "C"},  // names without regard to case, value converted
  };
  // The cases run once in record order and once with an index on Codice. The index may change how
  // a record is found but not which one.
  for (bool indexed : {false, true}) {
    ds.SetIndexFieldNames(indexed ? "Codice" : "");
    for (const Case& c : cases) {
      // Starting from the first record keeps a hit of the previous case from standing in for a hit
      // of this one.
      ds.First();
      EXPECT_EQ(ds.Locate(c.fields, c.values, c.options), c.found) << c.fields.toStdString() << " " << indexed;
      if (c.found) {
        EXPECT_EQ(Code(), c.code) << indexed;
      }
    }
  }
  // The loop ended with the index on Codice active, so the first record is A and not C. That is
  // the position Lookup must leave alone.
  ds.First();
  EXPECT_EQ(ds.Lookup("Codice", "D", "Prezzo").toDouble(), 4.0);
  EXPECT_EQ(Code(), "A");  // Lookup does not move
  EXPECT_TRUE(ds.Lookup("Codice", "Q", "Prezzo").isNull());
  // Several result fields, separated by semicolons, come back as a list in the order asked for:
  // for C that is group 2 and then price 3.5.
  EXPECT_EQ(ds.Lookup("Codice", "C", "Gruppo;Prezzo").toList().value(0).toInt(), 2);
}

TEST_F(Articles, FindKeyFindNearestAndRange) {
  // FindKey, FindNearest and SetRange take their values for the fields of the active index, so an
  // index has to be chosen first.
  ds.SetIndexFieldNames("Codice");
  EXPECT_TRUE(ds.FindKey({"C"}));
  EXPECT_EQ(Code(), "C");
  EXPECT_FALSE(ds.FindKey({"BB"}));
  // No BB exists, so FindKey returned false. FindNearest goes on to the next key in index order:
  // BB lies between B and C, which gives C.
  ds.FindNearest({"BB"});
  EXPECT_EQ(Code(), "C");
  // Both ends belong to the range, so B to C keeps two of the four rows.
  ds.SetRange({"B"}, {"C"});
  EXPECT_EQ(Codes(), (QStringList{"B", "C"}));
  ds.CancelRange();
  EXPECT_EQ(ds.RecordCount(), 4);
}

// Ranges set one after another on the same rows are answered from the rows
// kept in index order; every change to the rows, through this cursor or a
// clone, and every change of index must show in the next range.
TEST_F(Articles, RepeatedRangesFollowChangesAndIndex) {
  ds.SetIndexFieldNames("Gruppo;Codice");
  for (int pass = 0; pass < 3; ++pass) {
    // A key may give fewer values than the index has fields. With just the group given, the range
    // covers that whole group, ordered by code within it.
    ds.SetRange({2}, {2});
    EXPECT_EQ(Codes(), (QStringList{"B", "C"})) << pass;
    ds.SetRange({1}, {1});
    EXPECT_EQ(Codes(), (QStringList{"A", "D"})) << pass;
  }
  // Compound keys are compared field by field. (1, A) lies before (1, B) and is out, (1, D) and
  // (2, B) are in, and (2, C) lies after the upper end.
  ds.SetRange({1, "B"}, {2, "B"});
  EXPECT_EQ(Codes(), (QStringList{"D", "B"}));

  ds.CancelRange();
  ds.Append();
  ds.FieldByName("Codice")->SetAsString("AA");
  ds.FieldByName("Gruppo")->SetAsInteger(2);
  ds.Post();
  // The row appended after the earlier ranges must appear in this one. An order kept from before
  // the post would give B and C without AA.
  ds.SetRange({2}, {2});
  EXPECT_EQ(Codes(), (QStringList{"AA", "B", "C"}));
  ds.SetRange({2}, {2});
  ASSERT_TRUE(ds.Locate("Codice", "B"));
  ds.Edit();
  ds.FieldByName("Gruppo")->SetAsInteger(3);
  // Moves B from group 2 to group 3 while a range on group 2 is set. The next two ranges check
  // both sides: B is gone from the old group and present in the new one.
  ds.Post();
  ds.SetRange({2}, {2});
  EXPECT_EQ(Codes(), (QStringList{"AA", "C"}));
  ds.SetRange({3}, {3});
  EXPECT_EQ(Codes(), (QStringList{"B"}));

  TXCustomClientDataSet clone;
  clone.CloneCursor(&ds, true);
  // The cursor ds is limited to group 3 at this point, yet the clone finds C in group 2: it is not
  // held to the range of ds.
  ASSERT_TRUE(clone.Locate("Codice", "C"));
  clone.Delete();
  // The delete was made through the clone, so the rows in index order kept for ds must be renewed
  // as well. C is gone and AA is left alone in group 2.
  ds.SetRange({2}, {2});
  EXPECT_EQ(Codes(), (QStringList{"AA"}));
  ds.SetRange({1}, {2});
  EXPECT_EQ(Codes(), (QStringList{"A", "D", "AA"}));

  // After a change of index the same call means other fields: the range below is on the code, and
  // AA falls between A and B.
  ds.SetIndexFieldNames("Codice");
  ds.SetRange({"A"}, {"B"});
  EXPECT_EQ(Codes(), (QStringList{"A", "AA", "B"}));
  ds.SetRange({"A"}, {"B"});
  EXPECT_EQ(Codes(), (QStringList{"A", "AA", "B"}));
  ds.CancelRange();
  EXPECT_EQ(ds.RecordCount(), 4);
}

TEST_F(Articles, NavigationBookmarksAndEmptyDataSet) {
  ds.First();
  EXPECT_TRUE(ds.Bof());
  ds.Next();
  EXPECT_EQ(Code(), "A");
  const TBookmark bm = ds.GetBookmark();
  // Last reports the end at once, without a further Next. The Next that follows has nowhere to go
  // and leaves D current.
  ds.Last();
  EXPECT_TRUE(ds.Eof());
  ds.Next();
  EXPECT_EQ(Code(), "D");
  ds.GotoBookmark(bm);
  EXPECT_EQ(Code(), "A");
  EXPECT_TRUE(ds.BookmarkValid(bm));
  // MoveBy returns the steps really taken. From A, second of four, just B and D follow, so 10
  // becomes 2 and the end is reached.
  EXPECT_EQ(ds.MoveBy(10), 2);
  EXPECT_TRUE(ds.Eof());
  ds.SetRecNo(2);
  EXPECT_EQ(Code(), "A");
  // Emptying removes the rows without logging deletes, so the count stays 0 and the old bookmark
  // has no record to point to.
  ds.EmptyDataSet();
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_EQ(ds.ChangeCount(), 0);
  EXPECT_FALSE(ds.BookmarkValid(bm));
  EXPECT_THROW(ds.Delete(), EDBClient);
  // Edit on an empty dataset inserts.
  ds.Edit();
  EXPECT_EQ(ds.State(), dsInsert);
  ds.Cancel();
}

TEST_F(Articles, FilterTextHidesRowsAndFilterOptions) {
  // Both conditions must hold: B with price 2.0 passes, C in the same group with 3.5 does not.
  ds.SetFilter("( Gruppo = 2 ) AND ( Prezzo < 3 )");
  ds.SetFiltered(true);
  EXPECT_EQ(Codes(), (QStringList{"B"}));
  // A trailing asterisk asks for a match on the beginning of the text. Case still counts, so a*
  // does not match A and just D is left.
  ds.SetFilter("Codice = 'a*' or Codice = 'D'");
  EXPECT_EQ(Codes(), (QStringList{"D"}));
  ds.SetFilterOptions(foCaseInsensitive);
  EXPECT_EQ(Codes(), (QStringList{"A", "D"}));
  // With partial comparison off, the asterisk is an ordinary character. No code reads a*, so A
  // drops out again.
  ds.SetFilterOptions(TFilterOptions(foCaseInsensitive) | foNoPartialCompare);
  EXPECT_EQ(Codes(), (QStringList{"D"}));
  // The filter is on, so a new text would take effect at once. One that cannot be parsed is
  // refused before it replaces the current text.
  EXPECT_THROW(ds.SetFilter("Gruppo = = 2"), EDBClient);
  EXPECT_EQ(Codes(), (QStringList{"D"}));  // the old filter stays
  ds.SetFiltered(false);
  EXPECT_EQ(ds.RecordCount(), 4);
}

// A dataset whose record hook counts its calls and hides group 1.
class CountingDataSet : public TXCustomClientDataSet {
 public:
  // Counts calls since the last reset; the test sets it back to 0 itself before counting a new
  // pass.
  int asked = 0;
  bool hideGroupOne = false;

 protected:
  // Sets accept outright, whatever it held on entry. This cannot bring back a record the handler
  // refused, because the hook is not asked about such a record.
  void DoAcceptRecord(TDataSet* ds, bool& accept) override {
    ++asked;
    accept = !(hideGroupOne && ds->FieldByName("Gruppo")->AsInteger() == 1);
  }
};

TEST(ClientDataSetFilter, DoAcceptRecordIsAskedForEveryRecordAfterTheHandler) {
  CountingDataSet ds;
  ds.FieldDefs().Add("Codice", ftWideString, 10);
  ds.FieldDefs().Add("Gruppo", ftInteger);
  ds.CreateDataSet();
  // Gives the codes 0 to 4 with groups 0, 1, 0, 1, 0, so hiding group 1 removes the codes 1 and 3.
  for (int i = 0; i < 5; ++i) ds.AppendRecord({QString::number(i), i % 2});
  ds.SetFiltered(true);  // neither filter text nor handler
  EXPECT_EQ(ds.asked, 5);
  EXPECT_EQ(ds.RecordCount(), 5);

  ds.SetFiltered(false);
  // Set while the filter is off, since changing a member does not make the dataset filter again;
  // the next SetFiltered(true) runs the hook with the new setting.
  ds.hideGroupOne = true;
  ds.asked = 0;
  int handlerCalls = 0;
  // The handler refuses code 0, so the hook is asked about the four others. It hides 1 and 3,
  // which leaves 2 and 4.
  ds.SetOnFilterRecord([&](TDataSet* d, bool& accept) {
    ++handlerCalls;
    EXPECT_EQ(d->State(), dsFilter);
    accept = d->FieldByName("Codice")->AsString() != "0";
  });
  ds.SetFiltered(true);
  EXPECT_EQ(handlerCalls, 5);
  EXPECT_EQ(ds.asked, 4);          // the rejected record is not asked
  EXPECT_EQ(ds.RecordCount(), 2);  // "2" and "4"

  // Removing the handler drops the callback filter until Filtered is set again.
  ds.SetOnFilterRecord(nullptr);
  EXPECT_EQ(ds.RecordCount(), 5);
  // Filtered has to go off and on again for the hook to run without a handler. It then hides 1 and
  // 3 and lets 0, 2 and 4 through, which makes 3.
  ds.SetFiltered(false);
  ds.SetFiltered(true);
  EXPECT_EQ(ds.RecordCount(), 3);

  // An exception in the hook does not stop the filtering.
  std::vector<QString> reported;
  XApplicationExceptionHandler() = [&](const std::exception& e) { reported.push_back(QString::fromUtf8(e.what())); };
  ds.SetFiltered(false);
  // Throws for code 3 and otherwise leaves accept untouched. Code 3 is in group 1 and the hook
  // would hide it, but it stays visible: after the exception the hook's answer does not count for
  // that record. The four rows are 0, 2, 3 and 4.
  ds.SetOnFilterRecord([](TDataSet* d, bool&) {
    if (d->FieldByName("Codice")->AsString() == "3") throw XException("guasto");
  });
  ds.SetFiltered(true);
  // The handler is shared by the whole program and its lambda holds a reference to the local list.
  // Left in place, it would write to a destroyed object after this test.
  XApplicationExceptionHandler() = nullptr;
  EXPECT_EQ(reported.size(), 1u);
  EXPECT_EQ(ds.RecordCount(), 4);  // 3 keeps the Accept it had; 1 is refused by the hook
}

TEST(ClientDataSetFilter, FilterOfManyKinds) {
  TXCustomClientDataSet ds;
  ds.FieldDefs().Add("KODP", ftInteger);
  ds.FieldDefs().Add("FlStato", ftSmallint);
  ds.FieldDefs().Add("_NumSequenza", ftInteger);
  ds.FieldDefs().Add("Data", ftTimeStamp);
  ds.FieldDefs().Add("Nome", ftWideString, 20);
  ds.CreateDataSet();
  ds.AppendRecord({5, 1, 2, XDateTime(QDate(2024, 3, 15), QTime(0, 0)), "Rossi"});
  ds.AppendRecord({5, 3, 2, XDateTime(QDate(2024, 3, 16), QTime(10, 30)), "Bianchi"});
  // A row without date and name, for the null tests. It must also stay out of the negated name
  // filter, which therefore counts Bianchi, O'Hara and Verdi.
  ds.AppendRecord({5, 2, 1, QVariant(), QVariant()});
  ds.AppendRecord({6, 0, 9, XDateTime(QDate(2023, 1, 1), QTime(0, 0)), "O'Hara"});
  ds.AppendRecord({5, 0, 7, XDateTime(QDate(2024, 3, 15), QTime(12, 0)), "Verdi"});
  struct Case {
    const char* filter;
    int count;
  };
  // Date texts are read day first, and one without a time means midnight. Equality with 15/03/2024
  // thus finds Rossi but not Verdi at 12:00, while the range from the 15th up to the 16th finds
  // both and leaves out Bianchi, at 10:30 on the 16th.
  const std::vector<Case> cases = {
      {"( KODP = 5 ) AND ( FlStato < 3 ) AND ( _NumSequenza >= 2 )", 2},
      {"Data = '15/03/2024'", 1},
      {"Data >= '15/03/2024' and Data < '16/03/2024'", 2},
      {"Data is null", 1},
      {"Nome is not null and not (Nome = 'Rossi')", 3},
      {"Nome = 'O''Hara'", 1},
      {"Nome like '%ss%'", 1},
      {"KODP in (6, 7) or FlStato > 2", 2},
      {"[_NumSequenza] * 2 > 10", 2},
      {"Upper(Nome) = 'VERDI'", 1},
      {"KODP <> 5", 1},
  };
  for (const Case& c : cases) {
    ds.SetFiltered(false);
    ds.SetFilter(QString::fromUtf8(c.filter));
    ds.SetFiltered(true);
    EXPECT_EQ(ds.RecordCount(), c.count) << c.filter;
  }
  ds.SetFiltered(false);
  // While the filter is off, a text naming an unknown field is accepted. The error comes when the
  // filter is turned on, and Filtered then stays false.
  ds.SetFilter("Sconosciuto = 1");
  EXPECT_THROW(ds.SetFiltered(true), EDBClient);
  EXPECT_FALSE(ds.Filtered());
}

TEST_F(Articles, CloneHasItsOwnPositionFilterAndIndexAndSharesRows) {
  TXCustomClientDataSet clone;
  ds.SetIndexFieldNames("Codice");
  ASSERT_TRUE(ds.Locate("Codice", "C"));
  // With these arguments the clone takes over the position and the index of its source. From then
  // on both are its own, as the changes of index and filter below show.
  clone.CloneCursor(&ds, false, false);
  EXPECT_EQ(clone.FieldByName("Codice")->AsString(), "C");
  EXPECT_EQ(clone.IndexFieldNames(), "Codice");
  clone.SetIndexFieldNames("");
  clone.SetFilter("Gruppo = 1");
  clone.SetFiltered(true);
  EXPECT_EQ(clone.RecordCount(), 2);
  EXPECT_EQ(ds.RecordCount(), 4);
  EXPECT_EQ(Code(), "C");

  // A change made through one cursor is seen by the other.
  clone.First();
  // The clone is in record order and shows just group 1, so its first record is A. The price goes
  // into the shared row, and the log that ds counts is shared too.
  clone.Edit();
  clone.FieldByName("Prezzo")->SetAsFloat(11);
  clone.Post();
  ASSERT_TRUE(ds.Locate("Codice", "A"));
  EXPECT_EQ(ds.FieldByName("Prezzo")->AsFloat(), 11.0L);
  EXPECT_EQ(ds.ChangeCount(), 1);
  ds.Append();
  ds.FieldByName("Codice")->SetAsString("E");
  ds.FieldByName("Gruppo")->SetAsInteger(1);
  ds.Post();
  // E belongs to group 1 and passes the clone's filter, so the count goes from 2 to 3 without any
  // call on the clone.
  EXPECT_EQ(clone.RecordCount(), 3);
  // A record deleted through one cursor cannot be posted through the other.
  ASSERT_TRUE(ds.Locate("Codice", "E"));
  // The edit is opened before the clone deletes the record, so the conflict shows up at the Post.
  // The failed Post leaves the edit open, and the Cancel is needed to leave it.
  ds.Edit();
  ds.FieldByName("Prezzo")->SetAsFloat(1);
  ASSERT_TRUE(clone.Locate("Codice", "E"));
  clone.Delete();
  EXPECT_THROW(ds.Post(), EDBClient);
  ds.Cancel();
  EXPECT_FALSE(ds.Locate("Codice", "E"));
  ds.Close();
  EXPECT_EQ(clone.RecordCount(), 2);  // the clone keeps the shared rows
}

TEST_F(Articles, StreamRoundTripKeepsChangeLogAndExactAmounts) {
  ASSERT_TRUE(ds.Locate("Codice", "A"));
  ds.Edit();
  // One third has no exact binary form, so a stream that went through a shorter type such as
  // double would give back a different value.
  const long double third = 1.0L / 3.0L;
  ds.FieldByName("Prezzo")->SetAsFloat(third);
  ds.Post();
  ds.Append();
  ds.FieldByName("Codice")->SetAsString("N");
  ds.Post();
  ASSERT_TRUE(ds.Locate("Codice", "D"));
  ds.Delete();
  ds.AddIndex("ByCode", "Codice", ixDescending);
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  ds.SaveToStream(&buffer);
  // Saving leaves the buffer at its end; without going back to the start, loading would find no
  // data.
  buffer.seek(0);

  TXCustomClientDataSet copy;
  copy.LoadFromStream(&buffer);
  EXPECT_EQ(copy.ChangeCount(), 3);
  EXPECT_EQ(copy.RecordCount(), 4);
  // Both deltas are compared entry by entry, so the order of the changes has to survive the stream
  // as well as their number.
  const auto a = ds.GetDelta(), b = copy.GetDelta();
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].UpdateStatus, b[i].UpdateStatus);
    ASSERT_EQ(a[i].OldValues.size(), b[i].OldValues.size());
    for (size_t k = 0; k < a[i].OldValues.size(); ++k)
      EXPECT_EQ(XCompareValues(a[i].OldValues[k], b[i].OldValues[k]), 0);
  }
  ASSERT_TRUE(copy.Locate("Codice", "A"));
  EXPECT_EQ(copy.FieldByName("Prezzo")->AsFloat(), third);  // all 64 bits of the mantissa
  EXPECT_EQ(copy.UpdateStatus(), usModified);
  EXPECT_EQ(XVariantToFloat(copy.FieldByName("Prezzo")->OldValue()), 1.25L);
  // Would throw if the index definition had not travelled with the stream. A sorts last in
  // descending order, yet it stays current when the index is switched.
  copy.SetIndexName("ByCode");
  EXPECT_EQ(copy.FieldByName("Codice")->AsString(), "A");
  // The loaded log is a working one: cancelling removes N, brings D back and so gives 4 rows
  // again.
  copy.CancelUpdates();
  EXPECT_EQ(copy.RecordCount(), 4);
  EXPECT_TRUE(copy.Locate("Codice", "D"));

  QBuffer junk;
  junk.setData("not a dataset");
  junk.open(QIODevice::ReadOnly);
  EXPECT_THROW(copy.LoadFromStream(&junk), EDBClient);
}

// The clone stands at the end of an empty dataset. Rows posted through the source end that state
// and make the first of them current, with no First call on the clone.
TEST(ClientDataSetClone, RowsAddedThroughTheSourceReachAnEmptyClone) {
  TXCustomClientDataSet source, clone;
  source.FieldDefs().Add("N", ftInteger);
  source.CreateDataSet();
  clone.CloneCursor(&source, true);
  EXPECT_TRUE(clone.Eof());
  source.AppendRecord({1});
  source.AppendRecord({2});
  EXPECT_FALSE(clone.Eof());
  EXPECT_EQ(clone.FieldByName("N")->AsInteger(), 1);
  clone.Next();
  EXPECT_EQ(clone.FieldByName("N")->AsInteger(), 2);
}

// Records are found by id whether a store drew its ids in one run or
// interleaved with another store's (edit, bookmarks, values written by id,
// records that left the store, a store emptied and filled again).
TEST(ClientDataSetStore, RecordsAreFoundByIdWhateverOrderTheIdsWereDrawnIn) {
  TXCustomClientDataSet a, b;
  for (TXCustomClientDataSet* ds : {&a, &b}) {
    ds->FieldDefs().Add("N", ftInteger);
    ds->CreateDataSet();
  }
  a.AppendRecord({1});
  a.AppendRecord({2});
  for (int n = 3; n <= 6; ++n) {
    // After two rows of its own, a draws in turn with b. The ids of a start as an unbroken run and
    // then have gaps where b took one, so an id cannot be turned into a position by subtraction
    // alone.
    a.AppendRecord({n});
    b.AppendRecord({n * 10});
  }
  auto marks = [](TXCustomClientDataSet& ds) {
    std::vector<TBookmark> out;
    for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(ds.GetBookmark());
    return out;
  };
  auto values = [](TXCustomClientDataSet& ds) {
    std::vector<int> out;
    for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(ds.FieldByName("N")->AsInteger());
    return out;
  };
  const std::vector<TBookmark> ma = marks(a), mb = marks(b);
  ASSERT_EQ(ma.size(), 6u);
  ASSERT_EQ(mb.size(), 4u);
  for (TBookmark m : ma) EXPECT_TRUE(a.BookmarkValid(m));
  // A bookmark of the other store must not be valid here, so the ids of the two stores may not
  // overlap.
  for (TBookmark m : mb) EXPECT_FALSE(a.BookmarkValid(m));
  // An edit of a record from the run and of one drawn after the other store's.
  for (TBookmark m : {ma[1], ma[4]}) {
    a.GotoBookmark(m);
    a.Edit();
    a.FieldByName("N")->SetAsInteger(a.FieldByName("N")->AsInteger() + 100);
    a.Post();
  }
  // The third record of b holds 50 and becomes 55. The values of both stores are read afterwards,
  // so a write that reached the wrong store would show.
  b.GotoBookmark(mb[2]);
  b.Edit();
  b.FieldByName("N")->SetAsInteger(55);
  b.Post();
  // Writes to the record by its id, without moving the cursor or opening an edit. The sixth record
  // goes from 6 to 66.
  a.SetRecordValues(ma[5], {66});
  EXPECT_EQ(values(a), (std::vector<int>{1, 102, 3, 4, 105, 66}));
  EXPECT_EQ(values(b), (std::vector<int>{30, 40, 55, 60}));
  // Deleted records leave for good once the log is merged.
  for (TBookmark m : {ma[0], ma[3]}) {
    a.GotoBookmark(m);
    a.Delete();
  }
  a.MergeChangeLog();
  EXPECT_FALSE(a.BookmarkValid(ma[0]));
  EXPECT_FALSE(a.BookmarkValid(ma[3]));
  EXPECT_TRUE(a.BookmarkValid(ma[4]));
  EXPECT_EQ(values(a), (std::vector<int>{102, 3, 105, 66}));
  a.EmptyDataSet();
  EXPECT_FALSE(a.BookmarkValid(ma[4]));
  // The emptied store draws ids again, with one for b in between, so the lookup must work from the
  // new ids and not from what it knew about the old ones.
  a.AppendRecord({7});
  b.AppendRecord({70});
  a.AppendRecord({8});
  const std::vector<TBookmark> again = marks(a);
  ASSERT_EQ(again.size(), 2u);
  a.GotoBookmark(again[1]);
  a.Edit();
  a.FieldByName("N")->SetAsInteger(80);
  a.Post();
  EXPECT_EQ(values(a), (std::vector<int>{7, 80}));
  EXPECT_EQ(values(b), (std::vector<int>{30, 40, 55, 60, 70}));
  EXPECT_TRUE(b.BookmarkValid(mb[0]));

  // Most records of a long run gone: the rest and the later ones are found.
  TXCustomClientDataSet c;
  c.FieldDefs().Add("N", ftInteger);
  c.CreateDataSet();
  // The loop below keeps the multiples of 20, that is 0 to 180, ten records out of 200. With the
  // later 200 there are eleven.
  for (int n = 0; n < 200; ++n) c.AppendRecord({n});
  // The loop header has no Next because Delete already makes the following record current; a
  // further step would skip a row.
  for (c.First(); !c.Eof();) {
    if (c.FieldByName("N")->AsInteger() % 20 == 0)
      c.Next();
    else
      c.Delete();
  }
  c.MergeChangeLog();
  c.AppendRecord({200});
  const std::vector<TBookmark> mc = marks(c);
  ASSERT_EQ(mc.size(), 11u);
  for (TBookmark m : mc) {
    EXPECT_TRUE(c.BookmarkValid(m));
    c.GotoBookmark(m);
    c.Edit();
    // The division gives each record a different result, from 0 / 20 = 0 to 200 / 20 = 10. A write
    // that landed on the wrong record would break the sequence.
    c.FieldByName("N")->SetAsInteger(c.FieldByName("N")->AsInteger() / 20);
    c.Post();
  }
  EXPECT_EQ(values(c), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST(ClientDataSetFields, FindFieldIgnoresCaseAndFollowsReopen) {
  TXCustomClientDataSet ds;
  ds.FieldDefs().Add("IdCliente", ftInteger);
  ds.CreateDataSet();
  TXField* f = ds.FindField("idcliente");
  ASSERT_NE(f, nullptr);
  // The search ignores case, but the field keeps the spelling of its definition.
  EXPECT_EQ(f->FieldName(), "IdCliente");
  EXPECT_EQ(ds.FindField("IDCLIENTE"), f);
  EXPECT_EQ(ds.FindField("Nessuno"), nullptr);
  EXPECT_THROW(ds.FieldByName("Nessuno"), EDBClient);
  // A field added while open is found by the ordinary search.
  TXField* calc = ds.AddField<TXField>("Extra", ftInteger);
  // A calculated field has no stored column, so it can be added while the rows already exist.
  calc->SetFieldKind(fkCalculated);
  EXPECT_EQ(ds.FindField("extra"), calc);
  ds.Close();
  ds.FieldDefs().Clear();
  // A field added by hand survives Close, unlike one made from the definitions, so it has to be
  // removed before the dataset is built with other columns.
  ds.RemoveField(calc);
  ds.FieldDefs().Add("Descrizione", ftWideString, 30);
  ds.CreateDataSet();
  EXPECT_NE(ds.FindField("descrizione"), nullptr);
  EXPECT_EQ(ds.FindField("idcliente"), nullptr);
}

TEST(ClientDataSetFields, PersistentCalculatedAndLookupFields) {
  // Declared before the dataset that looks values up in it. Locals are destroyed in reverse order,
  // so the lookup field does not outlive its source.
  TXCustomClientDataSet groups;
  groups.FieldDefs().Add("Id", ftInteger);
  groups.FieldDefs().Add("Nome", ftWideString, 20);
  groups.CreateDataSet();
  groups.AppendRecord({1, "Primo"});
  groups.AppendRecord({2, "Secondo"});

  TXCustomClientDataSet ds;
  auto* qty = ds.AddField<TXNumericField>("Qta");
  auto* price = ds.AddField<TXNumericField>("Prezzo");
  ds.AddField<TXNumericField>("Gruppo")->SetTipoNumero(tnInteger);
  auto* total = ds.AddField<TXNumericField>("Totale");
  // Calculated and lookup fields get no column in the store. That is why five fields give just
  // three field definitions once the dataset is created.
  total->SetFieldKind(fkCalculated);
  auto* name = ds.AddField<TXStringField>("NomeGruppo", 20);
  name->SetFieldKind(fkLookup);
  name->SetLookupDataSet(&groups);
  name->SetKeyFields("Gruppo");
  name->SetLookupKeyFields("Id");
  name->SetLookupResultField("Nome");
  // Reads and writes through the field pointers, so the fields must exist as long as the handler
  // can run. For the row below it computes 3 * 2.5 = 7.5.
  ds.OnCalcFields = [&](TDataSet*) { total->SetAsFloat(qty->AsFloat() * price->AsFloat()); };
  ds.CreateDataSet();
  EXPECT_EQ(ds.FieldDefs().Count(), 3);
  ds.Append();
  qty->SetAsFloat(3);
  price->SetAsFloat(2.5L);
  ds.FieldByName("Gruppo")->SetAsInteger(2);
  EXPECT_EQ(total->AsFloat(), 7.5L);  // recalculated while editing
  ds.Post();
  EXPECT_EQ(total->AsFloat(), 7.5L);
  // Group 2 is searched in Id of the other dataset, and Nome of the row found is the value.
  EXPECT_EQ(name->AsString(), "Secondo");
  // The row argument counts from 0, unlike the record numbers of SetRecNo, which start at 1.
  EXPECT_EQ(ds.DisplayTextAt(0, name), "Secondo");
  EXPECT_EQ(ds.ValueAt(0, total).toDouble(), 7.5);
  ds.Close();
  EXPECT_EQ(ds.FieldCount(), 5);  // persistent fields survive the close
}

TEST(ClientDataSetFields, WriteFunnelChecksStateReadOnlyValidateAndRequired) {
  TXCustomClientDataSet ds;
  ds.FieldDefs().Add("Codice", ftWideString, 5, true);
  ds.FieldDefs().Add("Nota", ftWideString, 20);
  ds.CreateDataSet();
  TXField* code = ds.FieldByName("Codice");
  // A write needs an open edit or insert; in browse state it throws and does not start one by
  // itself.
  EXPECT_THROW(code->SetAsString("x"), EDBClient);  // browse state
  ds.Append();
  code->SetAsString("ABCDEFG");
  EXPECT_EQ(code->AsString(), "ABCDE");  // cut to the size
  QString seen;
  // Runs after the new value is in place but before it is final: the handler reads BAD through the
  // field, and its exception puts ABCDE back.
  code->OnValidate = [&](TXField* f) {
    seen = f->AsString();  // the new value is readable
    if (seen == "BAD") throw XException("Codice non valido");
  };
  EXPECT_THROW(code->SetAsString("BAD"), XException);
  EXPECT_EQ(seen, "BAD");
  EXPECT_EQ(code->AsString(), "ABCDE");
  int changes = 0;
  code->OnChange = [&](TXField*) { ++changes; };
  code->SetAsString("OK");
  EXPECT_EQ(changes, 1);
  code->Clear();
  EXPECT_THROW(ds.Post(), EDBClient);  // required
  // The failed Post leaves the insert open, so the value can be corrected and the same record
  // posted.
  EXPECT_EQ(ds.State(), dsInsert);
  code->SetAsString("OK");
  ds.Post();
  // A read-only field does not prevent Edit, it refuses the write. The read-only dataset at the
  // end already refuses Edit.
  ds.FieldByName("Nota")->SetReadOnly(true);
  ds.Edit();
  EXPECT_THROW(ds.FieldByName("Nota")->SetAsString("x"), EDBClient);
  ds.Cancel();
  ds.SetReadOnly(true);
  EXPECT_THROW(ds.Edit(), EDBClient);
}

// A subclass that rewrites every text to upper case by re-entering the funnel.
class UpperDataSet : public TXCustomClientDataSet {
 public:
  int calls = 0;
  // Writing abc arrives here twice: the first call sends ABC through the field, and the second
  // finds nothing to change and stores it. The return matters, as the first call would otherwise
  // go on to store abc over ABC.
  void SetFieldData(TXField* field, const QVariant& value) override {
    ++calls;
    if (value.userType() == QMetaType::QString && value.toString() != value.toString().toUpper()) {
      field->SetAsString(value.toString().toUpper());
      return;
    }
    TXCustomClientDataSet::SetFieldData(field, value);
  }

 protected:
  // Runs before the dataset enters edit state, so an abort leaves it in browse state.
  void InternalEdit() override {
    if (FieldByName("Codice")->AsString() == "LOCKED") Abort();
  }
  // Sets the starting value without passing through SetFieldData. A new record is therefore not
  // marked as modified, and the call count in the test stays at the two calls made for abc.
  void InternalInitRecord() override { InitFieldValue(FieldByName("Codice"), "NEW"); }
};

TEST(ClientDataSetHooks, FunnelIsReentrantAndHooksAbortSilently) {
  UpperDataSet ds;
  ds.FieldDefs().Add("Codice", ftWideString, 10);
  ds.CreateDataSet();
  ds.Append();
  EXPECT_EQ(ds.FieldByName("Codice")->AsString(), "NEW");
  EXPECT_FALSE(ds.Modified());
  ds.FieldByName("Codice")->SetAsString("abc");
  EXPECT_EQ(ds.FieldByName("Codice")->AsString(), "ABC");
  EXPECT_EQ(ds.calls, 2);
  ds.Post();
  ds.AppendRecord({"LOCKED"});
  EXPECT_THROW(ds.Edit(), EAbort);
  EXPECT_EQ(ds.State(), dsBrowse);
}

TEST(ClientDataSetEvents, OrderOfEventsAndPostError) {
  TXCustomClientDataSet ds;
  ds.FieldDefs().Add("Codice", ftWideString, 10);
  QStringList log;
  // Builds one handler per event. The text pointer is copied and points to a literal, while the
  // list is held by reference and must outlive the handlers.
  auto note = [&](const char* what) { return [&log, what](TDataSet*) { log << what; }; };
  ds.BeforeOpen = note("BeforeOpen");
  ds.AfterOpen = note("AfterOpen");
  ds.BeforeInsert = note("BeforeInsert");
  ds.OnNewRecord = note("OnNewRecord");
  ds.AfterInsert = note("AfterInsert");
  ds.BeforePost = note("BeforePost");
  ds.AfterPost = note("AfterPost");
  ds.BeforeScroll = note("BeforeScroll");
  ds.AfterScroll = note("AfterScroll");
  ds.BeforeDelete = note("BeforeDelete");
  ds.AfterDelete = note("AfterDelete");
  ds.BeforeClose = note("BeforeClose");
  ds.AfterClose = note("AfterClose");
  ds.CreateDataSet();
  ds.Append();
  ds.FieldByName("Codice")->SetAsString("A");
  ds.Post();
  ds.Delete();
  ds.Close();
  // Insert and delete both move the cursor, so their scroll events lie inside their own events.
  // The Post brings none, since the record stays where it is.
  EXPECT_EQ(log, (QStringList{"BeforeOpen", "AfterOpen", "BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert",
                              "AfterScroll", "BeforePost", "AfterPost", "BeforeDelete", "BeforeScroll", "AfterDelete",
                              "AfterScroll", "BeforeClose", "AfterClose"}));

  // OnPostError: retry after fixing the value.
  ds.BeforePost = [](TDataSet* d) {
    if (d->FieldByName("Codice")->AsString() == "X") throw XException("no");
  };
  ds.CreateDataSet();
  ds.Append();
  ds.FieldByName("Codice")->SetAsString("X");
  // The exception reaches the caller and the insert stays open, as the writes to the field below
  // require.
  EXPECT_THROW(ds.Post(), XException);  // Before handlers are outside the error handler
  int errors = 0;
  ds.BeforePost = nullptr;
  ds.FieldByName("Codice")->Clear();
  ds.FieldByName("Codice")->SetRequired(true);
  // Takes the failure of the required field, puts in a value and asks for another attempt. Without
  // the correction, the retry would fail for the same reason.
  ds.OnPostError = [&](TDataSet* d, const std::exception&, TDataAction& action) {
    ++errors;
    d->FieldByName("Codice")->SetAsString("Y");
    action = daRetry;
  };
  ds.Post();
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(ds.FieldByName("Codice")->AsString(), "Y");
}

// A link that records what it hears.
class RecordingLink : public TDataLink {
 public:
  QStringList heard;

 protected:
  void ActiveChanged() override { heard << "active"; }
  void EditingChanged() override { heard << "editing"; }
  // A null field means the record as a whole, so the two cases are logged under different names.
  void RecordChanged(TXField* f) override { heard << (f ? "field:" + f->FieldName() : QString("record")); }
  void DataSetChanged() override { heard << "dataset"; }
  void DataSetScrolled(int) override { heard << "scroll"; }
};

TEST(ClientDataSetLinks, NotificationsAndNestedDisableControls) {
  TXCustomClientDataSet ds;
  ds.FieldDefs().Add("Codice", ftWideString, 10);
  // The link hears the dataset through this source. The declaration order lets the link go first,
  // then the source, then the dataset.
  TDataSource source(&ds);
  RecordingLink link;
  link.SetDataSource(&source);
  int stateChanges = 0;
  source.OnStateChange = [&](TDataSource*) { ++stateChanges; };
  ds.CreateDataSet();
  ds.AppendRecord({"A"});
  ds.AppendRecord({"B"});
  EXPECT_TRUE(link.Active());
  // Drops what opening and appending reported, so the checks below see just what navigation and
  // editing cause.
  link.heard.clear();
  ds.First();
  ds.Next();
  ds.Edit();
  ds.FieldByName("Codice")->SetAsString("C");
  EXPECT_TRUE(link.heard.contains("scroll"));
  EXPECT_TRUE(link.heard.contains("editing"));
  EXPECT_TRUE(link.heard.contains("field:Codice"));
  ds.Post();

  link.heard.clear();
  stateChanges = 0;
  // The calls nest: two disables need two enables. The first EnableControls below therefore still
  // leaves the link silent.
  ds.DisableControls();
  ds.DisableControls();
  ds.Edit();
  ds.Cancel();
  ds.First();
  ds.EnableControls();
  EXPECT_TRUE(link.heard.isEmpty());
  EXPECT_EQ(stateChanges, 0);
  ds.Edit();  // state differs from when the controls were disabled
  // The second enable ends the silence. The state was browse when the controls were disabled and
  // is edit now, so one state change is reported, then a single dataset notice for everything
  // missed in between.
  ds.EnableControls();
  EXPECT_EQ(link.heard, (QStringList{"editing", "dataset"}));
  EXPECT_EQ(stateChanges, 1);
  ds.Cancel();
  ds.Close();
  EXPECT_FALSE(link.Active());
}

}  // namespace

namespace {

// A column of a modified entry is "changed" exactly when the general value
// comparison (or the null rule, or the kind) tells the two apart.
TEST(DeltaRecordChanged, FollowsTheValueComparisonForEveryKind) {
  // Built with XDateTime, while one case below uses a plain local QDateTime. The two count as
  // equal because they show the same wall clock.
  const QDateTime noon = XDateTime(QDate(2024, 3, 1), QTime(12, 0));
  // The shared cases compare this text with itself. The joined string in the case after it has a
  // buffer of its own, so equality may not rest on comparing pointers.
  const QVariant text = QStringLiteral("Vite");
  struct Case {
    const char* what;
    QVariant before, after;
    bool changed;
  } cases[] = {
      {"same text, shared", text, text, false},
      {"same text, own copy", text, QString(QStringLiteral("Vi") + QStringLiteral("te")), false},
      {"text of the same length", text, QStringLiteral("Dado"), true},
      {"text only by case", text, QStringLiteral("VITE"), true},
      {"null text against empty", QVariant(QString()), QVariant(QStringLiteral("")), true},
      {"two null texts", QVariant(QString()), QVariant(QString()), false},
      {"empty against empty", QVariant(QStringLiteral("")), QVariant(QStringLiteral("")), false},
      {"integer", 7, 7, false},
      {"other integer", 7, 8, true},
      {"large integer", qlonglong(1) << 40, qlonglong(1) << 40, false},
      {"other large integer", qlonglong(1) << 40, (qlonglong(1) << 40) + 1, true},
      {"decimal, shared", XVariantFromFloat(1.25L), XVariantFromFloat(1.25L), false},
      {"other decimal", XVariantFromFloat(1.25L), XVariantFromFloat(1.2500000001L), true},
      {"decimal against integer", XVariantFromFloat(7), 7, true},
      {"same date", noon, noon, false},
      {"other date", noon, noon.addMSecs(1), true},
      {"same wall clock, local", noon, QDateTime(QDate(2024, 3, 1), QTime(12, 0)), false},
      {"invalid against a value", QVariant(), 7, true},
      {"invalid against invalid", QVariant(), QVariant(), false},
  };
  for (const Case& c : cases) {
    // The record is put together by hand with one column, so the comparison is tested without a
    // dataset. The status must be set, as the rule under test applies to modified entries.
    TXDeltaRecord d;
    d.UpdateStatus = usModified;
    d.OldValues = std::vector<QVariant>{c.before};
    d.NewValues = std::vector<QVariant>{c.after};
    EXPECT_EQ(d.Changed(0), c.changed) << c.what;
  }
  // The same share of the original an entry holds for its originals.
  const QVariant shared = XVariantFromFloat(3.5L);
  TXDeltaRecord d;
  d.UpdateStatus = usModified;
  // Holds the old values through a shared pointer to a constant list, where the cases above passed
  // a plain vector. Both forms must answer Changed and size alike.
  d.OldValues = TXDeltaValues(std::make_shared<const std::vector<QVariant>>(std::vector<QVariant>{shared}));
  d.NewValues = std::vector<QVariant>{shared};
  EXPECT_FALSE(d.Changed(0));
  EXPECT_EQ(d.OldValues.size(), 1u);
}

}  // namespace
