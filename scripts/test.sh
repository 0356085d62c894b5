#!/usr/bin/env bash
# Sets up everything this machine needs (Debian packages, build) and runs the
# whole test suite twice: on the release build (whose plinthor binary is the
# static one we ship) and on a build with AddressSanitizer and
# UndefinedBehaviorSanitizer.
#   PLINTHOR_SKIP_SANITIZERS=1   only the release build
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=$(nproc)

echo "== release build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLINTHOR_WERROR=ON >/dev/null
ninja -C build -j"$jobs"
ctest --test-dir build -j"$jobs" --output-on-failure --timeout 600

if [ "${PLINTHOR_SKIP_SANITIZERS:-}" != 1 ]; then
  echo "== sanitizer build (ASan + UBSan)"
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPLINTHOR_SANITIZE=ON -DPLINTHOR_WERROR=ON >/dev/null
  ninja -C build-asan -j"$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan -j"$jobs" --output-on-failure --timeout 900
fi
