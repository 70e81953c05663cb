#!/usr/bin/env bash
# What `make demo` and `make run` build, the `programs` target, compiles and
# links nothing of the tests or the benchmarks: read from the build tool's own
# list of the commands that build the target from nothing.
#   scripts/check-programs-target.sh <ninja> <build folder>
set -euo pipefail
ninja=$1
build=$2
commands=$("$ninja" -C "$build" -t commands programs)
total=$(grep -c . <<<"$commands" || true)
[ "$total" -gt 0 ] || { echo "no command builds the programs target" >&2; exit 1; }
# A compile or link whose source or output lies under tests/ or bench/.
stray=$(grep -E -- "(^| )(-c|-o) (\S*/)?(tests|bench)/" <<<"$commands" || true)
if [ -n "$stray" ]; then
  echo "The programs target builds files of the tests or benchmarks:" >&2
  grep -oE -- "(-c|-o) (\S*/)?(tests|bench)/\S+" <<<"$stray" | sort -u | head -20 >&2
  exit 1
fi
echo "programs target: $total commands, none of the tests or benchmarks"
