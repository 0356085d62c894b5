#!/usr/bin/env bash
# install --dry-run --skip-kurl, whole process, on a copy of the example
# bundle (its config.yaml: pre-flight checks against this machine), with the
# stand-in helm rendering. The tool's own time is the whole run minus the
# stand-in helm child run alone with the same arguments (medians, hyperfine).
# Usage: bench/install_dryrun.sh [path/to/plinthor]   (default build/plinthor,
#        built when missing)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build/plinthor}
if [ ! -x "$bin" ]; then
  cmake -S "$root" -B "$root/build" -G Ninja >/dev/null && ninja -C "$root/build" plinthor >/dev/null
fi
work=$(mktemp -d /tmp/plinthor-bench-install-XXXXXX)
trap 'rm -rf "$work"' EXIT
cp -r "$root/examples/bundle" "$work/bundle"
cp "$bin" "$work/bundle/plinthor"
cd "$work/bundle"
export TOP_DATA_PATH="$work/data" KUBECONFIG=/dev/null NO_COLOR=1
run="./plinthor install --dry-run --skip-kurl --dns ni.lab.example.com --version 1.4.0 --password pw"
if ! out=$($run 2>&1 >/dev/null); then
  echo "install --dry-run with the example config.yaml failed:"; echo "$out" | tail -n 2
  echo "(measuring without config.yaml, so without pre-flight checks)"
  rm config.yaml
  out=$($run 2>&1 >/dev/null)
fi
grep -q "the pre-flight checks as they are not enabled" <<<"$out" && echo "pre-flight checks: skipped" ||
  echo "pre-flight checks: run against this machine"
helm_args=$(sed -n 's/.*the helm install args are \[\(.*\)\]$/\1/p' <<<"$out")
hyperfine -N --warmup 5 --runs 50 --export-json "$work/times.json" \
  "$run --verbosity error" "./tools/helm $helm_args" >/dev/null
python3 - "$work/times.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
whole, helm = (x["median"] * 1000 for x in r)
cpu_whole, cpu_helm = ((x["user"] + x["system"]) * 1000 for x in r)
print(f"median wall clock: whole run {whole:.2f} ms, stand-in helm alone {helm:.2f} ms")
print(f"the tool's own time (whole run - helm child): {whole - helm:.2f} ms wall clock, "
      f"{cpu_whole - cpu_helm:.2f} ms CPU (user+system, means) (aim: under 30 ms)")
PY
