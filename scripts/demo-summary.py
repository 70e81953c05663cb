#!/usr/bin/env python3
# What the device-data import left in the demo company database, read back
# after a run of the replication program: the documents with their totals,
# the stock rows, the accounting movements, the collected open items, the
# new and changed customers, the restock rows, the import register and what
# is still staged for the device.
#   scripts/demo-summary.py [--eventi] <company database> [device]
# The company database is an SQLite file, or "postgresql:<schema>" for a
# schema of the PostgreSQL server that libpq's settings name (PGHOST, PGPORT,
# PGUSER, PGDATABASE), read through psql. With --eventi the script prints
# the last "MOBIL" row of the events log instead.
import os
import re
import sqlite3
import subprocess
import sys
from decimal import Decimal, ROUND_HALF_UP

args = sys.argv[1:]
eventi = "--eventi" in args
args = [a for a in args if a != "--eventi"]
target = args[0]
device = args[1] if len(args) > 1 else "001"


class Psql:
    """The few calls of sqlite3's connection the summary makes, through one
    psql session (a psql per statement cost more than the summary itself):
    the values are bound as psql variables (quoted by psql as literals)."""

    class Error(Exception):
        pass

    NULL = "\x01"

    def __init__(self, schema):
        env = dict(os.environ)
        env["PGOPTIONS"] = "-c search_path=%s,public" % schema
        env.setdefault("PGDATABASE", "tavo")
        self.calls = 0
        self.session = subprocess.Popen(
            ["psql", "-X", "-q", "-A", "-t", "-F", "\x1f", "-R", "\x1e", "-P", "null=" + self.NULL],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env, text=True)

    @staticmethod
    def quoted(v):
        # A psql meta-command argument in single quotes.
        return "'" + str(v).replace("\\", "\\\\").replace("'", "''").replace("\n", "\\n") + "'"

    def execute(self, sql, args=()):
        parts = sql.split("?")
        text = parts[0]
        script = ""
        for i, part in enumerate(parts[1:]):
            script += "\\set p%d %s\n" % (i, self.quoted(args[i]))
            text += ":'p%d'" % i + part
        self.calls += 1
        mark = "--tavo-fine-%d--" % self.calls
        self.session.stdin.write(script + text + ";\n\\echo " + mark + "\n")
        self.session.stdin.flush()
        out = ""
        while True:
            line = self.session.stdout.readline()
            if line == "":
                raise Psql.Error("psql terminato")
            if line.rstrip("\n").endswith(mark):
                out += line.rstrip("\n")[:-len(mark)]
                break
            out += line
        # An error is psql's message on the merged output, in place of the rows.
        if re.search(r"^(psql:[^\n]*: )?(ERROR|FATAL|ERRORE):", out, re.M):
            raise Psql.Error(out)
        out = out[:-1] if out.endswith("\n") else out
        self.result = [tuple(self.value(v) for v in line.split("\x1f")) for line in out.split("\x1e") if line != ""]
        return self

    def value(self, v):
        # psql gives text: NULL as the mark, whole numbers (no leading zero: not a code) as numbers.
        if v == self.NULL:
            return None
        return int(v) if re.fullmatch(r"-?(0|[1-9][0-9]{0,17})", v) else v

    def fetchall(self):
        return self.result

    def fetchone(self):
        return self.result[0] if self.result else None


if target.startswith("postgresql:"):
    db = Psql(target[len("postgresql:"):])
    DbError = Psql.Error
else:
    db = sqlite3.connect(target)
    DbError = sqlite3.Error

if eventi:
    try:
        row = db.execute("SELECT IdEvento, FlStato, Log FROM EventiLog WHERE IdEvento = 'MOBIL' "
                         "ORDER BY KLogEvento DESC LIMIT 1").fetchone()
    except DbError:
        row = None
    if row:
        print("EventiLog: IdEvento=%s FlStato=%s" % (row[0], row[1]))
        for line in (row[2] or "").splitlines():
            print("  " + line)
    sys.exit(0)


def amount(v):
    # Italian format: 1.234,50
    d = Decimal(str(v or 0)).quantize(Decimal("0.01"), rounding=ROUND_HALF_UP)
    s = "{:,.2f}".format(d)
    return s.replace(",", "_").replace(".", ",").replace("_", ".")


def qty(v):
    d = Decimal(str(v or 0)).normalize()
    return format(d, "f").replace(".", ",")


def day(v):
    if not v:
        return ""
    t = str(v)[:10]
    return "%s/%s/%s" % (t[8:10], t[5:7], t[0:4]) if len(t) == 10 else t


def rows(sql, *args):
    try:
        return db.execute(sql, args).fetchall()
    except DbError:
        return []


def scalar(sql, *args):
    r = rows(sql, *args)
    return r[0][0] if r else 0


def name_of(code):
    return scalar("SELECT RagioneSociale FROM Clienti WHERE IdConto = ?", code) or ""


print("Riepilogo dalla ditta:")

# Documents, with the totals the totals engine wrote (taxable and VAT of the
# "TII" row, total of the "TDC" row), the head's own when it has none.
kinds = [
    ("Offerta", "OfferteCliTeste", "OfferteCliTot", "KOfferteCliT", 4),
    ("Ordine", "OrdiniCliTeste", "OrdiniCliTot", "KOrdiniCliT", 2),
    ("DDT", "BolleCliTeste", "BolleCliTot", "KBolleCliT", 0),
    ("Fattura", "FattureCliTeste", "FattureCliTot", "KFattCliT", 1),
]
print("Documenti:")
found = False
for label, head, tot, key, kind in kinds:
    for k, causale, anno, serie, numero, data, cliente, esterno, imp, iva, totale in rows(
            "SELECT H.%(k)s, H.IdCausale, H.Anno, H.Serie, H.Numero, H.DataDocumento, H.IdCliente, H.NumDocEsterno, "
            "COALESCE((SELECT T.Importo1 FROM %(t)s T WHERE T.%(k)s = H.%(k)s AND T.TipoRecord = 'TII' AND T.Progressivo = 1), H.TotImponibile), "
            "COALESCE((SELECT T.Importo2 FROM %(t)s T WHERE T.%(k)s = H.%(k)s AND T.TipoRecord = 'TII' AND T.Progressivo = 1), H.TotIva), "
            "COALESCE((SELECT T.Importo1 FROM %(t)s T WHERE T.%(k)s = H.%(k)s AND T.TipoRecord = 'TDC' AND T.Progressivo = 1), H.TotDocumento) "
            "FROM %(h)s H ORDER BY H.%(k)s" % {"h": head, "t": tot, "k": key}):
        found = True
        # The device's series and number, from the import register (the
        # device numbered the document: same year and number).
        sent = rows("SELECT Serie, Numero FROM FVTavoImportati WHERE IdDispositivo = ? AND TipoElemento = 1 "
                    "AND FlTipoDocumento = ? AND Anno = ? AND Numero = ?", device, kind, anno, numero)
        origine = (" da %s/%s" % sent[0]) if sent else ((" da %s" % esterno) if esterno else "")
        print("  %s %s %s/%s/%s del %s%s, cliente %s %s: imponibile %s, IVA %s, totale %s"
              % (label, causale or "", anno, serie, numero, day(data), origine, cliente, name_of(cliente),
                 amount(imp), amount(iva), amount(totale)))
if not found:
    print("  nessuno")

print("Movimenti di magazzino:")
stock = rows("SELECT IdCausale, IdMagazzino1, IdProdotto, Quantita, DataMovimento, IdConto FROM MovMagazzino "
             "ORDER BY KMovMag")
for causale, magazzino, prodotto, quantita, data, conto in stock:
    dsm = scalar("SELECT RagioneSociale FROM Magazzini WHERE IdMagazzino = ?", magazzino) or ""
    print("  %s del %s: %s %s, magazzino %s %s%s"
          % (causale, day(data), qty(quantita), prodotto, magazzino, dsm, (", cliente " + conto) if conto else ""))
if not stock:
    print("  nessuno")

print("Movimenti contabili:")
heads = rows("SELECT KMovConT, Esercizio, Protocollo, DataMovimento, IdCausale FROM MovContabiliT ORDER BY KMovConT")
for kt, esercizio, protocollo, data, causale in heads:
    righe = rows("SELECT IdContoTp, IdConto, Dare, Avere, Descrizione2 FROM MovContabili WHERE KMovConT = ? "
                 "ORDER BY NumOrdine", kt)
    print("  %s/%s del %s, causale %s: %d righe" % (esercizio, protocollo, day(data), causale, len(righe)))
    for tp, conto, dare, avere, ds in righe:
        print("    %s %s dare %s avere %s%s" % (tp, conto, amount(dare), amount(avere), ("  " + ds) if ds else ""))
if not heads:
    print("  nessuno")

print("Scadenze incassate:")
items = rows("SELECT IdConto, Esercizio, Protocollo, NumRata, IdTipoMovimento, Avere - Dare, DataMovimento, NumDocumento "
             "FROM Scadenze WHERE IdTipoMovimento IN ('AC', 'SC') ORDER BY KScadenze")
for conto, esercizio, protocollo, rata, tipo, importo, data, numero in items:
    print("  %s %s partita %s/%s/%s (documento %s): %s del %s"
          % (tipo, conto, esercizio, protocollo, rata, numero, amount(importo), day(data)))
if not items:
    print("  nessuna")

print("Clienti nuovi:")
nuovi = rows("SELECT Chiave, Riferimento FROM FVTavoImportati WHERE IdDispositivo = ? AND TipoElemento = 2 "
             "ORDER BY DataImportazione", device)
for guid, codice in nuovi:
    conto = (codice or "").split("/")[0]
    dati = rows("SELECT RagioneSociale, Indirizzo, Localita FROM Clienti WHERE IdConto = ?", conto)
    ds = ", ".join(x for x in dati[0] if x) if dati else ""
    print("  %s %s (dispositivo %s)" % (codice, ds, guid))
if not nuovi:
    print("  nessuno")

print("Cliente C0002:")
for ragsoc, indirizzo, cap, localita, prov in rows(
        "SELECT RagioneSociale, Indirizzo, IdCap, Localita, IdProvincia FROM Clienti WHERE IdConto = 'C0002'"):
    print("  %s, %s, %s %s (%s)" % (ragsoc, indirizzo, cap, localita, prov))

print("Richieste di reintegro:")
reintegri = rows("SELECT Anno, Serie, Numero, IdProdotto, Quantita, DataRichiesta FROM FVTMPTavoAgentiRicReintegro "
                 "WHERE IdDispositivo = ? ORDER BY Numero, IdProdotto", device)
for anno, serie, numero, prodotto, quantita, data in reintegri:
    print("  %s/%s/%s: %s %s, richiesta del %s" % (anno, serie, numero, qty(quantita), prodotto, day(data)))
if not reintegri:
    print("  nessuna")

print("Registro delle importazioni del dispositivo %s: %d elementi"
      % (device, scalar("SELECT COUNT(*) FROM FVTavoImportati WHERE IdDispositivo = ?", device)))
staged = [(label, scalar("SELECT COUNT(*) FROM %s WHERE IdDispositivo = ?" % table, device))
          for label, table in (("documenti", "FVTMPDocumentiT"), ("righe", "FVTMPDocumentiR"),
                               ("clienti", "FVTMPClienti"), ("incassi", "FVTMPIncassi"),
                               ("pagamenti", "FVTMPIncassiDoc"))]
if all(n == 0 for _, n in staged):
    print("Ancora da importare per il dispositivo %s: niente" % device)
else:
    print("Ancora da importare per il dispositivo %s: %s"
          % (device, ", ".join("%s %d" % (label, n) for label, n in staged)))
