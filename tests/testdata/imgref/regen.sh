#!/usr/bin/env bash
# Rebuilds golden.jsonl from cases.txt with the reference oracle's imgref mode:
#   bash tests/testdata/imgref/regen.sh
# Line N of golden.jsonl answers line N of cases.txt (an empty line is the
# empty reference). Each case is passed as exactly one argument, bytes as they
# are. To change the cases, edit gen_cases.py and run it first.
set -euo pipefail
# Byte-wise reading: a broken UTF-8 sequence must not swallow the newline.
export LC_ALL=C
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
ORACLE=${ORACLE:-$(bash "$root/../shared/oracle/build.sh" 2>/dev/null | tail -n1)}
out="$here/golden.jsonl"
tmp="$out.tmp"
: > "$tmp"
n=0
while IFS= read -r ref || [ -n "$ref" ]; do
  "$ORACLE" imgref "$ref" >> "$tmp"
  n=$((n + 1))
done < "$here/cases.txt"
mv "$tmp" "$out"
echo "golden.jsonl: $n cases" >&2
