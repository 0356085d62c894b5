#!/usr/bin/env bash
# install-ni --dry-run, whole process, on a copy of the example bundle whose
# values files hold a few thousand template actions (bench/install_ni_values.py),
# with the stand-in helm. Reports the whole run, the stand-in helm alone, the
# bare start-up, and where the tool's own CPU time goes (perf samples of the
# plinthor process grouped into rendering, YAML, other).
# With a BASELINE binary (another build of plinthor) its whole run is timed in
# the same hyperfine run, and the ratio of the medians printed.
# Usage: bench/install_ni_dryrun.sh [path/to/plinthor] [SERVICES] [BASELINE]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build/plinthor}
services=${2:-500}
baseline=${3:-}
work=$(mktemp -d /tmp/plinthor-bench-ni-XXXXXX)
trap 'rm -rf "$work"' EXIT
cp -r "$root/examples/bundle" "$work/bundle"
cp "$bin" "$work/bundle/plinthor"
if [ -n "$baseline" ]; then cp "$baseline" "$work/bundle/plinthor-baseline"; fi
python3 "$root/bench/install_ni_values.py" "$work/bundle" "$services"
actions=$(cat "$work/bundle/nembrix/"ni-values*.yaml | grep -o '{{' | wc -l)
echo "values files: $(cat "$work/bundle/nembrix/"ni-values*.yaml | wc -c) bytes, $actions template actions"
cd "$work/bundle"
export TOP_DATA_PATH="$work/data" KUBECONFIG=/dev/null NO_COLOR=1
run="./plinthor install-ni --dry-run --dns ni.lab.example.com --version 1.4.0 --password pw --verbosity error"
$run
echo "resolved values: $(wc -c < nembrix/ni-values.resolved.yaml) bytes"
# The logged --set-file entries name files that are gone after the run; as
# --set entries the stand-in does the same work without them.
helm_args=$(sed -n 's/.*the helm install args are \[\(.*\)\]$/\1/p' <<< "$(./plinthor install-ni --dry-run --dns ni.lab.example.com --version 1.4.0 --password pw 2>&1)" | sed 's/--set-file /--set /g')
commands=("$run" "./tools/helm $helm_args" "./plinthor --help")
if [ -n "$baseline" ]; then commands+=("${run/.\/plinthor /./plinthor-baseline }"); fi
hyperfine -N --warmup 3 --runs 30 --export-json "$work/times.json" "${commands[@]}"
python3 - "$work/times.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
total, helm, start = (x["median"] * 1000 for x in r[:3])
print(f"median: whole run {total:.1f} ms, stand-in helm {helm:.1f} ms, bare start-up {start:.1f} ms")
print(f"the tool's own share (whole run - helm child): {total - helm:.1f} ms")
if len(r) > 3:
    base = r[3]["median"] * 1000
    print(f"baseline whole run {base:.1f} ms; this build / baseline = {total / base:.3f}")
PY
if perf record -q -F 20000 -o "$work/perf.data" -- $run >/dev/null 2>&1; then
  perf report -i "$work/perf.data" --comm plinthor --sort sym --stdio 2>/dev/null |
    awk '/^ +[0-9.]+%/ { p = $1; sub("%", "", p); s = $0;
           if (s ~ /gotmpl::|funclib::|templates::/) r += p;
           else if (s ~ /yaml::|yaml_|records::|json::/) y += p;
           else if (s ~ /malloc|_int_free|free$|unlink_chunk|operator new|operator delete|memmove|memcpy/) m += p;
           else if (s ~ /\[k\]/) k += p;
           else o += p }
         END { printf "CPU samples of the plinthor process: rendering %.0f%%, YAML/JSON %.0f%%, allocator and copies %.0f%%, kernel (exec, page faults, I/O) %.0f%%, other %.0f%%\n", r, y, m, k, o }'
  perf report -i "$work/perf.data" --sort comm --stdio 2>/dev/null | awk '/^ +[0-9.]+%/ { print "  samples by process:", $0 }'
fi
