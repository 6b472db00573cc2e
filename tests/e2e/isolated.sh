#!/usr/bin/env bash
# Runs a command the way the end-to-end tests need it: a fresh throw-away test certificate
# (KNB_E2E_CERT_DIR), port 443 on 127.0.0.1 to itself, a name for the console host, and a display
# and session bus of its own (xvfb-run, dbus-run-session).
#
# When the kernel allows it (root and unshare), the command runs in a network and mount namespace
# of its own: loopback only, with /etc/hosts naming console.localhost, so that two runs on one
# machine never collide on port 443. Otherwise runs are serialised with a lock file, and the console
# host has no name.
#
# Usage: tests/e2e/isolated.sh CMD [ARGS...]
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 CMD [ARGS...]" >&2; exit 2; }

if [ "${KNB_E2E_ISOLATED:-}" = "1" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" dbus-run-session -- "$@"
fi

CERT_DIR=$(mktemp -d /tmp/knb-e2e-cert.XXXXXX)
trap 'rm -rf "$CERT_DIR"' EXIT
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
  -subj /CN=localhost -addext "subjectAltName=DNS:localhost,DNS:console.localhost,IP:127.0.0.1" \
  -keyout "$CERT_DIR/key.pem" -out "$CERT_DIR/cert.pem" 2>/dev/null
printf '127.0.0.1 localhost console.localhost\n::1 localhost\n' >"$CERT_DIR/hosts"
export KNB_E2E_CERT_DIR=$CERT_DIR KNB_E2E_ISOLATED=1
SELF=$(cd "$(dirname "$0")" && pwd)/isolated.sh

status=0
if [ "$(id -u)" -eq 0 ] && unshare -n -m true 2>/dev/null; then
  unshare -n -m -- bash -c '
    set -e
    mount --bind "$KNB_E2E_CERT_DIR/hosts" /etc/hosts
    ip link set lo up
    export KNB_E2E_NETNS=1
    exec "$0" "$@"' "$SELF" "$@" || status=$?
else
  echo "== no network namespace available; serialising on /tmp/knb-e2e.lock" >&2
  exec 9>/tmp/knb-e2e.lock
  flock 9
  "$SELF" "$@" || status=$?
fi
exit $status
