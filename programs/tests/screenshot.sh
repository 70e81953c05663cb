#!/usr/bin/env bash
# The program on demo databases under a virtual display: the login dialog
# comes up, the demo user logs in, the main window shows the company in its
# caption and a dump of it is written to <out>.xwd.
#   screenshot.sh <program> <tavo-crea-ditta> <tavo-init-ditta> <tavo-crea-login> <demo data> <out>
#                 [<demo template> <tree node> <view class>]
# With a tree node the demo is a copy of the template (demo-template.sh: the
# company with the agents module's tables and rows); after
# the login the node is chosen with the keyboard, the view's opening must reach
# the access log (LogAccessi of the login database) and the dump shows it.
# Exit code 77 (skipped) without Xvfb, xdotool or xwd (or sqlite3 with a node).
set -u
. "$(dirname "$0")/../../scripts/xvfb-lib.sh"
if [ "${TAVO_XVFB_INNER:-}" != 1 ]; then
  xvfb_require screenshot
  program=$1 crea=$2 init=$3 login=$4 data=$5 out=$6 template=${7:-} node=${8:-} form=${9:-}
  if [ -n "$node" ]; then
    command -v sqlite3 >/dev/null || { echo "screenshot: sqlite3 non disponibile"; exit 77; }
  fi
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  custom=()
  if [ -n "$node" ]; then
    cp -r "$template/." "$work/" || exit 1
    custom=(--custom "$work/custom")
  else
    "$crea" --dati "$data" "$work/ditta.sqlite" >/dev/null || exit 1
    "$init" --ditta DEMO "$work/ditta.sqlite" >/dev/null || exit 1
  fi
  export XDG_CONFIG_HOME=$work/config XDG_CONFIG_DIRS=$work/xdg XDG_RUNTIME_DIR=$work/run
  mkdir -m 700 -p "$XDG_RUNTIME_DIR"
  TAVO_DEMO_PASSWORD=prova "$login" --dimostrativo --ditta "$work/ditta.sqlite" --locale "$work/locale" "${custom[@]}" \
    "$work/login.sqlite" || exit 1
  export TAVO_XVFB_INNER=1
  xvfb_run bash "$0" "$program" "$out" "$node" "$form" "$work/login.sqlite"
  exit $?
fi

program=$1 out=$2 node=${3:-} form=${4:-} logindb=${5:-}
unset QT_QPA_PLATFORM
"$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null' EXIT

dialog=$(xvfb_wait_window "Accesso azienda") || { echo "screenshot: la finestra di accesso non compare"; exit 1; }
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
sleep 0.3
# The user is pre-selected; the password follows it in the tab order.
xdotool key Tab
xdotool type --delay 20 prova
xdotool key Return
main=$(xvfb_wait_window "Tavo Agenti Server - Ferramenta Demo S.r.l.") || {
  echo "screenshot: la finestra principale non compare"
  exit 1
}
title=$(xdotool getwindowname "$main")
[ "$title" = "Tavo Agenti Server - Ferramenta Demo S.r.l." ] || { echo "screenshot: titolo \"$title\""; exit 1; }
sleep 1
if [ -n "$node" ]; then
  # The tree takes the focus (a click on its empty lower part), the typed text
  # finds the node, Enter chooses it.
  xdotool windowfocus --sync "$main" 2>/dev/null || true
  xdotool mousemove --window "$main" 150 560 click 1
  sleep 0.3
  xdotool key Home
  xdotool type --delay 20 "$node"
  xdotool key Return
  found=0
  for _ in $(seq 1 100); do
    sql="SELECT COUNT(*) FROM LogAccessi WHERE Form = '$form' AND Operazione = 'Form access'"
    case "$logindb" in
      # A login schema of the PostgreSQL server of libpq's settings.
      postgresql:*) n=$(PGOPTIONS="-c search_path=${logindb#postgresql:}" psql -X -qAt -c "$sql" 2>/dev/null) ;;
      *) n=$(sqlite3 "$logindb" "$sql" 2>/dev/null) ;;
    esac
    [ "${n:-0}" -gt 0 ] && { found=1; break; }
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  [ "$found" = 1 ] || { echo "screenshot: nessuna riga LogAccessi per $form"; exit 1; }
  sleep 1
fi
xwd -id "$main" -out "$out.xwd" || exit 1
[ -s "$out.xwd" ] || exit 1
echo "screenshot: $out.xwd"
