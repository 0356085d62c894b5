#!/usr/bin/env bash
# The YAML reader's cost on the layouts that make it rewrite the text (a
# "\'" quote escape or a tag holding a comma on every line, the latter also
# after a value holding a percent escape of a comma, continuation
# lines less indented than their first, block scalars on the line after
# their key), each with no error, a misplaced line in the middle, or one at
# the end: plinthor-probe yaml2json, whole process, at N and 2N lines, and
# the ratio of the two medians (linear time gives about 2). The reference
# oracle runs the same inputs in the same run, when it can be built, and
# its answers must be the probe's.
# Usage: bench/yaml_layouts.sh [path/to/plinthor-probe] [N]   (N defaults to 16000)
# Exits 1 when a ratio passes 2.6 or an answer differs from the oracle's.
set -euo pipefail
for p in hyperfine python3; do command -v "$p" >/dev/null || { echo "missing $p"; exit 1; }; done
root=$(cd "$(dirname "$0")/.." && pwd)
probe=${1:-$root/build/plinthor-probe}
n=${2:-16000}
oracle=$(bash "$root/../shared/oracle/build.sh" 2>/dev/null | tail -n1 || true)
work=$(mktemp -d /tmp/plinthor-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

# layout-error-lines.yaml for every layout, error place and size.
python3 - "$work" "$n" <<'PY'
import sys
work, n = sys.argv[1], int(sys.argv[2])
def groups(kind, lines):
    if kind == "escape": return [[f'k{i}: "it\\\'s"'] for i in range(lines)]
    if kind == "tag": return [[f"k{i}: !!str, v{i}"] for i in range(lines)]
    if kind == "tag-url": return [["u: http://x/a%2cb"]] + [[f"k{i}: !!str, v{i}"] for i in range(lines - 1)]
    if kind == "list": return [[f'- "it\\\'s {i}"'] for i in range(lines)]
    if kind == "continuation":
        return [[f"k{i}:", "   one", f'  "two\\\'s {i}"', f'q{i}: "it\\\'s"'] for i in range(lines // 4)]
    if kind == "block":
        return [[f"k{i}:", "  |", f'   "b\\\'s {i}"', f'q{i}: "it\\\'s"'] for i in range(lines // 4)]
misplaced = {"escape": "  - x", "tag": "- x", "tag-url": "- x", "list": "  x: y", "continuation": "- x", "block": "- x"}
for kind in misplaced:
    for size in (n, 2 * n):
        g = groups(kind, size)
        for err in ("none", "middle", "end"):
            lines = [l for group in g for l in group]
            if err == "middle":
                at = sum(len(group) for group in g[: len(g) // 2])
                lines.insert(at, misplaced[kind])
            elif err == "end":
                lines.append(misplaced[kind])
            open(f"{work}/{kind}-{err}-{size}.yaml", "w").write("\n".join(lines) + "\n")
PY

# Median wall time in milliseconds of one command, whole process.
median_ms() {
  hyperfine -N -i --warmup 1 --runs "${runs:-10}" --export-json "$work/r.json" "$@" >/dev/null 2>&1
  python3 -c 'import json,sys; print("%.1f" % (json.load(open(sys.argv[1]))["results"][0]["median"] * 1000))' "$work/r.json"
}

status=0
printf '%-20s %10s %10s %6s %12s %12s\n' layout "$n lines" "$((2 * n)) lines" ratio "oracle $n" "oracle $((2 * n))"
for kind in escape tag tag-url list continuation block; do
  for err in none middle end; do
    a=$work/$kind-$err-$n.yaml b=$work/$kind-$err-$((2 * n)).yaml
    ta=$(median_ms "$probe yaml2json $a") tb=$(median_ms "$probe yaml2json $b")
    ratio=$(python3 -c "print('%.2f' % ($tb / $ta))")
    oa=- ob=-
    if [ -n "$oracle" ]; then
      oa=$(median_ms "$oracle yaml2json $a") ob=$(median_ms "$oracle yaml2json $b")
      for f in "$a" "$b"; do
        if ! cmp -s <("$probe" yaml2json "$f" 2>&1) <("$oracle" yaml2json "$f" 2>&1); then
          echo "answers differ from the oracle's: $kind-$err" >&2
          status=1
        fi
      done
    fi
    printf '%-20s %8s ms %8s ms %6s %9s ms %9s ms\n' "$kind-$err" "$ta" "$tb" "$ratio" "$oa" "$ob"
    if python3 -c "import sys; sys.exit(0 if $ratio > 2.6 else 1)"; then
      echo "  more than 2.6 times the time for twice the lines" >&2
      status=1
    fi
  done
done
exit $status
