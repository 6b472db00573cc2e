#include "restart.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "g_handles.h"
#include "platform/log.h"

namespace knb::gtk {
namespace {

// The name is released and the bus has answered before the new process asks for it; otherwise a
// quick new start could find the name still taken and hand its start to this dying process.
void release_bus_name(GApplication* application) {
  if (!application || !g_application_get_is_registered(application)) return;
  if (g_application_get_flags(application) & G_APPLICATION_NON_UNIQUE) return;
  GDBusConnection* bus = g_application_get_dbus_connection(application);
  const char* id = g_application_get_application_id(application);
  if (!bus || !id) return;
  GErrorOwner error;
  GVariant* answer = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus", "ReleaseName", g_variant_new("(s)", id),
                                                 G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                                                 error.out());
  if (answer) g_variant_unref(answer);
  if (error) write_log_line("window shell: cannot release the application name: " + error.message());
}

}  // namespace

void restart_program(GApplication* application) {
  release_bus_name(application);
  GCharOwner exe(g_file_read_link("/proc/self/exe", nullptr));
  std::string path = exe.str();
  char* argv[] = {path.data(), nullptr};
  GErrorOwner error;
  // The new process gets none of this one's descriptors but the standard three, and the same
  // environment and working folder.
  if (!exe || !g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, error.out()))
    write_log_line("window shell: cannot start the program again: " +
                   error.message("the executable cannot be found"));
  std::fflush(nullptr);
  std::_Exit(EXIT_SUCCESS);
}

}  // namespace knb::gtk
