#!/usr/bin/env bash
# Regenerates the golden answers of this folder from the reference oracle.
# Usage: tests/testdata/yaml/regen.sh [ORACLE_BINARY]
# Each input gets one file per mode: <input>.<mode> holds standard output, and
# <input>.<mode>.err the error text when the oracle exits non-zero.
# Note: corpus/keys_typed.yaml.json2yaml may come out in another key order
# from one run to the next: Go's YAML writer sorts keys with an order that is
# not transitive for some mixes of numbers and texts, and the result then
# depends on map iteration order. Keep the committed file when only that
# order changes.
set -euo pipefail
shopt -s nullglob
cd "$(dirname "$0")"
ORACLE=${1:-${REF_ORACLE:-$(bash ../../../../shared/oracle/build.sh 2>/dev/null | tail -n1)}}

record() { # record MODE... INPUT
  local input=${!#} name mode_name
  mode_name=$1
  name="$input.$mode_name"
  rm -f "$name" "$name.err"
  # A failure keeps only the error text; a success only the output.
  if ! "$ORACLE" "$@" >"$name" 2>"$name.err"; then rm -f "$name"; else rm -f "$name.err"; fi
}

for f in corpus/*.yaml; do
  record yaml2json "$f"
  # The first line (YAMLToJSON) feeds the writer, when the reader accepted it.
  if [ ! -e "$f.yaml2json.err" ]; then
    head -n1 "$f.yaml2json" >"$f.tmp.json"
    "$ORACLE" json2yaml "$f.tmp.json" >"$f.json2yaml" 2>/dev/null || rm -f "$f.json2yaml"
    rm -f "$f.tmp.json"
  fi
done
for f in writer/*.json; do
  for m in json2yaml toyaml tojson toprettyjson; do record "$m" "$f"; done
done
for f in records/*.yaml; do
  kind=$(basename "$f"); kind=${kind%%_*}
  record yamlrecord "$kind" "$f"
done
