#!/usr/bin/env bash
# Installs, from Debian 12's own archive, everything needed to build and test plinthor.
# Idempotent: only calls apt when something is missing.
set -euo pipefail

PKGS=(
  # build
  g++ cmake ninja-build pkg-config git
  # libraries (static archives are linked into the shipped binary)
  libyaml-dev nlohmann-json3-dev libre2-dev libssl-dev zlib1g-dev libarchive-dev libdeflate-dev libzstd-dev
  # tests, benchmarks, fuzzing
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev hyperfine
  # real programs used by the tests
  bash zsh fish openssl curl util-linux coreutils kubernetes-client python3 zstd tar
)
# The test bed's registry / containerd / podman programs.
TESTBED_PKGS=(skopeo docker-registry containerd podman apache2-utils jq ca-certificates)

missing=()
for p in "${PKGS[@]}" "${TESTBED_PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# kubectl may come from elsewhere on the machine; the Debian client is only a fallback.
if command -v kubectl >/dev/null 2>&1; then
  missing=("${missing[@]/kubernetes-client/}")
fi
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sed '/^$/d')
if [ "${#missing[@]}" -eq 0 ]; then
  echo "install-deps: all present"
  exit 0
fi
[ "$(id -u)" = 0 ] || { echo "install-deps: must run as root to install: ${missing[*]}" >&2; exit 1; }
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Package post-install scripts must not start services (a registry would listen on :5000).
PRC=/usr/sbin/policy-rc.d
had_prc=0; [ -e "$PRC" ] && had_prc=1
if [ "$had_prc" = 0 ]; then printf '#!/bin/sh\nexit 101\n' > "$PRC"; chmod 755 "$PRC"; fi
restore() { [ "$had_prc" = 1 ] || rm -f "$PRC"; }
trap restore EXIT
apt-get update -q >/dev/null
apt-get install -y -q --no-install-recommends "${missing[@]}"
