// The wipe at start: a sign-out leaves the marker "wipe-on-start" in the application-data folder
// and restarts; the next start removes the web view's data folders before any web view exists.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window_shell.h"

namespace knb {

inline constexpr std::string_view WIPE_MARKER_NAME = "wipe-on-start";

// APP_DATA_DIR/wipe-on-start; none when the application-data folder cannot be found.
std::optional<std::filesystem::path> wipe_marker_path(App& app);

// The folders a wipe removes, in order: under the profile folder "Library/WebKit/<id>",
// "Library/Caches/<id>", ".local/share/<id>", ".cache/<id>"; "%LOCALAPPDATA%/<id>/EBWebView";
// then the folders where this backend's web views really keep their data, when not named yet.
// Never the application-data folder or one that holds it.
std::vector<std::filesystem::path> webview_data_dirs(App& app);

// Setup's first step. Gives the start text: START_URL without a readable marker; otherwise the
// marker's trimmed text, or LOGIN_URL when that is empty, after the folders are gone. The marker
// is deleted only when every folder is gone, so an unfinished wipe runs again at the next start.
std::string wipe_on_start(App& app);

}  // namespace knb
