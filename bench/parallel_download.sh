#!/usr/bin/env bash
# `image download` several images at a time over a distant link: the test
# bed's slow link relay (25 ms each way) in front of a loopback registry
# holding 24 small images (make-test-images.sh -n 24). Side by side, round
# after round, each run from an empty work directory and an empty podman
# store:
#   skopeo6   plinthor image download --via skopeo --jobs 6
#   podman1   plinthor image download --docker-cmd podman --jobs 1
#   podman6   plinthor image download --docker-cmd podman --jobs 6
#   hand6     six `skopeo copy docker://… docker-archive:…` at a time (xargs -P6)
# The tool runs use --skip-gzip: the bundle step is the same whichever way
# the tars came (bench/tgz_bundle.sh and bench/zstd_bundle.sh measure it).
# Reports the median wall time of each and the ratios the targets name.
#
# Usage: bench/parallel_download.sh   BIN=path (default build/plinthor); RUNS (default 3);
#        IMAGES (default 24); DELAY_MS (default 25); TESTBED (default ../shared/testbed).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${BIN:-$root/build/plinthor}
runs=${RUNS:-3}; n=${IMAGES:-24}; delay=${DELAY_MS:-25}
tb=$(cd "${TESTBED:-$root/../shared/testbed}" && pwd)
work=$(mktemp -d /tmp/plinthor-pdl-bench-XXXXXX)
trap '"$tb/stop-service.sh" "$work/link" "$work/reg" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
eval "$("$tb/start-registry.sh" -d "$work/reg")" >/dev/null
"$tb/make-test-images.sh" -o "$work/img" -n "$n" "$REGISTRY_HOST" >/dev/null
eval "$("$tb/start-slow-link.sh" -d "$work/link" -t "$REGISTRY_HOST" -l "$delay")"
eval "$("$tb/podman-env.sh" -d "$work/pe" "$REGISTRY_HOST" "$LINK_HOST")"
for i in $(seq 1 "$n"); do
  printf -- '- src: %s/testbed/img%s:1.0\n  dest: %s/testbed/img%s:1.0\n' "$LINK_HOST" "$i" "$LINK_HOST" "$i"
done > "$work/map.yaml"
echo "== $n images behind a link of $delay ms each way, $runs rounds"

skopeo6() { "$bin" image download -f "$work/map.yaml" --via skopeo --jobs 6 --skip-gzip -d "$work/out" >/dev/null 2>&1; }
podman1() { "$bin" image download -f "$work/map.yaml" --docker-cmd podman --jobs 1 --skip-gzip -d "$work/out" >/dev/null 2>&1; }
podman6() { "$bin" image download -f "$work/map.yaml" --docker-cmd podman --jobs 6 --skip-gzip -d "$work/out" >/dev/null 2>&1; }
hand6() {
  mkdir -p "$work/out"
  seq 1 "$n" | xargs -P6 -I{} skopeo copy -q --override-arch amd64 --override-os linux \
    "docker://$LINK_HOST/testbed/img{}:1.0" "docker-archive:$work/out/testbed--img{}--1.0.tar:testbed/img{}:1.0" >/dev/null
}
names=(skopeo6 podman1 podman6 hand6)
declare -A times
for ((r = 1; r <= runs; r++)); do
  for name in "${names[@]}"; do
    podman rmi -a -f >/dev/null 2>&1 || true
    rm -rf "$work/out"
    s=$(date +%s%N); "$name"; e=$(date +%s%N)
    [ "$(ls "$work/out"/images/*.tar "$work/out"/*.tar 2>/dev/null | wc -l)" = "$n" ] || { echo "$name wrote no $n tars" >&2; exit 1; }
    times[$name]+="$(awk -v s="$s" -v e="$e" 'BEGIN {printf "%.2f", (e - s) / 1e9}') "
  done
done
median() { tr ' ' '\n' | grep . | sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
declare -A med
for name in "${names[@]}"; do
  med[$name]=$(median <<<"${times[$name]}")
  echo "  $name: ${times[$name]}s, median ${med[$name]} s"
done
ratio() { awk -v a="${med[$1]}" -v b="${med[$2]}" -v t="$3" 'BEGIN {r = a / b; printf "%-8s / %-8s %.2f (target <= %s) %s\n", ARGV[1], ARGV[2], r, t, r <= t ? "ok" : "MISSED"}' "$1" "$2"; }
ratio skopeo6 podman1 0.35
ratio skopeo6 hand6 1.15
ratio podman6 podman1 0.75
