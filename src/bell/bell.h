// The bell tick: a plain thread that, every minute and in every state of the main window (shown,
// minimised or hidden in the tray), asks the page to run the portal's own tick and the frame's
// inbox poll.
#pragma once

#include <chrono>
#include <string_view>

#include "platform/window_shell.h"

namespace knb {

// Two optional calls, so a page that lacks either global (the offline page lacks both) is left
// untouched. The portal's own tick is a function of its page, so it runs in the page's world; the
// frame's inbox poll runs in the shell's world, where no script of the page can replace it or
// watch it send the badge. Being two scripts, a tick of the portal that throws no longer keeps
// the frame from polling.
inline constexpr std::string_view PORTAL_TICK_SCRIPT = "window.__ruvoBellTick?.()";
inline constexpr std::string_view FRAME_TICK_SCRIPT = "window.__knbTick?.()";
inline constexpr std::chrono::milliseconds BELL_INTERVAL{60'000};

// The body of the bell thread. It never returns; the interval is a parameter only so that tests
// need not wait a minute per pass. The first evaluation comes one interval after the start.
[[noreturn]] void run_bell_loop(App& app, std::chrono::milliseconds interval = BELL_INTERVAL);

}  // namespace knb
