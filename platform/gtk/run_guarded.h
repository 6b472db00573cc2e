// The boundary between GLib/WebKit callbacks and the shell's C++ code. No exception may unwind
// through C frames, and a handler that threw has left the shell in a state nobody checked, so an
// exception is an internal failure: a line naming where it happened, then the process ends at once.
#pragma once

#include <functional>

namespace knb::gtk {

// Runs `body`; anything it throws ends the process through the fatal path with the line
// "window shell: exception in <where>: <what>".
void run_guarded(const char* where, const std::function<void()>& body) noexcept;

}  // namespace knb::gtk
