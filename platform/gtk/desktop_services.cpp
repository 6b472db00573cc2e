// The desktop services of the window shell on a freedesktop desktop: the system's default handler
// (GIO), notifications (libnotify), the launcher badge (the launcher-entry D-Bus signal) and the
// per-user registration of the deep-link schemes (.desktop file + mimeapps.list defaults).
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <libnotify/notify.h>

#include <unistd.h>

#include <fstream>

#include "desktop_entry.h"
#include "gtk_app.h"
#include "installed_entry.h"
#include "notification_text.h"
#include "platform/log.h"
#include "window_state.h"

namespace knb::gtk {

namespace {

std::string desktop_file_id(const std::string& identifier) { return identifier + ".desktop"; }

// The path of the running executable, for the Exec line of the scheme handler.
std::optional<std::string> own_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return path.string();
}

// GLib checks an entry's program by its Exec line before field codes are expanded, so a program
// whose path holds "%" (written "%%") is never found and the entry is dropped. Such a program is
// named through a link of its own in the application's folder, whose path holds none.
Result<std::string> launchable_program(const std::string& executable, const std::optional<std::filesystem::path>& folder,
                                       const std::string& identifier) {
  if (executable.find('%') == std::string::npos) return executable;
  if (!folder || folder->string().find('%') != std::string::npos)
    return Error{"the program's path holds \"%\" and there is no folder for a link to it"};
  std::error_code ec;
  std::filesystem::create_directories(*folder, ec);
  auto link = *folder / identifier;
  std::filesystem::remove(link, ec);
  std::filesystem::create_symlink(executable, link, ec);
  if (ec) return Error{"cannot link " + link.string() + ": " + ec.message()};
  return link.string();
}

// Asked at every notification: the server may have been replaced since the last one.
bool server_reads_body_markup() {
  GList* caps = notify_get_server_caps();
  bool markup = false;
  for (GList* cap = caps; cap; cap = cap->next)
    if (g_strcmp0(static_cast<const char*>(cap->data), "body-markup") == 0) markup = true;
  g_list_free_full(caps, g_free);
  return markup;
}

}  // namespace

Status GtkApp::open_with_system(std::string_view url) {
  GErrorOwner error;
  // The text is handed over exactly as given; the shell's opener has checked it already.
  if (!g_app_info_launch_default_for_uri(std::string(url).c_str(), nullptr, error.out()))
    return Error{error.message("no handler")};
  return Status::success();
}

Status GtkApp::notification_show(std::string_view title, std::string_view body) {
  // Notifications may be asked for from any thread; libnotify is set up once.
  std::call_once(m_notify_once, [this] { notify_init(m_context->config.product_name.c_str()); });
  if (!notify_is_initted()) return Error{"the notification service is not available"};
  auto notification = GObjectRef<NotifyNotification>::adopt(notify_notification_new(
      std::string(title).c_str(), notification_body_text(body, server_reads_body_markup()).c_str(), nullptr));
  GErrorOwner error;
  if (!notify_notification_show(notification.get(), error.out())) return Error{error.message()};
  return Status::success();
}

Status GtkApp::set_taskbar_badge(const WebViewHandle& window, std::optional<int64_t> count) {
  if (!std::dynamic_pointer_cast<GtkWebViewWindow>(window)) return Error{"the window does not exist"};
  GErrorOwner error;
  auto bus = GObjectRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (!bus) return Error{error.message("no session bus")};
  // The launcher-entry signal badges the application's launcher (Ubuntu Dock, KDE, Plank);
  // a count of none hides the badge.
  std::string app_uri = "application://" + desktop_file_id(identifier());
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count.value_or(0)));
  g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(count.has_value()));
  std::string object_path = "/com/canonical/unity/launcherentry/" + std::to_string(g_str_hash(app_uri.c_str()));
  if (!g_dbus_connection_emit_signal(bus.get(), nullptr, object_path.c_str(), "com.canonical.Unity.LauncherEntry",
                                     "Update", g_variant_new("(sa{sv})", app_uri.c_str(), &properties), error.out()))
    return Error{error.message()};
  g_dbus_connection_flush_sync(bus.get(), nullptr, nullptr);
  return Status::success();
}

Status GtkApp::deep_link_register_schemes() {
  auto executable = own_executable();
  if (!executable) return Error{"cannot find the running executable"};
  std::vector<std::string> schemes = deep_link_schemes();
  auto program = launchable_program(*executable, app_data_folder(), identifier());
  if (!program) return program.error();
  std::string entry = deep_link_desktop_entry(m_context->config.product_name, *program, schemes, identifier());
  auto folder = std::filesystem::path(g_get_user_data_dir()) / "applications";
  auto file = folder / desktop_file_id(identifier());
  // An installed entry of the same id that starts this program already handles the schemes; a
  // per-user copy would shadow it and hide the application's icon and menu entry.
  if (!installed_entry_handles(desktop_file_id(identifier()), *executable, schemes)) {
    if (Status written = write_file_atomically(file, entry); !written) return written;
  }

  // Looked up by its id, which is what the defaults in mimeapps.list name.
  auto info = GObjectRef<GDesktopAppInfo>::adopt(g_desktop_app_info_new(desktop_file_id(identifier()).c_str()));
  if (!info) return Error{"cannot read " + file.string()};
  for (const auto& scheme : schemes) {
    GErrorOwner error;
    std::string type = "x-scheme-handler/" + scheme;
    if (!g_app_info_set_as_default_for_type(G_APP_INFO(info.get()), type.c_str(), error.out()))
      return Error{scheme + ": " + error.message()};
  }
  return Status::success();
}

}  // namespace knb::gtk
