#!/usr/bin/env bash
# What --sostituisci and make demo DB=postgresql may replace: only what the
# tools made for the same use. Beside a neighbour's schema (citext columns and
# rows) and an office schema named like the demo's, the server's own schemas
# and unmarked ones are refused and stay as they were; an SQLite file not made
# by the tools is not replaced either.
#   sostituisci.sh <source> <build> <work folder>
# Exit code 77 (skipped) without a server (TAVO_PG_PORT).
set -u
src=$1 build=$2 work=$3
T=$build/tools
rm -rf "$work"
mkdir -p "$work"
fail=0
bad() { echo "sostituisci: $*"; fail=1; }
# refused <text expected> <command...>: the command must exit 1 with the text.
refused() {
  local want=$1; shift
  if "$@" >"$work/out.log" 2>&1; then bad "accettato: $*"; cat "$work/out.log"; return; fi
  grep -qF -- "$want" "$work/out.log" || { bad "messaggio atteso '$want' per: $*"; cat "$work/out.log"; }
}

# SQLite: a concentrator file the tool did not make is not replaced.
"$T/tavo-crea-ditta" --codice DITTA01 --ragione-sociale "Prova S.r.l." --esercizio "$(date +%Y)" "$work/ditta.sqlite" >/dev/null \
  || bad "ditta SQLite non creata"
"$T/tavo-init-ditta" --ditta DITTA01 "$work/ditta.sqlite" >"$work/init.log" 2>&1 || { bad "init SQLite"; cat "$work/init.log"; }
refused "non è nel database" "$T/tavo-init-ditta" --ditta ALTRA "$work/ditta.sqlite"
printf 'altro' >"$work/Conc01.sqlite"
refused "non viene sostituito" "$T/tavo-crea-concentratore" --sostituisci --nome Conc01 --ditta DITTA01 "$work/ditta.sqlite" "$work/custom"
[ "$(cat "$work/Conc01.sqlite")" = altro ] || bad "il file non del programma è cambiato"

[ -n "${TAVO_PG_PORT:-}" ] || { echo "sostituisci: nessun server PostgreSQL (make test)"; [ "$fail" = 0 ] && exit 77; exit 1; }
export PGHOST=$TAVO_PG_HOST PGPORT=$TAVO_PG_PORT PGUSER=${TAVO_PG_USER:-postgres} PGDATABASE=tavo_sostituisci_test
cleanup() { psql -X -q -d postgres -c "DROP DATABASE IF EXISTS $PGDATABASE WITH (FORCE)" >/dev/null 2>&1; }
trap cleanup EXIT
cleanup
q() { psql -X -qAt -v ON_ERROR_STOP=1 "$@"; }
q -d postgres -c "CREATE DATABASE $PGDATABASE" >/dev/null
# The neighbour: another company's schema with citext columns, and an
# office's own schema named like the demo's concentrator.
q -c "CREATE EXTENSION citext SCHEMA public" \
  -c "CREATE SCHEMA vicina" -c "CREATE TABLE vicina.clienti (codice public.citext PRIMARY KEY, nome public.citext)" \
  -c "INSERT INTO vicina.clienti VALUES ('C1', 'Rossi'), ('C2', 'Bianchi')" \
  -c "CREATE SCHEMA democonc" -c "CREATE TABLE democonc.ordini (id int)" -c "INSERT INTO democonc.ordini VALUES (7)" >/dev/null

refused "è del server PostgreSQL" "$T/tavo-crea-ditta" --postgresql --sostituisci public
refused "è del server PostgreSQL" "$T/tavo-crea-ditta" --postgresql --sostituisci information_schema
refused "è del server PostgreSQL" "$T/tavo-crea-ditta" --postgresql --sostituisci pg_temp_1
refused "non è stato creato da questo programma" "$T/tavo-crea-ditta" --postgresql --sostituisci vicina
TAVO_DEMO_PASSWORD=prova XDG_CONFIG_HOME=$work/config XDG_CONFIG_DIRS=$work/xdg \
  refused "non è stato creato da questo programma" "$T/tavo-crea-login" --postgresql --sostituisci --dimostrativo \
  --ditta vicina --locale "$work/locale" vicina
# The demo stops before changing anything.
TAVO_DEMO_PASSWORD=prova XDG_CONFIG_HOME=$work/config XDG_CONFIG_DIRS=$work/xdg \
  refused "non è della demo" bash "$src/scripts/demo-postgres.sh" demo "$build" "$work/demo"
[ "$(q -c "SELECT count(*) FROM pg_namespace WHERE nspname IN ('demo', 'demo_login')")" = 0 ] || bad "la demo ha creato i suoi schemi"

# An office company: made, initialised, replaced by the same tool, never by the demo's.
year=$(date +%Y)
"$T/tavo-crea-ditta" --postgresql --codice DITTA01 --ragione-sociale "Prova S.r.l." --esercizio "$year" ditta01 >/dev/null \
  || bad "ditta01 non creata"
"$T/tavo-init-ditta" --postgresql --ditta DITTA01 ditta01 >"$work/init.log" 2>&1 || { bad "init ditta01"; cat "$work/init.log"; }
refused "non è nel database" "$T/tavo-init-ditta" --postgresql --ditta ALTRA ditta01
refused "esiste già" "$T/tavo-crea-ditta" --postgresql ditta01
refused "non è stato creato da questo programma" "$T/tavo-crea-ditta" --postgresql --sostituisci --dimostrativo ditta01
"$T/tavo-crea-ditta" --postgresql --sostituisci --codice DITTA01 --ragione-sociale "Prova S.r.l." --esercizio "$year" ditta01 \
  >/dev/null || bad "ditta01 non sostituita"
refused "non viene sostituito" "$T/tavo-crea-concentratore" --postgresql --sostituisci --nome vicina --ditta DITTA01 ditta01 "$work/custom"
refused "esiste già" "$T/tavo-crea-concentratore" --postgresql --nome democonc --ditta DITTA01 ditta01 "$work/custom"

# A login whose settings cannot be written leaves no login schema behind.
echo prova | XDG_CONFIG_HOME=$work/config XDG_CONFIG_DIRS=/proc/tavo-nessuna \
  refused "configurazione del programma /proc/tavo-nessuna/Brevanta/Registry.ini" "$T/tavo-crea-login" --postgresql \
  --codice-ditta DITTA01 --utente ADMIN --password-fd 0 --ditta ditta01 --locale "$work/locale" login_prova
[ "$(q -c "SELECT count(*) FROM pg_namespace WHERE nspname = 'login_prova'")" = 0 ] || bad "schema di login lasciato indietro"
# The office's login, then its replacement by the same tool.
for run in 1 2; do
  echo prova | XDG_CONFIG_HOME=$work/config XDG_CONFIG_DIRS=$work/xdg "$T/tavo-crea-login" --postgresql --sostituisci \
    --codice-ditta DITTA01 --utente ADMIN --password-fd 0 --ditta ditta01 --locale "$work/locale" login >/dev/null \
    || bad "login non creato ($run)"
done
[ "$(q -c "SELECT IdDitta || ' ' || (SELECT DsUtente FROM login.utenti) FROM login.ditte")" = "DITTA01 ADMIN" ] \
  || bad "login senza la ditta DITTA01 e l'utente ADMIN"

# The neighbour's rows and citext columns, and the office's democonc, as they were.
[ "$(q -c "SELECT string_agg(codice || '=' || nome, ',' ORDER BY codice) FROM vicina.clienti")" = "C1=Rossi,C2=Bianchi" ] \
  || bad "le righe della ditta vicina sono cambiate"
[ "$(q -c "SELECT count(*) FROM information_schema.columns WHERE table_schema = 'vicina' AND udt_name = 'citext'")" = 2 ] \
  || bad "le colonne citext della ditta vicina sono cambiate"
[ "$(q -c "SELECT id FROM democonc.ordini")" = 7 ] || bad "lo schema democonc dell'ufficio è cambiato"
exit $fail
