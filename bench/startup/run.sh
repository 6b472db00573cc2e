#!/usr/bin/env bash
# Start-up benchmark (not a test): builds the application's test build and the bare WebKitGTK
# window in build-bench/, then compares them on the fake portal's signed-in page, isolated as the
# end-to-end tests are (tests/e2e/isolated.sh). Prints the ratios of start-up time, memory (PSS)
# and idle CPU.
#
# Usage: bench/startup/run.sh   (KNB_BENCH_ROUNDS=3, KNB_BENCH_IDLE_S=30 by default)
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
BUILD_DIR=${KNB_BENCH_BUILD_DIR:-$ROOT/build-bench}
KNB_E2E_TARGETS=bare_window tests/e2e/build.sh "$BUILD_DIR" -DKNB_BENCH=ON
export KNB_E2E_BUILD_DIR=$BUILD_DIR KNB_BENCH_BARE=$BUILD_DIR/bench/startup/bare_window
exec tests/e2e/isolated.sh node bench/startup/startup.mjs
