#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test level: unit tests (also under ASan+UBSan),
# URL conformance and differential tests, a short run of every fuzz target, page-script tests in
# Chromium, end-to-end tests of the real binary under Xvfb. Exits non-zero on the first failing
# level.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=$(nproc)

scripts/deps.sh

echo "== build (release settings, warnings as errors)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKNB_WERROR=ON >/dev/null
cmake --build build -j"$JOBS"

echo "== unit, conformance and differential tests"
ctest --test-dir build --output-on-failure -j"$JOBS"

echo "== sanitizer build (ASan + UBSan)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKNB_SANITIZE=ON -DKNB_GTK=OFF -DKNB_WERROR=ON >/dev/null
cmake --build build-asan -j"$JOBS"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$JOBS"

echo "== fuzz targets (clang, libFuzzer): build, then a short run of each"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKNB_FUZZ=ON -DKNB_GTK=OFF -DKNB_TESTS=OFF >/dev/null
cmake --build build-fuzz -j"$JOBS"
for f in build-fuzz/fuzz/*_fuzz; do
  "$f" -max_total_time="${KNB_FUZZ_SECONDS:-10}" -rss_limit_mb=2048 >"build-fuzz/$(basename "$f").log" 2>&1 \
    || { echo "fuzz target $(basename "$f") failed:"; tail -40 "build-fuzz/$(basename "$f").log"; exit 1; }
  echo "$(basename "$f"): $(grep -o 'Done [0-9]* runs' "build-fuzz/$(basename "$f").log")"
done

if [ -d tests/page ] && ls tests/page/*.test.mjs >/dev/null 2>&1; then
  echo "== page-script tests (headless Chromium)"
  KNB_BUILD_DIR="$ROOT/build" node --test --test-concurrency=4 tests/page/
fi

if [ -x tests/e2e/run.sh ]; then
  echo "== end-to-end tests (real binary, Xvfb, private session bus)"
  tests/e2e/run.sh
fi
