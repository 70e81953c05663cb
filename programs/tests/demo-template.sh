#!/usr/bin/env bash
# The demo company with the agents module's tables and rows, built once per
# test run into <dir>; the window checks copy it instead of building their own.
#   demo-template.sh <tavo-crea-ditta> <tavo-init-ditta> <tavo-crea-concentratore> <demo data> <dir>
set -eu
crea=$1 init=$2 conc=$3 data=$4 dir=$5
tmp=$(mktemp -d "$dir.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
"$crea" --dati "$data" "$tmp/ditta.sqlite" >/dev/null
"$init" --ditta DEMO "$tmp/ditta.sqlite" >/dev/null
"$conc" --dimostrativo --ditta DEMO "$tmp/ditta.sqlite" "$tmp/custom" >/dev/null
rm -rf "$dir"
mv "$tmp" "$dir"
trap - EXIT
