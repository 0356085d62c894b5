#!/usr/bin/env bash
# Decode and re-emit a ~5 MB Helm-values-like YAML file, whole process, next
# to the reference oracle doing the same: yaml2json, then json2yaml of the
# JSON it printed. Medians from hyperfine.
# Usage: bench/yaml_roundtrip.sh [path/to/plinthor-probe] [path/to/ref-oracle]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
probe=${1:-$root/build/plinthor-probe}
oracle=${2:-$(bash "$root/../shared/oracle/build.sh" 2>/dev/null | tail -n1)}
work=$(mktemp -d /tmp/plinthor-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

# Values files are maps of maps with lists, short texts, numbers, booleans.
python3 - "$work/values.yaml" <<'PY'
import random, sys
random.seed(7)
out = []
words = ["alpha", "beta", "gamma", "delta", "nginx", "redis", "postgres", "true", "1.10", "on", "500m", "16Gi"]
i = 0
while sum(len(l) + 1 for l in out) < 5 * 1024 * 1024:
    out.append(f"service{i}:")
    out.append(f"  enabled: {random.choice(['true', 'false', 'yes', 'no'])}")
    out.append(f"  replicas: {random.randint(0, 100)}")
    out.append(f"  ratio: {random.random():.6f}")
    out.append(f"  image:")
    out.append(f"    repository: registry.example.com/team/{random.choice(words)}-{i}")
    out.append(f"    tag: \"{random.randint(1, 9)}.{random.randint(0, 30)}.{random.randint(0, 99)}\"")
    out.append(f"  resources:")
    out.append(f"    limits: {{cpu: {random.choice(words)}, memory: {random.choice(words)}}}")
    out.append(f"  env:")
    for k in range(random.randint(1, 5)):
        out.append(f"  - name: VAR_{k}")
        out.append(f"    value: {' '.join(random.choice(words) for _ in range(random.randint(1, 20)))}")
    out.append(f"  annotations:")
    out.append(f"    note: |")
    out.append(f"      line one of {i}")
    out.append(f"      line two")
    i += 1
open(sys.argv[1], "w").write("\n".join(out) + "\n")
PY
ls -l "$work/values.yaml" | awk '{printf "input: %.1f MB\n", $5/1048576}'

for who in probe oracle; do
  bin=${!who}
  cat >"$work/$who.sh" <<SH
"$bin" yaml2json "$work/values.yaml" | head -n1 >"$work/$who.json"
"$bin" json2yaml "$work/$who.json" >"$work/$who.yaml"
SH
done
hyperfine -N --warmup 2 --runs 10 --export-json "$work/r.json" \
  "bash $work/probe.sh" "bash $work/oracle.sh" >/dev/null
cmp "$work/probe.yaml" "$work/oracle.yaml" && echo "outputs identical"
python3 - "$work/r.json" <<'PY'
import json, sys
rs = json.load(open(sys.argv[1]))["results"]
for r, name in zip(rs, ["plinthor-probe", "ref-oracle"]):
    print(f"{name:16} median {r['median']*1000:8.1f} ms  (min {r['min']*1000:.1f}, max {r['max']*1000:.1f})")
PY
