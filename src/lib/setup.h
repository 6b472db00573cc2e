// The setup hook: the one pass that starts the shell once the window shell's event loop is ready.
#pragma once

#include <string>

#include "platform/result.h"
#include "platform/window_shell.h"
#include "url/url.h"

namespace knb {

// The address the main window opens: the start text when it parses, START_URL otherwise.
Url start_address(std::string_view start_text);

// Runs once, on the event loop. The start is all or nothing for the main window (and the tray);
// every other step logs at most one line and the start goes on. An error ends the process through
// the window shell.
Status setup(App& app);

}  // namespace knb
