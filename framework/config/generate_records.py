#!/usr/bin/env python3
"""Generates the typed configuration records and their dictionary descriptors
from options.tsv, the one table of every configuration option.

  generate_records.py --options options.tsv --source-dir DIR
      writes DIR/framework/config/XZT4ConfigRecords.h and .cpp, and the
      test helper XZT4ConfigProbe.h
  generate_records.py --options options.tsv --dictionary DIR
      writes DIR/CFG_<MODULO><NN>.defm, one memory-table descriptor per record
  generate_records.py --options options.tsv --check-dictionary DIR
      fails when the descriptors in DIR differ from what would be written

The records and the descriptors share the defaults of the table, so the
values a company initialisation writes for missing options are the values a
record reads when the option is missing.
"""

import argparse
import os
import re
import sys

KINDS = ("boolean", "integer", "decimal", "text", "date")
CPP_TYPES = {"boolean": "bool", "integer": "qint32", "decimal": "long double",
             "text": "QString", "date": "double"}
# Data-dictionary column 1 (field data type) per kind.
DICT_TYPES = {"boolean": 1, "integer": 2, "decimal": 8, "text": 0, "date": 6}
CPP_KEYWORDS = {"and", "or", "not", "delete", "new", "default", "class", "int", "bool"}


class Option:
    def __init__(self, section, name, kind, default, empty_default, meaning, line):
        self.section, self.name, self.kind = section, name, kind
        self.default, self.empty_default, self.meaning = default, empty_default, meaning
        self.line = line


def fail(message):
    sys.exit("generate_records.py: " + message)


def read_options(path):
    sections = {}
    with open(path, encoding="utf-8") as f:
        rows = f.read().split("\n")
    if not rows or rows[0].split("\t") != ["section", "option", "kind", "default",
                                          "empty_text_default", "meaning"]:
        fail(f"{path}: unexpected header")
    for number, row in enumerate(rows[1:], start=2):
        if not row.strip():
            continue
        cells = row.split("\t")
        if len(cells) != 6:
            fail(f"{path}:{number}: expected 6 columns, found {len(cells)}")
        section, name, kind, default, empty_default, meaning = cells
        where = f"{path}:{number}"
        if not re.fullmatch(r"[A-Z][A-Z0-9]{3}\d\d", section):
            fail(f"{where}: bad section {section!r}")
        if not re.fullmatch(r"[A-Za-z][A-Za-z0-9_]*", name) or name in CPP_KEYWORDS:
            fail(f"{where}: bad option name {name!r}")
        if kind not in KINDS:
            fail(f"{where}: bad kind {kind!r}")
        if kind == "boolean" and default not in ("0", "1"):
            fail(f"{where}: a boolean default is 0 or 1")
        if kind == "integer" and not re.fullmatch(r"-?\d+", default):
            fail(f"{where}: bad integer default {default!r}")
        if kind == "decimal" and not re.fullmatch(r"-?\d+(\.\d+)?", default):
            fail(f"{where}: bad decimal default {default!r} (write it with a full stop)")
        if kind in ("text", "date") and default:
            fail(f"{where}: a {kind} option has no default; a text option may have an empty-text default")
        if kind != "text" and empty_default:
            fail(f"{where}: only text options have an empty-text default")
        if any(c in empty_default for c in "|=\"") or empty_default != empty_default.strip():
            fail(f"{where}: the empty-text default cannot hold | = \" or surrounding blanks")
        options = sections.setdefault(section, [])
        if any(o.name.lower() == name.lower() for o in options):
            fail(f"{where}: option {name} appears twice in {section}")
        options.append(Option(section, name, kind, default, empty_default, meaning, number))
    for section, options in sections.items():
        members = {"F" + o.name for o in options} | {o.name for o in options}
        if len(members) != 2 * len(options):
            fail(f"{section}: an option name clashes with the field of another option")
    return dict(sorted(sections.items()))


def cpp_string(text):
    return "u\"" + text.replace("\\", "\\\\").replace("\"", "\\\"") + "\""


def cpp_default(option):
    if option.kind == "boolean":
        return "true" if option.default == "1" else "false"
    if option.kind == "integer":
        return option.default
    if option.kind == "decimal":
        value = option.default if "." in option.default else option.default + ".0"
        return value + "L"
    if option.kind == "date":
        return "0.0"
    return "QString()"


def reader_call(option):
    name = cpp_string(option.name)
    if option.kind == "boolean":
        return f"r.Boolean({name}, {cpp_default(option)})"
    if option.kind == "integer":
        return f"r.Integer({name}, {cpp_default(option)})"
    if option.kind == "decimal":
        return f"r.Decimal({name}, {cpp_default(option)})"
    if option.kind == "date":
        return f"r.Date({name})"
    if option.empty_default:
        return f"r.Text({name}, {cpp_string(option.empty_default)})"
    return f"r.Text({name})"


HEADER_NOTE = "// Generated by framework/config/generate_records.py from options.tsv: do not edit.\n"


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8", newline="") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)


def generate_sources(sections, out_dir):
    h = [HEADER_NOTE, "#pragma once\n\n",
         "#include \"framework/config/XZT4CustomConfig.h\"\n\n",
         "#include <QString>\n#include <QStringList>\n#include <QtGlobal>\n\n",
         "// Every section with a record class, in key order: X(key, module, number).\n",
         "#define TAVO_CONFIG_SECTIONS(X) \\\n"]
    keys = list(sections)
    for i, key in enumerate(keys):
        end = " \\\n" if i + 1 < len(keys) else "\n"
        h.append(f"  X({key}, \"{key[:4]}\", \"{key[4:]}\"){end}")
    h.append(f"\ninline constexpr int kConfigSectionCount = {len(keys)};\n")
    cpp = [HEADER_NOTE, "#include \"framework/config/XZT4ConfigRecords.h\"\n\n",
           "#include \"framework/config/ConfigOptionReader.h\"\n"]
    for key, options in sections.items():
        cls = "TXZT4Config" + key
        h.append(f"\n// Section {key[:4]} {key[4:]}, {len(options)} options.\n")
        h.append(f"class {cls} : public TXZT4CustomConfig {{\n public:\n")
        h.append(f"  explicit {cls}(const QStringList& AList);\n\n")
        for o in options:
            h.append(f"  {CPP_TYPES[o.kind]} {o.name}() const {{ return F{o.name}; }}\n")
        h.append("\n protected:\n")
        for o in options:
            h.append(f"  {CPP_TYPES[o.kind]} F{o.name} = {cpp_default(o)};\n")
        h.append("};\n")
        cpp.append(f"\n{cls}::{cls}(const QStringList& AList) : TXZT4CustomConfig(AList) {{\n")
        cpp.append("  const ConfigOptionReader r(AList);\n")
        for o in options:
            cpp.append(f"  F{o.name} = {reader_call(o)};\n")
        cpp.append("}\n")
    probe = [HEADER_NOTE, "#pragma once\n",
             "// For tests: every option of a section's record as (name, value text), in\n",
             "// table order; booleans 1/0, numbers in C notation, dates as day numbers.\n\n",
             "#include \"framework/config/XZT4Config.h\"\n\n",
             "#include <QString>\n#include <cstdio>\n#include <utility>\n#include <vector>\n\n",
             "namespace configprobe {\n\n",
             "inline QString Show(bool v) { return v ? QStringLiteral(\"1\") : QStringLiteral(\"0\"); }\n",
             "inline QString Show(qint32 v) { return QString::number(v); }\n",
             "inline QString Show(double v) { return QString::number(v, 'g', 17); }\n",
             "inline QString Show(long double v) {\n  char buffer[64];\n",
             "  std::snprintf(buffer, sizeof buffer, \"%.21Lg\", v);\n  return QString::fromLatin1(buffer);\n}\n",
             "inline QString Show(const QString& v) { return v; }\n\n",
             "using Values = std::vector<std::pair<QString, QString>>;\n\n",
             "// The values of section `key` (\"SBAS01\") as the store gives them.\n",
             "inline Values RecordValues(TXZT4Config& store, const QString& key) {\n"]
    for key, options in sections.items():
        probe.append(f"  if (key == QLatin1String(\"{key}\")) {{\n    const auto* r = store.Get{key}();\n    return {{\n")
        for o in options:
            probe.append(f"      {{QStringLiteral(\"{o.name}\"), Show(r->{o.name}())}},\n")
        probe.append("    };\n  }\n")
    probe.append("  return {};\n}\n\n}  // namespace configprobe\n")
    base = os.path.join(out_dir, "framework", "config")
    write_if_changed(os.path.join(base, "XZT4ConfigProbe.h"), "".join(probe))
    write_if_changed(os.path.join(base, "XZT4ConfigRecords.h"), "".join(h))
    write_if_changed(os.path.join(base, "XZT4ConfigRecords.cpp"), "".join(cpp))


def descriptor_default(option):
    if option.kind == "decimal":
        return option.default.replace(".", ",")  # the Italian form the records read
    if option.kind == "text":
        return option.empty_default
    return option.default


def descriptors(sections):
    files = {}
    for key, options in sections.items():
        lines = ["_VERSIONE_=1",
                 "# Generato da framework/config/options.tsv: non modificare a mano.",
                 f"Sezione=0|60|0|1|0|0|||0|0|0|0|0|||||Configurazione {key[:4]} {key[4:]}"]
        for o in options:
            length = 255 if o.kind == "text" else 0
            decimals = 0
            if o.kind == "decimal":
                decimals = max(2, len(o.default.partition(".")[2]))
            columns = [DICT_TYPES[o.kind], length, decimals, 1, 1, 0, "", "", 0, 0, 0, 0, 0, "",
                       descriptor_default(o), "", "", o.name]
            assert len(columns) == 18
            lines.append(o.name + "=" + "|".join(str(c) for c in columns))
        files[f"CFG_{key}.defm"] = "\n".join(lines) + "\n"
    return files


EDITOR_HEADER = ["section", "option", "kind", "default", "class", "input", "number_format", "search",
                 "caption", "values"]


def read_editor_options(path, sections):
    """The editor's table: per option its class, input kind, number format,
    search file, caption and value list; options no record carries also give
    their kind ("password" is a text shown masked) and default here."""
    editor = {}
    with open(path, encoding="utf-8") as f:
        rows = f.read().split("\n")
    if not rows or rows[0].split("\t") != EDITOR_HEADER:
        fail(f"{path}: unexpected header")
    for number, row in enumerate(rows[1:], start=2):
        if not row.strip():
            continue
        cells = row.split("\t")
        where = f"{path}:{number}"
        if len(cells) != len(EDITOR_HEADER):
            fail(f"{where}: expected {len(EDITOR_HEADER)} columns, found {len(cells)}")
        section, name, kind, default, klass, inp, fmt, search, caption, values = cells
        record = {o.name: o for o in sections.get(section, [])}
        if name in record:
            if kind or default:
                fail(f"{where}: {name} takes kind and default from options.tsv")
            option = record[name]
        else:
            if kind not in ("integer", "text", "password"):
                fail(f"{where}: {name} is in no record: give it a kind (integer, text, password)")
            if kind == "integer" and not re.fullmatch(r"-?\d+", default):
                fail(f"{where}: bad integer default {default!r}")
            if kind != "integer" and default:
                fail(f"{where}: a {kind} option has no default")
            option = Option(section, name, kind, default, "", "", number)
        if not re.fullmatch(r"[1-6]", klass):
            fail(f"{where}: the class is 1 to 5 (6 keeps the option off the screen)")
        if not caption or any(c in caption for c in "|=\""):
            fail(f"{where}: the caption is required and cannot hold | = \"")
        options = editor.setdefault(section, [])
        if any(o.name.lower() == name.lower() for o, _ in options):
            fail(f"{where}: option {name} appears twice in {section}")
        options.append((option, dict(klass=klass, input=inp or "0", format=fmt or "0", search=search,
                                     caption=caption, values=values)))
    for section, options in editor.items():
        named = {o.name for o, _ in options}
        missing = [o.name for o in sections.get(section, []) if o.name not in named]
        if missing:
            fail(f"{path}: {section} lacks " + ", ".join(missing))
    return dict(sorted(editor.items()))


def editor_descriptors(editor):
    files = {}
    for key, options in editor.items():
        lines = ["_VERSIONE_=1",
                 "# Generato da framework/config/options.tsv e editor_options.tsv: non modificare a mano.",
                 f"Sezione=0|60|0|1|0|0|||0|0|0|0|0|||||Configurazione {key[:4]} {key[4:]}"]
        lists = []
        for o, a in options:
            kind = "text" if o.kind == "password" else o.kind
            # A searched code is short: its edit and description box fit the row.
            length = (20 if a["search"] else 255) if kind == "text" else 0
            decimals = 0
            if kind == "decimal":
                decimals = max(2, len(o.default.partition(".")[2]))
            default = "***" if o.kind == "password" else descriptor_default(o)
            columns = [DICT_TYPES[kind], length, decimals, 1, 1, 0, "", "", a["format"], a["input"], a["klass"],
                       # a value list is taken by the list control with search kind 3
                       1 if a["search"] else (3 if a["values"] else 0), 0, "", default, a["search"], a["search"], a["caption"]]
            lines.append(o.name + "=" + "|".join(str(c) for c in columns))
            if a["values"]:
                lists.append(f"{o.name}.ElencoValori={a['values']}")
        files[f"CFG_{key}_P.defm"] = "\n".join(lines + lists) + "\n"
    return files


def all_descriptors(sections, editor_path):
    files = descriptors(sections)
    files.update(editor_descriptors(read_editor_options(editor_path, sections)))
    # The dictionary reads a file without a byte-order mark as Windows-1252:
    # captions with accents need the mark.
    return {name: text if text.isascii() else "\ufeff" + text for name, text in files.items()}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--options", required=True)
    parser.add_argument("--source-dir")
    parser.add_argument("--dictionary")
    parser.add_argument("--check-dictionary")
    parser.add_argument("--editor", help="editor attributes (default: editor_options.tsv beside --options)")
    args = parser.parse_args()
    sections = read_options(args.options)
    editor_path = args.editor or os.path.join(os.path.dirname(os.path.abspath(args.options)), "editor_options.tsv")
    if args.source_dir:
        generate_sources(sections, args.source_dir)
    if args.dictionary:
        for name, text in all_descriptors(sections, editor_path).items():
            write_if_changed(os.path.join(args.dictionary, name), text)
    if args.check_dictionary:
        stale = []
        for name, text in all_descriptors(sections, editor_path).items():
            path = os.path.join(args.check_dictionary, name)
            try:
                with open(path, encoding="utf-8", newline="") as f:
                    if f.read() != text:
                        stale.append(name)
            except FileNotFoundError:
                stale.append(name)
        if stale:
            fail("descriptors out of date (" + ", ".join(stale) + "); run: python3 "
                 "framework/config/generate_records.py --options framework/config/options.tsv "
                 "--dictionary dictionary")


if __name__ == "__main__":
    main()
