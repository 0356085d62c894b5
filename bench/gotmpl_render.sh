#!/usr/bin/env bash
# Whole-process rendering of a large values template (bench/gotmpl_values.py)
# by plinthor-probe and by the reference oracle, side by side (hyperfine),
# after checking that both print the same bytes.
# Usage: bench/gotmpl_render.sh [path/to/plinthor-probe] [path/to/oracle]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
probe=${1:-$root/build/plinthor-probe}
oracle=${2:-$(bash "$root/../shared/oracle/build.sh" 2>/dev/null | tail -n1)}
dir=${PLINTHOR_GOTMPL_BENCH_DIR:-/tmp/plinthor-gotmpl-bench}
python3 "$root/bench/gotmpl_values.py" "$dir"
cmp <("$probe" render "$dir/values.tmpl" "$dir/values.json") <("$oracle" render "$dir/values.tmpl" "$dir/values.json")
hyperfine -N --warmup 5 --runs 60 \
  "$probe render $dir/values.tmpl $dir/values.json" \
  "$oracle render $dir/values.tmpl $dir/values.json"
