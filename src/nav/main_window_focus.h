// Bringing the main window forward: used by the tray menu and by deep links.
#pragma once

#include <string_view>

#include "platform/window_shell.h"

namespace knb {

// Shows the window, restores it when minimised and gives it the focus, in this order; each step is
// tried whatever the one before gave, and no failure is reported.
void bring_window_forward(App& app, const WebViewHandle& window);

// Shows, restores and focuses the main window, then loads `address` in it, even when the window
// already shows that address. Without a main window nothing happens; every failure is dropped.
void open_in_main_window(App& app, std::string_view address);

}  // namespace knb
