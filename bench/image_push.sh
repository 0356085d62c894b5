#!/usr/bin/env bash
# Filling a distant site registry from an unpacked bundle, side by side:
#   ours    plinthor image push DIR --jobs 6 (checks every tar, then skopeo
#           copies six at a time, each skipped when the registry holds it)
#   script  the bundle's own docker-push.sh run with podman (load, tag,
#           push, rm, one image after another), DOCK_REG and DOCK_PFX set
#           at its top as the site would set them
#   second  plinthor image push again over the registry ours just filled
# The registry sits behind the test bed's slow link (LINK_MS each way).
# Every run gets a fresh registry and link; podman's store is emptied
# before each script run. Reports medians of RUNS runs and the ratios.
#
# Usage: bench/image_push.sh [IMAGES]   (default 24)
#   BIN=path (default build/plinthor); RUNS (default 3); LINK_MS (default 25);
#   JOBS (default 6).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
n=${1:-24}; runs=${RUNS:-3}; ms=${LINK_MS:-25}; jobs=${JOBS:-6}
bin=${BIN:-$root/build/plinthor}
reg="$root/tests/fixtures/registry.sh"
tb="$root/../shared/testbed"
[ -x "$tb/start-slow-link.sh" ] || { echo "no test bed at $tb"; exit 77; }
work=$(mktemp -d /tmp/plinthor-push-bench-XXXXXX)
stopAll() {
  for d in "$work"/reg* "$work"/link*; do
    [ -d "$d" ] || continue
    case "$d" in */reg*) "$reg" stop "$d" ;; *) "$tb/stop-service.sh" "$d" >/dev/null 2>&1 || true ;; esac
  done
}
trap 'stopAll; rm -rf "$work"' EXIT

echo "== $n test images, a bundle made by image download with podman"
eval "$("$reg" start "$work/reg-src")"; SRC=$HOST
eval "$("$reg" env "$work/pe" "$SRC")"
"$tb/make-test-images.sh" -n "$n" -o "$work/made" "$SRC" >/dev/null
for i in $(seq 1 "$n"); do
  printf -- "- src: %s/testbed/img%s:1.0\n  dest: '{{ dockerHost . \"%s\" }}/{{ dockerRepoPrefix . \"testbed\" }}{{ dockerImageName . \"/img%s\" }}:{{ dockerImageTag . \"img%s\" \"1.0\" \"-\" }}'\n" \
    "$SRC" "$i" "$SRC" "$i" "$i"
done > "$work/map.yaml"
"$bin" image download -f "$work/map.yaml" --docker-cmd podman -d "$work/dl" >/dev/null 2>&1
"$bin" image unpack "$work/dl/images.tgz" --to "$work/bundle" >/dev/null
podman rmi -a -f >/dev/null 2>&1 || true

run=0
# A fresh registry behind a fresh link; LINK_HOST is trusted as plain http by podman.
freshSite() {
  run=$((run + 1))
  eval "$("$reg" start "$work/reg$run")"
  eval "$("$tb/start-slow-link.sh" -d "$work/link$run" -t "$HOST" -l "$ms")"
  eval "$("$reg" env "$work/pe" "$SRC" "$LINK_HOST")"
}
ours() { "$bin" image push "$work/bundle" -f "$work/map.yaml" --dest-host "$LINK_HOST" --dest-prefix site --insecure --jobs "$jobs" >"$work/ours.out" 2>&1; }
script() {
  sed "s|^export DOCK_REG=.*|export DOCK_REG=$LINK_HOST|; s|^export DOCK_PFX=.*|export DOCK_PFX=site|" \
    "$work/bundle/docker-push.sh" > "$work/bundle/site-push.sh"
  (cd "$work/bundle" && bash site-push.sh >"$work/script.out" 2>&1)
}
timed() { local s e; s=$(date +%s.%N); "$@"; e=$(date +%s.%N); awk -v s="$s" -v e="$e" 'BEGIN {printf "%.2f\n", e - s}'; }
for _ in $(seq 1 "$runs"); do
  freshSite
  timed ours >> "$work/ours.times"
  grep -q "^$n pushed, 0 already present, 0 failed$" "$work/ours.out" || { cat "$work/ours.out"; exit 1; }
  timed ours >> "$work/second.times"
  grep -q "^0 pushed, $n already present, 0 failed$" "$work/ours.out" || { cat "$work/ours.out"; exit 1; }
  freshSite
  podman rmi -a -f >/dev/null 2>&1 || true
  timed script >> "$work/script.times"
  skopeo inspect --tls-verify=false "docker://$LINK_HOST/site/img$n:1.0" >/dev/null || { tail "$work/script.out"; exit 1; }
done
median() { sort -n "$1" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
o=$(median "$work/ours.times"); s=$(median "$work/script.times"); r=$(median "$work/second.times")
echo "link: $ms ms each way; $n images; $runs runs"
echo "docker-push.sh with podman: median $s s ($(tr '\n' ' ' < "$work/script.times"))"
echo "image push --jobs $jobs:      median $o s ($(tr '\n' ' ' < "$work/ours.times"))"
echo "image push, second run:     median $r s ($(tr '\n' ' ' < "$work/second.times"))"
awk -v o="$o" -v s="$s" -v r="$r" 'BEGIN {printf "ratio ours/script: %.3f (goal <= 0.3)\nratio second/first: %.3f (goal <= 0.25)\n", o / s, r / o}'
