#!/usr/bin/env bash
# Whole-process start-up of plinthor next to /bin/true (medians, hyperfine):
#   plinthor --help, and uninstall-ni --dry-run on the example bundle. The
#   latter runs the bundle's stand-in helm (a shell script), timed on its own
#   in the last row: the difference is plinthor's share.
# Usage: bench/startup.sh [path/to/plinthor]   (default build/plinthor)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build/plinthor}
work=$(mktemp -d /tmp/plinthor-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
cp -r "$root/examples/bundle" "$work/bundle"
cp "$bin" "$work/bundle/plinthor"
export TOP_DATA_PATH="$work/data" NO_COLOR=1
cd "$work/bundle"
hyperfine -N --warmup 20 --runs 300 --export-json "$work/r.json" \
  '/bin/true' './plinthor --help' './plinthor uninstall-ni --dry-run' \
  './tools/helm list -a -A -o=json' >/dev/null
python3 - "$work/r.json" <<'PY'
import json, sys
rs = json.load(open(sys.argv[1]))["results"]
base = rs[0]["median"]
print(f"{'command':40} {'median ms':>10} {'x /bin/true':>12}")
for r in rs:
    print(f"{r['command']:40} {r['median']*1000:10.3f} {r['median']/base:12.2f}")
PY
