#!/usr/bin/env bash
# Where the time of a test run goes, from ctest's own output (a saved log or
# standard input): the total of the per-test times and the slowest tests.
#   scripts/test-times.sh [log] [how many, 15]
# Exits 1 when the total passes the budget (TAVO_TEST_BUDGET seconds, 2,500 by
# default): the run is kept at about 1,500 s on a quiet 15-core machine, so a
# change that makes it far dearer is seen at once.
set -euo pipefail
log=${1:--}
top=${2:-15}
budget=${TAVO_TEST_BUDGET:-2500}
# ctest's result lines: "  12/1011 Test  #34: Suite.Case/SQLite ....   Passed    0.42 sec"
awk -v top="$top" -v budget="$budget" '
  / Test +#[0-9]+: / && $NF == "sec" {
    name = $0
    sub(/^.* Test +#[0-9]+: /, "", name)
    sub(/ .*$/, "", name)
    t = $(NF - 1) + 0
    n++; total += t; times[n] = t; names[n] = name
  }
  END {
    if (n == 0) { print "test-times: no test results in the output"; exit 0 }
    printf "Sum of the per-test times: %.1f sec over %d tests\n", total, n
    printf "The %d slowest tests:\n", (n < top ? n : top)
    for (k = 1; k <= top && k <= n; k++) {
      best = 0
      for (i = 1; i <= n; i++) if (!(i in shown) && (best == 0 || times[i] > times[best])) best = i
      shown[best] = 1
      printf "  %8.2f sec  %s\n", times[best], names[best]
    }
    if (total > budget) {
      printf "test-times: the per-test times add up to %.1f sec, over the budget of %d sec\n", total, budget
      exit 1
    }
  }' "$log"
