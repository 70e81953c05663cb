#!/bin/bash
# The replication program on the demo databases (SQLite) that make demo has
# just built: one run of TavoAgentiServerReplica DEMO, headless, then its exit
# code, the events-log row it wrote and a summary of what the import of
# device 001 created in the company database. The machine settings are those of the
# demo login (XDG_CONFIG_DIRS, set by the Makefile).
#   scripts/demo-replica.sh <build folder> [demo folder [company database]]
# The demo folder defaults to <build folder>/demo, the company database to
# ditta.sqlite in the demo folder; "postgresql:<schema>" names a schema of the
# PostgreSQL server of libpq's settings (PGHOST, PGPORT, PGUSER, PGDATABASE).
set -uo pipefail
BUILD=${1:-build}
DEMO=${2:-$BUILD/demo}
[ -d "$DEMO" ] || { echo "Manca la cartella $DEMO" >&2; exit 1; }
DEMO=$(cd "$DEMO" && pwd)
DITTA=${3:-$DEMO/ditta.sqlite}
export TAVO_REPLICA_LOG=$DEMO/TavoAgentiServerReplica.log
case "$DITTA" in
  postgresql:*) ;;
  *) for f in "$DITTA" "$DEMO/login.sqlite"; do
       [ -f "$f" ] || { echo "Manca il database $f" >&2; exit 1; }
     done ;;
esac

# One run and what it wrote: the program's lines, its exit code, the last
# "MOBIL" row of the events log, then what the import left in the company
# (scripts/demo-summary.py).
run() {
  echo
  echo "TavoAgentiServerReplica DEMO $*"
  QT_QPA_PLATFORM=offscreen "$BUILD/programs/TavoAgentiServerReplica" DEMO "$@"
  local code=$?
  echo "Codice di uscita: $code"
  python3 "$(dirname "$0")/demo-summary.py" --eventi "$DITTA"
  python3 "$(dirname "$0")/demo-summary.py" "$DITTA" 001
  return $code
}

# Device 001 has sent data the company has not received yet, and a complete
# run refuses a device in that state: first receive and send, then the
# complete run, which finds nothing new to receive.
if [ "${TAVO_DEMO_RUNS:-1}" = 0 ]; then
  echo
  echo "Dati del dispositivo 001 in attesa nel concentratore: li importa \"Riallinea\" di \"Sincronizzazione dati\"."
  exit 0
fi
run 1 && run
