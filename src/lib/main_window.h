// The main window: the one window made at start, with the web view that shows the portal.
#pragma once

#include <optional>
#include <string>

#include "platform/result.h"
#include "platform/window_shell.h"
#include "url/url.h"

namespace knb {

inline constexpr LogicalSize MAIN_WINDOW_SIZE{1320, 840};
inline constexpr LogicalSize MAIN_WINDOW_MIN_SIZE{420, 600};

// The user agent the main web view gets: the one captured at an earlier start followed by the
// token and the version, or none (the web view keeps its own) when nothing usable was captured.
std::optional<std::string> main_window_user_agent(App& app);

// Builds and shows the main window on `start`, with the initialisation script and the hooks that
// keep it on the portal. The window shell's error is handed back unchanged.
Result<WebViewHandle> build_main_window(App& app, const Url& start);

}  // namespace knb
