#!/usr/bin/env bash
# make demo DB=postgresql as a user runs it, on the test run's throwaway
# server (named by PGHOST and the rest, as an office names its own): the
# demo databases made on the server, the two replication runs with the DEMO
# summary, then the interactive program on them under a virtual display: the
# demo user logs in and opens "Dispositivi" (its opening in the access log).
#   demo-postgresql.sh <source> <build> <work folder>
# Exit code 77 (skipped) without a server (TAVO_PG_PORT) or the display tools.
set -u
src=$1 build=$2 work=$3
[ -n "${TAVO_PG_PORT:-}" ] || { echo "demo-postgresql: nessun server PostgreSQL (make test)"; exit 77; }
. "$src/scripts/xvfb-lib.sh"
xvfb_require demo-postgresql psql

export PGHOST=$TAVO_PG_HOST PGPORT=$TAVO_PG_PORT PGUSER=${TAVO_PG_USER:-postgres} PGDATABASE=tavo_demo_test
export TAVO_DEMO_PASSWORD=prova
rm -rf "$work"
mkdir -p "$work"
cleanup() { psql -X -q -d postgres -c "DROP DATABASE IF EXISTS $PGDATABASE WITH (FORCE)" >/dev/null 2>&1; }
trap cleanup EXIT
cleanup

out=$work/demo.log
bash "$src/scripts/demo-postgres.sh" demo "$build" "$work" >"$out" 2>&1
rc=$?
cat "$out"
[ "$rc" = 0 ] || { echo "demo-postgresql: la demo termina con $rc"; exit 1; }
fail=0
expect() {
  local n
  n=$(grep -cF -- "$1" "$out")
  [ "$n" -ge "$2" ] || { echo "demo-postgresql: manca ($n di $2): $1"; fail=1; }
}
expect "Codice di uscita: 0" 2
expect "cliente C0001 Officine Meccaniche Rinaldi S.p.A.: imponibile 12,35, IVA 2,72, totale 15,07" 2
expect "10 DAD-M6, magazzino 2 Furgone agente, cliente C0001" 2
expect "AC C0001 partita 2026/2/1 (documento 9): 12,35" 2
expect "Ancora da importare per il dispositivo 001: niente" 2
expect "Dispositivo 002: aggiornato con successo" 1
[ "$fail" = 0 ] || exit 1
# An existing company is refused unless its replacement is asked for, and
# stays as it was.
if "$build/tools/tavo-crea-ditta" --postgresql demo >"$work/again.log" 2>&1; then
  echo "demo-postgresql: una ditta esistente è stata creata di nuovo"; exit 1
fi
grep -q "esiste già" "$work/again.log" || { cat "$work/again.log"; exit 1; }
[ "$(PGOPTIONS='-c search_path=demo' psql -X -qAt -c 'SELECT COUNT(*) FROM OrdiniCliTeste')" = 2 ] \
  || { echo "demo-postgresql: la ditta esistente è cambiata"; exit 1; }
# The configuration names the server, as an office's would.
grep -q "TipoDB=5" "$work/xdg/Brevanta/Registry.ini" || { echo "demo-postgresql: configurazione senza TipoDB=5"; exit 1; }

export XDG_CONFIG_HOME=$work/config XDG_CONFIG_DIRS=$work/xdg XDG_RUNTIME_DIR=$work/run
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
TAVO_XVFB_INNER=1 xvfb_run bash "$src/programs/tests/screenshot.sh" "$build/programs/TavoAgentiServer" "$work/Dispositivi" \
  "Configurazione Dispositivi" TFXzqvAgentiViewDispositivi postgresql:demo_login
