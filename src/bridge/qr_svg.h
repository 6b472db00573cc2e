// QR codes as SVG text: libqrencode chooses the symbol, and the picture is written here with a
// fixed geometry (whole-pixel square modules, no quiet zone) and two colours.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace knb {

struct QrPicture {
  int min_side = 160;              // pixels; the module size is the least that reaches it
  std::string_view dark = "#000000";
  std::string_view light = "#ffffff";
};

// The symbol of ISO/IEC 18004 for `content` at error-correction level M in the smallest version
// (1 to 40) that holds it, as a whole SVG document with its XML declaration. Fails when the
// content fits no version.
Result<std::string> qr_svg(std::string_view content, const QrPicture& picture);

}  // namespace knb
