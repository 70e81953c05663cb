#!/usr/bin/env bash
# The README's section "An office on a PostgreSQL server", followed as an
# office would: a PostgreSQL server of its own with scram passwords, a role
# that is no superuser and owns the server database, the README's own two
# blocks of commands (marked "office-commands-root" and "office-commands")
# run in order, the first as root, the second as an unprivileged user (nobody
# when run as root; else the caller), ending with TavoAgentiServerReplica
# DITTA01 1; then the interactive program logs in on DITTA01 under a virtual
# display, as that user.
# The blocks run with these changes only, so that the run writes into its own
# folder: /opt/tavo, /srv/tavo and /etc/xdg lie in the scratch folder, "make
# install" is the build's "cmake --install" into it, the OS user "tavo" is the
# unprivileged user, db.ufficio:5432 and the password are the test server's,
# and the administrator's password, asked at the terminal, is given with the
# README's --password-fd.
#   ufficio-postgresql.sh <source> <build> <log folder>
# Exit code 77 (skipped) without the PostgreSQL server programs.
set -u
src=$1 build=$2 logs=$3
PGBIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -n "$PGBIN" ] && [ -x "$PGBIN/initdb" ] || { echo "ufficio: server PostgreSQL non disponibile"; exit 77; }
rm -rf "$logs"
mkdir -p "$logs"
work=$(mktemp -d /tmp/tavo-ufficio.XXXXXX)
chmod 755 "$work"
as_user=() server_as=() ouser=$(id -un) ogroup=$(id -gn)
if [ "$(id -u)" = 0 ]; then
  ouser=nobody ogroup=$(id -gn nobody)
  as_user=(setpriv --reuid="$ouser" --regid="$ogroup" --clear-groups)
  server_as=(runuser -u postgres --)
fi
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  "${server_as[@]}" "$PGBIN/pg_ctl" -D "$work/pg/data" -m immediate stop >/dev/null 2>&1
  cp "$work/pg/server.log" "$logs/" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
unset PGHOST PGPORT PGUSER PGDATABASE PGPASSFILE PGPASSWORD PGSERVICE PGOPTIONS

# The server: scram passwords over TCP, the administrator on its socket.
mkdir -p "$work/pg/data" "$work/pg/sock"
[ "$(id -u)" = 0 ] && chown -R postgres "$work/pg"
"${server_as[@]}" "$PGBIN/initdb" -D "$work/pg/data" -U postgres --auth-local=trust --auth-host=scram-sha-256 \
  -E UTF8 --locale=C.UTF-8 >"$logs/initdb.log" 2>&1 || { cat "$logs/initdb.log"; exit 1; }
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"${server_as[@]}" "$PGBIN/pg_ctl" -D "$work/pg/data" -l "$work/pg/server.log" -w \
  -o "-c listen_addresses=127.0.0.1 -p $port -k $work/pg/sock -c fsync=off" start >/dev/null \
  || { cat "$work/pg/server.log"; exit 1; }
password=scram-$RANDOM$RANDOM
admin() { "$PGBIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$work/pg/sock" -p "$port" -U postgres -d postgres "$@"; }
admin -c "CREATE ROLE tavo LOGIN PASSWORD '$password'" -c "CREATE DATABASE tavo OWNER tavo" || exit 1
[ "$(admin -qAt -c "SELECT rolsuper OR rolcreatedb OR rolcreaterole FROM pg_roles WHERE rolname = 'tavo'")" = f ] \
  || { echo "ufficio: il ruolo tavo ha diritti di amministratore"; exit 1; }

# The README's blocks, as written there (the block after each marker).
block() {
  awk -v m="<!-- $1 -->" '$0 == m { on = 1; next } on && /^```sh/ { inb = 1; next } inb && /^```/ { exit } inb { print }' \
    "$src/README.md"
}
local_paths() {
  sed -e "s#/opt/tavo#$work/opt/tavo#g" -e "s#/srv/tavo#$work/srv/tavo#g" -e "s#/etc/xdg#$work/etc/xdg#g"
}
root_block=$(block office-commands-root)
user_block=$(block office-commands)
[ -n "$root_block" ] && [ -n "$user_block" ] || { echo "ufficio: blocchi di comandi non trovati nel README"; exit 1; }
grep -q '^make install' <<<"$root_block" || { echo "ufficio: il README non installa con make install"; exit 1; }
grep -q -- '--postgresql' <<<"$user_block" && grep -q 'TavoAgentiServerReplica DITTA01 1$' <<<"$user_block" \
  || { echo "ufficio: il README non finisce con TavoAgentiServerReplica DITTA01 1"; exit 1; }

echo "== come root"
root_script=$(local_paths <<<"$root_block" | sed \
  -e "s#^make install\b.*#cmake --install '$build' --prefix '$work/opt/tavo' >/dev/null#" \
  -e "s#-o tavo -g tavo#-o $ouser -g $ogroup#g")
echo "$root_script"
bash -euo pipefail -c "$root_script" >"$logs/root.log" 2>&1 || { cat "$logs/root.log"; echo "ufficio: i comandi di root falliscono"; exit 1; }

echo "== come $ouser"
home=$work/home
mkdir -p "$home"
chown "$ouser:$ogroup" "$home"
admin_password=Segreta-$RANDOM
user_script=$(local_paths <<<"$user_block" | sed \
  -e "s#PGHOST=db.ufficio#PGHOST=127.0.0.1#" -e "s#PGPORT=5432#PGPORT=$port#" -e "s#la-password#$password#" \
  -e "s#--custom $work/srv/tavo/custom login\$#& --password-fd 3 3<<<'$admin_password'#")
echo "$user_script"
user_env=(env -i PATH=/usr/bin:/bin HOME="$home" USER="$ouser" LANG=C.UTF-8 XDG_CONFIG_DIRS="$work/etc/xdg"
          XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" XDG_DATA_HOME="$home/.local/share"
          XDG_RUNTIME_DIR="$home/run")
"${as_user[@]}" "${user_env[@]}" bash -c 'mkdir -m 700 -p "$XDG_RUNTIME_DIR"'
"${as_user[@]}" "${user_env[@]}" bash -euo pipefail -c "$user_script" >"$logs/ufficio.log" 2>&1
rc=$?
cat "$logs/ufficio.log"
[ "$rc" = 0 ] || { echo "ufficio: i comandi del README terminano con $rc"; exit 1; }
grep -q "TipoDB=5" "$work/etc/xdg/Brevanta/Registry.ini" || { echo "ufficio: configurazione senza TipoDB=5"; exit 1; }
grep -q "^Brevanta\\\\ZT4\\\\Login\\\\UserName=tavo" "$work/etc/xdg/Brevanta/Registry.ini" || { echo "ufficio: configurazione senza l'utente"; exit 1; }

# The interactive program, as the same user, to its main window on DITTA01.
. "$src/scripts/xvfb-lib.sh"
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "ufficio: $tool non disponibile, programma interattivo non provato"; exit 77; }
done
cat >"$work/finestra.sh" <<'INNER'
. "$1/scripts/xvfb-lib.sh"
"$2/TavoAgentiServer" &
pid=$!
trap 'kill "$pid" 2>/dev/null' EXIT
dialog=$(xvfb_wait_window "Accesso azienda") || { echo "ufficio: la finestra di accesso non compare"; exit 1; }
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
sleep 0.3
xdotool key Tab
xdotool type --delay 20 "$3"
xdotool key Return
xvfb_wait_window "Tavo Agenti Server - Ferramenta Rossi S.r.l." >/dev/null || { echo "ufficio: la finestra principale non compare"; exit 1; }
echo "ufficio: finestra principale su DITTA01"
INNER
chmod 755 "$work/finestra.sh"
"${as_user[@]}" "${user_env[@]}" bash -c '. "$1/scripts/xvfb-lib.sh"; xvfb_run bash "$2" "$1" "$3" "$4"' _ \
  "$src" "$work/finestra.sh" "$work/opt/tavo/bin" "$admin_password" || exit 1

# A second user of the machine, of the office's group, with a password file of
# its own, starts the interactive program on the same configuration (its work
# databases in its own folder).
if [ "$(id -u)" = 0 ] && id daemon >/dev/null 2>&1; then
  home2=$work/home2
  mkdir -p "$home2"
  chown daemon "$home2"
  second=(setpriv --reuid=daemon --regid="$(id -gn daemon)" --groups="$ogroup")
  second_env=(env -i PATH=/usr/bin:/bin HOME="$home2" USER=daemon LANG=C.UTF-8 XDG_CONFIG_DIRS="$work/etc/xdg"
              XDG_CONFIG_HOME="$home2/.config" XDG_CACHE_HOME="$home2/.cache" XDG_DATA_HOME="$home2/.local/share"
              XDG_RUNTIME_DIR="$home2/run")
  "${second[@]}" "${second_env[@]}" bash -c \
    'mkdir -m 700 -p "$XDG_RUNTIME_DIR" && umask 077 && echo "127.0.0.1:$1:tavo:tavo:$2" >"$HOME/.pgpass"' _ "$port" "$password"
  "${second[@]}" "${second_env[@]}" bash -c '. "$1/scripts/xvfb-lib.sh"; xvfb_run bash "$2" "$1" "$3" "$4"' _ \
    "$src" "$work/finestra.sh" "$work/opt/tavo/bin" "$admin_password" || { echo "ufficio: il secondo utente non accede"; exit 1; }
fi

# A normal start and run leave no error in the server's log.
if grep -q "ERROR" "$work/pg/server.log"; then
  echo "ufficio: errori nel registro del server:"
  grep "ERROR" "$work/pg/server.log"
  exit 1
fi
exit 0
