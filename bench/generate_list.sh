#!/usr/bin/env bash
# Many small renders: `image generate --list-src` on a mapping file of N
# entries, each `dest` a template of the four registry naming functions,
# next to reading the same file as YAML (`plinthor-probe yaml2json`).
# Whole processes, medians (hyperfine); the aim is a ratio of at most 3.
# Usage: bench/generate_list.sh [ENTRIES]   (default 10000)
#   BIN, PROBE: binaries (default build/plinthor, build/plinthor-probe); RUNS (default 20).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
n=${1:-10000}; runs=${RUNS:-20}
bin=${BIN:-$root/build/plinthor}
probe=${PROBE:-$root/build/plinthor-probe}
work=$(mktemp -d /tmp/plinthor-genlist-XXXXXX)
trap 'rm -rf "$work"' EXIT
export TOP_DATA_PATH="$work/data" NO_COLOR=1

python3 - "$n" "$work/map.yaml" <<'PY'
import sys
n, path = int(sys.argv[1]), sys.argv[2]
with open(path, "w") as f:
    for i in range(n):
        name, tag = f"img{i}", f"1.{i % 7}"
        f.write(f"- src: quay.example/acme/{name}:{tag}\n")
        f.write("  dest: '{{ dockerHost . \"quay.example\" }}/{{ dockerRepoPrefix . \"acme\" }}/"
                f"{{{{ dockerImageName . \"{name}\" }}}}:{{{{ dockerImageTag . \"{name}\" \"{tag}\" \"-\" }}}}'\n")
PY
# Both must succeed on the file before they are timed.
[ "$("$bin" image generate -f "$work/map.yaml" --list-src | grep -c .)" = "$n" ]
"$probe" yaml2json "$work/map.yaml" >/dev/null

hyperfine -N --warmup 3 --runs "$runs" --export-json "$work/r.json" \
  "$bin image generate -f $work/map.yaml --list-src" \
  "$probe yaml2json $work/map.yaml" >/dev/null
python3 - "$work/r.json" "$n" <<'PY'
import json, sys
rs = json.load(open(sys.argv[1]))["results"]
gen, yml = rs[0]["median"], rs[1]["median"]
print(f"{sys.argv[2]} entries")
print(f"{'image generate --list-src':28} {gen * 1000:10.1f} ms (median)")
print(f"{'plinthor-probe yaml2json':28} {yml * 1000:10.1f} ms (median)")
print(f"ratio generate / yaml2json: {gen / yml:.2f}")
PY
