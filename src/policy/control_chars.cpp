#include "policy/control_chars.h"

#include "url/url.h"

namespace knb {

bool is_utf8(std::string_view text) {
  // The lossy decoder changes exactly the ill-formed parts, so an unchanged text is well-formed.
  return utf8_decode_lossy(text) == text;
}

bool has_control_char(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    // Only a byte below 0x80 stands for itself; 0x80..0x9F inside a sequence are continuation
    // bytes of other characters (U+0105 is C4 85), not C1 controls.
    if (b < 0x80 && is_control_char(b)) return true;
    // In well-formed UTF-8, U+0080..U+009F are exactly the pairs C2 80..C2 9F.
    if (b == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

}  // namespace knb
