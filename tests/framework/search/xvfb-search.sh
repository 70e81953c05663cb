#!/usr/bin/env bash
# Under a virtual display: the search form, F9 on its customer code, the
# dialog found by its title "Ricerca", "*ros" and Enter, the dialog grabbed,
# then Alt+O. The chosen code must be in the record and the form judges the
# grabbed dialog's width. Exit code 77 (skipped) without xvfb-run, xdotool or xwd.
#   xvfb-search.sh <form program> <out.png> <expected code>
set -u
if [ "${TAVO_XVFB_INNER:-}" != 1 ]; then
  for tool in xvfb-run xdotool xwd; do
    command -v "$tool" >/dev/null || { echo "xvfb-search: $tool non disponibile"; exit 77; }
  done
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

wait_window() {
  for _ in $(seq 1 150); do
    w=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
    [ -n "$w" ] && { echo "$w"; return 0; }
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}

form=$(wait_window "Prova ricerca") || { echo "xvfb-search: la finestra \"Prova ricerca\" non compare"; exit 1; }
xdotool windowfocus --sync "$form" 2>/dev/null || true
sleep 0.3
xdotool key F9
dialog=$(wait_window "Ricerca") || { echo "xvfb-search: la finestra \"Ricerca\" non compare"; exit 1; }
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
sleep 0.3
xdotool type --delay 60 '*ros'
xdotool key Return
sleep 0.6
xwd -silent -id "$dialog" -out "$out.xwd" || exit 1
"$TAVO_XWD_PNG" "$out.xwd" "$out" || exit 1
rm -f "$out.xwd"
xdotool key alt+o
for _ in $(seq 1 50); do
  [ -s "$TAVO_SEARCH_RESULT" ] && break
  sleep 0.1
done
code=$(cat "$TAVO_SEARCH_RESULT" 2>/dev/null)
[ "$code" = "$expected" ] || { echo "xvfb-search: codice nel record '$code' invece di '$expected'"; exit 1; }
echo "xvfb-search: $out, codice $code"
"$program" --check "$out"
