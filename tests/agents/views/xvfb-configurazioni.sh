#!/usr/bin/env bash
# Under a virtual display at 1280x800: "Configurazione applicazione" on a
# fresh DEMO SQLite company, grabbed as it opens; then a click on the payment
# option's edit, "RB30" and Tab, and a second grab. The program judges both
# pictures. Exit code 77 (skipped) without xvfb-run, xdotool or xwd.
#   xvfb-configurazioni.sh <form program> <tavo-crea-ditta> <demo data> <out prefix>
set -u
. "$(dirname "$0")/../../../scripts/xvfb-lib.sh"
if [ "${TAVO_XVFB_INNER:-}" != 1 ]; then
  xvfb_require xvfb-configurazioni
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

window=$(xvfb_wait_window "Configurazione applicazione") || { echo "xvfb-configurazioni: la finestra non compare"; exit 1; }
point=$(xvfb_wait_point edIdPagamento) || { echo "xvfb-configurazioni: punto dell'opzione non indicato"; exit 1; }
xdotool windowfocus --sync "$window" 2>/dev/null || true
sleep 0.5

xvfb_grab "$window" "$out.prima.png" || exit 1
# shellcheck disable=SC2086
xdotool mousemove --window "$window" $point click 1
sleep 0.3
xdotool type --delay 60 RB30
xdotool key Tab
# On a busy machine the description may be drawn after the first grab.
rc=1
for wait in 0.8 1 2 3; do
  sleep "$wait"
  xvfb_grab "$window" "$out.dopo.png" || exit 1
  "$program" --check "$out.prima.png" "$out.dopo.png" "$TAVO_XVFB_POINTS" && { rc=0; break; }
done
echo "xvfb-configurazioni: $out.prima.png $out.dopo.png"
cat "$TAVO_XVFB_POINTS"
exit "$rc"
