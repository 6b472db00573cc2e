// Whether the portal can be reached, and the two moments the shell asks: after every finished
// portal load in the main window, and once shortly after start when no portal page has loaded.
// When it cannot be reached the main window shows the shell's own offline page.
#pragma once

#include <chrono>
#include <string>

#include "platform/window_shell.h"

namespace knb {

inline constexpr std::chrono::seconds PROBE_CONNECT_TIMEOUT{3};
inline constexpr std::chrono::seconds PROBE_TIMEOUT{5};
inline constexpr long PROBE_MAX_REDIRECTS = 5;
inline constexpr std::chrono::seconds STARTUP_WATCHDOG_DELAY{12};

std::string probe_url();  // PROBE_URL: the portal origin followed by "/"

// One HEAD request to the portal: true when any response arrived (a 404 or a 503 is an answer),
// false when none did. Blocks for the whole request; background threads only.
bool is_portal_reachable(App& app);

// Thread body, one per finished portal load: holds the web view of that load.
void check_reachable_after_load(App& app, const WebViewHandle& webview);

// Thread body, once per process, started last by setup.
void run_startup_watchdog(App& app, std::chrono::milliseconds delay = STARTUP_WATCHDOG_DELAY);

}  // namespace knb
