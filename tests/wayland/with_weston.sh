#!/usr/bin/env bash
# Runs a command as a client of a Wayland compositor of its own: weston's headless backend with
# the pixman renderer, in a fresh 0700 runtime folder, with a private session bus and no X display.
# The compositor's protocol log (what its clients ask of it: app_id, title, minimise, …) is written
# to the file named by KNB_WESTON_PROTOCOL_LOG, which the command may read.
#
# Usage: tests/wayland/with_weston.sh CMD [ARGS...]
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 CMD [ARGS...]" >&2; exit 2; }

RUNTIME=$(mktemp -d /tmp/knb-weston.XXXXXX)
chmod 0700 "$RUNTIME"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$RUNTIME"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR=$RUNTIME WAYLAND_DISPLAY=wayland-knb GDK_BACKEND=wayland
export KNB_WESTON_PROTOCOL_LOG=$RUNTIME/protocol.log
unset DISPLAY XAUTHORITY
weston --backend=headless-backend.so --use-pixman --socket="$WAYLAND_DISPLAY" --idle-time=0 --no-config \
  --debug --log="$RUNTIME/weston.log" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do
  [ -S "$RUNTIME/$WAYLAND_DISPLAY" ] && break
  sleep 0.05
done
[ -S "$RUNTIME/$WAYLAND_DISPLAY" ] || { echo "weston did not start:" >&2; cat "$RUNTIME/weston.log" >&2; exit 1; }
weston-debug -o "$KNB_WESTON_PROTOCOL_LOG" proto 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do
  [ -e "$KNB_WESTON_PROTOCOL_LOG" ] && break
  sleep 0.05
done
status=0
dbus-run-session -- "$@" || status=$?
exit $status
