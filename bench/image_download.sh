#!/usr/bin/env bash
# `image download` end to end against a loopback registry with podman, next
# to the same steps written as a shell pipeline:
#   ours   plinthor image download --docker-cmd podman --jobs 1 (pull, tag, save to a
#          temporary file, rename, SHA-256, scripts, index, images.tgz)
#   shell  podman pull; podman tag; podman save > f; sha256sum f;
#          tar -cf - ... | gzip -6 > images.tgz
# Each run starts from an empty work directory and an empty podman store.
# Reports the median wall time of RUNS runs.
#
# Usage: bench/image_download.sh [IMAGES] [MB_PER_IMAGE]   (defaults 2 and 100)
#   BIN=path (default build/plinthor); RUNS (default 3).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
n=${1:-2}; mb=${2:-100}; runs=${RUNS:-3}
bin=${BIN:-$root/build/plinthor}
reg="$root/tests/fixtures/registry.sh"
work=$(mktemp -d /tmp/plinthor-dl-bench-XXXXXX)
trap '"$reg" stop "$work/reg"; rm -rf "$work"' EXIT
eval "$("$reg" start "$work/reg")"
eval "$("$reg" env "$work/pe" "$HOST")"

echo "== pushing $n images of $mb MB (random bytes, half compressible text)"
for i in $(seq 1 "$n"); do
  d="$work/img$i"; mkdir -p "$d"
  head -c $((mb * 512 * 1024)) /dev/urandom > "$d/random.bin"
  { yes "image $i line of text for the compressible half" || true; } | head -c $((mb * 512 * 1024)) > "$d/text.txt"
  tar -C "$d" -cf "$work/layer$i.tar" random.bin text.txt
  podman import -q "$work/layer$i.tar" "localhost/bench/img$i:1.0" >/dev/null
  podman push -q "localhost/bench/img$i:1.0" "docker://$HOST/bench/img$i:1.0" >/dev/null
  rm -rf "$d" "$work/layer$i.tar"
  printf -- '- src: %s/bench/img%s:1.0\n  dest: %s/bench/img%s:1.0\n' "$HOST" "$i" "$HOST" "$i"
done > "$work/map.yaml"

reset_store() { podman rmi -a -f >/dev/null 2>&1 || true; rm -rf "$work/out"; mkdir -p "$work/out"; }
ours() { "$bin" image download -f "$work/map.yaml" --docker-cmd podman --jobs 1 -d "$work/out/w" >/dev/null 2>&1; }
shell() {
  mkdir -p "$work/out/s/images"
  for i in $(seq 1 "$n"); do
    podman pull -q "$HOST/bench/img$i:1.0" >/dev/null
    podman tag "$HOST/bench/img$i:1.0" "bench/img$i:1.0"
    podman save "bench/img$i:1.0" > "$work/out/s/images/bench--img$i--1.0.tar"
    sha256sum "$work/out/s/images/bench--img$i--1.0.tar" >/dev/null
  done
  (cd "$work/out/s/images" && tar -cf - *.tar | gzip -6 > "$work/out/s/images.tgz")
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
for which in ours shell; do
  for _ in $(seq 1 "$runs"); do
    reset_store
    s=$(date +%s.%N); "$which"; e=$(date +%s.%N)
    awk -v s="$s" -v e="$e" 'BEGIN {printf "%.2f\n", e - s}'
  done | median > "$work/$which.median"
  echo "$which: median $(cat "$work/$which.median") s over $runs runs"
done
awk -v s="$(cat "$work/shell.median")" -v o="$(cat "$work/ours.median")" 'BEGIN {printf "ratio shell/ours: %.2f\n", s / o}'
