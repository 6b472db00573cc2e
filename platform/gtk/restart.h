// Starting the program again after a sign-out: the new process must become the single running
// instance, so this one gives up the application's name on the session bus before it starts it.
#pragma once

#include <gio/gio.h>

namespace knb::gtk {

// Releases the application's bus name (when it holds one), starts this executable again with no
// arguments and ends this process with code 0. Never returns.
[[noreturn]] void restart_program(GApplication* application);

}  // namespace knb::gtk
