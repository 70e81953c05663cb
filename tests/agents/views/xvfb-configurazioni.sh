#!/usr/bin/env bash
# Under a virtual display at 1280x800: "Configurazione applicazione" on a
# fresh DEMO SQLite company, grabbed as it opens; then a click on the payment
# option's edit, "RB30" and Tab, and a second grab. The program judges both
# pictures. Exit code 77 (skipped) without xvfb-run, xdotool or xwd.
#   xvfb-configurazioni.sh <form program> <tavo-crea-ditta> <demo data> <out prefix>
set -u
if [ "${TAVO_XVFB_INNER:-}" != 1 ]; then
  for tool in xvfb-run xdotool xwd; do
    command -v "$tool" >/dev/null || { echo "xvfb-configurazioni: $tool non disponibile"; exit 77; }
  done
  [ -x "${TAVO_XWD_PNG:-}" ] || { echo "xvfb-configurazioni: TAVO_XWD_PNG non indicato"; exit 1; }
  program=$1 crea=$2 data=$3 out=$4
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  "$crea" --dati "$data" "$work/ditta.sqlite" >/dev/null || exit 1
  TAVO_CONFIG_DB="$work/ditta.sqlite" TAVO_XVFB_INNER=1 \
    xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" "$program" "$out" "$work"
  exit $?
fi

program=$1 out=$2 work=$3
unset QT_QPA_PLATFORM
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
export TAVO_XVFB_POINTS="$work/points"
rm -f "$out.prima.png" "$out.dopo.png"
"$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null' EXIT

window=""
for _ in $(seq 1 150); do
  window=$(xdotool search --onlyvisible --name "^Configurazione applicazione\$" 2>/dev/null | head -1)
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || { echo "xvfb-configurazioni: il programma è terminato"; exit 1; }
  sleep 0.2
done
[ -n "$window" ] || { echo "xvfb-configurazioni: la finestra non compare"; exit 1; }
point=""
for _ in $(seq 1 50); do
  point=$(awk '$1 == "edIdPagamento" { print $2, $3; exit }' "$TAVO_XVFB_POINTS" 2>/dev/null)
  [ -n "$point" ] && break
  kill -0 "$pid" 2>/dev/null || { echo "xvfb-configurazioni: il programma è terminato"; exit 1; }
  sleep 0.1
done
[ -n "$point" ] || { echo "xvfb-configurazioni: punto dell'opzione non indicato"; exit 1; }
xdotool windowfocus --sync "$window" 2>/dev/null || true
sleep 0.5

grab() {
  xwd -silent -id "$window" -out "$1.xwd" || exit 1
  "$TAVO_XWD_PNG" "$1.xwd" "$1" || exit 1
  rm -f "$1.xwd"
}
grab "$out.prima.png"
# shellcheck disable=SC2086
xdotool mousemove --window "$window" $point click 1
sleep 0.3
xdotool type --delay 60 RB30
xdotool key Tab
sleep 0.8
grab "$out.dopo.png"
echo "xvfb-configurazioni: $out.prima.png $out.dopo.png"
cat "$TAVO_XVFB_POINTS"
"$program" --check "$out.prima.png" "$out.dopo.png" "$TAVO_XVFB_POINTS"
