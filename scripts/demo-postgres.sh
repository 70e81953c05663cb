#!/usr/bin/env bash
# The demo on a PostgreSQL server (make demo DB=postgresql, make run
# DB=postgresql, make demo-stop).
#   scripts/demo-postgres.sh server <build> <demo folder>   the server's settings, as shell lines
#   scripts/demo-postgres.sh demo <build> <demo folder>     builds the demo databases and runs the main job
#   scripts/demo-postgres.sh stop <build> <demo folder>     stops the demo's own server
# The server is the one libpq's settings name (PGHOST, PGPORT, PGUSER,
# PGDATABASE; the password from PGPASSFILE or ~/.pgpass, or typed when asked).
# Without PGHOST the demo starts a server of its own on loopback, with its
# data in <demo folder>/pg, kept between make demo and make run.
# The demo's logical databases are the schemas "demo" (the company),
# "democonc" (the concentrator) and "demo_login" of the server database
# (PGDATABASE, "tavo" by default); make demo replaces them, and only them:
# schemas of those names the demo did not make are refused.
set -euo pipefail
ACTION=$1
BUILD=$(cd "$2" && pwd)
mkdir -p "$3"
DEMO=$(cd "$3" && pwd)
ROOT=$(cd "$(dirname "$0")/.." && pwd)
PGDIR=$DEMO/pg

PGBIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
RUN_AS=()
OWNER=$(id -un)
if [ "$(id -u)" = "0" ]; then
  RUN_AS=(runuser -u postgres --)
  OWNER=postgres
fi

own_server() {
  [ -z "${PGHOST:-}" ]
}

# Starts the demo's own server when it is not running; its port is kept in pg/port.
start_own() {
  if [ -z "$PGBIN" ] || [ ! -x "$PGBIN/initdb" ]; then
    echo "demo: server PostgreSQL non trovato (pacchetto postgresql); oppure indicare PGHOST" >&2
    exit 1
  fi
  if [ ! -f "$PGDIR/data/PG_VERSION" ]; then
    rm -rf "$PGDIR"
    mkdir -p "$PGDIR/data" "$PGDIR/sock"
    chmod 700 "$PGDIR"
    chown -R "$OWNER" "$PGDIR"
    # The folders above the data must be reachable by the server's user.
    d=$PGDIR
    while [ "$d" != "/" ]; do d=$(dirname "$d"); chmod o+x "$d" 2>/dev/null || true; done
    "${RUN_AS[@]}" "$PGBIN/initdb" -D "$PGDIR/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 \
      >"$PGDIR/initdb.log" 2>&1 || { cat "$PGDIR/initdb.log" >&2; exit 1; }
  fi
  if "${RUN_AS[@]}" "$PGBIN/pg_ctl" -D "$PGDIR/data" status >/dev/null 2>&1; then
    return
  fi
  # The port stays the one the demo's configuration names, while it is free.
  PORT=$(python3 - "$PGDIR/port" <<'PY'
import socket, sys
def free(p):
    s = socket.socket()
    try:
        s.bind(("127.0.0.1", p))
        return True
    except OSError:
        return False
    finally:
        s.close()
try:
    kept = int(open(sys.argv[1]).read())
except (OSError, ValueError):
    kept = 0
if kept and free(kept):
    print(kept)
else:
    s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()
PY
)
  echo "$PORT" >"$PGDIR/port"
  "${RUN_AS[@]}" "$PGBIN/pg_ctl" -D "$PGDIR/data" -l "$PGDIR/server.log" -w \
    -o "-c listen_addresses=127.0.0.1 -p $PORT -k $PGDIR/sock" start >/dev/null \
    || { cat "$PGDIR/server.log" >&2; exit 1; }
  echo "demo: server PostgreSQL della demo su 127.0.0.1:$PORT (dati in $PGDIR)"
}

settings() {
  if own_server; then
    start_own >&2
    export PGHOST=127.0.0.1 PGPORT=$(cat "$PGDIR/port") PGUSER=postgres
  fi
  export PGDATABASE=${PGDATABASE:-tavo}
}

case "$ACTION" in
  server)
    settings
    [ -f "$DEMO/postgresql.demo" ] || { echo "demo: nessuna demo sul server PostgreSQL (make demo DB=postgresql)" >&2; exit 1; }
    echo "export PGHOST=$PGHOST PGPORT=${PGPORT:-5432} PGDATABASE=$PGDATABASE${PGUSER:+ PGUSER=$PGUSER}"
    ;;
  stop)
    if [ -f "$PGDIR/data/PG_VERSION" ] && [ -n "$PGBIN" ] &&
       "${RUN_AS[@]}" "$PGBIN/pg_ctl" -D "$PGDIR/data" status >/dev/null 2>&1; then
      "${RUN_AS[@]}" "$PGBIN/pg_ctl" -D "$PGDIR/data" -m fast stop >/dev/null 2>&1 || true
      echo "demo: server PostgreSQL della demo fermato"
    fi
    ;;
  demo)
    settings
    T=$BUILD/tools
    # The demo replaces only its own schemas (the tools' comment "... (demo)"):
    # a schema of the same name that is not the demo's stops it before
    # anything is changed.
    for pair in demo:ditta democonc:concentratore demo_login:login; do
      schema=${pair%%:*} role=${pair#*:}
      found=$(psql -X -qAt -v ON_ERROR_STOP=1 -v s="$schema" 2>/dev/null \
        <<<"SELECT coalesce(obj_description(oid, 'pg_namespace'), '-') FROM pg_namespace WHERE nspname = :'s'") || {
        # The server database may not exist yet: then nothing is in the way.
        psql -X -qAt -c "SELECT 1" >/dev/null 2>&1 && { echo "demo: impossibile leggere gli schemi del server" >&2; exit 1; }
        found=
      }
      if [ -n "$found" ] && [ "$found" != "Tavo: $role (demo)" ]; then
        echo "demo: lo schema '$schema' di $PGDATABASE non è della demo: nessuna modifica (la demo non lo sostituisce)" >&2
        exit 1
      fi
    done
    "$T/tavo-crea-ditta" --postgresql --sostituisci --dimostrativo --dati "$ROOT/demo/ditta" demo
    "$T/tavo-init-ditta" --postgresql --ditta DEMO demo
    "$T/tavo-demo-immagini" --postgresql "$DEMO" demo
    rm -rf "$DEMO/custom"
    mkdir -p "$DEMO/custom" && cp -R "$ROOT/demo/custom/." "$DEMO/custom/"
    "$T/tavo-crea-concentratore" --postgresql --sostituisci --dimostrativo --ditta DEMO demo "$DEMO/custom"
    rm -rf "$DEMO/config" "$DEMO/xdg"
    XDG_CONFIG_HOME=$DEMO/config XDG_CONFIG_DIRS=$DEMO/xdg \
      "$T/tavo-crea-login" --postgresql --sostituisci --dimostrativo --ditta demo --locale "$DEMO/locale" --custom "$DEMO/custom" demo_login
    # make run DB=postgresql knows the demo is on the server from this mark.
    echo "$PGHOST:${PGPORT:-5432}/$PGDATABASE" >"$DEMO/postgresql.demo"
    XDG_CONFIG_HOME=$DEMO/config XDG_CONFIG_DIRS=$DEMO/xdg bash "$ROOT/scripts/demo-replica.sh" "$BUILD" "$DEMO" postgresql:demo
    ;;
  *)
    echo "uso: $0 server|demo|stop <build> <cartella demo>" >&2
    exit 2
    ;;
esac
