#!/usr/bin/env bash
# The two bundle formats of `image download` on images that share a base
# layer, whole processes side by side in one run:
#   zstd      plinthor image download --compression zstd   (images.tar.zst)
#   gzip      plinthor image download                      (images.tgz)
#   tar_gzip  tar -cf - FILES | gzip -6
#   tar_zstd  tar -cf - FILES | zstd -3 --long=30 -T0
#   zstd_split, gzip_split   the same two with --split-size SPLIT_MB M
#   tar_gzip_split           tar -cf - FILES | gzip -6 | split -b SPLIT_MB M
# The images are built offline (tests/fixtures/shared_base_images.sh), pushed
# to a loopback registry and downloaded once with podman; every timed run
# then finds them in the work directory and only writes the bundle (the
# scripts and the index are rewritten each run, so the two bundles differ in
# those entries' times only). Sizes are also compared with
# `zstd -3 --long=30 -T0` over the very tar bytes of our zstd bundle. Reports median wall and CPU seconds of RUNS runs, sizes, peak
# RSS (/usr/bin/time -v) against the zstd window, and the load average.
#
# Usage: bench/zstd_bundle.sh [IMAGES] [BASE_MB] [OWN_MB]   (defaults 6, 100, 2)
#   BIN=path (default build/plinthor); RUNS (default 3); SPLIT_MB (default 16).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
n=${1:-6}; base_mb=${2:-100}; own_mb=${3:-2}; runs=${RUNS:-3}; split_mb=${SPLIT_MB:-16}
bin=${BIN:-$root/build/plinthor}
reg="$root/tests/fixtures/registry.sh"
for p in podman docker-registry zstd gzip tar split openssl /usr/bin/time; do
  command -v "$p" >/dev/null || { echo "missing $p" >&2; exit 1; }
done
work=$(mktemp -d /tmp/plinthor-zst-bench-XXXXXX)
trap '"$reg" stop "$work/reg"; rm -rf "$work"' EXIT
eval "$("$reg" start "$work/reg")"
eval "$("$reg" env "$work/pe" "$HOST")"

echo "== $n images sharing a $base_mb MB base, $own_mb MB of their own each"
bash "$root/tests/fixtures/shared_base_images.sh" "$HOST" "$n" $((base_mb * 1024)) $((own_mb * 1024)) "$work/map.yaml"
"$bin" image download -f "$work/map.yaml" --docker-cmd podman -d "$work/w" --skip-gzip >/dev/null 2>&1
podman rmi -a -f >/dev/null 2>&1 || true
mkdir -p "$work/out"
w=$work/w
mapfile -t tars < <(cd "$w/images" && ls *.tar)
files=("${tars[@]/#/$w/images/}" "$w/docker-push.sh" "$w/docker-push-mono-repo.sh" "$w/index.yaml")
total=$(cat "${files[@]}" | wc -c)
cat "${files[@]}" >/dev/null
echo "   ${#tars[@]} image tars, $total bytes in all; $(nproc) CPUs"

source "$root/bench/measure.sh"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
echo "== $runs runs each (load average before: $load_before)"
run zstd bash -c '"$0" image download -f "$1" -d "$2" --compression zstd >/dev/null' "$bin" "$work/map.yaml" "$w"
run gzip bash -c '"$0" image download -f "$1" -d "$2" >/dev/null' "$bin" "$work/map.yaml" "$w"
pipeline='tar -cf - -C "$0/images" "${@:2}" -C "$0" docker-push.sh docker-push-mono-repo.sh index.yaml'
run tar_gzip bash -c "$pipeline | gzip -6 > '$work/out/tar_gzip.tgz'" "$w" x "${tars[@]}"
run tar_zstd bash -c "$pipeline | zstd -q -3 --long=30 -T0 > '$work/out/tar_zstd.tar.zst'" "$w" x "${tars[@]}"
# Parts for the media while compressing: each tool run removes the other's
# outputs, so every run writes its whole bundle.
run zstd_split bash -c '"$0" image download -f "$1" -d "$2" --compression zstd --split-size "$3"M >/dev/null' \
  "$bin" "$work/map.yaml" "$w" "$split_mb"
run gzip_split bash -c '"$0" image download -f "$1" -d "$2" --split-size "$3"M >/dev/null' "$bin" "$work/map.yaml" "$w" "$split_mb"
run tar_gzip_split bash -c "$pipeline | gzip -6 | split -b ${split_mb}M - '$work/out/split.tgz.'" "$w" x "${tars[@]}"
parts_zst=$(ls "$w"/images.tar.zst.[0-9]* 2>/dev/null | wc -l); parts_tgz=$(ls "$w"/images.tgz.[0-9]* | wc -l)
# The unsplit bundles again (a run removes its format's parts), for the sizes below.
"$bin" image download -f "$work/map.yaml" -d "$w" --compression zstd >/dev/null
"$bin" image download -f "$work/map.yaml" -d "$w" >/dev/null
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# The zstd program over the very tar bytes of our zstd bundle.
zstd -q -dc --long=31 "$w/images.tar.zst" > "$work/out/same.tar"
zstd -q -3 --long=30 -T0 "$work/out/same.tar" -o "$work/out/same.tar.zst"
rm -f "$work/out/same.tar"

size() { stat -c %s "$1"; }
s_zst=$(size "$w/images.tar.zst"); s_tgz=$(size "$w/images.tgz")
s_cli=$(size "$work/out/same.tar.zst"); s_tg=$(size "$work/out/tar_gzip.tgz"); s_tz=$(size "$work/out/tar_zstd.tar.zst")
window=$(zstd -lv "$w/images.tar.zst" 2>/dev/null | sed -n 's/.*Window Size:.*(\([0-9]*\) B).*/\1/p')

printf '\n%-14s %8s %8s %12s %8s %14s %8s\n' writer "wall s" "MB/s" "x tar|gzip" "CPU s" "size bytes" "RSS MB"
for k in zstd gzip tar_gzip tar_zstd zstd_split gzip_split tar_gzip_split; do
  case $k in zstd|zstd_split) s=$s_zst ;; gzip|gzip_split) s=$s_tgz ;; tar_gzip|tar_gzip_split) s=$s_tg ;; tar_zstd) s=$s_tz ;; esac
  awk -v k="$k" -v t="${med[$k]}" -v g="${med[tar_gzip]}" -v c="${cpu[$k]}" -v n="$total" -v s="$s" -v r="${rss[$k]}" \
    'BEGIN {printf "%-14s %8.2f %8.1f %12.2f %8.2f %14d %8.1f\n", k, t, n/t/1e6, g/t, c, s, r/1024}'
done
echo
awk -v z="$s_zst" -v g="$s_tgz" -v c="$s_cli" -v tg="${med[tar_gzip]}" -v tz="${med[tar_zstd]}" -v o="${med[zstd]}" \
    -v og="${med[gzip]}" -v r="${rss[zstd]}" -v w="$window" 'BEGIN {
  printf "images.tar.zst / images.tgz:                 %.3f  (aim <= 0.4)\n", z / g
  printf "images.tar.zst / zstd -3 --long=30 same tar: %.3f  (aim <= 1.05)\n", z / c
  printf "write speed vs tar | gzip -6:                %.2fx (aim >= 8)\n", tg / o
  printf "write speed vs tar | zstd -3 --long=30 -T0:  %.2fx\n", tz / o
  printf "images.tgz write speed vs tar | gzip -6:     %.2fx\n", tg / og
  printf "peak RSS %.0f MB, window %.0f MB + 256 MB = %.0f MB (aim: RSS within)\n", r / 1024, w / 1048576, w / 1048576 + 256
}'
awk -v zs="${med[zstd_split]}" -v z="${med[zstd]}" -v gs="${med[gzip_split]}" -v g="${med[gzip]}" \
    -v ts="${med[tar_gzip_split]}" -v t="${med[tar_gzip]}" -v pz="$parts_zst" -v pg="$parts_tgz" -v m="$split_mb" 'BEGIN {
  printf "zstd split into %d parts of %d MiB / unsplit:  %.3f  (aim <= 1.05)\n", pz, m, zs / z
  printf "gzip split into %d parts of %d MiB / unsplit:  %.3f  (aim <= 1.05)\n", pg, m, gs / g
  printf "tar | gzip -6 | split -b / tar | gzip -6:      %.3f\n", ts / t
}'
echo "load average before: $load_before; after: $load_after; $(nproc) CPUs"
