// Bringing the main window back to the user: from the tray, from a deep link, from a second start.
#pragma once

#include <string_view>

#include "config/constants.h"
#include "platform/window_shell.h"

namespace knb {

// Shows the window, restores it when minimised and gives it the focus, in this order. A failure of
// one step does not stop the next, and none is reported: the window is as far forward as it goes.
void bring_window_forward(App& app, const WebViewHandle& window);

// The main window brought forward and navigated to `address`. Without a main window nothing
// happens; a text that does not parse and a failed navigation are dropped without a line.
void open_in_main_window(App& app, std::string_view address);

}  // namespace knb
