// The two device-link commands: the QR picture of the portal's link page for a code, and opening
// that page in the system browser.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/window_shell.h"

namespace knb {

inline constexpr int QR_TARGET_SIZE = 160;  // pixels, the least side of the picture
inline constexpr std::string_view QR_DARK_COLOR = "#0f172a";
inline constexpr std::string_view QR_LIGHT_COLOR = "#ffffff";

// A LinkCode: nine ASCII bytes, "-" at index 4, upper-case letters or digits everywhere else.
bool is_link_code(std::string_view code);

// LINK_URL: the portal's link page for a code. A LinkCode needs no escaping.
std::string link_url(std::string_view code);

// The SVG picture of LINK_URL starting at "<svg", or the empty text (caller off the portal, code
// absent or malformed, encoder failure).
std::string nmb_qr(App& app, const WebViewHandle& caller, std::optional<std::string> code);
void nmb_open_link(App& app, const WebViewHandle& caller, std::optional<std::string> code);

}  // namespace knb
