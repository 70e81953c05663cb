// The in-memory dataset's maintained aggregates, master/detail and nested
// datasets, packet files, fetching by packets, packet options and
// reconcile; on SQLite and PostgreSQL where a provider reads and writes.
#include "framework/data/XClientDataSet.h"
#include "framework/data/XDBClient.Aggregates.h"
#include "framework/data/XDBClient.Links.h"
#include "framework/data/XSchema.h"
#include "support/TestConnections.h"

#include <QBuffer>
#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QTemporaryDir>
#include <cfloat>
#include <climits>
#include <cstring>
#include <algorithm>
#include <charconv>
#include <gtest/gtest.h>
#include <map>
#include <random>

namespace {

// A value of a kind no packet can hold.
struct Opaque {
  // A QVariant can carry this type, but the packet writer has no form for it. Stored in a record,
  // it makes a save fail after it has begun.
  int n = 0;
};

// ---------------------------------------------------------------------------
// Aggregates

struct GroupTotals {
  // Totals recomputed by the test for one group. `rows` counts each row, for COUNT(*); `amounts`
  // counts the rows with a non-null Importo and is the divisor of the average. `min` and `max`
  // stay null until the first amount.
  long double sum = 0, sumProduct = 0;
  qlonglong rows = 0, amounts = 0;
  QVariant min, max;
};

// Five zones and three classes give at most 15 groups at the second level, so 1000 rows fill them
// well. The values come from the caller's generator, and the same seed gives the same rows.
void MakeRows(TXCustomClientDataSet& ds, int rows, std::mt19937& rng) {
  ds.FieldDefs().Add("Id", ftInteger);
  ds.FieldDefs().Add("Zona", ftInteger);
  ds.FieldDefs().Add("Classe", ftWideString, 4);
  ds.FieldDefs().Add("Importo", ftFloat);
  ds.FieldDefs().Add("Qta", ftInteger);
  ds.CreateDataSet();
  // With the log off these rows are the starting data, not changes. The undo steps of the test
  // therefore take back the test's own operations and cannot remove the initial rows.
  ds.SetLogChanges(false);
  for (int i = 0; i < rows; ++i) {
    ds.Append();
    ds.FieldByName("Id")->SetAsInteger(i);
    ds.FieldByName("Zona")->SetAsInteger(int(rng() % 5));
    ds.FieldByName("Classe")->SetAsString(QString(QChar(u'A' + char16_t(rng() % 3))));
    // Quarters are exact in binary: sums do not depend on their order.
    if (rng() % 10) ds.FieldByName("Importo")->SetAsFloat(static_cast<long double>(rng() % 4000) / 4);
    ds.FieldByName("Qta")->SetAsInteger(int(rng() % 7));
    ds.Post();
  }
  ds.SetLogChanges(true);
}

// Runs 100 random operations and after each compares the maintained aggregates with totals
// recomputed from the rows. The fixed seed makes a failing step happen again at the same place.
TEST(ClientDataSetAggregates, EachGroupAndTheTotalFollowEveryChange) {
  std::mt19937 rng(185);
  TXCustomClientDataSet ds;
  auto* groupTotal = ds.AddField<TXAggregateField>("TotaleZona");
  groupTotal->SetExpression("SUM(Importo)");
  groupTotal->SetGroupingLevel(1);
  MakeRows(ds, 1000, rng);
  // The index defines the groups: level 0 is the whole dataset, level 1 the rows with the same
  // Zona, level 2 those with the same Zona and Classe.
  ds.SetIndexFieldNames("Zona;Classe");
  struct Case {
    const char* expression;
    int level;
  };
  // Seven of these cases are at level 2, the number that GetActiveAggs(2) is asked for at the end;
  // adding a case at that level changes it.
  const std::vector<Case> cases{{"SUM(Importo)", 0}, {"COUNT(*)", 0},       {"MIN(Importo)", 0},    {"MAX(Importo)", 0},
                                {"AVG(Importo)", 0}, {"SUM(Importo)", 1},   {"COUNT(*)", 1},        {"AVG(Importo)", 1},
                                {"SUM(Importo)", 2}, {"COUNT(*)", 2},       {"MIN(Importo)", 2},    {"MAX(Importo)", 2},
                                {"AVG(Importo)", 2}, {"COUNT(Importo)", 2}, {"SUM(Importo*Qta)", 2}};
  std::vector<TXAggregate*> aggs;
  for (const Case& c : cases) {
    TXAggregate* a = ds.Aggregates().Add();
    a->SetExpression(c.expression);
    a->SetGroupingLevel(c.level);
    a->SetActive(true);
    aggs.push_back(a);
  }
  // Off by default: nothing is there.
  EXPECT_TRUE(aggs[0]->Value().isNull());
  EXPECT_TRUE(ds.FieldByName("TotaleZona")->IsNull());
  // Active aggregates give no value until this switch of the dataset is on, as the two checks
  // before it show.
  ds.SetAggregatesActive(true);

  // Every value of every row after every twentieth step; the current row's
  // after the others.
  TXField* fZona = ds.FieldByName("Zona");
  TXField* fClasse = ds.FieldByName("Classe");
  TXField* fImporto = ds.FieldByName("Importo");
  TXField* fQta = ds.FieldByName("Qta");
  TXField* fTotale = ds.FieldByName("TotaleZona");
  // Walks the rows once to recompute the totals, then compares: in each row when `everyRow` is
  // set, otherwise in the current one. It moves the cursor, so it restores the position it found.
  auto verify = [&](int step, bool everyRow) {
    SCOPED_TRACE(step);
    // Recomputed from the rows, per group of each level.
    std::map<std::pair<int, QString>, GroupTotals> pairs;
    std::map<int, GroupTotals> zones;
    GroupTotals all;
    auto add = [](GroupTotals& g, const QVariant& amount, int qta) {
      ++g.rows;
      // A null amount still counts as a row, but takes no part in the sum, the average, the
      // minimum or the maximum.
      if (amount.isNull()) return;
      ++g.amounts;
      const long double x = XVariantToFloat(amount);
      g.sum += x;
      g.sumProduct += x * qta;
      if (g.min.isNull() || XCompareValues(amount, g.min) < 0) g.min = amount;
      if (g.max.isNull() || XCompareValues(amount, g.max) > 0) g.max = amount;
    };
    const TBookmark here = ds.GetBookmark();
    for (ds.First(); !ds.Eof(); ds.Next()) {
      const int zone = fZona->AsInteger();
      const QString cls = fClasse->AsString();
      const QVariant amount = fImporto->Value();
      const int qta = fQta->AsInteger();
      add(pairs[{zone, cls}], amount, qta);
      add(zones[zone], amount, qta);
      add(all, amount, qta);
    }
    // The two counts come before the test on `amounts` because they have a value, possibly 0, in a
    // group without amounts, where the other functions must be null. What is left after the
    // comparisons is MAX.
    auto expected = [](const GroupTotals& g, const QString& e) -> QVariant {
      if (e == "COUNT(*)") return qlonglong(g.rows);
      if (e == "COUNT(Importo)") return qlonglong(g.amounts);
      if (!g.amounts) return {};
      if (e == "SUM(Importo)") return XVariantFromFloat(g.sum);
      if (e == "SUM(Importo*Qta)") return XVariantFromFloat(g.sumProduct);
      if (e == "AVG(Importo)") return XVariantFromFloat(g.sum / static_cast<long double>(g.amounts));
      if (e == "MIN(Importo)") return g.min;
      return g.max;
    };
    auto checkRow = [&] {
      const int zone = fZona->AsInteger();
      const QString cls = fClasse->AsString();
      for (size_t i = 0; i < cases.size(); ++i) {
        const GroupTotals& g = cases[i].level == 0 ? all : cases[i].level == 1 ? zones[zone] : pairs[{zone, cls}];
        const QVariant want = expected(g, cases[i].expression);
        const QVariant got = aggs[i]->Value();
        // Nulls are compared first, so the value comparison below works on two real values.
        ASSERT_EQ(got.isNull(), want.isNull()) << cases[i].expression << " level " << cases[i].level;
        if (!want.isNull()) {
          ASSERT_EQ(XCompareValues(got, want), 0)
              << cases[i].expression << " level " << cases[i].level << ": " << got.toString().toStdString() << " / "
              << want.toString().toStdString();
        }
      }
      // The aggregate field and the level 1 aggregate have the same expression, and both have to
      // agree with the recomputed total of the zone.
      ASSERT_EQ(XCompareValues(fTotale->Value(), expected(zones[zone], "SUM(Importo)")), 0);
    };
    if (everyRow) {
      for (ds.First(); !ds.Eof(); ds.Next()) checkRow();
    }
    // An empty dataset has no record to return to; there the bookmark is not used and the check of
    // the current row is left out.
    if (ds.BookmarkValid(here)) ds.GotoBookmark(here);
    if (!ds.IsEmpty()) checkRow();
  };
  verify(-1, true);

  for (int step = 0; step < 100; ++step) {
    const int op = int(rng() % 5);
    // Record numbers start at 1. The lower bound of 1 keeps the modulo from dividing by zero when
    // no rows are left.
    ds.SetRecNo(int(rng() % unsigned(std::max(1, ds.RecordCount()))) + 1);
    switch (op) {
      case 0:  // insert
        ds.Append();
        ds.FieldByName("Id")->SetAsInteger(10000 + step);
        // The modulo is 6 here and 5 in the initial rows: zone 5 does not exist at first, so an
        // insert can open a new group.
        ds.FieldByName("Zona")->SetAsInteger(int(rng() % 6));
        ds.FieldByName("Classe")->SetAsString(QString(QChar(u'A' + char16_t(rng() % 3))));
        ds.FieldByName("Importo")->SetAsFloat(static_cast<long double>(rng() % 4000) / 4);
        ds.FieldByName("Qta")->SetAsInteger(int(rng() % 7));
        ds.Post();
        break;
      case 1:  // edit, a group field or an amount
        ds.Edit();
        // Changing the zone moves the row to another group, so the old total has to fall and the
        // new one to rise. About a third of the edits clear the amount, which takes it out of the
        // counts and averages.
        if (rng() % 2) ds.FieldByName("Zona")->SetAsInteger(int(rng() % 5));
        if (rng() % 3)
          ds.FieldByName("Importo")->SetAsFloat(static_cast<long double>(rng() % 4000) / 4);
        else
          ds.FieldByName("Importo")->Clear();
        ds.Post();
        break;
      case 2: ds.Delete(); break;
      case 3:  // an edit given up changes nothing
        ds.Edit();
        // Far above the highest regular amount, 999.75: if the cancelled edit leaked into a sum or
        // a maximum, the comparison would show it.
        ds.FieldByName("Importo")->SetAsFloat(99999);
        ds.Cancel();
        break;
      default: ds.UndoLastChange(true); break;
    }
    // Steps 19, 39, 59, 79 and 99 check each row, the others the current one: a full walk with 15
    // aggregates per row at each step would be slow.
    verify(step, step % 20 == 19);
  }
  // The group state follows the index.
  ds.First();
  EXPECT_TRUE(ds.GetGroupState(1).testFlag(gbFirst));
  ds.Last();
  EXPECT_TRUE(ds.GetGroupState(2).testFlag(gbLast));
  // The seven level 2 aggregates of `cases`; those of the other levels are not counted.
  EXPECT_EQ(ds.GetActiveAggs(2).size(), 7u);
}

TEST(ClientDataSetAggregates, BadExpressionsAreRefusedInItalian) {
  TXCustomClientDataSet ds;
  ds.FieldDefs().Add("Importo", ftFloat);
  ds.CreateDataSet();
  ds.SetAggregatesActive(true);
  // Aggregates of aggregates are not computed (docs/DATASETS.md).
  for (const char* text : {"TOTALE(Importo)", "SUM(*)", "SUM()", "SUM(Importo +)", "SUM(Importo)/COUNT(*)"}) {
    TXAggregate* a = ds.Aggregates().Add();
    a->SetExpression(text);
    a->SetActive(true);
    try {
      // The expression is judged when the value is asked for: setting it and making the aggregate
      // active are outside the try and must not throw.
      a->Value();
      ADD_FAILURE() << text;
    } catch (const EDBClient& e) {
      EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Espressione di aggregazione non valida")) << e.what();
    }
  }
}

// ---------------------------------------------------------------------------
// Master/detail and nested datasets

TEST(ClientDataSetLinks, DetailFollowsItsMasterAndTakesItsKeyOnInsert) {
  TXCustomClientDataSet master, detail;
  master.FieldDefs().Add("Codice", ftWideString, 10);
  master.CreateDataSet();
  for (const char* c : {"A", "B", "C"}) master.InsertRecord({QString::fromLatin1(c)});
  detail.FieldDefs().Add("Codice", ftWideString, 10);
  detail.FieldDefs().Add("Riga", ftInteger);
  detail.CreateDataSet();
  // Inserted out of order on purpose: the index on Codice and Riga has to bring a master's rows
  // together and sort them, so that after moving to B the current row is number 1.
  for (const auto& [c, r] : std::vector<std::pair<QString, int>>{{"A", 1}, {"B", 1}, {"A", 2}, {"B", 2}, {"B", 3}})
    detail.InsertRecord({c, r});
  detail.SetIndexFieldNames("Codice;Riga");
  TDataSource source(&master);
  detail.SetMasterFields("Codice");
  detail.SetMasterSource(&source);
  master.Locate("Codice", "A");
  EXPECT_EQ(detail.RecordCount(), 2);
  master.Locate("Codice", "B");
  EXPECT_EQ(detail.RecordCount(), 3);
  EXPECT_EQ(detail.FieldByName("Riga")->AsInteger(), 1);
  master.Locate("Codice", "C");
  EXPECT_TRUE(detail.IsEmpty());
  // Codice is not set here. The master stands on C, and the new row has to take its key from
  // there, which also keeps it visible in the detail.
  detail.Append();
  detail.FieldByName("Riga")->SetAsInteger(1);
  detail.Post();
  EXPECT_EQ(detail.FieldByName("Codice")->AsString(), "C");
  EXPECT_EQ(detail.RecordCount(), 1);
  detail.SetMasterSource(nullptr);
  // Without a master the restriction is gone: the five rows of the start and the one added under
  // C.
  EXPECT_EQ(detail.RecordCount(), 6);
}

// A master whose apply writes every entry (the provider's part).
class ApplyingDataSet : public TXCustomClientDataSet {
 public:
  // The delta received by the last apply, kept for the test to look at.
  std::vector<TXDeltaRecord> sent;

 protected:
  // Accepts the whole delta: it commits the entries by record id and reports 0 errors. Committing
  // is what takes them out of the log; returning 0 alone would leave ChangeCount as it was.
  int DoApplyUpdates(const std::vector<TXDeltaRecord>& delta, int) override {
    sent = delta;
    std::vector<TBookmark> ids;
    for (const TXDeltaRecord& d : delta) ids.push_back(d.RecordId);
    CommitDeltaRecords(ids);
    return 0;
  }
};

// Nested rows live in a field of the master's record, so moving the master changes what the nested
// dataset shows, and saving, applying or undoing the master takes the nested rows along.
TEST(ClientDataSetLinks, NestedRowsAndTheirChangesGoWithTheMaster) {
  QTemporaryDir dir;
  ApplyingDataSet master;
  master.FieldDefs().Add("Codice", ftWideString, 10);
  master.FieldDefs().Add("Righe", ftBlob);
  // The order of the AddField calls is the order of the fields: Righe comes first, which is why
  // the InsertRecord calls below pass an empty value before the code.
  auto* rows = master.AddField<TXDataSetField>("Righe");
  master.AddField<TXStringField>("Codice");
  master.CreateDataSet();
  TXCustomClientDataSet nested;
  nested.FieldDefs().Add("Riga", ftInteger);
  nested.FieldDefs().Add("Testo", ftWideString, 20);
  nested.SetDataSetField(rows);
  master.InsertRecord({QVariant(), "A"});
  master.InsertRecord({QVariant(), "B"});
  // From here A and B are unmodified rows, and the changes counted later come from the nested rows
  // alone.
  master.MergeChangeLog();
  master.Locate("Codice", "A");
  nested.Open();
  nested.InsertRecord({1, "prima"});
  nested.InsertRecord({2, "seconda"});
  master.Locate("Codice", "B");
  EXPECT_TRUE(nested.IsEmpty());
  // A row being typed is posted when the master moves.
  nested.Append();
  nested.FieldByName("Riga")->SetAsInteger(1);
  nested.FieldByName("Testo")->SetAsString("di B");
  master.Locate("Codice", "A");
  ASSERT_EQ(nested.RecordCount(), 2);
  // The nested count covers the rows of the current master record: the two inserts under A,
  // without the one made under B.
  EXPECT_EQ(nested.ChangeCount(), 2);
  // The nested changes are changes of the master's records.
  EXPECT_EQ(master.ChangeCount(), 2);

  // Through a file and back, nested rows and their log included.
  const QString file = dir.filePath("master.xml");
  master.SaveToFile(file);
  ApplyingDataSet copy;
  // The field is created before loading, so Righe is a TXDataSetField in the copy too; the
  // static_cast below relies on it.
  copy.AddField<TXDataSetField>("Righe");
  copy.AddField<TXStringField>("Codice");
  copy.LoadFromFile(file);
  TXCustomClientDataSet copyNested;
  copyNested.SetDataSetField(static_cast<TXDataSetField*>(copy.FieldByName("Righe")));
  copy.Locate("Codice", "A");
  copyNested.Open();
  EXPECT_EQ(copyNested.RecordCount(), 2);
  EXPECT_EQ(copyNested.ChangeCount(), 2);

  // Applied with the master: the nested changes are settled too.
  EXPECT_EQ(master.ApplyUpdates(0), 0);
  // One entry for A and one for B. The nested rows are not sent as entries of their own.
  EXPECT_EQ(master.sent.size(), 2u);
  EXPECT_EQ(master.ChangeCount(), 0);
  EXPECT_EQ(nested.ChangeCount(), 0);
  EXPECT_EQ(nested.RecordCount(), 2);
  // Undone on the master, the nested rows go back as well.
  nested.Delete();
  EXPECT_EQ(nested.RecordCount(), 1);
  // The nested delete was logged as a change of master record A, so undoing the master's last
  // change brings the row back.
  master.UndoLastChange(true);
  EXPECT_EQ(nested.RecordCount(), 2);
  // It closes with its master.
  master.Close();
  EXPECT_FALSE(nested.Active());
}

// ---------------------------------------------------------------------------
// Packets in files

std::vector<std::vector<QVariant>> AllRows(TXCustomClientDataSet& ds) {
  std::vector<std::vector<QVariant>> out;
  // Widens the view to deleted rows too, so that two datasets can be compared with their logs. A
  // row becomes value and old value of each field, then its status; the empty filter at the end
  // takes the widening back.
  ds.SetStatusFilter({usUnmodified, usModified, usInserted, usDeleted});
  for (ds.First(); !ds.Eof(); ds.Next()) {
    std::vector<QVariant> row;
    for (int i = 0; i < ds.FieldDefs().Count(); ++i) {
      row.push_back(ds.Fields()[size_t(i)]->Value());
      row.push_back(ds.Fields()[size_t(i)]->OldValue());
    }
    row.push_back(int(ds.UpdateStatus()));
    out.push_back(row);
  }
  ds.SetStatusFilter({});
  return out;
}

// Null state, type and value must agree, so a number that comes back as text is a difference even
// when it reads the same. Floats are compared by their bytes.
void ExpectSameValues(const std::vector<QVariant>& a, const std::vector<QVariant>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].isNull(), b[i].isNull()) << i;
    EXPECT_EQ(a[i].userType(), b[i].userType()) << i;
    if (XIsFloatVariant(a[i]) && XIsFloatVariant(b[i])) {
      const long double x = XVariantToFloat(a[i]), y = XVariantToFloat(b[i]);
      // On x86 a long double holds 10 significant bytes; the rest of its storage is padding with
      // no defined content and would make equal numbers look different.
      EXPECT_TRUE(std::memcmp(&x, &y, 10) == 0) << i;
    } else {
      EXPECT_EQ(a[i], b[i]) << i << " " << a[i].toString().toStdString();
    }
  }
}

// Writes one dataset in both packet formats and reads it back into a new one, comparing values,
// old values, row states and the delta with what was there before saving.
TEST(ClientDataSetFiles, XmlAndBinaryPacketsHoldEveryValueAndTheLog) {
  QTemporaryDir dir;
  TXCustomClientDataSet ds;
  ds.FieldDefs().Add("Testo", ftWideString, 60);
  ds.FieldDefs().Add("Numero", ftLargeint);
  ds.FieldDefs().Add("Importo", ftFMTBcd, 18).Precision = 4;
  ds.FieldDefs().Add("Data", ftDateTime);
  ds.FieldDefs().Add("Dati", ftBlob);
  ds.FieldDefs().Add("Flag", ftBoolean);
  ds.CreateDataSet();
  ds.FieldByName("Testo")->SetDisplayLabel("Testo libero");
  QByteArray blob;
  // Each byte value from 0 to 255 once, zero included: a blob treated as text would be cut or
  // altered.
  for (int i = 0; i < 256; ++i) blob.append(char(i));
  // Quotes, markup, the end mark of a CDATA section, line breaks, a control character and half a
  // surrogate pair, which is not valid Unicode text. A packet that does not encode them would be
  // unreadable or come back changed.
  const QString hostile = QString::fromUtf8("'; DROP TABLE x; -- <a b=\"c\">&amp;</a>]]>\r\n\t\x01 fine ") +
                          QChar(0xD800) + QString::fromUtf8(" 😀");
  // Log off for the four starting rows, so that the three operations below are the whole log.
  ds.SetLogChanges(false);
  ds.InsertRecord({"ordinario", qlonglong(1), XVariantFromFloat(1.5L),
                   XDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999)), blob, true});
  // The ends of the ranges: the lowest 64-bit integer and the largest long double here, the
  // smallest non-zero magnitude, with a minus sign, in the next row.
  ds.InsertRecord({hostile, qlonglong(LLONG_MIN), XVariantFromFloat(LDBL_MAX), XDateTime(QDate(1899, 12, 30)),
                   QByteArray(), false});
  ds.InsertRecord({QVariant(), QVariant(), XVariantFromFloat(-LDBL_TRUE_MIN), QVariant(), QVariant(), QVariant()});
  ds.InsertRecord({"da togliere", qlonglong(LLONG_MAX), XVariantFromFloat(0.1L), QVariant(), blob.left(3), true});
  ds.SetLogChanges(true);
  // The log: an edit, an insert, a delete.
  ds.Locate("Testo", "ordinario");
  ds.Edit();
  ds.FieldByName("Testo")->SetAsString(QString::fromUtf8("già 😀 cambiato"));
  ds.Post();
  ds.InsertRecord({"nuovo", qlonglong(7), XVariantFromFloat(-3.25L), XDateTime(QDate(2030, 1, 1)), blob, false});
  // This row was there before the log began, so its removal is kept as an entry with the old
  // values. AllRows still shows it through the status filter.
  ds.Locate("Testo", "da togliere");
  ds.Delete();
  // Set after the delete above, which it would have refused. It is part of what is saved: the copy
  // read from XML must refuse a delete as well.
  ds.SetOptionalParam("DISABLE_DELETES", true);
  const auto before = AllRows(ds);
  const auto delta = ds.GetDelta();
  // One edit, one insert, one delete.
  ASSERT_EQ(ds.ChangeCount(), 3);

  for (const char* name : {"pacchetto.xml", "pacchetto.cds"}) {
    SCOPED_TRACE(name);
    const QString file = dir.filePath(QString::fromLatin1(name));
    ds.SaveToFile(file);
    TXCustomClientDataSet back;
    back.LoadFromFile(file);
    EXPECT_EQ(back.FieldDefs().Count(), 6);
    EXPECT_EQ(back.FieldDefs()[2].Precision, 4);
    EXPECT_EQ(back.ChangeCount(), 3);
    const auto after = AllRows(back);
    ASSERT_EQ(after.size(), before.size());
    for (size_t r = 0; r < before.size(); ++r) ExpectSameValues(before[r], after[r]);
    const auto backDelta = back.GetDelta();
    ASSERT_EQ(backDelta.size(), delta.size());
    // The order of the entries is checked along with their kind, as both lists are read by
    // position.
    for (size_t i = 0; i < delta.size(); ++i) EXPECT_EQ(backDelta[i].UpdateStatus, delta[i].UpdateStatus);
    if (QString::fromLatin1(name).endsWith(".xml")) {
      EXPECT_EQ(back.FieldByName("Testo")->DisplayLabel(), "Testo libero");
      // The packet's parameters come back with it.
      back.First();
      try {
        back.Delete();
        ADD_FAILURE();
      } catch (const EDBClient& e) {
        EXPECT_STREQ(e.what(), "Cancellazione non consentita");
      }
      // And the log undoes as the original's does.
      EXPECT_TRUE(back.UndoLastChange(false));
      // UndoLastChange takes back one entry of the three that were loaded.
      EXPECT_EQ(back.ChangeCount(), 2);
    }
  }
  // A damaged packet is refused, in Italian, leaving the dataset as it was.
  const QString bad = dir.filePath("rotto.xml");
  QFile f(bad);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Well-formed XML with a value that is not a number in an integer field, so the refusal comes
  // from reading the value and not from the XML syntax.
  f.write(
      "<?xml version=\"1.0\"?><DATAPACKET Version=\"1\"><METADATA><FIELDS><FIELD Name=\"A\" Type=\"Integer\"/>"
      "</FIELDS></METADATA><ROWDATA><ROW><V T=\"i\">x</V></ROW></ROWDATA></DATAPACKET>");
  f.close();
  try {
    ds.LoadFromFile(bad);
    ADD_FAILURE();
  } catch (const EDBClient& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Pacchetto XML non valido")) << e.what();
  }
  EXPECT_EQ(ds.ChangeCount(), 3);
}

TEST(ClientDataSetFiles, FileNameIsReadAtOpenAndWrittenAtClose) {
  QTemporaryDir dir;
  const QString file = dir.filePath("dati.xml");
  {
    TXCustomClientDataSet ds;
    ds.SetFileName(file);
    ds.FieldDefs().Add("Codice", ftWideString, 10);
    ds.CreateDataSet();
    ds.InsertRecord({"A"});
    ds.InsertRecord({"B"});
    ds.FieldByName("Codice")->SetDisplayLabel("Codice cliente");
    // Close writes the file because a file name is set; nothing else in this block saves it.
    ds.Close();
  }
  ASSERT_TRUE(QFile::exists(file));
  TXCustomClientDataSet ds;
  ds.SetFileName(file);
  ds.Open();
  EXPECT_EQ(ds.RecordCount(), 2);
  // The field properties come with the packet, as with LoadFromFile.
  EXPECT_EQ(ds.FieldByName("Codice")->DisplayLabel(), "Codice cliente");
  // The log is part of the file: the two inserts made before the close are still pending changes
  // after the open. Once merged and written again, they are plain rows.
  EXPECT_EQ(ds.ChangeCount(), 2);
  ds.MergeChangeLog();
  ds.Close();
  ds.Open();
  EXPECT_EQ(ds.ChangeCount(), 0);

  // The blob stream reads and writes a field.
  TXCustomClientDataSet blobs;
  blobs.FieldDefs().Add("Nota", ftWideMemo);
  blobs.CreateDataSet();
  blobs.Append();
  {
    // The inner block ends the stream's life before the Post, so by then the stream has finished
    // with the field.
    auto s = blobs.CreateBlobStream(blobs.FieldByName("Nota"), QIODevice::WriteOnly);
    s->write(QString::fromUtf8("perché 😀").toUtf8());
  }
  blobs.Post();
  auto r = blobs.CreateBlobStream(blobs.FieldByName("Nota"), QIODevice::ReadOnly);
  EXPECT_EQ(QString::fromUtf8(r->readAll()), QString::fromUtf8("perché 😀"));
  // After the Post the dataset is no longer in an editing state, and a stream for writing is
  // refused.
  EXPECT_THROW(blobs.CreateBlobStream(blobs.FieldByName("Nota"), QIODevice::WriteOnly), EDBClient);
}

// Rows of a packet added to those held, the record of another cursor, the
// current record's stored values, the engine's checks switched off.
TEST(ClientDataSetFiles, AppendDataGotoCurrentAndConstraints) {
  // Creates one row for each code, with Qta counting from 1, and merges the log, so the rows look
  // as if read from a source.
  auto make = [](TXCustomClientDataSet& ds, std::initializer_list<const char*> codes) {
    ds.FieldDefs().Add("Codice", ftWideString, 10);
    ds.FieldDefs().Add("Qta", ftInteger);
    ds.CreateDataSet();
    int n = 0;
    for (const char* c : codes) {
      ds.Append();
      ds.FieldByName("Codice")->SetAsString(QString::fromLatin1(c));
      ds.FieldByName("Qta")->SetAsInteger(++n);
      ds.Post();
    }
    ds.MergeChangeLog();
  };
  auto packetOf = [](TXCustomClientDataSet& ds, TDataPacketFormat format) {
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    ds.SaveToStream(&b, format);
    return b.data();
  };
  TXCustomClientDataSet more;
  make(more, {"C", "D"});
  for (TDataPacketFormat format : {dfBinary, dfXML}) {
    TXCustomClientDataSet ds;
    make(ds, {"A", "B"});
    ds.Last();
    // The second argument says whether this was the last packet: true here gives ProviderEOF,
    // false further down leaves it unset. The appended rows are data, not changes, hence the count
    // of 0.
    ds.AppendData(packetOf(more, format), true);
    EXPECT_EQ(ds.RecordCount(), 4);
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_TRUE(ds.ProviderEOF());
    EXPECT_EQ(ds.FieldByName("Codice")->AsString(), "B");  // stays on its row
    // Empty, the cursor goes to the first row.
    TXCustomClientDataSet empty;
    make(empty, {});
    empty.AppendData(packetOf(more, format), false);
    EXPECT_FALSE(empty.ProviderEOF());
    EXPECT_EQ(empty.FieldByName("Codice")->AsString(), "C");
    // Closed, the packet becomes the data.
    TXCustomClientDataSet closed;
    closed.AppendData(packetOf(more, format), true);
    EXPECT_TRUE(closed.Active());
    EXPECT_EQ(closed.RecordCount(), 2);
  }
  TXCustomClientDataSet other;
  other.FieldDefs().Add("Nome", ftWideString, 10);
  other.CreateDataSet();
  TXCustomClientDataSet ds;
  make(ds, {"A", "B"});
  // The packet's fields differ from those of the dataset, so it is refused and the two rows stay
  // as they are.
  EXPECT_THROW(ds.AppendData(packetOf(other, dfBinary), true), EDBClient);
  EXPECT_EQ(ds.RecordCount(), 2);

  // A clone's current record; a dataset with other rows is refused.
  TXCustomClientDataSet clone;
  // The clone works on the same rows as `ds` with a cursor of its own, so its current record also
  // exists in `ds`. `other` has rows of its own, and going to its record is refused.
  clone.CloneCursor(&ds, true);
  ASSERT_TRUE(clone.Locate("Codice", "B"));
  ds.First();
  ds.GotoCurrent(&clone);
  EXPECT_EQ(ds.FieldByName("Codice")->AsString(), "B");
  EXPECT_THROW(ds.GotoCurrent(&other), EDBClient);
  std::vector<QVariant> values;
  ds.Edit();
  ds.FieldByName("Qta")->SetAsInteger(40);
  ASSERT_TRUE(ds.GetCurrentRecord(values));
  EXPECT_EQ(values[1].toInt(), 2);  // the stored row, not the edit
  ds.Cancel();
  // `other` has no rows, so there is no current record and the call answers false instead of
  // throwing.
  EXPECT_FALSE(other.GetCurrentRecord(values));

  // Required fields are not checked while constraints are off (nested).
  ds.FieldByName("Qta")->SetRequired(true);
  // The calls are counted: two disables need two enables. After the first enable the checks are
  // still off, which lets E be saved without its required Qta; after the second, F is refused for
  // the same lack.
  ds.DisableConstraints();
  ds.DisableConstraints();
  ds.EnableConstraints();
  EXPECT_TRUE(ds.ConstraintsDisabled());
  ds.Append();
  ds.FieldByName("Codice")->SetAsString("E");
  ds.Post();
  ds.EnableConstraints();
  EXPECT_FALSE(ds.ConstraintsDisabled());
  ds.EnableConstraints();  // one more does nothing
  EXPECT_FALSE(ds.ConstraintsDisabled());
  ds.Append();
  ds.FieldByName("Codice")->SetAsString("F");
  EXPECT_THROW(ds.Post(), EDBClient);
  ds.Cancel();
}

// A packet whose values do not fit its own fields is refused whole: the
// dataset keeps what it held.
TEST(ClientDataSetFiles, PacketsWithValuesOutsideTheirFieldsAreRefusedWithNothingLoaded) {
  // With `saved` false the row stays in the log as inserted. The length of a text matters for such
  // a row, while a saved row may hold a longer one.
  auto make = [](TXCustomClientDataSet& ds, bool saved = true) {
    ds.FieldDefs().Add("Codice", ftWideString, 4);
    ds.FieldDefs().Add("Qta", ftInteger);
    ds.FieldDefs().Add("Importo", ftFloat);
    ds.CreateDataSet();
    ds.InsertRecord({"AB", 5, XVariantFromFloat(10.5L)});
    if (saved) ds.MergeChangeLog();
  };
  auto packet = [](TXCustomClientDataSet& ds, TDataPacketFormat format) {
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    ds.SaveToStream(&b, format);
    return b.data();
  };
  // Values put in the store as they are, past the field rules.
  auto withValues = [&](std::vector<QVariant> values, TDataPacketFormat format, bool saved = true) {
    // SetRecordValues writes past the checks of the fields, which is how a packet correct in form
    // comes to hold values that its own fields do not admit.
    TXCustomClientDataSet ds;
    make(ds, saved);
    ds.SetRecordValues(ds.GetBookmark(), values);
    return packet(ds, format);
  };
  auto modifiedWithoutOriginals = [&] {
    TXCustomClientDataSet ds;
    make(ds);
    ds.Edit();
    ds.FieldByName("Qta")->SetAsInteger(6);
    ds.Post();
    QString xml = QString::fromUtf8(packet(ds, dfXML));
    // A modified row carries its old values in this element. Taking it out leaves a row marked as
    // modified with nothing to compare against. The greedy pattern is enough as the packet has one
    // such row.
    xml.remove(QRegularExpression("<ORIGINAL>.*</ORIGINAL>", QRegularExpression::DotMatchesEverythingOption));
    return xml.toUtf8();
  };
  auto badDecimal = [&] {
    TXCustomClientDataSet ds;
    make(ds);
    QByteArray bytes = packet(ds, dfBinary);
    char text[64];
    // The binary packet holds this amount as hexadecimal text, so the same text is made here to
    // find its place in the bytes.
    const auto r = std::to_chars(text, text + sizeof text, 10.5L, std::chars_format::hex);
    const QByteArray hex(text, int(r.ptr - text));
    const qsizetype at = bytes.indexOf(hex);
    EXPECT_GE(at, 0);
    // Replaced by as many characters as it had: the lengths in the stream stay right, and the
    // failure comes from the number itself.
    bytes.replace(at, hex.size(), QByteArray(hex.size(), 'z'));
    return bytes;
  };
  struct Case {
    const char* what;
    std::function<QByteArray()> bytes;
    QString message;
  };
  const std::vector<Case> cases{
      {"a text in an integer (XML)",
       [&] {
         return withValues({"AB", "cinque", XVariantFromFloat(1)}, dfXML);
       },
       "Pacchetto XML non valido: valore \"cinque\" per il campo \"Qta\""},
      {"a code too long to insert (XML)",
       [&] {
         // The same ten characters are accepted further down in a saved row; here `false` makes
         // the row an insert, which would have to be written to a column of four.
         return withValues({"ABCDEFGHIJ", 5, XVariantFromFloat(1)}, dfXML, false);
       },
       "Pacchetto XML non valido: valore \"ABCDEFGHIJ\" per il campo \"Codice\""},
      {"a text in an amount (XML)",
       [&] {
         return withValues({"AB", 5, "dieci"}, dfXML);
       },
       "Pacchetto XML non valido: valore \"dieci\" per il campo \"Importo\""},
      {"a modified row without originals (XML)", modifiedWithoutOriginals,
       "Pacchetto XML non valido: riga \"modified\" senza i valori originali"},
      {"a text in an integer (binary)",
       [&] {
         return withValues({"AB", "cinque", XVariantFromFloat(1)}, dfBinary);
       },
       "Flusso dati danneggiato"},
      {"a code too long to insert (binary)",
       [&] {
         return withValues({"ABCDEFGHIJ", 5, XVariantFromFloat(1)}, dfBinary, false);
       },
       "Flusso dati danneggiato"},
      {"a decimal that does not parse (binary)", badDecimal, "Flusso dati danneggiato"},
  };
  for (const Case& c : cases) {
    // Different fields from those of the packets, and one row: a load that replaced the structure
    // or the rows before failing would be visible at once.
    TXCustomClientDataSet target;
    target.FieldDefs().Add("Nome", ftWideString, 10);
    target.CreateDataSet();
    target.InsertRecord({"tenuto"});
    const QByteArray bytes = c.bytes();
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    try {
      target.LoadFromStream(&in);
      ADD_FAILURE() << c.what;
    } catch (const EDBClient& e) {
      // The XML messages about values name the value and the field, the binary ones say just that
      // the stream is damaged. The text is compared in full.
      EXPECT_EQ(QString::fromUtf8(e.what()), c.message) << c.what;
    }
    ASSERT_TRUE(target.Active()) << c.what;
    EXPECT_EQ(target.RecordCount(), 1) << c.what;
    EXPECT_EQ(target.FieldByName("Nome")->AsString(), "tenuto") << c.what;
  }
  // Nulls fit every field; the values of the right kinds load. A saved row
  // keeps a text longer than its field as the database gave it (SQLite
  // does not hold a column to its size): a save writes nothing of it.
  for (TDataPacketFormat format : {dfXML, dfBinary}) {
    TXCustomClientDataSet target;
    const QByteArray bytes = withValues({QVariant(), QVariant(), QVariant()}, format);
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    target.LoadFromStream(&in);
    EXPECT_TRUE(target.FieldByName("Qta")->IsNull());
    QBuffer read;
    read.setData(withValues({"ABCDEFGHIJ", 5, XVariantFromFloat(1)}, format));
    read.open(QIODevice::ReadOnly);
    // A load replaces what the dataset held, so one target can be used for the three packets in
    // turn.
    target.LoadFromStream(&read);
    EXPECT_EQ(target.FieldByName("Codice")->AsString(), "ABCDEFGHIJ");
    // The long text comes in as stored data and does not count as a change.
    EXPECT_EQ(target.ChangeCount(), 0);
    TXCustomClientDataSet good;
    make(good);
    QBuffer again;
    again.setData(packet(good, format));
    again.open(QIODevice::ReadOnly);
    target.LoadFromStream(&again);
    EXPECT_EQ(target.FieldByName("Qta")->AsInteger(), 5);
  }
}

// A save that cannot be made leaves the file it would replace as it was.
TEST(ClientDataSetFiles, AFailedSaveLeavesThePreviousFileByteForByte) {
  QTemporaryDir dir;
  for (const char* name : {"dati.xml", "dati.cds"}) {
    const QString file = dir.filePath(QString::fromLatin1(name));
    {
      TXCustomClientDataSet ds;
      ds.SetFileName(file);
      ds.FieldDefs().Add("Codice", ftWideString, 10);
      ds.CreateDataSet();
      ds.InsertRecord({"A"});
      ds.Close();
    }
    // Reads the file anew at each call, so the comparisons are made on what is on disk.
    auto contents = [&] {
      QFile f(file);
      EXPECT_TRUE(f.open(QIODevice::ReadOnly));
      return f.readAll();
    };
    const QByteArray before = contents();
    ASSERT_FALSE(before.isEmpty());
    // A closed dataset has nothing to write.
    TXCustomClientDataSet closed;
    closed.FieldDefs().Add("Codice", ftWideString, 10);
    EXPECT_THROW(closed.SaveToFile(file), EDBClient);
    EXPECT_EQ(contents(), before) << name;
    // A write that fails half way (a value no stream can hold).
    TXCustomClientDataSet ds;
    ds.SetFileName(file);
    ds.Open();
    // The dataset is open and the value is found unwritable while the packet is being written, so
    // the failure comes in the middle of the save and not before it.
    ds.SetRecordValues(ds.GetBookmark(), {QVariant::fromValue(Opaque{})});
    EXPECT_THROW(ds.SaveToFile(file), EDBClient);
    EXPECT_EQ(contents(), before) << name;
    // At close as well: the old packet stays whole.
    EXPECT_THROW(ds.Close(), EDBClient);
    EXPECT_EQ(contents(), before) << name;
    // One file in the folder: the failed saves have left no partial copy beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << name;
    ds.SetRecordValues(ds.GetBookmark(), {"B"});
    ds.Close();
    EXPECT_NE(contents(), before) << name;
    // The folder is emptied and made again for the second format; otherwise the count of files
    // above would find the first format's file as well.
    dir.remove();
    QDir().mkpath(dir.path());
  }
}

// ---------------------------------------------------------------------------
// Options and reconcile without a provider

TEST(ClientDataSetOptions, RefusalsAndReconcileKeepExactlyTheFailedRows) {
  TXCustomClientDataSet ds;
  ds.FieldDefs().Add("Codice", ftWideString, 10);
  ds.CreateDataSet();
  std::vector<TBookmark> ids;
  for (const char* c : {"A", "B", "C", "D", "E"}) {
    ds.InsertRecord({QString::fromLatin1(c)});
    // The ids are kept in the order A to E, so index 1 is B and index 3 is D in the reconcile
    // below.
    ids.push_back(ds.GetBookmark());
  }
  struct Refusal {
    const char* param;
    std::function<void()> act;
    const char* message;
  };
  const std::vector<Refusal> refusals{{"DISABLE_DELETES", [&] { ds.Delete(); }, "Cancellazione non consentita"},
                                      {"DISABLE_EDITS", [&] { ds.Edit(); }, "Modifica non consentita"},
                                      {"DISABLE_INSERTS", [&] { ds.Append(); }, "Inserimento non consentito"}};
  // The option is set, the operation tried, then the option cleared with an empty value so that it
  // does not disturb the next case. The dataset must still have its five rows afterwards.
  for (const Refusal& r : refusals) {
    ds.SetOptionalParam(r.param, true);
    try {
      r.act();
      ADD_FAILURE() << r.param;
    } catch (const EDBClient& e) {
      EXPECT_STREQ(e.what(), r.message);
    }
    ds.SetOptionalParam(r.param, QVariant());
  }
  EXPECT_EQ(ds.RecordCount(), 5);

  // B and D failed; the handler sees them on the reconcile dataset and
  // gives up D's change.
  QStringList seen;
  // Called once for each failed row, with the dataset standing on it. The reconcile dataset exists
  // while the handler runs and is gone afterwards; it holds the failed rows alone.
  ds.OnReconcileErrorClient = [&](TXCustomClientDataSet* d, const TXUpdateError& e, TXReconcileAnswer& action) {
    TXCustomClientDataSet* failed = d->ReconcileDataSet();
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->RecordCount(), 2);
    seen << d->FieldByName("Codice")->AsString() + ":" + e.Message;
    // Cancelling the change of an inserted row removes the row. For B the action is left as it
    // came, which keeps the change and its error.
    if (d->FieldByName("Codice")->AsString() == "D") action = rxCancel;
  };
  // First the ids that were written, then the failures with their messages. The result is false
  // because B's change is still open.
  const bool done = ds.Reconcile({ids[0], ids[2], ids[4]},
                                 {{ids[1], usInserted, "chiave doppia", {}}, {ids[3], usInserted, "troppo lungo", {}}});
  EXPECT_FALSE(done);
  EXPECT_EQ(seen, (QStringList{"B:chiave doppia", "D:troppo lungo"}));
  EXPECT_EQ(ds.ReconcileDataSet(), nullptr);
  EXPECT_EQ(ds.ChangeCount(), 1);
  EXPECT_EQ(ds.RecordError(ids[1]), "chiave doppia");
  EXPECT_EQ(ds.RecordError(ids[0]), "");
  // Five rows less D, whose insert was given up. A, C and E stay as settled rows, and B is the one
  // entry left in the log.
  EXPECT_EQ(ds.RecordCount(), 4);
  const auto left = ds.GetDelta();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].RecordId, ids[1]);
}

// ---------------------------------------------------------------------------
// With a provider

const char* kGruppiDef =
    "_VERSIONE_=1\n"
    "Gruppo=0|4|0|1|1|1|||0|0|0|1|1|||||Gruppo\n"
    "Descrizione=0|30|0|1|1|0|||0|0|0|0|0|||||Descrizione gruppo\n"
    "KEY.1=U;Gruppo\n";

// Gives the tests a table of 95 groups on a real database and a connection through which client
// datasets read and write it.
class ClientDataSetPacketsTest : public tavotest::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // A backend that is not available skips its tests; the connection then stays null, and
    // TearDown can still reset it.
    if (!db) GTEST_SKIP();
    const QString diz = db->folder + QStringLiteral("/diz/");
    QDir().mkpath(diz);
    QFile f(diz + "Gruppi.deft");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kGruppiDef);
    f.close();
    conn = tavotest::OpenCompany(*db);
    conn->SetDatabaseName(QStringLiteral("GlobalDatabase"));
    conn->SetPathDizionario(diz);
    TXTabellaDef def;
    ASSERT_TRUE(def.Apri(diz + "Gruppi.deft", QString()));
    for (const QString& sql : SchemaTableDDL(def, "Gruppi", conn->TipoDataBase())) conn->ExecSQL(sql);
    QStringList values;
    // Keys P001 to P095. The number is not a multiple of ten, so reading by tens ends with a
    // packet of 5.
    for (int i = 1; i <= 95; ++i) values << QStringLiteral("('P%1', 'Gruppo %1')").arg(i, 3, 10, QLatin1Char('0'));
    conn->ExecSQL("INSERT INTO Gruppi (Gruppo, Descrizione) VALUES " + values.join(", "));
  }
  void TearDown() override {
    // The connection is closed before the base class takes the database away.
    conn.reset();
    DatabaseTest::TearDown();
  }
  // Leaves the dataset closed, so a test can still set packet size and options. The order by key
  // makes the content of each packet predictable.
  void bind(TXClientDataSet& cds) {
    cds.SetName("cdsGruppi");
    cds.SetDBConnection(conn.get());
    cds.SetCommandText("SELECT Gruppo, Descrizione FROM Gruppi ORDER BY Gruppo");
  }
  QVariant scalar(const QString& sql) { return conn->ScalarValue(sql); }
  std::unique_ptr<TXDatabase> conn;
};

TEST_P(ClientDataSetPacketsTest, PacketsOfTenAsTheCursorMovesAndTheStructureAlone) {
  TXClientDataSet cds;
  bind(cds);
  cds.SetPacketRecords(10);
  std::vector<qlonglong> packets;
  // Receives the number of rows of each packet, which makes the separate reads visible.
  cds.AfterGetRecords = [&](TDataSet*, QVariant& rows) { packets.push_back(rows.toLongLong()); };
  cds.Open();
  EXPECT_EQ(cds.RecordCount(), 10);
  EXPECT_FALSE(cds.ProviderEOF());
  int walked = 0;
  // Moving past the last row held asks for the next packet. Eof is reached when there are no more:
  // nine packets of 10 and one of 5.
  for (cds.First(); !cds.Eof(); cds.Next()) ++walked;
  EXPECT_EQ(walked, 95);
  EXPECT_EQ(cds.RecordCount(), 95);
  EXPECT_TRUE(cds.ProviderEOF());
  EXPECT_EQ(packets, (std::vector<qlonglong>{10, 10, 10, 10, 10, 10, 10, 10, 10, 5}));
  // Other statements run on the connection while a read waits for its next packet.
  TXClientDataSet other;
  bind(other);
  other.SetPacketRecords(10);
  other.Open();
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Gruppi").toInt(), 95);
  EXPECT_EQ(other.GetNextPacket(), 10);
  EXPECT_EQ(other.RecordCount(), 20);
  // P090 is the last row of the ninth packet, yet 95 rows are held afterwards: a search reads the
  // rest of the data and does not stop at the packet that has the match.
  EXPECT_TRUE(other.Locate("Gruppo", "P090"));
  EXPECT_EQ(other.RecordCount(), 95);
  other.Close();
  other.Open();
  EXPECT_EQ(other.RecordCount(), 10);
  // Closing gives the provider's read up, unless the packet says otherwise.
  other.Close();
  EXPECT_FALSE(other.IDataSet()->Active());
  // With poNoReset the close leaves the provider's dataset open. The next open must all the same
  // begin from P001 and not go on from where the earlier read stopped.
  other.SetOptions(other.Options() | poNoReset);
  other.Open();
  other.Close();
  EXPECT_TRUE(other.IDataSet()->Active());
  other.Open();
  EXPECT_EQ(other.FieldByName("Gruppo")->AsString(), "P001");
  EXPECT_EQ(other.RecordCount(), 10);

  TXClientDataSet structure;
  bind(structure);
  // A packet size of 0 brings the fields and no rows, although the table has 95.
  structure.SetPacketRecords(0);
  structure.Open();
  EXPECT_EQ(structure.FieldCount(), 2);
  EXPECT_NE(structure.FindField("Descrizione"), nullptr);
  EXPECT_TRUE(structure.IsEmpty());
  EXPECT_EQ(structure.RecordCount(), 0);
}

// Saves changes to a file without applying them, applies them from a second dataset, and then
// provokes key clashes to see which rows are kept back.
TEST_P(ClientDataSetPacketsTest, AFileOfChangesAppliesAsTheOriginalWouldAndFailuresReconcile) {
  QTemporaryDir dir;
  const QString file = dir.filePath("gruppi.xml");
  std::vector<std::vector<QVariant>> expected;
  {
    TXClientDataSet cds;
    bind(cds);
    cds.Open();
    ASSERT_TRUE(cds.Locate("Gruppo", "P001"));
    cds.Edit();
    // Apostrophe, accent, emoji and markup pass through the XML file and through the statement
    // that updates the row.
    cds.FieldByName("Descrizione")->SetAsString(QString::fromUtf8("l'àncora 😀 <x>&"));
    cds.Post();
    ASSERT_TRUE(cds.Locate("Gruppo", "P002"));
    cds.Delete();
    cds.Append();
    cds.FieldByName("Gruppo")->SetAsString("Q1");
    cds.FieldByName("Descrizione")->SetAsString("'; DELETE FROM Gruppi; --");
    cds.Post();
    // Taken before saving: the rows as the user sees them, with P001 changed, P002 gone and Q1
    // added. The table has to look the same after the apply.
    for (cds.First(); !cds.Eof(); cds.Next())
      expected.push_back({cds.FieldByName("Gruppo")->Value(), cds.FieldByName("Descrizione")->Value()});
    cds.SaveToFile(file);
  }
  TXClientDataSet loaded;
  bind(loaded);
  // The dataset was not opened before: rows, fields and log come from the file, while the
  // connection set by bind is used for the apply.
  loaded.LoadFromFile(file);
  EXPECT_EQ(loaded.ChangeCount(), 3);
  EXPECT_EQ(loaded.ApplyUpdates(0), 0);
  EXPECT_EQ(loaded.ChangeCount(), 0);
  TXClientDataSet check;
  bind(check);
  check.Open();
  std::vector<std::vector<QVariant>> written;
  for (check.First(); !check.Eof(); check.Next())
    written.push_back({check.FieldByName("Gruppo")->Value(), check.FieldByName("Descrizione")->Value()});
  // The appended row sits where the dataset put it, whereas the query returns rows by key; sorting
  // by the first column makes the two lists comparable.
  std::sort(expected.begin(), expected.end(),
            [](const auto& a, const auto& b) { return a[0].toString() < b[0].toString(); });
  EXPECT_EQ(written, expected);

  // Two of four inserts clash with existing keys: exactly those stay, with their errors.
  std::vector<std::pair<TBookmark, bool>> rows;
  // P003 and P004 are among the rows of SetUp and violate the unique key; R1 and R2 are new. The
  // flag kept with each bookmark says which outcome to expect.
  for (const char* code : {"R1", "P003", "R2", "P004"}) {
    check.Append();
    check.FieldByName("Gruppo")->SetAsString(QString::fromLatin1(code));
    check.FieldByName("Descrizione")->SetAsString("nuovo");
    check.Post();
    rows.emplace_back(check.GetBookmark(), code[0] == 'P');
  }
  // The handler finds each failed row on the reconcile dataset, with its error.
  QStringList reconciled;
  check.OnReconcileError = [&](TXDataSet* ds, const EUpdateError& e, TUpdateKind kind, TReconcileAction& action) {
    EXPECT_EQ(kind, ukInsert);
    TXCustomClientDataSet* failed = ds->ReconcileDataSet();
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->RecordCount(), 2);
    // The reconcile dataset has the fields of the row plus ERROR_MESSAGE and UPDATE_STATUS, so the
    // failed row is found by its key and the error read from its columns.
    ASSERT_TRUE(failed->Locate("Gruppo", ds->FieldByName("Gruppo")->AsString()));
    EXPECT_EQ(failed->FieldByName("ERROR_MESSAGE")->AsString(), e.Message());
    EXPECT_EQ(failed->FieldByName("UPDATE_STATUS")->AsInteger(), int(usInserted));
    EXPECT_FALSE(e.Message().isEmpty());
    reconciled << ds->FieldByName("Gruppo")->AsString();
    // Skipping leaves the change and its error in the log, so the row can be corrected and saved
    // later.
    action = raSkip;
  };
  // With -1 there is no limit to the errors: after P003 has failed, R2 is still written. The
  // result is the number of failures.
  EXPECT_EQ(check.ApplyUpdates(-1), 2);
  EXPECT_EQ(reconciled, (QStringList{"P003", "P004"}));
  EXPECT_EQ(check.ReconcileDataSet(), nullptr);
  EXPECT_EQ(check.ChangeCount(), 2);
  for (const auto& [id, fails] : rows) {
    check.GotoBookmark(id);
    EXPECT_EQ(check.UpdateStatus(), fails ? usInserted : usUnmodified);
    EXPECT_EQ(check.RecordError(id).isEmpty(), !fails);
  }
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Gruppi WHERE Gruppo IN ('R1', 'R2')").toInt(), 2);
}

// Nested rows in a blob column of a real table: saved with their master,
// they are settled in the store and in the packet the table holds.
TEST_P(ClientDataSetPacketsTest, NestedRowsSavedWithTheirMasterStaySaved) {
  // The column type for binary data has a different name on the two backends.
  const bool pg = conn->TipoDataBase() == tdbPostgreSQL;
  conn->ExecSQL(QStringLiteral("CREATE TABLE Ordini (Codice VARCHAR(10) PRIMARY KEY, Righe %1, "
                               "Nota VARCHAR(10) DEFAULT 'nessuna')")
                    .arg(pg ? QStringLiteral("BYTEA") : QStringLiteral("BLOB")));
  conn->ExecSQL("INSERT INTO Ordini (Codice) VALUES ('A')");
  // The fields are added before the open so that Righe becomes a nested dataset field. Nota is
  // read by the query but gets no field here, which matters for the insert at the end.
  auto openMaster = [&](TXClientDataSet& cds, TXCustomClientDataSet& nested) {
    cds.SetName("cdsOrdini");
    cds.SetDBConnection(conn.get());
    cds.SetCommandText("SELECT Codice, Righe, Nota FROM Ordini ORDER BY Codice");
    cds.AddField<TXStringField>("Codice");
    auto* rows = cds.AddField<TXDataSetField>("Righe");
    cds.Open();
    nested.FieldDefs().Add("Riga", ftInteger);
    nested.FieldDefs().Add("Testo", ftWideString, 20);
    nested.SetDataSetField(rows);
    nested.Open();
  };
  TXClientDataSet cds;
  TXCustomClientDataSet nested;
  openMaster(cds, nested);
  nested.InsertRecord({1, "prima"});
  nested.InsertRecord({2, "seconda"});
  nested.First();
  // Edits a row whose insert has not been saved yet; what is written must be the row in its latest
  // form, "prima riga".
  nested.Edit();
  nested.FieldByName("Testo")->SetAsString("prima riga");
  nested.Post();
  ASSERT_EQ(cds.ApplyUpdates(0), 0);
  EXPECT_EQ(cds.ChangeCount(), 0);
  EXPECT_EQ(nested.ChangeCount(), 0);
  // Nothing left to give up: the saved rows stay, and the next save keeps them.
  nested.CancelUpdates();
  ASSERT_EQ(nested.RecordCount(), 2);
  nested.Last();
  nested.Edit();
  nested.FieldByName("Testo")->SetAsString("seconda riga");
  nested.Post();
  // The second save writes the column again with both rows, the changed one and the one left
  // alone.
  ASSERT_EQ(cds.ApplyUpdates(0), 0);

  TXClientDataSet again;
  TXCustomClientDataSet againNested;
  openMaster(again, againNested);
  // Read from the table by new datasets: the packet in the column holds the two rows and no
  // pending changes, so cancelling again has nothing to remove.
  ASSERT_EQ(againNested.RecordCount(), 2);
  EXPECT_EQ(againNested.ChangeCount(), 0);
  againNested.CancelUpdates();
  ASSERT_EQ(againNested.RecordCount(), 2);
  QStringList texts;
  for (againNested.First(); !againNested.Eof(); againNested.Next())
    texts << againNested.FieldByName("Testo")->AsString();
  EXPECT_EQ(texts, (QStringList{"prima riga", "seconda riga"}));
  // An insert leaves the columns it has no value for to the table's defaults.
  again.Append();
  again.FieldByName("Codice")->SetAsString("B");
  again.Post();
  ASSERT_EQ(again.ApplyUpdates(0), 0);
  // The default shows up because the insert does not name Nota. Had it been sent as null, the
  // column would be null instead of "nessuna".
  EXPECT_EQ(scalar("SELECT Nota FROM Ordini WHERE Codice = 'B'").toString(), "nessuna");
}

// Creates the TEST_P cases above for the backends; the plain TEST cases of this file run once and
// need no database.
TAVO_INSTANTIATE_BACKENDS(ClientDataSetPacketsTest);

}  // namespace
