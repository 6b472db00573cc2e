#!/usr/bin/env bash
# Start-up benchmark (not a test): builds the application's test build, the bare WebKitGTK window
# and the bare GApplication in build-bench/, then compares them on the fake portal's signed-in and
# plain pages, isolated as the end-to-end tests are (tests/e2e/isolated.sh). Prints, as ratios
# ours / bare: start → load event, PSS and USS, CPU over 3–33 s and 13–33 s after load per process,
# and the second start against a bare GApplication (bench/startup/startup.mjs says how).
#
# Usage: bench/startup/run.sh   (KNB_BENCH_ROUNDS=3, KNB_BENCH_PAGES=signed-in,plain,
# KNB_BENCH_SECOND=5 by default)
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
BUILD_DIR=${KNB_BENCH_BUILD_DIR:-$ROOT/build-bench}
KNB_E2E_TARGETS="bare_window bare_gapplication" tests/e2e/build.sh "$BUILD_DIR" -DKNB_BENCH=ON
export KNB_E2E_BUILD_DIR=$BUILD_DIR KNB_BENCH_BARE=$BUILD_DIR/bench/startup/bare_window \
  KNB_BENCH_BARE_GAPP=$BUILD_DIR/bench/startup/bare_gapplication
exec tests/e2e/isolated.sh node bench/startup/startup.mjs
