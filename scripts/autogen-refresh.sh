#!/usr/bin/env bash
# After a configure: a target whose moc settings changed (a source or header
# with Q_OBJECT added since its last moc run) gets its moc step run again.
# Ninja sees only the files the last run listed, so without this an existing
# build folder misses the meta-object code of a newly added class until its
# "timestamp" is removed by hand. A fresh build folder has nothing to do.
set -euo pipefail
build=${1:?build folder}
find "$build" -name AutogenInfo.json -path '*_autogen.dir/*' -print0 2>/dev/null |
while IFS= read -r -d '' info; do
  dir=$(dirname "$info")                 # .../CMakeFiles/<target>_autogen.dir
  target=$(basename "$dir" .dir)         # <target>_autogen
  stamp="$(dirname "$(dirname "$dir")")/$target/timestamp"
  if [ -f "$stamp" ] && [ "$info" -nt "$stamp" ]; then
    rm -f "$stamp"
  fi
done
