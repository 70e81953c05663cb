#!/usr/bin/env bash
# Under a virtual display: the search form, F9 on its customer code, the
# dialog found by its title "Ricerca", "*ros" and Enter, the dialog grabbed,
# then Alt+O. The chosen code must be in the record and the form judges the
# grabbed dialog's width. Exit code 77 (skipped) without xvfb-run, xdotool or xwd.
#   xvfb-search.sh <form program> <out.png> <expected code>
set -u
. "$(dirname "$0")/../../../scripts/xvfb-lib.sh"
if [ "${TAVO_XVFB_INNER:-}" != 1 ]; then
  xvfb_require xvfb-search
  [ -x "${TAVO_XWD_PNG:-}" ] || { echo "xvfb-search: TAVO_XWD_PNG non indicato"; exit 1; }
  TAVO_XVFB_INNER=1 xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" "$@"
  exit $?
fi

program=$1 out=$2 expected=$3
unset QT_QPA_PLATFORM
export TAVO_SEARCH_RESULT="$out.result"
rm -f "$TAVO_SEARCH_RESULT" "$out"
"$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null' EXIT

form=$(xvfb_wait_window "Prova ricerca") || { echo "xvfb-search: la finestra \"Prova ricerca\" non compare"; exit 1; }
xdotool windowfocus --sync "$form" 2>/dev/null || true
sleep 0.3
xdotool key F9
dialog=$(xvfb_wait_window "Ricerca") || { echo "xvfb-search: la finestra \"Ricerca\" non compare"; exit 1; }
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
sleep 0.3
xdotool type --delay 60 '*ros'
xdotool key Return
sleep 0.6
xvfb_grab "$dialog" "$out" || exit 1
xdotool key alt+o
for _ in $(seq 1 50); do
  [ -s "$TAVO_SEARCH_RESULT" ] && break
  sleep 0.1
done
code=$(cat "$TAVO_SEARCH_RESULT" 2>/dev/null)
[ "$code" = "$expected" ] || { echo "xvfb-search: codice nel record '$code' invece di '$expected'"; exit 1; }
echo "xvfb-search: $out, codice $code"
"$program" --check "$out"
