#!/usr/bin/env bash
# What a cold build costs: a fresh clone of HEAD built in a temporary folder
# with ccache off, as a new user's `make test` builds it. Prints the CPU
# minutes (user + system, every compiler and linker counted) of the
# `programs` target alone and of the whole build, and the slowest units with
# their CPU seconds; exits 1 when a figure is over its budget below, or when
# the `programs` target built anything of the tests or the benchmarks.
#   scripts/build-cost.sh [jobs, 4]     (KEEP=1 keeps the temporary folder)
set -euo pipefail

# Budgets, on a quiet machine.
BUDGET_TOTAL_MIN=34     # the whole build: programs, tests, benchmarks
BUDGET_PROGRAMS_MIN=15  # what `make demo` and `make run` build
BUDGET_UNIT_SEC=60      # any one unit

JOBS=${1:-4}
src=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
head=$(git -C "$src" rev-parse HEAD)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/build-cost.XXXXXX")
if [ "${KEEP:-0}" = 1 ]; then echo "build-cost: folder $tmp"; else trap 'rm -rf "$tmp"' EXIT; fi

git clone -q "$src" "$tmp/src"
git -C "$tmp/src" checkout -q --detach "$head"
cd "$tmp/src"

export CCACHE_DISABLE=1
export TAVO_UNIT_TIMES=$tmp/units.log
: >"$TAVO_UNIT_TIMES"
make --no-print-directory configure BUILD=build \
  CMAKE_ARGS="-DTAVO_CCACHE=OFF -DCMAKE_CXX_COMPILER_LAUNCHER=$tmp/src/scripts/unit-time.sh"

# CPU seconds of one build step, from the shell's own accounting of its children.
cpu_of() {
  local t
  t=$( { TIMEFORMAT='%U %S'; time "$@" >>"$tmp/build.log" 2>&1; } 2>&1 ) || {
    tail -40 "$tmp/build.log" >&2
    echo "build-cost: the build failed" >&2
    exit 2
  }
  awk '{ printf "%.1f", $1 + $2 }' <<<"$t"
}

programs_s=$(cpu_of cmake --build build --target programs -j "$JOBS")
# Nothing of the tests or benchmarks may be built for the programs.
stray=$(awk 'NR > 1 && ($4 ~ /^(tests|bench)\//) { print $4 }' build/.ninja_log | awk 'NR <= 5')
rest_s=$(cpu_of cmake --build build -j "$JOBS")
total_s=$(awk -v a="$programs_s" -v b="$rest_s" 'BEGIN { printf "%.1f", a + b }')

fail=0
report() {  # label, seconds, budget in minutes
  local over
  over=$(awk -v s="$2" -v b="$3" 'BEGIN { print (s > b * 60) ? 1 : 0 }')
  printf '%-36s %6.1f CPU-min (budget %s)%s\n' "$1" "$(awk -v s="$2" 'BEGIN { print s / 60 }')" "$3" \
    "$([ "$over" = 1 ] && echo '  OVER BUDGET')"
  [ "$over" = 0 ] || fail=1
}
echo "build-cost: $head, $JOBS jobs, ccache off"
report "Target programs:" "$programs_s" "$BUDGET_PROGRAMS_MIN"
report "Whole build (programs included):" "$total_s" "$BUDGET_TOTAL_MIN"
if [ -n "$stray" ]; then
  echo "The programs target built files of the tests or benchmarks:"
  sed 's/^/  /' <<<"$stray"
  fail=1
fi
echo "The 15 slowest units (CPU seconds):"
sort -k1,1 -g -r <(awk '{ printf "%.1f %s\n", $1 + $2, $3 }' "$TAVO_UNIT_TIMES") | awk 'NR <= 15' |
  awk -v b="$BUDGET_UNIT_SEC" '{ printf "  %6.1f  %s%s\n", $1, $2, ($1 > b ? "  OVER BUDGET" : "") }'
slow=$(awk -v b="$BUDGET_UNIT_SEC" '$1 + $2 > b' "$TAVO_UNIT_TIMES" | wc -l)
[ "$slow" = 0 ] || fail=1
exit "$fail"
