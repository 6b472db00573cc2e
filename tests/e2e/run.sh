#!/usr/bin/env bash
# End-to-end tests of the real binary: builds a test build whose portal is localhost (it trusts the
# throw-away certificate made here, and only test builds can), then runs every scenario, one at a
# time, under Xvfb and a session bus, against the fake portal on 127.0.0.1:443.
#
# The scenarios need port 443 and a name for the console host; when the kernel allows it they run
# in a network and mount namespace of their own (loopback only, /etc/hosts naming
# console.localhost), so a second run on the same machine cannot collide with this one. Where no
# namespace can be made, runs are serialised with a lock file instead.
#
# Usage: tests/e2e/run.sh [scenario files...]   (default: tests/e2e/*.e2e.mjs)
# KNB_E2E_NO_BUILD=1 runs against the test build as it is (for iterating on scenarios).
# Artifacts (screenshots, the app's standard error per scenario) land in artifacts/e2e/.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD

if [ "${KNB_E2E_INNER:-}" != "1" ]; then
  BUILD_DIR=${KNB_E2E_BUILD_DIR:-$ROOT/build-e2e}
  if [ "${KNB_E2E_NO_BUILD:-}" != "1" ]; then
    echo "== e2e: test build in $BUILD_DIR (PORTAL_HOST=localhost, KNB_TEST_TLS=ON)"
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DPORTAL_HOST=localhost -DCONSOLE_HOST=console.localhost -DKNB_TEST_TLS=ON -DKNB_TESTS=OFF >/dev/null
    cmake --build "$BUILD_DIR" -j"$(nproc)" --target kelu-nimbo
  fi

  CERT_DIR=$(mktemp -d /tmp/knb-e2e-cert.XXXXXX)
  trap 'rm -rf "$CERT_DIR"' EXIT
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
    -subj /CN=localhost -addext "subjectAltName=DNS:localhost,DNS:console.localhost,IP:127.0.0.1" \
    -keyout "$CERT_DIR/key.pem" -out "$CERT_DIR/cert.pem" 2>/dev/null
  printf '127.0.0.1 localhost console.localhost\n::1 localhost\n' >"$CERT_DIR/hosts"

  rm -rf "$ROOT/artifacts/e2e"
  mkdir -p "$ROOT/artifacts/e2e"
  export KNB_E2E_INNER=1 KNB_E2E_CERT_DIR=$CERT_DIR KNB_E2E_BUILD_DIR=$BUILD_DIR

  if [ "$(id -u)" -eq 0 ] && unshare -n -m true 2>/dev/null; then
    # `|| status=$?` keeps the trap that removes the certificate folder.
    status=0
    unshare -n -m -- bash -c '
      set -e
      mount --bind "$KNB_E2E_CERT_DIR/hosts" /etc/hosts
      ip link set lo up
      export KNB_E2E_NETNS=1
      exec "$0" "$@"' "$ROOT/tests/e2e/run.sh" "$@" || status=$?
    exit $status
  fi
  echo "== e2e: no network namespace available; serialising on /tmp/knb-e2e.lock"
  exec 9>/tmp/knb-e2e.lock
  flock 9
fi

if [ $# -eq 0 ]; then
  set -- tests/e2e/*.e2e.mjs
fi
echo "== e2e: ${#} scenario file(s)"
status=0
xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" \
  dbus-run-session -- node --test --test-concurrency=1 --test-timeout=180000 "$@" || status=$?
exit $status
