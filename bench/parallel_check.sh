#!/usr/bin/env bash
# `image check -s` and `image generate --skopeo --all --exec` over a distant
# link (the test bed's relay, LINK_MS each way, 50 ms round trip by default)
# to a registry of IMAGES tiny images, several images at once against one at
# a time, side by side in one run:
#   check  --jobs 1 | --jobs JOBS     every lookup real: the mapping's layers
#                                     and the digest cache cleared before each run
#   generate --jobs 1 (the shell runs the script) | --jobs JOBS
#                                     into a fresh, empty destination registry
#                                     each run, so every copy is real
# and, for scale, the same skopeo inspects and copies started by hand, JOBS
# at a time (xargs -P). Medians of RUNS runs, and the ratios JOBS/1.
#
# Usage: bench/parallel_check.sh [IMAGES] [JOBS]   (defaults 24 and 6)
#   BIN=path (default build/plinthor); RUNS (default 3); LINK_MS (default 25).
# Needs the test bed next to the repository (../shared/testbed).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
n=${1:-24}; jobs=${2:-6}; runs=${RUNS:-3}; ms=${LINK_MS:-25}
bin=${BIN:-$root/build/plinthor}
tb="$root/../shared/testbed"
[ -x "$tb/start-slow-link.sh" ] || { echo "no test bed at $tb" >&2; exit 1; }
tb=$(cd "$tb" && pwd)
work=$(mktemp -d /tmp/plinthor-par-bench-XXXXXX)
trap '"$tb/stop-service.sh" "$work/src" "$work/link" "$work/dst" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
source "$root/bench/measure.sh"

eval "$("$tb/start-registry.sh" -d "$work/src")"; src=$REGISTRY_HOST
"$tb/make-test-images.sh" -o "$work/img" -n "$n" "$src" >/dev/null
eval "$("$tb/start-slow-link.sh" -d "$work/link" -t "$src" -l "$ms")"; link=$LINK_HOST
eval "$("$tb/start-registry.sh" -d "$work/dst")"; dst=$REGISTRY_HOST
eval "$("$tb/podman-env.sh" -d "$work/pe" "$src" "$link" "$dst")"
export TOP_DATA_PATH="$work/data"
for i in $(seq 1 "$n"); do
  printf -- "- src: %s/testbed/img%s:1.0\n  dest: '{{ dockerHost . \"%s\" }}/testbed/img%s:1.0'\n" "$link" "$i" "$link" "$i"
done > "$work/map.orig"
cd "$work"
echo "== $n images behind a link of ${ms} ms each way; $runs runs each"

# Every lookup real: no layers known, no cache.
fresh_check() { cp map.orig map.yaml; rm -f cache.yaml; }
# An empty destination registry on the same port.
fresh_dest() {
  "$tb/stop-service.sh" --rm "$work/dst" >/dev/null
  "$tb/start-registry.sh" -d "$work/dst" -p "${dst#*:}" >/dev/null
}

check() { "$bin" image check -s -f map.yaml -c cache.yaml --jobs "$1" >/dev/null; }
inspect_by_hand() {
  sed -n 's/^- src: //p' map.orig | xargs -P "$jobs" -I{} \
    skopeo inspect docker://{} --override-arch amd64 --override-os linux >/dev/null
}
# The script file it leaves in /tmp is removed (named in its output).
generate() {
  "$bin" image generate -f map.orig --skopeo --all --exec --dest-host "$dst" --jobs "$1" >gen.out 2>&1
  grep -q "command terminated" gen.out && { cat gen.out >&2; return 1; }
  rm -f "$(sed -n 's/^running the command .* -c \(\/tmp\/skopeo-exec-[0-9]*\) $/\1/p' gen.out)"
}
copy_by_hand() {
  sed -n 's/^- src: //p' map.orig | sed "s#^$link/##" | xargs -P "$jobs" -I{} \
    skopeo copy -q --override-arch amd64 --override-os linux docker://$link/{} docker://$dst/{} >/dev/null
}

# /usr/bin/time runs programs: the steps run in a bash that knows them.
export bin jobs link dst
export -f check inspect_by_hand generate copy_by_hand
before=fresh_check
run "check-jobs1" bash -c "check 1"
run "check-jobs$jobs" bash -c "check $jobs"
run "inspect-by-hand-x$jobs" bash -c inspect_by_hand
before=fresh_dest
run "generate-jobs1" bash -c "generate 1"
run "generate-jobs$jobs" bash -c "generate $jobs"
run "copy-by-hand-x$jobs" bash -c copy_by_hand
before=

ratio() { awk -v a="${med[$1]}" -v b="${med[$2]}" 'BEGIN {printf "%.2f", a / b}'; }
echo "check -s:  --jobs 1 ${med[check-jobs1]} s, --jobs $jobs ${med[check-jobs$jobs]} s," \
     "ratio $(ratio "check-jobs$jobs" check-jobs1) (goal <= 0.35); by hand x$jobs ${med[inspect-by-hand-x$jobs]} s"
echo "generate --exec:  --jobs 1 ${med[generate-jobs1]} s, --jobs $jobs ${med[generate-jobs$jobs]} s," \
     "ratio $(ratio "generate-jobs$jobs" generate-jobs1) (goal <= 0.35); by hand x$jobs ${med[copy-by-hand-x$jobs]} s"
