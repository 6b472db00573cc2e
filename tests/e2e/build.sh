#!/usr/bin/env bash
# Builds the test build of the application: its portal is localhost and it trusts the certificate
# named by KNB_TEST_CERT (only builds made with KNB_TEST_TLS=ON can). Release builds are never
# made here.
#
# Usage: tests/e2e/build.sh [BUILD_DIR] [extra cmake arguments...]   (default: build-e2e)
# Extra targets to build besides kelu-nimbo: KNB_E2E_TARGETS="a b".
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${1:-build-e2e}
shift || true
echo "== test build in $BUILD_DIR (PORTAL_HOST=localhost, KNB_TEST_TLS=ON)"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPORTAL_HOST=localhost -DCONSOLE_HOST=console.localhost -DKNB_TEST_TLS=ON -DKNB_TESTS=OFF "$@" >/dev/null
# shellcheck disable=SC2086
cmake --build "$BUILD_DIR" -j"$(nproc)" --target kelu-nimbo ${KNB_E2E_TARGETS:-}
