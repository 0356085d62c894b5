#!/usr/bin/env bash
# Sets up everything (Debian packages, release build) and demonstrates plinthor
# on the example bundle: the operator unpacks a bundle, puts the binary in it
# and runs it from there. The bundle's helm and kubectl are stand-ins that
# answer from a recorded cluster state (see examples/bundle/README.md).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh >/dev/null
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build plinthor >/dev/null

work=$(mktemp -d /tmp/plinthor-demo-XXXXXX)
trap 'rm -rf "$work"' EXIT
cp -r examples/bundle "$work/bundle"
cp build/plinthor "$work/bundle/plinthor"
export TOP_DATA_PATH="$work/data" STANDIN_LOG="$work/calls.log"
cd "$work/bundle"

step() { printf '\n\033[1m$ %s\033[0m\n' "$*"; }
run() { step "$*"; "$@" || echo "(exit status $?)"; }

printf 'plinthor demonstration in %s\n' "$work/bundle"
step "ldd ./plinthor"; ldd ./plinthor 2>&1 || true
run ./plinthor --help
run ./plinthor uninstall-ni --help
printf '\nThe recorded cluster has these Helm releases and volume claims:\n'
sed 's/},{/},\n {/g' standin-data/helm-list.json | sed 's/,"revision.*//; s/$/}/'
grep -o '"name": "[^"]*", "namespace": "[^"]*"' standin-data/pvc-list.json
run ./plinthor uninstall-ni --dry-run
run ./plinthor uninstall-ni --dry-run --all --volumes --verbosity debug
run ./plinthor uninstall-ni --volumes
printf '\nCalls the stand-ins received (program|directory|KUBECONFIG|arguments):\n'
cat "$STANDIN_LOG"
run ./plinthor uninstall-ni --dry-run --verbosity=bogus-level
run ./plinthor uninstall-ni --no-such-flag
step "NI_PF_PORTS='8080,' ./plinthor --help"; NI_PF_PORTS='8080,' ./plinthor --help || echo "(exit status $?)"
run ./plinthor install
printf '\nDemonstration finished; the binary used is %s/build/plinthor\n' "$root"
