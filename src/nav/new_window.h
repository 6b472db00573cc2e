// New-window requests of the main window's web view, and the console windows they may open. The
// web view never opens a window of its own: console addresses open in the shell's own console
// windows, portal addresses load in the main window, everything else goes to the external opener.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "platform/window_shell.h"
#include "url/url.h"

namespace knb {

inline constexpr std::string_view CONSOLE_WINDOW_TITLE = "KELU Nimbo — Console";
inline constexpr std::string_view CONSOLE_LABEL_PREFIX = "console-";
inline constexpr LogicalSize CONSOLE_WINDOW_SIZE{1100, 720};
inline constexpr LogicalSize CONSOLE_WINDOW_MIN_SIZE{800, 520};

// Numbers the console windows of this process, the first one 1. Only ever grows, also when a
// window cannot be built, so a label is never used twice.
extern std::atomic<uint32_t> CONSOLE_WINDOW_COUNTER;

// Event loop. The request itself is always refused to the web view; this acts on it instead, when
// it is the first request of a user's click or key press, and writes the opener's refusal line
// for any other.
void on_new_window(App& app, const Url& requested, UserActivation activation);

// A console window's navigation filter: console addresses and about: pages only.
bool on_console_navigation(const Url& target);

}  // namespace knb
