#!/usr/bin/env bash
# The test build with an updater key, for the update scenarios: like tests/e2e/build.sh, in its
# own folder (default build-e2e-updater), with a minisign key made once in that folder. The
# secret key never leaves the build folder; release keys are never made here.
#
# Usage: tests/e2e/build_updater.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${1:-build-e2e-updater}
KEY_DIR="$BUILD_DIR/update-key"
mkdir -p "$KEY_DIR"
if [ ! -f "$KEY_DIR/key.sec" ]; then
  minisign -G -W -f -p "$KEY_DIR/key.pub" -s "$KEY_DIR/key.sec" >/dev/null
fi
exec tests/e2e/build.sh "$BUILD_DIR" -DUPDATER_PUBLIC_KEY="$(base64 -w0 "$KEY_DIR/key.pub")"
