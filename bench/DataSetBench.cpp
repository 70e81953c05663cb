// The in-memory dataset on 200,000 rows: build, sort on two fields, locate,
// filter, 10,000 edits and the delta; and a batch commit of 20,000 changes.
#include "framework/data/XDBClient.h"

#include <benchmark/benchmark.h>

namespace {

// Row count that Fill builds and that the locate benchmarks use as the modulus for their codes.
// Both sides need the same value, or the codes looked up would stop matching the codes stored.
constexpr int kRows = 200000;

// Clears the field definitions first, so it can rebuild any dataset it is given. The codes come
// from i * 7919 modulo 200,000; the two numbers share no factor, so each code from C000000 to
// C199999 occurs exactly once. Row 26 gives 205,894 and so C005894. The largest product, 199,999 *
// 7919, still fits an int.
void Fill(TXCustomClientDataSet& ds) {
  ds.FieldDefs().Clear();
  ds.FieldDefs().Add("Id", ftInteger);
  ds.FieldDefs().Add("Codice", ftWideString, 20);
  ds.FieldDefs().Add("Gruppo", ftInteger);
  ds.FieldDefs().Add("Importo", ftFloat);
  ds.FieldDefs().Add("Data", ftTimeStamp);
  ds.CreateDataSet();
  // The fields are looked up once, after CreateDataSet, so the loop does not pay for a search by
  // name on each row.
  TXField* id = ds.FieldByName("Id");
  TXField* code = ds.FieldByName("Codice");
  TXField* group = ds.FieldByName("Gruppo");
  TXField* amount = ds.FieldByName("Importo");
  TXField* date = ds.FieldByName("Data");
  const QDateTime start = XDateTime(QDate(2024, 1, 1));
  ds.DisableControls();
  for (int i = 0; i < kRows; ++i) {
    ds.Append();
    id->SetAsInteger(i);
    // Codes in a scrambled order, so that sorting has work to do.
    code->SetAsString(QStringLiteral("C%1").arg((i * 7919) % kRows, 6, 10, QLatin1Char('0')));
    group->SetAsInteger(i % 97);
    // Quarters from 0 to 249.75, which binary floating point holds exactly.
    amount->SetAsFloat(static_cast<long double>(i % 1000) / 4);
    date->SetAsDateTime(start.addDays(i % 365));
    ds.Post();
  }
  ds.EnableControls();
}

// Built on the first call, before the caller's timed loop, and kept until the process ends.
// Merging the change log turns the inserts into plain loaded rows. The benchmarks share this one
// object, so each must leave its index and filter cleared for the next.
TXCustomClientDataSet& Shared() {
  static TXCustomClientDataSet* ds = [] {
    auto* d = new TXCustomClientDataSet();
    Fill(*d);
    d->MergeChangeLog();
    return d;
  }();
  return *ds;
}

void BM_Build(benchmark::State& state) {
  for (auto _ : state) {
    // The dataset lives inside the iteration, so its destruction is timed along with the build.
    TXCustomClientDataSet ds;
    Fill(ds);
    benchmark::DoNotOptimize(ds.RecordCount());
  }
}
BENCHMARK(BM_Build)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SortTwoFields(benchmark::State& state) {
  TXCustomClientDataSet& ds = Shared();
  for (auto _ : state) {
    ds.SetIndexFieldNames("Gruppo;Codice");
    benchmark::DoNotOptimize(ds.RecNo());
    state.PauseTiming();
    // Back to the unsorted order outside the timing, so that the next iteration sorts again from
    // the same start.
    ds.SetIndexFieldNames("");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SortTwoFields)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LocateUnindexed(benchmark::State& state) {
  TXCustomClientDataSet& ds = Shared();
  ds.SetIndexFieldNames("");
  int k = 0;
  for (auto _ : state) {
    // Steps through scattered codes that all exist: k = 1 looks for C104729, k = 2 for 209,458 -
    // 200,000, so C009458. The fixed iteration count keeps the product within an int.
    const bool found = ds.Locate("Codice", QStringLiteral("C%1").arg((k++ * 104729) % kRows, 6, 10, QLatin1Char('0')));
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_LocateUnindexed)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_LocateIndexed(benchmark::State& state) {
  TXCustomClientDataSet& ds = Shared();
  // The index is set before the loop, so only the look-ups are timed.
  ds.SetIndexFieldNames("Codice");
  int k = 0;
  for (auto _ : state) {
    const bool found = ds.Locate("Codice", QStringLiteral("C%1").arg((k++ * 104729) % kRows, 6, 10, QLatin1Char('0')));
    benchmark::DoNotOptimize(found);
  }
  ds.SetIndexFieldNames("");
}
BENCHMARK(BM_LocateIndexed)->Unit(benchmark::kMicrosecond)->Iterations(1000);

void BM_Filter(benchmark::State& state) {
  TXCustomClientDataSet& ds = Shared();
  for (auto _ : state) {
    ds.SetFilter("( Gruppo = 5 ) AND ( Importo < 100 ) OR Codice = 'C0001*'");
    ds.SetFiltered(true);
    benchmark::DoNotOptimize(ds.RecordCount());
    state.PauseTiming();
    ds.SetFiltered(false);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Filter)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TenThousandEditsAndDelta(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    // A dataset of its own, since the edits would spoil the shared one. The merge below leaves
    // only the edits for the delta.
    TXCustomClientDataSet ds;
    Fill(ds);
    ds.MergeChangeLog();
    ds.SetIndexFieldNames("Gruppo;Codice");
    TXField* amount = ds.FieldByName("Importo");
    TXField* group = ds.FieldByName("Gruppo");
    state.ResumeTiming();
    ds.First();
    for (int i = 0; i < 10000; ++i) {
      ds.MoveBy(17);
      if (ds.Eof()) ds.First();
      ds.Edit();
      amount->SetAsFloat(amount->AsFloat() + 1);
      if (i % 10 == 0) group->SetAsInteger((group->AsInteger() + 1) % 97);  // moves the record
      ds.Post();
    }
    const auto delta = ds.GetDelta();
    benchmark::DoNotOptimize(delta.size());
    state.counters["changes"] = double(delta.size());
  }
}
BENCHMARK(BM_TenThousandEditsAndDelta)->Unit(benchmark::kMillisecond)->Iterations(1);

// A partly failed save: 20,000 inserted rows of which all but the last
// reached the database leave the change log in one batch.
void BM_CommitTwentyThousandDeltaRecords(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    TXCustomClientDataSet ds;
    ds.FieldDefs().Add("Id", ftInteger);
    ds.FieldDefs().Add("Codice", ftWideString, 20);
    ds.CreateDataSet();
    ds.DisableControls();
    for (int i = 0; i < 20000; ++i) ds.AppendRecord({i, QStringLiteral("C%1").arg(i)});
    ds.EnableControls();
    // One record id for each pending insert; dropping the last leaves 19,999 to commit.
    std::vector<TBookmark> applied;
    for (const TXDeltaRecord& d : ds.GetDelta()) applied.push_back(d.RecordId);
    applied.pop_back();  // the failed one stays
    state.ResumeTiming();
    ds.CommitDeltaRecords(applied);
    benchmark::DoNotOptimize(ds.ChangeCount());
    state.counters["left"] = double(ds.ChangeCount());
  }
}
BENCHMARK(BM_CommitTwentyThousandDeltaRecords)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
