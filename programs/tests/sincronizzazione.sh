#!/usr/bin/env bash
# The program on a fresh copy of the demo databases under a virtual display:
# log in, open "Sincronizzazione dati" from the tree with the keyboard, tick
# device 001, Alt+R, wait for the run to end, dump the main window; then the
# copy must hold 001's documents in staging and one "MOBIL" row with state 0.
#   sincronizzazione.sh <program> <tavo-crea-ditta> <tavo-init-ditta> <tavo-crea-concentratore> <tavo-crea-login> <demo data> <out>
# Exit code 77 (skipped) without xvfb-run, xdotool, xwd or sqlite3.
set -u
if [ "${TAVO_XVFB_INNER:-}" != 1 ]; then
  for tool in xvfb-run xdotool xwd sqlite3; do
    command -v "$tool" >/dev/null || { echo "sincronizzazione: $tool non disponibile"; exit 77; }
  done
  program=$1 crea=$2 init=$3 conc=$4 login=$5 data=$6 out=$7
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  "$crea" --dati "$data" "$work/ditta.sqlite" >/dev/null || exit 1
  "$init" --ditta DEMO "$work/ditta.sqlite" >/dev/null || exit 1
  "$conc" --ditta DEMO "$work/ditta.sqlite" "$work/custom" >/dev/null || exit 1
  export XDG_CONFIG_HOME=$work/config XDG_CONFIG_DIRS=$work/xdg XDG_RUNTIME_DIR=$work/run XDG_DATA_HOME=$work/data
  mkdir -m 700 -p "$XDG_RUNTIME_DIR"
  TAVO_DEMO_PASSWORD=prova "$login" --ditta "$work/ditta.sqlite" --locale "$work/locale" --custom "$work/custom" \
    "$work/login.sqlite" >/dev/null || exit 1
  TAVO_XVFB_INNER=1 xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" "$program" "$out" || exit 1
  staged=$(sqlite3 "$work/ditta.sqlite" "SELECT COUNT(*) FROM FVTMPDocumentiT")
  mobil=$(sqlite3 "$work/ditta.sqlite" "SELECT COUNT(*) || '/' || COALESCE(MIN(FlStato), -1) FROM EventiLog WHERE IdEvento = 'MOBIL'")
  echo "sincronizzazione: documenti in staging $staged, righe MOBIL/stato $mobil"
  [ "$staged" -ge 1 ] && [ "$mobil" = "1/0" ] || exit 1
  exit 0
fi

program=$1 out=$2
unset QT_QPA_PLATFORM
"$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null' EXIT

wait_window() {
  local name=$1 w=""
  for _ in $(seq 1 150); do
    w=$(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null | head -1)
    [ -n "$w" ] && { echo "$w"; return 0; }
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}

dialog=$(wait_window "Accesso azienda") || { echo "sincronizzazione: la finestra di accesso non compare"; exit 1; }
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
sleep 0.3
xdotool key Tab
xdotool type --delay 20 prova
xdotool key Return
main=$(wait_window "Tavo Agenti Server - Ferramenta Demo S.r.l.") || {
  echo "sincronizzazione: la finestra principale non compare"
  exit 1
}
xdotool windowfocus --sync "$main" 2>/dev/null || true
sleep 1
# The tree takes the focus (a click on its empty part chooses nothing); its
# first node is "Sincronizzazione dati".
xdotool mousemove --window "$main" 150 555 click 1
sleep 0.3
xdotool key Home Return
sleep 2
# The view's grid has the focus: the first row is 001, its fifth column "Selezionato".
xdotool key Home Right Right Right Right space
sleep 0.5
xdotool key alt+r
# The run ends when the label asks again for the button.
sleep 8
xwd -id "$main" -out "$out.xwd" || exit 1
[ -s "$out.xwd" ] || exit 1
echo "sincronizzazione: $out.xwd"
