#!/bin/sh
# Regenerates golden.jsonl from the reference oracle (see cases.py).
# Usage: tests/testdata/funclib_a/regen.sh [ORACLE_BINARY]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
oracle=${1:-${REF_ORACLE:-$(bash "$here/../../../../shared/oracle/build.sh" 2>/dev/null | tail -n1)}}
python3 "$here/cases.py" "$oracle" "$here/golden.jsonl"
python3 "$here/../share_repeated.py" "$here/golden.jsonl" data
