#!/usr/bin/env bash
# End-to-end tests of the real binary: builds the test build (tests/e2e/build.sh), then runs every
# scenario, one at a time, against the fake portal on 127.0.0.1:443, isolated as
# tests/e2e/isolated.sh describes (own network namespace, Xvfb, session bus).
#
# Usage: tests/e2e/run.sh [node test options] [scenario files...]   (default: tests/e2e/*.e2e.mjs)
# KNB_E2E_NO_BUILD=1 runs against the test build as it is (for iterating on scenarios);
# KNB_E2E_VERBOSE=1 echoes the app's standard error; KNB_E2E_KEEP=1 keeps the scenario folders.
# Artifacts (screenshots, the app's standard error and the portal's traffic per scenario) land in
# artifacts/e2e/.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
export KNB_E2E_BUILD_DIR=${KNB_E2E_BUILD_DIR:-$ROOT/build-e2e}

if [ "${KNB_E2E_NO_BUILD:-}" != "1" ]; then
  tests/e2e/build.sh "$KNB_E2E_BUILD_DIR"
fi
rm -rf "$ROOT/artifacts/e2e"
mkdir -p "$ROOT/artifacts/e2e"

files=()
opts=()
for a in "$@"; do
  case $a in
    -*) opts+=("$a") ;;
    *) files+=("$a") ;;
  esac
done
((${#files[@]})) || files=(tests/e2e/*.e2e.mjs)
echo "== e2e: ${#files[@]} scenario file(s)"
exec tests/e2e/isolated.sh node --test --test-concurrency=1 --test-timeout=180000 "${opts[@]}" "${files[@]}"
