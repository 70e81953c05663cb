#!/usr/bin/env python3
"""What a fresh SQLite database has and an upgraded one lacks: tables,
columns, primary keys, indexes, views (the tables only the upgraded one has
are listed too). Exit 1 when something is missing.

  compare-sqlite-schema.py <fresh.sqlite> <upgraded.sqlite>
"""
import sqlite3, sys

def schema(path):
    db = sqlite3.connect(path)
    out = {"table": {}, "pk": {}, "index": set(), "view": set()}
    for name, typ in db.execute("SELECT name, type FROM sqlite_master WHERE type IN ('table','view','index') AND name NOT LIKE 'sqlite_%'"):
        n = name.lower()
        if typ == "view": out["view"].add(n)
        elif typ == "index": out["index"].add(n)
        else:
            cols = db.execute(f'SELECT name, pk FROM pragma_table_info(?)', (name,)).fetchall()
            out["table"][n] = {c.lower() for c, _ in cols}
            out["pk"][n] = [c.lower() for c, pk in sorted(cols, key=lambda x: x[1]) if pk]
    return out

fresh, got = schema(sys.argv[1]), schema(sys.argv[2])
missing = []
for t, cols in fresh["table"].items():
    if t not in got["table"]: missing.append("table " + t); continue
    missing += [f"column {t}.{c}" for c in sorted(cols - got["table"][t])]
    if fresh["pk"][t] != got["pk"][t]: missing.append(f"primary key {t}: {got['pk'][t]} instead of {fresh['pk'][t]}")
missing += ["index " + i for i in sorted(fresh["index"] - got["index"])]
missing += ["view " + v for v in sorted(fresh["view"] - got["view"])]
extra = sorted(set(got["table"]) - set(fresh["table"]))
print(f"{sys.argv[1]} -> {sys.argv[2]}: {len(fresh['table'])} tables, {sum(len(c) for c in fresh['table'].values())} columns, "
      f"{len(fresh['index'])} indexes, {len(fresh['view'])} views; missing {len(missing)}")
for m in missing: print("  missing", m)
if extra: print("  tables only in the upgraded one:", ", ".join(extra))
sys.exit(1 if missing else 0)
