#!/usr/bin/env bash
# Runs a command beside a throwaway PostgreSQL server on loopback.
# The server lives in a fresh temporary folder, listens on a free port and a
# socket folder of its own, and is stopped when the command ends, whatever
# the outcome. The command sees TAVO_PG_HOST, TAVO_PG_PORT and TAVO_PG_USER.
set -euo pipefail

PGBIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$PGBIN" ] || [ ! -x "$PGBIN/initdb" ]; then
  echo "with-postgres: PostgreSQL server binaries not found" >&2
  exit 1
fi

RUN_AS=()
PGUSER_OS=$(id -un)
if [ "$(id -u)" = "0" ]; then
  RUN_AS=(runuser -u postgres --)
  PGUSER_OS=postgres
fi

# On a memory file system when there is room: a run creates and drops a
# database per case, thousands of files each, and a disk's journal makes that
# the larger part of the server's work. The server takes fsync=off anyway.
base=/tmp
if [ -d /dev/shm ] && [ -w /dev/shm ] && [ "$(df -Pk /dev/shm 2>/dev/null | awk 'NR==2 {print $4}')" -gt 2097152 ] 2>/dev/null; then
  base=/dev/shm
fi
WORK=$(mktemp -d "$base/tavo-pg.XXXXXX")
chmod 755 "$WORK"
mkdir -p "$WORK/data" "$WORK/sock"
chown -R "$PGUSER_OS" "$WORK"

PORT=$(python3 - <<'PY'
import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])
s.close()
PY
)

cleanup() {
  "${RUN_AS[@]}" "$PGBIN/pg_ctl" -D "$WORK/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

"${RUN_AS[@]}" "$PGBIN/initdb" -D "$WORK/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 >"$WORK/initdb.log" 2>&1 \
  || { cat "$WORK/initdb.log" >&2; exit 1; }
# TAVO_PG_EXTRA adds server settings for one run (-c log_checkpoints=on ...).
# No autovacuum: a throwaway server's tables live for one case, and its
# workers, visiting the hundreds of databases a run makes, hold up the copies
# of the templates they happen to be connected to.
"${RUN_AS[@]}" "$PGBIN/pg_ctl" -D "$WORK/data" -l "$WORK/server.log" -w \
  -o "-c listen_addresses=127.0.0.1 -p $PORT -k $WORK/sock -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=300 -c autovacuum=off ${TAVO_PG_EXTRA:-}" \
  start >/dev/null || { cat "$WORK/server.log" >&2; exit 1; }

# A template with what every test database needs.
"$PGBIN/psql" -h 127.0.0.1 -p "$PORT" -U postgres -d postgres -qAt -v ON_ERROR_STOP=1 \
  -c "CREATE DATABASE tavo_template" >/dev/null
"$PGBIN/psql" -h 127.0.0.1 -p "$PORT" -U postgres -d tavo_template -qAt -v ON_ERROR_STOP=1 \
  -c "CREATE EXTENSION IF NOT EXISTS citext" >/dev/null

export TAVO_PG_HOST=127.0.0.1 TAVO_PG_PORT=$PORT TAVO_PG_USER=postgres TAVO_PG_TEMPLATE=tavo_template
echo "with-postgres: PostgreSQL $("$PGBIN/postgres" --version | awk '{print $3}') on 127.0.0.1:$PORT"
set +e
"$@"
rc=$?
set -e
exit $rc
