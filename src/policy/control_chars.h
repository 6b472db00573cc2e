// Character checks shared by the gates that take outside text: the opener and the return-path
// validator. Both read a text as Unicode scalar values, so a text that is not UTF-8 cannot pass.
#pragma once

#include <string_view>

namespace knb {

// Whether `text` is well-formed UTF-8.
bool is_utf8(std::string_view text);

// Whether a code point is a C0 control (U+0000 to U+001F), DEL (U+007F) or a C1 control
// (U+0080 to U+009F).
constexpr bool is_control_char(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// Whether a well-formed UTF-8 text holds a character for which is_control_char is true.
bool has_control_char(std::string_view text);

}  // namespace knb
