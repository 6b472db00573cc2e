#!/usr/bin/env bash
# Draws the application's icons: "KN" on a rounded navy tile with an orange bar, in the brand's
# colours. Writes the five files that the configuration document lists under app/icons/. Run it
# again after changing the drawing and commit the results; the build only reads the files.
set -euo pipefail
cd "$(dirname "$0")/.."
out=app/icons
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
navy='#0B2D6B' blue='#1E6BEF' orange='#F0502C'

# The master drawing at 1024 x 1024; every size is scaled from it.
convert -size 1024x1024 xc:none \
  -fill "$navy" -draw "roundrectangle 32,32 991,991 200,200" \
  -fill "$blue" -draw "roundrectangle 32,32 991,180 120,120" -draw "rectangle 32,120 991,180" \
  -fill "$orange" -draw "roundrectangle 232,780 792,850 35,35" \
  -font "$font" -pointsize 500 -fill white -gravity center -annotate +0+40 "KN" \
  PNG32:"$work/master.png"

size() { convert "$work/master.png" -filter Lanczos -resize "$1x$1" -strip PNG32:"$2"; }
size 32 "$out/32x32.png"
size 128 "$out/128x128.png"
size 256 "$out/128x128@2x.png"

# Windows icon: 32-bit images of 32, 16, 24, 48, 64 and 256 pixels, in that order.
for s in 32 16 24 48 64 256; do size "$s" "$work/ico-$s.png"; done
convert "$work"/ico-{32,16,24,48,64,256}.png "$out/icon.ico"

# macOS icon: ImageMagick cannot write ICNS, so the container is put together here. Each entry is
# a four-character type, a big-endian length that counts its own header, and PNG data.
for s in 128 256 512 1024; do size "$s" "$work/icns-$s.png"; done
python3 - "$work" "$out/icon.icns" <<'PY'
import struct, sys
work, target = sys.argv[1], sys.argv[2]
entries = b""
for kind, s in ((b"ic07", 128), (b"ic08", 256), (b"ic09", 512), (b"ic10", 1024)):
    data = open(f"{work}/icns-{s}.png", "rb").read()
    entries += kind + struct.pack(">I", len(data) + 8) + data
with open(target, "wb") as f:
    f.write(b"icns" + struct.pack(">I", len(entries) + 8) + entries)
PY
echo "icons written to $out"
