#!/usr/bin/env bash
# A values template built on the common template functions (printf,
# regexReplaceAll, default, toJson/toPrettyJson, sha256sum, trunc, b64enc,
# semverCompare, dict/merge, indent/nindent, upper, replace), rendered by
# plinthor-probe and by the reference oracle, whole process, with hyperfine.
# (toPrettyJson stands in for toYaml, which the reference does not have.)
# Usage: bench/funcs_render.sh [ORACLE] [SECTIONS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
oracle=${1:-$(bash "$root/../shared/oracle/build.sh" 2>/dev/null | tail -n1)}
work=$(mktemp -d /tmp/plinthor-funcs-XXXXXX)
trap 'rm -rf "$work"' EXIT
python3 "$root/bench/funcs_values.py" "$work" "${2:-400}"
probe="$root/build/plinthor-probe"
"$probe" render "$work/values.tpl" "$work/data.json" > "$work/ours.txt"
"$oracle" render "$work/values.tpl" "$work/data.json" > "$work/theirs.txt"
cmp "$work/ours.txt" "$work/theirs.txt" && echo "outputs identical ($(wc -c < "$work/ours.txt") bytes)"
hyperfine -N --warmup 3 --runs 20 \
  "$probe render $work/values.tpl $work/data.json" \
  "$oracle render $work/values.tpl $work/data.json"
