// Where the captured user agent of the web view is kept between starts.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/window_shell.h"

namespace knb {

inline constexpr std::string_view UA_FILE_NAME = "ua.txt";
// Appended to the captured user agent so the portal can tell the desktop app from a browser.
inline constexpr std::string_view USER_AGENT_TOKEN = " KELUNimbo/";

// UA_FILE in the application-data folder; none when that folder cannot be resolved.
std::optional<std::filesystem::path> ua_file_path(App& app);

}  // namespace knb
