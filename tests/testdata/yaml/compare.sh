#!/usr/bin/env bash
# Runs every input of this folder through plinthor-probe and reports each
# answer that differs from the recorded oracle answer.
# Usage: tests/testdata/yaml/compare.sh PATH/TO/plinthor-probe
set -uo pipefail
PROBE=$(realpath "$1")
cd "$(dirname "$0")"
bad=0
check() { # check GOLDEN MODE... INPUT
  local golden=$1; shift
  local out err
  out=$("$PROBE" "$@" 2>/tmp/compare.$$.err; echo "rc=$?")
  err=$(cat /tmp/compare.$$.err)
  if [ -e "$golden.err" ]; then
    if [ "$err" != "$(cat "$golden.err")" ]; then echo "DIFF $golden (error): got [$err]"; bad=1; fi
  elif [ "$out" != "$(cat "$golden"; echo "rc=0")" ]; then
    echo "DIFF $golden"; diff <(cat "$golden"; echo "rc=0") <(echo "$out") | head -10; bad=1
  fi
}
for f in corpus/*.yaml; do
  check "$f.yaml2json" yaml2json "$f"
  if [ -e "$f.json2yaml" ]; then
    head -n1 "$f.yaml2json" >/tmp/compare.$$.json
    check "$f.json2yaml" json2yaml /tmp/compare.$$.json
  fi
done
for f in writer/*.json; do
  for m in json2yaml toyaml tojson toprettyjson; do check "$f.$m" "$m" "$f"; done
done
for f in records/*.yaml; do
  [ -e "$f" ] || continue
  kind=$(basename "$f"); kind=${kind%%_*}
  check "$f.yamlrecord" yamlrecord "$kind" "$f"
done
rm -f /tmp/compare.$$.*
exit $bad
