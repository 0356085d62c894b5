#!/bin/sh
# Regenerates golden.jsonl from cases.py with the reference oracle, in the
# fixed zone the tests use (the same steps as funclib_b).
# Usage: tests/testdata/funclib_objects/regen.sh [ORACLE_BINARY]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
GOLDEN_DIR="$here" exec sh "$here/../funclib_b/regen.sh" "$@"
