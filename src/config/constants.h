// The application's identity as the shell's own code names it. The compiled-in configuration
// record carries the same values for the window shell; code of the shell uses these constants.
#pragma once

#include <string_view>

namespace knb {

inline constexpr std::string_view PRODUCT_NAME = "KELU Nimbo";
inline constexpr std::string_view APP_VERSION = "1.0.2";
inline constexpr std::string_view APP_IDENTIFIER = "net.kelu.nimbo";
// The only window made at start; later actions find the main window by this label.
inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";
// The URI scheme of deep links, registered for the current user at every start.
inline constexpr std::string_view DEEP_LINK_SCHEME = "kelu";

}  // namespace knb
