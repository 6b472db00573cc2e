#!/usr/bin/env bash
# The README's run command: builds and starts KELU Nimbo.
#
# With a display and a reachable portal (PORTAL_HOST, default the configured one), it builds the
# application for that portal in build/ and runs it. Otherwise (no display, or the portal cannot be
# reached, as on machines without network) it builds the test build (portal: localhost) in
# build-e2e/, starts the end-to-end tests' fake portal and runs the application against it:
#   - with no display: under Xvfb, in a namespace of its own; it waits for the first page, saves
#     artifacts/run-screenshot.png and exits;
#   - with a display: on that display, with the fake portal on 127.0.0.1:443 (needs root), until the
#     application is closed; the screenshot is saved as well.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

scripts/deps.sh

PORTAL_HOST=${PORTAL_HOST:-$(sed -n 's/^set(PORTAL_HOST "\([^"]*\)".*/\1/p' cmake/Settings.cmake)}
reachable() {
  curl -sS -o /dev/null --max-time 5 -I "https://$PORTAL_HOST/" 2>/dev/null
}

if [ -n "${DISPLAY:-}" ] && reachable; then
  echo "== $PORTAL_HOST answers: building and running against it"
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPORTAL_HOST="$PORTAL_HOST" >/dev/null
  cmake --build build -j"$(nproc)" --target kelu-nimbo
  exec ./build/platform/gtk/kelu-nimbo
fi

if [ -z "${DISPLAY:-}" ]; then
  echo "== no display: running the test build against the local fake portal under Xvfb"
else
  echo "== $PORTAL_HOST cannot be reached: running the test build against the local fake portal"
fi
tests/e2e/build.sh build-e2e
mkdir -p artifacts
SHOT=$ROOT/artifacts/run-screenshot.png
export KNB_E2E_BUILD_DIR=$ROOT/build-e2e
if [ -z "${DISPLAY:-}" ]; then
  exec tests/e2e/isolated.sh node tests/e2e/show_app.mjs "$SHOT"
fi
exec node tests/e2e/show_app.mjs "$SHOT" --stay
