#!/usr/bin/env bash
# Compares plinthor-probe's `hostfacts` answer with the reference oracle's on
# this machine, for a few paths: every line must be equal except the free
# space, which may move a little between the two runs.
# Usage: tests/testdata/hostfacts/compare.sh PATH/TO/plinthor-probe
# Exit status: 0 equal, 1 different, 77 skipped (the oracle cannot be built).
set -uo pipefail
PROBE=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
TOLERANCE=$((512 * 1024 * 1024))  # other processes write meanwhile

skip() { echo "SKIP: $*"; exit 77; }
command -v go >/dev/null 2>&1 || skip "no Go toolchain to build the oracle"
[ -f "$root/../shared/oracle/build.sh" ] || skip "no oracle next to the repository"
bin=$(bash "$root/../shared/oracle/build.sh" 2>/dev/null | tail -n1)
[ -n "$bin" ] && [ -x "$bin" ] || skip "the oracle did not build"

# The oracle lists the mount table of process 1, the probe its own: they are
# the same table only when both live in one mount namespace.
same_ns=1
if ! cmp -s /proc/1/mountinfo /proc/self/mountinfo; then
  same_ns=0
  echo "note: the mount table of process 1 differs from ours, partitions not compared"
fi
strip() { # drops the free space line (and the partitions when they cannot agree)
  awk -v keep="$same_ns" '
    /^  "usageFree": / { next }
    keep == 0 && /^  "partitions": \[\],?$/ { next }
    keep == 0 && /^  "partitions": \[$/ { skip = 1; next }
    skip { if ($0 ~ /^  \],?$/) skip = 0; next }
    { print }'
}
free_of() { sed -n 's/^  "usageFree": \([0-9]*\).*/\1/p'; }

bad=0
for path in / "$root" /proc /dev/shm; do
  want=$("$bin" hostfacts "$path") || { echo "oracle failed for $path"; bad=1; continue; }
  got=$("$PROBE" hostfacts "$path") || { echo "probe failed for $path"; bad=1; continue; }
  if ! diff <(strip <<<"$want") <(strip <<<"$got") >/tmp/hostfacts.$$.diff; then
    echo "DIFF for $path (oracle <, probe >):"; head -40 /tmp/hostfacts.$$.diff; bad=1
  fi
  a=$(free_of <<<"$want"); b=$(free_of <<<"$got")
  d=$((a > b ? a - b : b - a))
  if [ "$d" -gt "$TOLERANCE" ]; then echo "free space for $path: oracle $a, probe $b"; bad=1; fi
  echo "$path: free oracle=$a probe=$b"
done
rm -f /tmp/hostfacts.$$.diff
exit $bad
