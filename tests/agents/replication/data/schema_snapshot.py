#!/usr/bin/env python3
"""Writes the dictionary schema of an earlier commit: per logical database of
dictionary/Schema.ini, one line per table with its columns, as the
descriptors of that commit define them. The schema-upgrade test makes a
database of that release from a fresh one by dropping what is not listed.

  schema_snapshot.py <commit> > schema-<date>.txt
Run from the repository root.
"""
import subprocess
import sys


def show(commit, path):
    return subprocess.run(["git", "show", f"{commit}:{path}"], check=True, capture_output=True).stdout.decode("utf-8-sig")


def main():
    commit = sys.argv[1]
    section = None
    out = [f"# dictionary schema at {commit}"]
    for raw in show(commit, "dictionary/Schema.ini").splitlines():
        line = raw.strip()
        if not line or line[0] in ";#":
            continue
        if line.startswith("[") and line.endswith("]"):
            section = line[1:-1]
            out.append(f"[{section}]")
            continue
        if section not in ("Ditta", "Login"):
            continue
        columns = []
        for d in show(commit, f"dictionary/{line}.deft").splitlines():
            d = d.strip()
            if not d or d[0] == "#" or d.startswith("_VERSIONE_") or d.startswith("KEY.") or "=" not in d:
                continue
            name = d.split("=", 1)[0].strip()
            if name.lower() not in (c.lower() for c in columns):
                columns.append(name)
        out.append(line + " " + " ".join(columns))
    print("\n".join(out))


if __name__ == "__main__":
    main()
