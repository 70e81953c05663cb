// The menu tree built from 20,000 menu lines (folders three levels deep) with
// an alias list of 500 entries: building must stay linear after the sort.
#include "framework/shell/MainMenuModel.h"

#include <benchmark/benchmark.h>

namespace {

TXMenuUserData MakeUser(int top) {
  TXMenuUserData user;
  for (int a = 10; a < 10 + top; ++a)
    for (int b = 10; b < 30; ++b) {
      user.Menu << QStringLiteral("%1%2;Cartella %1%2").arg(a).arg(b);
      for (int c = 10; c < 60; ++c) {
        const QString cmd = QStringLiteral("M%1%2%3").arg(a).arg(b).arg(c);
        user.Menu << QStringLiteral("%1%2%3;Voce %3;%4;M;Suggerimento").arg(a).arg(b).arg(c).arg(cmd);
        user.ScelteABL << cmd;
      }
    }
  for (int i = 0; i < 500; ++i) user.AliasMenu << QStringLiteral("ALIAS%1=MOD;Altra;NUOVO%1").arg(i);
  return user;
}

void BM_BuildMenu(benchmark::State& state) {
  const TXMenuUserData base = MakeUser(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TXMenuUserData user = base;
    TXMenu menu;
    menu.Initialize(user);
    benchmark::DoNotOptimize(menu.Items().Count());
  }
  state.SetItemsProcessed(state.iterations() * base.Menu.size());
}
BENCHMARK(BM_BuildMenu)->Arg(2)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
