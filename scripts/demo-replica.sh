#!/bin/bash
# The replication program on the demo databases (SQLite): the login database
# with the DEMO company, the machine settings that point at it, then one run
# of TavoAgentiServerReplica DEMO; prints its outcome and the events-log row.
#   scripts/demo-replica.sh <build folder>
set -euo pipefail
BUILD=${1:-build}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
DEMO=$(cd "$BUILD" && pwd)/demo
DITTA=$DEMO/ditta.sqlite
LOGIN=$DEMO/login.sqlite
export TAVO_SYSTEM_REGISTRY_DIR=$DEMO/registro
export TAVO_REPLICA_LOG=$DEMO/TavoAgentiServerReplica.log
mkdir -p "$TAVO_SYSTEM_REGISTRY_DIR"

[ -f "$DITTA" ] || { echo "Manca il database della ditta $DITTA" >&2; exit 1; }

# The login database: the dictionary's login tables and the DEMO company.
rm -f "$LOGIN"
"$BUILD/tools/tavo-crea-ditta" --testo sqlite --database Login | python3 -c '
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.executescript(sys.stdin.read())
db.execute("INSERT INTO Ditte (IdDitta, DsDitta, DriverName, Params, TipoDataBase) VALUES (?, ?, ?, ?, ?)",
           ("DEMO", "Azienda dimostrativa", "SQLite", "DataBase=" + sys.argv[2], 6))
db.commit()
' "$LOGIN" "$DITTA"

REG="$BUILD/tools/tavo-registro"
KEY='\SOFTWARE\Brevanta\ZT4\Login'
"$REG" "$KEY" TipoDB 6
"$REG" "$KEY" DataBase "$LOGIN"
"$REG" "$KEY" Server ""
"$REG" "$KEY" Dizionario "$ROOT/dictionary/"
"$REG" "$KEY" PathCustom "$ROOT/custom/sqlite/"

set +e
QT_QPA_PLATFORM=offscreen "$BUILD/programs/TavoAgentiServerReplica" DEMO
CODE=$?
set -e
echo "Codice di uscita: $CODE"
python3 - "$DITTA" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
row = db.execute("SELECT IdEvento, FlStato, Log FROM EventiLog WHERE IdEvento = 'MOBIL' ORDER BY rowid DESC LIMIT 1").fetchone()
if row:
    print("EventiLog: IdEvento=%s FlStato=%s" % (row[0], row[1]))
    for line in (row[2] or "").splitlines():
        print("  " + line)
PY
exit $CODE
