#!/usr/bin/env python3
"""Checks that every command the README shows exists as written.

Usage: check-readme-commands.py <source folder> <build folder>

Read from the README's code blocks (sh or untagged; crontab lines too) and
from its inline `make ...` spans:
- make: each target is one of the Makefile's rules, each VAR=value one of its
  variables;
- build/tools/<tool> and build/programs/<program> (or a program named by
  its bare or installed path, or ./<name> in the installed folder): the file
  is built; each --option of a tool is one its --help lists;
- the machine's commands the office section uses (psql, install) are on the PATH;
- the README's links to files of the repository name files that exist.
Prints one line per fault and exits 1 on any.
"""
import os
import re
import shlex
import shutil
import subprocess
import sys

SHELL_WORDS = {"export", "cd", "cp", "mkdir", "chmod", "echo", "sudo", "umask"}
# Commands of the machine the office section uses (found on the PATH).
SYSTEM_COMMANDS = {"psql", "install", "runuser"}


def makefile_names(path):
    text = open(path, encoding="utf-8").read()
    targets, variables = set(), set()
    for line in text.splitlines():
        m = re.match(r"^\.PHONY:\s*(.*)$", line)
        if m:
            targets.update(m.group(1).split())
            continue
        m = re.match(r"^([A-Za-z0-9_.%-][A-Za-z0-9_.% -]*):(?!=)", line)
        if m and not line.startswith("\t"):
            targets.update(m.group(1).split())
        m = re.match(r"^(?:export\s+)?([A-Za-z_][A-Za-z0-9_]*)\s*(\?|:|\+)?=", line)
        if m:
            variables.add(m.group(1))
    variables.update(re.findall(r"\$\(([A-Za-z_][A-Za-z0-9_]*)\)", text))
    return targets, variables


def code_commands(readme):
    """The command lines of the README's shell and untagged code blocks."""
    commands, block, lang = [], None, None
    for line in readme.splitlines():
        fence = re.match(r"^```(\w*)\s*$", line)
        if fence:
            if block is None:
                block, lang = [], fence.group(1)
            else:
                if lang in ("", "sh", "bash", "shell"):
                    commands.extend(join_lines(block))
                block = None
            continue
        if block is not None:
            block.append(line)
    for span in re.findall(r"`(make(?: [^`]*)?)`", readme):
        commands.append(span)
    return commands


def join_lines(lines):
    out, current = [], ""
    for line in lines:
        if line.rstrip().endswith("\\"):
            current += line.rstrip()[:-1] + " "
            continue
        current += line
        if current.strip():
            out.append(current.strip())
        current = ""
    return out


def words_of(command):
    # A crontab line: five time fields, then the command.
    fields = command.split()
    if len(fields) > 5 and all(re.match(r"^[\d*/,-]+$", f) for f in fields[:5]):
        command = " ".join(fields[5:])
    command = re.split(r"\s#", command, maxsplit=1)[0]
    command = re.split(r"\s(?:>>|>|2>&1|\|)", command, maxsplit=1)[0]
    try:
        return shlex.split(command)
    except ValueError:
        return command.split()


def tool_options(executable, cache):
    if executable not in cache:
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        try:
            run = subprocess.run([executable, "--help"], capture_output=True, text=True,
                                 timeout=60, env=env)
            cache[executable] = set(re.findall(r"--[A-Za-z][A-Za-z0-9-]*", run.stdout + run.stderr))
        except (OSError, subprocess.TimeoutExpired):
            cache[executable] = set()
    return cache[executable]


def main():
    source, build = sys.argv[1], sys.argv[2]
    readme = open(os.path.join(source, "README.md"), encoding="utf-8").read()
    targets, variables = makefile_names(os.path.join(source, "Makefile"))
    programs = set(os.listdir(os.path.join(build, "programs")))
    faults, help_cache = [], {}
    for command in code_commands(readme):
        words = words_of(command)
        if not words or words[0] in SHELL_WORDS:
            continue
        head = words[0]
        if head == "make":
            for word in words[1:]:
                if "=" in word:
                    name = word.split("=", 1)[0]
                    if name not in variables:
                        faults.append(f"{command}: il Makefile non ha la variabile {name}")
                elif not word.startswith("-") and word not in targets:
                    faults.append(f"{command}: il Makefile non ha il target {word}")
            continue
        if head in SYSTEM_COMMANDS:
            if shutil.which(head) is None:
                faults.append(f"{command}: {head} non è installato")
            continue
        if head.startswith("./"):
            # A tool or program run from the installed folder (cd /opt/tavo/bin).
            name = head[2:]
            head = f"build/tools/{name}" if os.path.exists(os.path.join(build, "tools", name)) else f"build/programs/{name}"
        if head.startswith("build/"):
            executable = os.path.join(build, head[len("build/"):])
            if not os.access(executable, os.X_OK):
                faults.append(f"{command}: {head} non esiste nella build")
                continue
            options = [w.split("=", 1)[0] for w in words[1:] if w.startswith("--")]
            if options:
                known = tool_options(executable, help_cache)
                for option in options:
                    if option not in known:
                        faults.append(f"{command}: {head} non ha l'opzione {option}")
            continue
        if os.path.basename(head) in programs:
            continue
        faults.append(f"{command}: comando sconosciuto {head}")
    for target in re.findall(r"\]\(([^)#:]+)\)", readme):
        if not os.path.exists(os.path.join(source, target)):
            faults.append(f"collegamento a un file che non esiste: {target}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
