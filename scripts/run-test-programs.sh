#!/usr/bin/env bash
# Runs every test program of a build once whole: all its suites one after
# another in one process, as a developer runs ./build/tests/test_x. A fixture
# that leaves behind what it changed (a hook, a global, a module that outlives
# its case) fails here though each case passes alone under ctest.
#   scripts/run-test-programs.sh [build folder, build] [parallel programs, nproc]
# Beside a database server: run it under scripts/with-postgres.sh. Each
# program's output goes to a log of its own; a failing program's tail is shown.
set -euo pipefail
build=${1:-build}
jobs=${2:-$(nproc)}
logs=$(mktemp -d /tmp/tavo-whole.XXXXXX)
trap 'rm -rf "$logs"' EXIT
programs=()
for p in "$build"/tests/test_*; do
  [ -f "$p" ] && [ -x "$p" ] && programs+=("$p")
done
if [ ${#programs[@]} = 0 ]; then
  echo "run-test-programs: no test program under $build/tests" >&2
  exit 1
fi
export QT_QPA_PLATFORM=offscreen LOGS="$logs"
start=$(date +%s)
# The slowest programs first (the largest files are the slowest).
printf '%s\n' "${programs[@]}" | xargs -d '\n' ls -S | xargs -d '\n' -P "$jobs" -I{} sh -c '
  name=$(basename "$1")
  t0=$(date +%s)
  if "$1" --gtest_brief=1 >"$LOGS/$name.log" 2>&1; then
    echo "passed  $(( $(date +%s) - t0 )) s  $name"
  else
    echo "FAILED  $(( $(date +%s) - t0 )) s  $name" >"$LOGS/$name.failed"
    echo "FAILED  $(( $(date +%s) - t0 )) s  $name"
  fi' sh {}
failed=0
for f in "$logs"/*.failed; do
  [ -e "$f" ] || continue
  failed=$((failed + 1))
  name=$(basename "$f" .failed)
  echo
  echo "---- $name, run whole: the end of its output"
  tail -n 40 "$logs/$name.log"
done
echo "run-test-programs: ${#programs[@]} programs run whole in $(( $(date +%s) - start )) s, $failed failed"
[ "$failed" = 0 ]
