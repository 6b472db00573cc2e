#!/usr/bin/env bash
# Reads QR pictures back with a real decoder: the SVG is rendered to PNG (rsvg-convert) with a
# white quiet zone added around it (the picture itself has none, and decoders need one), then
# decoded with zbarimg; the decoded text must equal the encoded one exactly.
#   qr_decode_test.sh PRINT_QR_SVG PORTAL_HOST
set -euo pipefail
tool=$1
host=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

decode() {  # decode SVG_FILE -> decoded text on stdout
  local svg=$1 side
  side=$(grep -o 'width="[0-9]*"' "$svg" | head -1 | tr -dc 0-9)
  local page=$((side + 64))
  rsvg-convert -b white --page-width "$page" --page-height "$page" --left 32 --top 32 \
    -o "$work/qr.png" "$svg"
  # zbarimg's D-Bus complaints go to a file, shown only when a picture fails to decode.
  zbarimg --raw -q "$work/qr.png" 2>"$work/zbarimg.err"
}

check() {  # check LABEL EXPECTED SVG_FILE
  local got
  got=$(decode "$3") || got="<no symbol found>"
  if [ "$got" = "$2" ]; then
    echo "ok   $1"
  else
    echo "FAIL $1: expected '$2', decoded '$got'"
    cat "$work/zbarimg.err"
    failures=$((failures + 1))
  fi
}

# The nmb_qr reply, as the page receives it (no XML declaration), for codes of both shapes.
for code in ABCD-1234 1234-WXYZ Z9Y8-X7W6; do
  "$tool" link "$code" >"$work/link.svg"
  check "nmb_qr $code" "https://$host/link?code=$code" "$work/link.svg"
done

# Contents of growing length, so that versions 1 to 6 and a large one are all read back.
for text in \
  "KELU-1" \
  "https://a.vn/x?c=AB" \
  "https://my.kelu.net/link?code=ABCD-1234" \
  "https://portal.example-host.net/link?code=ABCD-1234" \
  "https://customer-portal.long-example-host.example.com/link?code=ABCD-1234" \
  "https://customer-portal.much-longer-example-host-name.example.com/link?code=ABCD-1234&x=1" \
  "$(printf 'https://%s/link?code=ABCD-1234&pad=%0300d' "$host" 0)"; do
  "$tool" content "$text" >"$work/content.svg"
  check "content of ${#text} bytes" "$text" "$work/content.svg"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures picture(s) did not decode to their content"
  exit 1
fi
