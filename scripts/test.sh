#!/usr/bin/env bash
# Sets up everything this machine needs (Debian packages, build) and runs the
# whole test suite twice: on the release build (whose plinthor binary is the
# static one we ship) and on a build with AddressSanitizer and
# UndefinedBehaviorSanitizer; the latter pass also builds the libFuzzer targets
# with clang (so code only g++ accepts is caught) and replays their saved inputs.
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

  # Unoptimised, without debug information: the cheapest build that still
  # compiles and links every fuzz target with clang and its sanitizers.
  echo "== fuzz targets (clang, libFuzzer)"
  cmake -S . -B build-fuzz-check -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DPLINTHOR_FUZZ=ON -DPLINTHOR_WERROR=ON \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 >/dev/null
  targets=()
  for src in fuzz/*_fuzz.cpp; do targets+=("$(basename "$src" .cpp)"); done
  ninja -C build-fuzz-check -j"$jobs" "${targets[@]}"
  for t in "${targets[@]}"; do
    inputs=(fuzz/regressions/"$t"/*)
    [ -e "${inputs[0]}" ] || continue
    UBSAN_OPTIONS=halt_on_error=1 build-fuzz-check/fuzz/"$t" "${inputs[@]}" >/dev/null 2>&1 || {
      echo "fuzz target $t fails on a saved input; rerun: build-fuzz-check/fuzz/$t fuzz/regressions/$t/*" >&2
      exit 1
    }
  done
fi
