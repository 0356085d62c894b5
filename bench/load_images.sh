#!/usr/bin/env bash
# load-images of N image archives (default 20) into a private containerd,
# next to the same `ctr -n=k8s.io images import` commands run by a plain
# shell loop (medians, hyperfine). Every run imports all archives again.
# Needs root, containerd and ctr.
# Usage: bench/load_images.sh [path/to/plinthor] [N]   (default build/plinthor,
#        built when missing)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build/plinthor}
n=${2:-20}
ctd="$root/tests/fixtures/containerd.sh"
if [ ! -x "$bin" ]; then
  cmake -S "$root" -B "$root/build" -G Ninja >/dev/null && ninja -C "$root/build" plinthor >/dev/null
fi
for p in containerd ctr hyperfine; do command -v "$p" >/dev/null || { echo "missing $p"; exit 1; }; done
[ "$(id -u)" = 0 ] || { echo "containerd needs root"; exit 1; }
work=$(mktemp -d /tmp/plinthor-bench-ld-XXXXXX)
trap '"$ctd" stop "$work/c"; rm -rf "$work"' EXIT
cp -r "$root/examples/bundle" "$work/bundle"
cp "$bin" "$work/bundle/plinthor"
mkdir "$work/bundle/images"
for i in $(seq -w 1 "$n"); do "$ctd" image "bench/img$i:1.0" "$work/bundle/images/img$i.tar"; done
eval "$("$ctd" start "$work/c")"
export CONTAINERD_ADDRESS TOP_DATA_PATH="$work/data" NO_COLOR=1
cd "$work/bundle"
{ echo 'set -e'; for f in "$work"/bundle/images/*.tar; do echo "ctr -n=k8s.io images import $f"; done; } > "$work/ctr-only.sh"
hyperfine -N --warmup 2 --runs 15 --export-json "$work/times.json" \
  "./plinthor load-images --verbosity error" "bash $work/ctr-only.sh" >/dev/null
echo "images in containerd: $(ctr -n k8s.io images ls -q | wc -l)"
python3 - "$work/times.json" "$n" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
n = int(sys.argv[2])
tool, alone = (x["median"] * 1000 for x in r)
cpu_tool, cpu_alone = ((x["user"] + x["system"]) * 1000 for x in r)
print(f"median wall clock: plinthor load-images {tool:.1f} ms, ctr alone (shell loop) {alone:.1f} ms, {n} archives")
print(f"added by the tool per archive: {(tool - alone) / n:.2f} ms wall clock, "
      f"{(cpu_tool - cpu_alone) / n:.2f} ms CPU (user+system, means) (aim: under 5 ms)")
PY
