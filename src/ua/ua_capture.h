// Learning the web view's own user agent once, so that later starts can send it with the shell's
// product token: after a portal page has loaded, while ua.txt does not exist yet.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/window_shell.h"

namespace knb {

inline constexpr std::string_view UA_PROBE_SCRIPT = "navigator.userAgent";
inline constexpr size_t UA_MIN_LENGTH = 20;

// Cleans the JSON text of the probe's value and, when it reads as a browser's user agent, writes
// it to `path` without the shell's token.
void capture_user_agent(App& app, const std::filesystem::path& path, std::string_view json);
std::function<void(std::string)> capture_user_agent_closure(App& app, std::filesystem::path path);

// The page-load hook's step: asks the page for its user agent while ua.txt is missing.
void request_user_agent_capture(App& app, const WebViewHandle& webview);

}  // namespace knb
