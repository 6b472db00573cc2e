// The bell tick: a plain thread that, every minute and in every state of the main window (shown,
// minimised or hidden in the tray), asks the page to run the portal's own tick and the frame's
// inbox poll.
#pragma once

#include <chrono>
#include <string_view>

#include "platform/window_shell.h"

namespace knb {

// Both calls are optional, so a page that lacks either global (the offline page lacks both) is
// left untouched. They stand in one script on purpose: the portal's tick runs first, and when it
// throws the frame's poll is skipped for that pass.
inline constexpr std::string_view BELL_SCRIPT = "window.__ruvoBellTick?.();window.__knbTick?.()";
inline constexpr std::chrono::milliseconds BELL_INTERVAL{60'000};

// The body of the bell thread. It never returns; the interval is a parameter only so that tests
// need not wait a minute per pass. The first evaluation comes one interval after the start.
[[noreturn]] void run_bell_loop(App& app, std::chrono::milliseconds interval = BELL_INTERVAL);

}  // namespace knb
