#!/usr/bin/env bash
# The cost of an empty template, whole process: plinthor-probe and the
# reference oracle render an empty template against "{}", next to /bin/true.
# The runs interleave (one of each in turn), and each one's CPU time (user +
# system, from wait4) and wall time are recorded; the medians and the ratios
# of the medians are printed.
# Usage: bench/empty_render.sh [path/to/plinthor-probe] [path/to/oracle]
#   RUNS (default 300).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
probe=${1:-$root/build/plinthor-probe}
oracle=${2:-$(bash "$root/../shared/oracle/build.sh" 2>/dev/null | tail -n1)}
work=$(mktemp -d /tmp/plinthor-empty-XXXXXX)
trap 'rm -rf "$work"' EXIT
: > "$work/empty.tmpl"
echo '{}' > "$work/empty.json"
cmp <("$probe" render "$work/empty.tmpl" "$work/empty.json") <("$oracle" render "$work/empty.tmpl" "$work/empty.json")
python3 - "${RUNS:-300}" "$probe" "$oracle" "$work/empty.tmpl" "$work/empty.json" <<'PY'
import os, statistics, sys, time
runs, probe, oracle, tmpl, data = int(sys.argv[1]), *sys.argv[2:]
cmds = {"/bin/true": ["/bin/true"],
        "plinthor-probe render": [probe, "render", tmpl, data],
        "oracle render": [oracle, "render", tmpl, data]}
null = os.open(os.devnull, os.O_WRONLY)
cpu = {k: [] for k in cmds}
wall = {k: [] for k in cmds}
for i in range(runs + 10):
    for name, argv in cmds.items():
        start = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, null, 1)])
        _, status, usage = os.wait4(pid, 0)
        elapsed = time.perf_counter() - start
        if status != 0:
            sys.exit(f"{name} failed")
        if i >= 10:  # warm-up runs are not counted
            cpu[name].append((usage.ru_utime + usage.ru_stime) * 1000)
            wall[name].append(elapsed * 1000)
med = {k: (statistics.median(cpu[k]), statistics.median(wall[k])) for k in cmds}
print(f"{'command':24} {'CPU ms (median)':>16} {'wall ms (median)':>17}   ({runs} runs each)")
for k, (c, w) in med.items():
    print(f"{k:24} {c:16.3f} {w:17.3f}")
p, o, t = med["plinthor-probe render"][0], med["oracle render"][0], med["/bin/true"][0]
print(f"CPU: oracle / probe {o / p:.2f}x, probe / true {p / t:.2f}x, probe - true {p - t:.3f} ms (aim: under 2 ms of CPU)")
PY
