#!/usr/bin/env python3
"""Lists every `catch (...)` whose block is empty and says nothing of why.

A failure dropped without a word hides which drops are meant: each empty
catch-all either carries a one-line reason (a comment inside the block) or
is replaced by IgnoraErrori, which names what it drops. Exit 1 when any is
found, with file:line of each.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FOLDERS = ("framework", "erp", "agents", "replica", "plugin", "programs", "tools", "bench", "tests")
CATCH_ALL = re.compile(r"catch\s*\(\s*\.\.\.\s*\)\s*\{")


def empty_catches(text):
    for m in CATCH_ALL.finditer(text):
        i = m.end()
        depth = 1
        j = i
        while j < len(text) and depth:
            if text[j] == "{":
                depth += 1
            elif text[j] == "}":
                depth -= 1
            j += 1
        if text[i : j - 1].strip() == "":
            yield text.count("\n", 0, m.start()) + 1


def main():
    found = []
    for folder in FOLDERS:
        for dirpath, _dirs, files in os.walk(os.path.join(ROOT, folder)):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for line in empty_catches(text):
                    found.append(f"{os.path.relpath(path, ROOT)}:{line}")
    for place in found:
        print(f"empty catch (...) without a reason: {place}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
