#!/usr/bin/env bash
# image unpack (extraction with every tar checked against index.yaml) next to
# `zstd -d --long=31 | tar -x` (no checks) on the same zstd bundle, whole
# processes side by side in one hyperfine run (medians). Aim: unpack at
# least 0.7x the throughput of the plain pipeline.
#
# The bundle: IMAGES (default 6) docker-save-like image tars that all carry
# the same base layer of BASE_MB (default 64) MB of this machine's /usr files
# plus a small layer of their own, the two push scripts and index.yaml,
# packed by real tar and compressed by `zstd -3 --long=30 -T0`, as a site
# receives a compact bundle. Output goes to WORK (default a new directory
# under /tmp); both sides write to the same file system. The unpack flushes
# every file to disk before giving it its name (the atomic writer), the
# plain pipeline leaves its files in the page cache: on a disk slower than
# the decompression the unpack is bound by the disk, so run it on a tmpfs
# too (WORK=/dev/shm/...) to compare the work itself.
#
# Usage: bench/unpack.sh [path/to/plinthor]   (default build/plinthor)
#   RUNS (default 5), IMAGES, BASE_MB, WORK.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build/plinthor}
runs=${RUNS:-5}
images=${IMAGES:-6}
base_mb=${BASE_MB:-64}
for p in hyperfine zstd tar python3; do command -v "$p" >/dev/null || { echo "missing $p"; exit 1; }; done
[ -x "$bin" ] || { echo "missing $bin: ninja -C build plinthor"; exit 1; }
work=${WORK:-$(mktemp -d /tmp/plinthor-bench-unpack-XXXXXX)}
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

echo "== making $images image tars sharing a ${base_mb} MB base layer in $work/src"
python3 - "$work/src" "$images" "$base_mb" <<'PY'
import hashlib, io, json, os, sys, tarfile
out, n, base_mb = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
os.makedirs(out, exist_ok=True)
# The base layer: real files of /usr in path order up to the size asked for.
base = io.BytesIO()
with tarfile.open(fileobj=base, mode="w", format=tarfile.PAX_FORMAT) as t:
    got = 0
    for d, dirs, names in os.walk("/usr"):
        dirs.sort()
        for name in sorted(names):
            p = os.path.join(d, name)
            if got >= base_mb * 1000 * 1000 or not os.path.isfile(p) or os.path.islink(p):
                continue
            try:
                t.add(p, arcname=p.lstrip("/"))
                got += os.path.getsize(p)
            except OSError:
                pass
base = base.getvalue()
base_id = hashlib.sha256(base).hexdigest()
index = {}
for i in range(n):
    own = io.BytesIO()
    with tarfile.open(fileobj=own, mode="w") as t:
        data = (f"image {i}\n".encode() * 50000) + os.urandom(512 * 1024)
        ti = tarfile.TarInfo(f"app/image-{i}.bin")
        ti.size = len(data)
        t.addfile(ti, io.BytesIO(data))
    own = own.getvalue()
    own_id = hashlib.sha256(own).hexdigest()
    config = json.dumps({"architecture": "amd64", "os": "linux",
                         "rootfs": {"type": "layers", "diff_ids": [f"sha256:{base_id}", f"sha256:{own_id}"]}}).encode()
    cfg_id = hashlib.sha256(config).hexdigest()
    manifest = json.dumps([{"Config": f"{cfg_id}.json", "RepoTags": [f"bench/img{i}:1.0"],
                            "Layers": [f"{base_id}/layer.tar", f"{own_id}/layer.tar"]}]).encode()
    name = f"bench--img{i}--1.0.tar"
    with tarfile.open(os.path.join(out, name), mode="w") as t:
        for arc, data in ((f"{base_id}/layer.tar", base), (f"{own_id}/layer.tar", own),
                          (f"{cfg_id}.json", config), ("manifest.json", manifest)):
            ti = tarfile.TarInfo(arc)
            ti.size = len(data)
            t.addfile(ti, io.BytesIO(data))
    with open(os.path.join(out, name), "rb") as f:
        index[name] = hashlib.sha256(f.read()).hexdigest()
for s in ("docker-push.sh", "docker-push-mono-repo.sh"):
    with open(os.path.join(out, s), "w") as f:
        f.write("#!/bin/bash\necho push\n")
    os.chmod(os.path.join(out, s), 0o700)
with open(os.path.join(out, "index.yaml"), "w") as f:
    for name in sorted(index):
        f.write(f"{name}:\n  fileName: {name}\n  sha256Sum: {index[name]}\n")
os.chmod(os.path.join(out, "index.yaml"), 0o700)
PY
mapfile -t names < <(cd "$work/src" && ls ./*.tar | sed 's|^\./||'; echo docker-push.sh; echo docker-push-mono-repo.sh; echo index.yaml)
tar -C "$work/src" -cf - "${names[@]}" | zstd -q -3 --long=30 -T0 -o "$work/images.tar.zst"
raw=$(cd "$work/src" && cat "${names[@]}" | wc -c)
packed=$(stat -c %s "$work/images.tar.zst")
rm -rf "$work/src"
echo "   ${#names[@]} files, $raw bytes; images.tar.zst $packed bytes"

echo "== $runs runs each"
hyperfine --runs "$runs" --warmup 1 --export-json "$work/times.json" \
  --prepare "rm -rf $work/ours; sync" --prepare "rm -rf $work/plain; mkdir $work/plain; sync" \
  -n "plinthor image unpack" "$bin image unpack $work/images.tar.zst --to $work/ours >/dev/null" \
  -n "zstd -d --long=31 | tar -x" "zstd -q -d --long=31 -c $work/images.tar.zst | tar -x -C $work/plain" >/dev/null
cmp <(cd "$work/ours" && sha256sum "${names[@]}") <(cd "$work/plain" && sha256sum "${names[@]}") &&
  echo "   both sides wrote the same files"
python3 - "$work/times.json" "$raw" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
raw = int(sys.argv[2])
ours, plain = r[0], r[1]
for x in r:
    print(f"   {x['command']:<28} median {x['median']:.3f} s  ({raw / x['median'] / 1e6:.0f} MB/s), "
          f"CPU user+system mean {x['user'] + x['system']:.2f} s")
print(f"unpack with verification at {plain['median'] / ours['median']:.2f}x the throughput of the plain pipeline "
      f"(aim: at least 0.7x)")
PY
