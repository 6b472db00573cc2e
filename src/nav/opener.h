// The one gate through which the shell hands an address to the system's default handler.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/window_shell.h"

namespace knb {

inline constexpr size_t EXTERNAL_URL_MAX = 2048;  // bytes
inline constexpr size_t SCHEME_LOG_MAX = 24;      // characters of a refused text shown in the line
inline constexpr std::array<std::string_view, 3> EXTERNAL_SCHEMES = {"https", "http", "mailto"};
// The only header fields a mail address may carry; "to", "attach" and the like are refused.
inline constexpr std::array<std::string_view, 4> MAILTO_KEYS = {"subject", "body", "cc", "bcc"};

// Whether `text` passes the opener's checks (length, characters, parse, scheme, mail fields).
bool is_allowed_external(std::string_view text);

// The one line written for a refused `text`: the part before its first ":", cut to SCHEME_LOG_MAX
// characters, with controls written as escapes so the line stays one line.
std::string external_refusal_line(std::string_view text);

// Checks `text` and opens it exactly as given; refusals and launch failures are logged only.
void open_external(App& app, std::string_view text);

}  // namespace knb
