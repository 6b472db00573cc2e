// Showing, hiding, restoring and focusing windows, their events, and the tray: the window shell's
// operations that bring a window hidden in the notification area back.
#include <glib.h>

#include "gtk_app.h"

namespace knb::gtk {

Status GtkApp::on_window(const WebViewHandle& handle, std::function<void(GtkWebViewWindow&)> operation) {
  auto done = m_loop.call_and_wait<Status>([this, handle, operation = std::move(operation)]() -> Status {
    auto window = window_for(handle);
    if (!window) return Error{"the window does not exist"};
    operation(*window);
    return Status::success();
  });
  return done ? *done : Status(Error{"the event loop did not answer"});
}

Status GtkApp::show_window(const WebViewHandle& window) {
  return on_window(window, [](GtkWebViewWindow& w) { gtk_widget_show(GTK_WIDGET(w.window())); });
}

Status GtkApp::hide_window(const WebViewHandle& window) {
  // The window and its web view stay alive: the page goes on running and the label still finds it.
  return on_window(window, [](GtkWebViewWindow& w) { gtk_widget_hide(GTK_WIDGET(w.window())); });
}

Status GtkApp::unminimize_window(const WebViewHandle& window) {
  return on_window(window, [](GtkWebViewWindow& w) { gtk_window_deiconify(w.window()); });
}

Status GtkApp::focus_window(const WebViewHandle& window) {
  return on_window(window, [](GtkWebViewWindow& w) { gtk_window_present(w.window()); });
}

Status GtkApp::listen_window_events(const WebViewHandle& window, std::function<void(WindowEvent&)> handler) {
  return on_window(window, [handler = std::move(handler)](GtkWebViewWindow& w) { w.listen_events(handler); });
}

Result<MenuItem> GtkApp::menu_item_new(std::string id, std::string label) {
  if (id.empty() || !is_menu_label(id)) return Error{"a menu item needs an id"};
  if (!is_menu_label(label)) return Error{"the label of menu item " + id + " is not text"};
  return MenuItem{std::move(id), std::move(label), false};
}

Result<MenuItem> GtkApp::menu_separator_new() { return MenuItem{"", "", true}; }

Result<Menu> GtkApp::menu_new(std::vector<MenuItem> items) {
  if (items.empty()) return Error{"a menu needs items"};
  return Menu{std::move(items)};
}

Status GtkApp::tray_icon_build(TrayIconBuilder builder) {
  auto built = m_loop.call_and_wait<Status>([this, builder = std::move(builder)]() mutable -> Status {
    if (m_tray) return Error{"the tray icon exists already"};
    // The image lives in the user's runtime folder: private to the user and gone at log-out.
    std::filesystem::path folder = std::filesystem::path(g_get_user_runtime_dir()) / identifier() / "tray";
    auto tray = TrayIcon::build(std::move(builder), folder, identifier());
    if (!tray) return tray.error();
    m_tray = std::move(*tray);
    return Status::success();
  });
  return built ? *built : Status(Error{"the event loop did not answer"});
}

std::optional<RgbaImage> GtkApp::default_window_icon() { return m_context->default_window_icon; }

}  // namespace knb::gtk
