#!/usr/bin/env bash
# The program on a fresh copy of the demo databases under a virtual display:
# log in, open "Sincronizzazione dati" from the tree with the keyboard, tick
# device 001, Alt+R, wait for the run to end, dump the main window; then the
# copy must hold 001's two orders imported, nothing of it in staging, and one
# "MOBIL" row with state 0.
#   sincronizzazione.sh <program> <demo template> <tavo-crea-login> <out>
# The copy is taken from the template of demo-template.sh.
# Exit code 77 (skipped) without Xvfb, xdotool, xwd or sqlite3.
set -u
. "$(dirname "$0")/../../scripts/xvfb-lib.sh"
if [ "${TAVO_XVFB_INNER:-}" != 1 ]; then
  xvfb_require sincronizzazione sqlite3
  program=$1 template=$2 login=$3 out=$4
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cp -r "$template/." "$work/" || exit 1
  export XDG_CONFIG_HOME=$work/config XDG_CONFIG_DIRS=$work/xdg XDG_RUNTIME_DIR=$work/run XDG_DATA_HOME=$work/data
  mkdir -m 700 -p "$XDG_RUNTIME_DIR"
  TAVO_DEMO_PASSWORD=prova "$login" --dimostrativo --ditta "$work/ditta.sqlite" --locale "$work/locale" --custom "$work/custom" \
    "$work/login.sqlite" >/dev/null || exit 1
  export TAVO_XVFB_INNER=1
  xvfb_run bash "$0" "$program" "$out" "$work/ditta.sqlite" "$work/login.sqlite" || exit 1
  staged=$(sqlite3 "$work/ditta.sqlite" "SELECT COUNT(*) FROM FVTMPDocumentiT")
  orders=$(sqlite3 "$work/ditta.sqlite" "SELECT COUNT(*) FROM OrdiniCliTeste")
  mobil=$(sqlite3 "$work/ditta.sqlite" "SELECT COUNT(*) || '/' || COALESCE(MIN(FlStato), -1) FROM EventiLog WHERE IdEvento = 'MOBIL'")
  echo "sincronizzazione: documenti in staging $staged, ordini $orders, righe MOBIL/stato $mobil"
  [ "$staged" = 0 ] && [ "$orders" = 2 ] && [ "$mobil" = "1/0" ] || exit 1
  exit 0
fi

program=$1 out=$2 dittadb=$3 logindb=$4
unset QT_QPA_PLATFORM
"$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null' EXIT

# Waits (up to 60 s, while the program runs) until the query on <db> counts a row.
wait_row() {
  local db=$1 query=$2 n
  for _ in $(seq 1 300); do
    n=$(sqlite3 "$db" "$query" 2>/dev/null)
    [ "${n:-0}" -gt 0 ] && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}

dialog=$(xvfb_wait_window "Accesso azienda") || { echo "sincronizzazione: la finestra di accesso non compare"; exit 1; }
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
sleep 0.3
xdotool key Tab
xdotool type --delay 20 prova
xdotool key Return
main=$(xvfb_wait_window "Tavo Agenti Server - Ferramenta Demo S.r.l.") || {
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
wait_row "$logindb" "SELECT COUNT(*) FROM LogAccessi WHERE Form = 'TFXzqvAgentiViewSincronizzazione' AND Operazione = 'Form access'" ||
  { echo "sincronizzazione: la vista non si apre"; exit 1; }
sleep 0.5
# The view's grid has the focus: the first row is 001, its fifth column "Selezionato".
xdotool key Home Right Right Right Right space
sleep 0.5
xdotool key alt+r
# The run's outcome is its "MOBIL" row; the view then asks again for the button.
wait_row "$dittadb" "SELECT COUNT(*) FROM EventiLog WHERE IdEvento = 'MOBIL'" ||
  { echo "sincronizzazione: il riallineamento non termina"; exit 1; }
sleep 1
xwd -id "$main" -out "$out.xwd" || exit 1
[ -s "$out.xwd" ] || exit 1
echo "sincronizzazione: $out.xwd"
