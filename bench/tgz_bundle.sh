#!/usr/bin/env bash
# Bundle archive and SHA-256 throughput, whole processes side by side:
#   ours    bench_tgz_bundle tgz OUT FILES...      (build with -DPLINTHOR_BENCH=ON)
#   gzip    tar -cf - FILES | gzip -6 > OUT
#   oracle  Go's archive/tar + compress/gzip (the reference oracle's tgz mode)
# and bench_tgz_bundle sha256 FILE next to openssl dgst -sha256 FILE.
# Reports the median wall time of RUNS runs, throughput ratios, output sizes
# and peak RSS (/usr/bin/time -v). The input is read from a warm page cache.
#
# Input: SIZE_MB (default 2000) of image-like tar files, as "docker save"
# writes them (uncompressed). Each image is a tar of real files of this
# machine's /usr (ELF binaries, libraries, scripts, text, locale data; taken
# in path order and reused from the start if /usr runs out) plus one layer of
# random bytes for 15 % of its size, standing for already-compressed content
# (jars, archives, images). Images are about 400 MB.
#
# Usage: bench/tgz_bundle.sh [SIZE_MB]
#   BUILD=dir (default build-bench) holds bench/bench_tgz_bundle; RUNS (default 3).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size_mb=${1:-2000}
runs=${RUNS:-3}
tool=${BUILD:-$root/build-bench}/bench/bench_tgz_bundle
[ -x "$tool" ] || { echo "missing $tool: cmake -B build-bench -DPLINTHOR_BENCH=ON && ninja -C build-bench bench_tgz_bundle" >&2; exit 1; }
oracle=$(bash "$root/../shared/oracle/build.sh" | tail -n1)
work=$(mktemp -d /tmp/plinthor-tgz-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/images" "$work/out" "$work/layers"

echo "== making ${size_mb} MB of image tars in $work/images"
python3 - "$work" "$size_mb" <<'PY'
import os, subprocess, sys
work, size_mb = sys.argv[1], int(sys.argv[2])
target = size_mb * 1000 * 1000
per_image = 400 * 1000 * 1000
files = []
for d, _, names in os.walk("/usr"):
    for n in sorted(names):
        p = os.path.join(d, n)
        try:
            if os.path.isfile(p) and not os.path.islink(p) and os.access(p, os.R_OK):
                files.append((p, os.path.getsize(p)))
        except OSError:
            pass
files.sort()
made, i, k = 0, 0, 0
while made < target:
    want = min(per_image, target - made)
    rnd = int(want * 0.15)
    lst, got = [], 0
    while got < want - rnd:
        p, s = files[i % len(files)]
        i += 1
        if s > 64 * 1024 * 1024:
            continue
        lst.append(p)
        got += s
    listfile = f"{work}/layers/list-{k}"
    with open(listfile, "w") as f:
        f.write("\n".join(lst) + "\n")
    rlayer = f"{work}/layers/random-{k}.bin"
    with open(rlayer, "wb") as f:
        f.write(os.urandom(rnd))
    img = f"{work}/images/image-{k}.tar"
    subprocess.run(["tar", "-cf", img, "--ignore-failed-read", "--warning=none", "-P",
                    "-T", listfile, rlayer], check=True)
    os.remove(rlayer)
    made += os.path.getsize(img)
    k += 1
print(f"{k} images, {made / 1e6:.0f} MB")
PY
mapfile -t inputs < <(ls "$work"/images/*.tar)
total=$(cat "${inputs[@]}" | wc -c)
cat "${inputs[@]}" >/dev/null

source "$root/bench/measure.sh"

echo "== bundle of ${#inputs[@]} files, $total bytes, $runs runs each"
run ours "$tool" tgz "$work/out/ours.tgz" "${inputs[@]}"
names=("${inputs[@]##*/}")
run gzip bash -c 'tar -cf - -C "'"$work"'/images" "$@" | gzip -6 >"'"$work"'/out/gzip.tgz"' tar "${names[@]}"
run oracle "$oracle" tgz "$work/out/oracle.tgz" "${inputs[@]}"

gzip -t "$work/out/ours.tgz"
n=$(tar -tzf "$work/out/ours.tgz" | wc -l)
[ "$n" = "${#inputs[@]}" ] || { echo "ours.tgz lists $n entries, want ${#inputs[@]}" >&2; exit 1; }
cmp <(gzip -dc "$work/out/ours.tgz") <(gzip -dc "$work/out/oracle.tgz") && echo "  ours and oracle: same tar bytes"

printf '\n%-8s %9s %8s %10s %8s %11s %14s %8s\n' writer "wall s" "MB/s" "x gzip -6" "CPU s" "CPU x gzip" "size bytes" "RSS MB"
for w in ours gzip oracle; do
  s=$(stat -c %s "$work/out/$w.tgz")
  awk -v w="$w" -v t="${med[$w]}" -v g="${med[gzip]}" -v c="${cpu[$w]}" -v gc="${cpu[gzip]}" \
    -v n="$total" -v s="$s" -v r="${rss[$w]}" \
    'BEGIN {printf "%-8s %9.2f %8.1f %10.2f %8.2f %11.2f %14d %8.1f\n", w, t, n/t/1e6, g/t, c, gc/c, s, r/1024}'
done
awk -v o="${med[ours]}" -v q="${med[oracle]}" 'BEGIN {printf "ours vs oracle (wall): %.2fx\n", q/o}'

echo
echo "== SHA-256 of the largest image ($(stat -c %s "${inputs[0]}") bytes), warm cache"
hyperfine -N --warmup 1 --runs 5 --export-json "$work/sha.json" \
  "$tool sha256 ${inputs[0]}" "openssl dgst -sha256 ${inputs[0]}" >/dev/null
python3 - "$work/sha.json" <<'PY'
import json, sys
rs = json.load(open(sys.argv[1]))["results"]
ours, ossl = rs[0]["median"], rs[1]["median"]
print(f"ours {ours:.3f} s, openssl {ossl:.3f} s: ours at {ossl / ours * 100:.0f} % of openssl's throughput")
PY
