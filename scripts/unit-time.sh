#!/bin/sh
# Compiler launcher of scripts/build-cost.sh: runs one compile and appends
# its CPU seconds (user, system) and its output file to $TAVO_UNIT_TIMES.
out=
prev=
for a in "$@"; do
  [ "$prev" = "-o" ] && out=$a
  prev=$a
done
exec /usr/bin/time -a -o "${TAVO_UNIT_TIMES:-/dev/null}" -f "%U %S $out" "$@"
