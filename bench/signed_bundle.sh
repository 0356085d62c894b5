#!/usr/bin/env bash
# What signing costs: `image download --compression zstd` with and without
# --sign-key, and `image unpack` of that bundle unsigned next to the signed
# one checked with --key, whole processes side by side in one run (medians
# of RUNS). Aim: each signed side within 1.05x of the unsigned one (the tars
# are hashed once, as without signing; only SHA256SUMS is signed).
#
# The images: IMAGES (default 6) tars of a BASE_MB (default 100) MB base of
# this machine's /usr files plus 2 MB of their own, "saved" by a stand-in
# docker into the work directory once; every timed download then finds them
# there (their checksums come from the .info records) and writes the
# scripts, the index, SHA256SUMS and the bundle. The unpacks go to WORK
# (default a new directory under /tmp; WORK=/dev/shm/... to leave the disk
# out).
#
# Usage: bench/signed_bundle.sh [path/to/plinthor]   (default build/plinthor)
#   RUNS (default 5), IMAGES, BASE_MB, WORK.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build/plinthor}
runs=${RUNS:-5}
images=${IMAGES:-6}
base_mb=${BASE_MB:-100}
for p in openssl tar /usr/bin/time; do command -v "$p" >/dev/null || { echo "missing $p"; exit 1; }; done
[ -x "$bin" ] || { echo "missing $bin: ninja -C build plinthor"; exit 1; }
work=${WORK:-$(mktemp -d /tmp/plinthor-bench-sign-XXXXXX)}
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
export TOP_DATA_PATH="$work/data"

echo "== $images image tars sharing a $base_mb MB base of /usr files"
tar -cf - -C / usr/lib usr/share 2>/dev/null | head -c $((base_mb << 20)) > "$work/base" || true
cat > "$work/docker" <<SH
#!/bin/sh
# A stand-in docker: save writes the shared base and 2 MB of the image's own.
[ "\$1" = save ] || exit 0
cat "$work/base"; printf '%s' "\$2" | openssl enc -aes-128-ctr -pass stdin -pbkdf2 -in /dev/zero 2>/dev/null | head -c 2097152
SH
chmod +x "$work/docker"
for i in $(seq "$images"); do printf -- '- src: bench.test/img%d:1.0\n  dest: bench.test/img%d:1.0\n' "$i" "$i"; done > "$work/map.yaml"
w=$work/w
"$bin" image download -f "$work/map.yaml" --docker-cmd "$work/docker" -d "$w" --skip-gzip >/dev/null
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$work/key.pem" 2>/dev/null
openssl pkey -in "$work/key.pem" -pubout -out "$work/key.pub"
echo "   $(du -sb "$w/images" | cut -f1) bytes of tars; $(nproc) CPUs"

source "$root/bench/measure.sh"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
echo "== $runs runs each (load average before: $load_before)"
dl='"$0" image download -f "$1" --docker-cmd "$2" -d "$3" --compression zstd "${@:4}" >/dev/null'
run download bash -c "$dl" "$bin" "$work/map.yaml" "$work/docker" "$w"
cp "$w/images.tar.zst" "$work/unsigned.tar.zst"
run download_signed bash -c "$dl" "$bin" "$work/map.yaml" "$work/docker" "$w" --sign-key "$work/key.pem"
cp "$w/images.tar.zst" "$work/signed.tar.zst"
un='rm -rf "$2" && "$0" image unpack "$1" --to "$2" "${@:3}" >/dev/null'
run unpack bash -c "$un" "$bin" "$work/unsigned.tar.zst" "$work/site"
run unpack_key bash -c "$un" "$bin" "$work/signed.tar.zst" "$work/site" --key "$work/key.pub"
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

echo
awk -v d="${med[download]}" -v ds="${med[download_signed]}" -v u="${med[unpack]}" -v uk="${med[unpack_key]}" \
    -v cd="${cpu[download]}" -v cds="${cpu[download_signed]}" -v cu="${cpu[unpack]}" -v cuk="${cpu[unpack_key]}" 'BEGIN {
  printf "download --sign-key / download:  wall %.3f, CPU %.3f  (aim <= 1.05)\n", ds / d, cds / cd
  printf "unpack --key / unpack unsigned:  wall %.3f, CPU %.3f  (aim <= 1.05)\n", uk / u, cuk / cu
}'
echo "load average before: $load_before; after: $load_after; $(nproc) CPUs"
