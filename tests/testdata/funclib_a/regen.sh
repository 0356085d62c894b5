#!/bin/sh
# Regenerates golden.jsonl from the reference oracle (see cases.py).
# Usage: tests/testdata/funclib_a/regen.sh [ORACLE_BINARY]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
python3 "$here/cases.py" "${1:-${REF_ORACLE:-$HOME/.cache/ref-oracle/bin/ref-oracle}}" "$here/golden.jsonl"
