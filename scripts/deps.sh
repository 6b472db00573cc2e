#!/usr/bin/env bash
# Installs what building and testing need on a Debian 12 machine. Idempotent: packages that are
# present are left alone, and npm packages come from the lockfile.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libnotify-dev
  libcurl4-openssl-dev libqrencode-dev libsodium-dev libicu-dev libbrotli-dev libpng-dev
  nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth dbus-x11 dunst openssl x11-utils xdotool minisign weston sway
  desktop-file-utils python3-dbus python3-gi
  chromium librsvg2-bin zbar-tools imagemagick
  nodejs
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ -f package-lock.json ]; then
  if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    npm ci --no-audit --no-fund
  fi
fi
