// One million roundings of amounts at 2 decimals: the decimal-text rounding
// of the business rules against a plain roundl on the scaled value, and the
// standard library's 18-digit writing alone (what the exact integer writing
// of XDecimalText saves).
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <random>
#include <vector>

#include "erp/base/Amounts.h"

namespace {

// Length of the value list and also the items counted per iteration, so the reported rate is one
// of single calls; both uses must stay equal.
constexpr int kCalls = 1000000;

// The list is built on the first call and then shared. The fixed seed gives each benchmark the
// same values, and callers fetch it before their timing loop so that building it is not measured.
const std::vector<long double>& amounts() {
  static const std::vector<long double> values = [] {
    std::mt19937_64 random(42);
    // Thousandths: 12345 becomes 12.345 and, after the factor, 15.0609, which still has digits to
    // round away at 2 decimals.
    std::uniform_int_distribution<long long> millis(-100000000, 100000000);
    std::vector<long double> v(kCalls);
    for (long double& x : v) x = static_cast<long double>(millis(random)) / 1000 * 1.22L;  // computed amounts
    return v;
  }();
  return values;
}

void BM_ArrotondaValore(benchmark::State& state) {
  const auto& values = amounts();
  for (auto _ : state) {
    long double total = 0;
    for (long double x : values) total += ArrotondaValore(2, x);
    // Keeps the sum in use, so the compiler cannot drop the loop as dead code.
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_ArrotondaValore)->Unit(benchmark::kMillisecond);

void BM_PlainRoundl(benchmark::State& state) {
  const auto& values = amounts();
  for (auto _ : state) {
    long double total = 0;
    // 15.0609 becomes 1506.09, then 1506, then 15.06.
    for (long double x : values) total += roundl(x * 100) / 100;
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_PlainRoundl)->Unit(benchmark::kMillisecond);

void BM_ConfrontaValori(benchmark::State& state) {
  const auto& values = amounts();
  for (auto _ : state) {
    int sum = 0;
    for (long double x : values) sum += ConfrontaValori(2, x, 0);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_ConfrontaValori)->Unit(benchmark::kMillisecond);

void BM_StdToChars18Digits(benchmark::State& state) {
  const auto& values = amounts();
  char text[64];
  for (auto _ : state) {
    int sum = 0;
    // Precision 17 in scientific form is 17 digits after the point plus one before it, 18 in all.
    for (long double x : values)
      sum += static_cast<int>(std::to_chars(text, text + sizeof text, x, std::chars_format::scientific, 17).ptr - text);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_StdToChars18Digits)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
